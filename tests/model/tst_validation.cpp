/*
 * Checks how the document validates typed text. An edit goes through SetCellText, and the tests
 * compare its result, the reported error numbers, the stored value, the modified flag and the undo
 * records with table rows. Undo host, report sink, alpha chooser and memory window are not passed
 * in; the document finds them while they exist, so their scope decides what an edit sees. The
 * tables write some fields as plain numbers: 3 and 4 are a trunk's ends, 5 and 6 its fixed
 * assignments, 7 and 8 its cascade and fixed flags, 66 to 69 the intercom names, 70 the COM port
 * and 71 the baud rate.
 */
#include "common/testenv.h"
#include "model/assignment.h"
#include "model/keyvaroconfig.h"
#include "model/memorywindow.h"
#include "model/support/editfixture.h"
#include "model/support/recordingundohost.h"
#include "model/support/recordingvalidationsink.h"
#include "model/support/scriptedalphachooser.h"
#include "model/validation.h"
#include "model/velmorantdoc.h"
#include "platform/appstate.h"
#include "platform/stringtable.h"

#include <QTest>
#include <array>
#include <optional>

// Lets CObjSpec travel through a QVariant, which addColumn and QFETCH need. The macro specializes
// a Qt template, so it must stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(CObjSpec)

using namespace vm::test;

namespace {

// Column addresses of the trunk screens' cells: the intercom, alpha, port and key columns.
constexpr CObjSpec kPlain(0, 0, FLD_OBJECT);
// One trunk cell reads its text differently by column: an intercom name or number here, then an
// alpha name, a port such as "PL05", and the decimal key that undo records use.
constexpr CObjSpec kIcomCol(OBJ_ALPHA, 0, FLD_ICOM_NAME_CURRENT);
constexpr CObjSpec kAlphaCol(OBJ_ALPHA, 0, FLD_ALPHA_NAME);
constexpr CObjSpec kPortCol(OBJ_ALPHA, 0, FLD_ALPHA_ASSIGNMENT);
constexpr CObjSpec kKeyCol(OBJ_ALPHA, 0, FLD_ANY_COLUMN);

// Answers of the alpha chooser in the table.
constexpr int kChooserCancel = -2;
// The special answers are negative because 0 and above are row numbers of the chooser.
constexpr int kChooserNoRow = -1;
constexpr int kNoChooser = -3;

// Turns a table answer into {accepted, row}: 1 gives {true, 1}, kChooserNoRow gives {true, -1} and
// kChooserCancel gives {false, -1}. For kNoChooser nothing is created. The caller owns the
// optional, so the chooser stays available until the calling test's scope ends.
void InstallChooserAnswer(std::optional<CScriptedAlphaChooser>& chooser, int answer)
{
    if (answer == kNoChooser)
        return;
    chooser.emplace();
    chooser->answer = {answer != kChooserCancel, answer >= 0 ? answer : -1};
}

// Adds one row to the edits table. The order of the << values must match the addColumn calls: the
// chooser answer is the last parameter, so that most rows can omit it, but it is streamed right
// after the text.
void Row(const char* name, int flags, const CObjSpec& object, const CObjSpec& column, const QString& text,
         int result, const QString& errors, const QString& stored, bool bModified, int records,
         int chooser = kChooserCancel)
{
    QTest::newRow(name) << flags << object << column << text << chooser << result << errors << stored
                        << bModified << records;
}

// A memory window of 255 bytes at 0x1000 whose data manager accepts bytes like the real one.
class CFakeMemoryWindow final : public IMemoryWindow
{
public:
    static constexpr std::uint32_t kBase = 0x1000;

    CFakeMemoryWindow()
    {
        // Each byte holds its own offset, so a test knows the start value from the address: offset
        // 5 shows "05" and offset 9 shows "09". The highest offset, 254, still fits a byte.
        for (int i = 0; i < WINDOW_SIZE; ++i)
            data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        InstallMemoryWindow(this);
    }
    // Takes the pointer out again, so that nothing is left pointing at a destroyed window when the
    // next test runs.
    ~CFakeMemoryWindow() override { InstallMemoryWindow(nullptr); }

    std::uint32_t GetWindowBase() const override { return kBase; }
    int GetWindowSize() const override { return WINDOW_SIZE; }
    std::uint8_t GetWindowByte(int n) const override { return data[static_cast<std::size_t>(n)]; }
    std::uint8_t GetNewValue(int n) const override { return values[static_cast<std::size_t>(n)]; }
    bool IsByteChanged(int n) const override { return changed[static_cast<std::size_t>(n)]; }
    void SetByteChanged(int n, bool b) override { changed[static_cast<std::size_t>(n)] = b; }
    bool SetMemoryByte(std::uint32_t address, int value) override
    {
        // Counted before the checks, so that refused writes count too. The memory table uses this
        // to tell an edit refused by the window (1 call) from one that never got this far (0
        // calls).
        ++calls;
        // Refuses everything unless the mode is online, the value fits a byte and the address lies
        // in the window. The upper limit is exclusive: 0x1000 + 255 = 0x10FF is the first address
        // refused.
        if (vm::test::AppState().GetMode() != MODE_ONLINE || value < 0 || value > 0xFF || address < kBase ||
            address >= kBase + WINDOW_SIZE)
            return false;
        const std::size_t n = address - kBase;
        // The new value is kept apart from data, which still holds the original byte. That is what
        // lets an undone byte be recognized as unchanged.
        values[n] = static_cast<std::uint8_t>(value);
        changed[n] = true;
        return true;
    }

    std::array<std::uint8_t, WINDOW_SIZE> data{};
    std::array<std::uint8_t, WINDOW_SIZE> values{};
    std::array<bool, WINDOW_SIZE> changed{};
    int calls = 0;
};

CObjSpec MemoryByte(std::uint32_t address)
{
    return CObjSpec(OBJ_CONTROLLER, static_cast<int>(address), FLD_MEMORY_BYTE);
}

} // namespace

class TestValidation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void errorTable();
    void textReaders_data();
    void textReaders();
    void characterSets_data();
    void characterSets();

    void edits_data();
    void edits();
    void reportTexts_data();
    void reportTexts();
    void nameFollow_data();
    void nameFollow();
    void alphaChooserSeesCandidates();
    void finders();
    void memoryBytes_data();
    void memoryBytes();
    void memoryByteUndo();
};

void TestValidation::errorTable()
{
    for (int n = 0; n < NUM_VALIDATION_ERRORS; ++n) {
        const ValidationErrorInfo* pInfo = FindValidationError(n);
        QVERIFY(pInfo);
        // The entry found for n must carry the number n, so a row inserted or dropped in the
        // middle of the table shows up here.
        QCOMPARE(pInfo->nError, n);
        QVERIFY2(vm::HasString(pInfo->stringId), qPrintable(QString::number(n)));
        // Warnings and notices let the edit through, while the other errors refuse it; the edits
        // table shows 5, 8 and 13 with result 1. Notices also make no beep, and the sink's summary
        // shows them with a "q", as in "23q".
        const bool bWarning = n == 5 || n == 8 || n == 13;
        const bool bNotice = n == 23 || n == 26;
        QCOMPARE(pInfo->effect,
                 bNotice ? ErrorEffect::Notice : (bWarning ? ErrorEffect::Warning : ErrorEffect::Refused));
        QCOMPARE(ValidationErrorBeeps(n), !bNotice);
    }
    for (const unsigned int id : {IDS_NO_ALPHA_MATCH_ANY, IDS_NO_ALPHA_WARNING_PORT,
                                  IDS_NO_ALPHA_WARNING_ONLINE, IDS_NO_ALPHA_WARNING_OFFLINE})
        QVERIFY(vm::HasString(id));
    QVERIFY(!FindValidationError(-1));
    QVERIFY(!FindValidationError(NUM_VALIDATION_ERRORS));

    // Numbers outside the table reach no sink.
    CRecordingValidationSink sink;
    // The sink above must already exist, or an empty list of reports would prove nothing.
    ReportValidationError(28);
    ReportValidationError(-1);
    QVERIFY(sink.reports.isEmpty());
}

void TestValidation::textReaders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("allDigits");
    QTest::addColumn<int>("value");
    QTest::newRow("digits") << "42" << true << 42;
    QTest::newRow("blanks around") << "  42 " << true << 42;
    // Empty and blank text pass as all digits and read as 0. Callers that treat 0 or empty text
    // specially depend on this, as the COM port and end intercom rows further down show.
    QTest::newRow("empty") << "" << true << 0;
    QTest::newRow("blank") << "   " << true << 0;
    QTest::newRow("sign") << "-7" << false << -7;
    QTest::newRow("plus") << "+7" << false << 7;
    QTest::newRow("digits then letters") << "12ab" << false << 12;
    QTest::newRow("letters") << "ab" << false << 0;
    QTest::newRow("inner blank") << "1 2" << false << 1;
    // Values outside the int range stop at its limits and do not wrap around, so a long number
    // can't turn into a small valid one.
    QTest::newRow("clamped high") << "99999999999999999999" << true << INT_MAX;
    QTest::newRow("clamped low") << "-99999999999999999999" << false << INT_MIN;
    QTest::newRow("int max") << "2147483647" << true << INT_MAX;
    QTest::newRow("int min") << "-2147483648" << false << INT_MIN;
    // This character is a digit to Unicode but not here: just the ASCII digits 0 to 9 count, so it
    // is neither all digits nor a value.
    QTest::newRow("arabic-indic digit") << QString(QChar(0x0663)) << false << 0;
}

void TestValidation::textReaders()
{
    QFETCH(QString, text);
    QFETCH(bool, allDigits);
    QFETCH(int, value);
    QCOMPARE(IsAllDigits(text), allDigits);
    QCOMPARE(ReadDecimal(text), value);
}

void TestValidation::characterSets_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("ascii");
    QTest::addColumn<bool>("katakana");
    QTest::addColumn<bool>("limited");
    QTest::newRow("blank") << 0x20 << true << true << true;
    // The quote and the dollar are what the limited set loses against plain ASCII. The next rows
    // show the opposite case: a grave accent or a brace passes in the full katakana set alone.
    QTest::newRow("quote") << 0x22 << true << true << false;
    QTest::newRow("dollar") << 0x24 << true << true << false;
    QTest::newRow("underscore") << 0x5F << true << true << true;
    QTest::newRow("grave") << 0x60 << false << true << false;
    QTest::newRow("z") << 0x7A << true << true << true;
    QTest::newRow("brace") << 0x7B << false << true << false;
    QTest::newRow("tilde") << 0x7E << false << true << false;
    QTest::newRow("delete") << 0x7F << false << false << false;
    // The two katakana sets part here: 0xA1 passes in the full set alone, while 0xA6 passes in
    // both.
    QTest::newRow("A1") << 0xA1 << false << true << false;
    QTest::newRow("A6") << 0xA6 << false << true << true;
    QTest::newRow("B0") << 0xB0 << false << true << true;
    QTest::newRow("DF") << 0xDF << false << true << true;
    QTest::newRow("E0") << 0xE0 << false << false << false;
    QTest::newRow("control") << 0x1F << false << false << false;
    // U+FF71 is the Unicode form of the half-width letter whose 8-bit code is 0xB1. The sets go by
    // the 8-bit code, so the Unicode form is refused.
    QTest::newRow("wide katakana") << 0xFF71 << false << false << false;
}

void TestValidation::characterSets()
{
    QFETCH(int, code);
    QFETCH(bool, ascii);
    QFETCH(bool, katakana);
    QFETCH(bool, limited);
    const auto c = static_cast<char32_t>(code);
    QCOMPARE(IsAlphaCharAllowed(AlphaCharSet::Ascii, c), ascii);
    QCOMPARE(IsAlphaCharAllowed(AlphaCharSet::Katakana, c), katakana);
    QCOMPARE(IsAlphaCharAllowed(AlphaCharSet::LimitedKatakana, c), limited);
}

// (settings, fixture, object address, column, text, chooser) -> (result, reports, stored value,
// modified bit, undo records pushed). Every change is then undone (the fixture comes back exactly)
// and redone (the edit comes back exactly), and the edit is repeated without an undo host.
void TestValidation::edits_data()
{
    // The columns come in the order in which Row streams its values. A new column has to be added
    // there and in edits() too.
    QTest::addColumn<int>("flags");
    QTest::addColumn<CObjSpec>("object");
    QTest::addColumn<CObjSpec>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("chooser");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("errors");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("records");

    // The column type is CObjSpec and a streamed value must have exactly that type, so the helpers
    // convert the more specific address classes before Row sees them.
    const auto opt = [](int f) { return CObjSpec(COptionSpec(f)); };
    const auto icom = [](int i, int f) { return CObjSpec(CIcomSpec(i, f)); };
    const auto trunk = [](int t, int f) { return CObjSpec(CTrunkSpec(t, f)); };
    const CObjSpec group1Name = CGroupSpec(1, FLD_GROUP_NAME);
    const QString noneKey = QString::number(CAssign().GetKey());

    // Allocation options.
    Row("timeout", 0, opt(240), kPlain, "5", 1, "", "5", true, 1);
    // The fixture's timeout is 1, which refused rows must still show. The upper limit depends on
    // the unit: 100 is too much in minutes, while 999 is accepted in seconds.
    Row("timeout 0", 0, opt(240), kPlain, "0", 0, "6", "1", false, 0);
    Row("timeout 100 in minutes", 0, opt(240), kPlain, "100", 0, "6", "1", false, 0);
    Row("timeout 999 in seconds", FIX_SECONDS, opt(240), kPlain, "999", 1, "", "999", true, 1);
    // Reading the number alone would accept this as 5; the all-digits check refuses the whole
    // text.
    Row("timeout with a letter", 0, opt(240), kPlain, "5a", 0, "6", "1", false, 0);
    // Result 0 has two meanings, and the errors column tells them apart: here it is empty because
    // the value already was 1, so there was nothing to change or record.
    Row("timeout unchanged", 0, opt(240), kPlain, "1", 0, "", "1", false, 0);
    Row("dynamic allocation on", 0, opt(242), kPlain, "1", 1, "26q", "1", true, 1);
    Row("dynamic allocation unchanged", 0, opt(242), kPlain, "0", 0, "", "0", false, 0);
    Row("auto clear", 0, opt(241), kPlain, "1", 1, "", "1", true, 1);

    // Groups.
    Row("group name of 13", 0, group1Name, kPlain, "ABCDEFGHIJKLM", 0, "0", "------------", false, 0);
    Row("group name", 0, group1Name, kPlain, "Crew", 1, "", "Crew", true, 1);
    Row("group member", 0, CGroupSpec(1, FLD_GROUP_MEMBER + 3), kPlain, "1", 1, "", "1", true, 1);

    // Intercom COM ports and baud rates.
    Row("com port", 0, icom(0, 70), kPlain, "3", 1, "", "3", true, 1);
    // Intercom index 1 has port 5 in the fixture. Entering 0 or nothing clears the port, and both
    // count as a real change with an undo record.
    Row("com port 0 clears", 0, icom(1, 70), kPlain, "0", 1, "", "", true, 1);
    Row("com port empty clears", 0, icom(1, 70), kPlain, "", 1, "", "", true, 1);
    Row("com port out of range", 0, icom(0, 70), kPlain, "22", 0, "1", "", false, 0);
    // "x1" would read as 0, which clears the port, so the digits must be checked before the value
    // is used. The next row shows that such text leaves an assigned port alone.
    Row("com port not a number", 0, icom(0, 70), kPlain, "x1", 0, "1", "", false, 0);
    Row("com port not a number keeps port", 0, icom(1, 70), kPlain, "5x", 0, "1", "5", false, 0);
    Row("com port in use", 0, icom(0, 70), kPlain, "5", 0, "2", "", false, 0);
    // With a drop move under way the same entry is accepted without error 2, although intercom 2
    // still holds the port. The rows on names and trunk ends treat their duplicates the same way.
    Row("com port in use, drop move", FIX_DROP_MOVE, icom(0, 70), kPlain, "5", 1, "", "5", true, 1);
    Row("no com ports", FIX_NO_COM_PORTS, icom(0, 70), kPlain, "1", 0, "27", "", false, 0);
    Row("baud rate", 0, icom(0, 71), kPlain, "9600", 1, "", "9600", true, 1);
    // A baud rate must match a known text exactly, including its case: "38.4k" is refused although
    // "38.4K" is the stored value. The refusal is silent. An empty entry is accepted and then
    // shows as a blank.
    Row("baud rate unknown", 0, icom(0, 71), kPlain, "fast", 0, "", "38.4K", false, 0);
    Row("baud rate in other letters", 0, icom(0, 71), kPlain, "38.4k", 0, "", "38.4K", false, 0);
    Row("baud rate empty", 0, icom(0, 71), kPlain, "", 1, "", " ", true, 1);

    // Intercom names.
    Row("name of 5 for 4", 0, icom(0, 66), kPlain, "ABCDE", 0, "3", "ALFA", false, 0);
    // The wide name is limited to 8 characters as well, although its field constant is called
    // FLD_ICOM_NAME16.
    Row("wide name of 9", 0, icom(0, 69), kPlain, "ABCDEFGHI", 0, "3", "ALFA", false, 0);
    Row("brace", 0, icom(0, 66), kPlain, "{AB", 0, "4", "ALFA", false, 0);
    // Four records: the other three names of this intercom follow the edited one, and the whole
    // set is one undo step.
    Row("brace with katakana", FIX_KATAKANA, icom(0, 66), kPlain, "{AB", 1, "", "{AB", true, 4);
    Row("dollar in the limited set", FIX_KATAKANA | FIX_LIMIT_KATAKANA, icom(0, 66), kPlain, "$AB", 0, "4",
        "ALFA", false, 0);
    Row("katakana code", FIX_KATAKANA, icom(0, 66), kPlain, QString(QChar(0xB1)) + "AB", 1, "",
        QString(QChar(0xB1)) + "AB", true, 4);
    Row("katakana code without katakana", 0, icom(0, 66), kPlain, QString(QChar(0xB1)) + "AB", 0, "4", "ALFA",
        false, 0);
    // The wide name is not held to a character set. There is one record, so the 8-bit names did
    // not follow; braces lie outside the set that applies to them here.
    Row("wide name takes any character", 0, icom(0, 69), kPlain, "{}", 1, "", "{}", true, 1);
    // The names that follow the edited one are not checked again.
    Row("name in use warns once", 0, icom(2, 66), kPlain, "BETA", 1, "5", "BETA", true, 4);
    // The edit warns with error 5 but is stored. The three names that follow take the same
    // duplicate text, so checking them again would repeat the warning.
    Row("wide name in use warns once", 0, icom(2, 69), kPlain, "BETA", 1, "5", "BETA", true, 4);
    Row("name in use, drop move", FIX_DROP_MOVE, icom(2, 66), kPlain, "BETA", 1, "", "BETA", true, 4);
    Row("name at the current length", 0, icom(0, 65), kPlain, "ZULU", 1, "", "ZULU", true, 1);
    // Trailing blanks are dropped before the comparison, so this is the stored name again and no
    // change.
    Row("name unchanged", 0, icom(0, 66), kPlain, "ALFA  ", 0, "", "ALFA", false, 0);

    // Trunk ends through the intercom column.
    Row("end intercom by name", 0, trunk(2, 3), kIcomCol, "ALFA", 1, "", "1/-", true, 1);
    // Stored ends read as intercom/port: "4/-" is intercom 4 without a port, and "1/N001" has
    // both. Typed intercom numbers count from 1, so "4" means index 3.
    Row("end intercom by number", 0, trunk(2, 3), kIcomCol, "4", 1, "", "4/-", true, 1);
    Row("end intercom unnamed", 0, trunk(2, 3), kIcomCol, "5", 0, "7", "none", false, 0);
    // The fixture flag turns the refusal 7 into the warning 8, and the unnamed intercom is stored.
    Row("end intercom unnamed allowed", FIX_NAMELESS, trunk(2, 3), kIcomCol, "5", 1, "8", "5/-", true, 1);
    Row("end intercom 0", 0, trunk(2, 3), kIcomCol, "0", 0, "9", "none", false, 0);
    Row("end intercom beyond visible", 0, trunk(2, 3), kIcomCol, "22", 0, "9", "none", false, 0);
    // Blanks pass as digits with the value 0 and are refused as a number out of range. Empty text
    // is different: in the row "clear end intercom" it removes the end.
    Row("end intercom blank", FIX_NAMELESS, trunk(2, 3), kIcomCol, "  ", 0, "9", "none", false, 0);
    Row("end intercom text", 0, trunk(2, 3), kIcomCol, "XYZ", 0, "10", "none", false, 0);
    // MX03 is the default label of the third intercom. It is accepted as a name just when nameless
    // intercoms are allowed; otherwise it is unknown text and gives error 10.
    Row("default label allowed", FIX_NAMELESS, trunk(2, 3), kIcomCol, "MX03", 1, "", "3/-", true, 1);
    Row("default label not allowed", 0, trunk(2, 3), kIcomCol, "MX03", 0, "10", "none", false, 0);
    // The name resolves to the intercom already stored, so the edit must stop there. Writing it
    // would replace "1/N001" with "1/-" and lose the port.
    Row("end intercom unchanged keeps port", 0, trunk(0, 3), kIcomCol, "ALFA", 0, "", "1/N001", false, 0);
    // The two ends of a trunk must be on different intercoms. Trunk 0 joins intercoms 1 and 2, so
    // BETA can't serve for both; a drop move skips this check.
    Row("end on the other end's intercom", 0, trunk(0, 3), kIcomCol, "BETA", 0, "16", "1/N001", false, 0);
    Row("end on the other end's intercom, drop move", FIX_DROP_MOVE, trunk(0, 3), kIcomCol, "BETA", 1, "",
        "2/-", true, 1);
    // Three records: the end, the fixed assignment that belonged to the old intercom, and the
    // fixed flag that went with it.
    Row("new end intercom drops the fixed assignment", 0, trunk(3, 3), kIcomCol, "DELT", 1, "", "4/-", true,
        3);
    Row("clear end intercom", 0, trunk(0, 3), kIcomCol, "", 1, "", "none", true, 1);

    // Trunk ends and fixed assignments through the alpha column.
    Row("end alpha", 0, trunk(1, 3), kAlphaCol, "MIC3", 1, "", "1/N003", true, 1);
    Row("end alpha used by another end", 0, trunk(1, 3), kAlphaCol, "MIC1", 0, "18", "1/N002", false, 0);
    Row("end alpha not on its intercom", 0, trunk(1, 3), kAlphaCol, "NOPE", 0, "11", "1/N002", false, 0);
    Row("end alpha not found", 0, trunk(2, 3), kAlphaCol, "NOPE", 0, "11", "none", false, 0);
    // The name matches alphas on two intercoms, so the chooser decides. Row 1 is the second
    // candidate, N011 on intercom 4.
    Row("end alpha chosen", 0, trunk(2, 3), kAlphaCol, "SPARE", 1, "", "4/N011", true, 1, 1);
    // A cancelled choice, a choice without a row and a missing chooser all leave the end as it
    // was, without an error report.
    Row("end alpha choice cancelled", 0, trunk(2, 3), kAlphaCol, "SPARE", 0, "", "none", false, 0,
        kChooserCancel);
    Row("end alpha no row chosen", 0, trunk(2, 3), kAlphaCol, "SPARE", 0, "", "none", false, 0,
        kChooserNoRow);
    Row("end alpha without a chooser", 0, trunk(2, 3), kAlphaCol, "SPARE", 0, "", "none", false, 0,
        kNoChooser);
    Row("end alpha on the other end's intercom", 0, trunk(5, 3), kAlphaCol, "DALPHA", 0, "16", "none", false,
        0);
    // The fixed assignments at a trunk's two ends must suit each other: SL opposite PL is refused
    // with 24, while PL opposite PL in the next row is accepted.
    Row("fixed alpha SL beside PL", 0, trunk(3, 6), kAlphaCol, "SL3", 0, "24", "none", false, 0);
    Row("fixed alpha PL beside PL", 0, trunk(3, 6), kAlphaCol, "PL4", 1, "", "2/PL04", true, 2);
    Row("fixed alpha without intercom", 0, trunk(2, 5), kAlphaCol, "PL5", 0, "19", "none", false, 0);

    // Trunk ends and fixed assignments through the port column.
    Row("end port without alpha", 0, trunk(1, 4), kPortCol, "12", 0, "12", "4/-", false, 0);
    // Port 12 has no alpha on intercom 4. Depending on the fixture flag this is the refusal 12 or
    // the warning 13, and in the second case the port is stored.
    Row("end port without alpha allowed", FIX_NO_ALPHAS_OK, trunk(1, 4), kPortCol, "12", 1, "13", "4/N012",
        true, 1);
    Row("end port without intercom", 0, trunk(2, 3), kPortCol, "5", 0, "14", "none", false, 0);
    Row("end port of type PL", 0, trunk(1, 4), kPortCol, "PL05", 0, "15", "4/-", false, 0);
    // Digits alone mean a PP port, and here 0, 1000, blanks and 501 are all out of range. The
    // fixture flag lets ports without an alpha pass, so the refusal has to come from the range
    // check and not from a missing alpha.
    Row("end port 0", FIX_NO_ALPHAS_OK, trunk(1, 4), kPortCol, "0", 0, "20", "4/-", false, 0);
    Row("end port 1000", FIX_NO_ALPHAS_OK, trunk(1, 4), kPortCol, "1000", 0, "20", "4/-", false, 0);
    Row("end port blank", FIX_NO_ALPHAS_OK, trunk(1, 4), kPortCol, "   ", 0, "20", "4/-", false, 0);
    Row("end port above the last PP", FIX_NO_ALPHAS_OK, trunk(1, 4), kPortCol, "501", 0, "20", "4/-", false,
        0);
    Row("end PP above the last PP", FIX_NO_ALPHAS_OK, trunk(1, 4), kPortCol, "N0501", 0, "20", "4/-", false,
        0);
    // Both conflicts depend on what other trunks hold: error 17 if the port serves as a fixed
    // assignment, error 18 if it is another trunk end.
    Row("end port used as a fixed assignment", 0, trunk(1, 3), kPortCol, "8", 0, "17", "1/N002", false, 0);
    Row("end port used by another end", 0, trunk(1, 3), kPortCol, "1", 0, "18", "1/N002", false, 0);
    Row("end port used by another end, drop move", FIX_DROP_MOVE, trunk(1, 3), kPortCol, "1", 1, "", "1/N001",
        true, 1);
    // Clearing through the port column removes the port alone and leaves "1/-". Through the
    // intercom column the same empty text leaves "none".
    Row("clear end port keeps intercom", 0, trunk(0, 3), kPortCol, "", 1, "", "1/-", true, 1);
    Row("fixed PL05", 0, trunk(1, 6), kPortCol, "PL05", 1, "", "4/PL05", true, 2);
    Row("fixed text not an assignment", 0, trunk(1, 6), kPortCol, "XYZ", 0, "20", "none", false, 0);
    // A fixed assignment can be of several types, so a bare number says too little and is refused,
    // although a trunk end takes it as a PP port.
    Row("fixed digits alone", 0, trunk(1, 6), kPortCol, "12", 0, "20", "none", false, 0);
    Row("fixed equal to a trunk end", 0, trunk(1, 5), kPortCol, "N001", 0, "21", "none", false, 0);
    // Trunk 4 has the same PL05 of intercom 1 as its fixed assignment already. Sharing is allowed
    // between fixed assignments, but not between a fixed assignment and a trunk end, as the row
    // before shows.
    Row("fixed equal to another fixed", 0, trunk(1, 5), kPortCol, "PL05", 1, "", "1/PL05", true, 2);
    Row("fixed SL beside PP", 0, trunk(4, 6), kPortCol, "SL03", 1, "23q", "2/SL03", true, 1);
    // A drop move silences conflicts such as 2, 5, 16 and 18, but not this notice.
    Row("fixed SL beside PP, drop move", FIX_DROP_MOVE, trunk(4, 6), kPortCol, "SL03", 1, "23q", "2/SL03",
        true, 1);
    Row("clear fixed", 0, trunk(3, 5), kPortCol, "", 1, "", "none", true, 2);

    // Keys as undo records write them.
    Row("key of none", 0, trunk(0, 3), kKeyCol, noneKey, 1, "", "none", true, 1);
    // A key carries intercom and port together, so one write to an end without an intercom gives
    // "4/N005".
    Row("key", 0, trunk(2, 3), kKeyCol, QString::number(A(3, ASSIGN_PP, 4).GetKey()), 1, "", "4/N005", true,
        1);
    // Writing a key does not bypass the rules when it comes in as a user edit: the two ends must
    // still be on different intercoms.
    Row("key on the other end's intercom", 0, trunk(5, 3), kKeyCol,
        QString::number(A(3, ASSIGN_PP, 4).GetKey()), 0, "16", "none", false, 0);
    Row("key not a number", 0, trunk(2, 3), kKeyCol, "abc", 0, "", "none", false, 0);

    // Trunk flags.
    Row("cascade while fixed at both ends", 0, trunk(6, 7), kPlain, "1", 0, "25", "0", false, 0);
    // The fixed flag can't be set without a fixed assignment to go with it. Turning it off in the
    // next row is accepted and makes one record, so the assignment itself stays.
    Row("fixed flag without fixed assignment", 0, trunk(2, 8), kPlain, "1", 0, "22", "0", false, 0);
    Row("fixed flag off", 0, trunk(3, 8), kPlain, "0", 1, "", "0", true, 1);
    Row("cascade on", 0, trunk(0, 7), kPlain, "1", 1, "", "1", true, 1);

    // Nothing else is edited here.
    Row("alpha", 0, CObjSpec(OBJ_ALPHA, static_cast<int>(A(0, ASSIGN_PP, 0).GetKey()), FLD_ALPHA_NAME),
        kPlain, "X", 0, "", "MIC1", false, 0);
    // These last rows address things this path does not edit: a live status field, a trunk past
    // the end and a column that trunk ends do not know. Each gives result 0 without a report.
    Row("live field", 0, icom(0, FLD_ICOM_STATUS_SIZE), kPlain, "5", 0, "", "-", false, 0);
    Row("trunk beyond the count", 0, trunk(100, 7), kPlain, "1", 0, "", "-", false, 0);
    Row("trunk end in an unknown column", 0, trunk(2, 3), CObjSpec(OBJ_ALPHA, 0, FLD_ALPHA_TYPE), "ALFA", 0,
        "", "none", false, 0);
}

void TestValidation::edits()
{
    QFETCH(int, flags);
    QFETCH(CObjSpec, object);
    QFETCH(CObjSpec, column);
    QFETCH(QString, text);
    QFETCH(int, chooser);
    QFETCH(int, result);
    QFETCH(QString, errors);
    QFETCH(QString, stored);
    QFETCH(bool, modified);
    QFETCH(int, records);

    // Declared outside the block because the second run, without a host, is compared with the
    // state the first run reached.
    QStringList after;
    {
        // The block ends the life of the first host, sink and chooser. If they lived on, the
        // second run would still find a host and would not test what it is meant to.
        CVelmorantDoc doc(vm::test::AppState());
        BuildEditFixture(doc, flags);
        // Taken after the fixture and before the edit, so it is the state that a refusal must keep
        // and a full undo must restore.
        const QStringList before = Snapshot(doc);
        CRecordingUndoHost host;
        // Whether a drop move is under way is asked of the host. That is why rows with this flag
        // stop before the second run: without a host they would be judged by the ordinary rules.
        host.bDropMove = (flags & FIX_DROP_MOVE) != 0;
        CRecordingValidationSink sink;
        std::optional<CScriptedAlphaChooser> alphaChooser;
        InstallChooserAnswer(alphaChooser, chooser);

        QCOMPARE(doc.SetCellText(object, text, true, column), result);
        QCOMPARE(sink.Summary(), errors);
        QCOMPARE(DescribeField(doc, object), stored);
        QCOMPARE(doc.IsFieldModified(object), modified);
        QCOMPARE(host.UndoRecordCount(), records);
        // A change is one undo step; a refusal leaves the setup as it was.
        QCOMPARE(static_cast<int>(host.undo.size()), result ? 1 : 0);
        after = Snapshot(doc);
        if (!result)
            QCOMPARE(after, before);

        // For a refused edit both histories are empty, so undo and redo do nothing and the two
        // comparisons still hold.
        host.UndoAll(doc);
        QCOMPARE(Snapshot(doc), before);
        host.RedoAll(doc);
        QCOMPARE(Snapshot(doc), after);
    }

    // Without an undo host the edit does the same and its records are freed.
    if (flags & FIX_DROP_MOVE)
        return;
    // A fresh document from the same fixture, so that nothing of the first run can leak into the
    // comparison with its final state.
    CVelmorantDoc doc(vm::test::AppState());
    BuildEditFixture(doc, flags);
    CRecordingValidationSink sink;
    std::optional<CScriptedAlphaChooser> alphaChooser;
    InstallChooserAnswer(alphaChooser, chooser);
    QCOMPARE(doc.SetCellText(object, text, true, column), result);
    QCOMPARE(sink.Summary(), errors);
    QCOMPARE(Snapshot(doc), after);
}

// The message texts: their numbers, their arguments and the variants of errors 11 and 13.
void TestValidation::reportTexts_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<CObjSpec>("object");
    QTest::addColumn<CObjSpec>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("port in use names the intercom")
        << 0 << CObjSpec(CIcomSpec(0, 70)) << kPlain << "5"
        << "The communication port entered is already being used by intercom #2 (BETA).";
    QTest::newRow("port out of range")
        << 0 << CObjSpec(CIcomSpec(0, 70)) << kPlain << "22"
        << "The communication port entered is invalid.\nOnly port numbers between 1 and 21 are allowed.\n"
           "You may also enter 0 to clear the port value.";
    // The message shows the offending character and its code in hexadecimal, so '{' appears with
    // 0x7b.
    QTest::newRow("bad character") << 0 << CObjSpec(CIcomSpec(0, 66)) << kPlain << "A{"
                                   << "The intercom name entered contains an invalid character.\n"
                                      "The character '{' (0x7b) is not allowed.";
    QTest::newRow("wide name limit") << 0 << CObjSpec(CIcomSpec(0, 69)) << kPlain << "ABCDEFGHI"
                                     << "The intercom name entered is too long.\n"
                                        "Intercom names must be 8 characters or less.";
    QTest::newRow("timeout in seconds") << FIX_SECONDS << CObjSpec(COptionSpec(240)) << kPlain << "1000"
                                        << "The allocation timeout entered is invalid.\n"
                                           "Only values between 1 and 999 are allowed.";
    QTest::newRow("intercom number") << 0 << CObjSpec(CTrunkSpec(2, 3)) << kIcomCol << "0"
                                     << "The intercom number entered is invalid.\n"
                                        "Only numbers between 1 and 21 are allowed.";
    // The number is read and printed again, not copied from the text: "05" appears as #5.
    QTest::newRow("unnamed intercom") << 0 << CObjSpec(CTrunkSpec(2, 3)) << kIcomCol << "05"
                                      << "Intercom #5 has not been defined.";
    QTest::newRow("alpha on a known intercom")
        << 0 << CObjSpec(CTrunkSpec(1, 3)) << kAlphaCol << "NOPE"
        << "No alpha, belonging to Intercom #1 (ALFA), could be found that matches the text entered.";
    QTest::newRow("alpha anywhere") << 0 << CObjSpec(CTrunkSpec(2, 3)) << kAlphaCol << "NOPE"
                                    << "No alpha could be found that matches the text entered.";
    // The typed "pl5" appears as PL05, so lower case and a missing leading zero are accepted, and
    // the message uses the normal form.
    QTest::newRow("port not PP") << 0 << CObjSpec(CTrunkSpec(1, 4)) << kPortCol << "pl5"
                                 << "The assignment PL05 is not allowed as a trunk port. because it is a PL "
                                    "resource.\nOnly PP resources are allowed as trunk ports.";
    // The trunk is found at index 4, but the message counts from 1 as the screens do.
    QTest::newRow("used as fixed names the trunk")
        << 0 << CObjSpec(CTrunkSpec(1, 3)) << kPortCol << "8"
        << "The assignment entered is already being used as a fixed assignment for Trunk #5.";
    QTest::newRow("no alpha offline") << FIX_NO_ALPHAS_OK << CObjSpec(CTrunkSpec(1, 4)) << kPortCol << "12"
                                      << vm::LoadString(IDS_NO_ALPHA_WARNING_OFFLINE);
    // Error 13 has three texts. Offline there is one for every case; online, a trunk port gets
    // this one and another type, such as RY07 in the next row, gets a more general one.
    QTest::newRow("no alpha online port")
        << (FIX_NO_ALPHAS_OK | FIX_ONLINE) << CObjSpec(CTrunkSpec(1, 4)) << kPortCol << "12"
        << "No alpha exists for the entered port number.\nThe port either does not exist, or its intercom\n"
           "is not talking to the Keyvaro.\n\nAre you sure that this is what you intended?\n\nIf so, please "
           "make "
           "sure that the intercom is\nconnected to the Keyvaro and that this\nport number exists in the "
           "intercom.";
    QTest::newRow("no alpha online other type")
        << (FIX_NO_ALPHAS_OK | FIX_ONLINE) << CObjSpec(CTrunkSpec(1, 6)) << kPortCol << "RY07"
        << vm::LoadString(IDS_NO_ALPHA_WARNING_ONLINE);
}

void TestValidation::reportTexts()
{
    QFETCH(int, flags);
    QFETCH(CObjSpec, object);
    QFETCH(CObjSpec, column);
    QFETCH(QString, text);
    QFETCH(QString, message);

    CVelmorantDoc doc(vm::test::AppState());
    BuildEditFixture(doc, flags);
    CRecordingValidationSink sink;
    doc.SetCellText(object, text, true, column);
    // A failed QCOMPARE leaves the test function, so front() below is not reached with an empty
    // list.
    QCOMPARE(sink.reports.size(), 1);
    QCOMPARE(sink.reports.front().text, message);
    // Some rows load the expected text from the string table. If a string were missing there, two
    // empty texts would compare equal, and this check catches that.
    QVERIFY(!message.isEmpty());
}

// The other names of an intercom follow an edited one; one undo step puts all four back.
void TestValidation::nameFollow_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QStringList>("names"); // 4, 6, 8 and wide before
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("records");

    const auto names = [](const char* n4, const char* n6, const char* n8, const QString& n16) {
        return QStringList{QString::fromUtf8(n4), QString::fromUtf8(n6), QString::fromUtf8(n8), n16};
    };
    // The longer names follow if they are empty or equal to the old name. Editing "AB" to "CD"
    // changes the equal 6-character name and the empty wide name, while "XYZ" stays: 3 records
    // with the edited one.
    QTest::newRow("4: equal and empty names follow, a different one stays")
        << 4 << names("AB", "AB", "XYZ", "") << "CD" << names("CD", "CD", "XYZ", "CD") << 3;
    // Clearing is stricter than renaming: the other names are emptied even if they differ from the
    // edited one.
    QTest::newRow("4 cleared clears the longer names")
        << 4 << names("AB", "ABCDEF", "ABCDEFGH", "WIDE") << "" << names("", "", "", "") << 4;
    QTest::newRow("6: an empty 4 takes a short name")
        << 6 << names("", "OLD6", "OLD8", "OLD6") << "NEW6" << names("NEW6", "NEW6", "OLD8", "NEW6") << 3;
    // "LONGER" does not fit into 4 characters and is not cut off. The empty short name gets the
    // default label instead, MX07 for intercom index 6.
    QTest::newRow("6: an empty 4 takes the default label for a long name")
        << 6 << names("", "OLD6", "", "") << "LONGER" << names("MX07", "LONGER", "LONGER", "LONGER") << 4;
    QTest::newRow("6: a named 4 stays")
        << 6 << names("KEEP", "OLD6", "OLD6", "") << "NEW6" << names("KEEP", "NEW6", "NEW6", "NEW6") << 3;
    QTest::newRow("8 of 8 letters gives the empty shorter names the default label")
        << 8 << names("", "", "", "") << "ABCDEFGH" << names("MX07", "MX07", "ABCDEFGH", "ABCDEFGH") << 4;
    QTest::newRow("8 cleared clears the shorter names")
        << 8 << names("AB", "ABC", "ABCD", "ABCD") << "" << names("", "", "", "") << 4;
    QTest::newRow("wide: characters without an 8-bit form become ?")
        << 16 << names("", "", "", "") << QString::fromUtf8("日本") << names("??", "??", "??", "日本") << 4;
    QTest::newRow("wide: 8-bit characters stay")
        << 16 << names("", "", "", "") << QString::fromUtf8("ÄB") << names("", "", "", "ÄB") << 1;
    // The 4 and 6 character names equal the old wide name and still stay, because the 8-character
    // name differs and did not follow.
    QTest::newRow("wide: a named 8 stays")
        << 16 << names("AB", "AB", "OLD8", "AB") << "NEW" << names("AB", "AB", "OLD8", "NEW") << 1;
    QTest::newRow("wide cleared clears the 8-bit names")
        << 16 << names("AB", "AB", "OLD8", "AB") << "" << names("", "", "", "") << 4;
}

void TestValidation::nameFollow()
{
    QFETCH(int, length);
    QFETCH(QStringList, names);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QFETCH(int, records);

    constexpr int kIntercom = 6;
    // The lengths stand for the four name fields, with 16 for the wide name. Their order must
    // match the lists in the table, because names are set and read back by position.
    constexpr std::array kLengths = {4, 6, 8, 16};
    CVelmorantDoc doc(vm::test::AppState());
    BuildEditFixture(doc, 0);
    // The start names are written directly and before the host exists, so they are part of the
    // "before" snapshot and not of the undo history.
    for (std::size_t i = 0; i < kLengths.size(); ++i)
        doc.SetIntercomName(false, kLengths[i], names.at(static_cast<qsizetype>(i)), kIntercom);
    const auto current = [&] {
        QStringList n;
        for (const int nLength : kLengths)
            n.append(doc.GetIntercomName(kIntercom, nLength, true, false));
        return n;
    };
    const QStringList before = Snapshot(doc);
    CRecordingUndoHost host;
    CRecordingValidationSink sink;

    const int nField = length == 4   ? FLD_ICOM_NAME4
                       : length == 6 ? FLD_ICOM_NAME6
                       : length == 8 ? FLD_ICOM_NAME8
                                     : FLD_ICOM_NAME16;
    QCOMPARE(doc.SetCellText(CIcomSpec(kIntercom, nField), text, true, kPlain), 1);
    QCOMPARE(current(), expected);
    QCOMPARE(host.UndoRecordCount(), records);
    QCOMPARE(static_cast<int>(host.undo.size()), 1);
    // The edited name's record comes last.
    const auto stepRecords = CRecordingUndoHost::RecordsOf(host.undo.front());
    QCOMPARE(stepRecords.back()->GetObject(), CObjSpec(CIcomSpec(kIntercom, nField)));
    // The host is told once per edit and not once per name that changed.
    QCOMPARE(host.invalidations, 1);
    const QStringList after = Snapshot(doc);

    QVERIFY(host.Undo(doc));
    QCOMPARE(Snapshot(doc), before);
    QVERIFY(host.Redo(doc));
    QCOMPARE(Snapshot(doc), after);
}

void TestValidation::alphaChooserSeesCandidates()
{
    CVelmorantDoc doc(vm::test::AppState());
    BuildEditFixture(doc, 0);
    CRecordingUndoHost host;
    CScriptedAlphaChooser chooser;
    // The chooser accepts and takes the first row it is shown.
    chooser.answer = {true, 0};

    // An end without an intercom searches the PP alphas of every visible intercom.
    QCOMPARE(doc.SetCellText(CTrunkSpec(2, 3), "SPARE", true, kAlphaCol), 1);
    QCOMPARE(chooser.shown.size(), 1);
    // Two alphas carry the name on different intercoms. They are offered in intercom order, so row
    // 0 is the one on the first intercom, and the end takes its intercom from that choice.
    QCOMPARE(chooser.shown.front(), (QList<CAssign>{A(0, ASSIGN_PP, 10), A(3, ASSIGN_PP, 10)}));
    QCOMPARE(*doc.GetTrunkEnd(2, true), A(0, ASSIGN_PP, 10));

    // A fixed assignment searches every type of its end's intercom; a single match needs no choice.
    QCOMPARE(doc.SetCellText(CTrunkSpec(1, 5), "PL1", true, kAlphaCol), 1);
    QCOMPARE(*doc.GetTrunkFixedAssign(1, true), A(0, ASSIGN_PL, 0));
    // The count is still 1: the second edit found a single match and took it without asking.
    QCOMPARE(chooser.shown.size(), 1);
}

void TestValidation::finders()
{
    CVelmorantDoc doc(vm::test::AppState());
    BuildEditFixture(doc, 0);

    // The second argument is an intercom to leave out, with -1 for none. Trailing blanks do not
    // matter, but upper and lower case do. The next line leaves out the owner itself, which is how
    // an intercom avoids clashing with its own name.
    QCOMPARE(doc.FindIntercomByName("BETA  ", -1, false), 1);
    QCOMPARE(doc.FindIntercomByName("BETA", 1, false), -1);
    QCOMPARE(doc.FindIntercomByName("beta", -1, false), -1);
    // The last argument decides whether default labels count as names. MX05 then finds index 4,
    // since labels count from 1.
    QCOMPARE(doc.FindIntercomByName("MX05", -1, false), -1);
    QCOMPARE(doc.FindIntercomByName("MX05", -1, true), 4);
    // A default label finds its intercom even when it has a name, unless another is named so.
    QCOMPARE(doc.FindIntercomByName("MX02", -1, true), 1);
    // From here a real name MX02 competes with the default label of index 1, and the real name
    // wins.
    doc.SetIntercomName(false, 4, "MX02", 5);
    QCOMPARE(doc.FindIntercomByName("MX02", -1, true), 5);
    // Empty text matches no intercom, although several have no name.
    QCOMPARE(doc.FindIntercomByName("", -1, true), -1);
    // Only visible intercoms are searched.
    doc.SetIntercomName(false, 4, "LAST", 25);
    // The name was set at index 25, beyond the 21 visible intercoms, so neither the name nor a
    // label like MX26 is found.
    QCOMPARE(doc.FindIntercomByName("LAST", -1, true), -1);
    QCOMPARE(doc.FindIntercomByName("MX26", -1, true), -1);

    QList<CAlpha*> found;
    QCOMPARE(doc.FindAlphasByName(-1, "MIC1", -1, found), 2);
    // The matches are added to the list and the return value is the size of the list. This search
    // finds nothing new and still returns the 2 from before, so the list has to be cleared between
    // independent searches.
    QCOMPARE(doc.FindAlphasByName(0, "MIC1", ASSIGN_PL, found), 2);
    found.clear();
    QCOMPARE(doc.FindAlphasByName(0, "MIC1", ASSIGN_PP, found), 1);
    found.clear();
    QCOMPARE(doc.FindAlphasByName(21, "MIC1", -1, found), 0);

    // COM ports are stored counting from 0, so 4 is the port shown as 5. The second argument again
    // leaves out one intercom.
    QCOMPARE(doc.FindIntercomUsingComPort(4, -1), 1);
    QCOMPARE(doc.FindIntercomUsingComPort(4, 1), -1);

    int nEnd = -1;
    QCOMPARE(doc.FindTrunkWithFixedAssign(A(1, ASSIGN_PL, 1), &nEnd), 6);
    // The end is returned as 1 for the first end and 0 for the second, in line with the bool that
    // GetTrunkEnd and GetTrunkFixedAssign take.
    QCOMPARE(nEnd, 0);
    QCOMPARE(doc.FindTrunkWithFixedAssign(A(0, ASSIGN_PL, 4), &nEnd), 3);
    QCOMPARE(nEnd, 1);
    QCOMPARE(doc.FindTrunkWithFixedAssign(A(0, ASSIGN_PP, 0), &nEnd), -1);
    QCOMPARE(doc.FindTrunkWithEnd(A(1, ASSIGN_PP, 0), -1, true, &nEnd), 0);
    QCOMPARE(nEnd, 0);
    // The middle arguments leave out one end of one trunk. Skipping the second end of trunk 0
    // hides the match; skipping its first end in the next line does not.
    QCOMPARE(doc.FindTrunkWithEnd(A(1, ASSIGN_PP, 0), 0, false, &nEnd), -1);
    QCOMPARE(doc.FindTrunkWithEnd(A(1, ASSIGN_PP, 0), 0, true, &nEnd), 0);
}

void TestValidation::memoryBytes_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<uint>("address");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("calls");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("records");

    const uint base = CFakeMemoryWindow::kBase;
    QTest::newRow("byte") << true << base + 5 << "1f" << 1 << 1 << "1f" << 1;
    QTest::newRow("upper case with blanks") << true << base + 5 << " 1F " << 1 << 1 << "1f" << 1;
    // Hexadecimal digits are read up to the first other character, so "1fz" counts as 1f. Text
    // that starts with no digit at all, such as "zz", is refused before the window is asked.
    QTest::newRow("digits up to another character") << true << base + 5 << "1fz" << 1 << 1 << "1f" << 1;
    // An unchanged value ends the edit before the window is called. Empty text reads as 0, so it
    // changes byte 05 but not a byte that already is 0.
    QTest::newRow("unchanged byte") << true << base + 5 << "05" << 0 << 0 << "05" << 0;
    QTest::newRow("empty is 0") << true << base + 5 << "" << 1 << 1 << "00" << 1;
    QTest::newRow("empty on a 0 byte") << true << base << "" << 0 << 0 << "00" << 0;
    // 0x1ff does reach the window, which refuses it because it does not fit a byte: one call,
    // result 0 and no record.
    QTest::newRow("above a byte") << true << base + 5 << "1ff" << 0 << 1 << "05" << 0;
    QTest::newRow("not hexadecimal") << true << base + 5 << "zz" << 0 << 0 << "05" << 0;
    QTest::newRow("last byte of the window") << true << base + 254 << "00" << 1 << 1 << "00" << 1;
    QTest::newRow("outside the window") << true << base + 255 << "00" << 0 << 1 << "-" << 0;
    QTest::newRow("offline") << false << base + 5 << "1f" << 0 << 1 << "-" << 0;
}

void TestValidation::memoryBytes()
{
    QFETCH(bool, online);
    QFETCH(uint, address);
    QFETCH(QString, text);
    QFETCH(int, result);
    QFETCH(int, calls);
    QFETCH(QString, shown);
    QFETCH(int, records);

    CVelmorantDoc doc(vm::test::AppState());
    // The fixture has to set the online mode, because the fake window checks it in the application
    // state for every write.
    BuildEditFixture(doc, online ? FIX_ONLINE : 0);
    CFakeMemoryWindow window;
    CRecordingUndoHost host;
    CRecordingValidationSink sink;
    const CObjSpec spec = MemoryByte(address);
    QCOMPARE(doc.SetCellText(spec, text, true, kPlain), result);
    QCOMPARE(window.calls, calls);
    QCOMPARE(doc.GetCellText(spec), shown);
    QCOMPARE(host.UndoRecordCount(), records);
    // Refused memory bytes are refused silently; none of the rows may produce a validation report.
    QVERIFY(sink.reports.isEmpty());
    // Only the bytes are edited, not the row text or the unit items.
    QCOMPARE(doc.SetCellText(CObjSpec(OBJ_CONTROLLER, static_cast<int>(address), FLD_MEMORY_ROW), "1f", true,
                             kPlain),
             0);
}

void TestValidation::memoryByteUndo()
{
    CVelmorantDoc doc(vm::test::AppState());
    BuildEditFixture(doc, FIX_ONLINE);
    CFakeMemoryWindow window;
    CRecordingUndoHost host;
    const CObjSpec spec = MemoryByte(CFakeMemoryWindow::kBase + 9);

    QCOMPARE(doc.SetCellText(spec, "a0", true, kPlain), 1);
    QCOMPARE(doc.SetCellText(spec, "a1", true, kPlain), 1);
    // The comparison is with the new value, not with the byte originally read from memory.
    // Otherwise entering "a1" again would make a third record.
    QCOMPARE(doc.SetCellText(spec, "a1", true, kPlain), 0);
    QCOMPARE(host.UndoRecordCount(), 2);
    QVERIFY(doc.IsFieldModified(spec));

    QVERIFY(host.Undo(doc));
    // The first undo returns to the earlier edit, so the byte is still modified. The second
    // returns to the original 09 at offset 9, and the modified flag must go with it.
    QCOMPARE(doc.GetCellText(spec), QStringLiteral("a0"));
    QVERIFY(doc.IsFieldModified(spec));
    QVERIFY(host.Undo(doc));
    QCOMPARE(doc.GetCellText(spec), QStringLiteral("09"));
    QVERIFY(!doc.IsFieldModified(spec));
    // Redo brings back the value and the modified flag together, although the undo before it had
    // cleared the flag.
    QVERIFY(host.Redo(doc));
    QCOMPARE(doc.GetCellText(spec), QStringLiteral("a0"));
    QVERIFY(doc.IsFieldModified(spec));
}

VM_TEST_MAIN(TestValidation)
#include "tst_validation.moc"
