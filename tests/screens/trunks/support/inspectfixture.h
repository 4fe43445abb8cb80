// A screen host and a command poster that record what the trunk inspection and allocation options
// screens ask of the main frame, the arguments to build a screen's views with, and the data manager
// on a UDP link to the Keyvaro emulator, for the screens' scenarios online.
#pragma once

#include "common/fakeuiservices.h"
#include "kyemu/emulator.h"
#include "link/datamgrfakes.h"
#include "link/support/commio.h"
#include "link/support/fakelinkhost.h"
#include "model/context.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "shell/trunkoperations.h"
#include "shell/appservices.h"
#include "shell/screenhost.h"
#include "shell/screenview.h"

#include <QList>
#include <QTest>
#include <array>

namespace trunkstest {

class CFakeScreenHost final : public IScreenHost, public ITrunkOperations
{
public:
    CFakeScreenHost()
    {
        for (int kind = 0; kind < NUM_VIEWS; ++kind) {
            contexts[static_cast<std::size_t>(kind)] = CContext(kind);
            contexts[static_cast<std::size_t>(kind)].m_state.fill(0);
        }
    }

    int GetCurrentScreen() const override { return current; }
    CContext* GetContext(int kind) override
    {
        return kind >= 0 && kind < NUM_VIEWS ? &contexts[static_cast<std::size_t>(kind)] : nullptr;
    }
    void SwitchScreen(int kind) override { switched.append(kind); }
    void ShowScreen(int kind, bool) override { switched.append(kind); }
    void PushHistory(const CContext& context) override { history.append(context); }
    IScreenView* GetActiveView() const override { return nullptr; }

    void SetMaintenanceMode(int trunk) override { operations.append({QStringLiteral("set"), trunk}); }
    void ClearMaintenanceMode(int trunk) override { operations.append({QStringLiteral("clear"), trunk}); }
    void ClearAllocations(int intercom) override { operations.append({QStringLiteral("alloc"), intercom}); }

    int& Word(int kind, int word)
    {
        return contexts[static_cast<std::size_t>(kind)].m_state[static_cast<std::size_t>(word)];
    }

    int current = VIEW_TRUNK_INSPECT;
    std::array<CContext, NUM_VIEWS> contexts;
    QList<CContext> history;
    QList<int> switched;
    QList<QPair<QString, int>> operations;
};

class CRecordingPoster final : public IFrameCommandPoster
{
public:
    void PostCommand(unsigned int commandId) override { posted.append(commandId); }
    QList<unsigned int> posted;
};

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

// The program's side of a screen: the document, the data manager (not connected until Connect),
// the settings, a recording host and poster.
class CScreenBench
{
public:
    explicit CScreenBench(kyemu::Preset preset = kyemu::Preset::Small) : emu(kyemu::MakeState(preset))
    {
        theKeyvaroConfig() = CKeyvaroConfig();
        dm.SetLinkHost(&host);
        dm.SetReplyShell(&shell);
        dm.SetTiming(FastLinkTiming());
        frame.refusedAnswer = 0;
    }
    ~CScreenBench() { dm.Close(); }

    ScreenViewArgs Args(int kind) { return ScreenViewArgs{screens, doc, poster, dm, settings, kind}; }

    // Opens the link and waits until the program is ONLINE; the setup then has the Keyvaro's size.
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
        if (doc.GetObjectCount(OBJ_TRUNK) == 0 && !doc.CreateDefaultSetup()) {
            *error = QStringLiteral("no setup of the Keyvaro's size");
            return false;
        }
        return true;
    }

    // Waits until no request is queued and the emulator has heard no request of type for a while,
    // so that an exchange still under way is not taken for one started later.
    bool Settle(std::uint16_t type)
    {
        if (!QTest::qWaitFor([this] { return dm.CountPendingRequests() == 0; }, 5000))
            return false;
        for (int i = 0; i < 50; ++i) {
            const auto before = emu.RequestsOfType(type).size();
            QTest::qWait(100);
            if (emu.RequestsOfType(type).size() == before && dm.CountPendingRequests() == 0)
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
    CSettings settings;
    CFakeScreenHost screens;
    CRecordingPoster poster;
};

} // namespace trunkstest
