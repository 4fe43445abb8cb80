// The link bench against the Keyvaro emulator: opening the bench on an emulator's pseudo-terminal
// or UDP address, and reading the emulator's request log as the link's scenarios need it.
#pragma once

#include "kyemu/emulator.h"
#include "link/support/linkbench.h"

#include <cstdint>
#include <vector>

namespace linktest {

using Records = std::vector<kyemu::RequestRecord>;

enum class LinkKind
{
    Serial,
    Udp,
};

// Opens the bench on the emulator's serial or UDP service (which must be started) with the given
// read time-out.
bool OpenOnEmulator(CLinkBench& bench, const kyemu::Emulator& emu, LinkKind kind, int readMs);
// Starts the emulator's service of that kind.
bool StartEmulator(kyemu::Emulator& emu, LinkKind kind, QString* error);
// Waits for SESSION_READY, spinning the event loop so that the dispatcher runs.
bool WaitForReady(CLinkBench& bench, int timeoutMs = 3000);

// The connect and idle polls of either link (a bare 0x9E on serial, MT_LINK_CONTROL_UDP 0x9E).
bool IsPoll(const kyemu::RequestRecord& record);
bool IsGoodbye(const kyemu::RequestRecord& record);
// The requests that carry a number: framed ones other than the idle polls numbered 0.
Records Numbered(const Records& log);
Records OfType(const Records& log, std::uint16_t type);
// The requests other than polls, in order.
Records WithoutPolls(const Records& log);
qint64 MsBetween(const kyemu::RequestRecord& first, const kyemu::RequestRecord& second);

// An emulated unit with the bench opened on it and its session ready: the opening the emulator's
// scenarios share. Arrange the unit (Update, ArmFault) and the bench (questionAnswer) before Open.
class CReadyLink
{
public:
    explicit CReadyLink(LinkKind kind, const LinkTiming& timing = FastTiming(),
                        kyemu::Preset preset = kyemu::Preset::Small);

    // Starts the unit's service of the kind, opens the bench on it with the read time-out readMs,
    // waits for the session to be ready and forgets what the sink heard on the way; false, with
    // the step that failed in *error, otherwise.
    bool Open(int readMs, QString* error);

    const LinkKind kind;
    kyemu::Emulator emu;
    CLinkBench bench;
};

// The engine's dispatched pairs of a request type, and their number.
QList<CDualMessage> DispatchedOfType(const CTestDeviceComm& engine, std::uint32_t type);
int CountDispatched(const CTestDeviceComm& engine, std::uint32_t type);

} // namespace linktest
