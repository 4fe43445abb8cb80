/*
 * Checks CMessage and the two codecs that turn it into wire frames, COrvenFrame for the serial
 * line and COrvenUDPFrame for datagrams. A frame is 0xD5, an escaped body with a checksum as its
 * last byte, and 0xDD. Where stored bytes are enough, a test runs the codec over CCommStatic
 * through StaticCodec; where the number or the result of reads and writes matters, it uses
 * CCommScript. The codec owns its transport, so tests look at it through a pointer or reference
 * that is good only while the codec lives. Failure tests hand in Sentinel() and compare with a new
 * one afterwards.
 */
#include "common/testenv.h"
#include "link/catalogue/payload.h"
#include "link/comm.h"
#include "link/message.h"
#include "link/msgframe.h"
#include "link/msgtypes.h"

#include <QTest>
#include <algorithm>
#include <deque>
#include <memory>

using vm::test::Bytes;
using vm::test::FromHex;
using vm::test::Span;

namespace {

// A transport that hands out scripted reads one by one, as a serial port delivers each stretch
// up to a terminator; COMM_TIMEOUT once the script is used up. Writes are kept, or fail with a
// scripted status.
class CCommScript : public CComm
{
public:
    // The default of false describes a serial-like stream, where a codec may have to join several
    // reads into one frame.
    explicit CCommScript(bool keepsBoundaries = false) : m_keepsBoundaries(keepsBoundaries) {}

    // An empty array is a read too: it comes back as COMM_OK with length 0, unlike a used-up
    // script, which times out.
    void AddRead(const QByteArray& bytes) { m_reads.push_back(bytes); }
    void SetWriteStatus(int status) { m_writeStatus = status; }
    int ReadCount() const { return m_readCount; }
    int WriteCount() const { return m_writeCount; }
    const QByteArray& Written() const { return m_written; }

    bool KeepsMessageBoundaries() const override { return m_keepsBoundaries; }

protected:
    int ReadData(std::span<unsigned char> buffer, std::size_t& length) override
    {
        // Counted before the script is looked at, so the read that times out counts as well. One
        // scripted read of pure noise therefore shows up as two.
        ++m_readCount;
        if (m_reads.empty())
            return COMM_TIMEOUT;
        // Copied out before the pop, since the reference from front() dies with the element. A
        // read too big for the buffer is used up all the same, and length is then left as the
        // caller had it.
        const QByteArray next = m_reads.front();
        m_reads.pop_front();
        if (static_cast<std::size_t>(next.size()) > buffer.size())
            return COMM_OVERFLOW;
        std::copy(next.begin(), next.end(), buffer.begin());
        length = static_cast<std::size_t>(next.size());
        return COMM_OK;
    }
    int WriteData(std::span<const unsigned char> data) override
    {
        // Failed writes count too, but their bytes are not kept in m_written.
        ++m_writeCount;
        if (m_writeStatus == COMM_OK)
            m_written.append(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
        return m_writeStatus;
    }

private:
    bool m_keepsBoundaries;
    std::deque<QByteArray> m_reads;
    int m_writeStatus = COMM_OK;
    int m_readCount = 0;
    int m_writeCount = 0;
    QByteArray m_written;
};

// A codec over an in-memory store, with the store at hand.
template <typename Frame> struct StaticCodec
{
    CCommStatic* store;
    Frame frame;

    // The transport is made first and handed to the private constructor, which needs its address
    // before ownership moves to the codec.
    StaticCodec() : StaticCodec(std::make_unique<CCommStatic>()) {}

private:
    // The order of the members matters: store is initialised before frame because it is declared
    // first. With the two swapped, comm would already be moved from and store would be null.
    explicit StaticCodec(std::unique_ptr<CCommStatic> comm) : store(comm.get()), frame(std::move(comm)) {}
};

// A message with every field set to something no frame in these tests carries, so that a field
// a failed receive touched shows.
CMessage Sentinel()
{
    // 0x2AA and 0x555 are alternating bits that fit the 10 type bits and 12 sequence bits of a
    // frame, so these are values a frame could carry, not ones that stand out by being out of
    // range.
    CMessage m(0x2AA, 0x555);
    m.SetFlagA(true);
    m.SetAddress(0x4242);
    m.SetData(Span(QByteArray(3, '\x77')));
    return m;
}

// A failing QCOMPARE returns from this helper alone: the test is marked as failed, but the caller
// carries on. Data is compared up to its length; bytes beyond it have to be checked through
// GetBuffer().
void CompareMessages(const CMessage& actual, const CMessage& expected)
{
    QCOMPARE(actual.GetType(), expected.GetType());
    QCOMPARE(actual.GetSequence(), expected.GetSequence());
    QCOMPARE(actual.GetFlagA(), expected.GetFlagA());
    QCOMPARE(actual.GetFlagB(), expected.GetFlagB());
    QCOMPARE(actual.GetAddress(), expected.GetAddress());
    QCOMPARE(Bytes(actual.GetData()), Bytes(expected.GetData()));
}

// The largest legal frames: every body byte, the checksum included, is one that needs an escape.
CMessage LargestEscapedMessage(bool udp)
{
    CMessage m(0x1DD, 0xAA5); // type byte 0xDD, flags byte 0xDA, sequence byte 0xA5
    m.SetFlagA(true);
    m.SetFlagB(true);
    // The last two data bytes steer the checksum onto a value that needs an escape. With the
    // serial tail da da it comes out as 0x1A; with a5 a5 and the address 0xD5DA that the UDP test
    // sets, it is 0xD5. Changing the type, sequence, flags, address or data length means working
    // out the tail again, or the frame falls short of the largest size.
    const QByteArray tail = udp ? FromHex("a5 a5") : FromHex("da da");
    m.SetData(Span(QByteArray(1998, '\xDD') + tail));
    return m;
}

} // namespace

class TestMsgFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these slots in the order declared and pairs a _data slot with its test by name
    // alone, so the two have to be renamed together.
    void messageValues();
    void goldenFrames_data();
    void goldenFrames();
    void onlyTheTravellingBitsAreSent();
    void udpSendsTheCodecAddress();
    void receiveFailures_data();
    void receiveFailures();
    void largestEscapedFrames_data();
    void largestEscapedFrames();
    void roundTripEveryByteValue_data();
    void roundTripEveryByteValue();
    void serialReadsOnPastEscapedEnd();
    void serialResynchronisesOnStartByte_data();
    void serialResynchronisesOnStartByte();
    void serialNoiseWithoutFrame();
    void serialContinuationFailures_data();
    void serialContinuationFailures();
    void udpNeverGluesDatagrams();
    void sendRaw();
    void transportStatusPassesThrough();
    void codecSettings();
};

void TestMsgFrame::messageValues()
{
    const CMessage fresh;
    QCOMPARE(fresh.GetType(), 0u);
    QCOMPARE(fresh.GetSequence(), 0u);
    QVERIFY(!fresh.GetFlagA());
    QVERIFY(!fresh.GetFlagB());
    QCOMPARE(fresh.GetDataLength(), 0u);
    QCOMPARE(fresh.GetAddress(), CMessage::NoAddress);

    CMessage m(MT_COMMAND_LINE, 9);
    QVERIFY(m.SetData(Span(QByteArray(int(CMessage::MaxData), 'x'))));
    // A refused call must change nothing: the checks below still find the full length and the old
    // 'x' bytes.
    QVERIFY(!m.SetData(Span(QByteArray(int(CMessage::MaxData) + 1, 'y'))));
    QVERIFY(!m.SetDataLength(CMessage::MaxData + 1));
    QCOMPARE(m.GetDataLength(), CMessage::MaxData);
    QCOMPARE(m.GetData()[0], 'x');

    // A copy takes the whole data area, also the bytes beyond the length.
    QVERIFY(m.SetDataLength(1));
    const CMessage copy = m;
    // The length is 1 here, so this byte lies far outside the data and shows that the copy did not
    // stop at the length.
    QCOMPARE(copy.GetBuffer()[CMessage::MaxData - 1], 'x');
    CompareMessages(copy, m);

    CMessage reply(MT_COMMAND_LINE, 9);
    reply.SetFlagB(true);
    const CDualMessage pair(m, reply);
    CDualMessage assigned;
    assigned = pair;
    CompareMessages(assigned.GetRequest(), m);
    CompareMessages(assigned.GetReply(), reply);

    // A copy over a message that held more clears the rest, as Reset does: no byte of the other
    // message is left behind to be sent with a request built later with a gap.
    CMessage longer(MT_COMMAND_LINE, 3);
    QVERIFY(longer.SetData(Span(QByteArray(int(CMessage::MaxData), 'z'))));
    CMessage shorter(MT_GET_NAMES, 4);
    CPayloadWriter(shorter).U16(0x1234);
    QVERIFY(shorter.SetDataLength(2));
    // Taken while longer is still full of 'z', so that Reset() and the assignment below each start
    // from a full data area.
    CMessage reset = longer;
    longer = shorter;
    CompareMessages(longer, shorter);
    reset.Reset();
    CompareMessages(reset, CMessage());
    for (const CMessage* cleared : {&longer, &reset}) {
        const auto area = cleared->GetBuffer();
        // Bytes 0 and 1 are left out because longer now holds 12 34 there; everything from index 2
        // on must be zero in both messages.
        QVERIFY(std::all_of(area.begin() + 2, area.end(), [](unsigned char b) { return b == 0; }));
    }
    QCOMPARE(Bytes(longer.GetData()), FromHex("1234"));
    // The bytes a builder reaches through a prefix travel with a copy; a prefix stops at the area.
    CMessage built;
    // Asks for ten bytes more than the area holds; the prefix is cut to the area, and its last
    // byte can still be written. The message length stays 0, yet the byte must reach the copy.
    built.GetBufferPrefix(CMessage::MaxData + 10)[CMessage::MaxData - 1] = 0x5A;
    QCOMPARE(CMessage(built).GetBuffer()[CMessage::MaxData - 1], 0x5A);

    const CMsgFail fail(COMM_TIMEOUT, &pair.GetRequest());
    QCOMPARE(fail.GetCode(), COMM_TIMEOUT);
    // The addresses are compared, not the contents: CMsgFail refers to the caller's message, which
    // must therefore outlive it.
    QCOMPARE(fail.GetRequest(), &pair.GetRequest());
}

// The body is the low type byte, a mixed byte, the low sequence byte, the data and the checksum;
// UDP puts two address bytes in front, high byte first. The mixed byte holds sequence bits 8 to 11
// in its low half, type bits 8 and 9 above them and the two flags on top. The checksum makes the
// unescaped body add up to 0 modulo 256: d1 + 00 + 37 is 0x108, so f8 follows.
void TestMsgFrame::goldenFrames_data()
{
    QTest::addColumn<bool>("udp");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("sequence");
    QTest::addColumn<bool>("flagA");
    QTest::addColumn<bool>("flagB");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("frame");

    // The address bytes are part of the sum: ff + ff + d1 + 00 + 37 is 0x306, which gives fa where
    // the serial frame with the same type and sequence has f8.
    QTest::newRow("udp discover") << true << 0xFFFF << int(MT_DISCOVER) << 55 << false << false
                                  << QByteArray() << FromHex("d5 ff ff d1 00 37 fa dd");
    QTest::newRow("serial type 209") << false << 0xFFFF << 209 << 55 << false << false << QByteArray()
                                     << FromHex("d5 d1 00 37 f8 dd");
    // With both flags clear the mixed byte is 3f; the next row sets both and it becomes ff, which
    // moves the checksum from c3 to 03.
    QTest::newRow("all type and sequence bits") << false << 0xFFFF << 0x3FF << 0xFFF << false << false
                                                << QByteArray() << FromHex("d5 ff 3f ff c3 dd");
    QTest::newRow("all bits and both flags")
        << false << 0xFFFF << 0x3FF << 0xFFF << true << true << QByteArray() << FromHex("d5 ff ff ff 03 dd");
    // The sum is taken before escaping: 2d + 00 + 01 + dd + da is 0x1e5, hence 1b. The inserted da
    // bytes do not count.
    QTest::newRow("end and escape in data") << false << 0xFFFF << int(MT_COMMAND_LINE) << 1 << false << false
                                            << FromHex("dd da") << FromHex("d5 2d 00 01 da dd da da 1b dd");
    // These seven values are the ones sent with a da in front; the value itself goes out unchanged
    // after it.
    QTest::newRow("every escaped byte")
        << false << 0xFFFF << int(MT_COMMAND_LINE) << 2 << false << false << FromHex("1a 9e a5 ad d5 da dd")
        << FromHex("d5 2d 00 02 da 1a da 9e da a5 da ad da d5 da da da dd 3b dd");
    // 03 + 00 + 20 is 0x23, so the checksum is itself dd and needs an escape. The frame then ends
    // in two dd bytes, and only the second closes it.
    QTest::newRow("escaped checksum") << false << 0xFFFF << int(MT_END_UPDATE) << 32 << false << false
                                      << QByteArray() << FromHex("d5 03 00 20 da dd dd");
    QTest::newRow("udp session address") << true << 0x0102 << int(MT_LINK_CONTROL_UDP) << 7 << false << false
                                         << FromHex("9e") << FromHex("d5 01 02 3c 00 07 da 9e 1c dd");
    // The five header bytes d5 da dd da a5 all need escapes, so escaping has to start right after
    // the start byte and not at the data.
    QTest::newRow("udp escaped header") << true << 0xD5DA << 0x1DD << 0xAA5 << true << true << QByteArray()
                                        << FromHex("d5 da d5 da da da dd da da da a5 f5 dd");
}

// Each frame is what the message encodes to, and decodes back to the message.
void TestMsgFrame::goldenFrames()
{
    QFETCH(bool, udp);
    QFETCH(int, address);
    QFETCH(int, type);
    QFETCH(int, sequence);
    QFETCH(bool, flagA);
    QFETCH(bool, flagB);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, frame);

    CMessage expected{static_cast<std::uint32_t>(type), static_cast<std::uint32_t>(sequence)};
    expected.SetFlagA(flagA);
    expected.SetFlagB(flagB);
    QVERIFY(expected.SetData(Span(data)));
    if (udp)
        expected.SetAddress(std::uint16_t(address));

    // Starting from the sentinel shows that Receive() sets the fields the frame carries, instead
    // of relying on the defaults of a fresh message.
    CMessage received = Sentinel();
    if (udp) {
        StaticCodec<COrvenUDPFrame> out;
        out.frame.SetAddress(std::uint16_t(address));
        QCOMPARE(out.frame.Send(expected), COMM_OK);
        QCOMPARE(out.store->GetData(), frame);

        // A second codec decodes the expected bytes themselves, so an encoder and a decoder that
        // share a mistake cannot agree with each other.
        StaticCodec<COrvenUDPFrame> in;
        in.store->SetData(frame);
        QCOMPARE(in.frame.Receive(received), COMM_OK);
        // The address found in the frame goes into the message; the codec's own address, the one
        // it sends with, stays as it was.
        QCOMPARE(in.frame.GetAddress(), CMessage::NoAddress);
    } else {
        StaticCodec<COrvenFrame> out;
        QCOMPARE(out.frame.Send(expected), COMM_OK);
        QCOMPARE(out.store->GetData(), frame);

        StaticCodec<COrvenFrame> in;
        in.store->SetData(frame);
        // A serial frame has no address to deliver, so the sentinel's 0x4242 is taken out first to
        // match the expected message.
        received.SetAddress(CMessage::NoAddress);
        QCOMPARE(in.frame.Receive(received), COMM_OK);
    }
    CompareMessages(received, expected);
}

void TestMsgFrame::onlyTheTravellingBitsAreSent()
{
    StaticCodec<COrvenFrame> codec;
    // Bit 10 of the type and bit 12 of the sequence have no place in the frame. They are dropped
    // without an error, and the result is the frame for 209 and 55.
    QCOMPARE(codec.frame.Send(CMessage(0x400 | 209, 0x1000 | 55)), COMM_OK);
    QCOMPARE(codec.store->GetData(), FromHex("d5 d1 00 37 f8 dd"));
}

void TestMsgFrame::udpSendsTheCodecAddress()
{
    StaticCodec<COrvenUDPFrame> codec;
    CMessage m(MT_DISCOVER, 55);
    // The message's own address is ignored on sending; the codec still has NoAddress, so ff ff
    // goes out.
    m.SetAddress(0x1234);
    QCOMPARE(codec.frame.Send(m), COMM_OK);
    QCOMPARE(codec.store->GetData(), FromHex("d5 ff ff d1 00 37 fa dd"));
}

void TestMsgFrame::receiveFailures_data()
{
    QTest::addColumn<bool>("udp");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("status");

    // Three header bytes, 2001 data bytes and a checksum, all zero. Zeros add up to zero, so the
    // checksum holds and the one data byte too many is the sole reason to refuse the frame.
    const QByteArray tooLong = QByteArray(1, '\xD5') + QByteArray(3 + 2001 + 1, '\0') + QByteArray(1, '\xDD');

    QTest::newRow("serial nothing") << false << QByteArray() << COMM_FRAMING;
    // 01 + 00 + ff is 0 modulo 256, so only the length is wrong: three body bytes where type,
    // mixed byte, sequence and checksum need four.
    QTest::newRow("serial five bytes") << false << FromHex("d5 01 00 ff dd") << COMM_FRAMING;
    // Six bytes on the wire look long enough, but the body shrinks to 00 00 once unescaped. The
    // length has to be checked after unescaping as well.
    QTest::newRow("serial short once unescaped") << false << FromHex("d5 da 00 da 00 dd") << COMM_FRAMING;
    QTest::newRow("serial checksum off by one") << false << FromHex("d5 d1 00 37 f9 dd") << COMM_CHECKSUM;
    // The last dd belongs to the escape, so the frame has no end. The same bytes over CCommScript
    // give COMM_TIMEOUT, because there the codec reads on for the rest.
    QTest::newRow("serial ends inside an escape") << false << FromHex("d5 2d 00 01 da dd") << COMM_FRAMING;
    QTest::newRow("serial 2001 data bytes") << false << tooLong << COMM_FRAMING;
    QTest::newRow("serial without start byte") << false << FromHex("00 d1 00 37 f8 dd") << COMM_FRAMING;
    QTest::newRow("udp seven bytes") << true << FromHex("d5 ff ff d1 00 37 dd") << COMM_FRAMING;
    // Eight bytes on the wire, but only four zero bytes after unescaping, where a UDP body needs
    // at least six.
    QTest::newRow("udp short once unescaped") << true << FromHex("d5 da 00 da 00 00 00 dd") << COMM_FRAMING;
    QTest::newRow("udp without start byte") << true << FromHex("00 ff ff d1 00 37 fa dd") << COMM_FRAMING;
    QTest::newRow("udp without end byte") << true << FromHex("d5 ff ff d1 00 37 fa 00") << COMM_FRAMING;
    QTest::newRow("udp end byte escaped") << true << FromHex("d5 ff ff d1 00 37 fa da dd") << COMM_FRAMING;
    QTest::newRow("udp checksum covers address")
        << true << FromHex("d5 ff fe d1 00 37 fa dd") << COMM_CHECKSUM;
    // The same frame with two zero address bytes put in after the start byte, which leaves the sum
    // at zero.
    QTest::newRow("udp 2001 data bytes")
        << true << (tooLong.left(1) + QByteArray(2, '\0') + tooLong.mid(1)) << COMM_FRAMING;
}

// A bad frame gives its code and leaves the message as it was.
void TestMsgFrame::receiveFailures()
{
    QFETCH(bool, udp);
    QFETCH(QByteArray, frame);
    QFETCH(int, status);

    CMessage m = Sentinel();
    if (udp) {
        StaticCodec<COrvenUDPFrame> codec;
        codec.store->SetData(frame);
        QCOMPARE(codec.frame.Receive(m), status);
    } else {
        StaticCodec<COrvenFrame> codec;
        codec.store->SetData(frame);
        QCOMPARE(codec.frame.Receive(m), status);
    }
    CompareMessages(m, Sentinel());
}

void TestMsgFrame::largestEscapedFrames_data()
{
    QTest::addColumn<bool>("udp");
    QTest::addColumn<int>("size");
    // A serial body of 3 header bytes, 2000 data bytes and a checksum is 2004 bytes; doubled by
    // escapes, plus start and end, that is 4010. The UDP body has two address bytes more and
    // reaches 4014, which sets the frame limit.
    QTest::newRow("serial") << false << int(2 * 2004 + 2);
    QTest::newRow("udp") << true << int(CMsgFrame::MaxFrameSize);
}

// A full reply made of bytes that all need escapes is a legal frame, not an overflow.
void TestMsgFrame::largestEscapedFrames()
{
    QFETCH(bool, udp);
    QFETCH(int, size);

    CMessage sent = LargestEscapedMessage(udp);
    CMessage received;
    if (udp) {
        // The codec's address is what travels; the message gets the same one only so that the
        // comparison at the end holds.
        sent.SetAddress(0xD5DA);
        StaticCodec<COrvenUDPFrame> codec;
        codec.frame.SetAddress(0xD5DA);
        QCOMPARE(codec.frame.Send(sent), COMM_OK);
        QCOMPARE(codec.store->GetData().size(), size);
        QCOMPARE(codec.frame.Receive(received), COMM_OK);
    } else {
        StaticCodec<COrvenFrame> codec;
        QCOMPARE(codec.frame.Send(sent), COMM_OK);
        QCOMPARE(codec.store->GetData().size(), size);
        QCOMPARE(codec.frame.Receive(received), COMM_OK);
    }
    CompareMessages(received, sent);
}

void TestMsgFrame::roundTripEveryByteValue_data()
{
    QTest::addColumn<bool>("udp");
    QTest::newRow("serial") << false;
    QTest::newRow("udp") << true;
}

void TestMsgFrame::roundTripEveryByteValue()
{
    QFETCH(bool, udp);

    QByteArray data;
    for (int i = 0; i < int(CMessage::MaxData); ++i)
        data.append(char((i * 7) & 0xFF));
    for (std::uint32_t length : {0u, 1u, 256u, CMessage::MaxData}) {
        // The length doubles as the sequence number; even the largest fits the 12 bits that
        // travel.
        CMessage sent(MT_READ_MEMORY, length);
        QVERIFY(sent.SetData(Span(data.left(length))));
        CMessage received;
        if (udp) {
            // The low address byte equals the end byte, so the header needs an escape here too.
            sent.SetAddress(0x00DD);
            StaticCodec<COrvenUDPFrame> codec;
            codec.frame.SetAddress(0x00DD);
            QCOMPARE(codec.frame.Send(sent), COMM_OK);
            QCOMPARE(codec.frame.Receive(received), COMM_OK);
        } else {
            StaticCodec<COrvenFrame> codec;
            QCOMPARE(codec.frame.Send(sent), COMM_OK);
            QCOMPARE(codec.frame.Receive(received), COMM_OK);
        }
        CompareMessages(received, sent);
    }
}

// On the serial line a read ends at every 0xDD, the escaped ones inside the body too.
void TestMsgFrame::serialReadsOnPastEscapedEnd()
{
    auto comm = std::make_unique<CCommScript>();
    CCommScript& script = *comm;
    COrvenFrame codec(std::move(comm));
    script.AddRead(FromHex("d5 2d 00 01 da dd"));
    script.AddRead(FromHex("da da 1b dd"));
    script.AddRead(FromHex("d5 d1 00 37 f8 dd"));

    CMessage m;
    QCOMPARE(codec.Receive(m), COMM_OK);
    // Two reads and no more: the first ends in da dd, which is an escaped byte, so the codec reads
    // on; the second ends in a bare dd. The third read must be left for the next Receive().
    QCOMPARE(script.ReadCount(), 2);
    QCOMPARE(Bytes(m.GetData()), FromHex("dd da"));
    QCOMPARE(codec.Receive(m), COMM_OK);
    QCOMPARE(m.GetType(), 209u);
    QCOMPARE(m.GetDataLength(), 0u);
}

void TestMsgFrame::serialResynchronisesOnStartByte_data()
{
    QTest::addColumn<QByteArrayList>("reads");
    QTest::addColumn<int>("readCount");

    const QByteArray frame = FromHex("d5 d1 00 37 f8 dd");
    QTest::newRow("clean") << QByteArrayList{frame} << 1;
    QTest::newRow("noise before the start") << QByteArrayList{FromHex("00 ff 37") + frame} << 1;
    QTest::newRow("noise with an escape before the start") << QByteArrayList{FromHex("da da") + frame} << 1;
    // An escape means nothing before a start byte. If it did, this da would swallow the d5 of the
    // real frame.
    QTest::newRow("noise ending in an escape before the start") << QByteArrayList{FromHex("da") + frame} << 1;
    // Inside a body d5 is sent escaped, so a bare one begins a new frame and what was gathered
    // since the first d5 is dropped.
    QTest::newRow("noise with its own start byte") << QByteArrayList{FromHex("d5 13") + frame} << 1;
    QTest::newRow("a lost start byte before the start")
        << QByteArrayList{FromHex("d1 00 37 f8") + frame} << 1;
    QTest::newRow("noise up to an end byte, then the frame") << QByteArrayList{FromHex("13 dd"), frame} << 2;
    QTest::newRow("a frame without its start, then the frame")
        << QByteArrayList{FromHex("d1 00 37 f8 dd"), frame} << 2;
    // The first read is continued because its dd is escaped, the second closes the noise with no
    // frame found, and the third brings the frame.
    QTest::newRow("escaped end byte in the noise")
        << QByteArrayList{FromHex("13 da dd"), FromHex("dd"), frame} << 3;
}

// Line noise never costs a frame that follows it on the line.
void TestMsgFrame::serialResynchronisesOnStartByte()
{
    QFETCH(QByteArrayList, reads);
    QFETCH(int, readCount);

    auto comm = std::make_unique<CCommScript>();
    CCommScript& script = *comm;
    COrvenFrame codec(std::move(comm));
    for (const QByteArray& read : reads)
        script.AddRead(read);
    CMessage m = Sentinel();
    QCOMPARE(codec.Receive(m), COMM_OK);
    QCOMPARE(script.ReadCount(), readCount);
    QCOMPARE(m.GetType(), 209u);
    QCOMPARE(m.GetSequence(), 0x37u);
    QCOMPARE(m.GetDataLength(), 0u);
}

// Noise alone is a framing fault, and endless noise cannot keep the reader for ever.
void TestMsgFrame::serialNoiseWithoutFrame()
{
    {
        auto comm = std::make_unique<CCommScript>();
        CCommScript& script = *comm;
        COrvenFrame codec(std::move(comm));
        script.AddRead(FromHex("13 dd"));
        CMessage m = Sentinel();
        // The second read times out, but since bytes did arrive the result is a framing fault. A
        // line with nothing on it gives COMM_TIMEOUT instead.
        QCOMPARE(codec.Receive(m), COMM_FRAMING);
        QCOMPARE(script.ReadCount(), 2);
        CompareMessages(m, Sentinel());
    }
    {
        auto comm = std::make_unique<CCommScript>();
        CCommScript& script = *comm;
        COrvenFrame codec(std::move(comm));
        const QByteArray noise = QByteArray(99, '\x13') + FromHex("dd");
        // The codec gives up once the noise exceeds one largest frame: with 4014 bytes and 100 per
        // read, 40 reads stay below it and the 41st goes over.
        const int reads = int(CMsgFrame::MaxFrameSize) / int(noise.size()) + 1;
        // Five spare reads keep the script from running dry, so it is the limit that ends the loop
        // and not a time-out.
        for (int i = 0; i < reads + 5; ++i)
            script.AddRead(noise);
        CMessage m = Sentinel();
        QCOMPARE(codec.Receive(m), COMM_FRAMING);
        QCOMPARE(script.ReadCount(), reads);
        CompareMessages(m, Sentinel());
    }
}

void TestMsgFrame::serialContinuationFailures_data()
{
    QTest::addColumn<QByteArrayList>("reads");
    QTest::addColumn<int>("status");

    const QByteArray cut = FromHex("d5 2d 00 01 da dd");
    // The first read fills the whole buffer and still ends inside an escape.
    const QByteArray full =
        QByteArray(1, '\xD5') + QByteArray(int(CMsgFrame::MaxFrameSize) - 3, '\0') + FromHex("da dd");
    // A frame had begun here, so the time-out is reported as it is, unlike after pure noise.
    QTest::newRow("rest never comes") << QByteArrayList{cut} << COMM_TIMEOUT;
    // An empty read that reports success adds nothing to the open escape; it must end the frame,
    // or the codec could go on reading without progress.
    QTest::newRow("rest is empty") << QByteArrayList{cut, QByteArray()} << COMM_FRAMING;
    // No room is left for the escaped byte's continuation, so the two further bytes cannot be
    // taken.
    QTest::newRow("buffer full") << QByteArrayList{full, FromHex("00 dd")} << COMM_OVERFLOW;
}

void TestMsgFrame::serialContinuationFailures()
{
    QFETCH(QByteArrayList, reads);
    QFETCH(int, status);

    auto comm = std::make_unique<CCommScript>();
    CCommScript& script = *comm;
    COrvenFrame codec(std::move(comm));
    for (const QByteArray& read : reads)
        script.AddRead(read);
    CMessage m = Sentinel();
    QCOMPARE(codec.Receive(m), status);
    CompareMessages(m, Sentinel());
}

// One datagram is one frame, whatever the transport says about its boundaries.
void TestMsgFrame::udpNeverGluesDatagrams()
{
    // Passing false makes the transport claim to be a stream, which would tempt the codec to join
    // reads.
    auto comm = std::make_unique<CCommScript>(false);
    CCommScript& script = *comm;
    COrvenUDPFrame codec(std::move(comm));
    script.AddRead(FromHex("d5 ff ff 2d 00 01 da dd"));
    script.AddRead(FromHex("d5 ff ff d1 00 37 fa dd"));

    CMessage m;
    // The first datagram ends in an escaped dd. It is refused after a single read, and the next
    // one is decoded on its own.
    QCOMPARE(codec.Receive(m), COMM_FRAMING);
    QCOMPARE(script.ReadCount(), 1);
    QCOMPARE(codec.Receive(m), COMM_OK);
    QCOMPARE(m.GetType(), MT_DISCOVER);
}

void TestMsgFrame::sendRaw()
{
    StaticCodec<COrvenFrame> codec;
    CMessage m(MT_LINK_CONTROL);
    // SendRaw() sends the data alone, without header or checksum, so a message without data has
    // nothing to send and is refused before any write.
    QCOMPARE(codec.frame.SendRaw(m), COMM_FRAMING);
    QVERIFY(codec.store->GetData().isEmpty());

    // A message cannot hold more than the largest raw write.
    QVERIFY(!m.SetDataLength(CMessage::MaxData + 1));
    // The refused length above left the message empty, so the outcome is the same as before.
    QCOMPARE(codec.frame.SendRaw(m), COMM_FRAMING);
    QVERIFY(codec.store->GetData().isEmpty());

    QVERIFY(m.SetData(Span(FromHex("9e"))));
    QCOMPARE(codec.frame.SendRaw(m), COMM_OK);
    // 9e would be escaped in a frame; here it goes out bare.
    QCOMPARE(codec.store->GetData(), FromHex("9e"));

    // Emptied so that the next comparison sees the bytes of the second write alone.
    codec.store->Clear();
    const QByteArray most(int(CMessage::MaxData), '\xDD');
    QVERIFY(m.SetData(Span(most)));
    QCOMPARE(codec.frame.SendRaw(m), COMM_OK);
    QCOMPARE(codec.store->GetData(), most);
}

void TestMsgFrame::transportStatusPassesThrough()
{
    auto comm = std::make_unique<CCommScript>();
    CCommScript& script = *comm;
    COrvenFrame codec(std::move(comm));
    script.SetWriteStatus(COMM_IO_ERROR);

    CMessage m(MT_STATUS);
    QCOMPARE(codec.Send(m), COMM_IO_ERROR);
    QVERIFY(m.SetData(Span(FromHex("1a"))));
    QCOMPARE(codec.SendRaw(m), COMM_IO_ERROR);
    // Each frame goes out in one write.
    QCOMPARE(script.WriteCount(), 2);
    // Nothing to read: the time-out comes back as it is.
    QCOMPARE(codec.Receive(m), COMM_TIMEOUT);
}

void TestMsgFrame::codecSettings()
{
    StaticCodec<COrvenFrame> serial;
    // The codec sets its end byte as the transport's terminator, which is why a serial read stops
    // at each dd.
    QCOMPARE(serial.store->GetTerminator(), 0xDD);
    QCOMPARE(serial.store->GetFirst(), -1);
    // One less than 0xFFF, the largest number the 12 sequence bits can hold.
    QCOMPARE(serial.frame.GetMaxSequence(), 4094);
    QCOMPARE(serial.frame.GetComm(), serial.store);

    StaticCodec<COrvenUDPFrame> udp;
    QCOMPARE(udp.frame.GetAddress(), CMessage::NoAddress);
    QCOMPARE(udp.frame.GetMaxSequence(), 4094);
}

// The include after it brings in what moc generates for this class; it is needed because a
// Q_OBJECT class is defined in a source file and not in a header.
VM_TEST_MAIN(TestMsgFrame)
#include "tst_msgframe.moc"
