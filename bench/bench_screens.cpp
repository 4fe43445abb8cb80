// Screens benchmark: the trunk definitions screen on a 999-trunk setup against a bare table view
// over a standard item model holding the same 999 x 14 texts, measured in the same run: fill,
// filter by one intercom, a sort by each column, and the refresh after a trunk-status reply that
// changed every trunk's state. Prints the ratios and exits non-zero when one is above its goal.
#include "link/datamgr.h"
#include "link/msgtypes.h"
#include "model/context.h"
#include "model/hints.h"
#include "model/velmorantdoc.h"
#include "platform/appstate.h"
#include "platform/settings.h"
#include "screens/trunks/trunkdefsview.h"
#include "shell/appservices.h"
#include "shell/screenhost.h"
#include "shell/screentable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTableView>
#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <numeric>
#include <vector>

namespace {

constexpr int kRuns = 15;
constexpr int kIntercoms = 31;

class CBenchHost final : public IScreenHost
{
public:
    CBenchHost()
    {
        for (int kind = 0; kind < NUM_VIEWS; ++kind)
            m_contexts[static_cast<std::size_t>(kind)] = InitialScreenContext(kind);
    }
    int GetCurrentScreen() const override { return VIEW_TRUNK_DEFINITIONS; }
    CContext* GetContext(int kind) override
    {
        return kind >= 0 && kind < NUM_VIEWS ? &m_contexts[static_cast<std::size_t>(kind)] : nullptr;
    }
    void SwitchScreen(int) override {}
    void ShowScreen(int, bool) override {}
    void PushHistory(const CContext&) override {}
    IScreenView* GetActiveView() const override { return nullptr; }

private:
    std::array<CContext, NUM_VIEWS> m_contexts;
};

class CNoCommands final : public IFrameCommandPoster
{
public:
    void PostCommand(unsigned int) override {}
};

struct Side
{
    std::function<void()> setup;
    std::function<void()> run;
};

// The median times of both sides in microseconds, runs taken in turns so that both see the same
// load; setup runs before each timing, untimed.
std::pair<double, double> Medians(const Side& ours, const Side& bare, int runs = kRuns)
{
    std::vector<double> a;
    std::vector<double> b;
    const auto time = [](const Side& side, std::vector<double>& out) {
        if (side.setup)
            side.setup();
        QElapsedTimer timer;
        timer.start();
        side.run();
        out.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
    };
    for (int i = 0; i < runs; ++i) {
        time(ours, a);
        time(bare, b);
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2]};
}

// The trunks' ends spread over every intercom, so that a filter shows a few dozen of them.
void SpreadTrunks(CVelmorantDoc& doc, int trunks)
{
    for (int t = 0; t < trunks; ++t) {
        const auto at = [t](int icom) {
            return CAssign(static_cast<std::uint8_t>(icom % kIntercoms), ASSIGN_PP,
                           static_cast<std::uint16_t>(t));
        };
        doc.SetTrunkEnd(at(t), false, t, true);
        doc.SetTrunkEnd(at(t + 7), false, t, false);
        doc.SetTrunkCascadable(t % 3 == 0 ? 1 : 0, false, t);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CSettings settings;
    settings.VisibleTrunks = 999;
    CAppState state;
    CVelmorantDoc doc(state);
    if (!doc.CreateDefaultSetup())
        return 2;
    const int trunks = doc.GetObjectCount(OBJ_TRUNK);
    SpreadTrunks(doc, trunks);
    CKYDataMgr dataMgr(state);
    CBenchHost host;
    CNoCommands commands;
    const ScreenViewArgs args{host, doc, commands, dataMgr, settings, VIEW_TRUNK_DEFINITIONS};
    int& filterWord = host.GetContext(VIEW_TRUNK_DEFINITIONS)->m_state[0];

    std::unique_ptr<CTrunkDefsView> view;
    std::unique_ptr<QTableView> bare;
    std::unique_ptr<QStandardItemModel> bareModel;
    std::vector<QString> texts;
    int columns = 0;
    const auto newView = [&] {
        view.reset();
        view = std::make_unique<CTrunkDefsView>(args);
        view->resize(1200, 800);
        view->show();
        QApplication::processEvents();
    };
    const auto newBare = [&] {
        bare = std::make_unique<QTableView>();
        bareModel = std::make_unique<QStandardItemModel>();
        bare->setModel(bareModel.get());
        bare->resize(1200, 800);
        bare->show();
        QApplication::processEvents();
    };
    // The same texts for the bare side, read once from the screen itself.
    newView();
    view->RebuildGrid();
    columns = view->GetGridCtrl()->GetColumnCount();
    for (int r = 1; r < view->GetGridCtrl()->GetRowCount(); ++r)
        for (int c = 0; c < columns; ++c)
            texts.push_back(view->GetGridCtrl()->GetItemText(r, c));
    const auto fillBare = [&] {
        bareModel->setColumnCount(columns);
        bareModel->setRowCount(trunks);
        for (int r = 0; r < trunks; ++r)
            for (int c = 0; c < columns; ++c)
                bareModel->setItem(r, c, new QStandardItem(texts[static_cast<std::size_t>(r * columns + c)]));
    };
    const auto repaint = [](QTableView& table) { table.viewport()->repaint(); };

    // Fill: the screen's rows built from the document and the first paint, against the items made
    // and the first paint.
    const auto [fillOurs, fillBareTime] = Medians({newView,
                                                   [&] {
                                                       view->RebuildGrid();
                                                       repaint(*view->GetGridCtrl());
                                                   }},
                                                  {newBare, [&] {
                                                       fillBare();
                                                       repaint(*bare);
                                                   }});

    newView();
    view->RebuildGrid();
    newBare();
    fillBare();
    QApplication::processEvents();
    CVelmorantGridCtrl& grid = *view->GetGridCtrl();

    // Filter by one intercom and back to all: the rows of the others hidden, against the same
    // rows hidden in the bare view by the texts of its intercom columns.
    int intercom = 0;
    const QString bareName = texts[2];
    const auto [filterOurs, filterBare] =
        Medians({[&] { intercom = intercom % 30 + 1; },
                 [&] {
                     filterWord = intercom;
                     doc.UpdateAllViews(nullptr, HINT_REFRESH, 0);
                     repaint(grid);
                     filterWord = 0;
                     doc.UpdateAllViews(nullptr, HINT_REFRESH, 0);
                     repaint(grid);
                 }},
                {{}, [&] {
                     for (int r = 0; r < trunks; ++r) {
                         const QString& a = texts[static_cast<std::size_t>(r * columns + 2)];
                         const QString& b = texts[static_cast<std::size_t>(r * columns + 5)];
                         bare->setRowHidden(r, a != bareName && b != bareName);
                     }
                     repaint(*bare);
                     for (int r = 0; r < trunks; ++r)
                         bare->setRowHidden(r, false);
                     repaint(*bare);
                 }});

    // A header-click sort by each column in turn.
    const auto [sortOurs, sortBare] =
        Medians({{},
                 [&] {
                     for (int c = 0; c < columns; ++c) {
                         grid.OnFixedRowClick(c);
                         repaint(grid);
                     }
                 }},
                {{},
                 [&] {
                     for (int c = 0; c < columns; ++c) {
                         std::vector<QString> keys(static_cast<std::size_t>(trunks));
                         for (int r = 0; r < trunks; ++r)
                             keys[static_cast<std::size_t>(r)] = bareModel->item(r, c)->text();
                         std::vector<int> order(static_cast<std::size_t>(trunks));
                         std::iota(order.begin(), order.end(), 0);
                         std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                             return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
                         });
                         std::vector<QList<QStandardItem*>> rows(static_cast<std::size_t>(trunks));
                         for (int r = trunks - 1; r >= 0; --r)
                             rows[static_cast<std::size_t>(r)] = bareModel->takeRow(r);
                         for (int r : order)
                             bareModel->appendRow(rows[static_cast<std::size_t>(r)]);
                         repaint(*bare);
                     }
                 }},
                5);

    // A full trunk-status reply: every trunk's state changed, the reply's hint, the next paint.
    int round = 0;
    const auto [statusOurs, statusBare] =
        Medians({[&] {
                     ++round;
                     for (int t = 0; t < trunks; ++t)
                         doc.SetTrunkState(t, static_cast<std::uint8_t>((t + round) % 4));
                 },
                 [&] {
                     doc.UpdateAllViews(nullptr, static_cast<int>(MT_GET_TRUNK_STATUS), 0);
                     repaint(grid);
                 }},
                {{}, [&] { repaint(*bare); }});

    struct Result
    {
        const char* name;
        double ours;
        double bare;
        double goal;
    };
    const std::array<Result, 4> results{{
        {"fill", fillOurs, fillBareTime, 1.0},
        {"filter by one intercom", filterOurs, filterBare, 1.5},
        {"sort by each column", sortOurs, sortBare, 2.0},
        {"trunk-status refresh", statusOurs, statusBare, 1.5},
    }};
    bool ok = true;
    for (const Result& r : results) {
        const double ratio = r.bare > 0 ? r.ours / r.bare : 0.0;
        const bool pass = ratio <= r.goal;
        ok = ok && pass;
        std::printf("%-28s ours %10.1f us  bare %10.1f us  ratio %5.2f  goal <= %.1f  %s\n", r.name, r.ours,
                    r.bare, ratio, r.goal, pass ? "ok" : "EXCEEDED");
    }
    return ok ? 0 : 1;
}
