// Grid benchmark: a 999-trunk setup in the grid kit against a bare table view over a standard item
// model holding the same 999 x 14 texts, measured in the same run: fill, full repaint, header-click
// sort and the repaint after a status hint changed every trunk's state. Prints the ratios and exits
// non-zero when one is above its goal.
#include "platform/appstate.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "screens/grid/velmorantgridctrl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <numeric>
#include <vector>

namespace {

constexpr int kColumns = 14;
// With an odd count the median is one measured run: of 21 sorted times, index 10 has ten on either
// side.
constexpr int kRuns = 21;

// How one grid column is bound. FillGrid joins field with the row's trunk index to make a cell's
// object, and columnKind with columnField, at index 0, to make its column.
struct Column
{
    int field;
    int columnKind;
    int columnField;
    GridCompareFunc compare;
};

// The position in this table is the grid column. The array takes fewer entries than kColumns
// without complaint and zero-fills the rest, so raising the count without adding an entry would
// pass a null compare function to SetColumnCompare.
const std::array<Column, kColumns> kTable{{
    {FLD_OBJECT, 0, 0, &CVelmorantGridCtrl::CompareNumber},
    {FLD_TRUNK_STATE, 0, 0, &CVelmorantGridCtrl::CompareText},
    {FLD_TRUNK_END1, 0, 0, &CVelmorantGridCtrl::CompareText},
    {FLD_TRUNK_END1, OBJ_ALPHA, FLD_ALPHA_NAME, &CVelmorantGridCtrl::CompareText},
    {FLD_TRUNK_END1, OBJ_ALPHA, FLD_ALPHA_ASSIGNMENT, &CVelmorantGridCtrl::CompareText},
    {FLD_TRUNK_END2, 0, 0, &CVelmorantGridCtrl::CompareText},
    {FLD_TRUNK_END2, OBJ_ALPHA, FLD_ALPHA_NAME, &CVelmorantGridCtrl::CompareText},
    {FLD_TRUNK_END2, OBJ_ALPHA, FLD_ALPHA_ASSIGNMENT, &CVelmorantGridCtrl::CompareText},
    {FLD_TRUNK_FIXED_ASSIGN1, 0, 0, &CVelmorantGridCtrl::CompareText},
    {FLD_TRUNK_FIXED_ASSIGN1, OBJ_ALPHA, FLD_ALPHA_NAME, &CVelmorantGridCtrl::CompareText},
    {FLD_TRUNK_FIXED_ASSIGN2, 0, 0, &CVelmorantGridCtrl::CompareText},
    {FLD_TRUNK_FIXED_ASSIGN2, OBJ_ALPHA, FLD_ALPHA_NAME, &CVelmorantGridCtrl::CompareText},
    {FLD_TRUNK_CASCADABLE, 0, 0, &CVelmorantGridCtrl::CompareText},
    {FLD_TRUNK_FIXED, 0, 0, &CVelmorantGridCtrl::CompareText},
}};

struct Side
{
    // May be left empty, as {}; Medians tests it first, since calling an empty std::function
    // throws.
    std::function<void()> setup;
    std::function<void()> run;
};

// The median times of both sides in microseconds, runs taken in turns so that both see the same
// load; setup runs before each timing, untimed.
std::pair<double, double> Medians(const Side& ours, const Side& bare)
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
    for (int i = 0; i < kRuns; ++i) {
        time(ours, a);
        time(bare, b);
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2]};
}

// Sizes the grid before touching any cell, then binds every row below the fixed ones: row
// kFixedRows shows trunk 0, the next row trunk 1. The caller's trunk count must not exceed the
// document's.
void FillGrid(CVelmorantGridCtrl& grid, int trunks)
{
    grid.SetFixedColumnCount(1);
    grid.SetColumnCount(kColumns);
    grid.SetRowCount(CVelmorantGridCtrl::kFixedRows + trunks);
    for (int c = 0; c < kColumns; ++c) {
        const Column& d = kTable[static_cast<std::size_t>(c)];
        grid.SetHeaderText(c, QStringLiteral("Column %1").arg(c));
        grid.SetColumnCompare(c, d.compare);
        for (int r = CVelmorantGridCtrl::kFixedRows; r < grid.GetRowCount(); ++r) {
            CVelmorantGridCell& cell = grid.Cell(r, c);
            // The cell gets a reference to a document field, not a text, which is why the bare
            // side's texts are read back through GetItemText.
            cell.object = CObjSpec(OBJ_TRUNK, r - CVelmorantGridCtrl::kFixedRows, d.field);
            cell.column = CObjSpec(d.columnKind, 0, d.columnField);
        }
    }
}

// repaint() paints before it returns, so the painting falls inside the timed run; update() would
// only queue it for the event loop.
void Repaint(QTableView& view)
{
    view.viewport()->repaint();
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which picks its platform plugin on construction. A platform
    // set by the caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CSettings settings;
    CAppState state;
    CVelmorantDoc doc(state);
    if (!doc.CreateDefaultSetup())
        return 2;
    const int trunks = doc.GetObjectCount(OBJ_TRUNK);

    // The same texts for the bare side, read once.
    std::vector<QString> texts;
    {
        // Lives only in this block, so it is gone before anything is timed. Its texts are stored
        // row after row: trunk 2, column 3 is at 2 * 14 + 3 = 31, the index fillBare computes.
        CVelmorantGridCtrl probe(doc, settings, nullptr);
        FillGrid(probe, trunks);
        for (int r = 1; r < probe.GetRowCount(); ++r)
            for (int c = 0; c < kColumns; ++c)
                texts.push_back(probe.GetItemText(r, c));
    }

    std::unique_ptr<CVelmorantGridCtrl> grid;
    std::unique_ptr<QTableView> bare;
    std::unique_ptr<QStandardItemModel> bareModel;
    // A new grid for every fill run, so that no run meets cells bound by the one before.
    // Processing events here keeps the work of showing the window out of the timing.
    const auto newGrid = [&] {
        grid = std::make_unique<CVelmorantGridCtrl>(doc, settings, nullptr);
        grid->resize(1200, 800);
        grid->show();
        QApplication::processEvents();
    };
    // Replacing the view first deletes the old one while its model still exists; the old model
    // goes only after that.
    const auto newBare = [&] {
        bare = std::make_unique<QTableView>();
        bareModel = std::make_unique<QStandardItemModel>();
        bare->setModel(bareModel.get());
        bare->resize(1200, 800);
        bare->show();
        QApplication::processEvents();
    };
    // setItem hands each item to the model, which deletes it later.
    const auto fillBare = [&] {
        bareModel->setColumnCount(kColumns);
        bareModel->setRowCount(trunks);
        for (int r = 0; r < trunks; ++r)
            for (int c = 0; c < kColumns; ++c)
                bareModel->setItem(r, c,
                                   new QStandardItem(texts[static_cast<std::size_t>(r * kColumns + c)]));
    };

    // Fill: the cells bound and the first paint, against the items made and the first paint.
    const auto [fillOurs, fillBareTime] = Medians({newGrid,
                                                   [&] {
                                                       FillGrid(*grid, trunks);
                                                       Repaint(*grid);
                                                   }},
                                                  {newBare, [&] {
                                                       fillBare();
                                                       Repaint(*bare);
                                                   }});

    // Fresh, filled widgets that the remaining measures share. Nothing is rebuilt between them, so
    // the repaint after the status change sees the rows as the sort left them.
    newGrid();
    FillGrid(*grid, trunks);
    newBare();
    fillBare();
    QApplication::processEvents();
    const auto [paintOurs, paintBare] = Medians({{}, [&] { Repaint(*grid); }}, {{}, [&] { Repaint(*bare); }});

    const int sortCol = 3;
    const auto [sortOurs, sortBare] =
        Medians({{},
                 [&] {
                     grid->OnFixedRowClick(sortCol);
                     Repaint(*grid);
                 }},
                {{}, [&] {
                     std::vector<QString> keys(static_cast<std::size_t>(trunks));
                     // Keys are copied out once, so that the comparisons don't go through the
                     // model.
                     for (int r = 0; r < trunks; ++r)
                         keys[static_cast<std::size_t>(r)] = bareModel->item(r, sortCol)->text();
                     std::vector<int> order(static_cast<std::size_t>(trunks));
                     std::iota(order.begin(), order.end(), 0);
                     // Sorts row numbers, not rows: keys B, A, C give the order 1, 0, 2. From the
                     // second run on the rows are already sorted, yet all are still taken out and
                     // put back.
                     std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                         return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
                     });
                     std::vector<QList<QStandardItem*>> rows(static_cast<std::size_t>(trunks));
                     // Taken from the last row up, so the numbers of the rows still in the model
                     // don't shift. takeRow passes the items to the caller, and appendRow gives
                     // them back.
                     for (int r = trunks - 1; r >= 0; --r)
                         rows[static_cast<std::size_t>(r)] = bareModel->takeRow(r);
                     for (int r : order)
                         bareModel->appendRow(rows[static_cast<std::size_t>(r)]);
                     Repaint(*bare);
                 }});

    // A status hint: every trunk's state changes; the grid shows it on its next paint.
    int round = 0;
    const auto [statusOurs, statusBare] =
        Medians({[&] {
                     ++round;
                     // Trunk 0 goes through 1, 2, 3, 0, and its neighbours run one step ahead of
                     // each other, so each round differs from the last for every trunk. The
                     // changes are made in setup; only the repaint is timed.
                     for (int t = 0; t < trunks; ++t)
                         doc.SetTrunkState(t, static_cast<std::uint8_t>((t + round) % 4));
                 },
                 [&] { Repaint(*grid); }},
                {{}, [&] { Repaint(*bare); }});

    struct Result
    {
        const char* name;
        double ours;
        double bare;
        double goal;
    };
    const std::array<Result, 4> results{{
        {"fill", fillOurs, fillBareTime, 1.0},
        {"full repaint", paintOurs, paintBare, 1.5},
        {"header-click sort", sortOurs, sortBare, 2.0},
        {"refresh after status hint", statusOurs, statusBare, 1.5},
    }};
    bool ok = true;
    for (const Result& r : results) {
        // A bare time of zero gives a ratio of 0, which counts as met.
        const double ratio = r.bare > 0 ? r.ours / r.bare : 0.0;
        const bool pass = ratio <= r.goal;
        // Remembers a miss without leaving the loop, so all four results are printed.
        ok = ok && pass;
        std::printf("%-28s ours %10.1f us  bare %10.1f us  ratio %5.2f  goal <= %.1f  %s\n", r.name, r.ours,
                    r.bare, ratio, r.goal, pass ? "ok" : "EXCEEDED");
    }
    // 1 means a missed goal; 2, returned earlier, means the default setup could not be created.
    return ok ? 0 : 1;
}
