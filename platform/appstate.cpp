/*
 * Holds the one CAppState, built when theAppState is first called.
 */
#include "platform/appstate.h"

CAppState& theAppState()
{
    static CAppState state;
    return state;
}
