/*
 * Tests the in-memory transport CCommStatic and the activity notices that the CComm base sends
 * around a transport's own ReadData and WriteData. Bytes written to CCommStatic collect in one
 * buffer, which a read returns whole and leaves in place, so a test can set it, read it and
 * compare it again. ScriptedComm replaces the transport half with a scripted status, which lets
 * one table take the base class through outcomes that a memory buffer does not produce on demand.
 * The remaining slots check the status code ranges and the refusal of a destination swap.
 */
#include "common/testenv.h"
#include "link/comm.h"
#include "link/support/commio.h"

#include <QTest>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

using linktest::CRecordingActivitySink;
using linktest::ReadFrom;
using vm::test::FromHex;
using vm::test::Span;

namespace {

// A transport whose own read and write return a scripted status.
class ScriptedComm : public CComm
{
public:
    explicit ScriptedComm(ICommActivitySink* sink) : CComm(sink) {}
    int result = COMM_OK;
    std::size_t delivered = 0;

protected:
    // Sets the length even when the scripted status is a failure, so announcesActivity can see
    // that Read passes the length on with an overflow or time-out as well. The buffer is left
    // untouched.
    int ReadData(std::span<unsigned char>, std::size_t& length) override
    {
        length = delivered;
        return result;
    }
    int WriteData(std::span<const unsigned char>) override { return result; }
};

} // namespace

class TestCommStatic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesAppendAndReadsRepeat();
    void readLongerThanBufferOverflows_data();
    void readLongerThanBufferOverflows();
    void announcesActivity_data();
    void announcesActivity();
    void noSinkNoNotices();
    void socketErrorsNeverLookLikeStatusCodes();
    void onlyUdpSwapsDestination();
};

void TestCommStatic::writesAppendAndReadsRepeat()
{
    CCommStatic comm;
    QCOMPARE(comm.GetFirst(), -1);
    QCOMPARE(comm.GetTerminator(), -1);
    QVERIFY(comm.KeepsMessageBoundaries());
    const QByteArray a = FromHex("d5 01 02 dd");
    const QByteArray b = FromHex("1a 9e");
    QCOMPARE(comm.Write(Span(a)), COMM_OK);
    QCOMPARE(comm.Write(Span(b)), COMM_OK);
    QCOMPARE(comm.GetData(), a + b);
    // Two passes, because a read must not consume the buffer: the second has to return the same 4
    // + 2 = 6 bytes as the first.
    for (int i = 0; i < 2; ++i) {
        int status = COMM_IO_ERROR;
        QCOMPARE(ReadFrom(comm, 100, status), a + b);
        QCOMPARE(status, COMM_OK);
    }
    comm.Clear();
    int status = COMM_IO_ERROR;
    // With nothing stored, even a buffer of zero bytes is large enough and the read succeeds. The
    // same capacity with five bytes stored is an overflow in the table below.
    QCOMPARE(ReadFrom(comm, 0, status), QByteArray());
    QCOMPARE(status, COMM_OK);
}

void TestCommStatic::readLongerThanBufferOverflows_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("status");
    QTest::newRow("one short") << 4 << COMM_OVERFLOW;
    QTest::newRow("no room") << 0 << COMM_OVERFLOW;
    QTest::newRow("exact fit") << 5 << COMM_OK;
}

void TestCommStatic::readLongerThanBufferOverflows()
{
    QFETCH(int, capacity);
    QFETCH(int, status);
    CCommStatic comm;
    comm.SetData(FromHex("01 02 03 04 05"));
    int got = COMM_OK;
    const QByteArray read = ReadFrom(comm, static_cast<std::size_t>(capacity), got);
    QCOMPARE(got, status);
    // An overflow delivers nothing, not even the four bytes that would fit in the "one short" row.
    QCOMPARE(read.size(), status == COMM_OK ? 5 : 0);
    QCOMPARE(comm.GetData(), FromHex("01 02 03 04 05"));
}

void TestCommStatic::announcesActivity_data()
{
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<int>("flags");
    // The value 1 marks a read and 2 an error, so a failed read is announced with 1 + 2 = 3, a
    // good write with 0 and a failed write with 2.
    QTest::newRow("read ok") << true << COMM_OK << true << 1;
    // The one row without a notice: a read time-out stays silent, while a write time-out is
    // announced as an error.
    QTest::newRow("read time-out") << true << COMM_TIMEOUT << false << 0;
    QTest::newRow("read overflow") << true << COMM_OVERFLOW << true << 3;
    QTest::newRow("read checksum") << true << COMM_CHECKSUM << true << 3;
    QTest::newRow("write ok") << false << COMM_OK << true << 0;
    QTest::newRow("write time-out") << false << COMM_TIMEOUT << true << 2;
    QTest::newRow("write socket error") << false << CommSocketError(111) << true << 2;
}

void TestCommStatic::announcesActivity()
{
    QFETCH(bool, read);
    QFETCH(int, result);
    QFETCH(bool, announced);
    QFETCH(int, flags);
    CRecordingActivitySink sink;
    ScriptedComm comm(&sink);
    comm.result = result;
    comm.delivered = 3;
    std::array<unsigned char, 8> buffer{};
    std::size_t length = 0;
    const int got = read ? comm.Read(buffer, length) : comm.Write(buffer);
    QCOMPARE(got, result);
    if (read)
        QCOMPARE(length, std::size_t{3});
    if (announced) {
        QCOMPARE(sink.notices.size(), std::size_t{1});
        QCOMPARE(sink.notices.front(), std::make_pair(flags, result));
    } else {
        QVERIFY(sink.notices.empty());
    }
}

void TestCommStatic::noSinkNoNotices()
{
    CRecordingActivitySink sink;
    CCommStatic comm;
    comm.SetActivitySink(&sink);
    QCOMPARE(comm.Write(Span(FromHex("aa"))), COMM_OK);
    comm.SetActivitySink(nullptr);
    QCOMPARE(comm.Write(Span(FromHex("bb"))), COMM_OK);
    // Two writes but one notice: the second write ran without a sink and still stored its byte.
    QCOMPARE(sink.notices.size(), std::size_t{1});
    QCOMPARE(comm.GetData(), FromHex("aa bb"));
}

void TestCommStatic::socketErrorsNeverLookLikeStatusCodes()
{
    const std::array codes{COMM_OK,          COMM_NOT_SUPPORTED, COMM_OVERFLOW, COMM_IO_ERROR, COMM_NOT_OPEN,
                           COMM_OPEN_FAILED, COMM_TIMEOUT,       COMM_CHECKSUM, COMM_FRAMING};
    for (const int code : codes)
        QVERIFY(!IsCommSocketError(code));
    for (int err = 1; err < 200; ++err) {
        const int status = CommSocketError(err);
        QVERIFY(IsCommSocketError(status));
        // A socket error must stay distinguishable from the fixed codes, since both travel in the
        // same int.
        QVERIFY(std::find(codes.begin(), codes.end(), status) == codes.end());
    }
}

void TestCommStatic::onlyUdpSwapsDestination()
{
    CCommStatic comm;
    std::uint32_t address = 0x7F000002;
    QVERIFY(!comm.SwapDestination(address));
    // The address is both input and output of a swap, so a refusal has to leave it as it was.
    QCOMPARE(address, 0x7F000002u);
}

VM_TEST_MAIN(TestCommStatic)
#include "tst_commstatic.moc"
