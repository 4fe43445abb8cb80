// The network search on loopback: the request's bytes, the strict reading of a reply, and the
// listener receiving the answers of the emulator's responder.
#include "common/testenv.h"
#include "kyemu/discoveryresponder.h"
#include "kyemu/framecodec.h"
#include "kyemu/msgtypes.h"
#include "link/discovery/udplistener.h"

#include <QSignalSpy>
#include <QTest>
#include <map>
#include <vector>

using vm::test::FromHex;

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

// A reply's data: type, state, total and available connections, partner, name length, name.
QByteArray ReplyData(int type, int state, std::uint32_t partner, const QByteArray& name, int nameLength)
{
    QByteArray d;
    d.append(char(type)).append(char(state));
    // The two counts are 16-bit and big-endian: 00 04 is 4 connections in total, 00 03 is the 3
    // available that decodeReply expects.
    d.append(char(0)).append(char(4)).append(char(0)).append(char(3));
    for (int shift = 24; shift >= 0; shift -= 8)
        d.append(char((partner >> shift) & 0xFF));
    // The length is written as given, not taken from name, so that a row can announce more or
    // fewer bytes than follow.
    d.append(char(nameLength)).append(name);
    return d;
}

kyemu::DeviceState Unit(std::uint8_t state, std::uint32_t partner, const QString& host)
{
    kyemu::DeviceState s;
    s.unitState = state;
    s.partnerAddress = partner;
    s.hostName = host;
    return s;
}

} // namespace

class TestDiscovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestBytes() { QCOMPARE(EncodeDiscoverRequest(), FromHex("D5 FF FF D1 00 37 FA DD")); }

    void decodeReply_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("taken");
        QTest::newRow("whole") << ReplyData(1, 1, 0x0A000002, "ky-a", 4) << true;
        QTest::newRow("empty name") << ReplyData(1, 0, 0, "", 0) << true;
        // One byte is left over after the announced three, and that alone must refuse the reply.
        QTest::newRow("name longer than said") << ReplyData(1, 1, 0, "ky-a", 3) << false;
        QTest::newRow("name shorter than said") << ReplyData(1, 1, 0, "ky-a", 200) << false;
        // With an empty name the data is 11 bytes long; cutting it to 10 drops just the length
        // byte.
        QTest::newRow("no name length") << ReplyData(1, 1, 0, "", 0).left(10) << false;
        QTest::newRow("nothing") << QByteArray() << false;
    }
    void decodeReply()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, taken);
        kyemu::Frame frame;
        frame.type = kyemu::MT_DISCOVER;
        frame.sequence = 55;
        frame.data = data;
        KYDiscoverReply reply;
        // The frame around the data is encoded without damage, so a refusal comes from the data
        // alone.
        QCOMPARE(DecodeDiscoverDatagram(kyemu::EncodeFrame(frame, kyemu::FrameKind::Udp), reply), taken);
        if (taken) {
            // The name starts at byte 11, after type, state, two 2-byte counts, the 4-byte partner
            // and the length byte.
            QCOMPARE(reply.HostName.toLatin1(), data.mid(11));
            QCOMPARE(reply.AvailableConnections, 3);
        }
    }

    void otherDatagramsRefused()
    {
        KYDiscoverReply reply;
        kyemu::Frame frame;
        frame.type = 5; // another type with a reply-shaped body
        frame.data = ReplyData(1, 1, 0, "ky", 2);
        QVERIFY(!DecodeDiscoverDatagram(kyemu::EncodeFrame(frame, kyemu::FrameKind::Udp), reply));
        frame.type = kyemu::MT_DISCOVER;
        // The type is right again and the body unchanged, which leaves the damaged checksum as the
        // only reason to refuse.
        QVERIFY(!DecodeDiscoverDatagram(
            kyemu::EncodeFrame(frame, kyemu::FrameKind::Udp, kyemu::FrameDamage::Checksum), reply));
        QVERIFY(!DecodeDiscoverDatagram(QByteArray(4000, char(0xD5)), reply));
    }

    // A search answered by an active unit, its standby partner and a unit whose reply is cut.
    void searchOnLoopback()
    {
        const std::uint32_t active = 0x7F00000B, standby = 0x7F00000C, broken = 0x7F00000D;
        CUdpListener listener;
        // Port 0 lets the system pick a free port; GetPort then tells the responder where to send
        // its answers, so the listener has to start first.
        QVERIFY(listener.Start(kLoopback, 0));
        QVERIFY(!listener.Start(kLoopback, 0)); // already running
        QVERIFY(listener.GetPort() != 0);

        kyemu::DiscoveryResponder responder;
        responder.AddUnit(kyemu::DiscoveryUnit::Of(Unit(kyemu::UNIT_ACTIVE, standby, "ky-north"), active));
        responder.AddUnit(kyemu::DiscoveryUnit::Of(Unit(kyemu::UNIT_STANDBY, active, "ky-south"), standby));
        // The data announces a name of 40 bytes but carries the 6 of "ky-cut", so the datagram
        // arrives and fails only in decoding.
        responder.AddUnit({broken, ReplyData(1, 1, 0, "ky-cut", 40)});
        QString error;
        QVERIFY2(responder.Start(kLoopback, 0, listener.GetPort(), &error), qPrintable(error));

        // The listener emits on its own thread: the datagrams are collected on this one, as a
        // window receives them.
        QObject receiver;
        std::vector<std::pair<quint32, QByteArray>> received;
        // With receiver as context and a queued connection, the lambda runs in this thread's event
        // loop, so received needs no lock.
        connect(
            &listener, &CUdpListener::DatagramReceived, &receiver,
            [&received](quint32 sender, const QByteArray& datagram) { received.emplace_back(sender, datagram); },
            Qt::QueuedConnection);
        QVERIFY(BroadcastDiscover(responder.Address(), responder.Port()));
        // The wait spins the event loop, without which the queued datagrams would not be
        // delivered. It expects three because the listener passes on the cut reply as well.
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), std::size_t(3), 5000);

        std::map<quint32, KYDiscoverReply> found;
        for (const auto& [sender, datagram] : received) {
            KYDiscoverReply reply;
            if (DecodeDiscoverDatagram(datagram, reply))
                found[sender] = reply;
        }
        // The cut reply was dropped by the decoder, so just the active unit and its standby
        // remain, keyed by sender.
        QCOMPARE(found.size(), std::size_t(2));
        QCOMPARE(found[active].HostName, QStringLiteral("ky-north"));
        QCOMPARE(found[active].State, 1);
        QCOMPARE(found[active].PartnerAddress, standby);
        QCOMPARE(found[standby].HostName, QStringLiteral("ky-south"));
        QCOMPARE(found[standby].State, 0);
        // All three answers came from a single request.
        QCOMPARE(responder.Requests(), 1);

        listener.Stop();
        QVERIFY(!listener.IsRunning());
        QVERIFY(listener.Start(kLoopback, 0)); // a stopped listener starts again
    }
};

// The main without a GUI still creates a QCoreApplication, whose event handling the queued
// deliveries rely on.
QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
