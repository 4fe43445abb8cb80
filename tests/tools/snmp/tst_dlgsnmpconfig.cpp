// The SNMP Configuration dialog: the address rules of its two lists, the button rules offline, files
// loaded and saved byte for byte, and Apply against the emulator, answered and unanswered.
#include "common/fakeuiservices.h"
#include "common/testenv.h"
#include "kyemu/snmpimage.h"
#include "link/requests/misctable.h"
#include "model/versioninfo.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "tools/snmp/dlgsnmpconfig.h"
#include "tools/support/grab.h"
#include "tools/support/toolslink.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

// The lookup goes by objectName and widget type through all descendants and gives null when
// nothing matches, so the names in these tests must equal those the dialog sets on its widgets.
QLineEdit* Edit(QWidget& dlg, const char* name)
{
    return dlg.findChild<QLineEdit*>(QLatin1String(name));
}

QPushButton* Button(QWidget& dlg, const char* name)
{
    return dlg.findChild<QPushButton*>(QLatin1String(name));
}

QListWidget* List(QWidget& dlg, const char* name)
{
    return dlg.findChild<QListWidget*>(QLatin1String(name));
}

// Rows come top to bottom, so a comparison with the result checks the order of the entries as well
// as their text.
QStringList Lines(QListWidget* list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines.append(list->item(i)->text());
    return lines;
}

// Types text into an edit as the user does (each keystroke an edit).
void Type(QLineEdit* edit, const QString& text)
{
    // Delete on a full selection empties the field through a key event. setText would not emit
    // textEdited, so code listening for user edits would miss it.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

QByteArray ReadAll(const QString& path)
{
    // A file that cannot be opened reads the same as an empty one, so a caller comparing two files
    // must also check that one has content.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The emulator's SNMP settings as it holds them now.
kyemu::SnmpSettings EmulatorSnmp(const kyemu::Emulator& emu)
{
    // Only the copy is taken inside the callback; decoding works on that copy afterwards. An image
    // that does not decode comes back as default settings.
    QByteArray image;
    emu.Inspect([&](const kyemu::DeviceState& s) { image = s.snmpImage; });
    return kyemu::DecodeSnmpImage(image).value_or(kyemu::SnmpSettings{});
}

} // namespace

class TestDlgSNMPConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before every test function and again before each data row.
    void init()
    {
        // The record is global and the emulator tests fill it, so without the reset a test would
        // start from what the one before it left.
        theSNMPConfig().Reset();
        m_settings.SNMPConfigDirectory = vm::test::TempDir();
    }

    void parsesAddresses_data();
    void parsesAddresses();
    void addressListRules();
    void offlineButtonsAndEnter();
    void loadSaveRoundTripIsByteExact();
    void applyWritesTheKeyvaroAndReadsBack();
    void unansweredApplyKeepsTheEditsAndSendsNothingLater();

private:
    CSettings m_settings;
};

void TestDlgSNMPConfig::parsesAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("address");
    QTest::newRow("dotted") << "10.0.0.5" << quint32{0x0A000005};
    QTest::newRow("two dots") << "10.0.5" << quint32{0};
    // Well-formed as text, yet its value 0xFFFFFFFF is what inet_addr returns for an error, so it
    // is expected to be refused like the malformed rows.
    QTest::newRow("failure value") << "255.255.255.255" << quint32{0};
    QTest::newRow("out of range") << "10.0.0.256" << quint32{0};
    QTest::newRow("letters") << "a.b.c.d" << quint32{0};
    QTest::newRow("empty") << "" << quint32{0};
    // C0, A8, 01, 14 are 192, 168, 1, 20. The bytes all differ, so a swapped order would show.
    QTest::newRow("top byte first") << "192.168.1.20" << quint32{0xC0A80114};
}

void TestDlgSNMPConfig::parsesAddresses()
{
    QFETCH(QString, text);
    QFETCH(quint32, address);
    QCOMPARE(CDlgSNMPConfig::ParseAddress(text), address);
    // Only accepted addresses are turned back into text; zero stands for a refusal and has no
    // original text to match.
    if (address != 0)
        QCOMPARE(CDlgSNMPConfig::AddressText(address), text);
}

void TestDlgSNMPConfig::addressListRules()
{
    vm::test::CScopedFakeUi ui;
    CAppState state;
    CKYDataMgr dm{state};
    CSNMPConfig start;
    start.AddTrapTarget(0x0A000001, false);
    CDlgSNMPConfig dlg(start, dm, state, m_settings);
    dlg.show();
    QLineEdit* host = Edit(dlg, "hostAddress");
    QPushButton* add = Button(dlg, "hostAdd");
    QPushButton* remove = Button(dlg, "hostRemove");

    // Three numbers are not yet an address, so Add stays off. The next keystrokes go through
    // keyClicks and not Type, because Type would clear what is already there.
    Type(host, QStringLiteral("10.1.1"));
    QVERIFY(!add->isEnabled());
    QTest::keyClicks(host, QStringLiteral(".1"));
    QVERIFY(add->isEnabled());
    // Remove depends on the typed address being in the list, and the list is still empty here.
    QVERIFY(!remove->isEnabled());
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(Lines(List(dlg, "hostList")), QStringList{"10.1.1.1"});
    QVERIFY(!add->isEnabled()); // listed already
    QVERIFY(remove->isEnabled());
    // Add has just become disabled, so the focus moves on to Remove. focusWidget() is the dialog's
    // own record of its focus child and does not need an active window.
    QCOMPARE(dlg.focusWidget(), remove);
    QVERIFY(dlg.GetWorkingCopy().IsModified());
    QVERIFY(dlg.GetWorkingCopy().IsValidHostMarked(0));

    // Five entries: a sixth is refused.
    for (int i = 2; i <= 5; ++i) {
        Type(host, QStringLiteral("10.1.1.%1").arg(i));
        QTest::mouseClick(add, Qt::LeftButton);
    }
    QCOMPARE(List(dlg, "hostList")->count(), 5);
    // This address is valid and not listed, so only the full list can be what keeps Add disabled.
    Type(host, QStringLiteral("10.1.1.6"));
    QVERIFY(!add->isEnabled());

    // A selected line fills the edit and allows Remove; Remove then hands the focus to Add.
    List(dlg, "hostList")->setCurrentRow(2, QItemSelectionModel::ClearAndSelect);
    // Row 2 counts from zero, so it is the third entry.
    QCOMPARE(host->text(), QStringLiteral("10.1.1.3"));
    QVERIFY(remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(Lines(List(dlg, "hostList")), (QStringList{"10.1.1.1", "10.1.1.2", "10.1.1.4", "10.1.1.5"}));
    // The list is down to four and the removed address is no longer in it, so both reasons for
    // refusing an Add are gone.
    QVERIFY(add->isEnabled());
    QCOMPARE(dlg.focusWidget(), add);

    // The trap list is filled from the settings and keeps its own typed address.
    QCOMPARE(Lines(List(dlg, "trapList")), QStringList{"10.0.0.1"});
    // The selection also works the other way round: typing a listed address selects its line.
    Type(Edit(dlg, "trapAddress"), QStringLiteral("10.0.0.1"));
    QVERIFY(List(dlg, "trapList")->item(0)->isSelected());
    QVERIFY(!Button(dlg, "trapAdd")->isEnabled());
    QVERIFY(Button(dlg, "trapRemove")->isEnabled());
    toolstest::GrabToPng(dlg, QStringLiteral("snmp_config"));
}

void TestDlgSNMPConfig::offlineButtonsAndEnter()
{
    vm::test::CScopedFakeUi ui;
    CAppState state;
    state.SetMode(MODE_FILE);
    CKYDataMgr dm{state};
    CDlgSNMPConfig dlg(CSNMPConfig{}, dm, state, m_settings);
    dlg.show();
    // With nothing edited the button reads Done; the first edit below turns it into Cancel.
    QCOMPARE(Button(dlg, "cancel")->text(), QStringLiteral("Do&ne"));
    QVERIFY(!Button(dlg, "apply")->isEnabled());

    Type(Edit(dlg, "name"), QStringLiteral("Studio A"));
    QCOMPARE(dlg.GetWorkingCopy().GetName(), QStringLiteral("Studio A"));
    QVERIFY(dlg.GetWorkingCopy().IsChanged(SNMPChange::Name));
    QCOMPARE(Button(dlg, "cancel")->text(), vm::LoadString(IDS_EMB_CANCEL));
    QVERIFY(!Button(dlg, "apply")->isEnabled()); // offline nothing can be applied
    // Called directly because the disabled button cannot be clicked. Offline it must leave the
    // edit marked as a change.
    dlg.OnApply();
    QVERIFY(dlg.GetWorkingCopy().IsModified());

    QTest::mouseClick(dlg.findChild<QCheckBox*>(QStringLiteral("useValidHosts")), Qt::LeftButton);
    QVERIFY(dlg.GetWorkingCopy().GetUseValidHosts());
    QVERIFY(dlg.GetWorkingCopy().IsChanged(SNMPChange::UseValidHosts));

    // Enter in an edit does not close the dialog.
    QTest::keyClick(Edit(dlg, "name"), Qt::Key_Return);
    // By default QDialog answers Enter by clicking its default button, which could have closed the
    // window.
    QVERIFY(dlg.isVisible());
    QTest::mouseClick(Button(dlg, "cancel"), Qt::LeftButton);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
}

void TestDlgSNMPConfig::loadSaveRoundTripIsByteExact()
{
    vm::test::CScopedFakeUi ui;
    // The build date is pinned so that both saves see the same one; ClearOverrides at the end
    // releases it.
    CVersionInfo::SetOverride(QString::fromLatin1(CVersionInfo::BUILD_DATE), QStringLiteral("Jan  7 2026"));
    CAppState state;
    state.SetMode(MODE_FILE);
    CKYDataMgr dm{state};
    CSNMPConfig start;
    start.SetName(QStringLiteral("Keyvaro"), false);
    start.SetContact(QStringLiteral("Ops desk"), false);
    start.SetUseValidHosts(true, false);
    start.AddValidHost(0xC0A80114, false);
    start.AddTrapTarget(0x0A000001, false);
    const QDir dir(vm::test::TempDir());
    const QString first = dir.filePath(QStringLiteral("round-1.snq"));
    const QString second = dir.filePath(QStringLiteral("round-2.snq"));

    CDlgSNMPConfig writer(start, dm, state, m_settings);
    writer.SaveTo(first);
    // The reader starts from an empty configuration, so whatever it shows and saves again must
    // have come from the first file.
    CDlgSNMPConfig reader(CSNMPConfig{}, dm, state, m_settings);
    reader.LoadFrom(first);
    QCOMPARE(Edit(reader, "contact")->text(), QStringLiteral("Ops desk"));
    QCOMPARE(Lines(List(reader, "hostList")), QStringList{"192.168.1.20"});
    QVERIFY(reader.findChild<QCheckBox*>(QStringLiteral("useValidHosts"))->isChecked());
    QVERIFY(!reader.GetWorkingCopy().IsModified()); // offline a loaded file is no change to apply
    reader.SaveTo(second);
    // Without this check two unreadable or empty files would count as equal.
    QVERIFY(!ReadAll(first).isEmpty());
    QCOMPARE(ReadAll(second), ReadAll(first));
    QVERIFY(ui->shown.isEmpty());

    // A file that is not one: the message with the reason, the working copy as it was.
    const QString junk = dir.filePath(QStringLiteral("junk.snq"));
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not an SNMP configuration");
    // Closing flushes the buffered text to disk before the dialog opens the file.
    file.close();
    reader.LoadFrom(junk);
    QCOMPARE(ui->shown.size(), 1);
    QVERIFY(ui->shown[0].text.startsWith(
        QStringLiteral("Could not load SNMP configuration from file!\n\nERROR: ")));
    QCOMPARE(ui->shown[0].icon, MsgIcon::Stop);
    QCOMPARE(Edit(reader, "contact")->text(), QStringLiteral("Ops desk"));
    CVersionInfo::ClearOverrides();
}

void TestDlgSNMPConfig::applyWritesTheKeyvaroAndReadsBack()
{
    toolstest::CToolsLink link;
    QString error;
    QVERIFY2(link.Connect(&error), qPrintable(error));
    QVERIFY(link.dm.RunMiscRequestAndWait(MISC_GET_SNMP_CONFIG));
    // The global record was reset before the test, so this text can only have come over the link.
    QCOMPARE(theSNMPConfig().GetLocation(), QStringLiteral("Apparatus room"));

    CDlgSNMPConfig dlg(theSNMPConfig(), link.dm, link.appState, m_settings);
    dlg.show();
    QCOMPARE(Edit(dlg, "location")->text(), QStringLiteral("Apparatus room"));
    // Being online is not enough for Apply; there must also be a change.
    QVERIFY(!Button(dlg, "apply")->isEnabled());
    Type(Edit(dlg, "contact"), QStringLiteral("Night shift"));
    Type(Edit(dlg, "trapAddress"), QStringLiteral("10.0.0.9"));
    QTest::mouseClick(Button(dlg, "trapAdd"), Qt::LeftButton);
    QVERIFY(Button(dlg, "apply")->isEnabled());
    QTest::mouseClick(Button(dlg, "apply"), Qt::LeftButton);

    QVERIFY(link.ui->shown.isEmpty());
    // Taken from the emulator's own state, so the check does not rely on what the program believes
    // it wrote.
    const kyemu::SnmpSettings held = EmulatorSnmp(link.emu);
    QCOMPARE(held.contact, QStringLiteral("Night shift"));
    QCOMPARE(held.trapTargets, (std::vector<std::uint32_t>{0x0A000001, 0x0A000009}));
    // A field nobody edited must survive the write.
    QCOMPARE(held.location, QStringLiteral("Apparatus room"));
    QCOMPARE(Button(dlg, "cancel")->text(), QStringLiteral("Do&ne"));
    QVERIFY(!Button(dlg, "apply")->isEnabled());
    QVERIFY(!theSNMPConfig().IsModified());
    QCOMPARE(theSNMPConfig().GetContact(), QStringLiteral("Night shift"));
    QCOMPARE(dlg.focusWidget(), Button(dlg, "cancel"));
}

void TestDlgSNMPConfig::unansweredApplyKeepsTheEditsAndSendsNothingLater()
{
    toolstest::CToolsLink link;
    LinkTiming timing = toolstest::FastLinkTiming();
    // Keeps the wait for the dropped reply short. It is raised again further down, before a read
    // that has to succeed.
    timing.synchronousRequestMs = 400;
    link.dm.SetTiming(timing);
    QString error;
    QVERIFY2(link.Connect(&error), qPrintable(error));
    QVERIFY(link.dm.RunMiscRequestAndWait(MISC_GET_SNMP_CONFIG));
    // A copy, since the global record itself is what must be shown to stay unchanged.
    const CSNMPConfig known = theSNMPConfig();

    // The emulator is blanked behind the program's back, so that a record refreshed by the failed
    // Apply would differ from the copy.
    link.emu.Update(
        [](kyemu::DeviceState& s) { s.snmpImage = kyemu::EncodeSnmpImage(kyemu::SnmpSettings{}); });
    // Dropping without limit leaves repeats of the write unanswered too.
    link.emu.ArmFault(kyemu::MT_SET_SNMP_CONFIG, kyemu::Fault::Drop, kyemu::FAULT_FOREVER);
    CDlgSNMPConfig dlg(theSNMPConfig(), link.dm, link.appState, m_settings);
    dlg.show();
    Type(Edit(dlg, "name"), QStringLiteral("Renamed"));
    dlg.OnApply();

    QCOMPARE(link.ui->Texts(), QStringList{vm::LoadString(IDS_SNMP_APPLY_TIMEOUT)});
    QCOMPARE(link.ui->shown[0].icon, MsgIcon::Stop);
    // The record still says what the Keyvaro was last known to hold; the edit stays to apply again.
    QCOMPARE(theSNMPConfig(), known);
    QVERIFY(dlg.GetWorkingCopy().IsChanged(SNMPChange::Name));
    QVERIFY(Button(dlg, "apply")->isEnabled());

    // Given up is given up: once the exchange on the wire has ended (the read below follows it),
    // the write is not queued again.
    link.emu.ClearFaults();
    timing.synchronousRequestMs = 3000;
    link.dm.SetTiming(timing);
    QVERIFY(link.dm.RunMiscRequestAndWait(MISC_GET_SNMP_CONFIG));
    // Blanked once more, so that a name found at the end can only come from a write that arrived
    // after this point.
    link.emu.Update(
        [](kyemu::DeviceState& s) { s.snmpImage = kyemu::EncodeSnmpImage(kyemu::SnmpSettings{}); });
    // The count so far is the baseline, since Apply may have sent the request more than once.
    const std::size_t sent = link.emu.RequestsOfType(kyemu::MT_SET_SNMP_CONFIG).size();
    // qWait keeps the event loop running, which gives a queued write the chance to go out.
    QTest::qWait(300);
    QCOMPARE(link.emu.RequestsOfType(kyemu::MT_SET_SNMP_CONFIG).size(), sent);
    QCOMPARE(EmulatorSnmp(link.emu).name, QString());
}

QTEST_MAIN(TestDlgSNMPConfig)
#include "tst_dlgsnmpconfig.moc"
