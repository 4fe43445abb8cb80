/*
 * Checks CVelmorantDoc against the shared state it reads: the global configuration, the global
 * settings and the application mode, which are reset before each test. Most tests build a document
 * with CreateDefaultSetup under a fake UI, change a count, flag or name, and then read objects,
 * counts or fill rows back. Two special tools reach the hard paths: a UI that calls back into the
 * document while it rebuilds, and a replaced operator new that fails one chosen allocation. The
 * tests of refusal and failure look at what the document still holds as well as at the returned
 * value.
 */
#include "common/fakeuiservices.h"
#include "common/testenv.h"
#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "platform/appstate.h"
#include "platform/settings.h"

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>

// Out-of-memory is provoked by failing one chosen allocation. The sanitizers bring their own
// allocator, so the replacement exists only in plain builds.
#if defined(__SANITIZE_ADDRESS__)
#define VM_TEST_NO_ALLOC_HOOK
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VM_TEST_NO_ALLOC_HOOK
#endif
#endif

#ifndef VM_TEST_NO_ALLOC_HOOK
namespace {
// Allocations still to succeed before one fails; -1 is off.
std::atomic<long> g_allocationsBeforeFailure{-1};
} // namespace

// Counts down the allocations of the whole program while armed. With 50 stored, fifty calls
// succeed and bring the counter to 0, and the fifty-first throws; at -1 the counter is left alone.
void* operator new(std::size_t size)
{
    const long left = g_allocationsBeforeFailure.load();
    if (left == 0) {
        // The hook disarms itself before throwing, so the code that handles the failure can
        // allocate again, for instance for its message text.
        g_allocationsBeforeFailure.store(-1);
        throw std::bad_alloc();
    }
    if (left > 0)
        g_allocationsBeforeFailure.store(left - 1);
    // malloc(0) may return null, which would pass for a failure here, while operator new must
    // return a non-null pointer even for size 0.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
#endif

namespace {

void ResetEnvironment()
{
    theKeyvaroConfig() = CKeyvaroConfig();
    // Assigning a configuration does not copy NumAlphas, so the count an earlier test left behind
    // has to be cleared separately.
    theKeyvaroConfig().SetNumAlphas(0);
    theSettings() = CSettings();
    vm::test::AppState().SetMode(MODE_FILE);
}

QStringList Texts(const FillRows& fill)
{
    QStringList texts;
    for (const FillRow& row : fill.rows)
        texts.append(row.text);
    return texts;
}

QList<int> Data(const FillRows& fill)
{
    QList<int> data;
    for (const FillRow& row : fill.rows)
        data.append(row.data);
    return data;
}

// A UI whose wait cursor asks the document to rebuild again, as a view's update could.
class CReentrantUi final : public IUiServices
{
public:
    explicit CReentrantUi(CVelmorantDoc& doc) : m_doc(doc) {}

    MsgResult MessageBox(const QString&, MsgButtons, MsgIcon, unsigned int) override { return MsgResult::Ok; }
    // Runs inside CreateDefaultSetup, while the document is busy. It tries a second rebuild and
    // records what that did to the objects.
    void BeginWaitCursor() override
    {
        if (m_bInner)
            return;
        // Set before the call, because an inner rebuild that was let through would begin its own
        // wait cursor and recurse without end.
        m_bInner = true;
        nInnerResult = m_doc.CreateDefaultSetup() ? 1 : 0;
        nTrunksDuringInner = m_doc.GetObjectCount(OBJ_TRUNK);
        // A rebuild makes unmodified trunks, so a trunk 0 that is still modified must come from
        // the old setup. The null test covers a document whose trunks are already gone.
        bTrunkStillModified = m_doc.GetTrunk(0) && m_doc.GetTrunk(0)->IsModified();
    }
    void EndWaitCursor() override {}
    void Beep() override {}
    void PumpWaitingMessages() override {}

    // -1 means the callback never ran, which differs from a refusal, 0, and a success, 1.
    int nInnerResult = -1;
    int nTrunksDuringInner = -1;
    bool bTrunkStillModified = false;

private:
    // Held by reference, so the document has to outlive this UI.
    CVelmorantDoc& m_doc;
    bool m_bInner = false;
};

} // namespace

class TestDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before each test function and each data row, so a setting changed by one
    // cannot reach the next.
    void init() { ResetEnvironment(); }
    void cleanupTestCase() { ResetEnvironment(); }

    void defaultSetup();
    void defaultOptionsInSecondsMode();
    void newDocumentClearsModifiedFlag();
    void busyGuardRefusesReentry();
    void busyFlagRefuses();
    void outOfMemory();
    void findObject_data();
    void findObject();
    void countsFollowConfigurationAndObjectsHeld();
    void deleteAllObjects();
    void objectFlags();
    void alphaCategoryFlagsOnlyForVisibleIntercoms();
    void markObjects();
    void intercomCombo_data();
    void intercomCombo();
    void intercomComboSortedByNumber();
    void intercomComboVisibleLimit();
    void intercomList();
    void trunkList();
    void typeList_data();
    void typeList();
};

void TestDocument::defaultSetup()
{
    vm::test::CScopedFakeUi ui;
    CVelmorantDoc doc(vm::test::AppState());
    doc.SetPartialFile(true);
    QSignalSpy spy(&doc, &CVelmorantDoc::UpdateAllViews);
    QVERIFY(doc.CreateDefaultSetup());

    // One rebuild sends one update, with a null first argument, the rebuild hint and a zero.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QObject*>(), nullptr);
    QCOMPARE(spy.at(0).at(1).toInt(), HINT_REBUILD);
    QCOMPARE(spy.at(0).at(2).toLongLong(), 0);
    QCOMPARE(ui->waitCount, 1);
    // A depth of 0 with a count of 1 means the wait cursor was begun once and ended again.
    QCOMPARE(ui->waitDepth, 0);
    QVERIFY(ui->shown.isEmpty());
    QVERIFY(!doc.IsPartialFile());
    QVERIFY(!theKeyvaroConfig().IsBusy());

    QCOMPARE(doc.GetObjectCount(OBJ_TRUNK), 999);
    QCOMPARE(doc.GetObjectCount(OBJ_OPTIONS), 1);
    QCOMPARE(doc.GetObjectCount(OBJ_INTERCOM), 31);
    QCOMPARE(doc.GetObjectCount(OBJ_GROUP), 20);
    QCOMPARE(doc.GetObjectCount(OBJ_ALPHA), 0);
    QCOMPARE(doc.GetOptions()->GetAllocationTimeout(), 1);

    const CGroup* pDefault = doc.GetGroup(0);
    QCOMPARE(pDefault->GetName(), QStringLiteral("DefaultGroup"));
    // All 32 bits are set although the configuration has 31 intercoms, so a reader of the mask
    // must not take every bit for an existing intercom.
    QCOMPARE(pDefault->GetMembers(), 0xFFFFFFFFu);
    QVERIFY(!pDefault->IsModified());
    QVERIFY(!pDefault->HasFlags(OBJF_MODIFIED));
    for (int g = 1; g < 20; ++g) {
        QCOMPARE(doc.GetGroup(g)->GetName(), QString(12, QLatin1Char('-')));
        QCOMPARE(doc.GetGroup(g)->GetMembers(), 0u);
    }
    for (int t = 0; t < 999; ++t)
        QVERIFY(!doc.GetTrunk(t)->IsModified());
}

void TestDocument::defaultOptionsInSecondsMode()
{
    vm::test::CScopedFakeUi ui;
    // Both the capability and the setting are turned on; the default timeout is then 60, where
    // defaultSetup sees 1 with neither.
    theKeyvaroConfig().SetCapabilities(CKeyvaroConfig::MinSecTimeout);
    theSettings().AllocInSeconds = true;
    CVelmorantDoc doc(vm::test::AppState());
    QVERIFY(doc.CreateDefaultSetup());
    QCOMPARE(doc.GetOptions()->GetAllocationTimeout(), 60);
}

void TestDocument::newDocumentClearsModifiedFlag()
{
    vm::test::CScopedFakeUi ui;
    CVelmorantDoc doc(vm::test::AppState());
    doc.SetModifiedFlag(true);
    QVERIFY(doc.OnNewDocument());
    QVERIFY(!doc.IsModified());
    QCOMPARE(doc.GetObjectCount(OBJ_TRUNK), 999);
}

void TestDocument::busyGuardRefusesReentry()
{
    CVelmorantDoc doc(vm::test::AppState());
    theKeyvaroConfig().SetNumTrunks(5);
    {
        // The first setup runs under a plain fake UI, so the re-entrant one meets a document that
        // already holds 5 trunks.
        vm::test::CScopedFakeUi ui;
        QVERIFY(doc.CreateDefaultSetup());
    }
    doc.GetTrunk(0)->SetAllModified();
    // Different counts tell the setups apart: 5 trunks during the inner call are the old ones, 7
    // afterwards come from the outer call.
    theKeyvaroConfig().SetNumTrunks(7);

    auto owned = std::make_unique<CReentrantUi>(doc);
    CReentrantUi* pUi = owned.get();
    // Ownership moves to the UI services; pUi is only borrowed and must not be used once they let
    // go of the object.
    SetUiServices(std::move(owned));
    QSignalSpy spy(&doc, &CVelmorantDoc::UpdateAllViews);
    const bool bOuter = doc.CreateDefaultSetup();
    // The results are copied and the UI is taken out before the first check, because a failing
    // check returns from the function at once and would leave a UI installed that refers to a dead
    // document.
    const int nInner = pUi->nInnerResult;
    const int nTrunksDuringInner = pUi->nTrunksDuringInner;
    const bool bStillModified = pUi->bTrunkStillModified;
    SetUiServices(nullptr);

    QVERIFY(bOuter);
    QCOMPARE(nInner, 0);
    // The inner call touched nothing: the old setup was still in place when it returned.
    QCOMPARE(nTrunksDuringInner, 5);
    QVERIFY(bStillModified);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(doc.GetObjectCount(OBJ_TRUNK), 7);
    QVERIFY(!theKeyvaroConfig().IsBusy());
}

void TestDocument::busyFlagRefuses()
{
    vm::test::CScopedFakeUi ui;
    CVelmorantDoc doc(vm::test::AppState());
    doc.SetPartialFile(true);
    // Set from outside, as if another operation were running. The refusal has to come before any
    // effect: no signal, no wait cursor, and the partial-file mark stays.
    theKeyvaroConfig().SetBusy(true);
    QSignalSpy spy(&doc, &CVelmorantDoc::UpdateAllViews);
    QVERIFY(!doc.CreateDefaultSetup());
    QCOMPARE(spy.count(), 0);
    QCOMPARE(doc.GetObjectCount(OBJ_TRUNK), 0);
    QVERIFY(doc.IsPartialFile());
    QCOMPARE(ui->waitCount, 0);
    // A refused call must not clear a busy flag it did not set, or it would unlock the operation
    // that holds it. The next init clears the flag, since assigning a configuration copies it.
    QVERIFY(theKeyvaroConfig().IsBusy());
}

void TestDocument::outOfMemory()
{
#ifdef VM_TEST_NO_ALLOC_HOOK
    QSKIP("the allocation hook is not built under the sanitizers");
#else
    vm::test::CScopedFakeUi ui;
    CVelmorantDoc doc(vm::test::AppState());
    QSignalSpy spy(&doc, &CVelmorantDoc::UpdateAllViews);
    // The trunk array, then the trunks: the 50th allocation fails among the trunks.
    g_allocationsBeforeFailure.store(50);
    const bool bResult = doc.CreateDefaultSetup();
    // Disarmed before the checks, which allocate too and could hit the failure if the setup had
    // made fewer allocations than the counter allows.
    g_allocationsBeforeFailure.store(-1);

    QVERIFY(!bResult);
    QCOMPARE(ui->shown.size(), 1);
    QCOMPARE(ui->shown.at(0).text, QStringLiteral("Not enough memory to complete operation!"));
    QCOMPARE(ui->shown.at(0).icon, MsgIcon::Exclamation);
    // A busy flag left set on the failure path would make the second attempt at the end of this
    // test fail.
    QVERIFY(!theKeyvaroConfig().IsBusy());
    QCOMPARE(ui->waitDepth, 0);
    // Views are told to rebuild even after a failure, since the document then holds only part of a
    // setup.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(1).toInt(), HINT_REBUILD);
    // What was built before the failure stays; nothing after it exists.
    QVERIFY(doc.GetObjectCount(OBJ_TRUNK) > 0);
    QVERIFY(doc.GetObjectCount(OBJ_TRUNK) < 999);
    QCOMPARE(doc.GetObjectCount(OBJ_INTERCOM), 0);
    QVERIFY(doc.GetIntercom(0) == nullptr);

    // The next attempt succeeds.
    QVERIFY(doc.CreateDefaultSetup());
    QCOMPARE(doc.GetObjectCount(OBJ_GROUP), 20);
#endif
}

void TestDocument::findObject_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("found");
    // The braces turn the enumerator into a plain int, which has to match the column type declared
    // above.
    QTest::newRow("trunk -1") << int{OBJ_TRUNK} << -1 << false;
    QTest::newRow("trunk INT_MIN") << int{OBJ_TRUNK} << INT_MIN << false;
    QTest::newRow("trunk 0") << int{OBJ_TRUNK} << 0 << true;
    QTest::newRow("trunk 998") << int{OBJ_TRUNK} << 998 << true;
    QTest::newRow("trunk 999") << int{OBJ_TRUNK} << 999 << false;
    QTest::newRow("options 0") << int{OBJ_OPTIONS} << 0 << true;
    QTest::newRow("options 1") << int{OBJ_OPTIONS} << 1 << false;
    QTest::newRow("options -1") << int{OBJ_OPTIONS} << -1 << false;
    QTest::newRow("intercom 30") << int{OBJ_INTERCOM} << 30 << true;
    QTest::newRow("intercom 31") << int{OBJ_INTERCOM} << 31 << false;
    QTest::newRow("intercom -1") << int{OBJ_INTERCOM} << -1 << false;
    QTest::newRow("group 19") << int{OBJ_GROUP} << 19 << true;
    QTest::newRow("group 20") << int{OBJ_GROUP} << 20 << false;
    QTest::newRow("group -1") << int{OBJ_GROUP} << -1 << false;
    // For alphas the index is the key of the assignment rather than a position, so it is found
    // only if that label was set; findObject sets 7 and not 8.
    QTest::newRow("alpha present") << int{OBJ_ALPHA} << int(CAssign(2, ASSIGN_PL, 7).GetKey()) << true;
    QTest::newRow("alpha absent") << int{OBJ_ALPHA} << int(CAssign(2, ASSIGN_PL, 8).GetKey()) << false;
    QTest::newRow("alpha -1") << int{OBJ_ALPHA} << -1 << false;
    // Controllers are counted, but FindObject has no object to give for them.
    QTest::newRow("controller 0") << int{OBJ_CONTROLLER} << 0 << false;
    QTest::newRow("kind 0") << 0 << 0 << false;
    QTest::newRow("kind 7") << 7 << 0 << false;
}

void TestDocument::findObject()
{
    QFETCH(int, kind);
    QFETCH(int, index);
    QFETCH(bool, found);
    vm::test::CScopedFakeUi ui;
    CVelmorantDoc doc(vm::test::AppState());
    QVERIFY(doc.CreateDefaultSetup());
    QVERIFY(doc.SetAlpha(CAssign(2, ASSIGN_PL, 7), QStringLiteral("DESK")));
    const CObjSpec spec(kind, index, FLD_OBJECT);
    QCOMPARE(doc.FindObject(spec) != nullptr, found);
    // as_const selects the const overload, which has to agree with the other one in each row.
    QCOMPARE(std::as_const(doc).FindObject(spec) != nullptr, found);
}

void TestDocument::countsFollowConfigurationAndObjectsHeld()
{
    vm::test::CScopedFakeUi ui;
    CVelmorantDoc doc(vm::test::AppState());
    QVERIFY(doc.FindObject(CTrunkSpec(0, FLD_OBJECT)) == nullptr);
    // The configuration already says 999 trunks here; the count is 0 because no object has been
    // made. Controllers need no setup, so theirs is 2 from the start.
    QCOMPARE(doc.GetObjectCount(OBJ_TRUNK), 0);
    QCOMPARE(doc.GetObjectCount(OBJ_CONTROLLER), 2);
    QCOMPARE(doc.GetObjectCount(9), 0);
    QVERIFY(doc.CreateDefaultSetup());

    // A configuration smaller than the setup hides the slots beyond it.
    theKeyvaroConfig().SetNumTrunks(10);
    theKeyvaroConfig().SetNumIntercoms(4);
    // The count is the smaller of configured and held: 10 of 999 leaves index 9 as the last one
    // reachable.
    QCOMPARE(doc.GetObjectCount(OBJ_TRUNK), 10);
    QVERIFY(doc.GetTrunk(10) == nullptr);
    QVERIFY(doc.GetTrunk(9) != nullptr);
    QVERIFY(doc.GetIntercom(4) == nullptr);
    // A larger one never reaches past the objects held.
    theKeyvaroConfig().SetNumTrunks(2000);
    QCOMPARE(doc.GetObjectCount(OBJ_TRUNK), 999);
    QVERIFY(doc.GetTrunk(999) == nullptr);
}

void TestDocument::deleteAllObjects()
{
    vm::test::CScopedFakeUi ui;
    CVelmorantDoc doc(vm::test::AppState());
    QVERIFY(doc.CreateDefaultSetup());
    QVERIFY(doc.SetAlpha(CAssign(0, ASSIGN_PP, 0), QStringLiteral("A")));
    QVERIFY(doc.SetAlpha(CAssign(1, ASSIGN_SL, 4), QStringLiteral("B")));
    // SetAlpha keeps the configuration's alpha count in step with the labels held, and
    // DeleteAllObjects takes it back to 0.
    QCOMPARE(theKeyvaroConfig().GetNumAlphas(), std::uint16_t{2});
    doc.DeleteAllObjects();
    QCOMPARE(theKeyvaroConfig().GetNumAlphas(), std::uint16_t{0});
    for (int kind : {OBJ_TRUNK, OBJ_OPTIONS, OBJ_INTERCOM, OBJ_GROUP, OBJ_ALPHA})
        QCOMPARE(doc.GetObjectCount(kind), 0);
    QVERIFY(doc.GetAlphaMap().empty());
}

void TestDocument::objectFlags()
{
    vm::test::CScopedFakeUi ui;
    CVelmorantDoc doc(vm::test::AppState());
    QVERIFY(doc.CreateDefaultSetup());
    doc.SetAllObjectFlags(OBJF_INCLUDED, true);
    QVERIFY(doc.GetTrunk(998)->HasFlags(OBJF_INCLUDED));
    QVERIFY(doc.GetOptions()->HasFlags(OBJF_INCLUDED));
    QVERIFY(doc.GetIntercom(20)->HasFlags(OBJF_INCLUDED));
    QVERIFY(doc.GetGroup(19)->HasFlags(OBJF_INCLUDED));
    QVERIFY(doc.IsAlphaCategoryIncluded(0, ASSIGN_PP));
    QVERIFY(doc.IsAlphaCategoryIncluded(20, ASSIGN_IFBSL));
    // VisibleIntercoms is 21: the type words beyond are neither set nor cleared.
    QVERIFY(!doc.IsAlphaCategoryIncluded(21, ASSIGN_PP));
    // Set directly on an intercom past the visible limit, so that the clearing further down can be
    // seen to pass it by.
    doc.GetIntercom(25)->SetTypeFlag(ASSIGN_RY, OBJF_INCLUDED, true);

    // Here the value comes before the mask, while SetAllObjectFlags takes the mask first.
    doc.SetObjectFlags(OBJ_TRUNK, false, OBJF_INCLUDED);
    QVERIFY(!doc.GetTrunk(0)->HasFlags(OBJF_INCLUDED));
    QVERIFY(doc.GetGroup(0)->HasFlags(OBJF_INCLUDED));

    doc.SetAllObjectFlags(OBJF_INCLUDED, false);
    QVERIFY(!doc.GetIntercom(20)->HasFlags(OBJF_INCLUDED));
    QVERIFY(!doc.IsAlphaCategoryIncluded(20, ASSIGN_IFBSL));
    QVERIFY(doc.IsAlphaCategoryIncluded(25, ASSIGN_RY));
    // Unknown kinds and intercoms are ignored.
    doc.SetObjectFlags(9, true, OBJF_INCLUDED);
    QVERIFY(!doc.IsAlphaCategoryIncluded(-1, 0));
    QVERIFY(!doc.IsAlphaCategoryIncluded(40, 0));
}

void TestDocument::alphaCategoryFlagsOnlyForVisibleIntercoms()
{
    vm::test::CScopedFakeUi ui;
    theSettings().VisibleIntercoms = 10;
    CVelmorantDoc doc(vm::test::AppState());
    QVERIFY(doc.CreateDefaultSetup());
    // With 10 visible intercoms, 9 is the last index accepted and 12 is ignored. Types run from 0
    // to 7, so 8 and -1 are ignored as well.
    doc.SetAlphaCategoryFlags(9, ASSIGN_ISO, OBJF_INCLUDED, true);
    doc.SetAlphaCategoryFlags(12, ASSIGN_ISO, OBJF_INCLUDED, true);
    doc.SetAlphaCategoryFlags(9, 8, OBJF_INCLUDED, true);
    doc.SetAlphaCategoryFlags(9, -1, OBJF_INCLUDED, true);
    QVERIFY(doc.IsAlphaCategoryIncluded(9, ASSIGN_ISO));
    QVERIFY(!doc.IsAlphaCategoryIncluded(12, ASSIGN_ISO));
    // The other seven type words must stay 0; a bad type index that landed in a neighbouring word
    // would show here.
    for (int nType = 0; nType < 8; ++nType) {
        if (nType != ASSIGN_ISO)
            QCOMPARE(doc.GetIntercom(9)->GetTypeFlags(nType), 0u);
    }
}

void TestDocument::markObjects()
{
    vm::test::CScopedFakeUi ui;
    CVelmorantDoc doc(vm::test::AppState());
    QVERIFY(doc.CreateDefaultSetup());
    doc.GetTrunk(3)->SetAllModified();
    doc.GetGroup(2)->SetFlags(OBJF_INCLUDED, true);
    doc.GetIntercom(30)->SetTypeFlag(ASSIGN_UR, OBJF_INCLUDED, true);

    // An object is marked when it has any bit of the first mask: trunk 3 qualifies by being
    // modified and group 2 by being included. Trunk 4 and the options have neither.
    doc.MarkAllObjects(OBJF_MODIFIED | OBJF_INCLUDED, OBJF_PARTIAL_SAVE);
    QVERIFY(doc.GetTrunk(3)->HasFlags(OBJF_PARTIAL_SAVE));
    QVERIFY(!doc.GetTrunk(4)->HasFlags(OBJF_PARTIAL_SAVE));
    QVERIFY(doc.GetGroup(2)->HasFlags(OBJF_PARTIAL_SAVE));
    QVERIFY(!doc.GetOptions()->HasFlags(OBJF_PARTIAL_SAVE));
    // The alpha marks cover every intercom, not only the visible ones.
    QVERIFY((doc.GetIntercom(30)->GetTypeFlags(ASSIGN_UR) & OBJF_PARTIAL_SAVE) != 0);
    QCOMPARE(doc.GetIntercom(30)->GetTypeFlags(ASSIGN_PP), 0u);

    doc.SetObjectFlags(OBJ_OPTIONS, true, OBJF_INCLUDED);
    doc.MarkObjects(OBJ_OPTIONS, OBJF_INCLUDED, OBJF_PARTIAL_SAVE);
    QVERIFY(doc.GetOptions()->HasFlags(OBJF_PARTIAL_SAVE));
}

void TestDocument::intercomCombo_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("all");
    QTest::addColumn<bool>("any");
    QTest::addColumn<int>("select");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("data");
    QTest::addColumn<int>("row");

    // The expected order ignores case; a plain character comparison would put Bravo before alpha.
    const QStringList names{"alpha", "Bravo", "charlie"};
    // The data is the intercom index, with -1 for the All and Any rows and -2 for the Selected
    // row. The row column names the position whose data equals the wanted selection.
    const QList<int> ids{4, 0, 2};
    QTest::newRow("names only") << false << false << false << 2 << names << ids << 2;
    QTest::newRow("selected and all")
        << true << true << false << -2 << (QStringList{"All Intercoms", "Selected Intercoms"} + names)
        << (QList<int>{-1, -2} + ids) << 1;
    QTest::newRow("all wins over any")
        << false << true << true << -1 << (QStringList{"All Intercoms"} + names) << (QList<int>{-1} + ids)
        << 0;
    // Index 0 is Bravo, second by name, and the Any row in front moves it to row 2.
    QTest::newRow("any") << false << false << true << 0 << (QStringList{"Any Intercom"} + names)
                         << (QList<int>{-1} + ids) << 2;
    // No row carries 7, so nothing is selected and the result is -1.
    QTest::newRow("selected only") << true << false << false << 7
                                   << (QStringList{"Selected Intercoms"} + names) << (QList<int>{-2} + ids)
                                   << -1;
}

void TestDocument::intercomCombo()
{
    QFETCH(bool, selected);
    QFETCH(bool, all);
    QFETCH(bool, any);
    QFETCH(int, select);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, data);
    QFETCH(int, row);
    vm::test::CScopedFakeUi ui;
    CVelmorantDoc doc(vm::test::AppState());
    QVERIFY(doc.CreateDefaultSetup());
    // Names at the current length of 8; intercom 1 has only a name of another length.
    theKeyvaroConfig().SetFlags(CKeyvaroConfig::NewKeyvaro);
    theKeyvaroConfig().SetAlphaSize(8);
    QVERIFY(doc.SetIntercomName(true, 8, QStringLiteral("Bravo"), 0));
    QVERIFY(doc.SetIntercomName(true, 4, QStringLiteral("XRAY"), 1));
    QVERIFY(doc.SetIntercomName(true, 8, QStringLiteral("charlie"), 2));
    QVERIFY(doc.SetIntercomName(true, 8, QStringLiteral("alpha"), 4));

    const FillRows fill = doc.FillIntercomCombo(selected, all, any, select);
    QCOMPARE(Texts(fill), texts);
    QCOMPARE(Data(fill), data);
    QCOMPARE(fill.select, row);
}

void TestDocument::intercomComboSortedByNumber()
{
    vm::test::CScopedFakeUi ui;
    theSettings().SortIntercomsByIntercomNumber = true;
    CVelmorantDoc doc(vm::test::AppState());
    QVERIFY(doc.CreateDefaultSetup());
    QVERIFY(doc.SetIntercomName(true, 4, QStringLiteral("ZZ"), 1));
    QVERIFY(doc.SetIntercomName(true, 4, QStringLiteral("AA"), 5));
    const FillRows fill = doc.FillIntercomCombo(false, true, false, 5);
    // By name AA would come first; by number ZZ, intercom 1, leads. The All row stays on top,
    // which puts intercom 5 on row 2.
    QCOMPARE(Texts(fill), (QStringList{"All Intercoms", "ZZ", "AA"}));
    QCOMPARE(Data(fill), (QList<int>{-1, 1, 5}));
    QCOMPARE(fill.select, 2);
}

void TestDocument::intercomComboVisibleLimit()
{
    vm::test::CScopedFakeUi ui;
    theSettings().VisibleIntercoms = 10;
    CVelmorantDoc doc(vm::test::AppState());
    QVERIFY(doc.CreateDefaultSetup());
    // Two digits, as in I07, make name order equal to number order, so the tenth row must be
    // intercom 9. Without the zero, I10 would sort before I2.
    for (int i = 0; i < 31; ++i)
        QVERIFY(doc.SetIntercomName(true, 4, QStringLiteral("I%1").arg(i, 2, 10, QLatin1Char('0')), i));
    const FillRows combo = doc.FillIntercomCombo(false, false, false, -1);
    QCOMPARE(combo.rows.size(), std::size_t{10});
    QCOMPARE(combo.rows.back().data, 9);
    QCOMPARE(doc.FillIntercomList(false).rows.size(), std::size_t{10});
    // A configuration of fewer intercoms than visible ones limits the lists too.
    theKeyvaroConfig().SetNumIntercoms(3);
    QCOMPARE(doc.FillIntercomCombo(false, false, false, -1).rows.size(), std::size_t{3});
}

void TestDocument::intercomList()
{
    vm::test::CScopedFakeUi ui;
    CVelmorantDoc doc(vm::test::AppState());
    QVERIFY(doc.CreateDefaultSetup());
    // The trailing space is padding that must not show: the list gives MIX.
    QVERIFY(doc.SetIntercomName(true, 4, QStringLiteral("MIX "), 3));
    QVERIFY(doc.SetIntercomName(true, 4, QStringLiteral("CAM"), 7));
    FillRows fill = doc.FillIntercomList(true);
    QCOMPARE(fill.column, QStringLiteral("Icom"));
    QCOMPARE(Texts(fill), (QStringList{"All Intercoms", "CAM", "MIX"}));
    QCOMPARE(Data(fill), (QList<int>{-1, 7, 3}));
    fill = doc.FillIntercomList(false);
    QCOMPARE(Data(fill), (QList<int>{7, 3}));
}

void TestDocument::trunkList()
{
    vm::test::CScopedFakeUi ui;
    theSettings().VisibleTrunks = 10;
    CVelmorantDoc doc(vm::test::AppState());
    QVERIFY(doc.CreateDefaultSetup());
    const FillRows fill = doc.FillTrunkList();
    QCOMPARE(fill.column, QStringLiteral("Trunk"));
    QCOMPARE(fill.rows.size(), std::size_t{10});
    QCOMPARE(fill.rows.front().text, QStringLiteral("Trunk #1"));
    // The text counts from 1 and the data from 0, so Trunk #10 carries 9.
    QCOMPARE(fill.rows.back().text, QStringLiteral("Trunk #10"));
    QCOMPARE(fill.rows.back().data, 9);
    theKeyvaroConfig().SetNumTrunks(4);
    QCOMPARE(doc.FillTrunkList().rows.size(), std::size_t{4});
}

void TestDocument::typeList_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("capabilities");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("data");
    const QStringList basic{"PP", "PL", "IFB", "SL", "RY", "ISO"};
    const QList<int> basicTypes{0, 1, 2, 3, 4, 5};
    QTest::newRow("neither") << 0 << 0 << false << basic << basicTypes;
    QTest::newRow("neither, all") << 0 << 0 << true << (QStringList{"All Types"} + basic)
                                  << (QList<int>{-1} + basicTypes);
    // UR depends on the flags word and IFBSL on the capabilities word, which is why the rows pass
    // the two separately.
    QTest::newRow("new Keyvaro") << int{CKeyvaroConfig::NewKeyvaro} << 0 << false
                                 << (basic + QStringList{"UR"}) << (basicTypes + QList<int>{6});
    // IFBSL keeps type 7 even where UR is absent, so row 6 carries 7 and the row number cannot
    // stand in for the type.
    QTest::newRow("IFBSL") << 0 << int{CKeyvaroConfig::IFBSLSupport} << false
                           << (basic + QStringList{"IFBSL"}) << (basicTypes + QList<int>{7});
    QTest::newRow("both") << int{CKeyvaroConfig::NewKeyvaro} << int{CKeyvaroConfig::IFBSLSupport} << true
                          << (QStringList{"All Types"} + basic + QStringList{"UR", "IFBSL"})
                          << (QList<int>{-1} + basicTypes + QList<int>{6, 7});
}

void TestDocument::typeList()
{
    QFETCH(int, flags);
    QFETCH(int, capabilities);
    QFETCH(bool, all);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, data);
    theKeyvaroConfig().SetFlags(static_cast<std::uint16_t>(flags));
    theKeyvaroConfig().SetCapabilities(static_cast<std::uint32_t>(capabilities));
    // No setup is created: the types come from the configuration alone.
    CVelmorantDoc doc(vm::test::AppState());
    const FillRows fill = doc.FillTypeList(all);
    QCOMPARE(fill.column, QStringLiteral("Type"));
    QCOMPARE(Texts(fill), texts);
    QCOMPARE(Data(fill), data);
}

VM_TEST_MAIN(TestDocument)
#include "tst_document.moc"
