#include "model/kyobject.h"

// Out of line so that the class's vtable is emitted in one place.
CKYObject::~CKYObject() = default;
