/*
 * Builds a known setup in a document for tests of editing, and turns a document into text that can
 * be compared. BuildEditFixture() first resets the settings and the Keyvaro configuration and
 * applies the flags to them, then lays names, alphas and trunks over the default setup and clears
 * the modified marks. A test can take a Snapshot() before and after an edit and compare the lines,
 * or ask DescribeField() for one field. Settings, configuration and mode are shared by the whole
 * program, so each build replaces what an earlier test left there.
 */
#include "model/support/editfixture.h"

#include "common/teststate.h"
#include "model/assignment.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "platform/appstate.h"
#include "platform/settings.h"

namespace vm::test {
namespace {

// Snapshot() covers the first entries up to these counts. The fixture's own trunks (up to 6) and
// intercoms (up to 3) lie inside; an edit beyond them does not show.
constexpr int kSnapshotTrunks = 8;
constexpr int kSnapshotIntercoms = 8;
constexpr int kSnapshotGroups = 3;

void NameIntercom(CVelmorantDoc& doc, int nIntercom, const QString& name)
{
    // The same text goes into all four name lengths, so it should fit the shortest, four
    // characters.
    for (const int nLength : {4, 6, 8, 16})
        doc.SetIntercomName(false, nLength, name, nIntercom);
}

void SetTrunk(CVelmorantDoc& doc, int nTrunk, const CAssign& end1, const CAssign& end2,
              const CAssign& fixed1 = CAssign(), const CAssign& fixed2 = CAssign(), int nCascadable = 0)
{
    doc.SetTrunkEnd(end1, false, nTrunk, true);
    doc.SetTrunkEnd(end2, false, nTrunk, false);
    doc.SetTrunkFixedAssign(fixed1, false, nTrunk, true);
    doc.SetTrunkFixedAssign(fixed2, false, nTrunk, false);
    // One valid fixed assignment is enough to set the flag, so it cannot disagree with the two
    // assignments stored above.
    doc.SetTrunkFixed(fixed1.IsValid() || fixed2.IsValid() ? 1 : 0, false, nTrunk);
    doc.SetTrunkCascadable(nCascadable, false, nTrunk);
}

QString Hex(std::uint32_t value)
{
    return QString::number(value, 16);
}

} // namespace

void BuildEditFixture(CVelmorantDoc& doc, int flags)
{
    // Starts from fresh settings, so that nothing but the flags of this call decides the options
    // below.
    theSettings() = CSettings();
    CSettings& settings = theSettings();
    settings.AllowEntryOfNamelessIntercoms = (flags & FIX_NAMELESS) != 0;
    settings.AllowEntryOfResourcesWithoutAlphas = (flags & FIX_NO_ALPHAS_OK) != 0;
    settings.AllowKatakanaAlphas = (flags & FIX_KATAKANA) != 0;
    settings.LimitKatakanaAlphas = (flags & FIX_LIMIT_KATAKANA) != 0;
    settings.AllocInSeconds = (flags & FIX_SECONDS) != 0;
    theKeyvaroConfig() = CKeyvaroConfig();
    CKeyvaroConfig& config = theKeyvaroConfig();
    config.SetNumTrunks(16);
    if (flags & FIX_SECONDS)
        config.SetCapabilities(CKeyvaroConfig::MinSecTimeout);
    if (flags & FIX_NO_COM_PORTS)
        config.SetComPortRange(5, 4);
    vm::test::AppState().SetMode((flags & FIX_ONLINE) ? MODE_ONLINE : MODE_FILE);

    // Comes before the entries below, which are laid over the default setup. Intercom 2 gets no
    // name here and keeps its default.
    doc.CreateDefaultSetup();
    NameIntercom(doc, 0, QStringLiteral("ALFA"));
    NameIntercom(doc, 1, QStringLiteral("BETA"));
    NameIntercom(doc, 3, QStringLiteral("DELT"));
    doc.SetIntercomComPort(4, false, 1);

    // MIC1 and SPARE each stand on two intercoms, so an alpha alone does not tell which resource
    // is meant. Indexes count from 0, hence PL5 at index 4.
    const struct
    {
        CAssign key;
        const char* name;
    } alphas[] = {
        {A(0, ASSIGN_PP, 0), "MIC1"},   {A(1, ASSIGN_PP, 0), "MIC1"}, {A(0, ASSIGN_PP, 1), "MIC2"},
        {A(0, ASSIGN_PP, 2), "MIC3"},   {A(0, ASSIGN_PP, 7), "P8"},   {A(0, ASSIGN_PP, 10), "SPARE"},
        {A(3, ASSIGN_PP, 10), "SPARE"}, {A(0, ASSIGN_PL, 0), "PL1"},  {A(0, ASSIGN_PL, 4), "PL5"},
        {A(1, ASSIGN_PL, 1), "PL2"},    {A(1, ASSIGN_PL, 3), "PL4"},  {A(1, ASSIGN_SL, 2), "SL3"},
        {A(3, ASSIGN_PP, 2), "DALPHA"}, {A(3, ASSIGN_PL, 4), "DPL5"},
    };
    for (const auto& alpha : alphas)
        doc.SetAlpha(alpha.key, QString::fromLatin1(alpha.name));

    // Each trunk is a different case: 0 has two plain ends, 1 an end 2 with an intercom but no
    // type or index, 3 a fixed end 1 and the cascadable flag, 4 a fixed end 1 alone, 5 no end 1,
    // and 6 both ends fixed. Trunk 2 is left at its default.
    SetTrunk(doc, 0, A(0, ASSIGN_PP, 0), A(1, ASSIGN_PP, 0));
    SetTrunk(doc, 1, A(0, ASSIGN_PP, 1), A(3, CAssign::NO_TYPE, CAssign::NO_INDEX));
    SetTrunk(doc, 3, A(0, ASSIGN_PP, 5), A(1, ASSIGN_PP, 5), A(0, ASSIGN_PL, 4), CAssign(), 1);
    SetTrunk(doc, 4, A(0, ASSIGN_PP, 6), A(1, ASSIGN_PP, 6), A(0, ASSIGN_PP, 7));
    SetTrunk(doc, 5, CAssign(), A(3, ASSIGN_PP, 1));
    SetTrunk(doc, 6, A(0, ASSIGN_PP, 8), A(1, ASSIGN_PP, 8), A(0, ASSIGN_PL, 0), A(1, ASSIGN_PL, 1));
    // The setters above may leave modified marks. Cleared last, so that marks seen later come from
    // the test's own edits.
    doc.ClearAllModified();
}

QString DescribeField(const CVelmorantDoc& doc, const CObjSpec& spec)
{
    // The range test needs the trunk's end and fixed assignment fields to be consecutive, from
    // FLD_TRUNK_END1 to FLD_TRUNK_FIXED_ASSIGN2. Other fields give their cell text.
    if (spec.m_nKind != OBJ_TRUNK || spec.m_nField < FLD_TRUNK_END1 ||
        spec.m_nField > FLD_TRUNK_FIXED_ASSIGN2)
        return doc.GetCellText(spec);
    const CAssign a = CAssign::FromKey(doc.GetFieldValue(spec));
    if (a.IsNone())
        return QStringLiteral("none");
    const QString assignment = FormatAssignment(a);
    // Intercoms are shown from 1, so intercom 1 gives "2/" and then the assignment. A part that is
    // out of range or has no text becomes "-".
    return (a.GetIntercom() < CAssign::NUM_INTERCOMS ? QString::number(a.GetIntercom() + 1)
                                                     : QStringLiteral("-")) +
           QLatin1Char('/') + (assignment.isEmpty() ? QStringLiteral("-") : assignment);
}

QStringList Snapshot(const CVelmorantDoc& doc)
{
    QStringList lines;
    for (int t = 0; t < kSnapshotTrunks; ++t) {
        // Assignments are written as raw keys in hex, so a change shows even where the displayed
        // text would be the same.
        lines.append(QStringLiteral("trunk %1: %2 %3 fixed %4 %5 flags %6 %7 marks %8")
                         .arg(t)
                         .arg(Hex(doc.GetTrunkEnd(t, true)->GetKey()),
                              Hex(doc.GetTrunkEnd(t, false)->GetKey()),
                              Hex(doc.GetTrunkFixedAssign(t, true)->GetKey()),
                              Hex(doc.GetTrunkFixedAssign(t, false)->GetKey()))
                         .arg(doc.GetTrunkFixed(t))
                         .arg(doc.GetTrunkCascadable(t))
                         .arg(Hex(doc.GetTrunk(t)->GetFlags())));
    }
    for (int i = 0; i < kSnapshotIntercoms; ++i) {
        lines.append(
            QStringLiteral("intercom %1: [%2] [%3] [%4] [%5] port %6 baud %7 marks %8")
                .arg(i)
                .arg(doc.GetIntercomName(i, 4, false, false), doc.GetIntercomName(i, 6, false, false),
                     doc.GetIntercomName(i, 8, false, false), doc.GetIntercomName(i, 16, false, false))
                .arg(doc.GetIntercomComPort(i))
                .arg(doc.GetIntercomBaudRate(i))
                .arg(Hex(doc.GetIntercom(i)->GetFlags())));
    }
    for (int g = 0; g < kSnapshotGroups; ++g) {
        const CGroup* pGroup = doc.GetGroup(g);
        // The name's mark, the mask of changed members and the flags are written separately, so a
        // wrong mark shows even when name and members are right.
        lines.append(QStringLiteral("group %1: [%2] %3 marks %4 %5 %6")
                         .arg(g)
                         .arg(doc.GetGroupName(g, false), Hex(doc.GetGroupMembers(g)))
                         .arg(pGroup->IsNameModified())
                         .arg(Hex(pGroup->GetMemberModifiedMask()), Hex(pGroup->GetFlags())));
    }
    lines.append(QStringLiteral("options: %1 %2 %3 %4 marks %5")
                     .arg(doc.GetAllocationTimeout())
                     .arg(doc.GetAutoClearAllocations())
                     .arg(doc.GetDynamicAllocationMode())
                     .arg(doc.GetWaitForTalkKeyMode())
                     .arg(Hex(doc.GetOptions()->GetFlags())));
    return lines;
}

} // namespace vm::test
