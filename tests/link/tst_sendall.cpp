// The send sources: the SET messages a send builds from the document, their order and forms, read
// back with the emulator's own payload code and applied to an emulated Keyvaro inside a session.
#include "common/fakeuiservices.h"
#include "common/testenv.h"
#include "kyemu/catalogue.h"
#include "kyemu/devicestate.h"
#include "kyemu/wire.h"
#include "link/message.h"
#include "link/msgtypes.h"
#include "link/requests/scheduler.h"
#include "link/send/kydatasendall.h"
#include "link/send/maintmodesendall.h"
#include "link/support/setupmatch.h"
#include "model/keyvaroconfig.h"
#include "model/setupfile.h"
#include "model/velmorantdoc.h"
#include "platform/appstate.h"
#include "platform/settings.h"

#include <QBuffer>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

using linktest::EmulatorRef;
using linktest::TrimRight;
using vm::test::Bytes;

namespace {

// The expected blocks, bit lists and counts in the data functions are built on these sizes. With
// 120 trunks the last one is 119, and a full set of trunk entries splits into 50, 50 and 20, so a
// change here needs new expectations there.
constexpr int kIntercoms = 4;
constexpr int kTrunks = 120;
constexpr int kGroups = 3;

constexpr std::uint8_t kAllFlags = kyemu::FLAG_TKSUPV_SUPPORT | kyemu::FLAG_ENHANCED_STATUS |
                                   kyemu::FLAG_NEW_KEYVARO | kyemu::FLAG_UNICODE_SUPPORT;
constexpr std::uint32_t kAllCaps =
    kyemu::CAP_IFBSL_SUPPORT | kyemu::CAP_MIN_SEC_TIMEOUT | kyemu::CAP_SNMP_SUPPORT;

using DocEdit = std::function<void(CVelmorantDoc&)>;

// One trunk message as decoded by ReadTrunkBlocks. The block covers trunks start to start + count
// - 1, and bits names the ones that carry an entry: start 5 with bits {0, 49} means trunks 5 and
// 54. A count of -1 marks a payload that did not decode cleanly.
struct TrunkBlock
{
    int start = 0;
    int count = 0;
    QList<int> bits; // offsets from start
};
using TrunkBlocks = QList<TrunkBlock>;

// A document address as the Keyvaro should receive it: types 0-6 as codes 0-6, IFBSL as 8, none as 15.
kyemu::ResourceRef Wire(const CAssign& a)
{
    const int type = a.GetType();
    // Types up to ASSIGN_UR pass through unchanged, so only IFBSL and the fallback need a mapping.
    // The index is cut to its low 12 bits before comparison. CAssign(2, ASSIGN_IFBSL, 3) becomes
    // intercom 2, code 8, index 3.
    return EmulatorRef(a.GetIntercom(),
                       type <= ASSIGN_UR      ? type
                       : type == ASSIGN_IFBSL ? 8
                                              : 15,
                       a.GetIndex() & 0xFFF);
}

QString RefText(const kyemu::ResourceRef& r)
{
    return QStringLiteral("%1/%2/%3").arg(r.intercom).arg(r.typeCode).arg(r.index);
}

// A Keyvaro of the fixture's size whose setup differs from every default of the document, so that
// an item sent without need shows up as a changed value.
kyemu::DeviceState MakeDevice(std::uint8_t flags, std::uint32_t caps)
{
    kyemu::DeviceState s = kyemu::MakeState(kyemu::Preset::Small);
    // The resize has to come before the loops below, which index trunks up to kTrunks - 1.
    kyemu::Resize(s, kIntercoms, kTrunks, kGroups);
    s.flags = flags;
    s.capabilities = caps;
    for (int t = 0; t < kTrunks; ++t) {
        kyemu::Trunk& trunk = s.trunks[static_cast<std::size_t>(t)];
        // The trunk number is part of both ends, so an entry applied to the wrong trunk is
        // noticed. Trunk 5 starts with 3/1/705 and 2/0/805.
        trunk.end1 = EmulatorRef(3, 1, 700 + t);
        trunk.end2 = EmulatorRef(2, 0, 800 + t);
        trunk.fixed1 = EmulatorRef(1, 2, 5);
        trunk.fixed2 = EmulatorRef(0, 3, 6);
        // Each flag is set on some trunks and clear on others, so that a flag taken without its
        // change bit shows.
        static constexpr std::uint8_t kFlags[3] = {kyemu::TRUNK_FIXED | kyemu::TRUNK_CASCADABLE,
                                                   kyemu::TRUNK_FIXED, kyemu::TRUNK_CASCADABLE};
        // Trunk 10 starts as fixed only and trunk 59 as cascadable only (10 % 3 = 1, 59 % 3 = 2).
        // EditFixture switches on the other flag of each, so both must end up with both flags,
        // which fails if a message overwrites the flag it was not meant to change.
        trunk.flags = kFlags[t % 3];
    }
    for (kyemu::Intercom& icom : s.intercoms) {
        icom.name4 = QStringLiteral("OLD4");
        icom.name6 = QStringLiteral("OLD666");
        icom.name8 = QStringLiteral("OLD88888");
        icom.nameWide = QStringLiteral("OLDWIDE8");
        // Baud 3 and port 9 are values EditFixture does not use, so a dropped change and an
        // unwanted one both show.
        icom.baudIndex = 3;
        icom.comPort = 9;
    }
    for (kyemu::Group& group : s.groups) {
        group.name = QStringLiteral("OldGroup");
        group.SetMembers(0x8);
    }
    s.options = {600, 0, 1, 0};
    return s;
}

// The current configuration as the program takes it from the Keyvaro's status block, and a default
// setup at its sizes; null when either fails.
std::unique_ptr<CVelmorantDoc> MakeDoc(const kyemu::DeviceState& device)
{
    const QByteArray block = device.StatusBlock();
    const auto* p = reinterpret_cast<const unsigned char*>(block.constData());
    auto doc = std::make_unique<CVelmorantDoc>();
    // The order matters: the reply fills the shared configuration first, and the default setup is
    // then made at those sizes. The short circuit skips the second step when the first fails. The
    // configuration outlives this call, which is why init() puts it back.
    if (!theKeyvaroConfig().SetFromReply(std::span(p, static_cast<std::size_t>(block.size()))) ||
        !doc->CreateDefaultSetup())
        return nullptr;
    // Start from a document without pending changes, so that what a walk yields comes from the
    // edits of the test and not from creating the defaults.
    doc->ClearAllModified();
    return doc;
}

// Edits of every kind of item, through the document's setters as the screens make them.
void EditFixture(CVelmorantDoc& doc)
{
    doc.SetTrunkEnd(CAssign(1, ASSIGN_PP, 5), true, 0, true);
    doc.SetTrunkCascadable(1, true, 10);
    doc.SetTrunkFixed(1, true, 59);
    // The second edit of trunk 59 touches a fixed assignment while the line above sets the fixed
    // flag. Both must go out in one entry, under the single mask 0x04.
    doc.SetTrunkFixedAssign(CAssign(2, ASSIGN_IFBSL, 3), true, 59, false);
    doc.SetTrunkEnd(CAssign(3, ASSIGN_UR, 0), true, kTrunks - 1, false);
    // Two intercoms get a new 4-character name and one each gets a 6, 8 and 16 one, which is where
    // the name counts 2, 1, 1, 1 come from.
    doc.SetIntercomName(true, 4, QStringLiteral("Desk"), 0);
    doc.SetIntercomName(true, 4, QStringLiteral("\u00c74"), 3);
    doc.SetIntercomName(true, 6, QStringLiteral("Studio"), 2);
    doc.SetIntercomName(true, 8, QStringLiteral("Control1"), 3);
    // This name has a character outside Latin-1, so a wide form that narrowed its text to 8 bits
    // would lose it.
    doc.SetIntercomName(true, 16, QStringLiteral("B\u00fcro\u4e2d"), 1);
    doc.SetIntercomBaudRate(2, true, 1);
    doc.SetIntercomComPort(4, true, 0);
    doc.SetIntercomComPort(5, true, 2);
    // 45 is taken as minutes or as seconds depending on setting and capability: the Keyvaro must
    // end up with 2700 or 45 seconds, and neither equals the 600 of MakeDevice.
    doc.SetAllocationTimeout(45, true);
    // The dynamic allocation mode is left unedited on purpose of contrast: the expected types hold
    // MT_SET_OPTIONS_1 and MT_SET_OPTIONS_3 but no MT_SET_OPTIONS_2.
    doc.SetAutoClearAllocations(1, true);
    doc.SetWaitForTalkKeyMode(1, true);
    doc.SetGroupName(true, 1, QStringLiteral("Crew"));
    doc.SetGroupMember(1, 2, 1);
}

// Restarts the source and collects its messages until it reports the end. Each call is therefore a
// complete walk, and a source that works from its document can be walked repeatedly, while one
// that drains a queue yields nothing the second time.
std::vector<CMessage> Walk(CSendAll& source)
{
    source.Reset();
    std::vector<CMessage> out;
    CMessage message;
    // The limit of 1000 keeps a source that does not end from hanging the test; the comparison of
    // types or counts then fails instead.
    while (out.size() < 1000 && source.BuildNext(message))
        out.push_back(message);
    return out;
}

QList<int> Types(const std::vector<CMessage>& messages)
{
    QList<int> types;
    for (const CMessage& m : messages)
        types.append(static_cast<int>(m.GetType()));
    return types;
}

// Sends the messages over the serial link as a send session does (control, update task, the
// messages, end of update, release); an empty text when the Keyvaro took every one.
QString RunSession(kyemu::DeviceState& device, const std::vector<CMessage>& messages)
{
    std::uint16_t sequence = 0;
    // Sends one request to the emulated Keyvaro, which may change the device. True means that a
    // reply came and neither of its flags was set. The sequence number is captured by reference,
    // so it runs on through the whole session.
    auto ask = [&](std::uint32_t type, const QByteArray& data, QByteArray* pReply = nullptr) {
        kyemu::Request req;
        req.transport = kyemu::Transport::Serial;
        req.frame.type = static_cast<std::uint16_t>(type);
        req.frame.sequence = sequence++;
        req.frame.data = data;
        const kyemu::Reply reply = kyemu::AnswerRequest(device, req);
        // The reply data is stored even when the request is refused, so callers must look at the
        // result before the data.
        if (pReply)
            *pReply = reply.frame.data;
        return reply.send && !reply.frame.flagA && !reply.frame.flagB;
    };
    // Control has to be granted before the update task is begun; the short circuit keeps the
    // second request from going out after a refusal.
    if (!ask(MT_REQUEST_CONTROL, {}) || !ask(MT_BEGIN_UPDATE, {}))
        return QStringLiteral("no update task");
    for (std::size_t i = 0; i < messages.size(); ++i) {
        // The first refusal ends the session at once, with control and the update task left open.
        // The device is then only good for reporting the failure, not for a further session.
        if (!ask(messages[i].GetType(), Bytes(messages[i].GetData())))
            return QStringLiteral("message %1 (type %2) refused").arg(i).arg(messages[i].GetType());
    }
    QByteArray status;
    // The order of the three conditions counts: the first fills the status that the second reads,
    // and control is released only after a status of exactly one zero byte. An empty status counts
    // as not stored.
    if (!ask(MT_END_UPDATE, {}, &status) || status != QByteArray(1, '\0') || !ask(MT_RELEASE_CONTROL, {}))
        return QStringLiteral("update not stored");
    return {};
}

bool Has(std::uint8_t flags, std::uint8_t flag)
{
    return (flags & flag) != 0;
}

// Every item the document has changed, in a form the Keyvaro takes, as the document holds it;
// everything else as it was before the send. The first difference found, or an empty text.
QString CompareDevice(const kyemu::DeviceState& after, const kyemu::DeviceState& before,
                      const CVelmorantDoc& doc, bool bAllocInSeconds)
{
    // These repeat, independently of the send source, which forms the Keyvaro takes. Wide names
    // need both the new Keyvaro and the Unicode flag, and seconds need both the setting and the
    // capability; one of the two alone is not enough.
    const bool bNew = Has(before.flags, kyemu::FLAG_NEW_KEYVARO);
    const bool bWide = bNew && Has(before.flags, kyemu::FLAG_UNICODE_SUPPORT);
    const bool bTksupv = Has(before.flags, kyemu::FLAG_TKSUPV_SUPPORT);
    const bool bSeconds = bAllocInSeconds && before.HasCap(kyemu::CAP_MIN_SEC_TIMEOUT);

    for (int t = 0; t < kTrunks; ++t) {
        const auto idx = static_cast<std::size_t>(t);
        const CTrunk& trunk = *doc.GetTrunk(t);
        const std::uint32_t f = trunk.GetFlags();
        // The expectation starts as the trunk before the send, and only the parts under a change
        // bit are overwritten from the document.
        kyemu::Trunk want = before.trunks[idx];
        // A change of one end carries both. Trunk 0 has only its first end edited, yet its old
        // second end 2/0/800 must be replaced by the one the document holds.
        if (f & (CTrunk::MOD_END1 | CTrunk::MOD_END2)) {
            want.end1 = Wire(trunk.GetEnd(true));
            want.end2 = Wire(trunk.GetEnd(false));
        }
        if (f & CTrunk::MOD_CASCADABLE) {
            // Only the cascadable bit is replaced and the fixed bit keeps its old value. For trunk
            // 10, fixed only becomes fixed and cascadable.
            want.flags = static_cast<std::uint8_t>((want.flags & ~kyemu::TRUNK_CASCADABLE) |
                                                   (trunk.GetCascadable() ? kyemu::TRUNK_CASCADABLE : 0));
        }
        // The fixed flag and both fixed assignments travel together, so a change of any one of
        // them makes all three come from the document. The cascadable bit stays as it was.
        if (f & (CTrunk::MOD_FIXED | CTrunk::MOD_FIXED_ASSIGN1 | CTrunk::MOD_FIXED_ASSIGN2)) {
            want.flags = static_cast<std::uint8_t>((want.flags & ~kyemu::TRUNK_FIXED) |
                                                   (trunk.GetFixed() ? kyemu::TRUNK_FIXED : 0));
            want.fixed1 = Wire(trunk.GetFixedAssignment(true));
            want.fixed2 = Wire(trunk.GetFixedAssignment(false));
        }
        const kyemu::Trunk& got = after.trunks[idx];
        // The trunk state is not part of the comparison. That lets maintenanceModes change modes
        // and still use this function to show that the setup stayed the same.
        if (got.end1 != want.end1 || got.end2 != want.end2 || got.fixed1 != want.fixed1 ||
            got.fixed2 != want.fixed2 || got.flags != want.flags)
            return QStringLiteral("trunk %1: %2 %3 %4 %5 %6, expected %7 %8 %9 %10 %11")
                .arg(t)
                .arg(RefText(got.end1), RefText(got.end2), RefText(got.fixed1), RefText(got.fixed2))
                .arg(got.flags)
                .arg(RefText(want.end1), RefText(want.end2), RefText(want.fixed1), RefText(want.fixed2))
                .arg(want.flags);
    }

    for (int i = 0; i < kIntercoms; ++i) {
        const auto idx = static_cast<std::size_t>(i);
        const kyemu::Intercom& got = after.intercoms[idx];
        const kyemu::Intercom& old = before.intercoms[idx];
        // One row per name width, with the length doubling as the document's key: 16 stands for
        // the wide name. The strings are references into the two device states, so the table is
        // valid only within this pass of the loop.
        const struct
        {
            int nLength;
            bool bSendable;
            const QString& got;
            const QString& old;
        } names[] = {{4, true, got.name4, old.name4},
                     {6, bNew, got.name6, old.name6},
                     {8, bNew, got.name8, old.name8},
                     {16, bWide, got.nameWide, old.nameWide}};
        for (const auto& n : names) {
            // A name that was changed but cannot be sent must still be the old one. On a Keyvaro
            // with no flags, the new 6-character name "Studio" has to leave "OLD666" in place.
            const QString want = n.bSendable && doc.IsIntercomNameModified(i, n.nLength)
                                     ? doc.GetIntercomName(i, n.nLength, true, false)
                                     : n.old;
            // Trailing padding in the received name is ignored; the expected text is compared as
            // it is.
            if (TrimRight(n.got) != want)
                return QStringLiteral("intercom %1 name %2: '%3', expected '%4'")
                    .arg(i)
                    .arg(n.nLength)
                    .arg(n.got, want);
        }
        // The document can hold a negative number here, which the Keyvaro stores as 0xFF. Baud and
        // port depend on no flag, so a change of either is expected on every Keyvaro.
        auto byte = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0xFF : v); };
        const std::uint8_t baud =
            doc.IsIntercomBaudRateModified(i) ? byte(doc.GetIntercomBaudRate(i)) : old.baudIndex;
        const std::uint8_t port =
            doc.IsIntercomComPortModified(i) ? byte(doc.GetIntercomComPort(i)) : old.comPort;
        if (got.baudIndex != baud || got.comPort != port)
            return QStringLiteral("intercom %1: baud %2 port %3, expected %4 %5")
                .arg(i)
                .arg(got.baudIndex)
                .arg(got.comPort)
                .arg(baud)
                .arg(port);
    }

    for (int g = 0; g < kGroups; ++g) {
        const auto idx = static_cast<std::size_t>(g);
        const kyemu::Group& got = after.groups[idx];
        const kyemu::Group& old = before.groups[idx];
        // A group has a single change state, so a new name or a new member brings both the name
        // and the members from the document.
        const bool bChanged = doc.IsGroupModified(g);
        const QString name = bChanged ? doc.GetGroupName(g, true) : old.name;
        // The Keyvaro's mask lies one bit higher than the document's: document bit 2 (0x4) is bit
        // 3 (0x8) on the wire. The old mask is already in wire form and is not shifted.
        const std::uint32_t mask =
            bChanged ? static_cast<std::uint32_t>(doc.GetGroupMembers(g) << 1) : old.wireMask;
        if (TrimRight(got.name) != name || got.wireMask != mask)
            return QStringLiteral("group %1: '%2' %3, expected '%4' %5")
                .arg(g)
                .arg(got.name)
                .arg(got.wireMask, 0, 16)
                .arg(name)
                .arg(mask, 0, 16);
    }

    const kyemu::Options& got = after.options;
    kyemu::Options want = before.options;
    if (doc.IsAllocationTimeoutModified())
        want.allocationTimeoutSeconds =
            static_cast<std::uint16_t>(doc.GetAllocationTimeout() * (bSeconds ? 1 : 60));
    // Without TKSUPV support these options must keep their old values even though the document has
    // them marked as changed.
    if (bTksupv && doc.IsAutoClearAllocationsModified())
        want.autoClearAllocations = doc.GetAutoClearAllocations() ? 1 : 0;
    if (bTksupv && doc.IsDynamicAllocationModeModified())
        want.dynamicAllocationMode = doc.GetDynamicAllocationMode() ? 1 : 0;
    if (bTksupv && doc.IsWaitForTalkKeyModeModified())
        want.waitForTalkKeyMode = doc.GetWaitForTalkKeyMode() ? 1 : 0;
    if (got.allocationTimeoutSeconds != want.allocationTimeoutSeconds ||
        got.autoClearAllocations != want.autoClearAllocations ||
        got.dynamicAllocationMode != want.dynamicAllocationMode ||
        got.waitForTalkKeyMode != want.waitForTalkKeyMode)
        return QStringLiteral("options: %1 %2 %3 %4, expected %5 %6 %7 %8")
            .arg(got.allocationTimeoutSeconds)
            .arg(got.autoClearAllocations)
            .arg(got.dynamicAllocationMode)
            .arg(got.waitForTalkKeyMode)
            .arg(want.allocationTimeoutSeconds)
            .arg(want.autoClearAllocations)
            .arg(want.dynamicAllocationMode)
            .arg(want.waitForTalkKeyMode);
    return {};
}

// The blocks of the MT_SET_TRUNK_DEFS messages, read with the emulator's reader; each entry's
// change mask goes to pMasks.
TrunkBlocks ReadTrunkBlocks(const std::vector<CMessage>& messages, QList<int>* pMasks = nullptr)
{
    TrunkBlocks blocks;
    for (const CMessage& m : messages) {
        if (m.GetType() != MT_SET_TRUNK_DEFS)
            continue;
        const QByteArray data = Bytes(m.GetData());
        kyemu::PayloadReader r(data);
        TrunkBlock block;
        block.start = r.U16();
        block.count = r.U16();
        // The payload is a start, a count and a bit map of count bits, followed by entries for the
        // set bits only. An entry is found by reading in step with the map, so a clear bit must
        // not consume any data.
        const std::vector<bool> bits = r.BitMap(block.count);
        for (int i = 0; i < block.count && r.Ok(); ++i) {
            if (!bits[static_cast<std::size_t>(i)])
                continue;
            block.bits.append(i);
            // An entry is one mask byte and 13 more bytes, which are skipped because RunSession
            // and CompareDevice check their effect.
            const int mask = r.U8();
            if (pMasks)
                pMasks->append(mask);
            r.Bytes(13);
        }
        // A payload that is too short or has bytes left over is turned into a count of -1, which
        // matches no expected block, so a wrong length fails the test even when start and bits
        // look right.
        if (!r.Done())
            block.count = -1;
        blocks.append(block);
    }
    return blocks;
}

// The size codes of the MT_SET_NAMES messages and the number of names each carries.
QList<int> NameSizeCodes(const std::vector<CMessage>& messages, QList<int>* pCounts = nullptr)
{
    QList<int> codes;
    for (const CMessage& m : messages) {
        if (m.GetType() != MT_SET_NAMES)
            continue;
        const QByteArray data = Bytes(m.GetData());
        kyemu::PayloadReader r(data);
        // Both words carry a code in their top four bits. A size word of 0x2004 means size code 2
        // and a bit map for four names, of which only those with a set bit are present.
        const int category = r.U16();
        const int size = r.U16();
        const std::vector<bool> bits = r.BitMap(size & 0x3FF);
        // A message for names other than intercom names gives -1, so it shows up in the list
        // instead of passing for an intercom size.
        codes.append((category >> 12) == kyemu::NAME_CATEGORY_INTERCOM ? size >> 12 : -1);
        if (pCounts)
            pCounts->append(static_cast<int>(std::count(bits.begin(), bits.end(), true)));
    }
    return codes;
}

} // namespace

// These let the two types be used as test data columns. The macro specialises a Qt template and so
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(DocEdit)
Q_DECLARE_METATYPE(TrunkBlocks)

class TestSendAll : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void changesFollowCapabilities_data();
    void changesFollowCapabilities();
    void trunkBlocks_data();
    void trunkBlocks();
    void nothingToSend_data();
    void nothingToSend();
    void walkLeavesChangeFlags();
    void documentGone();
    void wholeSetupFile_data();
    void wholeSetupFile();
    void maintenanceModes();

private:
    // Lives from init() to cleanup(), so each data row has its own record of what was shown.
    std::unique_ptr<vm::test::CScopedFakeUi> m_ui;
};

void TestSendAll::init()
{
    // Configuration and settings are shared by the whole process and changed by the tests: MakeDoc
    // fills the first and changesFollowCapabilities sets a value in the second. Without this reset
    // the outcome of a row would depend on the rows before it.
    theKeyvaroConfig() = CKeyvaroConfig();
    theSettings() = CSettings();
    theAppState().SetMode(MODE_ONLINE);
    m_ui = std::make_unique<vm::test::CScopedFakeUi>();
}

void TestSendAll::cleanup()
{
    // A send source must work without showing the user anything; a message box raised during a
    // test fails it here.
    QVERIFY((*m_ui)->shown.isEmpty());
    m_ui.reset();
}

void TestSendAll::changesFollowCapabilities_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<uint>("caps");
    QTest::addColumn<bool>("allocInSeconds");
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QList<int>>("nameSizes");
    QTest::addColumn<bool>("wideGroups");

    // The edits always give three trunk messages, whatever the flags. In all rows the order is
    // trunks, names, baud and port, timeout, option blocks, groups, and only the parts that depend
    // on a flag or capability differ.
    const QList<int> trunks{MT_SET_TRUNK_DEFS, MT_SET_TRUNK_DEFS, MT_SET_TRUNK_DEFS};
    const QList<int> icoms{MT_SET_ICOM_BAUD, MT_SET_ICOM_PORT};
    const QList<int> names1{MT_SET_NAMES};
    const QList<int> names3{MT_SET_NAMES, MT_SET_NAMES, MT_SET_NAMES};
    const QList<int> names4{MT_SET_NAMES, MT_SET_NAMES, MT_SET_NAMES, MT_SET_NAMES};
    const QList<int> flags{MT_SET_OPTIONS_1, MT_SET_OPTIONS_3};
    const QList<int> groups{MT_SET_ICOM_GROUPS};
    const QList<int> minutes{MT_SET_OPTIONS_0};
    const QList<int> seconds{MT_SET_OPTIONS_0_EXT};

    QTest::newRow("legacy") << 0 << 0u << false << trunks + names1 + icoms + minutes + groups << QList<int>{0}
                            << false;
    // The setting alone must not bring the seconds form: without the capability the timeout still
    // goes out in minutes.
    QTest::newRow("legacy, seconds asked for")
        << 0 << 0u << true << trunks + names1 + icoms + minutes + groups << QList<int>{0} << false;
    // A new Keyvaro takes the 4, 6 and 8 widths under size codes 1 to 3, where the old form has
    // the single code 0. The wide name is changed too but is held back for want of Unicode
    // support.
    QTest::newRow("new keyvaro") << int(kyemu::FLAG_NEW_KEYVARO | kyemu::FLAG_TKSUPV_SUPPORT) << 0u << false
                                 << trunks + names3 + icoms + minutes + flags + groups << QList<int>{1, 2, 3}
                                 << false;
    // Unicode support has a separate effect on names and groups: without the new Keyvaro flag the
    // intercom names keep the old form, yet the group names go out wide.
    QTest::newRow("unicode without new keyvaro")
        << int(kyemu::FLAG_UNICODE_SUPPORT) << 0u << false << trunks + names1 + icoms + minutes + groups
        << QList<int>{0} << true;
    QTest::newRow("full, minutes") << int(kAllFlags) << kAllCaps << false
                                   << trunks + names4 + icoms + minutes + flags + groups
                                   << QList<int>{1, 2, 3, 4} << true;
    QTest::newRow("full, seconds") << int(kAllFlags) << kAllCaps << true
                                   << trunks + names4 + icoms + seconds + flags + groups
                                   << QList<int>{1, 2, 3, 4} << true;
    // Some other capability is present, so this row shows that the seconds form depends on
    // CAP_MIN_SEC_TIMEOUT itself.
    QTest::newRow("seconds without MinSecTimeout")
        << int(kAllFlags) << uint(kyemu::CAP_IFBSL_SUPPORT) << true
        << trunks + names4 + icoms + minutes + flags + groups << QList<int>{1, 2, 3, 4} << true;
}

void TestSendAll::changesFollowCapabilities()
{
    QFETCH(int, flags);
    QFETCH(uint, caps);
    QFETCH(bool, allocInSeconds);
    QFETCH(QList<int>, types);
    QFETCH(QList<int>, nameSizes);
    QFETCH(bool, wideGroups);

    theSettings().AllocInSeconds = allocInSeconds;
    kyemu::DeviceState device = MakeDevice(static_cast<std::uint8_t>(flags), caps);
    // The copy must be taken before RunSession, which changes the device in place; it is the base
    // for everything expected to stay the same.
    const kyemu::DeviceState before = device;
    auto doc = MakeDoc(device);
    QVERIFY(doc);
    EditFixture(*doc);

    CKYDataSendAll source(doc.get());
    const std::vector<CMessage> messages = Walk(source);
    QCOMPARE(Types(messages), types);

    QList<int> masks;
    const TrunkBlocks blocks = ReadTrunkBlocks(messages, &masks);
    // From trunk 0 a block could reach 49; it ends at the last change in that range, trunk 10,
    // hence count 11. Trunk 59 opens the next block, which could reach 108, so 119 needs a third.
    QCOMPARE(blocks.size(), 3);
    QCOMPARE(blocks[0].start, 0);
    QCOMPARE(blocks[0].count, 11);
    QCOMPARE(blocks[0].bits, (QList<int>{0, 10}));
    QCOMPARE(blocks[1].start, 59);
    QCOMPARE(blocks[1].count, 1);
    QCOMPARE(blocks[2].start, kTrunks - 1);
    QCOMPARE(blocks[2].count, 1);
    // The masks in trunk order: ends for 0, cascadable for 10, fixed for 59 and ends again for
    // 119. The unchanged parts of an entry are not marked.
    QCOMPARE(masks, (QList<int>{0x01, 0x02, 0x04, 0x01}));

    QList<int> nameCounts;
    QCOMPARE(NameSizeCodes(messages, &nameCounts), nameSizes);
    // Two 4-character names changed, one of each other width.
    QCOMPARE(nameCounts.front(), 2);
    for (qsizetype i = 1; i < nameCounts.size(); ++i)
        QCOMPARE(nameCounts[i], 1);
    const CMessage& groupsMessage = messages.back();
    // The second byte holds the number of groups, with 0x80 added for wide names: 3 or 0x83. The
    // groups message is the last one, which the comparison of types above has already established.
    QCOMPARE(groupsMessage.GetData()[1], static_cast<unsigned char>(kGroups | (wideGroups ? 0x80 : 0)));

    QCOMPARE(RunSession(device, messages), QString());
    QCOMPARE(CompareDevice(device, before, *doc, allocInSeconds), QString());
}

// A block starts at the first changed trunk not yet covered, takes in changes up to 49 trunks
// further on and ends at the last of them. The rows probe both sides of that limit.
void TestSendAll::trunkBlocks_data()
{
    QTest::addColumn<QList<int>>("modified");
    QTest::addColumn<TrunkBlocks>("blocks");

    QTest::newRow("0, 10 and 60") << QList<int>{0, 10, 60} << TrunkBlocks{{0, 11, {0, 10}}, {60, 1, {0}}};
    QTest::newRow("a full block") << QList<int>{0, 49, 50} << TrunkBlocks{{0, 50, {0, 49}}, {50, 1, {0}}};
    // The 50 trunks count from the start of the block and not from a multiple of 50: starting at
    // 5, trunk 54 still fits and 55 does not.
    QTest::newRow("block from a later start")
        << QList<int>{5, 54, 55} << TrunkBlocks{{5, 50, {0, 49}}, {55, 1, {0}}};
    // The unchanged stretch between 3 and 110 must not produce empty blocks.
    QTest::newRow("gap wider than a block") << QList<int>{3, 110} << TrunkBlocks{{3, 1, {0}}, {110, 1, {0}}};
    // A full block from 100 would run to 149, past the last trunk 119, so the count has to stop at
    // 20.
    QTest::newRow("cut at the last trunk") << QList<int>{100, 119} << TrunkBlocks{{100, 20, {0, 19}}};
    QList<int> all;
    for (int t = 0; t < kTrunks; ++t)
        all.append(t);
    QList<int> bits50;
    for (int i = 0; i < 50; ++i)
        bits50.append(i);
    QTest::newRow("every trunk") << all
                                 << TrunkBlocks{
                                        {0, 50, bits50}, {50, 50, bits50}, {100, 20, bits50.first(20)}};
}

void TestSendAll::trunkBlocks()
{
    QFETCH(QList<int>, modified);
    QFETCH(TrunkBlocks, blocks);

    kyemu::DeviceState device = MakeDevice(kAllFlags, kAllCaps);
    const kyemu::DeviceState before = device;
    auto doc = MakeDoc(device);
    QVERIFY(doc);
    for (const int t : modified)
        QVERIFY(doc->SetTrunkEnd(
            CAssign(static_cast<std::uint8_t>(t % kIntercoms), ASSIGN_PL, static_cast<std::uint16_t>(t)),
            true, t, t % 2 == 0));

    CKYDataSendAll source(doc.get());
    const std::vector<CMessage> messages = Walk(source);
    QCOMPARE(messages.size(), static_cast<std::size_t>(blocks.size()));
    const TrunkBlocks got = ReadTrunkBlocks(messages);
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        QCOMPARE(got[i].start, blocks[i].start);
        QCOMPARE(got[i].count, blocks[i].count);
        QCOMPARE(got[i].bits, blocks[i].bits);
    }
    // At 14 bytes an entry, a full block has 700 bytes of entries besides its header and bit map,
    // so the rows with 50 changes are the ones that test this limit.
    for (const CMessage& m : messages)
        QVERIFY(m.GetDataLength() <= CMessage::MaxData);
    QCOMPARE(RunSession(device, messages), QString());
    QCOMPARE(CompareDevice(device, before, *doc, false), QString());
}

void TestSendAll::nothingToSend_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<DocEdit>("edit");

    QTest::newRow("nothing changed") << int(kAllFlags) << DocEdit([](CVelmorantDoc&) {});
    // The setter is called as for a real edit, but the value equals the one held, so no change may
    // be pending afterwards.
    QTest::newRow("an edit back to the same value")
        << int(kAllFlags)
        << DocEdit([](CVelmorantDoc& d) { d.SetIntercomBaudRate(d.GetIntercomBaudRate(0), true, 0); });
    // From here on the document does hold a change, but the Keyvaro has no form for it. The source
    // must skip it and end, not send it in another form or stop with an empty message.
    QTest::newRow("6-character name without NewKeyvaro")
        << 0 << DocEdit([](CVelmorantDoc& d) { d.SetIntercomName(true, 6, QStringLiteral("Studio"), 1); });
    QTest::newRow("8-character name without NewKeyvaro")
        << int(kyemu::FLAG_UNICODE_SUPPORT)
        << DocEdit([](CVelmorantDoc& d) { d.SetIntercomName(true, 8, QStringLiteral("Control1"), 1); });
    QTest::newRow("wide name without UnicodeSupport")
        << int(kyemu::FLAG_NEW_KEYVARO)
        << DocEdit([](CVelmorantDoc& d) { d.SetIntercomName(true, 16, QStringLiteral("Wide"), 1); });
    QTest::newRow("option blocks without TksupvSupport")
        << int(kyemu::FLAG_NEW_KEYVARO) << DocEdit([](CVelmorantDoc& d) {
               d.SetAutoClearAllocations(1, true);
               d.SetDynamicAllocationMode(1, true);
               d.SetWaitForTalkKeyMode(1, true);
           });
}

void TestSendAll::nothingToSend()
{
    QFETCH(int, flags);
    QFETCH(DocEdit, edit);

    const kyemu::DeviceState device = MakeDevice(static_cast<std::uint8_t>(flags), 0);
    auto doc = MakeDoc(device);
    QVERIFY(doc);
    edit(*doc);

    CKYDataSendAll source(doc.get());
    QVERIFY(Walk(source).empty());
    CMessage message;
    // Once at the end, the source must keep saying so when asked again without a Reset().
    QVERIFY(!source.BuildNext(message));
}

void TestSendAll::walkLeavesChangeFlags()
{
    const kyemu::DeviceState device = MakeDevice(kAllFlags, kAllCaps);
    auto doc = MakeDoc(device);
    QVERIFY(doc);
    EditFixture(*doc);
    // Trunks, intercoms and options are recorded in a fixed order, 120 + 4 + 1 values, and again
    // after the walk. Building must leave the flags alone, since a send that fails afterwards
    // still needs them to know what is pending.
    std::vector<std::uint32_t> flagsBefore;
    for (int t = 0; t < kTrunks; ++t)
        flagsBefore.push_back(doc->GetTrunk(t)->GetFlags());
    for (int i = 0; i < kIntercoms; ++i)
        flagsBefore.push_back(doc->GetIntercom(i)->GetFlags());
    flagsBefore.push_back(doc->GetOptions()->GetFlags());

    CKYDataSendAll source(doc.get());
    const std::vector<CMessage> first = Walk(source);
    QVERIFY(!first.empty());
    CMessage message;
    QVERIFY(!source.BuildNext(message));

    std::vector<std::uint32_t> flagsAfter;
    for (int t = 0; t < kTrunks; ++t)
        flagsAfter.push_back(doc->GetTrunk(t)->GetFlags());
    for (int i = 0; i < kIntercoms; ++i)
        flagsAfter.push_back(doc->GetIntercom(i)->GetFlags());
    flagsAfter.push_back(doc->GetOptions()->GetFlags());
    QCOMPARE(flagsAfter, flagsBefore);
    // Group changes are not in the recorded list, so the one group that was edited is checked
    // separately.
    QVERIFY(doc->IsGroupModified(1));

    // A new walk (a retried send) builds the same messages again.
    const std::vector<CMessage> second = Walk(source);
    QCOMPARE(second.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        QCOMPARE(second[i].GetType(), first[i].GetType());
        QCOMPARE(Bytes(second[i].GetData()), Bytes(first[i].GetData()));
    }
}

void TestSendAll::documentGone()
{
    const kyemu::DeviceState device = MakeDevice(kAllFlags, kAllCaps);
    auto doc = MakeDoc(device);
    QVERIFY(doc);
    EditFixture(*doc);
    CKYDataSendAll source(doc.get());
    source.Reset();
    CMessage message;
    // A first message has to be built while the document exists, so that the source is in the
    // middle of its walk when the document goes.
    QVERIFY(source.BuildNext(message));
    doc.reset();
    // The source was given a plain pointer, but it must notice that the document is gone and
    // report the end. Reset() must not start a new walk on it either.
    QVERIFY(!source.BuildNext(message));
    source.Reset();
    QVERIFY(!source.BuildNext(message));
}

void TestSendAll::wholeSetupFile_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<uint>("caps");
    QTest::addColumn<int>("nameMessages");
    QTest::addColumn<int>("optionMessages");

    // The file holds every item, so the full Keyvaro gets the timeout and all three option blocks,
    // including the dynamic allocation mode that EditFixture leaves alone. The legacy one gets the
    // timeout only.
    QTest::newRow("legacy") << 0 << 0u << 1 << 1;
    QTest::newRow("full") << int(kAllFlags) << kAllCaps << 4 << 4;
}

// Send File: the file is merged into the setup as pending changes, and every item it holds is sent.
void TestSendAll::wholeSetupFile()
{
    QFETCH(int, flags);
    QFETCH(uint, caps);
    QFETCH(int, nameMessages);
    QFETCH(int, optionMessages);

    kyemu::DeviceState device = MakeDevice(static_cast<std::uint8_t>(flags), caps);
    const kyemu::DeviceState before = device;
    auto saved = MakeDoc(device);
    QVERIFY(saved);
    EditFixture(*saved);
    // Everything is marked as included, so that the file also carries the items that were not
    // edited.
    saved->SetAllObjectFlags(OBJF_INCLUDED, true);
    QBuffer file;
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(WriteSetupFile(file, *saved, QStringLiteral("send.vmq"), false, false), SETUP_FILE_OK);
    file.close();

    // A second document without edits receives the file, so what is sent afterwards can only have
    // come through it.
    auto doc = MakeDoc(device);
    QVERIFY(doc);
    QVERIFY(file.open(QIODevice::ReadOnly));
    CFileDescription desc;
    // The description is read first, from the start of the file; the setup is then read on from
    // there with the description as input.
    QCOMPARE(ReadSetupFileDescription(file, desc), SETUP_FILE_OK);
    QCOMPARE(ReadSetupFile(file, desc, *doc, QStringLiteral("send.vmq"), false, true), SETUP_FILE_OK);
    // These two check the merge itself, so a failure in reading the file is not mistaken for one
    // in sending.
    QCOMPARE(doc->GetTrunk(59)->GetFixedAssignment(false), CAssign(2, ASSIGN_IFBSL, 3));
    QCOMPARE(doc->GetGroupName(1, true), QStringLiteral("Crew"));

    CKYDataSendAll source(doc.get());
    const std::vector<CMessage> messages = Walk(source);
    const QList<int> types = Types(messages);
    // All 120 trunks are pending now, in blocks of 50, 50 and 20.
    QCOMPARE(types.count(MT_SET_TRUNK_DEFS), 3);
    QCOMPARE(types.count(MT_SET_NAMES), nameMessages);
    QCOMPARE(types.count(MT_SET_OPTIONS_0) + types.count(MT_SET_OPTIONS_1) + types.count(MT_SET_OPTIONS_2) +
                 types.count(MT_SET_OPTIONS_3),
             optionMessages);
    // Three trunk messages, the names, baud and port, the options and one for the groups: 3 + 1 +
    // 2 + 1 + 1 = 8 for legacy and 3 + 4 + 2 + 4 + 1 = 14 for full. A message of any other type
    // breaks the sum.
    QCOMPARE(types.size(), 3 + nameMessages + 2 + optionMessages + 1);
    QList<int> nameCounts;
    NameSizeCodes(messages, &nameCounts);
    // Each name message must hold the names of all four intercoms, not just the edited ones.
    QCOMPARE(nameCounts, QList<int>(nameMessages, kIntercoms));

    QCOMPARE(RunSession(device, messages), QString());
    QCOMPARE(CompareDevice(device, before, *doc, false), QString());
    // These compare the device with the values first saved, so a loss in writing, reading or
    // sending shows, which CompareDevice cannot tell because it goes by the merged document.
    QCOMPARE(device.groups[1].Members(), saved->GetGroupMembers(1));
    QCOMPARE(TrimRight(device.intercoms[3].name4), QStringLiteral("\u00c74"));
}

void TestSendAll::maintenanceModes()
{
    kyemu::DeviceState device = MakeDevice(kAllFlags, kAllCaps);
    auto doc = MakeDoc(device);
    QVERIFY(doc);
    EditFixture(*doc);

    CRequestScheduler scheduler;
    scheduler.ResetRequestManagers();
    // The normal mode request is made first on purpose of order: the maintenance requests must
    // still be sent before it, as 3, 7 and then 5.
    scheduler.RequestNormalMode(5);
    scheduler.RequestMaintenanceMode(3);
    scheduler.RequestMaintenanceMode(7);
    // Trunk 5 starts both allocated and in maintenance, so that going back to normal can be seen
    // to clear the maintenance bit and nothing else.
    device.trunks[5].state = kyemu::TRUNK_MAINTENANCE | kyemu::TRUNK_ALLOCATED;

    CMaintModeSendAll source(scheduler);
    const std::vector<CMessage> messages = Walk(source);
    QCOMPARE(Types(messages), (QList<int>{MT_SET_TRUNK_MODE, MT_SET_TRUNK_MODE, MT_SET_TRUNK_MODE}));
    QList<QByteArray> payloads;
    for (const CMessage& m : messages)
        payloads.append(Bytes(m.GetData()));
    // A payload is the trunk number in two bytes, high byte first, and the mode: 02 for
    // maintenance, 00 for normal.
    QCOMPARE(payloads, (QList<QByteArray>{vm::test::FromHex("0003 02"), vm::test::FromHex("0007 02"),
                                          vm::test::FromHex("0005 00")}));
    // Unlike the document source, this one uses up the requests as it builds. A second walk finds
    // nothing in spite of its Reset(), so the messages already collected are the only copy.
    QVERIFY(!scheduler.GetMaintModeMgr().HasPending());
    QVERIFY(!scheduler.GetNormalModeMgr().HasPending());
    QVERIFY(Walk(source).empty());

    // Taken after the state of trunk 5 was set and before the session, so it is the setup that the
    // mode messages must leave as it is.
    const kyemu::DeviceState before = device;
    QCOMPARE(RunSession(device, messages), QString());
    QCOMPARE(device.trunks[3].state, kyemu::TRUNK_MAINTENANCE);
    QCOMPARE(device.trunks[7].state, kyemu::TRUNK_MAINTENANCE);
    QCOMPARE(device.trunks[5].state, kyemu::TRUNK_ALLOCATED);
    // No setup change went with the modes: the document's edits are still unsent.
    doc->ClearAllModified();
    QCOMPARE(CompareDevice(device, before, *doc, false), QString());
}

VM_TEST_MAIN(TestSendAll)
#include "tst_sendall.moc"
