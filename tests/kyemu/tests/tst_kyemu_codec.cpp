// The emulator's own frame codec and SNMP image, checked against hand-built bytes.
#include "common/testenv.h"
#include "kyemu/framecodec.h"
#include "kyemu/msgtypes.h"
#include "kyemu/snmpimage.h"

using namespace kyemu;
using vm::test::FromHex;
using vm::test::ToHex;

namespace {

// The span borrows the array's bytes, so with a temporary argument it is valid only until the end
// of the calling expression.
std::span<const std::uint8_t> Span(const QByteArray& a)
{
    return {reinterpret_cast<const std::uint8_t*>(a.constData()), static_cast<std::size_t>(a.size())};
}

// Hands over one byte per Feed call, so the deframer has to carry its frame and escape state in d
// from call to call.
std::vector<SerialDeframer::Event> FeedBytewise(SerialDeframer& d, const QByteArray& bytes)
{
    std::vector<SerialDeframer::Event> events;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d.Feed(Span(bytes.mid(i, 1)), events);
    return events;
}

} // namespace

class TestKyemuCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A wire frame is the start byte, for UDP the address word high byte first, three header
    // bytes, data, checksum and end byte. The checksum brings the sum of the bytes between start
    // and end to zero modulo 256, escape bytes left out: in the first row FF+FF+D1+00+37 is 0x306,
    // so FA follows.
    void encode_data()
    {
        QTest::addColumn<bool>("udp");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("sequence");
        QTest::addColumn<bool>("flagA");
        QTest::addColumn<bool>("flagB");
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("wire");

        QTest::newRow("search request") << true << 209 << 55 << false << false << 0xFFFF << QByteArray()
                                        << FromHex("D5 FF FF D1 00 37 FA DD");
        QTest::newRow("all header bits")
            << false << 0x3FF << 0xFFF << true << true << 0 << QByteArray() << FromHex("D5 FF FF FF 03 DD");
        // The sum is taken over the plain bytes: 08+00+01+DD+DA+00 is 0x1C0, hence 40. The DA put
        // in front of DD and DA does not count.
        QTest::newRow("escaped data and checksum")
            << false << 8 << 1 << false << false << 0 << FromHex("DD DA 00")
            << FromHex("D5 08 00 01 DA DD DA DA 00 40 DD");
        QTest::newRow("link-control bytes in data")
            << false << 60 << 2 << false << false << 0 << FromHex("9E 1A A5 AD D5")
            << FromHex("D5 3C 00 02 DA 9E DA 1A DA A5 DA AD DA D5 E3 DD");
        // The byte 81 holds flagA in its top bit and the top digit of sequence 0x123 in its low
        // four bits; 23 follows. The address bytes count as well: the sum is 0xAD, hence 53.
        QTest::newRow("udp address word in checksum")
            << true << 1 << 0x123 << true << false << 0x0102 << FromHex("05")
            << FromHex("D5 01 02 01 81 23 05 53 DD");
    }

    void encode()
    {
        QFETCH(bool, udp);
        QFETCH(int, type);
        QFETCH(int, sequence);
        QFETCH(bool, flagA);
        QFETCH(bool, flagB);
        QFETCH(int, address);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, wire);
        Frame f;
        f.type = static_cast<std::uint16_t>(type);
        f.sequence = static_cast<std::uint16_t>(sequence);
        f.flagA = flagA;
        f.flagB = flagB;
        f.address = static_cast<std::uint16_t>(address);
        f.data = data;
        QCOMPARE(ToHex(EncodeFrame(f, udp ? FrameKind::Udp : FrameKind::Serial)), ToHex(wire));

        // And back: a UDP datagram decodes to the same frame, a serial one through the stream splitter.
        Frame back;
        // A serial frame carries no address word, so only the UDP branch can compare it.
        if (udp) {
            QCOMPARE(DecodeDatagram(Span(wire), back), FrameStatus::Ok);
            QCOMPARE(back.address, f.address);
        } else {
            SerialDeframer d;
            const auto events = FeedBytewise(d, wire);
            QCOMPARE(events.size(), std::size_t{1});
            // QCOMPARE leaves the test on a mismatch, so events[0] is not read from an empty
            // vector.
            QCOMPARE(events[0].kind, SerialDeframer::Event::Kind::Frame);
            back = events[0].frame;
        }
        QCOMPARE(back.type, f.type);
        QCOMPARE(back.sequence, f.sequence);
        QCOMPARE(back.flagA, flagA);
        QCOMPARE(back.flagB, flagB);
        QCOMPARE(ToHex(back.data), ToHex(data));
    }

    void badDatagrams_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("status");
        const int framing = static_cast<int>(FrameStatus::Framing);
        QTest::newRow("checksum off by one")
            << FromHex("D5 FF FF D1 00 37 FB DD") << static_cast<int>(FrameStatus::Checksum);
        QTest::newRow("no start byte") << FromHex("FF FF D1 00 37 FA DD") << framing;
        QTest::newRow("no end byte") << FromHex("D5 FF FF D1 00 37 FA") << framing;
        // DA turns the DD behind it into data, so no bare end byte closes the datagram.
        QTest::newRow("escaped end byte") << FromHex("D5 FF FF D1 00 37 FA DA DD") << framing;
        QTest::newRow("bytes after the end") << FromHex("D5 FF FF D1 00 37 FA DD 00") << framing;
        // The checksum fits here (01+3C+9E+25 is 0x100), so the bare 9E alone has to cause the
        // refusal.
        QTest::newRow("bare poll byte inside") << FromHex("D5 00 01 3C 00 00 9E 25 DD") << framing;
        // The shortest UDP frame has six bytes between start and end: address word, three header
        // bytes and checksum. This one has four.
        QTest::newRow("too short") << FromHex("D5 FF FF D1 00 DD") << framing;
        // One data byte over the limit. The header sums to 0x0A and 2001 ones bring it to 0x7DB,
        // which calls for checksum 25, not 00; the expected Framing therefore requires the length
        // to be judged before the checksum.
        QByteArray huge = FromHex("D5 00 01 08 00 01");
        huge.append(QByteArray(2001, '\x01'));
        huge.append(FromHex("00 DD"));
        QTest::newRow("more than 2000 data bytes") << huge << framing;
    }

    void badDatagrams()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(int, status);
        Frame f;
        QCOMPARE(static_cast<int>(DecodeDatagram(Span(datagram), f)), status);
    }

    // The serial stream mixes bare link-control bytes and frames; any split of the bytes gives the
    // same events, and a broken frame does not swallow the poll byte that broke it.
    void serialStream()
    {
        const QByteArray frame = FromHex("D5 08 00 01 DA DD DA DA 00 40 DD");
        const QByteArray stream = FromHex("9E") + frame + FromHex("1A 42") + FromHex("D5 08 00 9E") +
                                  FromHex("D5 08 00 01 DA DD DA DA 00 41 DD");
        using K = SerialDeframer::Event::Kind;
        // In stream order: 9E, the good frame, 1A, the stray 42, the frame broken off by 9E, that
        // 9E itself, and the frame whose checksum is 41 instead of 40.
        const std::vector<K> expected = {K::LinkControl, K::Frame,       K::LinkControl, K::StrayByte,
                                         K::BadFrame,    K::LinkControl, K::BadFrame};
        // Both ends are included, so the 29 bytes are cut in 30 ways, and the first and last cut
        // hand Feed an empty span.
        for (qsizetype split = 0; split <= stream.size(); ++split) {
            SerialDeframer d;
            std::vector<SerialDeframer::Event> events;
            d.Feed(Span(stream.left(split)), events);
            d.Feed(Span(stream.mid(split)), events);
            QCOMPARE(events.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i)
                QCOMPARE(events[i].kind, expected[i]);
            QCOMPARE(events[0].byte, LINK_CONNECT);
            QCOMPARE(ToHex(events[1].frame.data), QStringLiteral("dd da 00"));
            QCOMPARE(events[2].byte, LINK_DISCONNECT);
            QCOMPARE(events[5].byte, LINK_CONNECT);
            QCOMPARE(events[6].status, FrameStatus::Checksum);
        }
    }

    void crc16Modbus() { QCOMPARE(Crc16Modbus(Span(QByteArray("123456789"))), std::uint16_t{0x4B37}); }

    void snmpImage()
    {
        SnmpSettings s;
        // Longer than the field: 255 characters travel, and byte 255 of the image stays zero
        // behind them.
        s.name = QString(300, QLatin1Char('n'));
        s.location = QStringLiteral("Studio \u00e9");
        s.readOnlyCommunity = QStringLiteral("public");
        s.useValidHosts = true;
        // The zero entries take no slot, so 0x0A000001 moves up to the first one, at byte 964.
        s.trapTargets = {0, 0x0A000001, 0};
        s.validHosts = {0x7F000001, 0xC0A80101};
        const QByteArray image = EncodeSnmpImage(s);
        QCOMPARE(image.size(), 1006);
        QVERIFY(SnmpImageValid(image));
        // The seal is the CRC of bytes 0-1003, low byte first, so the whole image runs to zero.
        const auto crc = Crc16Modbus(Span(image.left(1004)));
        QCOMPARE(static_cast<std::uint8_t>(image[1004]), static_cast<std::uint8_t>(crc & 0xFF));
        QCOMPARE(static_cast<std::uint8_t>(image[1005]), static_cast<std::uint8_t>(crc >> 8));
        // Addresses travel high byte first. Five trap slots of four bytes fill 964 to 983, so the
        // valid hosts start at 984.
        QCOMPARE(ToHex(image.mid(964, 8)), QStringLiteral("0a 00 00 01 00 00 00 00"));
        QCOMPARE(ToHex(image.mid(984, 8)), QStringLiteral("7f 00 00 01 c0 a8 01 01"));
        QCOMPARE(static_cast<int>(image[963]), 1);
        QCOMPARE(static_cast<int>(image[255]), 0);

        const auto back = DecodeSnmpImage(image);
        QVERIFY(back.has_value());
        QCOMPARE(back->name, QString(255, QLatin1Char('n')));
        QCOMPARE(back->location, s.location);
        QCOMPARE(back->readOnlyCommunity, s.readOnlyCommunity);
        QVERIFY(back->useValidHosts);
        QCOMPARE(back->trapTargets, std::vector<std::uint32_t>{0x0A000001});
        QCOMPARE(back->validHosts, s.validHosts);

        // A single flipped bit always changes a CRC-16, so the old seal no longer fits.
        QByteArray damaged = image;
        damaged[300] = static_cast<char>(damaged[300] ^ 0x01);
        QVERIFY(!DecodeSnmpImage(damaged).has_value());
        QVERIFY(!DecodeSnmpImage(image.left(1005)).has_value());
    }
};

VM_TEST_MAIN(TestKyemuCodec)
#include "tst_kyemu_codec.moc"
