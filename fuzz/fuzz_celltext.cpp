// Feeds made-up cell edits to the document: SetCellText and GetCellText on the small setup of the
// edit tests (named and unnamed intercoms, alphas of one name on several intercoms, trunks with
// fixed assignments), under the settings its first byte picks. Each step addresses a cell (any
// kind, index and field, in range or not) through a grid column, and types either fuzzed text or
// the text of another cell, as a paste would.
//
// Checked: typing the text a cell shows leaves it showing that text; undoing every edit gives back
// the setup as it was; the edited setup, undone and redone, still saves as a setup file.
#include "model/alpha.h"
#include "model/keyvaroconfig.h"
#include "model/objspec.h"
#include "model/setupfile.h"
#include "model/support/editfixture.h"
#include "model/support/recordingundohost.h"
#include "model/support/recordingvalidationsink.h"
#include "model/support/scriptedalphachooser.h"
#include "model/velmorantdoc.h"
#include "platform/appstate.h"
#include "platform/settings.h"

#include <QBuffer>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

class CInput
{
public:
    explicit CInput(std::span<const unsigned char> bytes) : m_bytes(bytes) {}

    bool Empty() const { return m_bytes.empty(); }
    std::uint8_t U8()
    {
        if (m_bytes.empty())
            return 0;
        const std::uint8_t b = m_bytes.front();
        m_bytes = m_bytes.subspan(1);
        return b;
    }
    int Int(int lo, int hi) { return lo + static_cast<int>((U8() << 8 | U8()) % (hi - lo + 1)); }
    std::span<const unsigned char> Bytes(std::size_t n)
    {
        n = std::min(n, m_bytes.size());
        const auto out = m_bytes.first(n);
        m_bytes = m_bytes.subspan(n);
        return out;
    }

private:
    std::span<const unsigned char> m_bytes;
};

// The grid columns an edit can come through: a plain one, and the intercom, alpha-name,
// assignment and any-column forms the trunk ends and fixed assignments take.
constexpr std::array<CObjSpec, 5> kColumns = {
    CObjSpec(0, 0, FLD_OBJECT),
    CObjSpec(OBJ_ALPHA, 0, FLD_ICOM_NAME_CURRENT),
    CObjSpec(OBJ_ALPHA, 0, FLD_ALPHA_NAME),
    CObjSpec(OBJ_ALPHA, 0, FLD_ALPHA_ASSIGNMENT),
    CObjSpec(OBJ_ALPHA, 0, FLD_ANY_COLUMN),
};

// The editable fields of each kind, so that most steps reach a field that takes text.
constexpr std::array<int, 6> kTrunkFields = {FLD_TRUNK_END1,          FLD_TRUNK_END2,
                                             FLD_TRUNK_FIXED_ASSIGN1, FLD_TRUNK_FIXED_ASSIGN2,
                                             FLD_TRUNK_CASCADABLE,    FLD_TRUNK_FIXED};
constexpr std::array<int, 8> kIntercomFields = {FLD_ICOM_NAME,     FLD_ICOM_NAME_CURRENT, FLD_ICOM_NAME4,
                                                FLD_ICOM_NAME6,    FLD_ICOM_NAME8,        FLD_ICOM_NAME16,
                                                FLD_ICOM_COM_PORT, FLD_ICOM_BAUD_RATE};
constexpr std::array<int, 4> kOptionFields = {FLD_ALLOC_TIMEOUT, FLD_AUTO_CLEAR_ALLOCATIONS,
                                              FLD_DYNAMIC_ALLOCATION, FLD_WAIT_FOR_TALK_KEY};

// An alpha of the setup, or a made-up key.
int AlphaIndex(const CVelmorantDoc& doc, CInput& in)
{
    const std::uint8_t pick = in.U8();
    const auto& alphas = doc.GetAlphaMap();
    if (pick < 0xC0 && !alphas.empty()) {
        auto it = alphas.begin();
        std::advance(it, pick % alphas.size());
        return static_cast<int>(it->first);
    }
    return static_cast<int>(in.U8() << 24 | in.U8() << 16 | in.U8() << 8 | in.U8());
}

CObjSpec PickCell(const CVelmorantDoc& doc, CInput& in)
{
    const std::uint8_t pick = in.U8();
    switch (pick % 8) {
    case 0:
    case 1:
        return CTrunkSpec(in.Int(-1, 7),
                          (pick & 0x80) ? in.Int(0, FLD_END) : kTrunkFields[in.U8() % kTrunkFields.size()]);
    case 2:
    case 3:
        return CIcomSpec(in.Int(-1, 7), (pick & 0x80) ? in.Int(0, FLD_END)
                                                      : kIntercomFields[in.U8() % kIntercomFields.size()]);
    case 4:
        return CGroupSpec(in.Int(-1, 3),
                          (pick & 0x80) ? in.Int(0, FLD_END) : in.Int(FLD_GROUP_NAME, FLD_GROUP_MEMBER_LAST));
    case 5:
        return COptionSpec((pick & 0x80) ? in.Int(0, FLD_END)
                                         : kOptionFields[in.U8() % kOptionFields.size()]);
    case 6:
        return CObjSpec(OBJ_ALPHA, AlphaIndex(doc, in), in.Int(FLD_ALPHA_ICOM, FLD_ANY_COLUMN));
    default:
        return CObjSpec(in.Int(0, OBJ_CONTROLLER + 1), in.Int(-2, 300), in.Int(0, FLD_END + 1));
    }
}

QString TypedText(const CVelmorantDoc& doc, CInput& in)
{
    const std::uint8_t how = in.U8();
    QString text;
    if (how & 0x01) {
        text = doc.GetCellText(PickCell(doc, in));
    } else {
        const auto bytes = in.Bytes(how >> 3);
        // Mostly 8-bit text as typed on a keyboard; now and then UTF-8 for the wide names.
        text = (how & 0x02) ? QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<qsizetype>(bytes.size()))
                            : QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<qsizetype>(bytes.size()));
    }
    if (how & 0x04)
        text.append(QChar(in.U8()));
    return text;
}

// The setup as its edits leave it: every edited value and mark, and the alphas.
QStringList State(const CVelmorantDoc& doc)
{
    QStringList state = vm::test::Snapshot(doc);
    for (const auto& [key, alpha] : doc.GetAlphaMap())
        state.append(
            QStringLiteral("alpha %1 [%2] %3").arg(key, 0, 16).arg(alpha.GetName()).arg(alpha.GetFlags()));
    return state;
}

void CheckSaves(CVelmorantDoc& doc)
{
    theSettings().IncludeAlphasInSetupFiles = true;
    doc.SetAllObjectFlags(OBJF_INCLUDED, true);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    Check(WriteSetupFile(out, doc, QStringLiteral("fuzz.vmq"), false, false) == SETUP_FILE_OK);
    QByteArray bytes = out.data();
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    CFileDescription desc;
    Check(ReadSetupFileDescription(in, desc) == SETUP_FILE_OK);
    CVelmorantDoc again;
    Check(ReadSetupFile(in, desc, again, QStringLiteral("fuzz.vmq"), true, false) == SETUP_FILE_OK);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CInput in(std::span<const unsigned char>(data, size));
    // Online the memory fields would need the link's window; the edit rules are the same. Without
    // COM ports the fixture's port of intercom 1 could be cleared but never typed back, so undo
    // could not restore it.
    const int flags = in.U8() & ~(vm::test::FIX_ONLINE | vm::test::FIX_NO_COM_PORTS);

    vm::test::CRecordingValidationSink validation;
    vm::test::CScriptedAlphaChooser chooser;
    CVelmorantDoc doc;
    vm::test::BuildEditFixture(doc, flags);
    // The host installs itself after the fixture, so that building the fixture records nothing.
    vm::test::CRecordingUndoHost undo;
    undo.bDropMove = (flags & vm::test::FIX_DROP_MOVE) != 0;

    const QStringList initial = State(doc);
    for (int step = 0; step < 32 && !in.Empty(); ++step) {
        const CObjSpec cell = PickCell(doc, in);
        // Only the trunk ends and fixed assignments are shown through a resource's column; every
        // other cell has the plain one.
        const bool bAssign = cell.m_nKind == OBJ_TRUNK && cell.m_nField >= FLD_TRUNK_END1 &&
                             cell.m_nField <= FLD_TRUNK_FIXED_ASSIGN2;
        const std::uint8_t columnPick = in.U8();
        const CObjSpec& column = bAssign ? kColumns[columnPick % kColumns.size()] : kColumns[0];
        const std::uint8_t answer = in.U8();
        chooser.answer = {(answer & 0x80) != 0, static_cast<int>(answer & 0x7F) - 1};
        const QString text = TypedText(doc, in);
        (void)doc.GetCellText(cell);
        if (doc.SetCellText(cell, text, true, column) == 0)
            continue;

        // The text the cell shows now, typed again, shows the same. The chooser is cancelled so
        // that a name shared by several alphas cannot pick another one.
        chooser.answer = {};
        const QString shown = doc.GetCellText(cell);
        (void)doc.SetCellText(cell, shown, true, column);
        Check(doc.GetCellText(cell) == shown);
    }

    undo.UndoAll(doc);
    Check(State(doc) == initial);
    // Redo is not compared: putting a fixed assignment back turns the fixed flag on again, as any
    // entry of one does, so a redo may differ in that flag from the edits it repeats.
    undo.RedoAll(doc);
    CheckSaves(doc);
    return 0;
}
