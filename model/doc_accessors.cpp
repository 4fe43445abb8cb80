// Typed access to single fields of the setup objects, for the edit appliers and the reply handlers.

#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "model/versioninfo.h"
#include "platform/text.h"

namespace {

const CAssign kNoAssign;
const CInspect kNoInspect;

// Stores a value of a field with a modified bit under the Keyvaro rule: an edit stores a
// differing value and marks it; a reported value is dropped while the field holds an edit.
template <typename T, typename Get, typename Set>
bool StoreField(CKYObject& object, std::uint32_t bit, const T& value, bool bEdit, Get get, Set set)
{
    // This test comes before the comparison, so a report can neither replace a pending edit nor
    // clear its mark, even when it brings the same value.
    if (!bEdit && object.HasFlags(bit))
        return false;
    // An edit that repeats the held value ends here, so it leaves the field unmarked and returns
    // false.
    if (get() == value)
        return false;
    set(value);
    // Both bits are set together: one names the field, the other marks the object as a whole. A
    // reported value is stored without touching either.
    if (bEdit)
        object.SetFlags(bit | OBJF_MODIFIED, true);
    return true;
}

// The counterpart for data without modified bits. The result tells the caller whether anything
// changed, so an unchanged record need not be written back.
template <typename T> bool StoreIfDifferent(T& target, const T& value)
{
    if (target == value)
        return false;
    target = value;
    return true;
}

} // namespace

// --- Trunks ---

const CAssign* CVelmorantDoc::GetTrunkEnd(int nTrunk, bool bFirst) const
{
    // The pointer leads into the trunk itself, so it shows later changes and must not be kept
    // longer than the trunk lives.
    const CTrunk* pTrunk = GetTrunk(nTrunk);
    return pTrunk ? &pTrunk->GetEnd(bFirst) : &kNoAssign;
}

const CAssign* CVelmorantDoc::GetTrunkFixedAssign(int nTrunk, bool bFirst) const
{
    const CTrunk* pTrunk = GetTrunk(nTrunk);
    return pTrunk ? &pTrunk->GetFixedAssignment(bFirst) : &kNoAssign;
}

int CVelmorantDoc::GetTrunkCascadable(int nTrunk) const
{
    // A missing trunk gives 0, which the caller cannot tell from a stored 0.
    const CTrunk* pTrunk = GetTrunk(nTrunk);
    return pTrunk ? pTrunk->GetCascadable() : 0;
}

int CVelmorantDoc::GetTrunkFixed(int nTrunk) const
{
    const CTrunk* pTrunk = GetTrunk(nTrunk);
    return pTrunk ? pTrunk->GetFixed() : 0;
}

int CVelmorantDoc::IsTrunkInMaintenance(int nTrunk) const
{
    const CTrunk* pTrunk = GetTrunk(nTrunk);
    // The result is the masked state bit, not 0 or 1, so test it against zero. Other state bits
    // may be set beside it.
    return pTrunk ? (pTrunk->GetState() & CTrunk::STATE_MAINTENANCE) : 0;
}

bool CVelmorantDoc::IsTrunkModified(int nTrunk) const
{
    // Unlike the queries below, which test one field's bit, this asks the object for its overall
    // modified state.
    const CTrunk* pTrunk = GetTrunk(nTrunk);
    return pTrunk && pTrunk->IsModified();
}

int CVelmorantDoc::IsTrunkFixedAssignModified(int nTrunk, bool bFirst) const
{
    const CTrunk* pTrunk = GetTrunk(nTrunk);
    // Each fixed assignment has its own bit. The bit comes back unshifted, so callers compare it
    // with zero and not with 1.
    return pTrunk ? static_cast<int>(pTrunk->GetFlags() &
                                     (bFirst ? CTrunk::MOD_FIXED_ASSIGN1 : CTrunk::MOD_FIXED_ASSIGN2))
                  : 0;
}

int CVelmorantDoc::IsTrunkCascadableModified(int nTrunk) const
{
    const CTrunk* pTrunk = GetTrunk(nTrunk);
    return pTrunk ? static_cast<int>(pTrunk->GetFlags() & CTrunk::MOD_CASCADABLE) : 0;
}

int CVelmorantDoc::IsTrunkFixedModified(int nTrunk) const
{
    const CTrunk* pTrunk = GetTrunk(nTrunk);
    return pTrunk ? static_cast<int>(pTrunk->GetFlags() & CTrunk::MOD_FIXED) : 0;
}

bool CVelmorantDoc::SetTrunkEnd(const CAssign& a, bool bEdit, int nTrunk, bool bFirst)
{
    CTrunk* pTrunk = GetTrunk(nTrunk);
    // The two ends have separate bits: while end 1 holds an edit, a report for end 1 is dropped
    // but one for end 2 is still passed on. An edit skips the test and may replace an earlier
    // edit.
    if (!pTrunk || (!bEdit && pTrunk->HasFlags(bFirst ? CTrunk::MOD_END1 : CTrunk::MOD_END2)))
        return false;
    return pTrunk->SetEnd(bFirst, a, bEdit);
}

bool CVelmorantDoc::SetTrunkFixedAssign(const CAssign& a, bool bEdit, int nTrunk, bool bFirst)
{
    CTrunk* pTrunk = GetTrunk(nTrunk);
    // Same rule as for the ends, with the bits of the fixed assignments: only a reported value can
    // be held back by a pending edit.
    if (!pTrunk ||
        (!bEdit && pTrunk->HasFlags(bFirst ? CTrunk::MOD_FIXED_ASSIGN1 : CTrunk::MOD_FIXED_ASSIGN2)))
        return false;
    return pTrunk->SetFixedAssignment(bFirst, a, bEdit);
}

bool CVelmorantDoc::SetTrunkCascadable(int value, bool bEdit, int nTrunk)
{
    CTrunk* pTrunk = GetTrunk(nTrunk);
    // The lambdas let StoreField compare before it writes. They capture the trunk pointer, which
    // is valid because they run within this call.
    return pTrunk &&
           StoreField(
               *pTrunk, CTrunk::MOD_CASCADABLE, value, bEdit, [pTrunk] { return pTrunk->GetCascadable(); },
               [pTrunk](int v) { pTrunk->SetCascadable(v); });
}

bool CVelmorantDoc::SetTrunkFixed(int value, bool bEdit, int nTrunk)
{
    CTrunk* pTrunk = GetTrunk(nTrunk);
    return pTrunk && StoreField(
                         *pTrunk, CTrunk::MOD_FIXED, value, bEdit, [pTrunk] { return pTrunk->GetFixed(); },
                         [pTrunk](int v) { pTrunk->SetFixed(v); });
}

bool CVelmorantDoc::SetTrunkState(int nTrunk, std::uint8_t state)
{
    CTrunk* pTrunk = GetTrunk(nTrunk);
    // The state takes no edit flag and sets no modified bit here. Returning false for an equal
    // state tells the caller that nothing changed.
    if (!pTrunk || pTrunk->GetState() == state)
        return false;
    pTrunk->SetState(state);
    return true;
}

const CInspect* CVelmorantDoc::GetTrunkInspect(int nTrunk) const
{
    const CTrunk* pTrunk = GetTrunk(nTrunk);
    // Like the assignment getters, this never returns null; a missing trunk yields the shared
    // default record.
    return pTrunk ? &pTrunk->GetInspect() : &kNoInspect;
}

bool CVelmorantDoc::HasInspectSecondEnd(int nTrunk) const
{
    const CTrunk* pTrunk = GetTrunk(nTrunk);
    // A trunk number of 0 or more at end B means there is a second end; a negative number means
    // none.
    return pTrunk && pTrunk->GetInspect().EndB.Trunk >= 0;
}

bool CVelmorantDoc::SetTrunkInspect(int nTrunk, const CInspect& insp)
{
    CTrunk* pTrunk = GetTrunk(nTrunk);
    // The whole record is compared and replaced at once, so a difference in one part stores all of
    // it. No modified bit protects inspection data.
    if (!pTrunk || pTrunk->GetInspect() == insp)
        return false;
    pTrunk->SetInspect(insp);
    return true;
}

bool CVelmorantDoc::TrunkUsesIntercom(int nTrunk, int nIntercom) const
{
    const CTrunk* pTrunk = GetTrunk(nTrunk);
    // The range is checked first so that a number outside the configured intercoms never matches,
    // whatever an end happens to hold.
    if (!pTrunk || nIntercom < 0 || nIntercom >= theKeyvaroConfig().GetNumIntercoms())
        return false;
    // One matching end is enough; a trunk with both ends on the same intercom also counts.
    return pTrunk->GetEnd(true).GetIntercom() == nIntercom ||
           pTrunk->GetEnd(false).GetIntercom() == nIntercom;
}

// --- Allocation options ---

int CVelmorantDoc::GetAllocationTimeout() const
{
    // The options getters give 0 when there is no options object, the same answer as for a stored
    // 0.
    const COptions* pOptions = GetOptions();
    return pOptions ? pOptions->GetAllocationTimeout() : 0;
}

int CVelmorantDoc::GetAutoClearAllocations() const
{
    const COptions* pOptions = GetOptions();
    return pOptions ? pOptions->GetAutoClearAllocations() : 0;
}

int CVelmorantDoc::GetDynamicAllocationMode() const
{
    const COptions* pOptions = GetOptions();
    return pOptions ? pOptions->GetDynamicAllocationMode() : 0;
}

int CVelmorantDoc::GetWaitForTalkKeyMode() const
{
    const COptions* pOptions = GetOptions();
    return pOptions ? pOptions->GetWaitForTalkKeyMode() : 0;
}

int CVelmorantDoc::IsAllocationTimeoutModified() const
{
    const COptions* pOptions = GetOptions();
    // As with trunks, the flag queries return the raw bit of one field, which is nonzero but not
    // necessarily 1.
    return pOptions ? static_cast<int>(pOptions->GetFlags() & COptions::MOD_ALLOC_TIMEOUT) : 0;
}

int CVelmorantDoc::IsAutoClearAllocationsModified() const
{
    const COptions* pOptions = GetOptions();
    return pOptions ? static_cast<int>(pOptions->GetFlags() & COptions::MOD_AUTO_CLEAR) : 0;
}

int CVelmorantDoc::IsDynamicAllocationModeModified() const
{
    const COptions* pOptions = GetOptions();
    return pOptions ? static_cast<int>(pOptions->GetFlags() & COptions::MOD_DYNAMIC) : 0;
}

int CVelmorantDoc::IsWaitForTalkKeyModeModified() const
{
    const COptions* pOptions = GetOptions();
    return pOptions ? static_cast<int>(pOptions->GetFlags() & COptions::MOD_WAIT_FOR_TALK_KEY) : 0;
}

bool CVelmorantDoc::SetAllocationTimeout(int value, bool bEdit)
{
    COptions* p = GetOptions();
    // The null test short-circuits, so StoreField dereferences p only when the options exist. A
    // false result can mean no object, an equal value or a report held back by an edit.
    return p && StoreField(
                    *p, COptions::MOD_ALLOC_TIMEOUT, value, bEdit, [p] { return p->GetAllocationTimeout(); },
                    [p](int v) { p->SetAllocationTimeout(v); });
}

bool CVelmorantDoc::SetAutoClearAllocations(int value, bool bEdit)
{
    COptions* p = GetOptions();
    return p && StoreField(
                    *p, COptions::MOD_AUTO_CLEAR, value, bEdit, [p] { return p->GetAutoClearAllocations(); },
                    [p](int v) { p->SetAutoClearAllocations(v); });
}

bool CVelmorantDoc::SetDynamicAllocationMode(int value, bool bEdit)
{
    COptions* p = GetOptions();
    // Each option passes its own bit, so an edit to one option does not hold back reports for the
    // others.
    return p && StoreField(
                    *p, COptions::MOD_DYNAMIC, value, bEdit, [p] { return p->GetDynamicAllocationMode(); },
                    [p](int v) { p->SetDynamicAllocationMode(v); });
}

bool CVelmorantDoc::SetWaitForTalkKeyMode(int value, bool bEdit)
{
    COptions* p = GetOptions();
    return p && StoreField(
                    *p, COptions::MOD_WAIT_FOR_TALK_KEY, value, bEdit,
                    [p] { return p->GetWaitForTalkKeyMode(); }, [p](int v) { p->SetWaitForTalkKeyMode(v); });
}

// --- Intercoms ---

QString CVelmorantDoc::GetIntercomName(int nIntercom, int nLength, bool bTrimRight, bool bDefault) const
{
    const CIntercom* pIntercom = GetIntercom(nIntercom);
    // nLength selects which of the intercom's names is read; a missing intercom starts with an
    // empty name and may still get the default label.
    QString name = pIntercom ? pIntercom->GetName(nLength) : QString();
    if (bTrimRight)
        name = vm::TrimRight(name);
    // The test follows the trimming on purpose: a name of blanks only becomes empty, and so gets
    // the label, only when bTrimRight is set.
    if (name.isEmpty() && bDefault)
        name = GetDefaultIntercomLabel(nIntercom);
    return name;
}

QString CVelmorantDoc::GetDefaultIntercomLabel(int nIntercom) const
{
    // Numbers outside the configured intercoms get an empty label, so GetIntercomName can still
    // return an empty text with bDefault set.
    if (nIntercom < 0 || nIntercom >= theKeyvaroConfig().GetNumIntercoms())
        return QString();
    // The number is shown one-based and padded to two digits: intercom 0 gives "MX01" and intercom
    // 11 gives "MX12".
    return QStringLiteral("MX%1").arg(nIntercom + 1, 2, 10, QLatin1Char('0'));
}

int CVelmorantDoc::GetIntercomBaudRate(int nIntercom) const
{
    const CIntercom* pIntercom = GetIntercom(nIntercom);
    // Here -1 and not 0 stands for a missing intercom, because 0 is a valid baud-rate index.
    return pIntercom ? pIntercom->GetBaudRate() : -1;
}

int CVelmorantDoc::GetIntercomComPort(int nIntercom) const
{
    const CIntercom* pIntercom = GetIntercom(nIntercom);
    // A missing intercom and one without a port both give -1; the stored port number is
    // zero-based.
    return pIntercom ? pIntercom->GetComPort() : -1;
}

bool CVelmorantDoc::IsIntercomNameModified(int nIntercom, int nLength) const
{
    const CIntercom* pIntercom = GetIntercom(nIntercom);
    // The modified state is kept per name length, so an edit to one length is asked for separately
    // from the others.
    return pIntercom && pIntercom->IsNameModified(nLength);
}

int CVelmorantDoc::IsIntercomBaudRateModified(int nIntercom) const
{
    const CIntercom* pIntercom = GetIntercom(nIntercom);
    return pIntercom ? static_cast<int>(pIntercom->GetFlags() & CIntercom::MOD_BAUD_RATE) : 0;
}

int CVelmorantDoc::IsIntercomComPortModified(int nIntercom) const
{
    const CIntercom* pIntercom = GetIntercom(nIntercom);
    return pIntercom ? static_cast<int>(pIntercom->GetFlags() & CIntercom::MOD_COM_PORT) : 0;
}

bool CVelmorantDoc::SetIntercomName(bool bEdit, int nLength, const QString& name, int nIntercom)
{
    CIntercom* pIntercom = GetIntercom(nIntercom);
    // Only the name of the reported length is protected: a pending edit to the 4-character name
    // does not stop a report of the 8-character one.
    if (!pIntercom || (!bEdit && pIntercom->IsNameModified(nLength)))
        return false;
    return pIntercom->SetName(nLength, name, bEdit);
}

bool CVelmorantDoc::SetIntercomBaudRate(int index, bool bEdit, int nIntercom)
{
    CIntercom* p = GetIntercom(nIntercom);
    // The value is the index into the baud-rate table, not the rate itself.
    return p && StoreField(
                    *p, CIntercom::MOD_BAUD_RATE, index, bEdit, [p] { return p->GetBaudRate(); },
                    [p](int v) { p->SetBaudRate(v); });
}

bool CVelmorantDoc::SetIntercomComPort(int port, bool bEdit, int nIntercom)
{
    CIntercom* p = GetIntercom(nIntercom);
    // The Keyvaro reports no port as 255.
    const int value = port == 255 ? -1 : port;
    // The comparison uses the converted value, so a report of 255 for an intercom that already
    // holds -1 changes nothing. The conversion applies to edits as well.
    return p && StoreField(
                    *p, CIntercom::MOD_COM_PORT, value, bEdit, [p] { return p->GetComPort(); },
                    [p](int v) { p->SetComPort(v); });
}

bool CVelmorantDoc::SetIntercomSummary(int nIntercom, int n, const CSummary& s)
{
    CIntercom* pIntercom = GetIntercom(nIntercom);
    // n is checked before GetSummary is called with it. An equal summary also returns false, so
    // true is possible only for a real difference.
    if (!pIntercom || n < 0 || n >= CIntercom::NUM_SUMMARIES || pIntercom->GetSummary(n) == s)
        return false;
    return pIntercom->SetSummary(n, s);
}

bool CVelmorantDoc::SetIntercomStatusFlags(int nIntercom, int bits)
{
    CIntercom* pIntercom = GetIntercom(nIntercom);
    if (!pIntercom)
        return false;
    // The setters of status fields work on a copy and write it back only after a difference was
    // found, so the fields they do not name keep their values.
    CCommStat stat = pIntercom->GetCommStat();
    // Each flag keeps its own bit's value, so all three must be evaluated.
    const bool bOk = StoreIfDifferent(stat.OK, bits & 0x01);
    // The masked value is stored unshifted: bits 6 gives OK 0, Cur 2 and New 4. Readers must treat
    // these fields as zero or nonzero.
    const bool bCur = StoreIfDifferent(stat.Cur, bits & 0x02);
    const bool bNew = StoreIfDifferent(stat.New, bits & 0x04);
    // One differing flag is enough to write the record back, and then all three new values go with
    // it.
    if (!(bOk || bCur || bNew))
        return false;
    pIntercom->SetCommStat(stat);
    return true;
}

bool CVelmorantDoc::SetIntercomStatusCode(int nIntercom, int code)
{
    CIntercom* pIntercom = GetIntercom(nIntercom);
    if (!pIntercom)
        return false;
    CCommStat stat = pIntercom->GetCommStat();
    // Only the type code is compared, so an equal code returns before the record is written.
    if (!StoreIfDifferent(stat.TypeCode, code))
        return false;
    pIntercom->SetCommStat(stat);
    return true;
}

bool CVelmorantDoc::SetIntercomStatusValue(int nIntercom, int value)
{
    CIntercom* pIntercom = GetIntercom(nIntercom);
    if (!pIntercom)
        return false;
    CCommStat stat = pIntercom->GetCommStat();
    if (!StoreIfDifferent(stat.Size, value))
        return false;
    pIntercom->SetCommStat(stat);
    return true;
}

bool CVelmorantDoc::SetIntercomStatusPair(int nIntercom, int value1, int value2)
{
    CIntercom* pIntercom = GetIntercom(nIntercom);
    if (!pIntercom)
        return false;
    CCommStat stat = pIntercom->GetCommStat();
    const bool b1 = StoreIfDifferent(stat.Extra1, value1);
    // Evaluated apart from the first value for the same reason as the flags: joining the two calls
    // with || would skip the second store whenever the first value differed.
    const bool b2 = StoreIfDifferent(stat.Extra2, value2);
    if (!(b1 || b2))
        return false;
    pIntercom->SetCommStat(stat);
    return true;
}

bool CVelmorantDoc::SetIntercomStatusText(int nIntercom, const QString& text)
{
    CIntercom* pIntercom = GetIntercom(nIntercom);
    if (!pIntercom)
        return false;
    CCommStat stat = pIntercom->GetCommStat();
    if (!StoreIfDifferent(stat.Text, text))
        return false;
    pIntercom->SetCommStat(stat);
    return true;
}

// --- Groups ---

QString CVelmorantDoc::GetGroupName(int nGroup, bool bTrimRight) const
{
    const CGroup* pGroup = GetGroup(nGroup);
    if (!pGroup)
        return QString();
    // Without bTrimRight the name keeps its trailing blanks, so the text can differ from the
    // trimmed one used for display.
    return bTrimRight ? vm::TrimRight(pGroup->GetName()) : pGroup->GetName();
}

std::uint32_t CVelmorantDoc::GetGroupMembers(int nGroup) const
{
    const CGroup* pGroup = GetGroup(nGroup);
    return pGroup ? pGroup->GetMembers() : 0;
}

std::uint32_t CVelmorantDoc::IsGroupMember(int nGroup, int nIntercom) const
{
    // The number is reduced to five bits, which keeps the shift defined: 33 tests the same bit as
    // 1. The result is the mask bit, so intercom 3 gives 8 or 0. A missing group has no members.
    return GetGroupMembers(nGroup) & (1u << (static_cast<unsigned>(nIntercom) & 31u));
}

bool CVelmorantDoc::IsGroupModified(int nGroup) const
{
    const CGroup* pGroup = GetGroup(nGroup);
    return pGroup && pGroup->IsModified();
}

bool CVelmorantDoc::SetGroupName(bool bEdit, int nGroup, const QString& name)
{
    CGroup* pGroup = GetGroup(nGroup);
    // A reported name is dropped while the name holds an edit; edits to the member bits do not
    // matter here.
    if (!pGroup || (!bEdit && pGroup->IsNameModified()))
        return false;
    return pGroup->SetName(name, bEdit);
}

bool CVelmorantDoc::MergeGroupMembers(int nGroup, std::uint32_t mask)
{
    CGroup* pGroup = GetGroup(nGroup);
    if (!pGroup)
        return false;
    const std::uint32_t modified = pGroup->GetMemberModifiedMask();
    // Bits under an edit keep the held value and the rest take the reported one. With members
    // 0110, modified 0010 and a reported mask of 1001, the result is 0010 | 1001 = 1011.
    const std::uint32_t merged = (pGroup->GetMembers() & modified) | (mask & ~modified);
    // Compared after merging, so a report that differs only in edited bits counts as no change.
    if (merged == pGroup->GetMembers())
        return false;
    pGroup->SetMembers(merged);
    return true;
}

bool CVelmorantDoc::SetGroupMember(int nGroup, int nIntercom, int value)
{
    CGroup* pGroup = GetGroup(nGroup);
    // Any nonzero value means member. Negative numbers are refused here, before the call that
    // would use them as a bit position.
    return pGroup && nIntercom >= 0 && pGroup->SetMember(nIntercom, value != 0);
}

// --- Link records ---

namespace {

// The values of which in the two setters below. They decide what index means: an intercom number
// for LINK_INTERCOM, while a unit has a single record and takes index 0 only.
enum LinkRecordOwner : int
{
    LINK_ACTIVE_UNIT = 0,
    LINK_INTERCOM = 1,
    LINK_STANDBY_UNIT = 2,
};

} // namespace

bool CVelmorantDoc::SetCommErrors(int index, int which, const CCommErrs& e)
{
    // Intercom records belong to the document's intercom objects, while the records of the two
    // units are reached through the controller getters further down.
    if (which == LINK_INTERCOM) {
        CIntercom* pIntercom = GetIntercom(index);
        if (!pIntercom || pIntercom->GetCommErrs() == e)
            return false;
        pIntercom->SetCommErrs(e);
        return true;
    }
    // Unknown owners must be refused here, because the flag passed below would otherwise turn each
    // of them into the active unit.
    if (index != 0 || (which != LINK_ACTIVE_UNIT && which != LINK_STANDBY_UNIT))
        return false;
    // The getter's result is the stored record itself, so the assignment inside StoreIfDifferent
    // updates it directly and needs no write-back.
    return StoreIfDifferent(GetControllerCommErrs(which == LINK_STANDBY_UNIT), e);
}

bool CVelmorantDoc::SetCommStatus(int index, int which, const CCommStat& s)
{
    if (which == LINK_INTERCOM) {
        CIntercom* pIntercom = GetIntercom(index);
        if (!pIntercom || pIntercom->GetCommStat() == s)
            return false;
        pIntercom->SetCommStat(s);
        return true;
    }
    // The same rule as for the error counters: index 0 and one of the two unit values, or nothing
    // is stored.
    if (index != 0 || (which != LINK_ACTIVE_UNIT && which != LINK_STANDBY_UNIT))
        return false;
    return StoreIfDifferent(GetControllerCommStat(which == LINK_STANDBY_UNIT), s);
}

// --- Texts for file headers ---

QString GetBuildDateText()
{
    return CVersionInfo::GetBuildDateText();
}

QByteArray BlankString(int n)
{
    // A zero or negative length gives an empty array, so callers may pass a computed padding width
    // without checking its sign.
    return n > 0 ? QByteArray(n, ' ') : QByteArray();
}
