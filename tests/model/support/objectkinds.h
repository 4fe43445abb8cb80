// The kinds of record the per-kind tables run over, and a fresh record of each.
#pragma once

#include "model/kyobject.h"

#include <memory>

namespace vm::test {

enum ObjectKind
{
    KindTrunk,
    KindIntercom,
    KindGroup,
    KindOptions,
    KindAlpha,
};

std::unique_ptr<CKYObject> MakeObject(int kind);

} // namespace vm::test
