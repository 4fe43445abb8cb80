// The data manager on a UDP link to the Keyvaro emulator, with the main frame's reply handling: the
// opening the tools' scenarios against the emulator share.
#pragma once

#include "common/fakeuiservices.h"
#include "kyemu/emulator.h"
#include "link/datamgrfakes.h"
#include "link/support/commio.h"
#include "link/support/fakelinkhost.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "platform/profile.h"

#include <QElapsedTimer>
#include <QTest>

namespace toolstest {

inline LinkTiming FastLinkTiming()
{
    LinkTiming t;
    t.pollTimeoutMs = 50;
    t.serialErrorPauseMs = 50;
    t.refusalRetryPauseMs = 50;
    t.goodbyeWaitMs = 200;
    t.sessionRefusedBackoffMs = 100;
    t.sessionRefusedBackoffMaxMs = 400;
    return t;
}

class CToolsLink
{
public:
    explicit CToolsLink(kyemu::Preset preset = kyemu::Preset::Small) : emu(kyemu::MakeState(preset))
    {
        theKeyvaroConfig() = CKeyvaroConfig();
        dm.SetLinkHost(&host);
        dm.SetReplyShell(&shell);
        dm.SetTiming(FastLinkTiming());
        frame.refusedAnswer = 0;
    }
    ~CToolsLink() { dm.Close(); }

    // Opens the link and waits until the program is ONLINE.
    bool Connect(QString* error)
    {
        appState.SetMode(MODE_CONNECTING);
        if (!emu.StartUdp(error))
            return false;
        auto link = linktest::OpenUdpTransport(emu.UdpAddress(), emu.UdpPort(), 500, error);
        if (!link)
            return false;
        dm.SetUDPMode(true);
        if (!dm.Open(std::move(link), &sink, true)) {
            *error = QStringLiteral("the link did not open");
            return false;
        }
        if (!QTest::qWaitFor([this] { return appState.GetMode() == MODE_ONLINE; }, 5000)) {
            *error = QStringLiteral("the program did not get ONLINE");
            return false;
        }
        return true;
    }

    // Stops the requests the upload has left and waits until the Keyvaro has heard no request of
    // the given type for quietMs, so that every such reply still on its way has come and been
    // handled, and the upload has ended (while it runs, the screens ask nothing). A fixed pause is not enough
    // on a loaded machine: a late upload reply then lands in the setup a test has just reset. (The link's own
    // polls of other types go on meanwhile.)
    bool Settle(std::uint16_t type, int quietMs = 200, int timeoutMs = 10000)
    {
        dm.ResetRequestManagers();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            emu.ClearRequests();
            QTest::qWait(quietMs);
            if (emu.RequestsOfType(type).empty() && !dm.IsUploadProgressRunning())
                return true;
        }
        return false;
    }

    kyemu::Emulator emu;
    vm::test::CScopedFakeUi ui;
    linktest::CRecordingLinkSink sink;
    CAppState appState;
    linktest::CFakeLinkHost host;
    dmtest::CFakeReplyShell shell;
    CVelmorantDoc doc{appState};
    CKYDataMgr dm{appState};
    dmtest::CFakeMainFrame frame{dm, sink, &doc};
};

} // namespace toolstest
