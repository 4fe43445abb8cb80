// The data manager on a UDP link to the Keyvaro emulator, with the main frame's reply handling: the
// opening the tools' scenarios against the emulator share.
#pragma once

#include "common/fakeuiservices.h"
#include "kyemu/emulator.h"
#include "link/datamgrfakes.h"
#include "link/support/fakelinkhost.h"
#include "link/support/commio.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "platform/profile.h"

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
