// The emulator over UDP loopback, driven with raw frames: replies are compared byte for byte with
// the message layouts, and SET messages are checked in the device state.
#include "common/testenv.h"
#include "kyemu/emulator.h"
#include "kyemu/snmpimage.h"
#include "rawpeer.h"

#include <QElapsedTimer>
#include <memory>

using namespace kyemu;
using kyemu::test::RawUdpPeer;
using vm::test::FromHex;
using vm::test::ToHex;

namespace {

// Default wait for a reply. Checks that expect silence pass a shorter time, so that they do not
// sit out the full two seconds.
constexpr int kReplyWaitMs = 2000;

QByteArray Zeros(int n)
{
    return QByteArray(n, '\0');
}

// The cast keeps the low byte, so the values wrap after FF: Counting(0, 512) holds 00 to FF twice.
// The memory rows rely on this, since offset 0x180 therefore holds 0x80.
QByteArray Counting(int from, int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out.append(static_cast<char>(from + i));
    return out;
}

// The requests here go one by one, outside a session and an update.
DeviceState Relaxed(DeviceState s)
{
    // Replaces the rules of the given state, so a GET or SET sent through Ask() is judged by its
    // contents, although no session was opened for it.
    s.rules = LinkRules::Relaxed();
    return s;
}

// A small device with hand-picked values, so that every reply below can be written out by hand.
DeviceState FixtureState()
{
    // Starts from the preset and overwrites just the fields that the tests look at. Tests that
    // change small_ hand a fresh copy of this state to SetState() when they finish, so a value
    // changed here alters expected bytes in several places.
    DeviceState s = Relaxed(MakeState(Preset::Small));
    auto& t2 = s.trunks[2];
    // On the wire such a reference takes three bytes: the first number, then the second in the
    // upper four bits and the third in the lower twelve. {3, 1, 0x123} becomes 03 11 23, and {1,
    // 15, 0} becomes 01 F0 00.
    t2.end1 = {3, 1, 0x123};
    t2.end2 = {0, 8, 5};
    t2.fixed1 = {1, 15, 0};
    t2.fixed2 = {2, 0, 0xFFF};
    t2.flags = TRUNK_FIXED | TRUNK_CASCADABLE;
    t2.state = TRUNK_IN_USE | TRUNK_MAINTENANCE;
    Inspection ins;
    // Trunk 5 gets a cascade and one entry in the first request list, while trunk 6 is left as the
    // preset made it. The two inspection rows thus cover both the long and the short reply.
    ins.from = {1, 0, 2};
    ins.to = {2, 1, 3};
    ins.cascadedTrunk = 7;
    ins.cascadedFrom = {2, 1, 3};
    ins.cascadedTo = {3, 2, 0x10};
    ins.firstFromRequests = {{{0, 0, 1}, 5, 6}};
    s.trunks[5].inspection = ins;

    s.intercoms[0].name4 = QStringLiteral("AB");
    s.intercoms[0].nameWide = QStringLiteral("\u03a91");
    s.intercoms[1].name4.clear();
    // The empty middle name and the eight-character last one are chosen for the four-character
    // replies, where the first comes out as four zero bytes and the second is cut to "LONG".
    s.alphas[{1, 0}] = {QStringLiteral("X"), QString(), QStringLiteral("LONGNAME")};
    const std::uint8_t ports[] = {1, 2, 255, 16};
    const std::uint8_t status[] = {0x88, 0x08, 0x7F, 0x81};
    for (int ic = 0; ic < 4; ++ic) {
        // Gives the intercoms 3, 2, 1 and 0, a different value at each index, so a reply in the
        // wrong order would show.
        s.intercoms[static_cast<std::size_t>(ic)].baudIndex = static_cast<std::uint8_t>(3 - ic);
        s.intercoms[static_cast<std::size_t>(ic)].comPort = ports[ic];
        s.intercoms[static_cast<std::size_t>(ic)].portStatus = status[ic];
    }
    s.intercoms[1].errors = {9, 8, 7, 6};
    // The first number is 0x0F, but the status reply is expected to carry 07: bit 3 is held in the
    // state and must not reach the wire.
    s.intercoms[2].status = {0x0F, 9, 0x1234, 0x56, 0x789A, QStringLiteral("Hi")};

    s.groups[0].name = QStringLiteral("Ab");
    // The wire mask is the member mask shifted up by one bit: members 0x1 travel as 00 00 00 02
    // and 0xA as 00 00 00 14.
    s.groups[0].SetMembers(0x1);
    s.groups[1].name.clear();
    s.groups[1].wireMask = 0;
    s.groups[2].name = QStringLiteral("G3");
    s.groups[2].SetMembers(0xA);

    // 90 seconds is no whole number of minutes, so the reply in minutes shows how it is rounded:
    // 2, not 1.
    s.options.allocationTimeoutSeconds = 90;
    s.options.autoClearAllocations = 1;
    s.options.waitForTalkKeyMode = 1;
    SummaryTable table{};
    // An explicit table for intercom 1 is answered as it stands instead of being counted from the
    // trunks, which countedSummary() covers.
    table[0] = {1, 2, 3, 4};
    s.summaries[1] = table;
    s.activeLinkStatus = 0x8D;
    s.standbyLinkErrors = {1, 2, 3, 4};
    s.partnerAddress = 0x7F00004D;
    // 512 bytes make offset 0x200 the first one outside, which the rows on reading past the end
    // depend on.
    s.memory[1] = Counting(0, 512);
    s.consoleAnswers[QStringLiteral("VER")] = QStringLiteral("KYEMU 3.20&");
    return s;
}

} // namespace

// Runs two emulators side by side, one with the small fixture and one with the legacy preset, and
// talks to both through a single raw socket. Read requests are checked in the table of
// replies_data(). The SET tests send a request, look at State() and then put the fixture back.
// Tests on sessions and on stopping create an emulator of their own, as they need a fresh one.
class TestKyemuUdp : public QObject
{
    Q_OBJECT

    std::unique_ptr<Emulator> small_;
    // Answers the rows marked legacy, which mostly check that newer requests are refused.
    std::unique_ptr<Emulator> legacy_;
    // Shared by the whole class, so a datagram left unread by one test would be taken for the
    // answer to the next request.
    std::unique_ptr<RawUdpPeer> peer_;
    // Counts on through all requests sent by Exchange(), so neighbouring requests carry
    // neighbouring numbers; requestLogAndHook() checks this in the log.
    std::uint16_t sequence_ = 0;

    // One request to the emulator and its decoded reply; false when none arrived.
    bool Exchange(Emulator& emu, std::uint16_t type, const QByteArray& payload, Frame& reply,
                  int timeoutMs = kReplyWaitMs, std::uint16_t address = 1)
    {
        Frame req;
        req.type = type;
        // The remainder keeps the number between 0 and 4094: after 4094 comes 0, and 4095 is not
        // used.
        req.sequence = static_cast<std::uint16_t>(++sequence_ % 4095);
        req.address = address;
        req.data = payload;
        if (!peer_->Send(EncodeFrame(req, FrameKind::Udp), emu.UdpAddressValue()))
            return false;
        // A timeout has no branch of its own. What Receive() returned goes through the decoder and
        // the comparison below, and the checks for "none" rely on one of them failing.
        const QByteArray wire = peer_->Receive(timeoutMs);
        const auto* p = reinterpret_cast<const std::uint8_t*>(wire.constData());
        if (DecodeDatagram(std::span<const std::uint8_t>(p, static_cast<std::size_t>(wire.size())), reply) !=
            FrameStatus::Ok)
            return false;
        // Type, sequence and address must all be those of the request. A delayed answer to an
        // earlier request therefore counts as no reply instead of passing for this one.
        return reply.type == type && reply.sequence == req.sequence && reply.address == address;
    }

    // The reply's data, or "NAK" for a refusal, or "none".
    QString Ask(Emulator& emu, std::uint16_t type, const QByteArray& payload, int timeoutMs = kReplyWaitMs)
    {
        // Folds the outcome into one string, so that a table row or a QCOMPARE can name a refusal,
        // silence or exact bytes in the same way.
        Frame reply;
        if (!Exchange(emu, type, payload, reply, timeoutMs))
            return QStringLiteral("none");
        // flagA marks a refusal. Data along with it gets a text of its own, so that a check for
        // plain "NAK" fails on it.
        if (reply.flagA)
            return reply.data.isEmpty() ? QStringLiteral("NAK") : QStringLiteral("NAK with data");
        // An accepted request without data gives an empty string. The SET tests compare with
        // QString() for that reason: it means acknowledged, not unanswered.
        return ToHex(reply.data);
    }

private Q_SLOTS:
    void initTestCase()
    {
        small_ = std::make_unique<Emulator>(FixtureState());
        legacy_ = std::make_unique<Emulator>(Relaxed(MakeState(Preset::Legacy)));
        peer_ = std::make_unique<RawUdpPeer>();
        QVERIFY(peer_->IsValid());
        QString error;
        QVERIFY2(small_->StartUdp(&error), qPrintable(error));
        QVERIFY2(legacy_->StartUdp(&error), qPrintable(error));
        // Both listen at the same time, so they need different loopback addresses; the comparison
        // makes sure that no request meant for one can reach the other.
        QVERIFY(small_->UdpAddress() != legacy_->UdpAddress());
        QVERIFY(small_->UdpAddress().startsWith(QLatin1String("127.")));
        QCOMPARE(small_->UdpPort(), std::uint16_t{27410});
    }

    void cleanupTestCase()
    {
        // Stops the emulators while the peer socket still exists; peer_ goes later, with the test
        // object.
        small_.reset();
        legacy_.reset();
    }

    // Session opening and the link-control poll, as whole datagrams.
    void sessionAndPollBytes()
    {
        // A fresh emulator with the preset's own rules, not the relaxed ones. The addresses
        // expected below count from 1, which needs a device that has had no session yet.
        Emulator emu(Preset::Small);
        QVERIFY(emu.StartUdp());
        // The byte before DD makes the sum of the bytes after D5 come to zero modulo 256: FF + FF
        // + 3B + 00 + 01 is 0x23A, and 0x3A + 0xC6 is 0x100. The request comes from address FF FF,
        // and the reply carries the address given out, 00 01.
        peer_->Send(FromHex("D5 FF FF 3B 00 01 C6 DD"), emu.UdpAddressValue());
        QCOMPARE(ToHex(peer_->Receive(kReplyWaitMs)), ToHex(FromHex("D5 00 01 3B 00 01 C3 DD")));
        peer_->Send(FromHex("D5 FF FF 3B 00 02 C5 DD"), emu.UdpAddressValue());
        QCOMPARE(ToHex(peer_->Receive(kReplyWaitMs)), ToHex(FromHex("D5 00 02 3B 00 02 C1 DD")));

        // The poll uses the first session's address, 1. DA is left out of the checksum: 01 + 3C +
        // 9E is DB, and DB + 25 is 0x100.
        peer_->Send(FromHex("D5 00 01 3C 00 00 DA 9E 25 DD"), emu.UdpAddressValue());
        QCOMPARE(
            ToHex(peer_->Receive(kReplyWaitMs)),
            ToHex(FromHex("D5 00 01 3C 00 00 DA 9E 5C 04 00 3C 00 06 00 00 00 00 03 00 00 00 00 00 00 00 00"
                          " 00 00 00 07 00 00 00 79 DD")));
        // Two sessions are open by now, but the poll came from address 1 alone. Once that one says
        // goodbye the device counts as not connected, although address 2 never did.
        QVERIFY(emu.State().UdpConnected());
        QCOMPARE(emu.State().lastSessionAddress, std::uint16_t{2});
        QCOMPARE(emu.State().sessions.size(), std::size_t{2});

        // The goodbye is echoed so that a closing peer sees its own sequence come back.
        peer_->Send(FromHex("D5 00 01 3C 00 11 DA 1A 98 DD"), emu.UdpAddressValue());
        QCOMPARE(ToHex(peer_->Receive(kReplyWaitMs)), ToHex(FromHex("D5 00 01 3C 00 11 DA 1A 98 DD")));
        QVERIFY(!emu.State().UdpConnected());
        QVERIFY(!emu.State().sessions.contains(1));
    }

    // Qt Test calls this before replies() and then runs replies() once per row. The rows only
    // read, so their order does not matter and new ones can go anywhere.
    void replies_data()
    {
        // The values streamed into a row must follow these columns in order and type, which is why
        // the helpers below take the message type as int and replies() casts it back.
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("reply");

        const QString nak = QStringLiteral("NAK");
        // The expected bytes are turned into text with the same ToHex() that Ask() uses, so both
        // sides have the same spelling. An empty request string means a frame without payload.
        auto row = [](const char* name, bool legacy, int type, const char* request, const QByteArray& reply) {
            QTest::newRow(name) << legacy << type << FromHex(request) << ToHex(reply);
        };
        auto refused = [&nak](const char* name, bool legacy, int type, const char* request) {
            QTest::newRow(name) << legacy << type << FromHex(request) << nak;
        };

        // First trunk 2, count 1. The reply is four references of three bytes, end1, end2, fixed1
        // and fixed2, then the flags: 03 11 23, 00 80 05, 01 F0 00, 02 0F FF and 03.
        row("trunk defs", false, MT_GET_TRUNK_DEFS, "00 02 00 01",
            FromHex("03 11 23 00 80 05 01 F0 00 02 0F FF 03"));
        // 0x33 is 51. The row below goes wrong by range instead: it starts at 0x3B, which is 59,
        // and asks for two, so it reaches 60, the number that the inspection row also treats as
        // past the last.
        refused("trunk defs: 51 at once", false, MT_GET_TRUNK_DEFS, "00 00 00 33");
        refused("trunk defs: past the last trunk", false, MT_GET_TRUNK_DEFS, "00 3B 00 02");
        refused("trunk defs: short", false, MT_GET_TRUNK_DEFS, "00 02 00");
        row("trunk status", false, MT_GET_TRUNK_STATUS, "00 02 00 01", FromHex("05"));
        refused("trunk status: 501 at once", false, MT_GET_TRUNK_STATUS, "00 00 01 F5");

        // The last three bytes are first index, size code and count. The reply begins with the
        // number of names that exist, 4, not the two asked for; "AB" is padded with blanks, and
        // the cleared name is sent as zeros.
        row("names: intercoms, 4", false, MT_GET_NAMES, "00 70 00 10 02",
            FromHex("00 04 41 42 20 20 00 00 00 00"));
        // Size code 40 asks for eight UTF-16 units, high byte first: 03 A9 and 00 31, then six
        // blanks.
        row("names: intercoms, wide", false, MT_GET_NAMES, "00 70 00 40 01",
            FromHex("00 04 03 A9 00 31 00 20 00 20 00 20 00 20 00 20 00 20"));
        // The count 0x80 is larger than the list and is no error: the three names that exist are
        // sent. Starting from index 2, as in the next row, leaves the leading count at 3.
        row("names: alphas", false, MT_GET_NAMES, "01 00 00 10 80",
            FromHex("00 03 58 20 20 20 00 00 00 00 4C 4F 4E 47"));
        row("names: alphas from 2", false, MT_GET_NAMES, "01 00 02 10 80", FromHex("00 03 4C 4F 4E 47"));
        row("names: alphas, 8 wide", false, MT_GET_NAMES, "01 00 02 30 80",
            FromHex("00 03 4C 4F 4E 47 4E 41 4D 45"));
        // A selection without names is accepted and answered with count 0, unlike an intercom that
        // does not exist, which is refused further down.
        row("names: empty selection", false, MT_GET_NAMES, "02 20 00 10 80", FromHex("00 00"));
        row("names: IFBSL offered", false, MT_GET_NAMES, "00 80 00 10 80", FromHex("00 00"));
        refused("names: intercom byte with intercom names", false, MT_GET_NAMES, "01 70 00 10 04");
        refused("names: size code 5", false, MT_GET_NAMES, "00 70 00 50 04");
        refused("names: intercom out of range", false, MT_GET_NAMES, "04 00 00 10 80");
        row("names: legacy 4", true, MT_GET_NAMES, "00 70 00 00 01", FromHex("00 1F 49 43 30 31"));
        refused("names: legacy 6", true, MT_GET_NAMES, "00 70 00 20 1F");
        refused("names: legacy UR", true, MT_GET_NAMES, "00 60 00 00 80");
        refused("names: legacy IFBSL", true, MT_GET_NAMES, "00 80 00 00 80");

        // An entry is a 12-character name and a four-byte mask, 16 bytes together. The cleared
        // group 1 still takes its 16 bytes, all zero, so that the entries after it stay in place.
        row("groups", false, MT_GET_ICOM_GROUPS, "00 03",
            FromHex("41 62 20 20 20 20 20 20 20 20 20 20 00 00 00 02"
                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                    "47 33 20 20 20 20 20 20 20 20 20 20 00 00 00 14"));
        // The top bit of the count byte selects wide names: 81 is one group, wide, with 24 bytes
        // of name before the mask.
        row("groups: wide", false, MT_GET_ICOM_GROUPS, "00 81",
            FromHex("00 41 00 62 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00 00 00 02"));
        refused("groups: past the last", false, MT_GET_ICOM_GROUPS, "01 03");
        refused("groups: legacy wide", true, MT_GET_ICOM_GROUPS, "00 81");

        // Both rows read the same 90 seconds: as minutes they come out as 2, as seconds as 0x5A.
        row("options 0 in minutes", false, MT_GET_OPTIONS_0, "", FromHex("00 02"));
        row("options 0 in seconds", false, MT_GET_OPTIONS_0_EXT, "", FromHex("00 5A"));
        row("options 1", false, MT_GET_OPTIONS_1, "", FromHex("01"));
        row("options 2", false, MT_GET_OPTIONS_2, "", FromHex("00"));
        row("options 3", false, MT_GET_OPTIONS_3, "", FromHex("01"));
        refused("options 0 with data", false, MT_GET_OPTIONS_0, "00");
        row("options 0: legacy", true, MT_GET_OPTIONS_0, "", FromHex("00 01"));
        refused("options 0 in seconds: legacy", true, MT_GET_OPTIONS_0_EXT, "");
        refused("options 1: legacy", true, MT_GET_OPTIONS_1, "");

        // Read as from 01 00 02, to 02 10 03, cascaded trunk 00 07, its ends 02 10 03 and 03 20
        // 10, then a list of one request, 00 00 01 with 05 and 06, and a second list of length 0.
        row("inspection with cascade", false, MT_GET_TRUNK_INSPECT, "00 05",
            FromHex("01 00 02 02 10 03 00 07 02 10 03 03 20 10 01 00 00 01 05 06 00"));
        // FF FF stands where the cascaded trunk would be. The two cascade references are then left
        // out altogether, and the two list lengths follow at once.
        row("inspection of a plain trunk", false, MT_GET_TRUNK_INSPECT, "00 06",
            FromHex("02 00 06 03 00 0D FF FF 00 00"));
        refused("inspection past the last", false, MT_GET_TRUNK_INSPECT, "00 3C");

        // The extended form has four 16-bit numbers per entry, 8 + 240 bytes or 31 entries. The
        // plain form drops the fourth number: 6 + 180 bytes, again 31 entries.
        row("summary, extended", false, MT_GET_TRUNK_SUMMARY_EXT, "01",
            FromHex("00 01 00 02 00 03 00 04") + Zeros(240));
        row("summary", false, MT_GET_TRUNK_SUMMARY, "01", FromHex("00 01 00 02 00 03") + Zeros(180));
        refused("summary past the Keyvaro-wide entry", false, MT_GET_TRUNK_SUMMARY, "05");
        refused("summary, extended: legacy", true, MT_GET_TRUNK_SUMMARY_EXT, "00");

        // The request is class, first index and count. Class 0 is the active link, 1 the intercoms
        // and 2 the standby link, and class 3 is refused. A link is a single item, so asking for
        // two is refused.
        row("port status, active link", false, MT_GET_PORT_STATUS, "00 00 01", FromHex("8D"));
        row("port status, intercoms", false, MT_GET_PORT_STATUS, "01 00 04", FromHex("88 08 7F 81"));
        refused("port status, 5 intercoms", false, MT_GET_PORT_STATUS, "01 00 05");
        refused("port status, class 3", false, MT_GET_PORT_STATUS, "03 00 01");
        refused("port status, 2 active links", false, MT_GET_PORT_STATUS, "00 00 02");
        row("port errors, standby link", false, MT_GET_PORT_ERRORS, "02 00 01", FromHex("01 02 03 04"));
        row("port errors, intercom 1", false, MT_GET_PORT_ERRORS, "01 01 01", FromHex("09 08 07 06"));
        // The first byte is 07 although the state holds 0F; the 16-bit numbers go high byte first,
        // and the text "Hi" ends with a zero.
        row("intercom status", false, MT_GET_ICOM_STATUS_EXT, "02", FromHex("07 09 12 34 56 78 9A 48 69 00"));
        refused("intercom status past the last", false, MT_GET_ICOM_STATUS_EXT, "04");
        refused("intercom status: legacy", true, MT_GET_ICOM_STATUS_EXT, "02");
        row("baud rates", false, MT_GET_ICOM_BAUD, "00 04", FromHex("03 02 01 00"));
        refused("baud rates of 5", false, MT_GET_ICOM_BAUD, "00 05");
        row("COM ports", false, MT_GET_ICOM_PORT, "00 04", FromHex("01 02 FF 10"));

        row("firmware", false, MT_GET_FIRMWARE_VERSION, "00 00", QByteArray("KYEMU 3.20"));
        refused("firmware with a bad constant", false, MT_GET_FIRMWARE_VERSION, "00 01");
        row("COM port range", false, MT_GET_COM_PORT_RANGE, "", FromHex("01 10"));
        refused("COM port range: legacy", true, MT_GET_COM_PORT_RANGE, "");
        row("partner address", false, MT_GET_PARTNER_ADDRESS, "", FromHex("7F 00 00 4D"));
        row("logging", false, MT_GET_LOGGING, "", FromHex("00"));
        refused("clock: legacy", true, MT_GET_CLOCK, "");
        refused("trunk mode: legacy", true, MT_SET_TRUNK_MODE, "00 01 02");
        refused("SNMP: legacy", true, MT_GET_SNMP_CONFIG, "");

        // Unit 1, offset 0x100, window FF. The 512 stored bytes repeat after 256, so reading
        // starts at 00 again and ends at FE.
        row("memory of the partner", false, MT_READ_MEMORY, "00 01 00 00 01 00 FF", Counting(0, 255));
        // From 0x180 there are 128 bytes left, 80 to FF, and the other 127 of the window are
        // filled with zeros. A window that begins at 0x200, as in the next row, has nothing to
        // give and is refused.
        row("memory past the end reads 0", false, MT_READ_MEMORY, "00 01 00 00 01 80 FF",
            Counting(0x80, 128) + Zeros(127));
        refused("memory outside", false, MT_READ_MEMORY, "00 01 00 00 02 00 FF");
        refused("memory of unit 2", false, MT_READ_MEMORY, "00 02 00 00 00 00 FF");
        refused("memory window not 255", false, MT_READ_MEMORY, "00 00 00 00 00 00 FE");

        // These four cover refusals that do not depend on a value: types that are not served as
        // requests over UDP, and a payload where none is allowed.
        refused("unknown type", false, 100, "");
        refused("status as a request", false, MT_STATUS, "");
        refused("serial link control on UDP", false, MT_LINK_CONTROL, "9E");
        refused("begin update with data", false, MT_BEGIN_UPDATE, "00");
    }

    void replies()
    {
        QFETCH(bool, legacy);
        QFETCH(int, type);
        QFETCH(QByteArray, request);
        QFETCH(QString, reply);
        QCOMPARE(Ask(legacy ? *legacy_ : *small_, static_cast<std::uint16_t>(type), request), reply);
    }

    // Summaries not set explicitly are counted from the trunks.
    void countedSummary()
    {
        // Built from the preset and not from FixtureState(), whose explicit table for intercom 1
        // would be answered in place of a count.
        DeviceState s = Relaxed(MakeState(Preset::Small));
        s.trunks.resize(3);
        s.trunks[0].end1 = {0, 0, 1};
        s.trunks[0].end2 = {1, 0, 1};
        s.trunks[0].state = 0;
        s.trunks[1].end1 = {1, 0, 2};
        s.trunks[1].end2 = {0, 0, 2};
        s.trunks[1].state = TRUNK_IN_USE;
        s.trunks[2].end1 = {2, 0, 3};
        s.trunks[2].end2 = {1, 0, 3};
        // Both bits are set on purpose: the replies below count this trunk as under maintenance
        // and not as in use.
        s.trunks[2].state = TRUNK_MAINTENANCE | TRUNK_IN_USE;
        small_->SetState(s);
        // Seen from intercom 1, entry 0 has two trunks, one of them in use, since trunks 0 and 1
        // join the pair in opposite directions. Entry 2 has one trunk, under maintenance, and
        // entry 1, intercom 1 itself, stays zero.
        QCOMPARE(Ask(*small_, MT_GET_TRUNK_SUMMARY_EXT, FromHex("01")),
                 ToHex(FromHex("00 02 00 00 00 01 00 00  00 00 00 00 00 00 00 00  00 01 00 00 00 00 00 01") +
                       Zeros(224)));
        // FF counts a trunk at both of its ends, whatever the other end is: 2, 3 and 1 for
        // intercoms 0, 1 and 2, which adds up to six ends of three trunks.
        QCOMPARE(Ask(*small_, MT_GET_TRUNK_SUMMARY_EXT, FromHex("FF")),
                 ToHex(FromHex("00 02 00 00 00 01 00 00  00 03 00 00 00 01 00 01  00 01 00 00 00 00 00 01") +
                       Zeros(224)));
        // Index 4, one past the four intercoms, gives the same table as FF; 5 is refused, as the
        // table of replies shows.
        QCOMPARE(Ask(*small_, MT_GET_TRUNK_SUMMARY_EXT, FromHex("04")),
                 Ask(*small_, MT_GET_TRUNK_SUMMARY_EXT, FromHex("FF")));
        small_->SetState(FixtureState());
    }

    void setTrunkDefs()
    {
        const DeviceState before = small_->State();
        // Trunks 10-12, bits for 10 and 12: 10 takes its ends only, 12 its flags and fixed assignments.
        const QByteArray entries = FromHex("01 01 10 05 02 20 06 03 30 07 00 40 08 03") +
                                   FromHex("06 01 10 05 02 20 06 03 30 07 00 40 08 03");
        // First trunk 10, three trunks, bit map 05. Bits 0 and 2 are set, so two entries of 14
        // bytes follow: a mask of the parts to take, four references and the flags.
        QCOMPARE(Ask(*small_, MT_SET_TRUNK_DEFS, FromHex("00 0A 00 03 05") + entries), QString());
        DeviceState s = small_->State();
        QCOMPARE(s.trunks[10].end1, (ResourceRef{1, 1, 5}));
        QCOMPARE(s.trunks[10].end2, (ResourceRef{2, 2, 6}));
        // Both entries carry complete data, so these checks show that the parts not named in an
        // entry's mask are ignored and keep their former values.
        QCOMPARE(s.trunks[10].fixed1, before.trunks[10].fixed1);
        QCOMPARE(s.trunks[10].flags, before.trunks[10].flags);
        QCOMPARE(s.trunks[11].end1, before.trunks[11].end1);
        QCOMPARE(s.trunks[12].end1, before.trunks[12].end1);
        QCOMPARE(s.trunks[12].fixed1, (ResourceRef{3, 3, 7}));
        QCOMPARE(s.trunks[12].fixed2, (ResourceRef{0, 4, 8}));
        QCOMPARE(s.trunks[12].flags, std::uint8_t{TRUNK_FIXED | TRUNK_CASCADABLE});

        // A bit map that announces more entries than follow, or sets an unused bit, changes nothing.
        QCOMPARE(Ask(*small_, MT_SET_TRUNK_DEFS, FromHex("00 0A 00 03 07") + entries), QStringLiteral("NAK"));
        // 0D is binary 1101, and bit 3 lies beyond the three trunks that the request covers.
        QCOMPARE(Ask(*small_, MT_SET_TRUNK_DEFS, FromHex("00 0A 00 03 0D") + entries), QStringLiteral("NAK"));
        QCOMPARE(small_->State().trunks[11].end1, before.trunks[11].end1);
        small_->SetState(FixtureState());
    }

    void setNamesAndGroups()
    {
        // Eight-character names of intercoms 0 and 2; intercom 2's arrives empty (all zero).
        QCOMPARE(Ask(*small_, MT_SET_NAMES, FromHex("70 00 30 04 05") + QByteArray("NEWNAME0") + Zeros(8)),
                 QString());
        // Map 02 picks intercom 1, and size code 40 takes eight UTF-16 units, here "A" and seven
        // blanks. The blanks are kept when the name is stored, as the check further down shows.
        QCOMPARE(Ask(*small_, MT_SET_NAMES,
                     FromHex("70 00 40 04 02 00 41 00 20 00 20 00 20 00 20 00 20 00 20 00 20")),
                 QString());
        // Three refusals: two characters where the size code wants four, a selection other than
        // the intercom names, and a range of five on a device with four intercoms.
        QCOMPARE(Ask(*small_, MT_SET_NAMES, FromHex("70 00 10 04 01") + QByteArray("AB")),
                 QStringLiteral("NAK"));
        QCOMPARE(Ask(*small_, MT_SET_NAMES, FromHex("00 00 10 04 01") + QByteArray("ABCD")),
                 QStringLiteral("NAK"));
        QCOMPARE(Ask(*small_, MT_SET_NAMES, FromHex("70 00 10 05 01") + QByteArray("ABCD")),
                 QStringLiteral("NAK"));
        // 82 is a range of two groups with wide names, and map 02 picks group 1. Wire mask 0x10 is
        // shifted back down to members 0x8; in the narrow request that follows, 06 becomes 0x3.
        QCOMPARE(Ask(*small_, MT_SET_ICOM_GROUPS,
                     FromHex("00 82 02 00 5A 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00 "
                             "20 00 00 00 10")),
                 QString());
        QCOMPARE(Ask(*small_, MT_SET_ICOM_GROUPS,
                     FromHex("00 03 04") + QByteArray("Studio      ") + FromHex("00 00 00 06")),
                 QString());
        // One snapshot after all requests, so it also shows that the refused ones left nothing
        // behind: name4 of intercom 0 is still "AB". It shows as well that setting name8 does not
        // touch name4.
        const DeviceState s = small_->State();
        QCOMPARE(s.intercoms[0].name8, QStringLiteral("NEWNAME0"));
        QCOMPARE(s.intercoms[2].name8, QString());
        QCOMPARE(s.intercoms[1].nameWide, QStringLiteral("A       "));
        QCOMPARE(s.intercoms[0].name4, QStringLiteral("AB"));
        QCOMPARE(s.groups[1].name, QStringLiteral("Z           "));
        QCOMPARE(s.groups[1].Members(), std::uint32_t{0x8});
        QCOMPARE(s.groups[2].name, QStringLiteral("Studio      "));
        QCOMPARE(s.groups[2].Members(), std::uint32_t{0x3});
        small_->SetState(FixtureState());
    }

    void setIntercomsAndOptions()
    {
        // Map 09 picks intercoms 0 and 3, and the two values after it belong to them in that
        // order: 2 to the first and 1 to the last.
        QCOMPARE(Ask(*small_, MT_SET_ICOM_BAUD, FromHex("00 04 09 02 01")), QString());
        QCOMPARE(Ask(*small_, MT_SET_ICOM_PORT, FromHex("00 04 02 07")), QString());
        QCOMPARE(Ask(*small_, MT_SET_ICOM_PORT, FromHex("00 04 02")), QStringLiteral("NAK"));
        QCOMPARE(Ask(*small_, MT_SET_OPTIONS_0, FromHex("01 00 05")), QString());
        // Has to be read here, because the next request overwrites the same field with 0x2D, 45
        // seconds. The 5 was sent in minutes and is stored as 300 seconds.
        QCOMPARE(small_->State().options.allocationTimeoutSeconds, std::uint16_t{300});
        QCOMPARE(Ask(*small_, MT_SET_OPTIONS_0_EXT, FromHex("01 00 2D")), QString());
        QCOMPARE(Ask(*small_, MT_SET_OPTIONS_0, FromHex("00 00 05")), QStringLiteral("NAK"));
        QCOMPARE(Ask(*small_, MT_SET_OPTIONS_2, FromHex("01 01")), QString());
        QCOMPARE(Ask(*small_, MT_SET_OPTIONS_3, FromHex("01 02")), QStringLiteral("NAK"));
        // Mode 02 puts trunk 3 under maintenance, 01 is refused, and 00, sent at the end of this
        // test, takes the trunk out again.
        QCOMPARE(Ask(*small_, MT_SET_TRUNK_MODE, FromHex("00 03 02")), QString());
        QCOMPARE(Ask(*small_, MT_SET_TRUNK_MODE, FromHex("00 03 01")), QStringLiteral("NAK"));
        QCOMPARE(Ask(*small_, MT_SET_LOGGING, FromHex("01")), QString());
        QCOMPARE(Ask(*small_, MT_CLEAR_PORT_ERRORS, FromHex("01 01 01")), QString());
        // 1F is accepted although there are four intercoms, while 04, the first index past them,
        // is refused and not recorded in clearedAllocations.
        QCOMPARE(Ask(*small_, MT_CLEAR_ALLOCATIONS, FromHex("1F")), QString());
        QCOMPARE(Ask(*small_, MT_CLEAR_ALLOCATIONS, FromHex("04")), QStringLiteral("NAK"));
        const DeviceState s = small_->State();
        QCOMPARE(s.intercoms[0].baudIndex, std::uint8_t{2});
        QCOMPARE(s.intercoms[3].baudIndex, std::uint8_t{1});
        QCOMPARE(s.intercoms[1].comPort, std::uint8_t{7});
        QCOMPARE(s.options.allocationTimeoutSeconds, std::uint16_t{45});
        QCOMPARE(s.options.dynamicAllocationMode, std::uint8_t{1});
        QCOMPARE(s.options.waitForTalkKeyMode, std::uint8_t{1});
        QCOMPARE(s.trunks[3].state & TRUNK_MAINTENANCE, int{TRUNK_MAINTENANCE});
        QVERIFY(s.logging);
        QCOMPARE(s.intercoms[1].errors, PortErrors{});
        QCOMPARE(s.clearedAllocations, std::vector<std::uint8_t>{31});
        // The fixture had this trunk in use and under maintenance. Clearing the allocations takes
        // away the first and leaves the second.
        QCOMPARE(s.trunks[2].state, TRUNK_MAINTENANCE);
        QCOMPARE(Ask(*small_, MT_SET_TRUNK_MODE, FromHex("00 03 00")), QString());
        QCOMPARE(small_->State().trunks[3].state & TRUNK_MAINTENANCE, 0);
        small_->SetState(FixtureState());
    }

    void clockMemoryAndSnmp()
    {
        // The year counts from 1900: 7C is 124, so this is 29 February 2024, 13:14:15. The next
        // line sends 30 February, which must be refused and leave the clock as it was.
        QCOMPARE(Ask(*small_, MT_SET_CLOCK, FromHex("7C 02 1D 0D 0E 0F")), QString());
        QCOMPARE(Ask(*small_, MT_SET_CLOCK, FromHex("7C 02 1E 0D 0E 0F")), QStringLiteral("NAK"));
        const QByteArray clock = FromHex(Ask(*small_, MT_GET_CLOCK, {}).toLatin1().constData());
        QCOMPARE(clock.size(), 6);
        const QDateTime got(QDate(clock[0] + 1900, clock[1], clock[2]), QTime(clock[3], clock[4], clock[5]));
        // The device clock runs on after it was set, so up to two seconds of difference are
        // accepted.
        QVERIFY(qAbs(got.secsTo(QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15)))) <= 2);

        // Bytes 0 and 254 of the window at 0x20 of this unit.
        QCOMPARE(Ask(*small_, MT_WRITE_MEMORY,
                     FromHex("00 00 00 00 00 20 FF 01") + Zeros(30) + FromHex("40 AA BB")),
                 QString());
        QCOMPARE(
            Ask(*small_, MT_WRITE_MEMORY, FromHex("00 00 00 00 00 20 FF 01") + Zeros(30) + FromHex("40 AA")),
            QStringLiteral("NAK"));
        const DeviceState s = small_->State();
        QCOMPARE(static_cast<std::uint8_t>(s.memory[0][0x20]), std::uint8_t{0xAA});
        QCOMPARE(static_cast<std::uint8_t>(s.memory[0][0x20 + 254]), std::uint8_t{0xBB});
        // A byte of the window whose bit is not set keeps its value; the zeros belong to the map
        // and are not written to memory.
        QCOMPARE(s.memory[0][0x21], FixtureState().memory[0][0x21]);

        QCOMPARE(Ask(*small_, MT_GET_SNMP_CONFIG, {}), ToHex(s.snmpImage));
        SnmpSettings snmp;
        snmp.name = QStringLiteral("Tower");
        const QByteArray image = EncodeSnmpImage(snmp);
        QByteArray damaged = image;
        // One changed character is enough to have the image refused, and the image stored before
        // must then still be in place.
        damaged[5] = 'x';
        QCOMPARE(Ask(*small_, MT_SET_SNMP_CONFIG, damaged), QStringLiteral("NAK"));
        QCOMPARE(small_->State().snmpImage, s.snmpImage);
        QCOMPARE(Ask(*small_, MT_SET_SNMP_CONFIG, image), QString());
        QCOMPARE(DecodeSnmpImage(small_->State().snmpImage)->name, QStringLiteral("Tower"));
        small_->SetState(FixtureState());
    }

    void logsConsoleAndControl()
    {
        small_->Update([](DeviceState& s) {
            s.logRecords = {QStringLiteral("240229 first"), QStringLiteral("240229 second")};
            s.setupChanged = true;
        });
        // The second byte is 5f, then 5e, then 5c after the log has been read. Bit 0 reports the
        // changed setup once and is gone at the next poll; bit 1 stays until no record is waiting.
        QCOMPARE(Ask(*small_, MT_LINK_CONTROL_UDP, FromHex("9E")).left(5), QStringLiteral("9e 5f"));
        QCOMPARE(Ask(*small_, MT_LINK_CONTROL_UDP, FromHex("9E")).left(5), QStringLiteral("9e 5e"));
        // 00 reads the first record and 01 moves on to the next. A reply starts with 01 when a
        // record follows, and is a single 00 when there are no more.
        QCOMPARE(Ask(*small_, MT_GET_LOG, FromHex("00")), ToHex(FromHex("01") + QByteArray("240229 first")));
        QCOMPARE(Ask(*small_, MT_GET_LOG, FromHex("01")), ToHex(FromHex("01") + QByteArray("240229 second")));
        QCOMPARE(Ask(*small_, MT_GET_LOG, FromHex("01")), QStringLiteral("00"));
        QCOMPARE(Ask(*small_, MT_GET_LOG, FromHex("02")), QStringLiteral("NAK"));
        QCOMPARE(Ask(*small_, MT_LINK_CONTROL_UDP, FromHex("9E")).left(5), QStringLiteral("9e 5c"));

        QCOMPARE(Ask(*small_, MT_COMMAND_LINE, QByteArray("VER")), ToHex(QByteArray("KYEMU 3.20&")));
        // The fixture has no answer for this command, so the device replies with a question mark,
        // and the command is recorded all the same.
        QCOMPARE(Ask(*small_, MT_COMMAND_LINE, QByteArray("NXT")), ToHex(QByteArray("?")));
        QCOMPARE(small_->State().consoleCommands,
                 (QStringList{QStringLiteral("VER"), QStringLiteral("NXT")}));

        // Scripted answers: one step per time the command comes, a late one, a silent one, then the
        // plain answers again.
        small_->Update([](DeviceState& s) {
            // A step holds the text, then optionally a delay in milliseconds and a flag for no
            // answer. SHOW has two steps, so its third call falls back to the plain answers and
            // gets "?".
            s.consoleScript[QStringLiteral("SHOW")] = {{QStringLiteral("part&")}, {QString(), 0, true}};
            s.consoleScript[QStringLiteral("NXT")] = {{QStringLiteral("late"), 200}};
        });
        QCOMPARE(Ask(*small_, MT_COMMAND_LINE, QByteArray("SHOW")), ToHex(QByteArray("part&")));
        QCOMPARE(Ask(*small_, MT_COMMAND_LINE, QByteArray("SHOW"), 300), QStringLiteral("none"));
        QCOMPARE(Ask(*small_, MT_COMMAND_LINE, QByteArray("SHOW")), ToHex(QByteArray("?")));
        // The late answer is not there before its delay has passed, and comes after it.
        QCOMPARE(Ask(*small_, MT_COMMAND_LINE, QByteArray("NXT"), 20), QStringLiteral("none"));
        Frame late;
        // Read from the peer directly, since Exchange() would send another request first. Left
        // unread, this datagram would spoil the next exchange.
        const QByteArray wire = peer_->Receive(kReplyWaitMs);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(wire.constData());
        QCOMPARE(
            DecodeDatagram(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(wire.size())), late),
            FrameStatus::Ok);
        QCOMPARE(late.data, QByteArray("late"));
        // VER, NXT, three times SHOW and NXT again: the command that got no answer is counted too.
        QCOMPARE(small_->State().consoleCommands.size(), 6);

        QCOMPARE(Ask(*small_, MT_REQUEST_CONTROL, {}), QString());
        QCOMPARE(Ask(*small_, MT_BEGIN_UPDATE, {}), QString());
        QVERIFY(small_->State().ControlHeld());
        QCOMPARE(small_->State().updatePhase, UpdatePhase::Engaged);
        // With result 3 the end of the update reports 03 and commits nothing. Once the result is
        // 0, the status request reports 00, and that is when the commit is counted.
        small_->Update([](DeviceState& s) { s.updateResult = 3; });
        QCOMPARE(Ask(*small_, MT_END_UPDATE, {}), QStringLiteral("03"));
        QCOMPARE(small_->State().commits, 0);
        small_->Update([](DeviceState& s) { s.updateResult = 0; });
        QCOMPARE(Ask(*small_, MT_UPDATE_STATUS, {}), QStringLiteral("00"));
        QCOMPARE(small_->State().commits, 1);
        QCOMPARE(Ask(*small_, MT_RELEASE_CONTROL, {}), QString());
        QVERIFY(!small_->State().ControlHeld());
        small_->SetState(FixtureState());
    }

    void discoverAnswersOnItsPort()
    {
        // The answer to a discover goes to a port kept in the device state, so it is pointed at
        // the port where the peer listens.
        small_->Update([this](DeviceState& s) { s.discoverReplyPort = peer_->Port(); });
        peer_->Send(FromHex("D5 FF FF D1 00 37 FA DD"), small_->UdpAddressValue());
        std::uint32_t from = 0;
        const QByteArray wire = peer_->Receive(kReplyWaitMs, &from);
        Frame reply;
        QCOMPARE(DecodeDatagram({reinterpret_cast<const std::uint8_t*>(wire.constData()),
                                 static_cast<std::size_t>(wire.size())},
                                reply),
                 FrameStatus::Ok);
        QCOMPARE(from, small_->UdpAddressValue());
        QCOMPARE(reply.type, MT_DISCOVER);
        // 7F 00 00 4D is the partner address of the fixture, and 05 is the length of the name that
        // ends the reply.
        QCOMPARE(ToHex(reply.data), ToHex(FromHex("01 01 00 04 00 04 7F 00 00 4D 05") + QByteArray("kyemu")));
        small_->SetState(FixtureState());
    }

    void requestLogAndHook()
    {
        // The emulator is shared with the other tests, so the log is emptied to make the indexes
        // below start at 0.
        small_->ClearRequests();
        QVERIFY(!small_->WaitForRequest(MT_GET_LOGGING, 20));
        QCOMPARE(Ask(*small_, MT_GET_LOGGING, {}), QStringLiteral("00"));
        QCOMPARE(Ask(*small_, MT_GET_TRUNK_DEFS, FromHex("00 00 00 33")), QStringLiteral("NAK"));
        // No wait is needed: Ask() has had the reply, so the request must already be in the log.
        QVERIFY(small_->WaitForRequest(MT_GET_LOGGING, 0));
        QVERIFY(!small_->WaitForRequests(MT_GET_LOGGING, 2, 20));
        const auto log = small_->Requests();
        QCOMPARE(log.size(), std::size_t{2});
        QCOMPARE(log[0].type, MT_GET_LOGGING);
        QCOMPARE(log[0].transport, Transport::Udp);
        QCOMPARE(log[0].address, std::uint16_t{1});
        QCOMPARE(log[0].peerPort, peer_->Port());
        QVERIFY(log[0].replied && !log[0].refused);
        QCOMPARE(ToHex(log[0].replyPayload), QStringLiteral("00"));
        // Holds because Exchange() numbers its requests one after the other, and nothing else was
        // sent between the two.
        QCOMPARE(log[1].sequence, static_cast<std::uint16_t>(log[0].sequence + 1));
        QCOMPARE(ToHex(log[1].payload), QStringLiteral("00 00 00 33"));
        QVERIFY(log[1].refused);
        QVERIFY(log[1].timeMs >= log[0].timeMs);

        // The hook may withhold a reply; the request is still logged.
        small_->SetReplyHook([](const Request& req, Reply& reply) {
            if (req.frame.type == MT_GET_LOGGING)
                reply.send = false;
        });
        QCOMPARE(Ask(*small_, MT_GET_LOGGING, {}, 150), QStringLiteral("none"));
        // An empty hook takes the filter away; without this, later requests of this type would get
        // no reply.
        small_->SetReplyHook({});
        QVERIFY(small_->WaitForRequests(MT_GET_LOGGING, 2, kReplyWaitMs));
        QVERIFY(!small_->RequestsOfType(MT_GET_LOGGING).back().replied);
    }

    void badFramesAreCountedNotAnswered()
    {
        // Other tests use the same emulator, so the counters are compared by their increase.
        const LinkCounters before = small_->Counters();
        // 00 + 01 + 0A + 00 + 05 is 0x10, so F0 would be right and F1 is one too high.
        peer_->Send(FromHex("D5 00 01 0A 00 05 F1 DD"), small_->UdpAddressValue()); // checksum off
        peer_->Send(FromHex("D5 00 01 0A 00 05 DD"), small_->UdpAddressValue());    // too short
        // Also puts the checks in order: once this answer is here, the two frames sent before it
        // should have been dealt with. An answer to either of them would be read here first and
        // fail the comparison.
        QCOMPARE(Ask(*small_, MT_GET_LOGGING, {}), QStringLiteral("00")); // the next good one is answered
        const LinkCounters after = small_->Counters();
        QCOMPARE(after.checksumErrors, before.checksumErrors + 1);
        QCOMPARE(after.framingErrors, before.framingErrors + 1);
    }

    void stopIsPromptAndRestartable()
    {
        Emulator emu(Preset::Legacy);
        QVERIFY(emu.StartUdp());
        const QString first = emu.UdpAddress();
        QElapsedTimer timer;
        timer.start();
        emu.Stop();
        QVERIFY(timer.elapsed() < 500);
        QVERIFY(emu.UdpAddress().isEmpty());
        // Binding to the same address again works only if Stop() has closed the old socket.
        QVERIFY(emu.StartUdpAt(first));
        QCOMPARE(emu.UdpAddress(), first);
        // The temporary emulator must fail, as emu holds this address and port.
        QVERIFY(!Emulator(Preset::Legacy).StartUdpAt(first)); // taken
        QVERIFY(!emu.StartUdpAt(QStringLiteral("localhost")));
    }
};

// A class with Q_OBJECT in a .cpp file needs its generated .moc file included in the same file,
// after the class.
VM_TEST_MAIN(TestKyemuUdp)
#include "tst_kyemu_udp.moc"
