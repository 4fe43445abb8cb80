// The application's side of the link's notices: the partner unit's addresses go into the settings,
// and what the link asks for becomes a menu command.
#include "common/fakeuiservices.h"
#include "link/datamgr.h"
#include "platform/ui/commands.h"
#include "shell/velmorantapp.h"
#include "support/apptestenv.h"
#include "ui/support/guitest.h"

#include <QTest>

class TestLinkEvents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void applicationTakesThePartnerAddresses();
    void linkCommandsBecomeMenuCommands();
};

void TestLinkEvents::applicationTakesThePartnerAddresses()
{
    apptest::FreshProfile();
    CAppState state;
    CKYDataMgr dataMgr(state);
    CVelmorantApp app(dataMgr);
    app.LoadSettings();
    app.Settings().IPAddress = QStringLiteral("127.0.0.5");
    app.Settings().ConnectionName = QStringLiteral("studio A");

    app.LinkEvents().PostPartnerAddress(QStringLiteral("127.0.0.6"));
    QTRY_COMPARE(app.Settings().StandbyIP, QStringLiteral("127.0.0.6"));

    app.LinkEvents().PostSwitchedToPartner(QStringLiteral("127.0.0.6"));
    QTRY_COMPARE(app.Settings().IPAddress, QStringLiteral("127.0.0.6"));
    QCOMPARE(app.Settings().StandbyIP, QStringLiteral("127.0.0.5"));
    QCOMPARE(app.Settings().ConnectionName, QStringLiteral("127.0.0.6"));
}

void TestLinkEvents::linkCommandsBecomeMenuCommands()
{
    QCOMPARE(CVelmorantApp::MenuCommandOf(LinkCommand::LoggingOn),
             static_cast<unsigned int>(ID_DIAGNOSTICS_LOGGING_ON));
}

VM_GUI_TEST_MAIN(TestLinkEvents)
#include "tst_linkevents.moc"
