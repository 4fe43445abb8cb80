/*
 * Holds the single CAppState that the callers in one process share.
 */
#include "common/teststate.h"

#include "platform/appstate.h"

namespace vm::test {

CAppState& AppState()
{
    static CAppState state;
    return state;
}

} // namespace vm::test
