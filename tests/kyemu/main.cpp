// kyemu: serves an emulated Keyvaro until it is killed or its standard input closes.
//   kyemu --serial              prints the pseudo-terminal's path
//   kyemu --udp [ADDRESS]       prints the loopback address it serves on (port 27410)
//   kyemu --pair [ADDR1 ADDR2]  an active/standby pair over UDP; prints both addresses, active first
//   --preset legacy|full|small
//   --fault NAME:TYPE[:COUNT[:MS]]  arms a fault (on the active unit): NAME as FaultName gives it,
//                                   TYPE a message number or "any", COUNT a number or "forever"
// Lines on standard input steer it, each answered with "ok" or "error: ..." on standard output:
//   fault NAME:TYPE[:COUNT[:MS]] | clear | kill [UNIT] | revive [UNIT] | handover
#include "kyemu/emulatorpair.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

// Global because a signal handler gets no context argument. The handler writes to end 1 and Serve
// polls end 0.
int g_signalPipe[2] = {-1, -1};

// Does no more than write one byte, since write may be called from a signal handler and printing
// or locking may not. The pipe does not block, and if it is full, Serve already has a byte to wake
// it.
void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
}

// The defaults stand for the parts a fault text leaves out: one occurrence, no delay.
struct FaultSpec
{
    std::uint16_t type = kyemu::ANY_TYPE;
    kyemu::Fault fault = kyemu::Fault::None;
    int count = 1;
    int delayMs = 0;
};

// Reads NAME:TYPE[:COUNT[:MS]] for both the --fault option and the fault command.
// "delay:any:1:1500" gives Fault::Delay on ANY_TYPE, once, 1500 ms late; "drop" alone is refused
// because the type is required.
std::optional<FaultSpec> ParseFault(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 4)
        return std::nullopt;
    FaultSpec spec;
    const auto fault = kyemu::FaultFromName(parts[0]);
    // "none" is a known name, but FaultBook::Arm ignores it, so it is refused here instead of
    // being accepted without effect.
    if (!fault || *fault == kyemu::Fault::None)
        return std::nullopt;
    spec.fault = *fault;
    bool ok = true;
    if (parts[1].compare(QLatin1String("any"), Qt::CaseInsensitive) != 0) {
        const uint type = parts[1].toUInt(&ok);
        // ANY_TYPE is 0xFFFF, so 65535 is refused as a number and has to be written as "any".
        if (!ok || type >= kyemu::ANY_TYPE)
            return std::nullopt;
        spec.type = static_cast<std::uint16_t>(type);
    }
    if (parts.size() > 2) {
        if (parts[2].compare(QLatin1String("forever"), Qt::CaseInsensitive) == 0) {
            spec.count = kyemu::FAULT_FOREVER;
        } else {
            spec.count = parts[2].toInt(&ok);
            // A typed -1 is refused although it equals FAULT_FOREVER; endless faults need the word
            // "forever".
            if (!ok || spec.count < 1)
                return std::nullopt;
        }
    }
    if (parts.size() > 3) {
        spec.delayMs = parts[3].toInt(&ok);
        // Out-of-range delays are an error here, whereas FaultBook::Arm would clamp them.
        if (!ok || spec.delayMs < 0 || spec.delayMs > kyemu::MAX_FAULT_DELAY_MS)
            return std::nullopt;
    }
    return spec;
}

// What is served: one unit, or a pair.
class Service
{
public:
    // Sets exactly one of the two pointers, and nothing changes them later. The other methods rely
    // on this when they test pair_ and otherwise use single_.
    explicit Service(kyemu::Preset preset, bool pair)
    {
        if (pair)
            pair_ = std::make_unique<kyemu::EmulatorPair>(preset);
        else
            single_ = std::make_unique<kyemu::Emulator>(preset);
    }

    kyemu::EmulatorPair* Pair() { return pair_.get(); }
    // Looks up the active unit on each call, so after a handover the next command reaches the new
    // one. Don't keep the reference across a role change.
    kyemu::Emulator& Main() { return pair_ ? pair_->Active() : *single_; }

    void Stop()
    {
        if (pair_)
            pair_->Stop();
        else
            single_->Stop();
    }

    // One command line; the answer to print.
    QString Command(const QString& line)
    {
        // Runs of blanks collapse to one, so extra spaces do not change the word count. A blank
        // line yields an empty answer, which Serve does not print.
        const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            return {};
        const QString verb = words[0].toLower();
        // The word count is part of each match, so a known verb with too many or too few words
        // falls through to the unknown command answer.
        if (verb == QLatin1String("fault") && words.size() == 2) {
            const auto spec = ParseFault(words[1]);
            if (!spec)
                return QStringLiteral("error: bad fault %1").arg(words[1]);
            Main().ArmFault(spec->type, spec->fault, spec->count, spec->delayMs);
            return QStringLiteral("ok");
        }
        if (verb == QLatin1String("clear") && words.size() == 1) {
            Main().ClearFaults();
            return QStringLiteral("ok");
        }
        if (verb == QLatin1String("handover") && words.size() == 1) {
            if (!pair_)
                return QStringLiteral("error: no pair");
            pair_->Handover();
            return QStringLiteral("ok");
        }
        if ((verb == QLatin1String("kill") || verb == QLatin1String("revive")) && words.size() <= 2) {
            bool ok = true;
            // Without a number the command means unit 0, which in a pair need not be the active
            // one.
            const int unit = words.size() == 2 ? words[1].toInt(&ok) : 0;
            // Checked here because EmulatorPair would quietly take an index such as 7 for unit 0.
            // A single emulator accepts only 0.
            if (!ok || unit < 0 || unit > (pair_ ? 1 : 0))
                return QStringLiteral("error: no unit %1").arg(words.value(1));
            const bool kill = verb == QLatin1String("kill");
            if (pair_ && kill)
                pair_->Kill(unit);
            else if (pair_)
                pair_->Revive(unit);
            else if (kill)
                single_->Kill();
            else
                single_->Revive();
            return QStringLiteral("ok");
        }
        return QStringLiteral("error: unknown command %1").arg(line.trimmed());
    }

private:
    std::unique_ptr<kyemu::Emulator> single_;
    std::unique_ptr<kyemu::EmulatorPair> pair_;
};

// Runs the commands on standard input until it ends or a terminating signal arrives.
void Serve(Service& service)
{
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
    QByteArray pending;
    char buf[256];
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            // A signal handler that ran during the wait interrupts poll; the next round finds its
            // byte in the pipe and returns.
            if (errno == EINTR)
                continue;
            return;
        }
        // Tested before the input, so a terminating signal wins over commands that are still
        // waiting.
        if (fds[1].revents != 0)
            return;
        // A closed input may report only POLLHUP. Reading then too collects what is left and
        // finally gets 0, which ends the loop; ignoring it would make poll return at once, over
        // and over.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const auto n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            // End of input or a read error ends the service. An unfinished last line is dropped,
            // as only a newline completes a command.
            if (n <= 0)
                return;
            pending.append(buf, n);
            // A line that never ends is not a command.
            if (pending.size() > 4096)
                pending.clear();
            qsizetype end = 0;
            // One read may bring several lines or part of one. Each complete line is run in order,
            // and the remainder waits in pending for the next read.
            while ((end = pending.indexOf('\n')) >= 0) {
                const QString answer = service.Command(QString::fromLocal8Bit(pending.left(end)));
                pending.remove(0, end + 1);
                if (!answer.isEmpty()) {
                    std::printf("%s\n", qPrintable(answer));
                    // Output to a pipe is buffered in blocks, so without the flush a program
                    // waiting for the answer would not see it.
                    std::fflush(stdout);
                }
            }
        }
    }
}

// Returns the exit code, so main can report and leave in one statement.
int Fail(const QString& text)
{
    std::fprintf(stderr, "kyemu: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kyemu"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Emulated Keyvaro trunking controller."));
    parser.addHelpOption();
    const QCommandLineOption serialOption(QStringLiteral("serial"),
                                          QStringLiteral("Serve on a pseudo-terminal."));
    const QCommandLineOption udpOption(QStringLiteral("udp"),
                                       QStringLiteral("Serve UDP on a loopback address."));
    const QCommandLineOption pairOption(QStringLiteral("pair"),
                                        QStringLiteral("Serve an active/standby pair over UDP."));
    const QCommandLineOption presetOption(QStringLiteral("preset"), QStringLiteral("legacy, full or small."),
                                          QStringLiteral("name"), QStringLiteral("full"));
    const QCommandLineOption faultOption(QStringLiteral("fault"),
                                         QStringLiteral("Arm a fault: NAME:TYPE[:COUNT[:MS]]."),
                                         QStringLiteral("spec"));
    parser.addOption(serialOption);
    parser.addOption(udpOption);
    parser.addOption(pairOption);
    parser.addOption(presetOption);
    parser.addOption(faultOption);
    parser.addPositionalArgument(QStringLiteral("address"),
                                 QStringLiteral("UDP address (with --udp), or two (with --pair)."),
                                 QStringLiteral("[ADDRESS...]"));
    // Prints the help or an error and exits by itself for --help or an unknown option.
    parser.process(app);

    const auto preset = kyemu::PresetFromName(parser.value(presetOption));
    if (!preset)
        return Fail(QStringLiteral("unknown preset %1").arg(parser.value(presetOption)));
    const QStringList args = parser.positionalArguments();
    const bool pair = parser.isSet(pairOption);
    if (pair && (parser.isSet(serialOption) || parser.isSet(udpOption)))
        return Fail(QStringLiteral("--pair serves UDP only"));
    // --serial and --udp may be given together; the one emulator then serves both.
    if (!pair && !parser.isSet(serialOption) && !parser.isSet(udpOption))
        return Fail(QStringLiteral("give --serial, --udp or --pair"));
    // A pair takes no address or two. Otherwise a single address is allowed, and only with --udp,
    // since a pseudo-terminal has no use for one.
    if (pair ? (args.size() != 0 && args.size() != 2)
             : (args.size() > 1 || (!args.isEmpty() && !parser.isSet(udpOption))))
        return Fail(QStringLiteral("unexpected arguments"));
    // All fault texts are parsed before anything is served, so a mistyped one ends the program
    // early.
    std::vector<FaultSpec> faults;
    for (const QString& text : parser.values(faultOption)) {
        const auto spec = ParseFault(text);
        if (!spec)
            return Fail(QStringLiteral("bad fault %1").arg(text));
        faults.push_back(*spec);
    }

    // The pipe must exist before the handlers are installed, because OnSignal writes to it.
    // O_NONBLOCK keeps that write from hanging.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return Fail(QStringLiteral("cannot create a pipe"));
    struct sigaction sa
    {
    };
    // The three terminating signals share one handler and end in an orderly stop. SIGPIPE is
    // ignored, so printing to a reader that has gone away fails as a write instead of killing the
    // process.
    sa.sa_handler = OnSignal;
    ::sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    Service service(*preset, pair);
    // Armed before the service starts, so even the first request can meet a fault. In a pair they
    // go to unit 0, which starts active.
    for (const auto& f : faults)
        service.Main().ArmFault(f.type, f.fault, f.count, f.delayMs);
    QString error;
    if (pair) {
        const bool ok = args.isEmpty() ? service.Pair()->Start(&error)
                                       : service.Pair()->StartAt(args[0], args[1], &error);
        if (!ok)
            return Fail(error);
        // Printed only after both units are up, so whoever reads the addresses can connect at
        // once.
        std::printf("%s\n%s\n", qPrintable(service.Pair()->Unit(0).UdpAddress()),
                    qPrintable(service.Pair()->Unit(1).UdpAddress()));
    }
    if (parser.isSet(serialOption)) {
        if (!service.Main().StartSerial(&error))
            return Fail(error);
        std::printf("%s\n", qPrintable(service.Main().SerialPath()));
    }
    if (parser.isSet(udpOption)) {
        kyemu::Emulator& emu = service.Main();
        const bool ok = args.isEmpty() ? emu.StartUdp(&error) : emu.StartUdpAt(args.front(), &error);
        if (!ok)
            return Fail(error);
        std::printf("%s\n", qPrintable(emu.UdpAddress()));
    }
    // Serve blocks until a command or signal comes, so the addresses have to leave the buffer now
    // for a program that waits for them.
    std::fflush(stdout);
    Serve(service);
    service.Stop();
    return 0;
}
