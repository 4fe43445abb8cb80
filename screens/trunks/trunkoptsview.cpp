/*
 * Fills a grid with titles in column 0 and values in column 1 from a constant option table, each
 * value cell bound to one field of options object 0. A timer started at the initial update calls
 * Refresh, which requests the trunk options. Hints arriving in OnUpdate then repaint the values or
 * set the read-only state again. FillGrid ends by sending itself the refresh hint, so newly made
 * cells get that state as well.
 */
#include "screens/trunks/trunkoptsview.h"

#include "link/datamgr.h"
#include "link/msgtypes.h"
#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "platform/stringtable.h"

#include <QHeaderView>
#include <array>

namespace {

// The order here is the order of the grid rows, and OnHelpHitTest derives help ids from row
// numbers, so moving or inserting an entry shifts the help topics after it. The title id of the
// time-out entry is not used as it stands: FillGrid puts in the one from TimeoutTitleId.
constexpr std::array<GridColumnDesc, 4> kSupervisedOptions{{
    {IDS_ROW_TIMEOUT_MIN, 0, OBJ_OPTIONS, FLD_ALLOC_TIMEOUT, 0, 0, GridCellClass::Default, nullptr},
    {IDS_ROW_AUTO_CLEAR, 0, OBJ_OPTIONS, FLD_AUTO_CLEAR_ALLOCATIONS, 0, 0, GridCellClass::Bool, nullptr},
    {IDS_ROW_DYNAMIC_MODE, 0, OBJ_OPTIONS, FLD_DYNAMIC_ALLOCATION, 0, 0, GridCellClass::Bool, nullptr},
    {IDS_ROW_WAIT_FOR_TALK, 0, OBJ_OPTIONS, FLD_WAIT_FOR_TALK_KEY, 0, 0, GridCellClass::Bool, nullptr},
}};

constexpr std::array<GridColumnDesc, 1> kTimeoutOnly{{
    {IDS_ROW_TIMEOUT_SEC, 0, OBJ_OPTIONS, FLD_ALLOC_TIMEOUT, 0, 0, GridCellClass::Default, nullptr},
}};

// FillGrid stores this as the column object of the value cells, and ApplyDynamicAllocation looks
// cells up with it; both must use the same one.
const CObjSpec kNoColumn(0, 0, FLD_OBJECT);

} // namespace

CTrunkOptsView::CTrunkOptsView(const ScreenViewArgs& args) : CVelmorantGridView(args), m_dataMgr(args.dataMgr)
{
    setObjectName(QStringLiteral("trunkOptsView"));
    SetColumnWidthValueName(QStringLiteral("TrunkOptionColumnWidths"));
    connect(&m_refreshTimer, &CWndTimer::ticked, this, [this](unsigned int, qint32) { Refresh(); });
}

CTrunkOptsView::~CTrunkOptsView()
{
    // A tick calls Refresh on this object, so the timer is stopped before destruction goes on.
    m_refreshTimer.Stop();
}

std::unique_ptr<QWidget> CTrunkOptsView::Create(const ScreenViewArgs& args)
{
    return std::make_unique<CTrunkOptsView>(args);
}

std::span<const GridColumnDesc> CTrunkOptsView::OptionTable(bool bTksupvSupport)
{
    if (bTksupvSupport)
        return kSupervisedOptions;
    return kTimeoutOnly;
}

// Without supervision the other two arguments have no effect. With it, both must be true to give
// seconds: capability true and setting false still gives minutes.
unsigned int CTrunkOptsView::TimeoutTitleId(bool bTksupvSupport, bool bMinSecTimeout, bool bAllocInSeconds)
{
    if (!bTksupvSupport)
        return IDS_ROW_TIMEOUT_SEC;
    return bMinSecTimeout && bAllocInSeconds ? IDS_ROW_TIMEOUT_SEC : IDS_ROW_TIMEOUT_MIN;
}

void CTrunkOptsView::OnInitialUpdate()
{
    CVelmorantGridView::OnInitialUpdate();
    m_refreshTimer.Start(kRefreshMs);
}

// A tick that comes offline or during an upload is only skipped. The timer keeps running, so
// polling resumes by itself at a later tick.
void CTrunkOptsView::Refresh()
{
    if (m_dataMgr.AppState().GetMode() != MODE_ONLINE || m_dataMgr.IsUploadProgressRunning())
        return;
    m_dataMgr.RequestTrunkOptions();
}

void CTrunkOptsView::FillGrid()
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return;
    grid->SetHeaderSort(false);
    grid->SetFixedColumnCount(1);

    const CKeyvaroConfig& config = theKeyvaroConfig();
    const bool bTksupv = config.HasFlag(CKeyvaroConfig::TksupvSupport);
    const std::span<const GridColumnDesc> table = OptionTable(bTksupv);
    // The title is chosen here, per fill: the table itself stays as it is.
    const unsigned int timeoutTitle = TimeoutTitleId(
        bTksupv, config.HasCapability(CKeyvaroConfig::MinSecTimeout), Settings().AllocInSeconds);

    const int nOptions = static_cast<int>(table.size());
    grid->SetColumnCount(2);
    grid->SetRowCount(CVelmorantGridCtrl::kFixedRows + nOptions);
    grid->SetHeaderText(0, vm::LoadString(IDS_COLUMN_OPTION));
    grid->SetHeaderText(1, vm::LoadString(IDS_COLUMN_VALUE));
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);

    for (int r = CVelmorantGridCtrl::kFixedRows; r < grid->GetRowCount(); ++r) {
        // Table entry 0 belongs to the first row after the fixed ones, hence the subtraction.
        const GridColumnDesc& d = table[static_cast<std::size_t>(r - CVelmorantGridCtrl::kFixedRows)];
        CVelmorantGridCell& title = grid->Cell(r, 0);
        // Starting from a default cell keeps anything from an earlier fill out of the new one.
        title = CVelmorantGridCell{};
        title.label = vm::LoadString(d.objectField == FLD_ALLOC_TIMEOUT ? timeoutTitle : d.titleId);

        CVelmorantGridCell& value = grid->Cell(r, 1);
        value = CVelmorantGridCell{};
        value.cls = d.cellClass;
        value.readOnly = IsReadOnlyField(d.objectField) || IsReadOnly();
        value.object = CObjSpec(d.objectKind, 0, d.objectField);
        value.column = kNoColumn;
        value.borders = 0;
        value.centred = true;
        if (d.objectField == FLD_ALLOC_TIMEOUT) {
            value.numeric = true;
            value.hexadecimal = false;
        }
    }

    // Measured in the font the cells are drawn in, which the style settles only when polished.
    grid->ensurePolished();
    for (int c = 0; c < grid->GetColumnCount(); ++c)
        grid->AutoSizeColumn(c);
    grid->resizeRowsToContents();
    // Runs ApplyDynamicAllocation through OnUpdate; without it the time-out and auto-clear cells
    // would keep the read-only state set in the loop, whatever the allocation mode.
    OnUpdate(this, HINT_REFRESH, 0);
}

// Needs an existing grid, which OnUpdate has checked before calling. With the one-row table the
// auto-clear field has no cell, so its lookup is expected to fail and is passed over.
void CTrunkOptsView::ApplyDynamicAllocation()
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    const bool bDynamic = GetDocument().GetDynamicAllocationMode() != 0;
    for (const int field : {FLD_ALLOC_TIMEOUT, FLD_AUTO_CLEAR_ALLOCATIONS}) {
        const GridCellId cell = grid->FindCell(CObjSpec(OBJ_OPTIONS, 0, field), kNoColumn);
        if (cell.IsValid())
            grid->Cell(cell.row, cell.col).readOnly = bDynamic;
    }
    grid->RedrawColumn(1);
}

void CTrunkOptsView::OnUpdate(QObject* sender, int hint, qint64 value)
{
    if (!GetGridCtrl())
        return;
    // This hint is not handed on to the base class. Refresh requests the options at once, rather
    // than up to five seconds later at the next tick.
    if (hint == HINT_REBUILD) {
        RebuildGrid();
        Refresh();
        return;
    }
    CVelmorantGridView::OnUpdate(sender, hint, value);
    switch (hint) {
    case HINT_REFRESH:
    case HINT_OPTIONS_2:
        ApplyDynamicAllocation();
        break;
    // For these hints the value column is repainted here, but the read-only state is left alone.
    case static_cast<int>(MT_GET_OPTIONS_0):
    case static_cast<int>(MT_GET_OPTIONS_0_EXT):
    case static_cast<int>(MT_GET_OPTIONS_1):
    case static_cast<int>(MT_GET_OPTIONS_3):
        GetGridCtrl()->RedrawColumn(1);
        break;
    default:
        break;
    }
}

void CTrunkOptsView::ClearAllChanges()
{
    GetDocument().ClearModified(OBJ_OPTIONS);
}

bool CTrunkOptsView::CanCancelChanges() const
{
    // Index 0 is a valid find, so only a negative result means that nothing is modified.
    return GetDocument().FindFirstModifiedOptions() >= 0;
}

// Combines the screen's id with the grid row, the header counting as row 0. The shift is done in
// 32 bits, so 0x28017 becomes 0x80170000 and row 1 yields 0x80170002. A point on neither the
// header nor a valid cell gets the plain screen id.
quint32 CTrunkOptsView::OnHelpHitTest(const QPoint& pos) const
{
    const CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return kHelpId;
    const QPoint local = grid->mapFrom(this, pos);
    const QHeaderView* header = grid->horizontalHeader();
    int row = -1;
    if (header->isVisible() && header->geometry().contains(local)) {
        row = 0;
    } else {
        // indexAt expects viewport coordinates, while the header test above works in those of the
        // grid, hence the second mapping.
        const GridCellId cell = grid->CellOf(grid->indexAt(grid->viewport()->mapFrom(grid, local)));
        if (grid->IsValid(cell))
            row = cell.row;
    }
    if (row < 0)
        return kHelpId;
    // One help topic per option row.
    return (kHelpId << 16) + static_cast<quint32>(row) + 1u;
}
