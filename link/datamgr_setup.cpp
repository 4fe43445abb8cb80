// The replies that carry setup data and live status into the document. Every value goes through
// the document's setters as a value from the Keyvaro, so a field with an unsent edit keeps it, and
// only items the current setup holds are written.
#include "link/datamgr.h"

#include "link/catalogue/groupmsgs.h"
#include "link/catalogue/icommsgs.h"
#include "link/catalogue/inspectmsgs.h"
#include "link/catalogue/msgforms.h"
#include "link/catalogue/namemsgs.h"
#include "link/catalogue/optionmsgs.h"
#include "link/catalogue/portmsgs.h"
#include "link/catalogue/trunkmsgs.h"
#include "link/msgtypes.h"
#include "model/keyvaroconfig.h"
#include "model/objspec.h"
#include "model/options.h"
#include "model/velmorantdoc.h"

#include <algorithm>

namespace {

// Items start to start + n - 1, clipped to what the setup holds.
int EndOf(int start, std::size_t n, int held)
{
    // The end is exclusive. With start 6, n 4 and held 8 it is min(10, 8) = 8, so a caller writes
    // items 6 and 7 and drops the last two. A start at or past held gives an end no greater than
    // start, and the caller's loop does not run.
    return std::min(start + static_cast<int>(n), held);
}

// The status code that marks a unit's own link as the live one.
constexpr int kOwnLinkStatusCode = 13;

// The largest allocation time-out in minutes that the options record holds.
constexpr int kMaxStoredMinutes = 0xFF;

} // namespace

// A reply that cannot be read leaves the document untouched. Otherwise the setters' results are
// gathered with |=, which unlike || still calls each setter after one has reported a change, and a
// single hint goes out for the whole run of trunks.
void CKYDataMgr::OnTrunkDefs(CVelmorantDoc* doc, const CDualMessage& pair)
{
    KYTrunkDefsReply reply;
    if (!doc || !ReadTrunkDefsReply(pair.GetRequest(), pair.GetReply(), reply))
        return;
    bool changed = false;
    const int end = EndOf(reply.Start, reply.Defs.size(), doc->GetObjectCount(OBJ_TRUNK));
    for (int trunk = reply.Start; trunk < end; ++trunk) {
        const KYTrunkDef& def = reply.Defs[static_cast<std::size_t>(trunk - reply.Start)];
        // The last argument chooses the end of the trunk: true for the first, false for the
        // second. The false before the trunk number marks the value as the Keyvaro's and not a
        // user's edit.
        changed |= doc->SetTrunkEnd(def.End1, false, trunk, true);
        changed |= doc->SetTrunkEnd(def.End2, false, trunk, false);
        changed |= doc->SetTrunkFixedAssign(def.Fixed1, false, trunk, true);
        changed |= doc->SetTrunkFixedAssign(def.Fixed2, false, trunk, false);
        changed |= doc->SetTrunkFixed(def.Fixed ? 1 : 0, false, trunk);
        changed |= doc->SetTrunkCascadable(def.Cascadable ? 1 : 0, false, trunk);
    }
    if (changed)
        Hint(doc, MT_GET_TRUNK_DEFS);
}

void CKYDataMgr::OnTrunkStatus(CVelmorantDoc* doc, const CDualMessage& pair)
{
    KYTrunkStatusReply reply;
    if (!doc || !ReadTrunkStatusReply(pair.GetRequest(), pair.GetReply(), reply))
        return;
    bool changed = false;
    const int end = EndOf(reply.Start, reply.States.size(), doc->GetObjectCount(OBJ_TRUNK));
    // States is indexed from the start of the run, not by trunk number: with Start 4, trunk 6
    // takes States[2].
    for (int trunk = reply.Start; trunk < end; ++trunk)
        changed |= doc->SetTrunkState(trunk, reply.States[static_cast<std::size_t>(trunk - reply.Start)]);
    if (changed)
        Hint(doc, MT_GET_TRUNK_STATUS);
}

// Handles one trunk, not a run. The trunk number is taken from the request, while the reply
// supplies the inspect data, so both must be readable before anything is stored.
void CKYDataMgr::OnTrunkInspect(CVelmorantDoc* doc, const CDualMessage& pair)
{
    int trunk = -1;
    CInspect inspect;
    if (!doc || !ReadTrunkInspectRequest(pair.GetRequest(), trunk) ||
        !ReadTrunkInspectReply(pair.GetRequest(), pair.GetReply(), inspect))
        return;
    if (doc->SetTrunkInspect(trunk, inspect))
        Hint(doc, MT_GET_TRUNK_INSPECT);
}

void CKYDataMgr::OnTrunkSummary(CVelmorantDoc* doc, const CDualMessage& pair)
{
    KYSummaryReply reply;
    // The form follows the configuration: a reply of the other form is not this Keyvaro's.
    if (!doc || pair.GetReply().GetType() != TrunkSummaryType(theKeyvaroConfig()) ||
        !ReadTrunkSummaryReply(pair.GetRequest(), pair.GetReply(), reply))
        return;
    bool changed = false;
    const int intercoms = doc->GetObjectCount(OBJ_INTERCOM);
    // With 8 intercoms, indexes 0 to 7 go to the document, while 8 or -1 takes the other branch.
    // The intercom count must therefore come from the current setup, as it decides who owns the
    // summary.
    if (reply.Index >= 0 && reply.Index < intercoms) {
        // The summary of one intercom is kept by that intercom: its counters towards each other.
        for (int i = 0; i < kSummaryEntries; ++i)
            changed |= doc->SetIntercomSummary(reply.Index, i, reply.Entries[static_cast<std::size_t>(i)]);
    } else {
        // The entry past the intercoms (or a negative one) is the Keyvaro's own, kept with the
        // configuration where the summary screen reads it.
        CKeyvaroConfig& config = theKeyvaroConfig();
        for (int i = 0; i < kSummaryEntries; ++i) {
            const CSummary& entry = reply.Entries[static_cast<std::size_t>(i)];
            // An equal entry is skipped before SetSummary is reached, so a repeated poll with the
            // same counters raises no hint.
            if (!(config.GetSummary(i) == entry))
                changed |= config.SetSummary(i, entry);
        }
    }
    // The hint carries the type of the reply itself because the summary comes in more than one
    // form; the check at the top has already matched it to the configuration.
    if (changed)
        Hint(doc, static_cast<int>(pair.GetReply().GetType()));
}

// Names arrive for a selection that may take several replies. Intercom names go to the intercoms;
// other categories become alphas keyed by intercom, type and index, and the reply that ends the
// selection also trims the leftovers.
void CKYDataMgr::OnNames(CVelmorantDoc* doc, const CDualMessage& pair)
{
    KYNamesReply reply;
    if (!doc || !ReadNamesReply(pair.GetRequest(), pair.GetReply(), reply))
        return;
    const KYNameSelector& selector = reply.Request.Selector;
    // The size code must lie from NAMESIZE_OLD4 to NAMESIZE_WIDE, and the wide size is accepted
    // only if the configuration has Unicode support. Otherwise the whole reply is dropped before a
    // name is written.
    if (selector.SizeCode < NAMESIZE_OLD4 || selector.SizeCode > NAMESIZE_WIDE ||
        (selector.SizeCode == NAMESIZE_WIDE && !theKeyvaroConfig().HasFlag(CKeyvaroConfig::UnicodeSupport)))
        return;

    bool changed = false;
    // The bound here is the Keyvaro's total, not the setup's count. Start 20 with 10 names and a
    // total of 25 gives end 25; if the setup holds 22 intercoms, the intercom branch clips again
    // and writes only 20 and 21.
    const int end = EndOf(selector.Start, static_cast<std::size_t>(reply.Names.size()), reply.Total);
    if (reply.IsIntercomNames()) {
        const int intercoms = doc->GetObjectCount(OBJ_INTERCOM);
        for (int i = selector.Start; i < std::min(end, intercoms); ++i)
            changed |= doc->SetIntercomName(false, reply.NameLength(), reply.Names.at(i - selector.Start), i);
    } else {
        const int type = reply.AlphaCategory();
        if (type < 0)
            return;
        const auto intercom = static_cast<std::uint8_t>(reply.Request.Intercom);
        // Alphas are bounded by the total alone. Since valid indexes stop at total - 1, the
        // trimming below starts at the total itself: with 25, index 24 stays. It follows the loop
        // and does not depend on it, so a last reply that writes no names still trims.
        for (int i = selector.Start; i < end; ++i) {
            const CAssign key(intercom, static_cast<std::uint8_t>(type), static_cast<std::uint16_t>(i));
            changed |= doc->SetAlpha(key, reply.Names.at(i - selector.Start));
        }
        // The Keyvaro holds no more of them: what the setup has beyond its total goes.
        if (reply.EndsSelection())
            changed |= doc->DeleteAlphasFrom(
                CAssign(intercom, static_cast<std::uint8_t>(type), static_cast<std::uint16_t>(reply.Total)));
    }
    if (changed)
        Hint(doc, MT_GET_NAMES, selector.Category);
}

void CKYDataMgr::OnIcomValues(CVelmorantDoc* doc, const CDualMessage& pair)
{
    const std::uint32_t type = pair.GetReply().GetType();
    KYIcomValuesReply reply;
    // This one flag picks both the reader and the setter, so the two cannot disagree; a type other
    // than the baud one is read as com port values.
    const bool baud = type == MT_GET_ICOM_BAUD;
    if (!doc || !(baud ? ReadIcomBaudReply(pair.GetRequest(), pair.GetReply(), reply)
                       : ReadIcomPortReply(pair.GetRequest(), pair.GetReply(), reply)))
        return;
    bool changed = false;
    const int end = EndOf(reply.Start, reply.Values.size(), doc->GetObjectCount(OBJ_INTERCOM));
    for (int i = reply.Start; i < end; ++i) {
        const int value = reply.Values[static_cast<std::size_t>(i - reply.Start)];
        changed |=
            baud ? doc->SetIntercomBaudRate(value, false, i) : doc->SetIntercomComPort(value, false, i);
    }
    if (changed)
        Hint(doc, static_cast<int>(type));
}

void CKYDataMgr::OnIcomGroups(CVelmorantDoc* doc, const CDualMessage& pair)
{
    KYGroupsReply reply;
    if (!doc || !ReadIcomGroupsReply(pair.GetRequest(), pair.GetReply(), reply))
        return;
    bool changed = false;
    const int end = EndOf(reply.Start, reply.Groups.size(), doc->GetObjectCount(OBJ_GROUP));
    for (int g = reply.Start; g < end; ++g) {
        const KYGroupEntry& entry = reply.Groups[static_cast<std::size_t>(g - reply.Start)];
        changed |= doc->SetGroupName(false, g, entry.Name);
        // Members go through a merge instead of a plain set like the name above, and either one
        // changing is enough for the hint.
        changed |= doc->MergeGroupMembers(g, entry.Members);
    }
    if (changed)
        Hint(doc, MT_GET_ICOM_GROUPS);
}

void CKYDataMgr::OnIcomStatusExt(CVelmorantDoc* doc, const CDualMessage& pair)
{
    KYIcomStatusExt status;
    // The intercom number comes from the reply and is used as an index below, so it is checked at
    // both ends; one outside the setup drops the whole status.
    if (!doc || !ReadIcomStatusExtReply(pair.GetRequest(), pair.GetReply(), status) || status.Intercom < 0 ||
        status.Intercom >= doc->GetObjectCount(OBJ_INTERCOM))
        return;
    const int i = status.Intercom;
    bool changed = doc->SetIntercomStatusFlags(i, status.Flags);
    changed |= doc->SetIntercomStatusCode(i, status.Code);
    changed |= doc->SetIntercomStatusValue(i, status.Value);
    changed |= doc->SetIntercomStatusPair(i, status.Value1, status.Value2);
    changed |= doc->SetIntercomStatusText(i, status.Text);
    if (changed)
        Hint(doc, MT_GET_ICOM_STATUS_EXT);
}

// Intercom ports come as a run with one entry per intercom; any other port class uses the first
// entry alone, stored at index 0. An empty list is turned away first, because front() on an empty
// container is undefined.
void CKYDataMgr::OnPortStatus(CVelmorantDoc* doc, const CDualMessage& pair)
{
    KYPortStatusReply reply;
    if (!doc || !ReadPortStatusReply(pair.GetRequest(), pair.GetReply(), reply) || reply.Stats.empty())
        return;
    const int portClass = reply.Request.PortClass;
    bool changed = false;
    if (portClass == PORTCLASS_INTERCOMS) {
        const int start = reply.Request.Start;
        const int end = EndOf(start, reply.Stats.size(), doc->GetObjectCount(OBJ_INTERCOM));
        for (int i = start; i < end; ++i)
            changed |= doc->SetCommStatus(i, portClass, reply.Stats[static_cast<std::size_t>(i - start)]);
    } else {
        const CCommStat& stat = reply.Stats.front();
        changed = doc->SetCommStatus(0, portClass, stat);
        if (portClass == PORTCLASS_STANDBY) {
            // The standby answering means the active unit's own link is the live one.
            CCommStat own = stat;
            // The change is made on a copy, so the standby's entry keeps what was received. The
            // active entry takes over the remaining fields from the standby's and differs only in
            // these two.
            own.OK = 1;
            own.TypeCode = kOwnLinkStatusCode;
            changed |= doc->SetCommStatus(0, PORTCLASS_ACTIVE, own);
        }
    }
    if (changed)
        Hint(doc, MT_GET_PORT_STATUS);
}

// Splits by port class as OnPortStatus does, with the same need for a non-empty list, but the
// standby's errors are not carried over to the active unit.
void CKYDataMgr::OnPortErrors(CVelmorantDoc* doc, const CDualMessage& pair)
{
    KYPortErrorsReply reply;
    if (!doc || !ReadPortErrorsReply(pair.GetRequest(), pair.GetReply(), reply) || reply.Errors.empty())
        return;
    const int portClass = reply.Request.PortClass;
    bool changed = false;
    if (portClass == PORTCLASS_INTERCOMS) {
        const int start = reply.Request.Start;
        const int end = EndOf(start, reply.Errors.size(), doc->GetObjectCount(OBJ_INTERCOM));
        for (int i = start; i < end; ++i)
            changed |= doc->SetCommErrors(i, portClass, reply.Errors[static_cast<std::size_t>(i - start)]);
    } else {
        changed = doc->SetCommErrors(0, portClass, reply.Errors.front());
    }
    if (changed)
        Hint(doc, MT_GET_PORT_ERRORS);
}

void CKYDataMgr::OnOptions0(CVelmorantDoc* doc, const CMessage& reply)
{
    int timeout = 0;
    if (!doc || !ReadOptions0Reply(reply, timeout))
        return;
    // The setup keeps minutes in one byte: a larger count would be saved as another time-out.
    if (!COptions::IsSecondsMode() && timeout > kMaxStoredMinutes)
        return;
    // In minutes mode 255 gets here, while 300 has been dropped, since its low byte alone would
    // read as 44. In seconds mode that limit is not applied.
    if (doc->SetAllocationTimeout(timeout, false))
        Hint(doc, static_cast<int>(reply.GetType()));
}

void CKYDataMgr::OnOptionFlag(CVelmorantDoc* doc, const CMessage& reply)
{
    int block = 0;
    bool value = false;
    if (!doc || !ReadOptionFlagReply(reply, block, value))
        return;
    const int flag = value ? 1 : 0;
    bool changed = false;
    // The block number read from the reply selects the option. An unknown block leaves changed
    // false, so nothing is written and no hint goes out.
    switch (block) {
    case 1:
        changed = doc->SetAutoClearAllocations(flag, false);
        break;
    case 2:
        changed = doc->SetDynamicAllocationMode(flag, false);
        break;
    case 3:
        changed = doc->SetWaitForTalkKeyMode(flag, false);
        break;
    default:
        break;
    }
    if (changed)
        Hint(doc, static_cast<int>(reply.GetType()));
}
