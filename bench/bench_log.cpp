// Opens a day's log file of 100,000 records in the log view (offscreen) and times, in one run:
// opening it at the end, a page-down step and a jump to the middle of the file, each with the
// reading of the page shown (the lines a repaint fetches and formats), against reading the same
// page's bytes with a plain QFile (open, seek, read one page, close). Drawing the text is the same
// for any viewer and is reported beside, without a goal. It also counts the file opens per real
// repaint while paging through the file at 40 and 170 visible lines. Each measure is the median of
// its runs. Usage: bench_log [runs]. Prints the ratios and exits non-zero when one misses its goal.
#include "platform/appstate.h"
#include "model/context.h"
#include "model/hints.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "shell/screenhost.h"
#include "tools/log/logview.h"

#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr qint64 kRecords = 100000;
constexpr int kDefaultRuns = 101;
constexpr double kTimeGoal = 3.0;
constexpr double kOpensGoal = 1.0;
const QDate kDay(2026, 3, 14);

using Clock = std::chrono::steady_clock;

double MicrosecondsOf(const std::function<void()>& work)
{
    const Clock::time_point start = Clock::now();
    work();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

class CBenchHost final : public IScreenHost
{
public:
    CBenchHost()
    {
        context.m_nKind = VIEW_LOG;
        context.m_state[0] = CLogModel::PackDate(kDay);
    }
    int GetCurrentScreen() const override { return VIEW_LOG; }
    CContext* GetContext(int kind) override { return kind == VIEW_LOG ? &context : nullptr; }
    void SwitchScreen(int) override {}
    void ShowScreen(int, bool) override {}
    void PushHistory(const CContext&) override {}
    IScreenView* GetActiveView() const override { return nullptr; }
    CContext context;
};

// Records as the writer leaves them: a date and time, then digits and blanks.
bool WriteDayFile(const QString& path)
{
    QByteArray bytes;
    bytes.reserve(kRecords * CLogModel::kRecordBytes);
    for (qint64 i = 0; i < kRecords; ++i) {
        const QString text = QStringLiteral("260314%1%2 %3 %4 %5 %6")
                                 .arg(i % 86400, 6, 10, QLatin1Char('0'))
                                 .arg(i % 100, 2, 10, QLatin1Char('0'))
                                 .arg(i % 1000, 4, 10, QLatin1Char('0'))
                                 .arg(i * 7 % 1000, 4, 10, QLatin1Char('0'))
                                 .arg(i * 13 % 10000, 5, 10, QLatin1Char('0'))
                                 .arg(i, 9, 10, QLatin1Char('0'))
                                 .leftJustified(CLogModel::kRecordChars, QLatin1Char(' '), true);
        for (const QChar c : text) {
            bytes.append(static_cast<char>(c.unicode() & 0xFF));
            bytes.append(static_cast<char>(c.unicode() >> 8));
        }
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The baseline: one page of records read with a plain QFile.
void ReadPage(const QString& path, qint64 top, int lines)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(top * CLogModel::kRecordBytes))
        std::abort();
    const QByteArray page = f.read(lines * CLogModel::kRecordBytes);
    if (page.size() != lines * CLogModel::kRecordBytes)
        std::abort();
}

struct Bench
{
    Bench(const QString& folder, int visible)
    {
        settings.LogFileDirectory = folder;
        view = std::make_unique<CLogView>(host, doc, settings);
        view->SetLastLogFileSource([] { return QString(); });
        view->SetMaskSource([] { return CLogModel::DefaultMask(); });
        view->show();
        const int chrome = view->height() - view->viewport()->height();
        view->resize(800, chrome + 6 + visible * view->GetLineHeight());
        QCoreApplication::sendPostedEvents();
        // A repaint paints only once the window is exposed.
        const Clock::time_point start = Clock::now();
        while (!(view->windowHandle() && view->windowHandle()->isExposed()) &&
               Clock::now() - start < std::chrono::seconds(5))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        view->OnInitialUpdate();
        if (view->GetVisibleLines() != visible)
            std::abort();
    }

    // What a repaint reads: the page's lines, fetched and formatted as painting fetches them.
    void Repaint() { view->PreparePage(); }
    void RealRepaint() { view->viewport()->repaint(); }

    CSettings settings;
    CAppState state;
    CVelmorantDoc doc{state};
    CBenchHost host;
    std::unique_ptr<CLogView> view;
};

struct Result
{
    const char* name;
    double ratio;
    double goal;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(std::atoi(argv[1]), 1) : kDefaultRuns;
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString path = CLogModel::LogFilePath(folder, kDay);
    if (!dir.isValid() || !WriteDayFile(path)) {
        std::fprintf(stderr, "bench_log: cannot write %s\n", qPrintable(path));
        return 2;
    }

    std::vector<Result> results;
    {
        Bench b(folder, 40);
        const int visible = b.view->GetVisibleLines();
        std::vector<double> openEnd, pageDown, middle;
        for (int run = 0; run < runs; ++run) {
            // Opening the view at the end: the refresh, Ctrl+End and the page shown.
            const double view = MicrosecondsOf([&] {
                b.view->OnUpdate(nullptr, HINT_REFRESH, 0);
                b.view->OnCmdMsg(ID_LOG_CTRL_END);
                b.Repaint();
            });
            const double plain = MicrosecondsOf([&] { ReadPage(path, kRecords - visible, visible); });
            openEnd.push_back(view / plain);

            // A page-down step from the top: the caret on the page's last line pages.
            b.view->OnCmdMsg(ID_LOG_CTRL_HOME);
            b.view->OnCmdMsg(ID_LOG_END);
            b.Repaint();
            const double step = MicrosecondsOf([&] {
                b.view->OnCmdMsg(ID_LOG_PAGE_DOWN);
                b.Repaint();
            });
            const double plainStep = MicrosecondsOf([&] { ReadPage(path, b.view->GetTopLine(), visible); });
            pageDown.push_back(step / plainStep);

            // A jump to the middle with the thumb.
            const double jump = MicrosecondsOf([&] {
                b.view->verticalScrollBar()->setSliderPosition(CLogModel::kScrollMax / 2);
                b.Repaint();
            });
            const double plainJump = MicrosecondsOf([&] { ReadPage(path, b.view->GetTopLine(), visible); });
            middle.push_back(jump / plainJump);
        }
        std::vector<double> paints;
        for (int run = 0; run < runs; ++run)
            paints.push_back(MicrosecondsOf([&] { b.RealRepaint(); }));
        std::printf("%-40s %7.1f us (no goal)\n", "drawing a page of 40 lines", Median(paints));
        results.push_back({"open at the end / plain page read", Median(openEnd), kTimeGoal});
        results.push_back({"page-down step / plain page read", Median(pageDown), kTimeGoal});
        results.push_back({"jump to the middle / plain page read", Median(middle), kTimeGoal});
    }

    for (const int visible : {40, 170}) {
        // Paging down through a stretch of the file and back, a repaint after every step.
        Bench b(folder, visible);
        const int before = b.view->Model().GetFileOpens();
        int repaints = 0;
        for (int step = 0; step < 200; ++step, ++repaints) {
            b.view->OnCmdMsg(ID_LOG_END);
            b.view->OnCmdMsg(ID_LOG_PAGE_DOWN);
            b.RealRepaint();
        }
        for (int step = 0; step < 200; ++step, ++repaints) {
            b.view->OnCmdMsg(ID_LOG_HOME);
            b.view->OnCmdMsg(ID_LOG_PAGE_UP);
            b.RealRepaint();
        }
        const double opens = double(b.view->Model().GetFileOpens() - before) / repaints;
        results.push_back(
            {visible == 40 ? "file opens per repaint, 40 lines" : "file opens per repaint, 170 lines", opens,
             kOpensGoal});
    }

    bool bMissed = false;
    for (const Result& r : results) {
        const bool bMet = r.ratio <= r.goal;
        bMissed |= !bMet;
        std::printf("%-40s %7.2f (goal <= %.1f) %s\n", r.name, r.ratio, r.goal, bMet ? "met" : "MISSED");
    }
    return bMissed ? 1 : 0;
}
