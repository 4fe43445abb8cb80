/*
 * Turns a record kind into a fresh record owned by the caller.
 */
#include "model/support/objectkinds.h"

#include "model/alpha.h"
#include "model/group.h"
#include "model/intercom.h"
#include "model/options.h"
#include "model/trunk.h"

namespace vm::test {

std::unique_ptr<CKYObject> MakeObject(int kind)
{
    switch (kind) {
    case KindTrunk:
        return std::make_unique<CTrunk>();
    case KindIntercom:
        return std::make_unique<CIntercom>();
    case KindGroup:
        return std::make_unique<CGroup>();
    case KindOptions:
        return std::make_unique<COptions>();
    // KindAlpha arrives here, and so does a number outside the enum, which yields an alpha, not
    // null.
    default:
        return std::make_unique<CAlpha>();
    }
}

} // namespace vm::test
