#include "model/kyobject.h"

#include "model/fieldids.h"

// Out of line so that the class's vtable is emitted in one place.
CKYObject::~CKYObject() = default;

bool CKYObject::IsFieldModified(int nField) const
{
    if (nField == FLD_OBJECT)
        return IsModified();
    return (m_flags & FieldModifiedBit(nField)) != 0;
}

void CKYObject::SetFieldModified(int nField, bool bModified)
{
    const std::uint32_t bits = nField == FLD_OBJECT ? AllFieldBits() : FieldModifiedBit(nField);
    if (bits == 0)
        return;
    SetFlags(bits, bModified);
    SyncModifiedFlag();
}
