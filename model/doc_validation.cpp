// Validation and apply of edits: every change the user makes to setup data passes through
// SetCellText, which checks the text against the setup, the Keyvaro configuration and the user's
// settings, applies it as an edit and records how to undo it.

#include "model/alphachooser.h"
#include "model/assignment.h"
#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "model/memorywindow.h"
#include "model/undo.h"
#include "model/validation.h"
#include "model/velmorantdoc.h"
#include "platform/appstate.h"
#include "platform/cp1252.h"
#include "platform/settings.h"
#include "platform/text.h"

#include <algorithm>
#include <vector>

namespace {

// The column address of records whose field is shown in one column only.
constexpr CObjSpec kPlainColumn(0, 0, FLD_OBJECT);

// Counted in UTF-16 units, as QString::size() counts. A longer group name is refused, not cut.
constexpr qsizetype kGroupNameLimit = CGroup::NAME_WIDTH;
constexpr int kMaxTimeoutMinutes = 99;
constexpr int kMaxTimeoutSeconds = 999;
constexpr int kMaxResourceNumber = 999;
// One above the largest four-digit value. ReadHexByteText holds its sum here, so the next step is
// at most 0x10000 * 16 + 15, which an int holds, and a long digit string cannot wrap round into a
// small value.
constexpr int kMaxHexValue = 0x10000;

// False when there is no undo host. While it is true, the checks for a value already in use
// elsewhere are skipped, so during the move the same name, port or assignment may stand in two
// places.
bool IsDropMove()
{
    const IUndoHost* pHost = GetUndoHost();
    return pHost && pHost->IsDropMove();
}

// Without a host the record is simply freed.
void PushRecord(std::unique_ptr<CUndoObject> pRecord)
{
    if (IUndoHost* pHost = GetUndoHost())
        pHost->PushUndo(std::move(pRecord));
}

// Takes ownership of the list. A null list is accepted and an empty one is dropped, so callers
// that record nothing can call this without a test of their own.
void PushRecordList(std::unique_ptr<CUndoObList> pList)
{
    IUndoHost* pHost = GetUndoHost();
    if (pHost && pList && !pList->IsEmpty())
        pHost->PushUndoList(std::move(pList));
}

// The name length the configuration uses. It picks which of an intercom's names is searched, shown
// in messages and edited as the current name.
int AlphaSize()
{
    return theKeyvaroConfig().GetAlphaSize();
}

// Gives 0 for a field that is not one of the fixed-length names.
int NameLengthOfField(int nField)
{
    switch (nField) {
    case FLD_ICOM_NAME4:
        return 4;
    case FLD_ICOM_NAME6:
        return 6;
    case FLD_ICOM_NAME8:
        return 8;
    case FLD_ICOM_NAME16:
        return 16;
    default:
        return 0;
    }
}

// The reverse of NameLengthOfField for the lengths 4, 6, 8 and 16. Any other length also gives the
// 16-character field, so pass only lengths that FollowersOf yields.
int FieldOfNameLength(int nLength)
{
    switch (nLength) {
    case 4:
        return FLD_ICOM_NAME4;
    case 6:
        return FLD_ICOM_NAME6;
    case 8:
        return FLD_ICOM_NAME8;
    default:
        return FLD_ICOM_NAME16;
    }
}

// The highest port number a trunk end may name: the Keyvaro's PP count, within what an assignment
// text can hold.
int MaxPortNumber()
{
    const int nMax = theKeyvaroConfig().GetMaxPP();
    // A count of 0, a negative one or one above 999 gives 999: a configured 32 stays 32, while 0
    // and 1500 both give 999.
    return nMax >= 1 && nMax <= kMaxResourceNumber ? nMax : kMaxResourceNumber;
}

int HexDigitValue(QChar c)
{
    // Compares ASCII ranges instead of using Unicode digit tests, so digits of other scripts give
    // -1 and end the number in ReadHexByteText.
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The hexadecimal number at the start of text (leading white space skipped, digits up to the first
// other character); an empty or blank text reads 0. False when the text does not begin with a
// hexadecimal digit. Saturates above any byte value.
bool ReadHexByteText(const QString& text, int& value)
{
    // " 3Fh" gives 0x3F, as reading stops at the h; "x3" fails because no digit was read; a blank
    // text succeeds with 0.
    const QString t = text.trimmed();
    value = 0;
    qsizetype i = 0;
    // The size test must come first, since it keeps t.at(i) inside the text. The digit is assigned
    // within the condition, so the body sees the value just tested.
    for (int digit = 0; i < t.size() && (digit = HexDigitValue(t.at(i))) >= 0; ++i)
        value = std::min(value * 16 + digit, kMaxHexValue);
    return t.isEmpty() || i > 0;
}

// An intercom as messages name it: its number, and its name in parentheses when it has one.
QString IntercomForMessage(const CVelmorantDoc& doc, int nIntercom)
{
    // Indexes count from 0 and shown numbers from 1: index 4 with the name DESK is shown as "5
    // (DESK)", and without a name as "5".
    QString shown = QString::number(nIntercom + 1);
    const QString name = doc.GetIntercomName(nIntercom, AlphaSize(), true, false);
    if (!name.isEmpty())
        shown += QStringLiteral(" (") + name + QStringLiteral(")");
    return shown;
}

// How the other names follow an edited intercom name.
enum class FollowRule
{
    Same,    // takes the new name when it is empty, the name is empty, or the name equals the old one
    Shorter, // a shorter name: cleared with the new one; an empty one takes it, or the default label
    Wide8,   // the 8-character name after a wide edit: takes an empty new name, or a fitting one when empty
};

// One name to revise after an edit: its length in characters, which also selects its field, and
// the rule that decides its new text.
struct Follower
{
    int nLength;
    FollowRule rule;
};

// Longer names follow by Same and shorter ones by Shorter, except that the 8-character name after
// a 16-character edit has its own rule. The edited length is not in its own list, so an edit does
// not follow itself.
std::vector<Follower> FollowersOf(int nEdited)
{
    using enum FollowRule;
    switch (nEdited) {
    case 4:
        return {{6, Same}, {8, Same}, {16, Same}};
    case 6:
        return {{4, Shorter}, {8, Same}, {16, Same}};
    case 8:
        return {{4, Shorter}, {6, Shorter}, {16, Same}};
    case 16:
        return {{4, Shorter}, {6, Shorter}, {8, Wide8}};
    default:
        return {};
    }
}

} // namespace

// --- Dispatch ---

int CVelmorantDoc::SetCellText(const CObjSpec& object, const QString& text, bool bRecordUndo,
                               const CObjSpec& column)
{
    // Returns 1 when the edit was applied and 0 when it was refused or changed nothing. The column
    // is passed on for trunks alone, where it decides how the text is read.
    switch (object.m_nKind) {
    case OBJ_TRUNK:
        return SetTrunkCellText(object, text, bRecordUndo, column);
    case OBJ_OPTIONS:
        return SetOptionsCellText(object, text, bRecordUndo);
    case OBJ_INTERCOM:
        return SetIntercomCellText(object, text, bRecordUndo);
    case OBJ_GROUP:
        return SetGroupCellText(object, text, bRecordUndo);
    case OBJ_CONTROLLER:
        return SetControllerCellText(object, text, bRecordUndo);
    default:
        // Alphas change only through the alpha collection.
        return 0;
    }
}

// --- Options ---

int CVelmorantDoc::SetOptionsCellText(const CObjSpec& object, const QString& text, bool bRecordUndo)
{
    if (!FindObject(object))
        return 0;
    // The mark and the text are read before the setter runs, because the undo record needs the
    // state that the setter is about to replace.
    const bool bWasModified = IsFieldModified(object);
    const QString oldText = GetCellText(object);
    bool bChanged = false;
    switch (object.m_nField) {
    case FLD_ALLOC_TIMEOUT: {
        const int nMax = COptions::IsSecondsMode() ? kMaxTimeoutSeconds : kMaxTimeoutMinutes;
        // Text that is not all digits becomes 0 and so fails the same range test as a number that
        // is too small. "120" passes in seconds mode, but in minutes mode, where the limit is 99,
        // it is refused.
        const int value = IsAllDigits(text) ? ReadDecimal(text) : 0;
        if (value < 1 || value > nMax) {
            ReportValidationError(VERR_ALLOC_TIMEOUT_INVALID, {QStringLiteral("1"), QString::number(nMax)});
            return 0;
        }
        bChanged = SetAllocationTimeout(value, true);
        break;
    }
    case FLD_AUTO_CLEAR_ALLOCATIONS:
        bChanged = SetAutoClearAllocations(ReadDecimal(text), true);
        break;
    case FLD_DYNAMIC_ALLOCATION:
        bChanged = SetDynamicAllocationMode(ReadDecimal(text), true);
        // The options screen decides anew which cells may be edited.
        Q_EMIT UpdateAllViews(nullptr, HINT_OPTIONS_2, 0);
        // The message follows the change and does not refuse it. It is tied to bRecordUndo, so
        // setting the mode without recording, as a replay does, shows nothing.
        if (bRecordUndo && GetDynamicAllocationMode() != 0)
            ReportValidationError(VERR_DYNAMIC_ALLOCATION_ON);
        break;
    case FLD_WAIT_FOR_TALK_KEY:
        bChanged = SetWaitForTalkKeyMode(ReadDecimal(text), true);
        break;
    default:
        return 0;
    }
    // The setter's result decides: an edit that left the value as it was adds no undo step.
    if (bChanged && bRecordUndo)
        PushRecord(std::make_unique<CUndoObject>(object, kPlainColumn, oldText, bWasModified));
    return bChanged ? 1 : 0;
}

// --- Groups ---

int CVelmorantDoc::SetGroupCellText(const CObjSpec& object, const QString& text, bool bRecordUndo)
{
    if (!FindObject(object))
        return 0;
    const int nGroup = object.m_nIndex;
    const int nField = object.m_nField;
    const bool bWasModified = IsFieldModified(object);
    const QString oldText = GetCellText(object);
    bool bChanged = false;
    if (nField == FLD_GROUP_NAME) {
        if (text.size() > kGroupNameLimit) {
            ReportValidationError(VERR_GROUP_NAME_TOO_LONG, {QString::number(kGroupNameLimit)});
            return 0;
        }
        bChanged = SetGroupName(true, nGroup, text);
    } else if (nField >= FLD_GROUP_MEMBER && nField <= FLD_GROUP_MEMBER_LAST) {
        // The distance from FLD_GROUP_MEMBER is the member index counted from 0, so the member
        // fields must stay consecutive up to FLD_GROUP_MEMBER_LAST.
        bChanged = SetGroupMember(nGroup, nField - FLD_GROUP_MEMBER, ReadDecimal(text));
    } else {
        return 0;
    }
    if (bChanged && bRecordUndo)
        PushRecord(std::make_unique<CUndoObject>(object, kPlainColumn, oldText, bWasModified));
    return bChanged ? 1 : 0;
}

// --- Keyvaro memory ---

int CVelmorantDoc::SetControllerCellText(const CObjSpec& object, const QString& text, bool bRecordUndo)
{
    // Only the bytes of the memory window can be edited; the other items are the Keyvaro's reports.
    if (object.m_nField != FLD_MEMORY_BYTE)
        return 0;
    // The window is the sole route to memory bytes here, so without one the edit is refused, as is
    // text that does not start with a hexadecimal digit. A blank text goes on as 0.
    IMemoryWindow* pWindow = GetMemoryWindow();
    int value = 0;
    if (!pWindow || !ReadHexByteText(text, value))
        return 0;
    // The index carries the memory address itself. It is read as unsigned so that addresses from
    // 0x80000000 up do not turn negative.
    const auto address = static_cast<std::uint32_t>(object.m_nIndex);
    // A byte that already shows the value is left alone: no mark, no undo step.
    const qint64 offset = qint64{address} - qint64{pWindow->GetWindowBase()};
    // Both operands were widened to 64 bits, so an address of 0x10 with a window base of 0x20
    // gives -16 instead of a huge unsigned number. When offline or outside the window there is no
    // shown byte to compare with, and the edit goes straight to SetMemoryByte.
    if (theAppState().GetMode() == MODE_ONLINE && offset >= 0 && offset < pWindow->GetWindowSize()) {
        const int n = static_cast<int>(offset);
        // A byte already edited is compared by its new value, not by the one in the window, so
        // typing the original value back still counts as a change.
        const int current = pWindow->IsByteChanged(n) ? pWindow->GetNewValue(n) : pWindow->GetWindowByte(n);
        if (current == value)
            return 0;
    }
    const bool bWasModified = IsFieldModified(object);
    const QString oldText = GetCellText(object);
    // The range is not tested here: a text such as 1FF arrives as 0x1FF, and a false result from
    // the window ends the edit before a record is made.
    if (!pWindow->SetMemoryByte(address, value))
        return 0;
    if (bRecordUndo)
        PushRecord(std::make_unique<CUndoObject>(object, kPlainColumn, oldText, bWasModified));
    return 1;
}

// --- Intercoms ---

int CVelmorantDoc::SetIntercomCellText(const CObjSpec& object, const QString& text, bool bRecordUndo)
{
    const int nIntercom = object.m_nIndex;
    if (!GetIntercom(nIntercom))
        return 0;
    // Trailing blanks are dropped because names are padded when stored; leading blanks remain part
    // of the text.
    const QString t = vm::TrimRight(text);
    const bool bWasModified = IsFieldModified(object);
    // Besides filling the undo record, this text tells the Same rule which other names were equal
    // to the edited one, so it must be read before the name is set.
    const QString oldText = GetCellText(object);
    // The records of the names that followed the edited one; its own record goes after them.
    auto pFollowers = std::make_unique<CUndoObList>();
    const CKeyvaroConfig& config = theKeyvaroConfig();

    switch (object.m_nField) {
    case FLD_ICOM_NAME_CURRENT:
        // This edits the name of the configured length and returns without touching the other
        // lengths; following belongs to the fixed-length fields below.
        if (!SetIntercomNameText(object, t, AlphaSize()))
            return 0;
        break;
    case FLD_ICOM_NAME4:
    case FLD_ICOM_NAME6:
    case FLD_ICOM_NAME8:
    case FLD_ICOM_NAME16: {
        const int nLength = NameLengthOfField(object.m_nField);
        if (!SetIntercomNameText(object, t, nLength))
            return 0;
        // An undo record writes every name back itself, so names follow only a user's edit: a
        // follow run while undoing would overwrite names that the step restores.
        if (!bRecordUndo)
            break;
        // The 8-bit names hold only what the code page can: other characters become '?'.
        const QString newText = nLength == 16 ? vm::FromAnsi(vm::ToAnsi(t)) : t;
        // With DESK in the 4- and 8-character names and DESK01 in the 6-character one, changing
        // the 4-character name to SHOP also changes the 8-character name to SHOP and leaves DESK01
        // alone.
        for (const Follower& f : FollowersOf(nLength)) {
            const QString current = GetIntercomName(nIntercom, f.nLength, true, false);
            QString target;
            switch (f.rule) {
            case FollowRule::Same:
                // A name is kept only when it holds a text of its own, different from the old one.
                // Clearing the edited name is stronger: it clears these names even when they
                // differ.
                if (!newText.isEmpty() && !current.isEmpty() && current != oldText)
                    continue;
                target = newText;
                break;
            case FollowRule::Shorter:
                if (newText.isEmpty())
                    target = newText;
                else if (!current.isEmpty())
                    continue;
                else
                    target = newText.size() <= f.nLength ? newText : GetDefaultIntercomLabel(nIntercom);
                break;
            case FollowRule::Wide8:
                // A new name of up to 8 characters fills an empty 8-character name. A longer one
                // leaves it as it is, with no fallback to the default label as in the Shorter
                // rule.
                if (!newText.isEmpty() && (newText.size() > 8 || !current.isEmpty()))
                    continue;
                target = newText;
                break;
            }
            // Skipping an equal text avoids an undo record for a name that did not change.
            if (target == current)
                continue;
            const CIcomSpec follower(nIntercom, FieldOfNameLength(f.nLength));
            // Read ahead of the setter, like the state of the edited name, so that undo restores
            // each follower's own text and mark.
            const bool bFollowerModified = IsFieldModified(follower);
            const QString followerText = GetCellText(follower);
            // The false turns off the duplicate check, so a follower does not repeat the
            // name-in-use message. If a follower is refused, for example for a character not
            // allowed in the shorter names, it keeps its text and the main edit still stands.
            if (SetIntercomNameText(follower, target, f.nLength, false))
                pFollowers->Add(
                    std::make_unique<CUndoObject>(follower, kPlainColumn, followerText, bFollowerModified));
        }
        break;
    }
    case FLD_ICOM_COM_PORT: {
        const bool bDigits = IsAllDigits(t);
        // Ports are shown from 1 and stored from 0: "1" is stored as 0, and "0" becomes -1, the
        // value for no port. Text that is not digits also gives -1, so the test below must look at
        // bDigits as well.
        const int port = bDigits ? ReadDecimal(t) - 1 : -1;
        // An empty text or 0 clears the port; anything else must name one of the Keyvaro's ports.
        if (!bDigits || port != -1) {
            const int nFirst = config.GetFirstComPort();
            const int nLast = config.GetLastComPort();
            // A first port above the last one means that the range is empty. Clearing a port skips
            // this block, so it still works on a configuration without ports.
            if (nFirst > nLast) {
                ReportValidationError(VERR_NO_COM_PORTS);
                return 0;
            }
            if (!bDigits || port < nFirst || port > nLast) {
                ReportValidationError(VERR_COM_PORT_INVALID,
                                      {QString::number(nFirst + 1), QString::number(nLast + 1)});
                return 0;
            }
            // A port belongs to one intercom, so a use elsewhere refuses the edit, unless a drop
            // move is under way. The value for no port does not get here and may be shared by many
            // intercoms.
            const int nOther = FindIntercomUsingComPort(port, nIntercom);
            if (nOther >= 0 && !IsDropMove()) {
                ReportValidationError(VERR_COM_PORT_IN_USE, {IntercomForMessage(*this, nOther)});
                return 0;
            }
        }
        if (!SetIntercomComPort(port, true, nIntercom))
            return 0;
        break;
    }
    case FLD_ICOM_BAUD_RATE: {
        // An empty text is the blank of no rate. Any other text must name a rate; one that does not
        // is refused without a report, since no numbered error speaks of baud rates (the grid's
        // baud-rate cells offer only the rates themselves).
        const int index = BaudRateFromText(t);
        if (index < 0 && !t.isEmpty())
            return 0;
        if (!SetIntercomBaudRate(index, true, nIntercom))
            return 0;
        break;
    }
    default:
        return 0;
    }

    // Reached only after a successful setter, since every refusal above has returned. A replayed
    // edit passes false and leaves the undo history as it is.
    if (bRecordUndo) {
        auto pRecord = std::make_unique<CUndoObject>(object, kPlainColumn, oldText, bWasModified);
        if (pFollowers->IsEmpty()) {
            PushRecord(std::move(pRecord));
        } else {
            // Pushed as one list rather than through a group of its own, so that an edit inside a
            // paste joins the paste's open group instead of closing it.
            pFollowers->Add(std::move(pRecord));
            PushRecordList(std::move(pFollowers));
        }
        if (IUndoHost* pHost = GetUndoHost())
            pHost->InvalidateGridView();
    }
    return 1;
}

// Shared by direct edits and by followers. The length and the characters can refuse the name,
// while a duplicate only raises a message; the name is then padded to its full width and stored.
int CVelmorantDoc::SetIntercomNameText(const CObjSpec& object, const QString& text, int nLength,
                                       bool bCheckDuplicate)
{
    const int nIntercom = object.m_nIndex;
    // A width of 0 marks a length that has no name field, and such a call is refused along with an
    // unknown intercom.
    const qsizetype nLimit = CIntercom::NameWidth(nLength);
    if (!GetIntercom(nIntercom) || nLimit == 0)
        return 0;
    if (text.size() > nLimit) {
        ReportValidationError(VERR_ICOM_NAME_TOO_LONG, {QString::number(nLimit)});
        return 0;
    }
    // Names of up to 8 characters must fit the character set of the alphas; the 16-character name
    // is not held to it.
    if (nLength <= 8) {
        const AlphaCharSet set = CurrentAlphaCharSet();
        // Going through UCS-4 tests a character outside the basic plane once as a whole, not as
        // two surrogate halves, and lets the message show it. A refused tilde, for example, is
        // shown as '~' (0x7e).
        for (const char32_t code : text.toUcs4()) {
            if (IsAlphaCharAllowed(set, code))
                continue;
            const QString shown = QStringLiteral("'%1' (0x%2)")
                                      .arg(QString::fromUcs4(&code, 1))
                                      .arg(static_cast<uint>(code), 2, 16, QLatin1Char('0'));
            ReportValidationError(VERR_ICOM_NAME_BAD_CHAR, {shown});
            return 0;
        }
    }
    // The search goes by the configured name length, whichever length is being edited, and
    // includes the default labels. A hit warns with the other intercom's number, and the name is
    // stored all the same.
    if (bCheckDuplicate && !vm::TrimRight(text).isEmpty() && !IsDropMove()) {
        const int nOther = FindIntercomByName(text, nIntercom, true);
        if (nOther >= 0)
            ReportValidationError(VERR_ICOM_NAME_IN_USE, {QString::number(nOther + 1)});
    }
    return SetIntercomName(true, nLength, CIntercom::PadName(text, nLength), nIntercom) ? 1 : 0;
}

// --- Trunks ---

int CVelmorantDoc::SetTrunkCellText(const CObjSpec& object, const QString& text, bool bRecordUndo,
                                    const CObjSpec& column)
{
    const int nTrunk = object.m_nIndex;
    if (!GetTrunk(nTrunk))
        return 0;
    const bool bWasModified = IsFieldModified(object);
    const QString oldText = GetCellText(object);
    // Dereferencing is possible because GetTrunk has just confirmed the index. The two values
    // serve the flag rules below: cascading excludes two fixed ends, and the fixed flag needs at
    // least one.
    const bool bFixed1 = GetTrunkFixedAssign(nTrunk, true)->IsValid();
    const bool bFixed2 = GetTrunkFixedAssign(nTrunk, false)->IsValid();
    bool bChanged = false;
    switch (object.m_nField) {
    case FLD_TRUNK_END1:
    case FLD_TRUNK_END2:
        // The assignment fields build their own undo list, because one such edit can also change
        // flags and the fixed assignment of the trunk. They therefore return here and bypass the
        // single record at the end.
        return SetTrunkAssignText(text, nTrunk, object.m_nField == FLD_TRUNK_END1, false, column, bRecordUndo,
                                  bWasModified);
    case FLD_TRUNK_FIXED_ASSIGN1:
    case FLD_TRUNK_FIXED_ASSIGN2:
        return SetTrunkAssignText(text, nTrunk, object.m_nField == FLD_TRUNK_FIXED_ASSIGN1, true, column,
                                  bRecordUndo, bWasModified);
    case FLD_TRUNK_CASCADABLE: {
        const int value = ReadDecimal(text);
        // Only switching the flag on is checked; 0 is accepted in whatever state the ends are.
        // SetTrunkAssignText keeps the same rule from the other side by clearing the flag once
        // both ends are fixed.
        if (value != 0 && bFixed1 && bFixed2) {
            ReportValidationError(VERR_CASCADE_WHILE_FIXED);
            return 0;
        }
        bChanged = SetTrunkCascadable(value, true, nTrunk);
        break;
    }
    case FLD_TRUNK_FIXED: {
        const int value = ReadDecimal(text);
        // Switching on needs a fixed assignment at one end or the other; switching off is free.
        if (value != 0 && !bFixed1 && !bFixed2) {
            ReportValidationError(VERR_FIXED_FLAG_WITHOUT_FIXED);
            return 0;
        }
        bChanged = SetTrunkFixed(value, true, nTrunk);
        break;
    }
    default:
        return 0;
    }
    // Only an edit given with a plain column, whose kind is 0, leaves a record.
    if (bChanged && bRecordUndo && column.m_nKind == 0)
        PushRecord(std::make_unique<CUndoObject>(object, column, oldText, bWasModified));
    return bChanged ? 1 : 0;
}

// Works in stages: the column decides how the text is read into next, next is checked against
// alphas and other trunks, then it is applied and the dependent values are adjusted. The checks
// that report a refusal all come before the first setter, so a refused edit leaves the trunk as it
// was.
int CVelmorantDoc::SetTrunkAssignText(const QString& text, int nTrunk, bool bFirst, bool bFixed,
                                      const CObjSpec& column, bool bRecordUndo, bool bWasModified)
{
    const int nField = column.m_nField;
    if (!GetTrunk(nTrunk) || (nField != FLD_ICOM_NAME_CURRENT && nField != FLD_ALPHA_NAME &&
                              nField != FLD_ALPHA_ASSIGNMENT && nField != FLD_ANY_COLUMN))
        return 0;
    // These are copies, since the setters below replace the stored values while the old ones are
    // still needed. For a trunk end both hold the same value; for a fixed assignment, end supplies
    // the intercom when cur has none.
    const CAssign cur = bFixed ? *GetTrunkFixedAssign(nTrunk, bFirst) : *GetTrunkEnd(nTrunk, bFirst);
    const CAssign end = *GetTrunkEnd(nTrunk, bFirst);
    // The old value is kept as a decimal key, not as shown text, so it can be restored whatever
    // names or alphas exist by then.
    const QString oldText = QString::number(cur.GetKey());
    const bool bDropMove = IsDropMove();
    constexpr int kIntercoms = CAssign::NUM_INTERCOMS;
    const auto icom = [](int n) { return static_cast<std::uint8_t>(n); };
    // An empty text leaves this as constructed, which clears the assignment; for an alpha column
    // of a trunk end the intercom is put back further down.
    CAssign next;

    if (!text.isEmpty()) {
        switch (nField) {
        case FLD_ICOM_NAME_CURRENT: {
            const bool bNameless = theSettings().AllowEntryOfNamelessIntercoms;
            // The name is tried before the number, so an intercom named 12 is found ahead of
            // intercom number 12. The setting also lets default labels match here and turns the
            // refusal of a nameless intercom below into a warning.
            int nIntercom = FindIntercomByName(text, -1, bNameless);
            if (nIntercom < 0) {
                if (!IsAllDigits(text)) {
                    ReportValidationError(VERR_ICOM_TEXT_INVALID);
                    return 0;
                }
                const int number = ReadDecimal(text);
                // Numbers run from 1 to the visible intercoms, capped by those that exist, so a
                // hidden intercom cannot be entered by its number.
                const int nVisible = std::min(GetVisibleIntercoms(), GetObjectCount(OBJ_INTERCOM));
                if (number < 1 || number > nVisible) {
                    ReportValidationError(VERR_ICOM_NUMBER_INVALID,
                                          {QStringLiteral("1"), QString::number(nVisible)});
                    return 0;
                }
                nIntercom = number - 1;
                if (GetIntercomName(nIntercom, AlphaSize(), true, false).isEmpty()) {
                    if (!bNameless) {
                        ReportValidationError(VERR_ICOM_NOT_DEFINED, {QString::number(number)});
                        return 0;
                    }
                    ReportValidationError(VERR_ICOM_NOT_DEFINED_WARNING, {QString::number(number)});
                }
            }
            // Only the intercom is filled in; the type and index remain unset, so moving an end to
            // another intercom drops the port it had.
            next.SetIntercom(icom(nIntercom));
            break;
        }
        case FLD_ALPHA_NAME: {
            int nIntercom = -1;
            int nType = -1;
            // A fixed assignment must lie on a known intercom, its own or that of the trunk end,
            // and may be of a type other than a port. A trunk end is limited to ports, but without
            // an intercom it searches all visible ones, and the alpha found then brings the
            // intercom with it.
            if (bFixed) {
                if (cur.GetIntercom() < kIntercoms)
                    nIntercom = cur.GetIntercom();
                else if (end.GetIntercom() < kIntercoms)
                    nIntercom = end.GetIntercom();
                else {
                    ReportValidationError(VERR_FIXED_WITHOUT_INTERCOM);
                    return 0;
                }
            } else {
                nIntercom = cur.GetIntercom() < kIntercoms ? cur.GetIntercom() : -1;
                nType = ASSIGN_PP;
            }
            QList<CAlpha*> found;
            FindAlphasByName(nIntercom, text, nType, found);
            if (found.isEmpty()) {
                if (nIntercom >= 0) {
                    ReportValidationError(VERR_NO_ALPHA_MATCH, {IntercomForMessage(*this, nIntercom)});
                } else {
                    ReportValidationError(VERR_NO_ALPHA_MATCH, {}, IDS_NO_ALPHA_MATCH_ANY);
                }
                return 0;
            }
            if (found.size() == 1) {
                next = found.front()->GetKey();
                break;
            }
            // The keys are taken before the user is asked: the alphas may change meanwhile.
            std::vector<CAssign> keys;
            for (const CAlpha* pAlpha : found)
                keys.push_back(pAlpha->GetKey());
            // With several matches the user has to choose. Without a chooser, or when the choice
            // is cancelled, nothing has been changed yet and the edit simply ends.
            IAlphaChooser* pChooser = GetAlphaChooser();
            if (!pChooser)
                return 0;
            const IAlphaChooser::Choice choice = pChooser->SelectAlpha(found);
            if (!choice.bAccepted)
                return 0;
            // The row is checked against the copied keys. An accepted choice outside them leaves
            // next unset, and the edit goes on as it would for an empty text.
            if (choice.nRow >= 0 && static_cast<std::size_t>(choice.nRow) < keys.size())
                next = keys[static_cast<std::size_t>(choice.nRow)];
            break;
        }
        case FLD_ALPHA_ASSIGNMENT: {
            int nIntercom = -1;
            // A port means nothing without its intercom, so one must be known first. The trunk end
            // is consulted only for a fixed assignment, as for an end it is the same value as cur.
            if (cur.GetIntercom() < kIntercoms)
                nIntercom = cur.GetIntercom();
            else if (bFixed && end.GetIntercom() < kIntercoms)
                nIntercom = end.GetIntercom();
            else {
                ReportValidationError(bFixed ? VERR_FIXED_WITHOUT_INTERCOM : VERR_PORT_WITHOUT_INTERCOM);
                return 0;
            }
            int nType = -1;
            int nIndex = -1;
            if (!ParseAssignment(text, nType, nIndex)) {
                // A trunk end also takes the port number alone, from 1 to the Keyvaro's last port.
                const int number = !bFixed && IsAllDigits(text) ? ReadDecimal(text) : 0;
                if (number < 1 || number > MaxPortNumber()) {
                    ReportValidationError(VERR_ASSIGNMENT_UNPARSABLE);
                    return 0;
                }
                nType = ASSIGN_PP;
                nIndex = number - 1;
            } else if (!bFixed && nType != ASSIGN_PP) {
                const CAssign shown(CAssign::NO_INTERCOM, static_cast<std::uint8_t>(nType),
                                    static_cast<std::uint16_t>(nIndex));
                ReportValidationError(VERR_PORT_NOT_PP, {FormatAssignment(shown), AssignTypeName(nType)});
                return 0;
            } else if (!bFixed && nIndex >= MaxPortNumber()) {
                // The index counts from 0, so with 32 ports the indexes 0 to 31 pass and 32 is
                // refused, matching the limit for a bare number above.
                ReportValidationError(VERR_ASSIGNMENT_UNPARSABLE);
                return 0;
            }
            next = CAssign(icom(nIntercom), static_cast<std::uint8_t>(nType),
                           static_cast<std::uint16_t>(nIndex));
            break;
        }
        default: {
            // A resource key in decimal, as undo records and the histories write it.
            bool bOk = false;
            // A text that is not a plain unsigned number is refused without a message.
            const uint key = text.trimmed().toUInt(&bOk, 10);
            if (!bOk)
                return 0;
            next = CAssign::FromKey(key);
            break;
        }
        }
    }

    // Entries by intercom and by key skip this test. A key can therefore bring back a resource
    // that has no alpha, even when the setting forbids typing one.
    if (nField == FLD_ALPHA_NAME || nField == FLD_ALPHA_ASSIGNMENT) {
        if (next.IsValid()) {
            if (!GetAlpha(next.GetKey())) {
                // The setting chooses between refusing and warning. When the entry is allowed, the
                // warning's wording depends on being online and on whether the resource is a port.
                if (!theSettings().AllowEntryOfResourcesWithoutAlphas) {
                    ReportValidationError(VERR_NO_ALPHA_FOR_ASSIGNMENT);
                    return 0;
                }
                const bool bOnline = theAppState().GetMode() == MODE_ONLINE;
                const unsigned int id = !bOnline                      ? IDS_NO_ALPHA_WARNING_OFFLINE
                                        : next.GetType() == ASSIGN_PP ? IDS_NO_ALPHA_WARNING_PORT
                                                                      : IDS_NO_ALPHA_WARNING_ONLINE;
                ReportValidationError(VERR_NO_ALPHA_WARNING, {}, id);
            }
        } else if (!bFixed) {
            // Clearing the port of an end keeps its intercom.
            next.SetIntercom(icom(cur.GetIntercom()));
        }
    }

    // Null when nothing is recorded; each Add below tests for it first, and PushRecordList accepts
    // it.
    auto pRecords = bRecordUndo ? std::make_unique<CUndoObList>() : nullptr;
    // Names the key column, so a record's decimal text is read by the default case above and not
    // taken for a name or a port.
    const CObjSpec keyColumn(OBJ_ALPHA, column.m_nIndex, FLD_ANY_COLUMN);
    // Applies a flag as an edit and records its previous state when it changed.
    const auto setFlag = [&](int nFlagField, int value) {
        const CTrunkSpec spec(nTrunk, nFlagField);
        const bool bModified = IsFieldModified(spec);
        const QString before = GetCellText(spec);
        const bool bChanged = nFlagField == FLD_TRUNK_FIXED ? SetTrunkFixed(value, true, nTrunk)
                                                            : SetTrunkCascadable(value, true, nTrunk);
        if (bChanged && pRecords)
            pRecords->Add(std::make_unique<CUndoObject>(spec, kPlainColumn, before, bModified));
    };

    if (bFixed) {
        if (next.IsValid() && !bDropMove) {
            int nEnd = 0;
            // The -1 excludes no trunk, so the ends of this trunk are searched too: a resource
            // cannot be both a trunk end and a fixed assignment.
            const int nOther = FindTrunkWithEnd(next, -1, false, &nEnd);
            if (nOther >= 0) {
                ReportValidationError(VERR_FIXED_USED_AS_TRUNK_END, {QString::number(nOther + 1)});
                return 0;
            }
        }
        const CAssign other = *GetTrunkFixedAssign(nTrunk, !bFirst);
        if (next.IsValid() && other.IsValid()) {
            const bool bPort = next.GetType() == ASSIGN_PP || other.GetType() == ASSIGN_PP;
            // Two fixed ends are accepted when both are ASSIGN_PL or when at least one is
            // ASSIGN_PP. The second case draws a message, but only while undo is being recorded;
            // other pairs are refused.
            if (!bPort && !(next.GetType() == ASSIGN_PL && other.GetType() == ASSIGN_PL)) {
                ReportValidationError(VERR_FIXED_BOTH_INVALID);
                return 0;
            }
            if (bPort && bRecordUndo)
                ReportValidationError(VERR_FIXED_BOTH_WITH_PORT);
        }
        if (!SetTrunkFixedAssign(next, true, nTrunk, bFirst))
            return 0;
        if (pRecords)
            pRecords->Add(std::make_unique<CUndoObject>(
                CTrunkSpec(nTrunk, bFirst ? FLD_TRUNK_FIXED_ASSIGN1 : FLD_TRUNK_FIXED_ASSIGN2), keyColumn,
                oldText, bWasModified));
        // Entering a fixed assignment switches the trunk's fixed flag on. It comes after the
        // assignment is stored and recorded, so the list keeps the order in which the changes were
        // made.
        if (next.IsValid())
            setFlag(FLD_TRUNK_FIXED, 1);
    } else {
        // Choosing the intercom that is already there must stop here, because next carries no port
        // and storing it would wipe the existing one.
        if (nField == FLD_ICOM_NAME_CURRENT && next.GetIntercom() == cur.GetIntercom())
            return 0;
        // Both ends on one intercom is refused whichever column the intercom came from.
        const CAssign otherEnd = *GetTrunkEnd(nTrunk, !bFirst);
        // Tested only when the intercom changes, so an edit that keeps its intercom is not blocked
        // by the state of the other end.
        if (!bDropMove && next.GetIntercom() < kIntercoms && next.GetIntercom() != cur.GetIntercom() &&
            next.GetIntercom() == otherEnd.GetIntercom()) {
            ReportValidationError(VERR_ICOM_USED_AT_OTHER_END);
            return 0;
        }
        // An entry by intercom has no port to compare, so the search for other uses is left to the
        // columns that give a full assignment.
        if (nField != FLD_ICOM_NAME_CURRENT && next.IsValid() && !bDropMove) {
            int nEnd = 0;
            int nOther = FindTrunkWithFixedAssign(next, &nEnd);
            if (nOther >= 0) {
                ReportValidationError(VERR_USED_AS_FIXED_ASSIGN, {QString::number(nOther + 1)});
                return 0;
            }
            // Leaves out just the end being edited. The other end of the same trunk is still
            // searched, as are both ends of the other trunks.
            nOther = FindTrunkWithEnd(next, nTrunk, bFirst, &nEnd);
            if (nOther >= 0) {
                ReportValidationError(VERR_USED_AS_TRUNK_END, {QString::number(nOther + 1)});
                return 0;
            }
        }
        if (!SetTrunkEnd(next, true, nTrunk, bFirst))
            return 0;
        if (pRecords)
            pRecords->Add(
                std::make_unique<CUndoObject>(CTrunkSpec(nTrunk, bFirst ? FLD_TRUNK_END1 : FLD_TRUNK_END2),
                                              keyColumn, oldText, bWasModified));
        // A fixed assignment stays only on the intercom of its end.
        const CAssign fixed = *GetTrunkFixedAssign(nTrunk, bFirst);
        // Moving an end from one intercom to another, or clearing it, removes the fixed assignment
        // on that side. One that is already empty may reach the setter as well, and a record is
        // added only if the setter reports a change.
        if (fixed.GetIntercom() != next.GetIntercom()) {
            const CTrunkSpec spec(nTrunk, bFirst ? FLD_TRUNK_FIXED_ASSIGN1 : FLD_TRUNK_FIXED_ASSIGN2);
            const bool bModified = IsFieldModified(spec);
            if (SetTrunkFixedAssign(CAssign(), true, nTrunk, bFirst) && pRecords)
                pRecords->Add(std::make_unique<CUndoObject>(spec, keyColumn, QString::number(fixed.GetKey()),
                                                            bModified));
        }
    }

    // Read again, because the steps above may have added or removed a fixed assignment. With none
    // left the fixed flag goes off, with both set cascading goes off, and with exactly one neither
    // flag is touched here.
    const bool bFixed1 = GetTrunkFixedAssign(nTrunk, true)->IsValid();
    const bool bFixed2 = GetTrunkFixedAssign(nTrunk, false)->IsValid();
    if (!bFixed1 && !bFixed2)
        setFlag(FLD_TRUNK_FIXED, 0);
    else if (bFixed1 && bFixed2)
        setFlag(FLD_TRUNK_CASCADABLE, 0);
    // Sent once, after the assignment and the flags agree, so the views do not draw a
    // half-finished state.
    Q_EMIT UpdateAllViews(nullptr, HINT_TRUNK_DEFINITIONS, 0);
    // The assignment and its side effects go out as one list, which keeps them together for undo.
    PushRecordList(std::move(pRecords));
    return 1;
}

// --- Finders ---

int CVelmorantDoc::FindIntercomByName(const QString& text, int nExclude, bool bDefaultLabels) const
{
    const QString name = vm::TrimRight(text);
    // A blank text names no intercom, not the first one without a name.
    if (name.isEmpty())
        return -1;
    const int nVisible = std::min(GetVisibleIntercoms(), GetObjectCount(OBJ_INTERCOM));
    const int nSize = AlphaSize();
    // Real names are searched in full before default labels, so a name on a later intercom wins
    // over a matching label on an earlier one. The comparison is exact, including case, and an
    // nExclude of -1 leaves no intercom out.
    for (int i = 0; i < nVisible; ++i) {
        if (i != nExclude && GetIntercomName(i, nSize, true, false) == name)
            return i;
    }
    if (bDefaultLabels) {
        for (int i = 0; i < nVisible; ++i) {
            if (i != nExclude && GetDefaultIntercomLabel(i) == name)
                return i;
        }
    }
    return -1;
}

int CVelmorantDoc::FindAlphasByName(int nIntercom, const QString& text, int nType, QList<CAlpha*>& out) const
{
    const int nVisible = std::min(GetVisibleIntercoms(), GetObjectCount(OBJ_INTERCOM));
    // An intercom beyond the visible ones finds nothing and leaves the list untouched; a negative
    // number searches all visible ones.
    if (nIntercom >= nVisible)
        return 0;
    const QString name = vm::TrimRight(text);
    for (int i = 0; i < nVisible; ++i) {
        if (nIntercom >= 0 && i != nIntercom)
            continue;
        if (const CIntercom* pIntercom = GetIntercom(i))
            pIntercom->FindAlphasByName(nType, name, out);
    }
    // This is the size of the whole list, not the number added here, so pass an empty list when
    // the result should count this search alone.
    return static_cast<int>(out.size());
}

int CVelmorantDoc::FindIntercomUsingComPort(int port, int nExclude) const
{
    // Covers all intercoms, not just the visible ones, so a port held by a hidden intercom still
    // counts as used. Do not ask for -1, which would match an intercom without a port.
    const int nCount = GetObjectCount(OBJ_INTERCOM);
    for (int i = 0; i < nCount; ++i) {
        if (i != nExclude && GetIntercomComPort(i) == port)
            return i;
    }
    return -1;
}

int CVelmorantDoc::FindTrunkWithFixedAssign(const CAssign& a, int* pEnd) const
{
    const int nCount = GetObjectCount(OBJ_TRUNK);
    // The first ends of all trunks are searched before the second ends, so a match on trunk 5's
    // first end is returned ahead of one on trunk 2's second end. pEnd gets 1 for a first end and
    // 0 for a second, and is not written when nothing matches.
    for (const bool bFirst : {true, false}) {
        for (int t = 0; t < nCount; ++t) {
            if (*GetTrunkFixedAssign(t, bFirst) == a) {
                if (pEnd)
                    *pEnd = bFirst ? 1 : 0;
                return t;
            }
        }
    }
    return -1;
}

int CVelmorantDoc::FindTrunkWithEnd(const CAssign& a, int nExcludeTrunk, bool bExcludeFirst, int* pEnd) const
{
    const int nCount = GetObjectCount(OBJ_TRUNK);
    for (const bool bFirst : {true, false}) {
        for (int t = 0; t < nCount; ++t) {
            // Both conditions must hold, so a single end is skipped: with trunk 3 and true, the
            // first end of trunk 3 is passed over and its second end is still compared. With -1 no
            // end is skipped, whatever bExcludeFirst says.
            if (t == nExcludeTrunk && bFirst == bExcludeFirst)
                continue;
            if (*GetTrunkEnd(t, bFirst) == a) {
                if (pEnd)
                    *pEnd = bFirst ? 1 : 0;
                return t;
            }
        }
    }
    return -1;
}
