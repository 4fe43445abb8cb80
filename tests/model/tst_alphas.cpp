/*
 * Tests the alphas of a CVelmorantDoc, names stored under a key of intercom, type and index,
 * together with the text form of such assignments. Before each test the global configuration and
 * settings return to defaults and a new document gets its default setup, so a test may change both
 * freely. The format, parse and round-trip tests use free functions and the configuration alone.
 * The others change a document through SetAlpha, DeleteAlphasFrom or LoadAlphas, then check that
 * the key-ordered map, the intercoms' lists, the counts and the hints sent through UpdateAllViews
 * agree.
 */
#include "common/fakeuiservices.h"
#include "common/testenv.h"
#include "model/assignment.h"
#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {

// The configuration and settings are global and outlive a test, so flags or counts left behind
// would change the result of the next one.
void ResetEnvironment()
{
    theKeyvaroConfig() = CKeyvaroConfig();
    // Set explicitly, so that tests comparing GetNumAlphas start from 0 whatever a default
    // configuration holds.
    theKeyvaroConfig().SetNumAlphas(0);
    theSettings() = CSettings();
}

// Switches the two optional types together: ParseAssignment takes UR only with the NewKeyvaro flag
// and IFBSL only with the IFBSLSupport capability.
void OfferAllTypes(bool bOffer)
{
    theKeyvaroConfig().SetFlags(bOffer ? CKeyvaroConfig::NewKeyvaro : 0);
    theKeyvaroConfig().SetCapabilities(bOffer ? CKeyvaroConfig::IFBSLSupport : 0);
}

// The hints of a spy, as (hint, value) pairs.
QList<QPair<int, qint64>> Hints(const QSignalSpy& spy)
{
    QList<QPair<int, qint64>> hints;
    // Argument 0, a QObject pointer, is left out; addRenameRemove checks it separately.
    for (const QList<QVariant>& args : spy)
        hints.append({args.at(1).toInt(), args.at(2).toLongLong()});
    return hints;
}

// Returns the indexes in list order, so a comparison covers order as well as content. An entry
// that is not the map's own object turns the whole result into {-100}, which no expected list
// contains. GetIntercom's result is used unchecked, so the intercom must be one the document can
// return.
QList<int> ListedIndexes(const CVelmorantDoc& doc, int nIntercom, int nType)
{
    QList<int> indexes;
    for (const CAlpha* pAlpha : doc.GetIntercom(nIntercom)->GetAlphas(nType)) {
        // Every listed alpha is the one the map owns.
        if (doc.GetAlpha(pAlpha->GetKey().GetKey()) != pAlpha)
            return {-100};
        indexes.append(pAlpha->GetKey().GetIndex());
    }
    return indexes;
}

} // namespace

// QtTest runs init() and cleanup() around each data row too, so a row does not see what an earlier
// one changed.
class TestAlphas : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    // cleanup() drops the document but leaves the globals as the last test set them, hence this
    // final reset.
    void cleanupTestCase() { ResetEnvironment(); }

    void formatAssignment_data();
    void formatAssignment();
    void parseAssignment_data();
    void parseAssignment();
    void roundTrip_data();
    void roundTrip();
    void assignTypeName();

    void addRenameRemove();
    void nameIsTrimmedPaddedAndCut();
    void refusedKeys_data();
    void refusedKeys();
    void listsFollowTheMap();
    void keyOrderFollowsTheMap();
    void deleteAlphasFrom();
    void deleteAlphasFromSurvivesChangesByViews();
    void deleteAlphasFromBeyondSmallerConfiguration();
    void manyAlphas();
    void loadEqualsSetOneByOne();

private:
    // Declared before the document so that, with members destroyed in reverse order, the document
    // goes first, as in cleanup().
    std::unique_ptr<vm::test::CScopedFakeUi> m_ui;
    std::unique_ptr<CVelmorantDoc> m_doc;
};

// The globals are reset first because the document's default setup is made under the configuration
// in force. If the check at the end fails, QtTest skips the test itself.
void TestAlphas::init()
{
    ResetEnvironment();
    m_ui = std::make_unique<vm::test::CScopedFakeUi>();
    m_doc = std::make_unique<CVelmorantDoc>();
    QVERIFY(m_doc->CreateDefaultSetup());
}

// Undoes init() in reverse, so the fake UI still exists while the document is destroyed.
void TestAlphas::cleanup()
{
    m_doc.reset();
    m_ui.reset();
}

// The text shows the index plus 1. Up to index 98 that is a two-character prefix and two digits,
// as in PL05 for index 4; from 99 on it is one letter and three digits, as in F100 for IFB 99. PP
// has the prefix N0, so its texts look alike on both sides of the limit: N099, then N124.
void TestAlphas::formatAssignment_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("PP 0") << 0 << 0 << "N001";
    QTest::newRow("PP 98") << 0 << 98 << "N099";
    QTest::newRow("PP 123") << 0 << 123 << "N124";
    QTest::newRow("PL 4") << 1 << 4 << "PL05";
    QTest::newRow("IFB 99") << 2 << 99 << "F100";
    QTest::newRow("SL 98") << 3 << 98 << "SL99";
    QTest::newRow("RY 998") << 4 << 998 << "R999";
    QTest::newRow("ISO 150") << 5 << 150 << "I151";
    QTest::newRow("UR 0") << 6 << 0 << "UR01";
    QTest::newRow("IFBSL 98") << 7 << 98 << "IL99";
    QTest::newRow("IFBSL 99") << 7 << 99 << "I100";
    // Index 998 is the last with a text, since 999 would need the four digits of 1000. The result
    // is then empty, not cut.
    QTest::newRow("index 999") << 1 << 999 << "";
    QTest::newRow("no index") << 1 << 0x0FFF << "";
    // An unknown type costs only the prefix; the number is still written, 05 for index 4 and 500
    // for index 499.
    QTest::newRow("no type") << 0x0F << 4 << "05";
    QTest::newRow("no type, 3 digits") << 0x0F << 499 << "500";
}

void TestAlphas::formatAssignment()
{
    QFETCH(int, type);
    QFETCH(int, index);
    QFETCH(QString, text);
    // The intercom, 3 in each row, has no influence on the text.
    QCOMPARE(FormatAssignment(CAssign(3, static_cast<std::uint8_t>(type), static_cast<std::uint16_t>(index))),
             text);
}

void TestAlphas::parseAssignment_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("offerAll");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("index");

    QTest::newRow("N001") << "N001" << false << 0 << 0;
    QTest::newRow("N alone, one digit") << "N5" << false << 0 << 4;
    QTest::newRow("N05") << "N05" << false << 0 << 4;
    // Leading zeros do not count: with the prefix read as N or as N0 the number is 100, so the
    // index is 99.
    QTest::newRow("N0100") << "N0100" << false << 0 << 99;
    // The value is 1 despite the length, so a check against huge numbers must go by value and not
    // by the count of digits.
    QTest::newRow("many leading zeros") << "N00000000000000000001" << false << 0 << 0;
    QTest::newRow("lower case") << "pl7" << false << 1 << 6;
    QTest::newRow("mixed case") << "sL12" << false << 3 << 11;
    QTest::newRow("trailing blanks") << "PL07  " << false << 1 << 6;
    QTest::newRow("two letters, three digits") << "RY999" << false << 4 << 998;
    QTest::newRow("P100") << "P100" << false << 1 << 99;
    QTest::newRow("f100") << "f100" << false << 2 << 99;
    // Two letters settle the type even with three digits, so IS100 means ISO whether or not IFBSL
    // is offered, unlike I100 further down.
    QTest::newRow("IS100 with IFBSL") << "IS100" << true << 5 << 99;
    QTest::newRow("IS100 without IFBSL") << "IS100" << false << 5 << 99;
    QTest::newRow("IL100 with IFBSL") << "IL100" << true << 7 << 99;
    QTest::newRow("UR5 with NewKeyvaro") << "UR5" << true << 6 << 4;
    QTest::newRow("U100 with NewKeyvaro") << "U100" << true << 6 << 99;

    // Refused texts expect -1 in both outputs, and parseAssignment derives the expected return
    // value from that same -1.
    const int no = -1;
    // ISO and IFBSL both write index 99 as I100, so the text is refused as ambiguous. The next row
    // shows that this holds even when IFBSL is not offered.
    QTest::newRow("I100: ISO or IFBSL") << "I100" << true << no << no;
    QTest::newRow("I100 without IFBSL") << "I100" << false << no << no;
    // A single letter stands for a type only from 100 on. N is the exception, as N5 above shows.
    QTest::newRow("one letter below 100") << "P99" << false << no << no;
    QTest::newRow("UR5 without NewKeyvaro") << "UR5" << false << no << no;
    QTest::newRow("U100 without NewKeyvaro") << "U100" << false << no << no;
    QTest::newRow("IL05 without IFBSL") << "IL05" << false << no << no;
    QTest::newRow("leading blank") << " PL07" << false << no << no;
    QTest::newRow("blank before number") << "PL 07" << false << no << no;
    QTest::newRow("blank inside number") << "PL0 7" << false << no << no;
    QTest::newRow("number 0") << "PL0" << false << no << no;
    QTest::newRow("number 1000") << "PL1000" << false << no << no;
    // The number is far beyond the range of an int and must be refused, not wrapped around to some
    // valid index.
    QTest::newRow("huge number") << "N99999999999999999999" << false << no << no;
    QTest::newRow("no digit") << "PL" << false << no << no;
    QTest::newRow("no prefix") << "07" << false << no << no;
    QTest::newRow("empty") << "" << false << no << no;
    QTest::newRow("unknown prefix") << "XX05" << false << no << no;
    QTest::newRow("N0 is not a prefix of its own") << "N0X5" << false << no << no;
    QTest::newRow("three letters") << "PLX05" << false << no << no;
    QTest::newRow("sign") << "PL-5" << false << no << no;
    QTest::newRow("letter after number") << "PL5A" << false << no << no;
    // QChar::isDigit accepts this character, the Arabic-Indic digit three, so a parser has to test
    // for 0 to 9 itself.
    QTest::newRow("other digits") << QString::fromUtf8("PL\u0663") << false << no << no;
    QTest::newRow("dotless i") << QString::fromUtf8("\u0131S05") << false << no << no;
}

void TestAlphas::parseAssignment()
{
    QFETCH(QString, text);
    QFETCH(bool, offerAll);
    QFETCH(int, type);
    QFETCH(int, index);
    OfferAllTypes(offerAll);
    // No row expects 42, so a parser that returns false without setting both outputs to -1 fails
    // here.
    int nType = 42;
    int nIndex = 42;
    QCOMPARE(ParseAssignment(text, nType, nIndex), type >= 0);
    QCOMPARE(nType, type);
    QCOMPARE(nIndex, index);
}

void TestAlphas::roundTrip_data()
{
    QTest::addColumn<bool>("offerAll");
    QTest::newRow("basic Keyvaro") << false;
    QTest::newRow("every type offered") << true;
}

// Formats and parses back each type with each index from 0 to MAX_ALPHA_INDEX, once per
// configuration, and works out by rule whether parsing must succeed. This covers the step from two
// to three digits for all types, where the data rows above give only samples.
void TestAlphas::roundTrip()
{
    // Indexed by type number, so the order has to follow the values of the ASSIGN_ constants.
    static const char* const kPrefixes[CAssign::NUM_TYPES] = {"N0", "PL", "IF", "SL", "RY", "IS", "UR", "IL"};
    QFETCH(bool, offerAll);
    OfferAllTypes(offerAll);
    for (int nType = 0; nType < CAssign::NUM_TYPES; ++nType) {
        // UR and IFBSL are the only types that depend on the configuration.
        const bool bOffered = offerAll || (nType != ASSIGN_UR && nType != ASSIGN_IFBSL);
        for (int nIndex = 0; nIndex <= CVelmorantDoc::MAX_ALPHA_INDEX; ++nIndex) {
            const CAssign a(0, static_cast<std::uint8_t>(nType), static_cast<std::uint16_t>(nIndex));
            const QString text = FormatAssignment(a);
            // From 100 on ISO and IFBSL share the letter I.
            const bool bAmbiguous = nIndex >= 99 && (nType == ASSIGN_ISO || nType == ASSIGN_IFBSL);
            const bool bExpected = bOffered && !bAmbiguous;
            for (const QString& form : {text, text.toLower()}) {
                int t = -1;
                int i = -1;
                const bool bParsed = ParseAssignment(form, t, i);
                QVERIFY2(bParsed == bExpected, qPrintable(form));
                if (bExpected)
                    QVERIFY2(t == nType && i == nIndex, qPrintable(form));
            }
            // The two-letter prefix reads every number, also in three digits.
            if (nIndex >= 99) {
                int t = -1;
                int i = -1;
                // For ISO index 99 this builds IS100, which must parse although the formatter's
                // own I100 does not; for PP it builds N0100.
                const QString longForm = QLatin1String(kPrefixes[nType]) +
                                         QStringLiteral("%1").arg(nIndex + 1, 3, 10, QLatin1Char('0'));
                QVERIFY2(ParseAssignment(longForm, t, i) == bOffered, qPrintable(longForm));
                if (bOffered)
                    QVERIFY2(t == nType && i == nIndex, qPrintable(longForm));
            }
        }
    }
}

// Types 0 to 7 have names, and other numbers give an empty string. That includes -1, the type
// ParseAssignment leaves for a refused text.
void TestAlphas::assignTypeName()
{
    const QStringList names{"PP", "PL", "IFB", "SL", "RY", "ISO", "UR", "IFBSL"};
    for (int nType = 0; nType < 8; ++nType)
        QCOMPARE(AssignTypeName(nType), names.at(nType));
    QCOMPARE(AssignTypeName(8), QString());
    QCOMPARE(AssignTypeName(-1), QString());
}

// Follows one alpha from adding through renaming to removal, all done with SetAlpha: a new key
// adds, a known key renames, a blank name removes. The return value tells whether anything
// changed, while the hint goes out either way, so five calls give five hints but only three of
// them return true.
void TestAlphas::addRenameRemove()
{
    CVelmorantDoc& doc = *m_doc;
    QSignalSpy spy(&doc, &CVelmorantDoc::UpdateAllViews);
    const CAssign key(2, ASSIGN_PL, 7);
    const qint64 k = key.GetKey();

    QVERIFY(doc.SetAlpha(key, QStringLiteral("DESK")));
    // The packed key serves as the object's number, passed as an int.
    const CKYObject* pFound =
        doc.FindObject(CObjSpec(OBJ_ALPHA, static_cast<int>(key.GetKey()), FLD_ALPHA_NAME));
    QVERIFY(pFound);
    QCOMPARE(static_cast<const CAlpha*>(pFound)->GetName(), QStringLiteral("DESK    "));
    QCOMPARE(static_cast<const CAlpha*>(pFound)->GetKey(), key);
    QCOMPARE(theKeyvaroConfig().GetNumAlphas(), std::uint16_t{1});
    QCOMPARE(ListedIndexes(doc, 2, ASSIGN_PL), (QList<int>{7}));

    // The same name changes nothing but is still announced.
    QVERIFY(!doc.SetAlpha(key, QStringLiteral("DESK")));
    QVERIFY(doc.SetAlpha(key, QStringLiteral("STAGE")));
    QCOMPARE(doc.GetAlpha(key.GetKey())->GetName(), QStringLiteral("STAGE   "));
    QCOMPARE(doc.GetAlphaCount(), 1);

    // A name of blanks is empty once trimmed and therefore means removal, not an alpha with a
    // blank name.
    QVERIFY(doc.SetAlpha(key, QStringLiteral("    ")));
    QVERIFY(doc.GetAlpha(key.GetKey()) == nullptr);
    QCOMPARE(theKeyvaroConfig().GetNumAlphas(), std::uint16_t{0});
    QVERIFY(ListedIndexes(doc, 2, ASSIGN_PL).isEmpty());
    // Removing what is not there changes nothing; the views are told all the same.
    QVERIFY(!doc.SetAlpha(key, QString()));

    // One hint per call in call order: add, same name, rename, removal, removal of nothing.
    const QList<QPair<int, qint64>> expected{{HINT_ALPHA_SET, k},
                                             {HINT_ALPHA_SET, k},
                                             {HINT_ALPHA_SET, k},
                                             {HINT_ALPHA_REMOVED, k},
                                             {HINT_ALPHA_REMOVED, k}};
    QCOMPARE(Hints(spy), expected);
    QCOMPARE(spy.at(0).at(0).value<QObject*>(), nullptr);
}

// A stored name has eight characters. Trailing white space, tabs included, is taken off before
// padding with blanks, or else the tab in the first name would stay in the middle of the result.
void TestAlphas::nameIsTrimmedPaddedAndCut()
{
    CVelmorantDoc& doc = *m_doc;
    const CAssign key(0, ASSIGN_PP, 0);
    QVERIFY(doc.SetAlpha(key, QStringLiteral("AB  \t ")));
    QCOMPARE(doc.GetAlpha(key.GetKey())->GetName(), QStringLiteral("AB      "));
    // AB and the stored, padded name count as the same, so this reports no change.
    QVERIFY(!doc.SetAlpha(key, QStringLiteral("AB")));
    // A name longer than an alpha holds is cut, not left empty.
    QVERIFY(doc.SetAlpha(key, QStringLiteral("ABCDEFGHIJ")));
    QCOMPARE(doc.GetAlpha(key.GetKey())->GetName(), QStringLiteral("ABCDEFGH"));
    // The cut above happened in a rename; this one happens while a new alpha is added.
    const CAssign other(0, ASSIGN_PP, 1);
    QVERIFY(doc.SetAlpha(other, QStringLiteral("0123456789")));
    QCOMPARE(doc.GetAlpha(other.GetKey())->GetName(), QStringLiteral("01234567"));
}

// Each row spoils one part of the key and leaves the other two at 0, so the refusal can only come
// from that part.
void TestAlphas::refusedKeys_data()
{
    QTest::addColumn<int>("intercom");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("index");
    QTest::newRow("type 8") << 0 << 8 << 0;
    QTest::newRow("no type") << 0 << 0x0F << 0;
    QTest::newRow("index 999") << 0 << 0 << 999;
    QTest::newRow("no index") << 0 << 0 << 0x0FFF;
    QTest::newRow("index 0xFFFF") << 0 << 0 << 0xFFFF;
    QTest::newRow("intercom 31") << 31 << 0 << 0;
    QTest::newRow("no intercom") << 0xFF << 0 << 0;
    // Refused only because refusedKeys lowers the number of intercoms to 10; other tests use
    // intercoms 20 and 30.
    QTest::newRow("intercom beyond NumIntercoms") << 12 << 0 << 0;
}

// A refused key returns false for adding and removing alike. Unlike a valid call that changes
// nothing, it sends no hint, and it leaves the map and the configuration's count alone.
void TestAlphas::refusedKeys()
{
    QFETCH(int, intercom);
    QFETCH(int, type);
    QFETCH(int, index);
    CVelmorantDoc& doc = *m_doc;
    // Lowered after the document was set up, so SetAlpha has to check against the configuration at
    // the time of the call.
    theKeyvaroConfig().SetNumIntercoms(10);
    QSignalSpy spy(&doc, &CVelmorantDoc::UpdateAllViews);
    const CAssign key(static_cast<std::uint8_t>(intercom), static_cast<std::uint8_t>(type),
                      static_cast<std::uint16_t>(index));
    QVERIFY(!doc.SetAlpha(key, QStringLiteral("NAME")));
    QVERIFY(!doc.SetAlpha(key, QString()));
    QCOMPARE(spy.count(), 0);
    QVERIFY(doc.GetAlphaMap().empty());
    QCOMPARE(theKeyvaroConfig().GetNumAlphas(), std::uint16_t{0});
}

void TestAlphas::listsFollowTheMap()
{
    CVelmorantDoc& doc = *m_doc;
    // Index 2 comes twice and the order is mixed, so four calls leave three alphas, listed as 2,
    // 5, 9.
    for (int nIndex : {5, 2, 9, 2})
        doc.SetAlpha(CAssign(4, ASSIGN_RY, static_cast<std::uint16_t>(nIndex)),
                     QStringLiteral("R%1").arg(nIndex));
    QCOMPARE(ListedIndexes(doc, 4, ASSIGN_RY), (QList<int>{2, 5, 9}));
    QCOMPARE(doc.GetIntercom(4)->GetAlphaCount(-1), 3);
    QVERIFY(doc.SetAlpha(CAssign(4, ASSIGN_RY, 5), QString()));
    QCOMPARE(ListedIndexes(doc, 4, ASSIGN_RY), (QList<int>{2, 9}));

    // The map iterates in ascending key order.
    QVERIFY(doc.SetAlpha(CAssign(1, ASSIGN_IFBSL, 998), QStringLiteral("LAST")));
    QVERIFY(doc.SetAlpha(CAssign(0, ASSIGN_PP, 3), QStringLiteral("FIRST")));
    std::uint32_t previous = 0;
    // The first entry has no predecessor; comparing it with the initial 0 would wrongly demand a
    // key above 0.
    bool bFirst = true;
    for (const auto& [key, alpha] : doc.GetAlphaMap()) {
        QVERIFY(bFirst || key > previous);
        QCOMPARE(alpha.GetKey().GetKey(), key);
        previous = key;
        bFirst = false;
    }
    // Intercom 4 still holds index 2, so a key that put the index before the intercom would not
    // begin here.
    QCOMPARE(doc.GetAlphaMap().begin()->first, CAssign(0, ASSIGN_PP, 3).GetKey());
}

// The alphas in key order, as a save takes them, are the map's through edits, removals, a
// configuration that shrank and a rebuild, and the nodes given back are used again.
void TestAlphas::keyOrderFollowsTheMap()
{
    CVelmorantDoc& doc = *m_doc;
    // Compares pointers, so the result must hold the map's own alphas in the map's order; equal
    // copies would not do.
    const auto same = [](const CVelmorantDoc& d) {
        std::vector<const CAlpha*> fromMap;
        for (const auto& [key, alpha] : d.GetAlphaMap())
            fromMap.push_back(&alpha);
        return d.GetAlphasInKeyOrder() == fromMap;
    };
    QVERIFY(doc.GetAlphasInKeyOrder().empty());
    // Three intercoms, three types and four indexes make 36 alphas, with none of the three loops
    // in ascending order.
    for (int ic : {30, 0, 7})
        for (int type : {ASSIGN_IFBSL, ASSIGN_PP, ASSIGN_RY})
            for (int index : {998, 0, 17, 3})
                doc.SetAlpha(CAssign(static_cast<std::uint8_t>(ic), static_cast<std::uint8_t>(type),
                                     static_cast<std::uint16_t>(index)),
                             QStringLiteral("N%1").arg(index));
    QCOMPARE(doc.GetAlphaCount(), 36);
    QVERIFY(same(doc));
    QVERIFY(doc.SetAlpha(CAssign(7, ASSIGN_PP, 17), QString()));
    // Takes indexes 17 and 998 of this type and leaves 0 and 3. With one alpha removed before and
    // one added after, 36 - 1 - 2 + 1 gives the 34 below.
    QVERIFY(doc.DeleteAlphasFrom(CAssign(0, ASSIGN_RY, 4)));
    QVERIFY(doc.SetAlpha(CAssign(7, ASSIGN_PP, 16), QStringLiteral("AGAIN")));
    QCOMPARE(doc.GetAlphaCount(), 34);
    QVERIFY(same(doc));
    // Intercoms beyond a configuration that shrank keep their alphas until the rebuild.
    theKeyvaroConfig().SetNumIntercoms(8);
    // Intercom 30 now lies outside the configuration, yet its 12 alphas still count among the 34.
    QCOMPARE(doc.GetAlphasInKeyOrder().size(), std::size_t(34));
    QVERIFY(same(doc));
    theKeyvaroConfig().SetNumIntercoms(31);

    // A rebuild must empty the key-ordered view and bring the configuration's count to 0 along
    // with the map.
    QVERIFY(doc.CreateDefaultSetup());
    QVERIFY(doc.GetAlphasInKeyOrder().empty());
    QCOMPARE(theKeyvaroConfig().GetNumAlphas(), std::uint16_t{0});
    // 300 alphas are added, the 150 with an even index removed and 150 more added at 300 to 449,
    // which leaves 300. The last batch is as large as the number removed, so it can take up just
    // what was given back.
    for (int index = 0; index < 300; ++index)
        QVERIFY(doc.SetAlpha(CAssign(2, ASSIGN_PL, static_cast<std::uint16_t>(index)), QStringLiteral("P")));
    for (int index = 0; index < 300; index += 2)
        QVERIFY(doc.SetAlpha(CAssign(2, ASSIGN_PL, static_cast<std::uint16_t>(index)), QString()));
    for (int index = 300; index < 450; ++index)
        QVERIFY(doc.SetAlpha(CAssign(2, ASSIGN_PL, static_cast<std::uint16_t>(index)), QStringLiteral("Q")));
    QCOMPARE(doc.GetAlphaCount(), 300);
    QVERIFY(same(doc));
    QCOMPARE(ListedIndexes(doc, 2, ASSIGN_PL).size(), 300);
    QCOMPARE(doc.GetAlpha(CAssign(2, ASSIGN_PL, 449).GetKey())->GetName(), QStringLiteral("Q       "));
}

// DeleteAlphasFrom removes the alphas of the key's intercom and type from its index upwards, with
// one hint each in ascending order, and returns whether there were any. On the empty document it
// returns false.
void TestAlphas::deleteAlphasFrom()
{
    CVelmorantDoc& doc = *m_doc;
    QVERIFY(!doc.DeleteAlphasFrom(CAssign(3, ASSIGN_PL, 0)));
    for (int nIndex : {7, 0, 4})
        QVERIFY(doc.SetAlpha(CAssign(3, ASSIGN_PL, static_cast<std::uint16_t>(nIndex)), QStringLiteral("P")));
    // Three bystanders, two of other types on the same intercom and one of the same type on
    // another, show that the deletion stops at the bounds of intercom and type.
    QVERIFY(doc.SetAlpha(CAssign(3, ASSIGN_SL, 0), QStringLiteral("S")));
    QVERIFY(doc.SetAlpha(CAssign(4, ASSIGN_PL, 1), QStringLiteral("O")));
    QVERIFY(doc.SetAlpha(CAssign(3, ASSIGN_IFB, 2), QStringLiteral("F")));

    // Created after the alphas, so that it records only the hints of the deletion.
    QSignalSpy spy(&doc, &CVelmorantDoc::UpdateAllViews);
    QVERIFY(doc.DeleteAlphasFrom(CAssign(3, ASSIGN_PL, 0)));
    const QList<QPair<int, qint64>> expected{{HINT_ALPHA_REMOVED, CAssign(3, ASSIGN_PL, 0).GetKey()},
                                             {HINT_ALPHA_REMOVED, CAssign(3, ASSIGN_PL, 4).GetKey()},
                                             {HINT_ALPHA_REMOVED, CAssign(3, ASSIGN_PL, 7).GetKey()}};
    QCOMPARE(Hints(spy), expected);
    QVERIFY(ListedIndexes(doc, 3, ASSIGN_PL).isEmpty());
    QCOMPARE(ListedIndexes(doc, 3, ASSIGN_SL), (QList<int>{0}));
    QCOMPARE(ListedIndexes(doc, 3, ASSIGN_IFB), (QList<int>{2}));
    QCOMPARE(ListedIndexes(doc, 4, ASSIGN_PL), (QList<int>{1}));
    QCOMPARE(theKeyvaroConfig().GetNumAlphas(), std::uint16_t{3});

    // From an index on: the lower ones stay.
    for (int nIndex : {2, 5, 9})
        QVERIFY(doc.SetAlpha(CAssign(3, ASSIGN_PL, static_cast<std::uint16_t>(nIndex)), QStringLiteral("P")));
    spy.clear();
    QVERIFY(doc.DeleteAlphasFrom(CAssign(3, ASSIGN_PL, 5)));
    // Indexes 5 and 9 go, and 2 stays because it lies below the start.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(ListedIndexes(doc, 3, ASSIGN_PL), (QList<int>{2}));
    spy.clear();
    // Index 2 is below 3 and there is no RY alpha, so nothing matches. No hint is sent then,
    // unlike SetAlpha removing a missing alpha.
    QVERIFY(!doc.DeleteAlphasFrom(CAssign(3, ASSIGN_PL, 3)));
    QVERIFY(!doc.DeleteAlphasFrom(CAssign(3, ASSIGN_RY, 0)));
    QCOMPARE(spy.count(), 0);
    // The three bystanders and PL index 2.
    QCOMPARE(doc.GetAlphaCount(), 4);
}

// Each removal hint reaches the views in the middle of the deletion, and a view may change the map
// in response. DeleteAlphasFrom therefore must not rely on an iterator or list entry that was
// taken before the hint.
void TestAlphas::deleteAlphasFromSurvivesChangesByViews()
{
    CVelmorantDoc& doc = *m_doc;
    for (int nIndex = 0; nIndex < 6; ++nIndex)
        QVERIFY(doc.SetAlpha(CAssign(1, ASSIGN_PP, static_cast<std::uint16_t>(nIndex)), QStringLiteral("N")));
    // A view that, told of one removal, removes the next alpha itself.
    int nRemovals = 0;
    connect(&doc, &CVelmorantDoc::UpdateAllViews, this, [&doc, &nRemovals](QObject*, int hint, qint64 value) {
        if (hint != HINT_ALPHA_REMOVED)
            return;
        ++nRemovals;
        const CAssign removed = CAssign::FromKey(static_cast<std::uint32_t>(value));
        // The deletion takes 0, 2 and 4, and the hints for those make this slot remove 1, 3 and 5.
        // The nested hint for an odd index is counted but removes nothing more, which ends the
        // recursion and gives six hints for six alphas.
        if (removed.GetIndex() % 2 == 0)
            doc.SetAlpha(CAssign(1, ASSIGN_PP, static_cast<std::uint16_t>(removed.GetIndex() + 1)),
                         QString());
    });
    QVERIFY(doc.DeleteAlphasFrom(CAssign(1, ASSIGN_PP, 0)));
    QCOMPARE(nRemovals, 6);
    QVERIFY(doc.GetAlphaMap().empty());
    QVERIFY(ListedIndexes(doc, 1, ASSIGN_PP).isEmpty());
    // The slot refers to the local nRemovals, while the document lives on until cleanup(), so the
    // connection has to end here.
    disconnect(&doc, nullptr, this, nullptr);
}

// Once the configuration has shrunk, SetAlpha refuses keys beyond it, even for removal, and the
// alphas stay in the map. DeleteAlphasFrom must still reach them, as it is then the way to remove
// them without a rebuild.
void TestAlphas::deleteAlphasFromBeyondSmallerConfiguration()
{
    CVelmorantDoc& doc = *m_doc;
    for (int nIndex = 0; nIndex < 3; ++nIndex)
        QVERIFY(
            doc.SetAlpha(CAssign(20, ASSIGN_PP, static_cast<std::uint16_t>(nIndex)), QStringLiteral("N")));
    // The configuration shrinks before the setup is rebuilt.
    theKeyvaroConfig().SetNumIntercoms(10);
    QVERIFY(!doc.SetAlpha(CAssign(20, ASSIGN_PP, 0), QString()));
    QCOMPARE(doc.GetAlphaCount(), 3);
    QVERIFY(doc.DeleteAlphasFrom(CAssign(20, ASSIGN_PP, 1)));
    // Brings intercom 20 back within the configuration before ListedIndexes asks for it.
    theKeyvaroConfig().SetNumIntercoms(31);
    QCOMPARE(ListedIndexes(doc, 20, ASSIGN_PP), (QList<int>{0}));
    QCOMPARE(doc.GetAlphaCount(), 1);
}

void TestAlphas::manyAlphas()
{
    CVelmorantDoc& doc = *m_doc;
    // The largest count that the configuration's 16-bit number of alphas can hold.
    constexpr int kCount = 65535;
    constexpr int kIndexes = CVelmorantDoc::MAX_ALPHA_INDEX + 1;
    // Counts through the keys with the index running fastest, then the type, then the intercom.
    // With 999 indexes and 8 types an intercom takes 7992 alphas, so the last i, 65534, is
    // intercom 8, type 1, index 599. Intercom 30 stays free for the load further down.
    const auto keyOf = [](int i) {
        return CAssign(static_cast<std::uint8_t>(i / (CAssign::NUM_TYPES * kIndexes)),
                       static_cast<std::uint8_t>((i / kIndexes) % CAssign::NUM_TYPES),
                       static_cast<std::uint16_t>(i % kIndexes));
    };
    // Highest index first, so that building the intercoms' lists costs little.
    for (int i = kCount - 1; i >= 0; --i)
        doc.SetAlpha(keyOf(i), QStringLiteral("A%1").arg(i));
    QCOMPARE(doc.GetAlphaCount(), kCount);
    QCOMPARE(theKeyvaroConfig().GetNumAlphas(), std::uint16_t{0xFFFF});

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kCount; ++i) {
        const CAssign key = keyOf(i);
        if (!doc.FindObject(CObjSpec(OBJ_ALPHA, static_cast<int>(key.GetKey()), FLD_ALPHA_NAME)))
            QFAIL(qPrintable(FormatAssignment(key)));
    }
    const qint64 lookups = timer.elapsed();
    // The limit allows about 30 microseconds per lookup.
    QVERIFY2(lookups < 2000, qPrintable(QStringLiteral("%1 ms").arg(lookups)));

    // A file of 65535 alpha records of one intercom and type, in file order: at most 999 of
    // them name a resource, the rest rename those or are refused.
    timer.restart();
    for (int i = 0; i < kCount; ++i)
        doc.SetAlpha(CAssign(30, ASSIGN_SL, static_cast<std::uint16_t>(i % 1000)),
                     QStringLiteral("S%1").arg(i));
    const qint64 loading = timer.elapsed();
    QVERIFY2(loading < 2000, qPrintable(QStringLiteral("%1 ms").arg(loading)));
    // The total of 66534 no longer fits into 16 bits, so it is read from the document and not from
    // the configuration.
    QCOMPARE(doc.GetAlphaCount(), kCount + 999);
    QCOMPARE(ListedIndexes(doc, 30, ASSIGN_SL).size(), 999);

    timer.restart();
    QVERIFY(doc.CreateDefaultSetup());
    QVERIFY(doc.GetAlphaMap().empty());
    QVERIFY(timer.elapsed() < 2000);
}

// A load gives the setup that SetAlpha of each entry in turn gives, with one hint in place of one
// per alpha.
void TestAlphas::loadEqualsSetOneByOne()
{
    const auto key = [](int ic, int type, int index) {
        return CAssign(static_cast<std::uint8_t>(ic), static_cast<std::uint8_t>(type),
                       static_cast<std::uint16_t>(index))
            .GetKey();
    };
    // Gives both documents the same start: one alpha the entries rename, one they remove, and two
    // they do not mention, which must survive because a load adds to what is there.
    const auto prepare = [&](CVelmorantDoc& doc) {
        doc.SetAlpha(CAssign::FromKey(key(0, ASSIGN_PP, 2)), QStringLiteral("OLD2"));
        doc.SetAlpha(CAssign::FromKey(key(0, ASSIGN_PP, 5)), QStringLiteral("OLD5"));
        doc.SetAlpha(CAssign::FromKey(key(1, ASSIGN_PL, 0)), QStringLiteral("GONE"));
        doc.SetAlpha(CAssign::FromKey(key(4, ASSIGN_SL, 9)), QStringLiteral("KEEP"));
    };
    // Covers new and renamed alphas, names to trim, pad or cut, and keys refused for index 999,
    // type 8 or intercom 40. Blank names come twice, for an alpha that exists and for one that
    // does not.
    const std::vector<CVelmorantDoc::AlphaEntry> entries{
        {key(0, ASSIGN_PP, 1), QStringLiteral("NEW1")},
        {key(0, ASSIGN_PP, 2), QStringLiteral("RENAMED")},
        {key(0, ASSIGN_PP, 3), QStringLiteral("AB  \t ")},
        {key(0, ASSIGN_PP, 4), QStringLiteral("ABCDEFGHIJ")},
        {key(0, ASSIGN_PP, 6), QStringLiteral("EIGHT8  ")},
        {key(0, ASSIGN_PP, 7), QStringLiteral("ABCDEFG  X")},
        {key(0, ASSIGN_PP, 999), QStringLiteral("REFUSED")},
        {key(0, 8, 0), QStringLiteral("NOTYPE")},
        {key(1, ASSIGN_PL, 0), QStringLiteral("   ")},
        {key(1, ASSIGN_PL, 1), QString()},
        {key(2, ASSIGN_PP, 0), QStringLiteral("TWO")},
        {key(40, ASSIGN_PP, 0), QStringLiteral("NOICOM")},
    };

    CVelmorantDoc one;
    QVERIFY(one.CreateDefaultSetup());
    prepare(one);
    for (const auto& [k, name] : entries)
        one.SetAlpha(CAssign::FromKey(k), name);
    // Both documents share the global configuration, and the next CreateDefaultSetup sets its
    // count back to 0, so the value has to be taken now.
    const std::uint16_t nAlphasOne = theKeyvaroConfig().GetNumAlphas();

    CVelmorantDoc bulk;
    QVERIFY(bulk.CreateDefaultSetup());
    prepare(bulk);
    QSignalSpy spy(&bulk, &CVelmorantDoc::UpdateAllViews);
    bulk.LoadAlphas(entries);
    QCOMPARE(Hints(spy), (QList<QPair<int, qint64>>{{HINT_ALPHAS_LOADED, 0}}));
    QCOMPARE(theKeyvaroConfig().GetNumAlphas(), nAlphasOne);

    // Turns the map into strings of hexadecimal key and name, so that a failed comparison shows
    // readable entries.
    const auto describe = [](const CVelmorantDoc& doc) {
        QStringList items;
        for (const auto& [k, alpha] : doc.GetAlphaMap())
            items.append(QStringLiteral("%1=%2").arg(k, 8, 16, QLatin1Char('0')).arg(alpha.GetName()));
        return items;
    };
    QCOMPARE(describe(bulk), describe(one));
    // Indexes 1 to 7 of PP on intercom 0, TWO and KEEP; GONE was removed by its blank name.
    QCOMPARE(bulk.GetAlphaCount(), 9);
    // The accepted entries and the prepared alphas all lie on intercoms 0 to 4, so the lists
    // compared here cover them.
    for (int ic = 0; ic < 5; ++ic)
        for (int type = 0; type < CAssign::NUM_TYPES; ++type)
            QCOMPARE(ListedIndexes(bulk, ic, type), ListedIndexes(one, ic, type));
}

VM_TEST_MAIN(TestAlphas)
#include "tst_alphas.moc"
