// The network search dialog against the emulator's search responder on loopback: an active unit,
// its standby partner and a unit whose reply is malformed.
#include "kyemu/catalogue.h"
#include "kyemu/devicestate.h"
#include "kyemu/discoveryresponder.h"
#include "shell/config/dlgsearchforky.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTest>

namespace {

// Addresses are 32-bit numbers with the first octet in the highest byte. The last byte sets the
// units apart: 0x0B is shown as 11, 0x0C as 12.
constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr std::uint32_t kActive = 0x7F00000B, kStandby = 0x7F00000C, kBroken = 0x7F00000D;

kyemu::DeviceState Unit(std::uint8_t state, std::uint32_t partner, const QString& host)
{
    kyemu::DeviceState s;
    s.unitState = state;
    s.partnerAddress = partner;
    s.hostName = host;
    // Gives the 4 in the "4/4" line of the expected details.
    s.totalConnections = 4;
    return s;
}

// Gives the first row with exactly this text, or -1. The tests look rows up by name so that they
// do not depend on which unit answers first.
int RowOf(const QListWidget* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == text)
            return i;
    }
    return -1;
}

QStringList Lines(const QListWidget* list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines.append(list->item(i)->text());
    return lines;
}

// The dialog listening on loopback and the responder answering to it.
struct SearchFixture
{
    SearchFixture() : dlg(QStringLiteral("typed"), SearchTarget{kLoopback, 0, kLoopback, 0})
    {
        // The two units name each other as partner, so the test can check the partner address in
        // both directions.
        responder.AddUnit(kyemu::DiscoveryUnit::Of(Unit(kyemu::UNIT_ACTIVE, kStandby, "ky-north"), kActive));
        responder.AddUnit(kyemu::DiscoveryUnit::Of(Unit(kyemu::UNIT_STANDBY, kActive, "ky-south"), kStandby));
        // The name's length byte claims more than the datagram holds.
        QByteArray cut = kyemu::DiscoverReplyData(Unit(kyemu::UNIT_ACTIVE, 0, "ky-cut"));
        cut[10] = char(60);
        // Three units answer but the tests wait for two rows: the malformed reply must add none
        // and must not stop the others from being listed.
        responder.AddUnit({kBroken, cut});
    }
    // The order matters because each side needs the other's port: the dialog listens first, the
    // responder starts with that port, and only then can the dialog be told where to send. It has
    // to run before show, which sends the first request.
    bool Start(QString* error)
    {
        if (!dlg.StartListening())
            return false;
        if (!responder.Start(kLoopback, 0, dlg.GetListenPort(), error))
            return false;
        dlg.SetRequestTarget(responder.Address(), responder.Port());
        return true;
    }
    // Being declared first, the dialog is destroyed last, after the responder.
    CDlgSearchForKY dlg;
    kyemu::DiscoveryResponder responder;
};

} // namespace

class TestDlgSearchForKY : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findsTheUnits()
    {
        SearchFixture f;
        QString error;
        QVERIFY2(f.Start(&error), qPrintable(error));
        QListWidget* units = f.dlg.UnitList();
        QCOMPARE(f.dlg.HostNameEdit()->text(), QStringLiteral("typed"));
        f.dlg.show(); // sends the request
        QTRY_COMPARE_WITH_TIMEOUT(units->count(), 2, 5000);
        QVERIFY(!f.dlg.IsOkEnabled());

        // A second answer from the same units adds no row.
        QVERIFY(f.dlg.Broadcast());
        // The request sent by show was the first, so this one makes two.
        QTRY_COMPARE_WITH_TIMEOUT(f.responder.Requests(), 2, 5000);
        // The count is already 2, so waiting for that value would pass at once. The fixed pause
        // gives the second replies time to arrive and any duplicate row time to appear.
        QTest::qWait(100);
        QCOMPARE(units->count(), 2);
        QCOMPARE(RowOf(units, "ky-cut"), -1);

        // The standby shows its details but cannot be chosen.
        units->setCurrentRow(RowOf(units, "ky-south"));
        QCOMPARE(Lines(f.dlg.DetailList()),
                 (QStringList{"VR-7400", "IP Address: 127.0.0.12", "Device is standby.",
                              "Ethernet connections (available/total): 4/4", "Partner IP: 127.0.0.11",
                              "Host name: ky-south"}));
        QVERIFY(!f.dlg.IsOkEnabled());
        // Calling accept directly goes round the disabled button; the dialog still has to stay
        // open while a standby unit is selected.
        f.dlg.accept();
        QVERIFY(f.dlg.isVisible());

        units->setCurrentRow(RowOf(units, "ky-north"));
        QCOMPARE(f.dlg.DetailList()->item(2)->text(), QStringLiteral("Device is active."));
        QVERIFY(f.dlg.IsOkEnabled());
        // The name can be changed after a unit is chosen: the typed "north" is returned instead of
        // "ky-north", while the addresses still come from the unit.
        f.dlg.HostNameEdit()->setText(QStringLiteral("north"));
        f.dlg.accept();
        QCOMPARE(f.dlg.result(), int(QDialog::Accepted));
        QCOMPARE(f.dlg.GetHostName(), QStringLiteral("north"));
        QCOMPARE(f.dlg.GetAddress(), QStringLiteral("127.0.0.11"));
        QCOMPARE(f.dlg.GetPartnerAddress(), QStringLiteral("127.0.0.12"));
    }

    void grabDialog()
    {
        const QString folder = qEnvironmentVariable("VM_GRAB_DIR");
        // QSKIP leaves the function, so nothing below runs in an ordinary test run.
        if (folder.isEmpty())
            QSKIP("set VM_GRAB_DIR to write the picture");
        SearchFixture f;
        QVERIFY(f.Start(nullptr));
        f.dlg.show();
        QTRY_COMPARE_WITH_TIMEOUT(f.dlg.UnitList()->count(), 2, 5000);
        f.dlg.UnitList()->setCurrentRow(0);
        QTest::qWait(50);
        QVERIFY(f.dlg.grab().save(folder + QStringLiteral("/search.png")));
    }
};

QTEST_MAIN(TestDlgSearchForKY)
#include "tst_dlgsearchforky.moc"
