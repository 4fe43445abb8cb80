// The display text of every field of every object kind, the numeric values of trunk fields, the
// modified state of fields and the queries that find and clear modified objects. Every screen,
// dialog and undo record takes its texts from here, so edits compare against the same text.

#include "model/assignment.h"
#include "model/keyvaroconfig.h"
#include "model/memorywindow.h"
#include "model/velmorantdoc.h"
#include "platform/appstate.h"
#include "platform/stringtable.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace {

// Trunk state texts: maintenance, in use, allocated, idle, any other state.
constexpr std::array<unsigned int, 5> kTrunkStateIds = {IDS_TRUNK_STATE_MAINT, IDS_TRUNK_STATE_IN_USE,
                                                        IDS_TRUNK_STATE_ALLOC, IDS_TRUNK_STATE_IDLE,
                                                        IDS_TRUNK_STATE_UNKNOWN};
// Baud-rate texts by baud-rate index.
constexpr std::array<unsigned int, 4> kBaudRateIds = {IDS_BAUD_76800, IDS_BAUD_38400, IDS_BAUD_9600,
                                                      IDS_BAUD_2400};
// The order in which a typed baud rate is matched.
constexpr std::array<int, 4> kBaudRateMatchOrder = {1, 2, 0, 3};

// A memory row shows 16 bytes with a blank after the eighth.
constexpr int kMemoryRowBytes = 16;
constexpr int kMemoryRowGap = 8;

// Request marks: the request byte and mask of each group of eight fields, by primary end.
struct MarkSource
{
    bool bTByte; // the T byte, else the L byte
    std::uint8_t mask;
};
// Both tables hold the same four sources with the halves exchanged, so the first sixteen marks and
// the last sixteen trade places when the primary end changes. The position in the table is the
// group number.
constexpr std::array<MarkSource, 4> kMarksPrimaryA = {
    {{true, 0x02}, {true, 0x41}, {false, 0x01}, {false, 0x42}}};
constexpr std::array<MarkSource, 4> kMarksPrimaryB = {
    {{false, 0x01}, {false, 0x42}, {true, 0x02}, {true, 0x41}}};
// A mark with this bit is shown as "*" instead of "Y".
constexpr unsigned kMarkStarBit = 0x40;

// The display tables are loaded once and live for the whole run.
template <std::size_t N> std::array<QString, N> LoadTable(const std::array<unsigned int, N>& ids)
{
    // Text i belongs to id i, so the order of an id table fixes the meaning of each index used
    // with its texts.
    std::array<QString, N> texts;
    for (std::size_t i = 0; i < N; ++i)
        texts[i] = vm::LoadString(ids[i]);
    return texts;
}

const std::array<QString, 5>& TrunkStateTexts()
{
    // Filled on the first call and not at program start, so the string lookups wait until a text
    // is needed. Later calls return the same array.
    static const std::array<QString, 5> texts = LoadTable(kTrunkStateIds);
    return texts;
}

const std::array<QString, 4>& BaudRateTexts()
{
    static const std::array<QString, 4> texts = LoadTable(kBaudRateIds);
    return texts;
}

QString Dash()
{
    return QStringLiteral("-");
}

// Index + 1 as "%d", wide enough that no index overflows (alpha keys use the whole int).
QString ObjectNumber(int nIndex)
{
    return QString::number(static_cast<qint64>(nIndex) + 1);
}

QString FlagText(int value)
{
    // Any nonzero value counts as set, which matters for status flags stored as unshifted bits: 4
    // shows as "1".
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// A counter shown as "%d", or "-" when it is 0.
QString CounterText(qint64 value)
{
    return value != 0 ? QString::number(value) : Dash();
}

// Field 72-75 of a CCommErrs: errors to, bit error rate to, errors from, bit error rate from.
QString CommErrorText(const CCommErrs& errs, int nField)
{
    // The fields are numbered in a row from FLD_ICOM_COMM_ERRORS, so the difference selects the
    // counter. Anything outside the four gives an empty text, not a dash.
    switch (nField - FLD_ICOM_COMM_ERRORS) {
    case 0:
        return CounterText(errs.ErrorsTo);
    case 1:
        return CounterText(errs.BitErrorRateTo);
    case 2:
        return CounterText(errs.ErrorsFrom);
    case 3:
        return CounterText(errs.BitErrorRateFrom);
    default:
        return QString();
    }
}

// A trunk of the inspection record plus one; "-" for none.
QString InspectTrunkText(int nTrunk)
{
    return nTrunk >= 0 ? ObjectNumber(nTrunk) : Dash();
}

// Mark n (0-31) of the requests: the end with more requests is the primary one.
QString RequestMarkText(const CInspect& inspect, int n)
{
    const int nA = inspect.GetRequestCount(true);
    const int nB = inspect.GetRequestCount(false);
    // Marks need requests at both ends; when either end has none, every mark is a dash.
    if (nA <= 0 || nB <= 0)
        return Dash();
    // A tie makes end A the primary one: 3 against 3 reads A, 3 against 4 reads B.
    const bool bPrimaryA = nA >= nB;
    // Marks run through the requests of one group before the next group starts. With eight
    // requests to a group, mark 10 is group 1, request 2.
    const int nGroup = n / NUM_INSPECT_REQUESTS;
    const int nRequest = n % NUM_INSPECT_REQUESTS;
    // Only requests the primary end really has are read; the remaining marks of each group stay
    // dashes.
    if (nRequest >= (bPrimaryA ? nA : nB))
        return Dash();
    const MarkSource& source =
        (bPrimaryA ? kMarksPrimaryA : kMarksPrimaryB)[static_cast<std::size_t>(nGroup)];
    // The byte is always taken from the primary end. The table decides only whether it is the T or
    // the L byte and which bits of it count.
    const std::uint8_t byte =
        source.bTByte ? inspect.GetRequestT(nRequest, bPrimaryA) : inspect.GetRequestL(nRequest, bPrimaryA);
    const unsigned bits = byte & source.mask;
    if (bits == 0)
        return Dash();
    // The star wins when several masked bits are set. A group whose mask lacks kMarkStarBit can
    // show only "Y" or a dash.
    return (bits & kMarkStarBit) ? QStringLiteral("*") : QStringLiteral("Y");
}

// The memory window while online; null otherwise or when the link has installed none.
IMemoryWindow* OnlineMemoryWindow(const CAppState& state)
{
    // The mode is tested first, so a window that is still installed while offline is not used.
    return state.GetMode() == MODE_ONLINE ? GetMemoryWindow() : nullptr;
}

// The offset of an address inside the window; -1 outside it. Addresses are unsigned 32-bit.
int WindowOffset(const IMemoryWindow& window, std::uint32_t address)
{
    // The subtraction wraps for addresses below the base and gives a huge offset, so one
    // comparison covers both sides. With base 0x1000 and size 256, address 0x1010 gives 16, while
    // 0x0FFF wraps to 0xFFFFFFFF and gives -1.
    const std::uint32_t offset = address - window.GetWindowBase();
    const int nSize = window.GetWindowSize();
    return nSize > 0 && offset < static_cast<std::uint32_t>(nSize) ? static_cast<int>(offset) : -1;
}

// The byte shown at an offset: the edited value while marked, else the byte read.
std::uint8_t ShownByte(const IMemoryWindow& window, int nOffset)
{
    // Unsaved edits are thus visible in both the byte and the row text, and the byte read from the
    // device stays in the window beside them.
    return window.IsByteChanged(nOffset) ? window.GetNewValue(nOffset) : window.GetWindowByte(nOffset);
}

QString MemoryByteText(const CAppState& state, std::uint32_t address)
{
    const IMemoryWindow* pWindow = OnlineMemoryWindow(state);
    const int nOffset = pWindow ? WindowOffset(*pWindow, address) : -1;
    // Being offline, having no window and an address outside it all end in the same dash.
    if (nOffset < 0)
        return Dash();
    // Two lower-case hexadecimal digits with a leading zero: the value 10 shows as "0a".
    return QStringLiteral("%1").arg(ShownByte(*pWindow, nOffset), 2, 16, QLatin1Char('0'));
}

QString MemoryRowText(const CAppState& state, std::uint32_t start)
{
    const IMemoryWindow* pWindow = OnlineMemoryWindow(state);
    const int nStart = pWindow ? WindowOffset(*pWindow, start) : -1;
    // Only the start address has to lie in the window. A row that starts before it is a dash as a
    // whole, even if later bytes would fall inside.
    if (nStart < 0)
        return Dash();
    QString row;
    row.reserve(kMemoryRowBytes + 1);
    for (int i = 0; i < kMemoryRowBytes; ++i) {
        // The blank is added before byte 8 and does not use up an offset, so a full row has 17
        // characters.
        if (i == kMemoryRowGap)
            row.append(QLatin1Char(' '));
        const int nOffset = nStart + i;
        char c = '.';
        // A row may run past the end of the window; its missing bytes appear as dots, just like
        // unprintable ones, and the row keeps its width.
        if (nOffset < pWindow->GetWindowSize()) {
            const std::uint8_t byte = ShownByte(*pWindow, nOffset);
            // Only printable ASCII is shown as itself, so control codes and bytes from 0x7F up
            // cannot disturb the row.
            if (byte >= 0x20 && byte <= 0x7E)
                c = static_cast<char>(byte);
        }
        row.append(QLatin1Char(c));
    }
    return row;
}

// The lowest index of a kind whose object is modified; -1 when none is.
int FindFirstModified(const CVelmorantDoc& doc, int nKind)
{
    for (int i = 0; i < doc.GetObjectCount(nKind); ++i) {
        // FLD_OBJECT stands for the object as a whole, so an edit to any one field is meant to be
        // found. A slot without an object is passed over.
        const CKYObject* pObject = doc.FindObject(CObjSpec(nKind, i, FLD_OBJECT));
        if (pObject && pObject->IsFieldModified(FLD_OBJECT))
            return i;
    }
    return -1;
}

} // namespace

// --- Cell texts ---

QString CVelmorantDoc::GetCellText(const CObjSpec& spec) const
{
    // The kind alone picks the formatter, and each formatter gives its own meaning to index and
    // field. An unknown kind has an empty text.
    switch (spec.m_nKind) {
    case OBJ_TRUNK:
        return GetTrunkCellText(spec);
    case OBJ_OPTIONS:
        return GetOptionsCellText(spec);
    case OBJ_INTERCOM:
        return GetIntercomCellText(spec);
    case OBJ_GROUP:
        return GetGroupCellText(spec);
    case OBJ_ALPHA:
        return GetAlphaCellText(spec);
    case OBJ_CONTROLLER:
        return GetControllerCellText(spec);
    default:
        return QString();
    }
}

QString CVelmorantDoc::GetTrunkCellText(const CObjSpec& spec) const
{
    // Answered before the lookup, so even a trunk that does not exist shows its number; its other
    // fields show a dash.
    if (spec.m_nField == FLD_OBJECT)
        return ObjectNumber(spec.m_nIndex);
    const CTrunk* pTrunk = GetTrunk(spec.m_nIndex);
    if (!pTrunk)
        return Dash();
    const CInspect& inspect = pTrunk->GetInspect();
    switch (spec.m_nField) {
    case FLD_TRUNK_STATE:
        return TrunkStateText(pTrunk->GetState());
    case FLD_TRUNK_CASCADABLE:
        return FlagText(pTrunk->GetCascadable());
    case FLD_TRUNK_FIXED:
        return FlagText(pTrunk->GetFixed());
    case FLD_INSPECT_TRUNK_A:
        return InspectTrunkText(inspect.EndA.Trunk);
    case FLD_INSPECT_TRUNK_B:
        return InspectTrunkText(inspect.EndB.Trunk);
    default:
        break;
    }
    // The distance from the first mark field is the mark number RequestMarkText expects, and this
    // range check is what keeps it within the four groups.
    if (spec.m_nField >= FLD_INSPECT_MARKS && spec.m_nField <= FLD_INSPECT_MARKS_LAST)
        return RequestMarkText(inspect, spec.m_nField - FLD_INSPECT_MARKS);
    // Ends, fixed assignments and the inspected resources are shown through their alpha keys.
    return Dash();
}

QString CVelmorantDoc::GetOptionsCellText(const CObjSpec& spec) const
{
    if (spec.m_nField == FLD_OBJECT)
        return ObjectNumber(spec.m_nIndex);
    // The cast relies on the spec having kind OBJ_OPTIONS. GetCellText sends no other kind here,
    // and a direct caller must keep to that.
    const auto* pOptions = static_cast<const COptions*>(FindObject(spec));
    if (!pOptions)
        return QString();
    switch (spec.m_nField) {
    // The options object has no name of its own, so the name field shows a fixed text from the
    // string table.
    case FLD_GROUP_NAME:
        return vm::LoadString(IDS_OPTIONS_NAME);
    case FLD_ALLOC_TIMEOUT:
        return QString::number(pOptions->GetAllocationTimeout());
    case FLD_AUTO_CLEAR_ALLOCATIONS:
        return FlagText(pOptions->GetAutoClearAllocations());
    case FLD_DYNAMIC_ALLOCATION:
        return FlagText(pOptions->GetDynamicAllocationMode());
    case FLD_WAIT_FOR_TALK_KEY:
        return FlagText(pOptions->GetWaitForTalkKeyMode());
    default:
        return QString();
    }
}

QString CVelmorantDoc::GetIntercomCellText(const CObjSpec& spec) const
{
    const int nIntercom = spec.m_nIndex;
    const int nField = spec.m_nField;
    // The number and the names come before the lookup below because they have an answer without an
    // intercom object: GetIntercomName copes with a missing one.
    switch (nField) {
    case FLD_OBJECT:
        return ObjectNumber(nIntercom);
    case FLD_ICOM_NAME:
        // This field falls back to the default label, such as "MX01", when the name is blank. The
        // next one reads the same name but leaves it empty.
        return GetIntercomName(nIntercom, theKeyvaroConfig().GetAlphaSize(), true, true);
    case FLD_ICOM_NAME_CURRENT:
        return GetIntercomName(nIntercom, theKeyvaroConfig().GetAlphaSize(), true, false);
    case FLD_ICOM_NAME4:
        return GetIntercomName(nIntercom, 4, true, false);
    case FLD_ICOM_NAME6:
        return GetIntercomName(nIntercom, 6, true, false);
    case FLD_ICOM_NAME8:
        return GetIntercomName(nIntercom, 8, true, false);
    case FLD_ICOM_NAME16:
        return GetIntercomName(nIntercom, 16, true, false);
    default:
        break;
    }

    const CIntercom* pIntercom = GetIntercom(nIntercom);
    if (nField >= FLD_ICOM_SUMMARY && nField <= FLD_ICOM_SUMMARY_LAST) {
        // A negative intercom stands for the Keyvaro as a whole.
        const CSummary* pSummary = nullptr;
        // The fields count through the intercoms first and then through the values. An offset of
        // NUM_SUMMARY_INTERCOMS + 3 means summary 3, value 1.
        const int n = (nField - FLD_ICOM_SUMMARY) % NUM_SUMMARY_INTERCOMS;
        if (nIntercom < 0)
            pSummary = &GetIntercomSummary(n);
        else if (pIntercom)
            pSummary = &pIntercom->GetSummary(n);
        // An intercom number of 0 or more without an object leaves pSummary null; its value is
        // taken as 0 and so shows as a dash.
        const std::uint32_t value =
            pSummary ? pSummary->GetValue((nField - FLD_ICOM_SUMMARY) / NUM_SUMMARY_INTERCOMS) : 0;
        return CounterText(value);
    }
    // This must follow the summary fields, because the negative number used for the whole Keyvaro
    // has no intercom object and would end here.
    if (!pIntercom)
        return QString();

    const CCommStat& stat = pIntercom->GetCommStat();
    switch (nField) {
    case FLD_ICOM_COM_PORT:
        // Ports are stored zero-based and shown plus one, so 0 shows as "1". No port leaves the
        // cell empty instead of showing "0".
        return pIntercom->GetComPort() == -1 ? QString() : ObjectNumber(pIntercom->GetComPort());
    case FLD_ICOM_BAUD_RATE:
        return BaudRateText(pIntercom->GetBaudRate());
    case FLD_ICOM_STATUS:
        return stat.GetText();
    case FLD_ICOM_STATUS_OK:
        return FlagText(stat.OK);
    case FLD_ICOM_STATUS_CUR:
        return FlagText(stat.Cur);
    case FLD_ICOM_STATUS_NEW:
        return FlagText(stat.New);
    case FLD_ICOM_STATUS_TYPE:
        return IntercomTypeText(stat.TypeCode);
    case FLD_ICOM_STATUS_SIZE:
        return CounterText(stat.Size);
    case FLD_ICOM_STATUS_TEXT:
        return stat.GetStatusText();
    default:
        break;
    }
    // A range test keeps CommErrorText to its four counters; whatever field is left over gets an
    // empty text.
    if (nField >= FLD_ICOM_COMM_ERRORS && nField <= FLD_ICOM_COMM_ERRORS_LAST)
        return CommErrorText(pIntercom->GetCommErrs(), nField);
    return QString();
}

QString CVelmorantDoc::GetGroupCellText(const CObjSpec& spec) const
{
    if (spec.m_nField == FLD_OBJECT)
        return ObjectNumber(spec.m_nIndex);
    const CGroup* pGroup = GetGroup(spec.m_nIndex);
    if (!pGroup)
        return QString();
    if (spec.m_nField == FLD_GROUP_NAME)
        return vm::TrimRight(pGroup->GetName());
    // The member mask is shown in hexadecimal without prefix or leading zeros: members 0 to 4 give
    // "1f".
    if (spec.m_nField == FLD_GROUP_MEMBERS)
        return QString::number(pGroup->GetMembers(), 16);
    // Each intercom has its own field, so the distance from FLD_GROUP_MEMBER is the intercom
    // number.
    if (spec.m_nField >= FLD_GROUP_MEMBER && spec.m_nField <= FLD_GROUP_MEMBER_LAST)
        return FlagText(pGroup->IsMember(spec.m_nField - FLD_GROUP_MEMBER));
    return QString();
}

QString CVelmorantDoc::GetAlphaCellText(const CObjSpec& spec) const
{
    // The index is the alpha key: every field but the name has a text without an alpha.
    const CAssign key = CAssign::FromKey(static_cast<std::uint32_t>(spec.m_nIndex));
    switch (spec.m_nField) {
    case FLD_OBJECT:
        return ObjectNumber(spec.m_nIndex);
    case FLD_ICOM_NAME_CURRENT:
        // Takes the intercom from the key and allows the default label, so alphas of an unnamed
        // intercom still show which one they belong to.
        return GetIntercomName(key.GetIntercom(), theKeyvaroConfig().GetAlphaSize(), true, true);
    case FLD_ALPHA_ICOM:
        return ObjectNumber(key.GetIntercom());
    case FLD_ALPHA_TYPE:
        return AssignTypeName(key.GetType());
    case FLD_ALPHA_INDEX:
        return ObjectNumber(key.GetIndex());
    case FLD_ALPHA_NAME: {
        // The only field that needs the stored alpha. A key without one gives an empty name, while
        // the other fields are worked out from the key.
        const CAlpha* pAlpha = GetAlpha(key.GetKey());
        return pAlpha ? vm::TrimRight(pAlpha->GetName()) : QString();
    }
    case FLD_ALPHA_ASSIGNMENT:
        return FormatAssignment(key);
    default:
        return QString();
    }
}

QString CVelmorantDoc::GetControllerCellText(const CObjSpec& spec) const
{
    // The index has two meanings in this kind: a unit for the role, error and status items, a
    // memory address for the memory items. The flag is used only with the first group.
    const bool bStandby = spec.m_nIndex == CONTROLLER_STANDBY;
    const CKeyvaroConfig& config = theKeyvaroConfig();
    switch (GetControllerItem(spec)) {
    case ControllerItem::Role:
        return vm::LoadString(bStandby ? IDS_UNIT_STANDBY : IDS_UNIT_ACTIVE);
    case ControllerItem::CommErrors:
        return CommErrorText(config.GetCommErrs(bStandby), spec.m_nField);
    case ControllerItem::Status:
        // The status is shown only while online, whereas the error counters above are shown in
        // every mode.
        return m_appState.GetMode() == MODE_ONLINE ? config.GetCommStat(bStandby).GetText() : Dash();
    case ControllerItem::MemoryByte:
        // Addresses travel through the signed index, and the cast restores the upper half: index
        // -1 means address 0xFFFFFFFF.
        return MemoryByteText(m_appState, static_cast<std::uint32_t>(spec.m_nIndex));
    case ControllerItem::MemoryRow:
        return MemoryRowText(m_appState, static_cast<std::uint32_t>(spec.m_nIndex));
    case ControllerItem::None:
        break;
    }
    return QString();
}

// --- Numeric values ---

std::uint32_t CVelmorantDoc::GetFieldValue(const CObjSpec& spec) const
{
    // Only trunk fields have numeric values. For the rest 0 is returned, which is also a possible
    // trunk value, so it is no sign of failure.
    return spec.m_nKind == OBJ_TRUNK ? GetTrunkFieldValue(spec) : 0;
}

std::uint32_t CVelmorantDoc::GetTrunkFieldValue(const CObjSpec& spec) const
{
    const CTrunk* pTrunk = GetTrunk(spec.m_nIndex);
    if (!pTrunk)
        return 0;
    const CInspect& inspect = pTrunk->GetInspect();
    const int nField = spec.m_nField;
    // The bounds guarantee a subscript inside the request array. Both request ranges are handled
    // before the switch because each spans several consecutive fields.
    if (nField >= FLD_INSPECT_REQUEST_A && nField < FLD_INSPECT_REQUEST_A + NUM_INSPECT_REQUESTS)
        return inspect.EndA.Requests[static_cast<std::size_t>(nField - FLD_INSPECT_REQUEST_A)].GetKey();
    if (nField >= FLD_INSPECT_REQUEST_B && nField < FLD_INSPECT_REQUEST_B + NUM_INSPECT_REQUESTS)
        return inspect.EndB.Requests[static_cast<std::size_t>(nField - FLD_INSPECT_REQUEST_B)].GetKey();
    switch (nField) {
    case FLD_OBJECT:
        return static_cast<std::uint32_t>(spec.m_nIndex);
    case FLD_TRUNK_STATE:
        return static_cast<std::uint32_t>(pTrunk->GetState());
    case FLD_TRUNK_END1:
        // Assignments are returned as packed keys. The same number serves as the index of an alpha
        // spec, which is how a trunk end gets its alpha text.
        return pTrunk->GetEnd(true).GetKey();
    case FLD_TRUNK_END2:
        return pTrunk->GetEnd(false).GetKey();
    case FLD_TRUNK_FIXED_ASSIGN1:
        return pTrunk->GetFixedAssignment(true).GetKey();
    case FLD_TRUNK_FIXED_ASSIGN2:
        return pTrunk->GetFixedAssignment(false).GetKey();
    case FLD_TRUNK_CASCADABLE:
        return static_cast<std::uint32_t>(pTrunk->GetCascadable());
    case FLD_TRUNK_FIXED:
        return static_cast<std::uint32_t>(pTrunk->GetFixed());
    case FLD_INSPECT_FROM_A:
        return inspect.EndA.From.GetKey();
    case FLD_INSPECT_TO_A:
        return inspect.EndA.To.GetKey();
    case FLD_INSPECT_FROM_B:
        return inspect.EndB.From.GetKey();
    case FLD_INSPECT_TO_B:
        return inspect.EndB.To.GetKey();
    case FLD_INSPECT_CASCADE:
        return inspect.GetCascadeTo().GetKey();
    // Fields without a numeric form, such as the request marks, also give 0.
    default:
        return 0;
    }
}

// --- Modified state ---

bool CVelmorantDoc::IsFieldModified(const CObjSpec& spec) const
{
    if (spec.m_nKind == OBJ_CONTROLLER) {
        // Every field of the kind names the memory byte at the address.
        const IMemoryWindow* pWindow = OnlineMemoryWindow(m_appState);
        // The index is an address here. Offline or outside the window there is no mark to read, so
        // the byte counts as unmodified.
        const int nOffset = pWindow ? WindowOffset(*pWindow, static_cast<std::uint32_t>(spec.m_nIndex)) : -1;
        return nOffset >= 0 && pWindow->IsByteChanged(nOffset);
    }
    // The spec chooses the object and its field number is passed on, so FLD_OBJECT asks about the
    // whole object and other fields about themselves.
    const CKYObject* pObject = FindObject(spec);
    return pObject && pObject->IsFieldModified(spec.m_nField);
}

void CVelmorantDoc::SetFieldModified(const CObjSpec& spec, bool bModified)
{
    if (spec.m_nKind == OBJ_CONTROLLER) {
        IMemoryWindow* pWindow = OnlineMemoryWindow(m_appState);
        const int nOffset = pWindow ? WindowOffset(*pWindow, static_cast<std::uint32_t>(spec.m_nIndex)) : -1;
        // Without a window, or for an address outside it, the request is dropped silently. This
        // changes only the mark of the byte, not its value.
        if (nOffset >= 0)
            pWindow->SetByteChanged(nOffset, bModified);
        return;
    }
    // A spec that names no object is ignored, so callers need not check that it exists first.
    if (CKYObject* pObject = FindObject(spec))
        pObject->SetFieldModified(spec.m_nField, bModified);
}

void CVelmorantDoc::ClearModified(int nKind)
{
    // Alphas carry no modified state and the Keyvaro items are not the document's.
    if (nKind < OBJ_TRUNK || nKind > OBJ_GROUP)
        return;
    // The range test above relies on the kind numbers lying together from OBJ_TRUNK to OBJ_GROUP;
    // a kind added in between would be cleared too. Slots without an object are skipped.
    for (int i = 0; i < GetObjectCount(nKind); ++i) {
        if (CKYObject* pObject = FindObject(CObjSpec(nKind, i, FLD_OBJECT)))
            pObject->ClearModified();
    }
}

void CVelmorantDoc::ClearAllModified()
{
    // Marks on bytes of the memory window are not touched by this loop.
    for (int nKind : {OBJ_TRUNK, OBJ_OPTIONS, OBJ_INTERCOM, OBJ_GROUP})
        ClearModified(nKind);
}

int CVelmorantDoc::FindFirstModifiedTrunk() const
{
    return FindFirstModified(*this, OBJ_TRUNK);
}

int CVelmorantDoc::FindFirstModifiedIntercom() const
{
    return FindFirstModified(*this, OBJ_INTERCOM);
}

int CVelmorantDoc::FindFirstModifiedOptions() const
{
    const CKYObject* pOptions = FindObject(COptionSpec(FLD_OBJECT));
    // There is a single options object, so the answer is index 0 or -1, in the same form as the
    // searches that walk a list.
    return pOptions && pOptions->IsFieldModified(FLD_OBJECT) ? 0 : -1;
}

int CVelmorantDoc::FindFirstModifiedGroup() const
{
    return FindFirstModified(*this, OBJ_GROUP);
}

bool CVelmorantDoc::HasModifiedObjects() const
{
    // Index 0 is a valid hit, hence the comparison with >= 0. The search stops at the first kind
    // with a modified object, and edited memory bytes do not count.
    return FindFirstModifiedTrunk() >= 0 || FindFirstModifiedIntercom() >= 0 ||
           FindFirstModifiedOptions() >= 0 || FindFirstModifiedGroup() >= 0;
}

// --- Partial-save lists ---

void CVelmorantDoc::FillPartialSaveLists(int nKind, std::span<const int> fields, int nKind2,
                                         std::span<const int> fields2,
                                         std::vector<PartialSaveRow>* pAvailable,
                                         std::vector<PartialSaveRow>* pChosen) const
{
    // Only the list pages of trunks, options, intercoms and groups have rows; the choice of
    // alphas lives in the intercoms' type flag words. Trunks and intercoms offer the visible slots.
    if (fields.empty() || nKind < OBJ_TRUNK || nKind > OBJ_GROUP)
        return;
    // The smaller count wins, so the loop stays within both the objects held and the slots that
    // may be shown.
    const int nCount = std::min<int>(GetObjectCount(nKind), GetMaxObjectCount(nKind, true));
    for (int i = 0; i < nCount; ++i) {
        const CKYObject* pObject = FindObject(CObjSpec(nKind, i, fields[0]));
        if (!pObject)
            continue;
        // The partial-save flag puts each object in exactly one list. Either pointer may be null,
        // and then the objects meant for that list are left out.
        std::vector<PartialSaveRow>* pList = pObject->HasFlags(OBJF_PARTIAL_SAVE) ? pChosen : pAvailable;
        if (!pList)
            continue;
        PartialSaveRow row;
        // Position and data both hold the object index. Rows are added in ascending order, but a
        // list can have gaps where objects went to the other one.
        row.position = i;
        row.data = i;
        row.texts.reserve(static_cast<qsizetype>(fields.size()));
        // The first column always comes from the object itself; an entry in fields2 for it is
        // ignored.
        row.texts.append(GetCellText(CObjSpec(nKind, i, fields[0])));
        for (std::size_t c = 1; c < fields.size(); ++c) {
            // fields2 may be shorter than fields: the missing entries count as 0, which means the
            // column shows the object's own text.
            const int nField2 = c < fields2.size() ? fields2[c] : 0;
            if (nKind2 != 0 && nField2 != 0) {
                // An indirect column takes the number in fields[c] as the index of an object of
                // kind nKind2. With a trunk end and the alpha kind, the end's key becomes the
                // alpha index and the cell shows the text of that alpha.
                const std::uint32_t key = GetFieldValue(CObjSpec(nKind, i, fields[c]));
                // The cast keeps all 32 bits of the key, and GetAlphaCellText turns the index back
                // into the same unsigned key.
                row.texts.append(GetCellText(CObjSpec(nKind2, static_cast<int>(key), nField2)));
            } else {
                row.texts.append(GetCellText(CObjSpec(nKind, i, fields[c])));
            }
        }
        pList->push_back(std::move(row));
    }
}

// --- Display texts ---

QString TrunkStateText(int state)
{
    // The tests run by priority, so a trunk that is both in use and allocated reads as in use.
    const std::array<QString, 5>& texts = TrunkStateTexts();
    // Maintenance wins over the other bits.
    if (state & CTrunk::STATE_MAINTENANCE)
        return texts[0];
    if (state & CTrunk::STATE_IN_USE)
        return texts[1];
    if (state & CTrunk::STATE_ALLOCATED)
        return texts[2];
    // Idle means no bit at all. A state with only bits that are not tested above gets the text for
    // an unknown state.
    if (state == 0)
        return texts[3];
    return texts[4];
}

QString BaudRateText(int index)
{
    const std::array<QString, 4>& texts = BaudRateTexts();
    // The cast turns a negative index into a large number, so the single comparison below also
    // catches -1, the value for a missing intercom.
    const auto i = static_cast<unsigned>(index);
    // An index outside the table gives one blank and not an empty text, so callers testing for
    // emptiness must allow for it.
    return i < texts.size() ? texts[i] : QStringLiteral(" ");
}

int BaudRateValue(int index)
{
    // The order must match kBaudRateIds, since the same index selects the text there and the
    // number here: index 1 is 38400 in both.
    static constexpr std::array<int, 4> kRates = {76800, 38400, 9600, 2400};
    const auto i = static_cast<unsigned>(index);
    return i < kRates.size() ? kRates[i] : 0;
}

int BaudRateFromText(const QString& text)
{
    const std::array<QString, 4>& texts = BaudRateTexts();
    // The comparison is exact, with no trimming and no parsing of digits. The order of the search
    // affects the result only if two rates share the same text.
    for (int index : kBaudRateMatchOrder) {
        if (texts[static_cast<std::size_t>(index)] == text)
            return index;
    }
    // No match gives -1, which BaudRateText shows as a blank and BaudRateValue turns into 0.
    return -1;
}
