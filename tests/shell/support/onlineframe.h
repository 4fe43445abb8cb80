// The whole program against the Keyvaro emulator over UDP on loopback: the application with its
// real main window, the emulator, the UI-services fake that answers the message boxes, and a script
// that answers the program's other modal dialogs as a user would.
#pragma once

#include "common/fakeuiservices.h"
#include "kyemu/emulator.h"
#include "link/datamgr.h"
#include "link/linktiming.h"
#include "model/keyvaroconfig.h"
#include "platform/profile.h"
#include "platform/ui/commandgate.h"
#include "platform/ui/commandset.h"
#include "shell/mainframe.h"
#include "shell/support/apptestenv.h"
#include "shell/velmorantapp.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace onlinetest {

// Short link times, so that a lost link is noticed within a second.
inline LinkTiming FastFrameTiming()
{
    LinkTiming t;
    t.pollTimeoutMs = 50;
    t.serialErrorPauseMs = 50;
    t.refusalRetryPauseMs = 50;
    t.updateStatusPauseMs = 50;
    t.goodbyeWaitMs = 200;
    t.udpReadTimeoutMs = 100;
    t.sessionRefusedBackoffMs = 100;
    t.sessionRefusedBackoffMaxMs = 400;
    return t;
}

// Answers the modal dialogs that open while a command runs: the handler of the dialog's class is
// called on every poll (each 10 ms) while that dialog is the active modal window, until it closes
// the dialog. The classes seen are kept in the order they first showed.
class CDialogScript
{
public:
    using Handler = std::function<void(QDialog*)>;

    CDialogScript()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }

    void On(const std::string& className, Handler handler) { m_handlers[className] = std::move(handler); }
    void Clear()
    {
        m_handlers.clear();
        m_known.clear();
        seen.clear();
    }

    QStringList seen;

private:
    void Poll()
    {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible())
            return;
        const std::string name = dlg->metaObject()->className();
        if (!m_known.contains(dlg)) {
            m_known.append(dlg);
            seen.append(QString::fromStdString(name));
        }
        const auto it = m_handlers.find(name);
        if (it != m_handlers.end()) {
            // The handler may run a nested loop of its own; the next poll waits for it.
            m_timer.stop();
            Handler handler = it->second;
            handler(dlg);
            m_timer.start();
        }
    }

    std::map<std::string, Handler> m_handlers;
    // Every dialog seen (a closed one leaves a null entry).
    QList<QPointer<QDialog>> m_known;
    QTimer m_timer;
};

class COnlineFrame
{
public:
    explicit COnlineFrame(kyemu::Preset preset = kyemu::Preset::Small) : emu(preset) {}
    ~COnlineFrame() { Stop(); }
    COnlineFrame(const COnlineFrame&) = delete;
    COnlineFrame& operator=(const COnlineFrame&) = delete;

    // Starts the program on a UDP link to the emulator: ONLINE with the whole setup read when bOnline,
    // else in FILE mode with the link polling the Keyvaro.
    bool Start(bool bOnline, QString* error)
    {
        apptest::FreshProfile();
        theKeyvaroConfig() = CKeyvaroConfig();
        if (!emu.StartUdp(error))
            return false;
        CProfile& profile = CProfile::Instance();
        const QString comm = QStringLiteral("Settings\\Communication");
        const QString startup = QStringLiteral("Settings\\Startup and Shutdown");
        profile.WriteProfileString(comm, QStringLiteral("ComPort"), QStringLiteral("NET:"));
        profile.WriteProfileString(comm, QStringLiteral("IPAddress"), emu.UdpAddress());
        profile.WriteProfileInt(startup, QStringLiteral("AutoConnect"), bOnline ? 1 : 0);
        profile.WriteProfileInt(startup, QStringLiteral("ConfirmExit"), 0);
        theDataMgr().SetTiming(FastFrameTiming());

        app = std::make_unique<CVelmorantApp>(theDataMgr());
        if (!app->InitInstance()) {
            *error = QStringLiteral("the program did not start");
            return false;
        }
        frame = qobject_cast<CMainFrame*>(app->GetMainWnd());
        if (!frame) {
            *error = QStringLiteral("no main frame");
            return false;
        }
        if (!QTest::qWaitFor([this] { return app->IsControllerPresent() && theDataMgr().IsBusy(); }, 10000)) {
            *error = QStringLiteral("the Keyvaro did not answer");
            return false;
        }
        if (bOnline) {
            if (!QTest::qWaitFor([this] { return app->GetMode() == MODE_ONLINE; }, 5000)) {
                *error = QStringLiteral("the program did not get ONLINE");
                return false;
            }
            // The setup starts as the Keyvaro has it, every object read.
            theDataMgr().RequestFullUpload();
            if (!WaitIdle()) {
                *error = QStringLiteral("the upload did not end");
                return false;
            }
        }
        return true;
    }

    void Stop()
    {
        if (!app)
            return;
        frame = nullptr;
        app->ExitInstance();
        app.reset();
        theDataMgr().SetTiming(LinkTiming());
    }

    // No request waits and no reply is left to dispatch.
    bool WaitIdle(int timeoutMs = 10000)
    {
        CKYDataMgr& dm = theDataMgr();
        return QTest::qWaitFor(
            [&dm] {
                return dm.CountPendingRequests() == 0 && !dm.IsUploadProgressRunning() &&
                       dm.GetReplyCount() == 0;
            },
            timeoutMs);
    }

    // Runs a command as the user does, through its action (named after the command), once the gate
    // has enabled it. False when there is no such action or it is disabled.
    bool Trigger(const char* actionName)
    {
        QAction* action = app->Commands()->findChild<QAction*>(QLatin1String(actionName));
        if (!action)
            return false;
        app->CommandGate()->UpdatePass();
        if (!action->isEnabled())
            return false;
        action->trigger();
        return true;
    }

    CVelmorantDoc& Doc() const { return frame->GetDocument(); }
    CKYDataMgr& DataMgr() const { return theDataMgr(); }

    // Declared first: the program says goodbye to it on the way out.
    kyemu::Emulator emu;
    vm::test::CScopedFakeUi ui;
    std::unique_ptr<CVelmorantApp> app;
    CMainFrame* frame = nullptr;
    CDialogScript dialogs;
};

} // namespace onlinetest
