/*
 * Holds one atomic counter that the three functions add to, read and zero without a mutex of their
 * own.
 */
#include "tools/commstats/lostconnections.h"

#include <atomic>

namespace {

std::atomic<std::uint32_t> g_lostConnections{0};

} // namespace

namespace vm {

void CountLostConnection()
{
    g_lostConnections.fetch_add(1);
}

std::uint32_t GetLostConnectionCount()
{
    return g_lostConnections.load();
}

void ResetLostConnectionCount()
{
    g_lostConnections.exchange(0);
}

} // namespace vm
