/*
 * Checks the texts, numeric values, modified state and partial-save rows that a CVelmorantDoc
 * gives for an object kind, index and field id. Before a test row runs, init() resets the global
 * config, settings, mode and memory window and refills the document through its own setters, so
 * rows do not build on one another. One test compares cell texts with a golden table read from
 * disk; the others state their values inline and change the fixture first where they need to. The
 * fake memory window is installed as a global pointer, so it must live until that pointer is taken
 * away.
 */
#include "common/testenv.h"
#include "model/keyvaroconfig.h"
#include "model/memorywindow.h"
#include "model/velmorantdoc.h"
#include "platform/appstate.h"
#include "platform/settings.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <array>
#include <map>

namespace {

// Address of offset 0. Tests name a byte by base plus offset, so 0x12341 is the byte at offset
// 0x41.
constexpr std::uint32_t kWindowBase = 0x12300;

// A memory window whose byte at offset i reads i; the link's data manager stands behind the real one.
class CFakeMemoryWindow final : public IMemoryWindow
{
public:
    CFakeMemoryWindow()
    {
        for (int i = 0; i < WINDOW_SIZE; ++i)
            data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }

    std::uint32_t GetWindowBase() const override { return kWindowBase; }
    int GetWindowSize() const override { return WINDOW_SIZE; }
    std::uint8_t GetWindowByte(int nOffset) const override
    {
        // at() throws on an offset outside the array, so a caller that skips the bounds check ends
        // in an exception and not in a stray read.
        return data.at(static_cast<std::size_t>(nOffset));
    }
    std::uint8_t GetNewValue(int nOffset) const override
    {
        return newValues.at(static_cast<std::size_t>(nOffset));
    }
    bool IsByteChanged(int nOffset) const override { return changed.at(static_cast<std::size_t>(nOffset)); }
    void SetByteChanged(int nOffset, bool bChanged) override
    {
        changed.at(static_cast<std::size_t>(nOffset)) = bChanged;
    }
    // Refuses a write at whatever address; tests bring in new values through Edit().
    bool SetMemoryByte(std::uint32_t, int) override { return false; }

    // Marks a byte as edited to value.
    void Edit(int nOffset, std::uint8_t value)
    {
        // The pending byte and its mark change together, while data keeps the old byte. Clearing
        // the mark therefore brings the old byte back into view, which memoryModifiedState()
        // relies on.
        newValues.at(static_cast<std::size_t>(nOffset)) = value;
        changed.at(static_cast<std::size_t>(nOffset)) = true;
    }

    std::array<std::uint8_t, WINDOW_SIZE> data{};
    std::array<std::uint8_t, WINDOW_SIZE> newValues{};
    std::array<bool, WINDOW_SIZE> changed{};
};

void ResetEnvironment()
{
    // These globals outlive a test, so a value not put back here would leak into the next one.
    theKeyvaroConfig() = CKeyvaroConfig();
    theKeyvaroConfig().SetNumAlphas(0);
    theKeyvaroConfig().GetCommErrs(false) = CCommErrs();
    theKeyvaroConfig().GetCommErrs(true) = CCommErrs();
    theKeyvaroConfig().GetCommStat(false) = CCommStat();
    theKeyvaroConfig().GetCommStat(true) = CCommStat();
    for (int n = 0; n < CKeyvaroConfig::NUM_SUMMARIES; ++n)
        theKeyvaroConfig().SetSummary(n, CSummary());
    theSettings() = CSettings();
    vm::test::AppState().SetMode(MODE_FILE);
    // Drops the pointer to the test object's own window. This is why cleanupTestCase() resets once
    // more before that object goes away.
    InstallMemoryWindow(nullptr);
}

CSummary Summary(std::uint32_t trunks, std::uint32_t allocated, std::uint32_t inUse,
                 std::uint32_t maintenance)
{
    CSummary s;
    // The order of the values matters: Summary(1, 2, 3, 4) is 1 trunk, 2 allocated, 3 in use and 4
    // in maintenance.
    s.Values = {trunks, allocated, inUse, maintenance};
    return s;
}

CCommStat Stat(int ok, int code)
{
    CCommStat s;
    s.OK = ok;
    s.TypeCode = code;
    return s;
}

// The inspection record of one trunk: end trunks, request counts and the T and L bytes.
struct InspectBytes
{
    // BuildFixture fills this by position, so the member order must stay. {1, -1, 3, 0, ...} puts
    // trunk 1 at end A and -1 at end B, with three requests at A and none at B.
    int nTrunkA, nTrunkB, nA, nB;
    std::array<std::uint8_t, 8> tA, lA, tB, lB;
};

CInspect MakeInspect(const InspectBytes& b)
{
    // From, To and the requests themselves keep their defaults here; trunkFieldValues() stores
    // records of its own to test those.
    CInspect insp;
    insp.EndA.Trunk = b.nTrunkA;
    insp.EndB.Trunk = b.nTrunkB;
    insp.EndA.RequestCount = b.nA;
    insp.EndB.RequestCount = b.nB;
    insp.EndA.T = b.tA;
    insp.EndA.L = b.lA;
    insp.EndB.T = b.tB;
    insp.EndB.L = b.lB;
    return insp;
}

constexpr std::array<std::uint8_t, 8> kAllSet = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The small setup of the golden table (tests/fixtures/celltext/golden.txt), built through the
// document's API as edits and reported values would build it.
void BuildFixture(CVelmorantDoc& doc, CFakeMemoryWindow& window)
{
    // A failing QVERIFY returns from this function alone. As init() calls it last, the failure is
    // recorded and Qt Test skips the test function, so nothing runs on a half-built fixture.
    ResetEnvironment();
    CKeyvaroConfig& config = theKeyvaroConfig();
    // The counts are in place before the default setup is created. Tests depend on them at the
    // edges: trunk 3 is the last one and trunk 4 must behave as missing.
    config.SetNumTrunks(4);
    config.SetNumIntercoms(3);
    config.SetNumGroups(3);
    config.SetFlags(CKeyvaroConfig::NewKeyvaro | CKeyvaroConfig::UnicodeSupport);
    // Makes the name of width 6 the current name, the one behind FLD_ICOM_NAME_CURRENT.
    config.SetAlphaSize(6);
    QVERIFY(doc.CreateDefaultSetup());

    // Trunks: ends and fixed assignments (shown through keys, so "-" here), flags, live state.
    QVERIFY(doc.SetTrunkEnd(CAssign(0, ASSIGN_PP, 4), true, 0, true));
    // The first flag marks an edit. The last one picks the end, true for end 1 and false for end
    // 2, as the values in trunkFieldValues_data() show.
    QVERIFY(doc.SetTrunkEnd(CAssign(1, ASSIGN_PL, 0), true, 0, false));
    QVERIFY(doc.SetTrunkFixedAssign(CAssign(0, ASSIGN_IFB, 99), true, 0, true));
    QVERIFY(doc.SetTrunkCascadable(1, true, 0));
    // The flag is false, so this counts as reported and leaves trunk 1 unmodified. The value 5
    // shows later that the number is kept as given and not reduced to 1.
    QVERIFY(doc.SetTrunkFixed(5, false, 1));
    // The three states cover the ranking of the bits: 5 reads "Maint", 3 reads "In-Use", and 8 has
    // no known bit and reads "?".
    QVERIFY(doc.SetTrunkState(0, 0x05));
    QVERIFY(doc.SetTrunkState(1, 0x03));
    QVERIFY(doc.SetTrunkState(2, 0x08));
    // End B has five requests and five T and L bytes of its own, with 0xFF behind them. End A
    // counts two requests although its bytes are all 0xFF.
    QVERIFY(doc.SetTrunkInspect(0, MakeInspect({0,
                                                2,
                                                2,
                                                5,
                                                kAllSet,
                                                kAllSet,
                                                {0x02, 0x41, 0x40, 0x03, 0x00, 0xFF, 0xFF, 0xFF},
                                                {0x01, 0x00, 0x43, 0x42, 0x02, 0xFF, 0xFF, 0xFF}})));
    QVERIFY(doc.SetTrunkInspect(1, MakeInspect({1, -1, 3, 0, kAllSet, kAllSet, kAllSet, kAllSet})));
    QVERIFY(doc.SetTrunkInspect(2, MakeInspect({2,
                                                -1,
                                                3,
                                                2,
                                                {0x43, 0x43, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                                {0x43, 0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                                kAllSet,
                                                kAllSet})));

    QVERIFY(doc.SetAllocationTimeout(7, true));
    QVERIFY(doc.SetAutoClearAllocations(1, false));
    QVERIFY(doc.SetWaitForTalkKeyMode(1, true));

    // Intercom names of every width; blanks are padded in and shown trimmed.
    QVERIFY(doc.SetIntercomName(true, 4, QStringLiteral("AB"), 0));
    // The one name stored as reported. Its width equals AlphaSize, so the current name of intercom
    // 0 is unmodified while its names of width 4, 8 and 16 are edits.
    QVERIFY(doc.SetIntercomName(false, 6, QStringLiteral("CAM 1"), 0));
    QVERIFY(doc.SetIntercomName(true, 8, QStringLiteral("STUDIO A"), 0));
    QVERIFY(doc.SetIntercomName(true, 16, QStringLiteral("Ünïcödé"), 0));
    QVERIFY(doc.SetIntercomName(true, 6, QStringLiteral("LONGER"), 2));
    QVERIFY(doc.SetIntercomName(true, 8, QStringLiteral("ON AIR"), 2));
    // Ports are stored from zero and shown from one: the store helper further down turns the text
    // "4" into port 3.
    QVERIFY(doc.SetIntercomComPort(0, true, 0));
    QVERIFY(doc.SetIntercomComPort(20, false, 2));
    QVERIFY(doc.SetIntercomBaudRate(0, true, 0));
    QVERIFY(doc.SetIntercomBaudRate(3, false, 1));
    // Lies outside the rate codes 0 to 3, for which BaudRateText gives a single blank.
    QVERIFY(doc.SetIntercomBaudRate(-1, true, 2));
    CCommErrs errs;
    errs.ErrorsTo = 3;
    errs.ErrorsFrom = 250;
    errs.BitErrorRateFrom = 1;
    QVERIFY(doc.SetCommErrors(0, 1, errs));
    QVERIFY(doc.SetIntercomSummary(0, 0, Summary(5, 0, 2, 0)));
    QVERIFY(doc.SetIntercomSummary(0, 30, Summary(1, 2, 3, 4)));
    QVERIFY(config.SetSummary(2, Summary(9, 8, 7, 0)));
    QVERIFY(doc.SetIntercomStatusFlags(0, 0x05));
    QVERIFY(doc.SetIntercomStatusCode(0, 4));
    QVERIFY(doc.SetIntercomStatusText(0, QStringLiteral("Line up")));
    QVERIFY(doc.SetIntercomStatusFlags(1, 0x02));
    QVERIFY(doc.SetIntercomStatusCode(1, 10));
    QVERIFY(doc.SetIntercomStatusValue(1, 300));

    QVERIFY(doc.SetGroupName(true, 1, QStringLiteral("Cams")));
    // Takes group, member and value, without an edit flag, because setting a single member is an
    // edit in itself. Reported memberships go through MergeGroupMembers() as a whole mask.
    QVERIFY(doc.SetGroupMember(1, 0, 1));
    QVERIFY(doc.SetGroupMember(1, 30, 1));

    QVERIFY(doc.SetAlpha(CAssign(0, ASSIGN_PL, 4), QStringLiteral("Pgm Out")));
    QVERIFY(doc.SetAlpha(CAssign(1, ASSIGN_IFB, 99), QStringLiteral("IFB100")));

    // The active controller's counters and status, kept apart from the intercom's above.
    // offlineMemoryAndStatus() expects "1" and "OK MR4300" from them.
    CCommErrs active;
    active.ErrorsTo = 1;
    active.BitErrorRateFrom = 12;
    QVERIFY(doc.SetCommErrors(0, 0, active));
    QVERIFY(doc.SetCommStatus(0, 0, Stat(1, 2)));
    QVERIFY(doc.SetCommStatus(0, 2, Stat(0, 14)));

    window.Edit(0x41, 0x7A);
    // Offset 0xFE is the last one in the window; 0xFF is already outside.
    window.Edit(0xFE, 0x21);
    InstallMemoryWindow(&window);
    // Tests start online with a window installed. The offline cases take one of the two away
    // again.
    vm::test::AppState().SetMode(MODE_ONLINE);
}

const std::map<QString, int>& KindNames()
{
    // It has to be one shared map: ReadGolden() compares an iterator from one call with end() from
    // another, which is valid only within the same container.
    static const std::map<QString, int> names = {
        {QStringLiteral("trunk"), OBJ_TRUNK},       {QStringLiteral("options"), OBJ_OPTIONS},
        {QStringLiteral("intercom"), OBJ_INTERCOM}, {QStringLiteral("group"), OBJ_GROUP},
        {QStringLiteral("alpha"), OBJ_ALPHA},       {QStringLiteral("controller"), OBJ_CONTROLLER},
    };
    return names;
}

// One object of the golden table and the expected text of every field id 0 to FLD_END.
struct GoldenObject
{
    QString name;
    // The field id in here is a filler of 0; goldenTable() builds a new address for each field it
    // asks for.
    CObjSpec spec;
    std::map<int, QString> texts;
};

// Reads the golden table; fails the test on a line it cannot read.
std::vector<GoldenObject> ReadGolden()
{
    std::vector<GoldenObject> objects;
    QFile file(vm::test::FixturePath(QStringLiteral("celltext/golden.txt")));
    if (!file.open(QIODevice::ReadOnly)) {
        QTest::qFail("golden table missing", __FILE__, __LINE__);
        // qFail() records the failure but does not leave the function, hence the return. The empty
        // list then stops goldenTable() too.
        return objects;
    }
    // Kind, index, field or field range, and quoted text, with tabs between. The last group is
    // greedy up to the final quote, so a text may be empty or hold quotes itself.
    static const QRegularExpression line(QStringLiteral("^(\\S+)\\t(\\S+)\\t(\\d+)(?:-(\\d+))?\\t\"(.*)\"$"));
    // The file is opened without text translation, so a carriage return would stay at the end of a
    // line and make it fail the pattern.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& text : lines) {
        if (text.isEmpty() || text.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch m = line.match(text);
        // Kinds by name, or by number for the kinds that name no objects.
        bool bKind = true;
        const auto kind = KindNames().find(m.captured(1));
        const int nKind = kind != KindNames().end() ? kind->second : m.captured(1).toInt(&bKind);
        bool bIndex = false;
        // Base 0 accepts decimal and 0x forms, and reads a leading zero as octal. Going through a
        // 64-bit number lets an index above the int range, such as a packed one with a high top
        // byte, parse before the cast.
        const int nIndex = static_cast<int>(m.captured(2).toLongLong(&bIndex, 0));
        // Captures of a failed match are empty strings, so reading them before this check does no
        // harm.
        if (!m.hasMatch() || !bKind || !bIndex) {
            QTest::qFail(qPrintable(QStringLiteral("bad golden line: ") + text), __FILE__, __LINE__);
            return {};
        }
        const QString name = m.captured(1) + QLatin1Char(' ') + m.captured(2);
        // Lines of one object must stand together and spell its index alike. If they are split up,
        // a second entry starts and goldenTable() reports the fields it lacks.
        if (objects.empty() || objects.back().name != name)
            objects.push_back({name, CObjSpec(nKind, nIndex, 0), {}});
        const int nFirst = m.captured(3).toInt();
        // A field range gives the same text to all its fields: 5-7 fills 5, 6 and 7. A later line
        // for the same field replaces the earlier text.
        const int nLast = m.captured(4).isEmpty() ? nFirst : m.captured(4).toInt();
        for (int f = nFirst; f <= nLast; ++f)
            objects.back().texts[f] = m.captured(5);
    }
    return objects;
}

} // namespace

// Qt Test calls init() before each test function and before each row of a data table, while the
// _data functions run ahead of it and so cannot use the fixture. Every row therefore starts with
// the same edits, reported values, installed window and online mode.
class TestCellText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanupTestCase();

    void goldenTable();
    void tableTexts_data();
    void tableTexts();
    void trunkFieldValues_data();
    void trunkFieldValues();
    void offlineMemoryAndStatus_data();
    void offlineMemoryAndStatus();
    void modifiedState();
    void memoryModifiedState();
    void reportedValueWaitsForClearModified_data();
    void reportedValueWaitsForClearModified();
    void findersAndClearAll();
    void partialSaveLists();

private:
    // Built once and kept for all rows; the fixture creates the default setup anew in it. It
    // follows the shared application state, so a test switches the mode there and not on the
    // document.
    CVelmorantDoc m_doc{vm::test::AppState()};
    CFakeMemoryWindow m_window;
};

void TestCellText::init()
{
    // Assigned in place, so the address stays the same. The window pointer installed for the
    // previous row remains valid until the fixture resets it.
    m_window = CFakeMemoryWindow();
    BuildFixture(m_doc, m_window);
}

void TestCellText::cleanupTestCase()
{
    ResetEnvironment();
}

void TestCellText::goldenTable()
{
    const std::vector<GoldenObject> objects = ReadGolden();
    QVERIFY(!objects.empty());
    // Mismatches are gathered and reported together, so one run shows every cell that differs.
    QStringList faults;
    for (const GoldenObject& object : objects) {
        // Walks the full range of field ids and not just those in the table, so a newly added
        // field fails until the table has a text for it.
        for (int f = FLD_NONE; f <= FLD_END; ++f) {
            const auto it = object.texts.find(f);
            if (it == object.texts.end()) {
                faults.append(QStringLiteral("%1 field %2: missing from the table").arg(object.name).arg(f));
                continue;
            }
            const QString text = m_doc.GetCellText(CObjSpec(object.spec.m_nKind, object.spec.m_nIndex, f));
            // The two texts go in through one arg() call. With separate calls, a %4 inside the
            // actual text would be taken for the next placeholder.
            if (text != it->second)
                faults.append(QStringLiteral("%1 field %2: \"%3\", expected \"%4\"")
                                  .arg(object.name)
                                  .arg(f)
                                  .arg(text, it->second));
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestCellText::tableTexts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");

    // Maintenance wins over the other bits; a bit outside the three alone is unknown.
    QTest::newRow("state 0") << "state" << 0 << "Idle";
    QTest::newRow("state 1") << "state" << 0x01 << "In-Use";
    QTest::newRow("state 2") << "state" << 0x02 << "Alloc";
    // In use outranks allocated when both bits are set.
    QTest::newRow("state 3") << "state" << 0x03 << "In-Use";
    QTest::newRow("state 4") << "state" << 0x04 << "Maint";
    QTest::newRow("state 7") << "state" << 0x07 << "Maint";
    QTest::newRow("state 8") << "state" << 0x08 << "?";
    // The unknown bit 0x80 is ignored as long as a known bit is set beside it.
    QTest::newRow("state 0x82") << "state" << 0x82 << "Alloc";
    QTest::newRow("baud 0") << "baud" << 0 << "76.8K";
    QTest::newRow("baud 1") << "baud" << 1 << "38.4K";
    QTest::newRow("baud 2") << "baud" << 2 << "9600";
    QTest::newRow("baud 3") << "baud" << 3 << "2400";
    QTest::newRow("baud 4") << "baud" << 4 << " ";
    QTest::newRow("baud -1") << "baud" << -1 << " ";
    // In the "from" rows the roles are swapped: the text is the input and the number the expected
    // result.
    QTest::newRow("from 38.4K") << "from" << 1 << "38.4K";
    QTest::newRow("from 9600") << "from" << 2 << "9600";
    QTest::newRow("from 76.8K") << "from" << 0 << "76.8K";
    QTest::newRow("from 2400") << "from" << 3 << "2400";
    // The match is exact: another letter case, a trailing blank or an empty text gives -1.
    QTest::newRow("from 38.4k") << "from" << -1 << "38.4k";
    QTest::newRow("from blank") << "from" << -1 << "9600 ";
    QTest::newRow("from empty") << "from" << -1 << "";
}

void TestCellText::tableTexts()
{
    QFETCH(QString, kind);
    QFETCH(int, value);
    QFETCH(QString, text);
    if (kind == QLatin1String("state"))
        QCOMPARE(TrunkStateText(value), text);
    else if (kind == QLatin1String("baud"))
        QCOMPARE(BaudRateText(value), text);
    else
        QCOMPARE(BaudRateFromText(text), value);
}

void TestCellText::trunkFieldValues_data()
{
    QTest::addColumn<int>("trunk");
    QTest::addColumn<int>("field");
    QTest::addColumn<quint32>("value");

    // What a trunk field gives when no assignment is stored. A missing trunk gives 0 instead, as
    // the "no trunk" row shows.
    const quint32 none = 0xFF0F0FFF;
    QTest::newRow("number") << 2 << FLD_OBJECT << 2u;
    QTest::newRow("state") << 0 << FLD_TRUNK_STATE << 5u;
    QTest::newRow("end 1") << 0 << FLD_TRUNK_END1 << 0x00000004u;
    // An assignment packs its first number into the top byte, its type into the next and its last
    // number into the low 16 bits. CAssign(1, ASSIGN_PL, 0) becomes 0x01010000, and CAssign(0,
    // ASSIGN_IFB, 99) becomes 0x00020063.
    QTest::newRow("end 2") << 0 << FLD_TRUNK_END2 << 0x01010000u;
    QTest::newRow("end of none") << 1 << FLD_TRUNK_END1 << none;
    QTest::newRow("fixed assignment 1") << 0 << FLD_TRUNK_FIXED_ASSIGN1 << 0x00020063u;
    QTest::newRow("fixed assignment 2") << 0 << FLD_TRUNK_FIXED_ASSIGN2 << none;
    QTest::newRow("cascadable") << 0 << FLD_TRUNK_CASCADABLE << 1u;
    QTest::newRow("fixed as stored") << 1 << FLD_TRUNK_FIXED << 5u;
    QTest::newRow("inspected trunk") << 0 << FLD_INSPECT_TRUNK_A << 0u;
    // The fixture's record for trunk 0 has trunk 2 at end B, yet the expected value is 0: this
    // field shows a trunk but has no numeric value.
    QTest::newRow("cascaded trunk") << 0 << FLD_INSPECT_TRUNK_B << 0u;
    QTest::newRow("from A") << 3 << FLD_INSPECT_FROM_A << 0x00000001u;
    QTest::newRow("to A") << 3 << FLD_INSPECT_TO_A << 0x01000002u;
    QTest::newRow("from B") << 3 << FLD_INSPECT_FROM_B << 0x01030005u;
    QTest::newRow("to B") << 3 << FLD_INSPECT_TO_B << 0x02040006u;
    QTest::newRow("cascade with end B") << 3 << FLD_INSPECT_CASCADE << 0x02040006u;
    QTest::newRow("cascade without end B") << 2 << FLD_INSPECT_CASCADE << 0x00050007u;
    QTest::newRow("request A 0") << 3 << FLD_INSPECT_REQUEST_A << 0x00000010u;
    // Plus binds tighter than the stream operator, so this is the field of request 7, whose stored
    // number is 0x10 + 7 = 0x17.
    QTest::newRow("request A 7") << 3 << FLD_INSPECT_REQUEST_A + 7 << 0x00000017u;
    QTest::newRow("request B 0") << 3 << FLD_INSPECT_REQUEST_B << 0x01000020u;
    QTest::newRow("request B 7") << 3 << FLD_INSPECT_REQUEST_B + 7 << 0x01000027u;
    QTest::newRow("a mark field") << 3 << FLD_INSPECT_MARKS << 0u;
    QTest::newRow("no trunk") << 4 << FLD_TRUNK_END1 << 0u;
    QTest::newRow("negative trunk") << -1 << FLD_OBJECT << 0u;
}

void TestCellText::trunkFieldValues()
{
    QFETCH(int, trunk);
    QFETCH(int, field);
    QFETCH(quint32, value);

    CInspect insp;
    insp.EndA.Trunk = 3;
    insp.EndA.From = CAssign(0, ASSIGN_PP, 1);
    insp.EndA.To = CAssign(1, ASSIGN_PP, 2);
    // Trunk 0 is a real trunk, so this record counts as a cascade, and the cascade field must give
    // end B's To.
    insp.EndB.Trunk = 0;
    insp.EndB.From = CAssign(1, ASSIGN_SL, 5);
    insp.EndB.To = CAssign(2, ASSIGN_RY, 6);
    for (int i = 0; i < CInspect::MAX_REQUESTS; ++i) {
        insp.EndA.Requests[static_cast<std::size_t>(i)] =
            CAssign(0, ASSIGN_PP, static_cast<std::uint16_t>(0x10 + i));
        insp.EndB.Requests[static_cast<std::size_t>(i)] =
            CAssign(1, ASSIGN_PP, static_cast<std::uint16_t>(0x20 + i));
    }
    QVERIFY(m_doc.SetTrunkInspect(3, insp));
    CInspect noCascade;
    noCascade.EndA.To = CAssign(0, ASSIGN_ISO, 7);
    // End B has a To but its trunk is left at the default. The cascade field must therefore give
    // end A's To, 0x00050007, and ignore this one.
    noCascade.EndB.To = CAssign(2, ASSIGN_RY, 6);
    QVERIFY(m_doc.SetTrunkInspect(2, noCascade));

    QCOMPARE(m_doc.GetFieldValue(CTrunkSpec(trunk, field)), value);
    // The general lookup and the trunk lookup have to agree for every row, including those for
    // missing trunks.
    QCOMPARE(m_doc.GetTrunkFieldValue(CTrunkSpec(trunk, field)), value);
    // Only trunks have numeric values.
    QCOMPARE(m_doc.GetFieldValue(CIcomSpec(0, FLD_OBJECT)), 0u);
    QCOMPARE(m_doc.GetFieldValue(CObjSpec(OBJ_ALPHA, 0x00010004, FLD_ALPHA_INDEX)), 0u);
}

void TestCellText::offlineMemoryAndStatus_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("installed");

    QTest::newRow("file mode") << int(MODE_FILE) << true;
    QTest::newRow("connecting") << int(MODE_CONNECTING) << true;
    QTest::newRow("online without a window") << int(MODE_ONLINE) << false;
}

void TestCellText::offlineMemoryAndStatus()
{
    QFETCH(int, mode);
    QFETCH(bool, installed);

    vm::test::AppState().SetMode(static_cast<AppMode>(mode));
    if (!installed)
        InstallMemoryWindow(nullptr);
    const auto at = [](std::uint32_t offset, int field) {
        return CObjSpec(OBJ_CONTROLLER, static_cast<int>(kWindowBase + offset), field);
    };
    QCOMPARE(m_doc.GetCellText(at(0x40, FLD_MEMORY_BYTE)), QStringLiteral("-"));
    QCOMPARE(m_doc.GetCellText(at(0x40, FLD_MEMORY_ROW)), QStringLiteral("-"));
    QVERIFY(!m_doc.IsFieldModified(at(0x41, FLD_MEMORY_BYTE)));
    // Tries both directions, setting a clear mark and clearing a set one. The fake's array is
    // checked directly, because IsFieldModified() gives false here whatever the marks are.
    m_doc.SetFieldModified(at(0x42, FLD_MEMORY_BYTE), true);
    m_doc.SetFieldModified(at(0x41, FLD_MEMORY_BYTE), false);
    QVERIFY(!m_window.changed[0x42]);
    QVERIFY(m_window.changed[0x41]);

    // The unit's status needs the link; its counters and role do not.
    const QString status = m_doc.GetCellText(CObjSpec(OBJ_CONTROLLER, CONTROLLER_ACTIVE, FLD_ICOM_STATUS));
    // Without a window but online, the status still appears: it depends on the mode alone, while
    // memory cells need both.
    QCOMPARE(status, mode == MODE_ONLINE ? QStringLiteral("OK MR4300") : QStringLiteral("-"));
    QCOMPARE(m_doc.GetCellText(CObjSpec(OBJ_CONTROLLER, CONTROLLER_ACTIVE, FLD_ICOM_COMM_ERRORS)),
             QStringLiteral("1"));
    QCOMPARE(m_doc.GetCellText(CObjSpec(OBJ_CONTROLLER, CONTROLLER_STANDBY, FLD_OBJECT)),
             QStringLiteral("Standby"));
}

void TestCellText::modifiedState()
{
    // Trunk 0 has edited ends, fixed assignment 1 and cascadable; the state has no modified state.
    QVERIFY(m_doc.IsFieldModified(CTrunkSpec(0, FLD_OBJECT)));
    QVERIFY(m_doc.IsFieldModified(CTrunkSpec(0, FLD_TRUNK_END1)));
    QVERIFY(!m_doc.IsFieldModified(CTrunkSpec(0, FLD_TRUNK_STATE)));
    QVERIFY(!m_doc.IsFieldModified(CTrunkSpec(0, FLD_TRUNK_FIXED_ASSIGN2)));
    // A reported value marks nothing.
    QVERIFY(!m_doc.IsFieldModified(CTrunkSpec(1, FLD_OBJECT)));

    // The current name follows AlphaSize: the name 6 of intercom 0 came from the Keyvaro.
    QVERIFY(!m_doc.IsFieldModified(CIcomSpec(0, FLD_ICOM_NAME_CURRENT)));
    QVERIFY(m_doc.IsFieldModified(CIcomSpec(2, FLD_ICOM_NAME_CURRENT)));
    QVERIFY(m_doc.IsFieldModified(CIcomSpec(0, FLD_ICOM_NAME16)));

    // The field for the memberships as a whole does not report edits of single members; those show
    // at the fields of members 0 and 30.
    QVERIFY(!m_doc.IsFieldModified(CGroupSpec(1, FLD_GROUP_MEMBERS)));
    QVERIFY(m_doc.IsFieldModified(CGroupSpec(1, FLD_GROUP_MEMBER_LAST)));
    QVERIFY(!m_doc.IsFieldModified(CGroupSpec(1, FLD_GROUP_MEMBER + 1)));

    // Set and clear through addresses; a missing object takes nothing.
    m_doc.SetFieldModified(CTrunkSpec(3, FLD_TRUNK_FIXED), true);
    QVERIFY(m_doc.IsFieldModified(CTrunkSpec(3, FLD_TRUNK_FIXED)));
    QVERIFY(m_doc.IsTrunkFixedModified(3));
    // FLD_OBJECT stands for the whole object, and clearing it clears the object's modified state.
    m_doc.SetFieldModified(CTrunkSpec(3, FLD_OBJECT), false);
    QVERIFY(!m_doc.IsFieldModified(CTrunkSpec(3, FLD_OBJECT)));
    m_doc.SetFieldModified(CTrunkSpec(4, FLD_OBJECT), true);
    QVERIFY(!m_doc.IsFieldModified(CTrunkSpec(4, FLD_OBJECT)));
    // Marking a whole group marks its members too, down to the last one.
    m_doc.SetFieldModified(CGroupSpec(2, FLD_OBJECT), true);
    QVERIFY(m_doc.IsFieldModified(CGroupSpec(2, FLD_GROUP_MEMBER_LAST)));

    // Alphas carry no modified state.
    const CObjSpec alpha(OBJ_ALPHA, 0x00010004, FLD_ALPHA_NAME);
    m_doc.SetFieldModified(alpha, true);
    QVERIFY(!m_doc.IsFieldModified(alpha));
}

void TestCellText::memoryModifiedState()
{
    const auto at = [](std::uint32_t address, int field) {
        return CObjSpec(OBJ_CONTROLLER, static_cast<int>(address), field);
    };
    QVERIFY(m_doc.IsFieldModified(at(kWindowBase + 0x41, FLD_MEMORY_BYTE)));
    QVERIFY(!m_doc.IsFieldModified(at(kWindowBase + 0x40, FLD_MEMORY_BYTE)));
    // Any field of the kind names the byte at its address.
    QVERIFY(m_doc.IsFieldModified(at(kWindowBase + 0xFE, FLD_OBJECT)));

    m_doc.SetFieldModified(at(kWindowBase + 5, FLD_MEMORY_BYTE), true);
    QVERIFY(m_window.changed[5]);
    m_doc.SetFieldModified(at(kWindowBase + 0x41, FLD_MEMORY_BYTE), false);
    QVERIFY(!m_window.changed[0x41]);
    // With the mark gone the cell shows the original byte 0x41 again and no longer the pending
    // 0x7A.
    QCOMPARE(m_doc.GetCellText(at(kWindowBase + 0x41, FLD_MEMORY_BYTE)), QStringLiteral("41"));

    // Outside the window nothing is read or touched.
    m_doc.SetFieldModified(at(kWindowBase + 255, FLD_MEMORY_BYTE), true);
    // One address lies just past the end and one just before the base, so both bounds are tried.
    m_doc.SetFieldModified(at(kWindowBase - 1, FLD_MEMORY_BYTE), true);
    QVERIFY(!m_doc.IsFieldModified(at(kWindowBase + 255, FLD_MEMORY_BYTE)));
    // The two marks left are offset 5, set above, and 0xFE from the fixture.
    QCOMPARE(std::count(m_window.changed.begin(), m_window.changed.end(), true), 2);
}

void TestCellText::reportedValueWaitsForClearModified_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("reported");

    // The rows use fields the fixture has not edited, apart from the time-out, which already holds
    // an edit of 7 that "12" replaces.
    QTest::newRow("trunk cascadable") << int(OBJ_TRUNK) << 3 << FLD_TRUNK_CASCADABLE << "1"
                                      << "0";
    QTest::newRow("trunk fixed") << int(OBJ_TRUNK) << 3 << FLD_TRUNK_FIXED << "1"
                                 << "0";
    QTest::newRow("time-out") << int(OBJ_OPTIONS) << 0 << FLD_ALLOC_TIMEOUT << "12"
                              << "3";
    QTest::newRow("dynamic allocation") << int(OBJ_OPTIONS) << 0 << FLD_DYNAMIC_ALLOCATION << "1"
                                        << "0";
    QTest::newRow("name 4") << int(OBJ_INTERCOM) << 1 << FLD_ICOM_NAME4 << "EDIT"
                            << "KYV";
    QTest::newRow("wide name") << int(OBJ_INTERCOM) << 1 << FLD_ICOM_NAME16 << "Édité"
                               << "Kyv";
    QTest::newRow("current name") << int(OBJ_INTERCOM) << 1 << FLD_ICOM_NAME_CURRENT << "EDITED"
                                  << "KYV 6";
    QTest::newRow("COM port") << int(OBJ_INTERCOM) << 1 << FLD_ICOM_COM_PORT << "4"
                              << "9";
    QTest::newRow("baud rate") << int(OBJ_INTERCOM) << 1 << FLD_ICOM_BAUD_RATE << "9600"
                               << "38.4K";
    QTest::newRow("group name") << int(OBJ_GROUP) << 2 << FLD_GROUP_NAME << "Edited"
                                << "Reported";
    QTest::newRow("group member") << int(OBJ_GROUP) << 2 << FLD_GROUP_MEMBER + 4 << "1"
                                  << "0";
}

void TestCellText::reportedValueWaitsForClearModified()
{
    QFETCH(int, kind);
    QFETCH(int, index);
    QFETCH(int, field);
    QFETCH(QString, edited);
    QFETCH(QString, reported);

    CVelmorantDoc& doc = m_doc;
    // Stores a value shown as text through the field's setter, as an edit or as reported.
    const auto store = [&](const QString& text, bool bEdit) {
        // Gives 0 for names and rates, whose cases work from the text instead.
        const int n = text.toInt();
        switch (field) {
        case FLD_TRUNK_CASCADABLE:
            return doc.SetTrunkCascadable(n, bEdit, index);
        case FLD_TRUNK_FIXED:
            return doc.SetTrunkFixed(n, bEdit, index);
        case FLD_ALLOC_TIMEOUT:
            return doc.SetAllocationTimeout(n, bEdit);
        case FLD_DYNAMIC_ALLOCATION:
            return doc.SetDynamicAllocationMode(n, bEdit);
        case FLD_ICOM_NAME4:
            return doc.SetIntercomName(bEdit, 4, text, index);
        case FLD_ICOM_NAME16:
            return doc.SetIntercomName(bEdit, 16, text, index);
        case FLD_ICOM_NAME_CURRENT:
            return doc.SetIntercomName(bEdit, theKeyvaroConfig().GetAlphaSize(), text, index);
        case FLD_ICOM_COM_PORT:
            return doc.SetIntercomComPort(n - 1, bEdit, index);
        case FLD_ICOM_BAUD_RATE:
            return doc.SetIntercomBaudRate(BaudRateFromText(text), bEdit, index);
        case FLD_GROUP_NAME:
            return doc.SetGroupName(bEdit, index, text);
        default: {
            // Memberships: an edit sets one member, the Keyvaro reports the whole mask.
            const int nMember = field - FLD_GROUP_MEMBER;
            if (bEdit)
                return doc.SetGroupMember(index, nMember, n);
            // For member 4 the bit is 0x10. The other bits are sent as they stand, so the report
            // differs in this one member at most.
            const std::uint32_t bit = 1u << nMember;
            const std::uint32_t mask = doc.GetGroupMembers(index);
            return doc.MergeGroupMembers(index, n ? (mask | bit) : (mask & ~bit));
        }
        }
    };
    const CObjSpec spec(kind, index, field);

    QVERIFY(store(edited, true));
    QCOMPARE(doc.GetCellText(spec), edited);
    QVERIFY(doc.IsFieldModified(spec));
    QVERIFY(doc.HasModifiedObjects());

    // While the edit is unsent, what the Keyvaro reports is dropped.
    QVERIFY(!store(reported, false));
    QCOMPARE(doc.GetCellText(spec), edited);
    QVERIFY(doc.IsFieldModified(spec));

    // Another kind's clear leaves the edit in place; its own kind's clear lets the report in.
    doc.ClearModified(kind == OBJ_TRUNK ? OBJ_GROUP : OBJ_TRUNK);
    QVERIFY(doc.IsFieldModified(spec));
    doc.ClearModified(kind);
    QVERIFY(!doc.IsFieldModified(spec));
    // The same report is accepted now, and storing it does not mark the field again.
    QVERIFY(store(reported, false));
    QCOMPARE(doc.GetCellText(spec), reported);
    QVERIFY(!doc.IsFieldModified(spec));
}

void TestCellText::findersAndClearAll()
{
    // The fixture: trunk 0, the options, intercoms 0 and 2, and group 1 hold edits.
    QCOMPARE(m_doc.FindFirstModifiedTrunk(), 0);
    QCOMPARE(m_doc.FindFirstModifiedIntercom(), 0);
    QCOMPARE(m_doc.FindFirstModifiedOptions(), 0);
    QCOMPARE(m_doc.FindFirstModifiedGroup(), 1);

    m_doc.ClearModified(OBJ_TRUNK);
    m_doc.ClearModified(OBJ_INTERCOM);
    m_doc.ClearModified(OBJ_OPTIONS);
    QCOMPARE(m_doc.FindFirstModifiedTrunk(), -1);
    QCOMPARE(m_doc.FindFirstModifiedIntercom(), -1);
    QCOMPARE(m_doc.FindFirstModifiedOptions(), -1);
    // Group 1 was not cleared and still counts.
    QVERIFY(m_doc.HasModifiedObjects());

    // New edits on higher indexes, with the lower ones now clear, show that the finders go past
    // unmodified objects.
    QVERIFY(m_doc.SetTrunkFixed(1, true, 3));
    QVERIFY(m_doc.SetIntercomComPort(7, true, 2));
    QCOMPARE(m_doc.FindFirstModifiedTrunk(), 3);
    QCOMPARE(m_doc.FindFirstModifiedIntercom(), 2);

    m_doc.ClearAllModified();
    QCOMPARE(m_doc.FindFirstModifiedTrunk(), -1);
    QCOMPARE(m_doc.FindFirstModifiedIntercom(), -1);
    QCOMPARE(m_doc.FindFirstModifiedGroup(), -1);
    QVERIFY(!m_doc.HasModifiedObjects());
    // Each object's own flag follows.
    QVERIFY(!m_doc.GetGroup(1)->HasFlags(OBJF_MODIFIED));

    // Alphas carry no change flags; the memory marks are the link's.
    QVERIFY(m_doc.SetAlpha(CAssign(2, ASSIGN_SL, 0), QStringLiteral("New")));
    QVERIFY(!m_doc.HasModifiedObjects());
    QVERIFY(m_window.changed[0x41]);

    // Options at index 0 only.
    QVERIFY(m_doc.SetDynamicAllocationMode(1, true));
    QCOMPARE(m_doc.FindFirstModifiedOptions(), 0);
    QVERIFY(m_doc.HasModifiedObjects());
    QVERIFY(!m_doc.IsFieldModified(CObjSpec(OBJ_OPTIONS, 1, FLD_OBJECT)));
}

void TestCellText::partialSaveLists()
{
    // Edited objects start as chosen; trunks 1 to 3 stay available.
    for (int nKind : {OBJ_TRUNK, OBJ_OPTIONS, OBJ_INTERCOM, OBJ_GROUP})
        m_doc.MarkObjects(nKind, OBJF_MODIFIED, OBJF_PARTIAL_SAVE);

    // The trunks page: the number, then the names of the intercoms at the two ends.
    const std::array<int, 3> trunkFields = {FLD_OBJECT, FLD_TRUNK_END1, FLD_TRUNK_END2};
    // Field 0 in the first column keeps the trunk's own number there. The other two columns look
    // up the intercom at the end that the trunk field names.
    const std::array<int, 3> endNames = {0, FLD_ICOM_NAME_CURRENT, FLD_ICOM_NAME_CURRENT};
    std::vector<PartialSaveRow> available;
    std::vector<PartialSaveRow> chosen;
    m_doc.FillPartialSaveLists(OBJ_TRUNK, trunkFields, OBJ_ALPHA, endNames, &available, &chosen);
    QCOMPARE(chosen.size(), std::size_t{1});
    QCOMPARE(chosen[0].position, 0);
    // data carries the object's index, while the first text counts from one: trunk 3 has data 3
    // and text "4".
    QCOMPARE(chosen[0].data, 0);
    // Intercom 1 has no name in the fixture. As a trunk end it reads "MX02", but its own page
    // below leaves the name empty.
    QCOMPARE(chosen[0].texts, QStringList({"1", "CAM 1", "MX02"}));
    QCOMPARE(available.size(), std::size_t{3});
    QCOMPARE(available[2].data, 3);
    // A trunk without ends gives empty names here, not the "-" that its own fields would show.
    QCOMPARE(available[2].texts, QStringList({"4", "", ""}));

    // Without kind2 every column is a field of the object itself.
    available.clear();
    chosen.clear();
    m_doc.FillPartialSaveLists(OBJ_TRUNK, trunkFields, 0, endNames, &available, &chosen);
    QCOMPARE(chosen[0].texts, QStringList({"1", "-", "-"}));

    // Only the visible trunks; a list that is not given takes no rows.
    theSettings().VisibleTrunks = 2;
    available.clear();
    chosen.clear();
    m_doc.FillPartialSaveLists(OBJ_TRUNK, trunkFields, OBJ_ALPHA, endNames, nullptr, &chosen);
    QCOMPARE(chosen.size(), std::size_t{1});
    m_doc.FillPartialSaveLists(OBJ_TRUNK, trunkFields, OBJ_ALPHA, endNames, &available, nullptr);
    QCOMPARE(available.size(), std::size_t{1});
    QCOMPARE(available[0].data, 1);

    // Groups and options pages: the name column.
    const std::array<int, 2> nameFields = {FLD_OBJECT, FLD_GROUP_NAME};
    available.clear();
    chosen.clear();
    m_doc.FillPartialSaveLists(OBJ_GROUP, nameFields, 0, {}, &available, &chosen);
    QCOMPARE(chosen.size(), std::size_t{1});
    QCOMPARE(chosen[0].texts, QStringList({"2", "Cams"}));
    QCOMPARE(available.size(), std::size_t{2});
    QCOMPARE(available[0].texts, QStringList({"1", "DefaultGroup"}));
    available.clear();
    chosen.clear();
    m_doc.FillPartialSaveLists(OBJ_OPTIONS, nameFields, 0, {}, &available, &chosen);
    QCOMPARE(chosen.size(), std::size_t{1});
    QCOMPARE(chosen[0].texts, QStringList({"1", "Trunk Allocation Options"}));

    // The intercoms page, with a visible limit of two intercoms.
    theSettings().VisibleIntercoms = 2;
    const std::array<int, 2> icomFields = {FLD_OBJECT, FLD_ICOM_NAME_CURRENT};
    available.clear();
    chosen.clear();
    m_doc.FillPartialSaveLists(OBJ_INTERCOM, icomFields, 0, {}, &available, &chosen);
    QCOMPARE(chosen.size(), std::size_t{1});
    QCOMPARE(chosen[0].texts, QStringList({"1", "CAM 1"}));
    QCOMPARE(available.size(), std::size_t{1});
    QCOMPARE(available[0].texts, QStringList({"2", ""}));

    // Alphas and Keyvaro items have no list page.
    available.clear();
    // One vector can serve as both lists here because no rows are expected in either.
    m_doc.FillPartialSaveLists(OBJ_ALPHA, icomFields, 0, {}, &available, &available);
    m_doc.FillPartialSaveLists(OBJ_CONTROLLER, icomFields, 0, {}, &available, &available);
    QVERIFY(available.empty());
}

// The test class is declared in this source file, so the code moc makes for it is included below;
// without that include its meta-object would be undefined at link time.
VM_TEST_MAIN(TestCellText)
#include "tst_celltext.moc"
