// Uploads the emulator's "full" setup (31 intercoms, 999 trunks, 20 groups, names and alphas) into
// a setup document through the data manager, over UDP on loopback and over a pseudo-terminal paced
// at 38400 baud, and reports two ratios measured in the same run: the elapsed time over the number
// of exchanges times the emulator's bare round trip (one small exchange by a client of its own),
// and the elapsed time over the time the bytes of the upload take on a 38400-baud line.
// Usage: bench_upload [bare round trips]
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
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLineBaud = 38400;
constexpr int kDefaultBareRounds = 200;
constexpr int kReplyWaitMs = 2000;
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

// The emulator's bare round trip: one MT_GET_LOGGING at a time from a client that speaks the
// emulator's own codec, straight on the socket or terminal. Milliseconds; nullopt on failure.
class CBareClient
{
public:
    static std::optional<double> Udp(const kyemu::Emulator& emu, int rounds)
    {
        CFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(emu.UdpPort());
        to.sin_addr.s_addr = htonl(emu.UdpAddressValue());
        if (fd.Get() < 0 || ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
            return std::nullopt;
        const auto exchange = [&](kyemu::Frame frame, kyemu::Frame& reply) {
            const QByteArray wire = kyemu::EncodeFrame(frame, kyemu::FrameKind::Udp);
            if (::send(fd.Get(), wire.constData(), static_cast<std::size_t>(wire.size()), 0) != wire.size())
                return false;
            pollfd p{fd.Get(), POLLIN, 0};
            if (::poll(&p, 1, kReplyWaitMs) != 1)
                return false;
            std::uint8_t buffer[8192];
            const auto n = ::recv(fd.Get(), buffer, sizeof buffer, 0);
            return n > 0 && kyemu::DecodeDatagram(std::span(buffer, static_cast<std::size_t>(n)), reply) ==
                                kyemu::FrameStatus::Ok;
        };
        kyemu::Frame open;
        open.type = kyemu::MT_UDP_OPEN_SESSION;
        open.sequence = 1;
        kyemu::Frame reply;
        if (!exchange(open, reply) || reply.address == 0xFFFF)
            return std::nullopt;
        kyemu::Frame request;
        request.address = reply.address;
        request.type = kyemu::MT_LINK_CONTROL_UDP;
        request.sequence = 2;
        request.data = QByteArray(1, '\x9E');
        if (!exchange(request, reply))
            return std::nullopt;
        return Measure(rounds, [&](std::uint16_t sequence) {
            request.type = kyemu::MT_GET_LOGGING;
            request.sequence = sequence;
            request.data.clear();
            return exchange(request, reply) && reply.sequence == sequence;
        });
    }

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
        auto socket = std::make_unique<CCommUDP>(nullptr, emu.UdpPort());
        QString error;
        if (!socket->Open(emu.UdpAddress(), error))
            return std::nullopt;
        // As the link configuration sets it.
        socket->SetReadTimeout(LinkTiming{}.udpReadTimeoutMs);
        link = std::move(socket);
    } else {
        auto serial = std::make_unique<CCommSerial>();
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

    // Going ONLINE asked for the names and alphas; the rest of the setup is asked for now.
    emu.ClearRequests();
    const auto start = Clock::now();
    dm.RequestFullUpload();
    if (!RunUntil([&] { return host.UploadEnds() > 0; }, kUploadWaitMs))
        return std::nullopt;
    UploadResult result;
    result.elapsedMs = MsSince(start);
    const std::vector<kyemu::RequestRecord> records = emu.Requests();
    result.exchanges = static_cast<int>(records.size());
    result.wireBytes = WireBytes(records, udp);
    result.alphas = doc.GetAlphaCount();
    dm.Close();
    return result;
}

bool Run(bool udp, int bareRounds)
{
    kyemu::Emulator emu(kyemu::Preset::Full);
    QString error;
    if (udp ? !emu.StartUdp(&error) : !emu.StartSerial(&error)) {
        std::fprintf(stderr, "cannot start the emulator: %s\n", qPrintable(error));
        return false;
    }
    if (!udp)
        emu.SetSerialBaudRate(kLineBaud);
    const std::optional<double> bare =
        udp ? CBareClient::Udp(emu, bareRounds) : CBareClient::Serial(emu, bareRounds);
    const std::optional<UploadResult> upload = bare ? Upload(emu, udp) : std::nullopt;
    if (!bare || !upload) {
        std::fprintf(stderr, "%s: the %s failed\n", udp ? "udp" : "serial",
                     bare ? "upload" : "bare round trip");
        return false;
    }
    const double wireMs = static_cast<double>(upload->wireBytes) * 10.0 * 1000.0 / kLineBaud;
    std::printf("%-16s %9d %9zu %7d %11.1f %11.3f %14.2f %14.4f\n", udp ? "udp loopback" : "pty 38400 baud",
                upload->exchanges, upload->wireBytes, upload->alphas, upload->elapsedMs, *bare,
                upload->elapsedMs / (upload->exchanges * *bare), upload->elapsedMs / wireMs);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int bareRounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultBareRounds;
    // A profile of its own: the configuration the data manager saves never reaches the user's.
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    if (!dir.isValid())
        return EXIT_FAILURE;
    CProfile::SetInstance(std::make_unique<CProfile>(dir.filePath(QStringLiteral("bench.ini"))));
    theSettings().IncludeAlphasInSetupFiles = true;

    std::printf("%-16s %9s %9s %7s %11s %11s %14s %14s\n", "link", "exchanges", "bytes", "alphas",
                "elapsed ms", "bare rtt ms", "x bare rtts", "x wire 38400");
    const bool ok = Run(true, bareRounds) && Run(false, bareRounds);
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
