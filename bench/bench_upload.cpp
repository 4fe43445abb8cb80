// Uploads the emulator's "full" setup (31 intercoms, 999 trunks, 20 groups, names and alphas) into
// a setup document through the data manager, over UDP on loopback and over a pseudo-terminal paced
// at 38400 baud, several times, and reports the median of two ratios against baselines measured
// in the same run:
//   - UDP: the upload's elapsed time over a bare replay of the same requests, one at a time, by a
//     client that speaks the emulator's codec straight on a socket (goal at most 1.5);
//   - serial: the upload's elapsed time over the time its bytes take on a 38400-baud line (goal at
//     most 1.15).
// The bare round trip of one small request, before and after each upload, is shown as well. The
// program exits non-zero when a median misses its goal.
// Usage: bench_upload [UDP runs] [serial runs]
#include "kyemu/emulator.h"
#include "kyemu/framecodec.h"
#include "link/comm.h"
#include "link/datamgr.h"
#include "link/transports/commserial.h"
#include "link/transports/commudp.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "platform/profile.h"
#include "platform/settings.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLineBaud = 38400;
constexpr int kBareRounds = 100;
constexpr int kDefaultUdpRuns = 15;
constexpr int kDefaultSerialRuns = 3;
constexpr double kUdpGoal = 1.5;
constexpr double kSerialGoal = 1.15;
constexpr int kReplyWaitMs = 2000;
// How long the link must be quiet before the timed upload begins.
constexpr double kSettleMs = 30;
constexpr int kUploadWaitMs = 120000;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A file descriptor closed on scope exit.
class CFd
{
public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// A client of the emulator's own: it speaks the emulator's codec straight on a socket, one
// request at a time, waiting for each reply.
class CBareUdpClient
{
public:
    ~CBareUdpClient() { Close(); }

    // Ends the session, as the program's goodbye does, so that sessions never pile up.
    void Close()
    {
        if (!m_fd || m_session == 0xFFFF)
            return;
        kyemu::Frame goodbye;
        goodbye.type = kyemu::MT_LINK_CONTROL_UDP;
        goodbye.data = QByteArray(1, '\x1A');
        kyemu::Frame reply;
        Exchange(goodbye, reply);
        m_session = 0xFFFF;
    }

    // Opens a session and connects it; false on failure.
    bool Open(const kyemu::Emulator& emu)
    {
        Close();
        m_fd = std::make_unique<CFd>(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(emu.UdpPort());
        to.sin_addr.s_addr = htonl(emu.UdpAddressValue());
        if (m_fd->Get() < 0 || ::connect(m_fd->Get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
            return false;
        kyemu::Frame open;
        open.type = kyemu::MT_UDP_OPEN_SESSION;
        kyemu::Frame reply;
        if (!Exchange(open, reply) || reply.address == 0xFFFF)
            return false;
        m_session = reply.address;
        kyemu::Frame poll;
        poll.type = kyemu::MT_LINK_CONTROL_UDP;
        poll.data = QByteArray(1, '\x9E');
        return Exchange(poll, reply);
    }

    // One request in the session, numbered here; true when its reply came.
    bool Exchange(kyemu::Frame request, kyemu::Frame& reply)
    {
        m_sequence = m_sequence % 4000 + 1;
        request.sequence = m_sequence;
        request.address = request.type == kyemu::MT_UDP_OPEN_SESSION ? 0xFFFF : m_session;
        const QByteArray wire = kyemu::EncodeFrame(request, kyemu::FrameKind::Udp);
        if (::send(m_fd->Get(), wire.constData(), static_cast<std::size_t>(wire.size()), 0) != wire.size())
            return false;
        const auto deadline = Clock::now() + std::chrono::milliseconds(kReplyWaitMs);
        while (Clock::now() < deadline) {
            pollfd p{m_fd->Get(), POLLIN, 0};
            if (::poll(&p, 1, kReplyWaitMs) != 1)
                return false;
            std::uint8_t buffer[8192];
            const auto n = ::recv(m_fd->Get(), buffer, sizeof buffer, 0);
            if (n > 0 &&
                kyemu::DecodeDatagram(std::span(buffer, static_cast<std::size_t>(n)), reply) ==
                    kyemu::FrameStatus::Ok &&
                reply.sequence == request.sequence)
                return true;
        }
        return false;
    }

    // The mean round trip of one small request; milliseconds, nullopt on failure.
    std::optional<double> RoundTrip(int rounds)
    {
        const auto start = Clock::now();
        kyemu::Frame request;
        request.type = kyemu::MT_GET_LOGGING;
        kyemu::Frame reply;
        for (int i = 0; i < rounds; ++i) {
            if (!Exchange(request, reply))
                return std::nullopt;
        }
        return MsSince(start) / rounds;
    }

    // The framed requests of an upload again, in their order; the elapsed milliseconds.
    std::optional<double> Replay(const std::vector<kyemu::RequestRecord>& records)
    {
        // From a link as quiet as the program's before its upload: the first wake-up after a
        // pause costs both the same.
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(kSettleMs));
        const auto start = Clock::now();
        kyemu::Frame reply;
        for (const kyemu::RequestRecord& r : records) {
            if (!r.framed || !r.replied)
                continue;
            kyemu::Frame request;
            request.type = r.type;
            request.data = r.payload;
            if (!Exchange(request, reply))
                return std::nullopt;
        }
        return MsSince(start);
    }

private:
    std::unique_ptr<CFd> m_fd;
    std::uint16_t m_session = 0xFFFF;
    std::uint16_t m_sequence = 0;
};

// The emulator's bare round trip on the terminal: one MT_GET_LOGGING at a time from a client
// that speaks the emulator's own codec. Milliseconds; nullopt on failure.
class CBareClient
{
public:
    static std::optional<double> Serial(const kyemu::Emulator& emu, int rounds)
    {
        CFd fd(::open(emu.SerialPath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        termios tio{};
        if (fd.Get() < 0 || ::tcgetattr(fd.Get(), &tio) != 0)
            return std::nullopt;
        ::cfmakeraw(&tio);
        if (::tcsetattr(fd.Get(), TCSANOW, &tio) != 0)
            return std::nullopt;
        kyemu::SerialDeframer deframer;
        const auto exchange = [&](const QByteArray& wire, std::uint16_t type, std::uint16_t sequence) {
            if (::write(fd.Get(), wire.constData(), static_cast<std::size_t>(wire.size())) != wire.size())
                return false;
            std::vector<kyemu::SerialDeframer::Event> events;
            const auto deadline = Clock::now() + std::chrono::milliseconds(kReplyWaitMs);
            while (Clock::now() < deadline) {
                pollfd p{fd.Get(), POLLIN, 0};
                if (::poll(&p, 1, kReplyWaitMs) != 1)
                    return false;
                std::uint8_t buffer[4096];
                const auto n = ::read(fd.Get(), buffer, sizeof buffer);
                if (n <= 0)
                    return false;
                deframer.Feed(std::span(buffer, static_cast<std::size_t>(n)), events);
                for (const auto& event : events) {
                    if (event.kind == kyemu::SerialDeframer::Event::Kind::Frame && event.frame.type == type &&
                        (type == kyemu::MT_STATUS || event.frame.sequence == sequence))
                        return true;
                }
            }
            return false;
        };
        if (!exchange(QByteArray(1, '\x9E'), kyemu::MT_STATUS, 0))
            return std::nullopt;
        return Measure(rounds, [&](std::uint16_t sequence) {
            kyemu::Frame request;
            request.type = kyemu::MT_GET_LOGGING;
            request.sequence = sequence;
            return exchange(kyemu::EncodeFrame(request, kyemu::FrameKind::Serial), kyemu::MT_GET_LOGGING,
                            sequence);
        });
    }

private:
    template <typename Exchange> static std::optional<double> Measure(int rounds, Exchange exchange)
    {
        const auto start = Clock::now();
        for (int i = 0; i < rounds; ++i) {
            if (!exchange(static_cast<std::uint16_t>(10 + i % 4000)))
                return std::nullopt;
        }
        return MsSince(start) / rounds;
    }
};

// The application around the data manager: its mode, and the main frame's handling of the reply
// notices on this thread.
class CBenchHost final : public ILinkHost
{
public:
    CBenchHost(CKYDataMgr& dm, CVelmorantDoc& doc)
    {
        QObject::connect(&m_notices, &CLinkNotices::replyReady, &m_notices,
                         [&dm, &doc] { dm.OnReply(&doc); });
        QObject::connect(&m_notices, &CLinkNotices::linkEvent, &m_notices,
                         [this](int id, qint64 wParam, qint64 lParam) {
                             if (id == UWM_UPLOAD_PROGRESS && wParam == 0 && lParam == 0)
                                 ++m_uploadEnds;
                         });
        QObject::connect(&m_notices, &CLinkNotices::refusedMessageAsked, &m_notices,
                         [](const std::shared_ptr<CRefusedQuestion>& question) { question->Answer(0); });
    }

    int GetLogging() const override { return -1; }
    void SetLogging(int) override {}
    void SetControllerPresent(bool) override {}
    bool IsConfigChecked() const override { return m_checked; }
    void SetConfigChecked(bool checked) override { m_checked = checked; }
    LinkSettings GetLinkSettings() const override { return {}; }
    bool ResolveHostAddress(const QString&, std::uint32_t&) override { return false; }
    void PumpWaitingMessages() override { QCoreApplication::processEvents(); }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}

    CLinkNotices& Notices() { return m_notices; }

    int UploadEnds() const { return m_uploadEnds; }

private:
    CLinkNotices m_notices;
    bool m_checked = false;
    int m_uploadEnds = 0;
};

// Runs the event loop until done, or false after timeoutMs.
bool RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    // The tick ends each wait for events, so that the deadline is noticed.
    QTimer tick;
    tick.start(20);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct UploadResult
{
    double elapsedMs = 0;
    int exchanges = 0;
    std::size_t wireBytes = 0;
    int alphas = 0;
    std::vector<kyemu::RequestRecord> records;
};

// The bytes of the exchanges logged, as they travel on the link.
std::size_t WireBytes(const std::vector<kyemu::RequestRecord>& records, bool udp)
{
    const kyemu::FrameKind kind = udp ? kyemu::FrameKind::Udp : kyemu::FrameKind::Serial;
    std::size_t bytes = 0;
    for (const kyemu::RequestRecord& r : records) {
        kyemu::Frame frame;
        frame.type = r.type;
        frame.sequence = r.sequence;
        frame.address = r.address;
        frame.data = r.payload;
        bytes += r.framed ? static_cast<std::size_t>(kyemu::EncodeFrame(frame, kind).size()) : 1;
        if (r.replied) {
            frame.type = r.replyType;
            frame.address = r.replyAddress;
            frame.data = r.replyPayload;
            bytes += static_cast<std::size_t>(kyemu::EncodeFrame(frame, kind).size());
        }
    }
    return bytes;
}

std::optional<UploadResult> Upload(kyemu::Emulator& emu, bool udp)
{
    theKeyvaroConfig() = CKeyvaroConfig();
    CAppState state;
    state.SetMode(MODE_CONNECTING);
    CVelmorantDoc doc(state);
    CKYDataMgr dm(state);
    CBenchHost host(dm, doc);
    dm.SetLinkHost(&host);
    std::unique_ptr<CComm> link;
    if (udp) {
        // The notices take the transport's activity as well, as the application's do.
        auto socket = std::make_unique<CCommUDP>(&host.Notices(), emu.UdpPort());
        QString error;
        if (!socket->Open(emu.UdpAddress(), error))
            return std::nullopt;
        // As the link configuration sets it.
        socket->SetReadTimeout(LinkTiming{}.udpReadTimeoutMs);
        link = std::move(socket);
    } else {
        auto serial = std::make_unique<CCommSerial>(&host.Notices());
        if (serial->Open(emu.SerialPath()) != COMM_OK ||
            serial->SetTimeouts(CCommSerial::TimeoutsForBaud(kLineBaud)) != COMM_OK ||
            serial->SetBaudRate(kLineBaud) != COMM_OK)
            return std::nullopt;
        link = std::move(serial);
    }
    dm.SetUDPMode(udp);
    if (!dm.Open(std::move(link), &host.Notices(), true) ||
        !RunUntil([&state] { return state.GetMode() == MODE_ONLINE; }, kReplyWaitMs * 5))
        return std::nullopt;

    // Going ONLINE asked for the names and alphas: that upload is let finish (its replies
    // applied) first, so that the one timed is the full upload alone.
    std::size_t logged = 0;
    auto quietSince = Clock::now();
    RunUntil(
        [&] {
            const std::size_t now = emu.Requests().size();
            if (now != logged || dm.GetReplyCount() != 0) {
                logged = now;
                quietSince = Clock::now();
            }
            return MsSince(quietSince) >= kSettleMs;
        },
        kReplyWaitMs);
    const int endsBefore = host.UploadEnds();
    emu.ClearRequests();
    const auto start = Clock::now();
    dm.RequestFullUpload();
    if (!RunUntil([&] { return host.UploadEnds() > endsBefore; }, kUploadWaitMs))
        return std::nullopt;
    UploadResult result;
    result.elapsedMs = MsSince(start);
    const std::vector<kyemu::RequestRecord> records = emu.Requests();
    result.exchanges = static_cast<int>(records.size());
    result.wireBytes = WireBytes(records, udp);
    result.alphas = doc.GetAlphaCount();
    result.records = records;
    dm.Close();
    return result;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintRow(const char* link, const UploadResult& upload, double bareBefore, double bareAfter,
              double baseMs, double ratio)
{
    std::printf("%-9s %9d %9zu %7d %10.1f %10.3f %10.3f %10.1f %9.3f\n", link, upload.exchanges,
                upload.wireBytes, upload.alphas, upload.elapsedMs, bareBefore, bareAfter, baseMs, ratio);
}

// The median of the upload over a bare replay of its requests, replayed before and after it;
// nullopt on failure. A first upload, not timed, gives the requests to replay.
std::optional<double> RunUdp(int runs)
{
    kyemu::Emulator emu(kyemu::Preset::Full);
    QString error;
    if (!emu.StartUdp(&error)) {
        std::fprintf(stderr, "cannot start the emulator: %s\n", qPrintable(error));
        return std::nullopt;
    }
    const std::optional<UploadResult> first = Upload(emu, true);
    if (!first) {
        std::fprintf(stderr, "udp: the upload failed\n");
        return std::nullopt;
    }
    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i) {
        CBareUdpClient bare;
        std::optional<double> bareBefore;
        std::optional<double> replayBefore;
        std::optional<UploadResult> upload;
        std::optional<double> replayAfter;
        std::optional<double> bareAfter;
        if (bare.Open(emu) && (bareBefore = bare.RoundTrip(kBareRounds)) &&
            (replayBefore = bare.Replay(first->records)) && (upload = Upload(emu, true)) && bare.Open(emu))
            replayAfter = bare.Replay(first->records);
        if (replayAfter)
            bareAfter = bare.RoundTrip(kBareRounds);
        if (!bareAfter) {
            std::fprintf(stderr, "udp: the %s failed\n", upload ? "replay" : "upload");
            return std::nullopt;
        }
        const double replayMs = (*replayBefore + *replayAfter) / 2;
        ratios.push_back(upload->elapsedMs / replayMs);
        PrintRow("udp", *upload, *bareBefore, *bareAfter, replayMs, ratios.back());
    }
    return Median(ratios);
}

// The median of the upload over the time its bytes take on the line; nullopt on failure.
std::optional<double> RunSerial(int runs)
{
    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i) {
        kyemu::Emulator emu(kyemu::Preset::Full);
        QString error;
        if (!emu.StartSerial(&error)) {
            std::fprintf(stderr, "cannot start the emulator: %s\n", qPrintable(error));
            return std::nullopt;
        }
        emu.SetSerialBaudRate(kLineBaud);
        const std::optional<double> bareBefore = CBareClient::Serial(emu, kBareRounds / 10);
        const std::optional<UploadResult> upload = bareBefore ? Upload(emu, false) : std::nullopt;
        const std::optional<double> bareAfter =
            upload ? CBareClient::Serial(emu, kBareRounds / 10) : std::nullopt;
        if (!bareAfter) {
            std::fprintf(stderr, "serial: the %s failed\n", upload ? "bare round trip" : "upload");
            return std::nullopt;
        }
        const double wireMs = static_cast<double>(upload->wireBytes) * 10.0 * 1000.0 / kLineBaud;
        ratios.push_back(upload->elapsedMs / wireMs);
        PrintRow("serial", *upload, *bareBefore, *bareAfter, wireMs, ratios.back());
    }
    return Median(ratios);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int udpRuns = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultUdpRuns;
    const int serialRuns = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultSerialRuns;
    // A profile of its own: the configuration the data manager saves never reaches the user's.
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    if (!dir.isValid())
        return EXIT_FAILURE;
    CProfile::SetInstance(std::make_unique<CProfile>(dir.filePath(QStringLiteral("bench.ini"))));
    theSettings().IncludeAlphasInSetupFiles = true;

    std::printf("%-9s %9s %9s %7s %10s %10s %10s %10s %9s\n", "link", "exchanges", "bytes", "alphas",
                "upload ms", "rtt before", "rtt after", "base ms", "ratio");
    std::printf(
        "(udp: base = a bare replay of the same requests; serial: base = the bytes' time on the line)\n");
    const std::optional<double> udp = RunUdp(udpRuns);
    const std::optional<double> serial = udp ? RunSerial(serialRuns) : std::nullopt;
    if (!udp || !serial)
        return EXIT_FAILURE;
    const bool udpMet = *udp <= kUdpGoal;
    const bool serialMet = *serial <= kSerialGoal;
    std::printf("median udp upload / bare replay:     %.3f (goal <= %.2f) %s\n", *udp, kUdpGoal,
                udpMet ? "met" : "MISSED");
    std::printf("median serial upload / wire time:    %.3f (goal <= %.2f) %s\n", *serial, kSerialGoal,
                serialMet ? "met" : "MISSED");
    return udpMet && serialMet ? EXIT_SUCCESS : EXIT_FAILURE;
}
