/*
 * Exercises CCommSerial over a pseudo-terminal: the port under test opens the slave side while the
 * test plays the far device on the master side. A test with a matching _data slot runs once for
 * each row of that table. ReadFrom returns the bytes that arrived and puts the status in its last
 * argument, so a read that ends in a time-out or overflow can still be checked for its data. Each
 * test that needs a line builds its own, so no port state passes between tests. In the timing
 * checks a lower bound shows that the port really waited, and an upper bound shows what ended the
 * wait.
 */
#include "common/testenv.h"
#include "link/support/commio.h"
#include "link/support/ptyline.h"
#include "link/transports/commserial.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <atomic>
#include <chrono>
#include <termios.h>
#include <thread>
#include <vector>

using linktest::CPseudoTerminal;
using linktest::CPtyLine;
using linktest::CRecordingActivitySink;
using linktest::QuickTimeouts;
using linktest::ReadFrom;
using linktest::WriteTo;
using vm::test::FromHex;

namespace {

QByteArray AllByteValues()
{
    QByteArray all;
    // The counter is wider than a byte on purpose: an 8-bit one would wrap from 255 to 0 and never
    // reach 256.
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    return all;
}

} // namespace

// Qt Test finds the slots through the meta-object, which is why the moc output is included at the
// end of this source file.
class TestCommSerial : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void devicePath_data();
    void devicePath();
    void badPortsFailToOpen_data();
    void badPortsFailToOpen();
    void secondOpenFails();
    void notOpen();
    void timeoutsForBaud_data();
    void timeoutsForBaud();
    void partialFrameThenSilence_data();
    void partialFrameThenSilence();
    void terminatorEndsReadAndLeavesTheRest();
    void fullBufferWithoutTerminatorOverflows();
    void timeoutIsPerByte();
    void everyByteValuePassesUntouched_data();
    void everyByteValuePassesUntouched();
    void lineIsRaw8N1();
    void refusedBaudRates();
    void hangUpIsAnErrorNotAWait();
    void interruptEndsReadWhilePeerTrickles();
};

void TestCommSerial::devicePath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    // COM names count from 1 and ttyS devices from 0, so com12: becomes /dev/ttyS11. Letter case
    // and the closing colon make no difference, and a /dev path comes back unchanged.
    QTest::newRow("COM1:") << "COM1:"
                           << "/dev/ttyS0";
    QTest::newRow("com12:") << "com12:"
                            << "/dev/ttyS11";
    QTest::newRow("COM3") << "COM3"
                          << "/dev/ttyS2";
    QTest::newRow("usb") << "/dev/ttyUSB0"
                         << "/dev/ttyUSB0";
    QTest::newRow("pts") << "/dev/pts/5"
                         << "/dev/pts/5";
    // An empty path means the name is refused. COM0 would map to device -1, and COM01 is refused
    // although its number alone would be valid.
    QTest::newRow("COM0:") << "COM0:"
                           << "";
    QTest::newRow("COM:") << "COM:"
                          << "";
    QTest::newRow("COM01:") << "COM01:"
                            << "";
    QTest::newRow("COMx:") << "COMx:"
                           << "";
    QTest::newRow("COM1:x") << "COM1:x"
                            << "";
    QTest::newRow("relative") << "dev/ttyS0"
                              << "";
    QTest::newRow("bare") << "ttyS0"
                          << "";
    QTest::newRow("NUL:") << "NUL:"
                          << "";
    QTest::newRow("NET:") << "NET:"
                          << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestCommSerial::devicePath()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(CCommSerial::DevicePath(name), path);
}

void TestCommSerial::badPortsFailToOpen_data()
{
    QTest::addColumn<QString>("name");
    const QString plainFile = vm::test::TempDir() + QStringLiteral("/not-a-port");
    QFile f(plainFile);
    // The file must exist when the test runs, so that its row covers a regular file and not a
    // missing one.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QTest::newRow("refused name") << "LPT1:";
    QTest::newRow("COM0:") << "COM0:";
    QTest::newRow("relative") << "pts/0";
    QTest::newRow("empty") << "";
    QTest::newRow("missing device") << "/dev/no-such-port";
    // This device exists but is not a terminal, so being able to open the path is not enough.
    QTest::newRow("not a terminal") << "/dev/null";
    QTest::newRow("plain file") << plainFile;
}

void TestCommSerial::badPortsFailToOpen()
{
    QFETCH(QString, name);
    CCommSerial serial;
    QCOMPARE(serial.Open(name), COMM_OPEN_FAILED);
    // A failed Open must leave the object closed, not half open.
    QVERIFY(!serial.IsOpen());
}

void TestCommSerial::secondOpenFails()
{
    CPseudoTerminal pty;
    QVERIFY(pty.IsValid());
    {
        // The inner scope destroys both ports before the third one opens; without it the device
        // would still be held.
        CCommSerial first;
        QCOMPARE(first.Open(pty.SlavePath()), COMM_OK);
        // The two refusals differ: an object that is already open answers COMM_NOT_OPEN, while
        // another object trying the same device gets COMM_OPEN_FAILED. Neither attempt may disturb
        // the first port.
        QCOMPARE(first.Open(pty.SlavePath()), COMM_NOT_OPEN);
        CCommSerial second;
        QCOMPARE(second.Open(pty.SlavePath()), COMM_OPEN_FAILED);
        QVERIFY(!second.IsOpen());
        QVERIFY(first.IsOpen());
    }
    // Closing gives the port back.
    CCommSerial third;
    QCOMPARE(third.Open(pty.SlavePath()), COMM_OK);
}

void TestCommSerial::notOpen()
{
    CCommSerial serial;
    // The status starts at a value the test does not expect, so a read that never set it would
    // fail the check.
    int status = COMM_OK;
    ReadFrom(serial, 8, status);
    QCOMPARE(status, COMM_NOT_OPEN);
    QCOMPARE(WriteTo(serial, "x"), COMM_NOT_OPEN);
    QCOMPARE(serial.SetTimeouts(QuickTimeouts(10)), COMM_NOT_OPEN);
    QCOMPARE(serial.SetBaudRate(9600), COMM_NOT_OPEN);
}

void TestCommSerial::timeoutsForBaud_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<uint>("readConstant");
    QTest::addColumn<uint>("writeMultiplier");
    // The write multipliers fit 96000 / baud in whole numbers: 9600 gives 10, 38400 gives 2 (from
    // 2.5) and 115200 gives 0. Baud 0 cannot be divided by and must still give 0.
    QTest::newRow("9600") << 9600 << 2200u << 10u;
    QTest::newRow("19200") << 19200 << 1100u << 5u;
    QTest::newRow("38400") << 38400 << 1100u << 2u;
    QTest::newRow("115200") << 115200 << 1100u << 0u;
    QTest::newRow("0") << 0 << 1100u << 0u;
}

void TestCommSerial::timeoutsForBaud()
{
    QFETCH(int, baud);
    QFETCH(uint, readConstant);
    QFETCH(uint, writeMultiplier);
    const SerialTimeouts t = CCommSerial::TimeoutsForBaud(baud);
    QCOMPARE(t.readInterval, 0xFFFFFFFFu);
    QCOMPARE(t.readTotalMultiplier, 0u);
    QCOMPARE(t.readTotalConstant, readConstant);
    QCOMPARE(t.writeTotalMultiplier, writeMultiplier);
    // The write constant is expected to equal the read constant, so one column serves both.
    QCOMPARE(t.writeTotalConstant, readConstant);
}

void TestCommSerial::partialFrameThenSilence_data()
{
    QTest::addColumn<int>("terminator");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("status");
    // With a terminator set, silence before it is a time-out even if bytes came. With -1 there is
    // no terminator, so silence after at least one byte completes the read, and only an empty read
    // times out.
    QTest::newRow("partial frame") << 0xDD << FromHex("d5 01 02") << COMM_TIMEOUT;
    QTest::newRow("nothing") << 0xDD << QByteArray() << COMM_TIMEOUT;
    QTest::newRow("no terminator") << -1 << FromHex("d5 01 02") << COMM_OK;
    QTest::newRow("no terminator, nothing") << -1 << QByteArray() << COMM_TIMEOUT;
}

void TestCommSerial::partialFrameThenSilence()
{
    QFETCH(int, terminator);
    QFETCH(QByteArray, sent);
    QFETCH(int, status);
    CRecordingActivitySink sink;
    CPtyLine line(&sink);
    QString error;
    QVERIFY2(line.Open(60, terminator, &error), qPrintable(error));
    QVERIFY(line.pty.Send(sent));

    QElapsedTimer clock;
    clock.start();
    int got = COMM_IO_ERROR;
    // The bytes are compared in the time-out rows too: a partial frame is handed over, not
    // dropped.
    QCOMPARE(ReadFrom(line.serial, 100, got), sent);
    QCOMPARE(got, status);
    // The time-out is 60 ms; the bound of 50 leaves room for timer rounding.
    QVERIFY(clock.elapsed() >= 50);
    QVERIFY(clock.elapsed() < 2000);
    // A time-out is not activity.
    if (status == COMM_TIMEOUT)
        QVERIFY(sink.notices.empty());
    else
        QCOMPARE(sink.notices, (std::vector<std::pair<int, int>>{{COMM_ACTIVITY_READ, COMM_OK}}));
}

void TestCommSerial::terminatorEndsReadAndLeavesTheRest()
{
    CPtyLine line;
    QString error;
    QVERIFY2(line.Open(200, 0xDD, &error), qPrintable(error));
    // Both frames go out together, so the second may already be waiting when the first read ends.
    // The port must stop at the first dd and keep what follows for the next call.
    QVERIFY(line.pty.Send(FromHex("d5 01 dd d5 02 03 dd")));
    int status = COMM_IO_ERROR;
    QCOMPARE(ReadFrom(line.serial, 100, status), FromHex("d5 01 dd"));
    QCOMPARE(status, COMM_OK);
    QCOMPARE(ReadFrom(line.serial, 100, status), FromHex("d5 02 03 dd"));
    QCOMPARE(status, COMM_OK);
}

void TestCommSerial::fullBufferWithoutTerminatorOverflows()
{
    CPtyLine line;
    QString error;
    QVERIFY2(line.Open(200, 0xDD, &error), qPrintable(error));
    QVERIFY(line.pty.Send(FromHex("01 02 03 04 05 dd")));
    int status = COMM_OK;
    // A read with no room reports overflow and must consume nothing: the next read still starts at
    // 01.
    QCOMPARE(ReadFrom(line.serial, 0, status), QByteArray());
    QCOMPARE(status, COMM_OVERFLOW);
    // Four bytes fill the buffer before dd is seen, so the read overflows but still delivers them.
    // The rest, 05 dd, then ends normally.
    QCOMPARE(ReadFrom(line.serial, 4, status), FromHex("01 02 03 04"));
    QCOMPARE(status, COMM_OVERFLOW);
    QCOMPARE(ReadFrom(line.serial, 4, status), FromHex("05 dd"));
    QCOMPARE(status, COMM_OK);
}

void TestCommSerial::timeoutIsPerByte()
{
    // The bytes of a long frame at a slow rate take longer in all than the time-out allows one byte.
    CPtyLine line;
    QString error;
    QVERIFY2(line.Open(250, 0xDD, &error), qPrintable(error));
    // Nine bytes at least 40 ms apart take about 360 ms, more than the 250 ms time-out, while each
    // gap stays well below it. A time-out over the whole read would cut the frame short.
    const QByteArray frame = FromHex("d5 01 02 03 04 05 06 07 dd");
    std::thread farEnd([&line, &frame] {
        for (const char c : frame) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            line.pty.Send(QByteArray(1, c));
        }
    });
    QElapsedTimer clock;
    clock.start();
    int status = COMM_IO_ERROR;
    const QByteArray got = ReadFrom(line.serial, 100, status);
    const qint64 elapsed = clock.elapsed();
    // Join before any check: a failing QCOMPARE returns from the function, and destroying a thread
    // that is still joinable ends the program.
    farEnd.join();
    QCOMPARE(status, COMM_OK);
    QCOMPARE(got, frame);
    QVERIFY(elapsed > 250);
}

void TestCommSerial::everyByteValuePassesUntouched_data()
{
    QTest::addColumn<bool>("setBaud");
    QTest::newRow("as opened") << false;
    // Changing the speed must not bring back any translation of bytes.
    QTest::newRow("after SetBaudRate") << true;
}

void TestCommSerial::everyByteValuePassesUntouched()
{
    QFETCH(bool, setBaud);
    CPtyLine line;
    QString error;
    // Every byte value occurs in the data, so none can serve as terminator; 100 ms of silence ends
    // the read. The 267 bytes fit the 1024 byte buffer.
    QVERIFY2(line.Open(100, -1, &error), qPrintable(error));
    if (setBaud)
        QCOMPARE(line.serial.SetBaudRate(9600), COMM_OK);
    // The link-control and framing bytes first, then every byte value; none may be translated,
    // swallowed or doubled (Ctrl-Z, CR, XON, XOFF, Ctrl-C, NUL, 0xFF...).
    const QByteArray bytes = FromHex("1a 9e 0d 11 13 0a 03 04 7f 00 ff") + AllByteValues();

    QVERIFY(line.pty.Send(bytes));
    int status = COMM_IO_ERROR;
    QCOMPARE(vm::test::ToHex(ReadFrom(line.serial, 1024, status)), vm::test::ToHex(bytes));
    QCOMPARE(status, COMM_OK);

    QCOMPARE(WriteTo(line.serial, bytes), COMM_OK);
    QCOMPARE(vm::test::ToHex(line.pty.Receive(static_cast<int>(bytes.size()))), vm::test::ToHex(bytes));
    // Nothing further (no echo, no added CR).
    QCOMPARE(line.pty.Receive(1, 50), QByteArray());
}

void TestCommSerial::lineIsRaw8N1()
{
    CPtyLine line;
    QString error;
    QVERIFY2(line.Open(&error), qPrintable(error));
    QCOMPARE(line.serial.SetBaudRate(38400), COMM_OK);
    termios tio{};
    // Terminal settings asked through the master are those of the slave.
    QCOMPARE(::tcgetattr(line.pty.Master(), &tio), 0);
    // ICANON would hold input back until a line ends, ISIG would turn 03 into a signal, and the
    // echo flags would send input back to the peer.
    QCOMPARE(tio.c_lflag & (ICANON | ISIG | IEXTEN | ECHO | ECHONL), tcflag_t{0});
    // Each flag here would alter input: IXON swallows 11 and 13, ICRNL turns 0d into 0a, ISTRIP
    // cuts 9e to 1e, and PARMRK doubles ff.
    QCOMPARE(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | BRKINT),
             tcflag_t{0});
    QCOMPARE(tio.c_oflag & OPOST, tcflag_t{0});
    // CSIZE is a field of several bits, so the whole field is masked and compared. Equality with
    // CS8 alone also proves no parity, one stop bit and no RTS/CTS flow control.
    QCOMPARE(tio.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), tcflag_t{CS8});
    QVERIFY(tio.c_cflag & CREAD);
    // CLOCAL makes the line ignore modem control signals, so a missing carrier does not matter.
    QVERIFY(tio.c_cflag & CLOCAL);
    QCOMPARE(::cfgetospeed(&tio), speed_t{B38400});
}

void TestCommSerial::refusedBaudRates()
{
    CPtyLine line;
    QString error;
    QVERIFY2(line.Open(&error), qPrintable(error));
    // Sets a known speed first, so the last check can show that the refused calls left it alone.
    QCOMPARE(line.serial.SetBaudRate(19200), COMM_OK);
    QCOMPARE(line.serial.SetBaudRate(12345), COMM_OPEN_FAILED);
    QCOMPARE(line.serial.SetBaudRate(0), COMM_OPEN_FAILED);
    // The size of this rate is valid and only its sign is wrong.
    QCOMPARE(line.serial.SetBaudRate(-9600), COMM_OPEN_FAILED);
    termios tio{};
    QCOMPARE(::tcgetattr(line.pty.Master(), &tio), 0);
    QCOMPARE(::cfgetospeed(&tio), speed_t{B19200});
}

void TestCommSerial::hangUpIsAnErrorNotAWait()
{
    CPtyLine line;
    QString error;
    // The time-out is longer than the 1000 ms limit below, so a port that merely waited out the
    // silence would fail.
    QVERIFY2(line.Open(1500, 0xDD, &error), qPrintable(error));
    QVERIFY(line.pty.Send(FromHex("d5 01")));
    line.pty.CloseMaster();
    QElapsedTimer clock;
    clock.start();
    int status = COMM_OK;
    ReadFrom(line.serial, 100, status);
    // Only the status is checked; whether the two bytes sent before the hang-up arrive is left
    // open.
    QCOMPARE(status, COMM_IO_ERROR);
    QCOMPARE(WriteTo(line.serial, FromHex("9e")), COMM_IO_ERROR);
    QVERIFY(clock.elapsed() < 1000);
}

// Each byte restarts the per-byte time-out, so only the interrupt can end this read in time.
void TestCommSerial::interruptEndsReadWhilePeerTrickles()
{
    CPtyLine line;
    QString error;
    QVERIFY2(line.Open(1000, 0xDD, &error), qPrintable(error));
    std::atomic<bool> done{false};
    std::thread farEnd([&line, &done] {
        // Up to five seconds of bytes, none of them the terminator.
        for (int i = 0; i < 100 && !done.load(); ++i) {
            line.pty.Send(FromHex("11"));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // Results leave the reader thread through atomics and are checked in the main thread, since a
    // failing check inside the lambda would return only from the lambda.
    std::atomic<int> status{COMM_OK};
    std::atomic<qint64> readFor{-1};
    QElapsedTimer clock;
    clock.start();
    std::thread reader([&] {
        int got = COMM_OK;
        // At most 100 bytes are sent, so a buffer of 4000 cannot fill and end the read by
        // overflow.
        ReadFrom(line.serial, 4000, got);
        status.store(got);
        readFor.store(clock.elapsed());
    });
    // Gives the reader time to be inside its read, with some bytes already received.
    QTest::qWait(200);
    const qint64 interruptedAt = clock.elapsed();
    line.serial.Interrupt();
    // The reader is joined before the peer is told to stop. In the other order, silence could end
    // the read and hide an interrupt that did nothing.
    reader.join();
    done.store(true);
    farEnd.join();
    // An interrupted read reports the same status as one that timed out.
    QCOMPARE(status.load(), COMM_TIMEOUT);
    QVERIFY2(readFor.load() - interruptedAt < 1000,
             qPrintable(QString::number(readFor.load() - interruptedAt)));
    // Every later read and write ends at once too.
    int later = COMM_OK;
    ReadFrom(line.serial, 100, later);
    QCOMPARE(later, COMM_TIMEOUT);
    QCOMPARE(WriteTo(line.serial, FromHex("9e")), COMM_TIMEOUT);
    QVERIFY(clock.elapsed() - interruptedAt < 1000);
}

VM_TEST_MAIN(TestCommSerial)
#include "tst_commserial.moc"
