// The link engine against the Keyvaro emulator: the handshakes of both links and plain requests,
// spoken with a codec written apart from the program's.
#include "common/testenv.h"
#include "kyemu/emulator.h"
#include "link/msgtypes.h"
#include "link/support/linkbench.h"

#include <QTest>

using namespace linktest;

// Runs one scenario per transport: the data row picks serial or UDP, the link is brought to ready,
// and one request is followed from the engine's queue to its dispatched reply.
class TestLinkEmulator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reachesReadyAndAsks_data();
    void reachesReadyAndAsks();
};

void TestLinkEmulator::reachesReadyAndAsks_data()
{
    QTest::addColumn<bool>("udp");
    QTest::newRow("serial") << false;
    QTest::newRow("udp") << true;
}

void TestLinkEmulator::reachesReadyAndAsks()
{
    QFETCH(bool, udp);
    // Declared before the bench, so it is destroyed after it and outlives the engine that talks to
    // it.
    kyemu::Emulator emu(kyemu::Preset::Small);
    QString error;
    QVERIFY2(udp ? emu.StartUdp(&error) : emu.StartSerial(&error), qPrintable(error));
    CLinkBench bench;
    QVERIFY(udp ? bench.OpenUdp(emu.UdpAddress(), emu.UdpPort(), 500)
                : bench.OpenSerial(emu.SerialPath(), 500));
    LINK_TRY_COMPARE(bench.engine.GetSessionState(), int(SESSION_READY), 3000);

    bench.engine.QueueRequest(CMessage(MT_GET_LOGGING));
    bench.engine.WakeWorker();
    LINK_TRY_VERIFY(
        [&] {
            // The first pair holding the request decides: a reply of another type yields false,
            // and the wait goes on until it times out.
            for (const auto& pair : bench.engine.Dispatched()) {
                if (pair.GetRequest().GetType() == MT_GET_LOGGING)
                    return pair.GetReply().GetType() == MT_GET_LOGGING;
            }
            return false;
        }(),
        3000);
    QVERIFY(emu.WaitForRequest(MT_GET_LOGGING, 1000));
    QCOMPARE(bench.sink.CountOf(UWM_COMM_FAILURE), 0);
    // Time-outs are left out of the sum, so a slow answer that costs a resend does not fail the
    // test.
    const CommCounters counters = bench.engine.GetCommCounters();
    QCOMPARE(counters[COUNTER_FRAMING] + counters[COUNTER_CHECKSUM] + counters[COUNTER_MISC], 0u);
    bench.engine.Close();
    if (udp) {
        // The goodbye, under the session the emulator handed out.
        LINK_TRY_VERIFY(
            [&] {
                const auto polls = emu.RequestsOfType(MT_LINK_CONTROL_UDP);
                // The emptiness test must come first, since back() needs an element. Only the
                // newest message of this type is examined, so the goodbye has to be the last one
                // sent.
                return !polls.empty() && polls.back().payload == QByteArray(1, '\x1A') &&
                       polls.back().address != 0xFFFF;
            }(),
            2000);
    }
}

VM_TEST_MAIN(TestLinkEmulator)
#include "tst_linkemulator.moc"
