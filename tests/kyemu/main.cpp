// kyemu: serves an emulated Keyvaro until it is killed or its standard input closes.
//   kyemu --serial            prints the pseudo-terminal's path
//   kyemu --udp [ADDRESS]     prints the loopback address it serves on (port 27410)
//   --preset legacy|full|small
#include "kyemu/emulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
}

// Waits until standard input reaches its end or a terminating signal arrives.
void Serve()
{
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
    char buf[256];
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const auto n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0 && !(n < 0 && errno == EINTR))
                return;
        }
    }
}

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
    const QCommandLineOption presetOption(QStringLiteral("preset"), QStringLiteral("legacy, full or small."),
                                          QStringLiteral("name"), QStringLiteral("full"));
    parser.addOption(serialOption);
    parser.addOption(udpOption);
    parser.addOption(presetOption);
    parser.addPositionalArgument(QStringLiteral("address"), QStringLiteral("UDP address (with --udp)."),
                                 QStringLiteral("[ADDRESS]"));
    parser.process(app);

    const auto preset = kyemu::PresetFromName(parser.value(presetOption));
    if (!preset)
        return Fail(QStringLiteral("unknown preset %1").arg(parser.value(presetOption)));
    const QStringList args = parser.positionalArguments();
    if (!parser.isSet(serialOption) && !parser.isSet(udpOption))
        return Fail(QStringLiteral("give --serial and/or --udp"));
    if (args.size() > 1 || (!args.isEmpty() && !parser.isSet(udpOption)))
        return Fail(QStringLiteral("unexpected arguments"));

    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return Fail(QStringLiteral("cannot create a pipe"));
    struct sigaction sa
    {
    };
    sa.sa_handler = OnSignal;
    ::sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    kyemu::Emulator emu(*preset);
    QString error;
    if (parser.isSet(serialOption)) {
        if (!emu.StartSerial(&error))
            return Fail(error);
        std::printf("%s\n", qPrintable(emu.SerialPath()));
    }
    if (parser.isSet(udpOption)) {
        const bool ok = args.isEmpty() ? emu.StartUdp(&error) : emu.StartUdpAt(args.front(), &error);
        if (!ok)
            return Fail(error);
        std::printf("%s\n", qPrintable(emu.UdpAddress()));
    }
    std::fflush(stdout);
    Serve();
    emu.Stop();
    return 0;
}
