// The emulator over a pseudo-terminal, driven with raw bytes as the program's serial port sends
// them, and the kyemu program itself.
#include "common/testenv.h"
#include "kyemu/emulator.h"
#include "kyemu/udpserver.h"
#include "rawpeer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <cmath>
#include <memory>
#include <mutex>

using namespace kyemu;
using kyemu::test::RawSerialPeer;
using kyemu::test::RawUdpPeer;
using vm::test::FromHex;
using vm::test::ToHex;

namespace {

// Upper bound in milliseconds for each wait on an answer, a log entry or a step of the child
// process. A passing test goes on as soon as the answer is there, so only a failing one spends the
// full time.
constexpr int kReplyWaitMs = 2000;

// The legacy device's answer to the connect poll: a framed MT_STATUS, sequence 0, flags 0,
// 31 intercoms, 999 trunks, 6 function types, 20 groups, no capabilities.
const char* const kLegacyStatusFrame =
    "D5 01 00 00 00 1F 03 E7 00 06 00 00 00 00 14 00 00 00 00 00 00 00 00 00 00"
    " 00 00 00 00 00 DC DD";

// Decodes one reply from the serial line. The bytes must yield exactly one event, and that event
// must be a frame; an empty read, a damaged frame or trailing extra events all give a default
// Frame, so the caller's field checks decide the outcome.
Frame DecodeSerial(const QByteArray& wire)
{
    SerialDeframer d;
    std::vector<SerialDeframer::Event> events;
    d.Feed({reinterpret_cast<const std::uint8_t*>(wire.constData()), static_cast<std::size_t>(wire.size())},
           events);
    return events.size() == 1 && events[0].kind == SerialDeframer::Event::Kind::Frame ? events[0].frame
                                                                                      : Frame{};
}

// Counterpart of DecodeSerial for the UDP transport, where one datagram is one frame and no
// deframer state is needed. Any status other than Ok gives a default Frame instead of partly
// filled fields.
Frame DecodeUdp(const QByteArray& wire)
{
    Frame f;
    if (DecodeDatagram(
            {reinterpret_cast<const std::uint8_t*>(wire.constData()), static_cast<std::size_t>(wire.size())},
            f) != FrameStatus::Ok)
        return Frame{};
    return f;
}

} // namespace

// Each test builds its own emulator or child process as a local object, so no state passes from
// one test to the next and an early return from a failed check still cleans up.
class TestKyemuSerial : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void connectPollAndRequests()
    {
        Emulator emu(Preset::Legacy);
        QString error;
        QVERIFY2(emu.StartSerial(&error), qPrintable(error));
        QVERIFY(emu.SerialPath().startsWith(QLatin1String("/dev/")));
        RawSerialPeer port;
        QVERIFY(port.Open(emu.SerialPath()));

        // The connect poll is the bare byte 9E without start, checksum or end byte, which is why
        // its record below has framed false while the answer is a full frame.
        QVERIFY(port.Write(FromHex("9E")));
        QCOMPARE(ToHex(port.ReadFrame(kReplyWaitMs)), ToHex(FromHex(kLegacyStatusFrame)));
        QVERIFY(emu.WaitForRequest(MT_LINK_CONTROL, kReplyWaitMs));
        const RequestRecord poll = emu.Requests().front();
        QVERIFY(!poll.framed);
        QCOMPARE(poll.transport, Transport::Serial);
        QCOMPARE(ToHex(poll.payload), QStringLiteral("9e"));
        QCOMPARE(poll.replyType, MT_STATUS);
        QVERIFY(emu.State().serialConnected);

        // A framed request; the reply echoes type and sequence.
        QVERIFY(port.Write(FromHex("D5 15 00 05 00 00 E6 DD")));
        QCOMPARE(ToHex(port.ReadFrame(kReplyWaitMs)),
                 ToHex(FromHex("D5 15 00 05 4B 59 45 4D 55 20 31 2E 30 34 78 DD")));

        // Trunk 221 (0xDD): the start field needs an escape, and the write is split right after it.
        QVERIFY(port.Write(FromHex("D5 08 00 07 00 DA")));
        QVERIFY(port.Write(FromHex("DD 00 01 13 DD")));
        const Frame defs = DecodeSerial(port.ReadFrame(kReplyWaitMs));
        QCOMPARE(defs.type, MT_GET_TRUNK_DEFS);
        QCOMPARE(defs.sequence, std::uint16_t{7});
        // One trunk was asked for, so the data is a single 13-byte record: the intercom of its
        // first end comes first and the flags come last.
        QCOMPARE(defs.data.size(), 13);
        const Trunk t = emu.State().trunks[221];
        QCOMPARE(static_cast<std::uint8_t>(defs.data[0]), t.end1.intercom);
        QCOMPARE(static_cast<std::uint8_t>(defs.data[12]), t.flags);

        // A refusal: no NewKeyvaro, so no 6-character names; flag A set, no data.
        QVERIFY(port.Write(FromHex("D5 05 00 08 00 70 00 20 1F 44 DD")));
        QCOMPARE(ToHex(port.ReadFrame(kReplyWaitMs)), ToHex(FromHex("D5 05 80 08 73 DD")));

        // A bad checksum is counted and not answered; the next good frame is.
        const LinkCounters before = emu.Counters();
        // E7 is one more than the right checksum E6. The poll byte follows in the same write, so
        // its status answer shows that the deframer is back in step after dropping the frame.
        QVERIFY(port.Write(FromHex("D5 15 00 05 00 00 E7 DD 9E")));
        QCOMPARE(ToHex(port.ReadFrame(kReplyWaitMs)), ToHex(FromHex(kLegacyStatusFrame)));
        QCOMPARE(emu.Counters().checksumErrors, before.checksumErrors + 1);

        // The disconnect byte gets no answer.
        QVERIFY(port.Write(FromHex("1A")));
        // Three link control requests by now: the first poll, the poll behind the bad frame, and
        // this disconnect byte, which is logged under the same type.
        QVERIFY(emu.WaitForRequests(MT_LINK_CONTROL, 3, kReplyWaitMs));
        QVERIFY(!emu.State().serialConnected);
        QVERIFY(port.ReadFor(100).isEmpty());
    }

    void pacedReplyKeepsTheLineClock()
    {
        using std::chrono::steady_clock;
        // A wait that always wakes a millisecond late, on a clock of its own.
        struct FakeLine
        {
            std::mutex lock;
            steady_clock::time_point now{};
            std::vector<steady_clock::time_point> sent;
        };
        // Shared ownership, because the two timer callbacks hold copies of the pointer and the
        // emulator keeps using them as long as it runs.
        auto line = std::make_shared<FakeLine>();
        LineTimer timer;
        timer.now = [line] {
            const std::lock_guard lock(line->lock);
            return line->now;
        };
        timer.waitUntil = [line](steady_clock::time_point due, bool transmit) {
            const std::lock_guard lock(line->lock);
            // The clock never steps back: with now at 5 ms and due at 3 ms it moves to 6 ms, with
            // due at 8 ms to 9 ms.
            line->now = std::max(line->now, due) + std::chrono::milliseconds(1);
            if (transmit)
                line->sent.push_back(due);
            return true;
        };
        Emulator emu(Preset::Legacy);
        // Timer and baud rate are set before the port opens, so that the very first reply already
        // runs on the fake clock at 38400 baud.
        emu.SetSerialLineTimer(timer);
        emu.SetSerialBaudRate(38400);
        QString error;
        QVERIFY2(emu.StartSerial(&error), qPrintable(error));
        RawSerialPeer port;
        QVERIFY(port.Open(emu.SerialPath()));
        QVERIFY(port.Write(FromHex("9E")));
        QCOMPARE(ToHex(port.ReadFrame(kReplyWaitMs)), ToHex(FromHex(kLegacyStatusFrame)));

        // The 32-byte frame goes in chunks of 7 bytes (2 ms of the line), each due when the line
        // would have carried it counted from the first byte: late wake-ups do not add up.
        const std::lock_guard lock(line->lock);
        // 32 bytes in chunks of 7 make four full chunks and a last one of 4.
        QCOMPARE(line->sent.size(), std::size_t{5});
        // Ten bits on the line for each byte, so 7 bytes take about 1.82 ms.
        const auto lineTime = [](int bytes) { return std::chrono::duration<double>(bytes * 10.0 / 38400); };
        for (std::size_t k = 1; k < line->sent.size(); ++k) {
            // Bytes carried once chunk k is through: 14, 21, 28, then 32 instead of 35 for the
            // short last chunk.
            const int carried = std::min(32, 7 * static_cast<int>(k + 1));
            const std::chrono::duration<double> offset = line->sent[k] - line->sent[0];
            // The first chunk is the reference, so its own 7 bytes are taken off. The last chunk
            // is due 25 bytes after it, about 6.51 ms; a delay that added up would show as whole
            // milliseconds against the tolerance of one microsecond.
            const double error = (offset - (lineTime(carried) - lineTime(7))).count();
            QVERIFY2(std::abs(error) < 1e-6,
                     qPrintable(QStringLiteral("chunk %1 off by %2 s").arg(k).arg(error)));
        }
    }

    void reopenedPortKeepsWorking()
    {
        Emulator emu(Preset::Small);
        QVERIFY(emu.StartSerial());
        {
            RawSerialPeer port;
            QVERIFY(port.Open(emu.SerialPath()));
            QVERIFY(port.Write(FromHex("9E")));
            QVERIFY(!port.ReadFrame(kReplyWaitMs).isEmpty());
        }
        RawSerialPeer port;
        QVERIFY(port.Open(emu.SerialPath()));
        QVERIFY(port.Write(FromHex("9E")));
        const Frame status = DecodeSerial(port.ReadFrame(kReplyWaitMs));
        QCOMPARE(status.type, MT_STATUS);
        QCOMPARE(ToHex(status.data.left(4)), QStringLiteral("5c 04 00 3c"));
    }

    // A peer that never reads fills the line; Stop() still returns at once.
    void stopWithAFullLine()
    {
        Emulator emu(Preset::Legacy);
        QVERIFY(emu.StartSerial());
        RawSerialPeer port;
        QVERIFY(port.Open(emu.SerialPath()));
        // Each byte is a complete poll, so the 4000 bytes ask for up to 128000 bytes of status
        // frames that nobody reads.
        QVERIFY(port.Write(QByteArray(4000, '\x9E')));
        // Stop() must come while the emulator is busy with the backlog, not before it has begun.
        QVERIFY(emu.Log().WaitForCount(200, kReplyWaitMs));
        QElapsedTimer timer;
        timer.start();
        emu.Stop();
        QVERIFY(timer.elapsed() < 500);
        QVERIFY(emu.SerialPath().isEmpty());
    }

    void program_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("serial") << QStringLiteral("--serial");
        QTest::newRow("udp") << QStringLiteral("--udp");
    }

    // kyemu prints where it serves, answers there, and ends when its standard input closes.
    void program()
    {
        QFETCH(QString, option);
        QProcess kyemu;
        kyemu.start(QStringLiteral(KYEMU_PROGRAM),
                    {option, QStringLiteral("--preset"), QStringLiteral("legacy")});
        QVERIFY(kyemu.waitForStarted(kReplyWaitMs));
        QVERIFY(kyemu.waitForReadyRead(kReplyWaitMs));
        const QString where = QString::fromLocal8Bit(kyemu.readLine()).trimmed();
        if (option == QLatin1String("--serial")) {
            RawSerialPeer port;
            QVERIFY2(port.Open(where), qPrintable(where));
            QVERIFY(port.Write(FromHex("9E")));
            QCOMPARE(ToHex(port.ReadFrame(kReplyWaitMs)), ToHex(FromHex(kLegacyStatusFrame)));
        } else {
            QVERIFY2(where.startsWith(QLatin1String("127.")), qPrintable(where));
            std::uint32_t address = 0;
            for (const auto& part : where.split(QLatin1Char('.')))
                address = address << 8 | part.toUInt();
            RawUdpPeer peer;
            // UDP frames carry an address word ahead of the type. The request has FFFF, as no
            // session exists yet, and the answer brings 0001, the address of the new session.
            QVERIFY(peer.Send(FromHex("D5 FF FF 3B 00 01 C6 DD"), address));
            QCOMPARE(ToHex(peer.Receive(kReplyWaitMs)), ToHex(FromHex("D5 00 01 3B 00 01 C3 DD")));
        }
        kyemu.closeWriteChannel();
        QVERIFY(kyemu.waitForFinished(kReplyWaitMs));
        QCOMPARE(kyemu.exitStatus(), QProcess::NormalExit);
        QCOMPARE(kyemu.exitCode(), 0);
    }

    // kyemu --pair: two addresses, faults from the command line, and commands on standard input.
    void programPair()
    {
        QProcess kyemu;
        kyemu.start(QStringLiteral(KYEMU_PROGRAM),
                    {QStringLiteral("--pair"), QStringLiteral("--preset"), QStringLiteral("small"),
                     QStringLiteral("--fault"), QStringLiteral("nak:10:2")});
        QVERIFY(kyemu.waitForStarted(kReplyWaitMs));
        std::uint32_t units[2] = {0, 0};
        for (auto& unit : units) {
            // Both address lines can arrive in one read, so the buffer is checked before waiting;
            // a wait for new data would otherwise time out with the second line already there.
            while (!kyemu.canReadLine())
                QVERIFY(kyemu.waitForReadyRead(kReplyWaitMs));
            const QString where = QString::fromLocal8Bit(kyemu.readLine()).trimmed();
            QVERIFY2(ParseIpv4(where, unit) && where.startsWith(QLatin1String("127.")), qPrintable(where));
        }
        // Sends one command, newline included, and returns its one answer line. QVERIFY cannot be
        // used in a lambda that returns a value, so a time-out gives an empty string, which
        // matches neither "ok" nor "error:" and fails the caller's check.
        auto command = [&kyemu](const char* line) {
            kyemu.write(line);
            while (!kyemu.canReadLine()) {
                if (!kyemu.waitForReadyRead(kReplyWaitMs))
                    return QString();
            }
            return QString::fromLocal8Bit(kyemu.readLine()).trimmed();
        };

        RawUdpPeer peer;
        QVERIFY(peer.Send(FromHex("D5 FF FF 3D 00 01 C4 DD"), units[0])); // the partner address
        const Frame partner = DecodeUdp(peer.Receive(kReplyWaitMs));
        QCOMPARE(ToHex(partner.data), ToHex(PayloadWriter().U32(units[1]).Data()));
        QVERIFY(peer.Send(FromHex("D5 FF FF 3B 00 02 C5 DD"), units[0]));
        QCOMPARE(DecodeUdp(peer.Receive(kReplyWaitMs)).address, std::uint16_t{1});
        QVERIFY(peer.Send(FromHex("D5 00 01 0A 00 03 F2 DD"), units[0])); // MT_GET_LOGGING: the fault
        QVERIFY(DecodeUdp(peer.Receive(kReplyWaitMs)).flagA);
        QCOMPARE(command("clear\n"), QStringLiteral("ok"));
        QVERIFY(peer.Send(FromHex("D5 00 01 0A 00 04 F1 DD"), units[0]));
        QVERIFY(!DecodeUdp(peer.Receive(kReplyWaitMs)).flagA);

        QCOMPARE(command("handover\n"), QStringLiteral("ok"));
        // Same session and same unit as before, but that unit is now the standby and points to its
        // partner.
        QVERIFY(peer.Send(FromHex("D5 00 01 0A 00 05 F0 DD"), units[0]));
        QCOMPARE(DecodeUdp(peer.Receive(kReplyWaitMs)).address, ADDRESS_HANDED_OVER);
        QCOMPARE(command("kill 1\n"), QStringLiteral("ok"));
        // Units are numbered 0 and 1, so 2 is refused. The bad commands get an error line and
        // leave the program running, which still ends with exit code 0.
        QVERIFY(command("kill 2\n").startsWith(QLatin1String("error:")));
        QVERIFY(command("fault nak:x\n").startsWith(QLatin1String("error:")));
        QVERIFY(command("launch\n").startsWith(QLatin1String("error:")));

        kyemu.closeWriteChannel();
        QVERIFY(kyemu.waitForFinished(kReplyWaitMs));
        QCOMPARE(kyemu.exitCode(), 0);
    }
};

VM_TEST_MAIN(TestKyemuSerial)
#include "tst_kyemu_serial.moc"
