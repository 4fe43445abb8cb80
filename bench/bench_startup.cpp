// Times the start of velmorant, from the exec of the process to its first shown frame, against a
// bare main-window program built in the same tree, both started the same way in the same run.
// velmorant starts on prepared settings (no link, no question at exit) in a settings folder of
// its own. A generic Qt plugin of the benchmark (startupprobe) marks the first frame and closes
// the window. Usage: bench_startup [runs]; prints the medians and their ratio, and exits non-zero
// when the ratio misses the goal. The goal is taken against the bare program with a menu, a tool
// bar and text, the least any main window with text costs (Qt's font database and the style's
// tool bar artwork load on the first text); the empty window's time is printed beside it.
#include "platform/profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kDefaultRuns = 11;
constexpr double kGoal = 1.5;
constexpr int kProcessTimeoutMs = 30000;

// Milliseconds from the start of the process to its first frame; negative when it failed.
double TimeToFirstFrame(const QString& program, const QProcessEnvironment& env,
                        const QStringList& arguments = {})
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const auto start = std::chrono::steady_clock::now().time_since_epoch();
    process.start();
    if (!process.waitForFinished(kProcessTimeoutMs)) {
        process.kill();
        process.waitForFinished(kProcessTimeoutMs);
        return -1;
    }
    const QByteArray out = process.readAllStandardOutput();
    const int at = out.indexOf("first-frame ");
    if (at < 0 || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    const int end = out.indexOf('\n', at);
    bool ok = false;
    const qint64 frameNs = out.mid(at + 12, end < 0 ? -1 : end - at - 12).trimmed().toLongLong(&ok);
    if (!ok)
        return -1;
    const qint64 startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(start).count();
    return static_cast<double>(frameNs - startNs) / 1e6;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;

    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 2;
    }
    // The settings the program finds: no link, no question at exit.
    const QString config = home.filePath(QStringLiteral("config"));
    {
        CProfile profile(config + QStringLiteral("/Varnholt/Velmorant.conf"));
        profile.WriteProfileString(QStringLiteral("Settings\\Communication"), QStringLiteral("ComPort"),
                                   QStringLiteral("NUL:"));
        profile.WriteProfileInt(QStringLiteral("Settings\\Startup and Shutdown"),
                                QStringLiteral("ConfirmExit"), 0);
        profile.WriteProfileInt(QStringLiteral("Settings\\Startup and Shutdown"),
                                QStringLiteral("AutoConnect"), 0);
        if (!profile.Sync()) {
            std::fprintf(stderr, "the settings cannot be prepared\n");
            return 2;
        }
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    const QString plugins = QStringLiteral(VM_PROBE_PLUGINS);
    const QString pluginPath = env.value(QStringLiteral("QT_PLUGIN_PATH"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"),
               pluginPath.isEmpty() ? plugins : plugins + QDir::listSeparator() + pluginPath);
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("vm_startupprobe"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    const QString bare = QStringLiteral(VM_BARE_PROGRAM);
    const QString velmorant = QStringLiteral(VM_VELMORANT_PROGRAM);
    // One start of each first: the file cache, and velmorant completing its settings.
    const QStringList bars = {QStringLiteral("--bars")};
    if (TimeToFirstFrame(bare, env) < 0 || TimeToFirstFrame(bare, env, bars) < 0 ||
        TimeToFirstFrame(velmorant, env) < 0) {
        std::fprintf(stderr, "a program did not show its first frame (is the probe plugin built?)\n");
        return 2;
    }
    std::vector<double> bareTimes;
    std::vector<double> barsTimes;
    std::vector<double> velmorantTimes;
    for (int i = 0; i < runs; ++i) {
        const double b = TimeToFirstFrame(bare, env);
        const double w = TimeToFirstFrame(bare, env, bars);
        const double v = TimeToFirstFrame(velmorant, env);
        if (b < 0 || w < 0 || v < 0) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            return 2;
        }
        bareTimes.push_back(b);
        barsTimes.push_back(w);
        velmorantTimes.push_back(v);
    }
    const double bareMs = Median(bareTimes);
    const double barsMs = Median(barsTimes);
    const double velmorantMs = Median(velmorantTimes);
    const double ratio = velmorantMs / barsMs;
    std::printf("start-up to the first frame, median of %d runs\n", runs);
    std::printf("  bare main window           %8.1f ms\n", bareMs);
    std::printf("  with menu, tool bar, text  %8.1f ms  (%.2f x bare)\n", barsMs, barsMs / bareMs);
    std::printf("  velmorant                  %8.1f ms  (%.2f x bare)\n", velmorantMs,
                velmorantMs / bareMs);
    std::printf("  ratio to the bare window with bars %8.2f (goal <= %.1f) %s\n", ratio, kGoal,
                ratio <= kGoal ? "met" : "MISSED");
    return ratio <= kGoal ? 0 : 1;
}
