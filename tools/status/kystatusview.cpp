/*
 * Polls the link for port status and error counters and repaints the grid columns that each answer
 * touches. The timers start in OnInitialUpdate and call RequestStatus and RequestErrors, which ask
 * MayRequest before sending. Answers do not return to the caller: they arrive later as a message
 * type in OnUpdate's hint. Menu choices are posted as commands, and the two clear commands are
 * handled in OnCmdMsg.
 */
#include "tools/status/kystatusview.h"

#include "link/datamgr.h"
#include "link/msgtypes.h"
#include "model/fieldids.h"
#include "model/objspec.h"
#include "platform/appstate.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "shell/appservices.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <array>

namespace {

// The four counters are taken as consecutive field ids. The assertion stops the build if the last
// id of the range is no longer three past the first.
constexpr int kFieldErrorsTo = FLD_ICOM_COMM_ERRORS;
constexpr int kFieldBerTo = FLD_ICOM_COMM_ERRORS + 1;
constexpr int kFieldErrorsFrom = FLD_ICOM_COMM_ERRORS + 2;
constexpr int kFieldBerFrom = FLD_ICOM_COMM_ERRORS_LAST;
static_assert(kFieldBerFrom == kFieldErrorsFrom + 1);

constexpr std::uint32_t kBorders = GCB_RIGHT | GCB_BOTTOM;

// The order matters: OnUpdate repaints column 1 for a status answer and columns 2 and up for an
// error answer. Names and status sort as text, the counters as numbers.
const std::array<GridColumnDesc, CKYStatusView::kColumns> kColumnTable{{
    {IDS_KYSTATUS_COL_KEYVARO, kBorders, OBJ_CONTROLLER, FLD_OBJECT, 0, 0, GridCellClass::Default,
     &CVelmorantGridCtrl::CompareText},
    {IDS_STATUS, kBorders, OBJ_CONTROLLER, FLD_ICOM_STATUS, 0, 0, GridCellClass::Default,
     &CVelmorantGridCtrl::CompareText},
    {IDS_COLUMN_ERRORS_TO, kBorders, OBJ_CONTROLLER, kFieldErrorsTo, 0, 0, GridCellClass::Default,
     &CVelmorantGridCtrl::CompareNumber},
    {IDS_COLUMN_BER_TO, kBorders, OBJ_CONTROLLER, kFieldBerTo, 0, 0, GridCellClass::Default,
     &CVelmorantGridCtrl::CompareNumber},
    {IDS_COLUMN_ERRORS_FROM, kBorders, OBJ_CONTROLLER, kFieldErrorsFrom, 0, 0, GridCellClass::Default,
     &CVelmorantGridCtrl::CompareNumber},
    {IDS_COLUMN_BER_FROM, kBorders, OBJ_CONTROLLER, kFieldBerFrom, 0, 0, GridCellClass::Default,
     &CVelmorantGridCtrl::CompareNumber},
}};

} // namespace

CKYStatusView::CKYStatusView(const ScreenViewArgs& args)
    : CVelmorantGridView(args), m_dataMgr(args.dataMgr), m_commands(args.commands)
{
    setObjectName(QStringLiteral("keyvaroStatusView"));
    SetColumnWidthValueName(QStringLiteral("KeyvaroStatusColumnWidths"));
    // Each timer has its own handler: the ids of stopped timers may be alike.
    connect(&m_statusTimer, &CWndTimer::ticked, this, [this] { RequestStatus(); });
    connect(&m_errorsTimer, &CWndTimer::ticked, this, [this] { RequestErrors(); });
}

// Stopped before the members are destroyed, so no tick can reach a view that is half gone.
CKYStatusView::~CKYStatusView()
{
    m_statusTimer.Stop();
    m_errorsTimer.Stop();
}

std::unique_ptr<QWidget> CKYStatusView::Create(const ScreenViewArgs& args)
{
    return std::make_unique<CKYStatusView>(args);
}

// The base class finishes its first update before the timers can bring in requests and repaints.
void CKYStatusView::OnInitialUpdate()
{
    CVelmorantGridView::OnInitialUpdate();
    m_statusTimer.Start(kStatusIntervalMs);
    m_errorsTimer.Start(kErrorsIntervalMs);
}

void CKYStatusView::FillGrid()
{
    FillFromColumnTable(kColumnTable, kRows);
}

// The base class sees each hint first, once there is a grid.
void CKYStatusView::OnUpdate(QObject* sender, int hint, qint64 value)
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return;
    CVelmorantGridView::OnUpdate(sender, hint, value);
    // A message type fits in the low 16 bits. A hint with a higher bit set, such as 0x10000 or a
    // negative number, is something else and ends here.
    if ((hint & ~0xFFFF) != 0)
        return;
    switch (static_cast<std::uint32_t>(hint)) {
    case MT_GET_PORT_STATUS:
        grid->RedrawColumn(1);
        break;
    case MT_GET_PORT_ERRORS:
        for (int col = 2; col < grid->GetColumnCount(); ++col)
            grid->RedrawColumn(col);
        break;
    case MT_CLEAR_PORT_ERRORS:
        // The counters just cleared are shown at once, not at the next tick.
        RequestErrors();
        break;
    default:
        break;
    }
}

// The one gate for timer ticks, Refresh and the request after a clear. A refused request is
// dropped, not queued; the next tick asks again.
bool CKYStatusView::MayRequest() const
{
    return m_dataMgr.AppState().GetMode() == MODE_ONLINE && !m_dataMgr.IsUploadProgressRunning();
}

void CKYStatusView::RequestStatus()
{
    if (MayRequest())
        m_dataMgr.RequestPortStatus2();
}

void CKYStatusView::RequestErrors()
{
    if (!MayRequest())
        return;
    // The counters take two requests, where the status takes one.
    m_dataMgr.RequestPortErrors0();
    m_dataMgr.RequestPortErrors2();
}

void CKYStatusView::Refresh()
{
    RequestStatus();
    RequestErrors();
}

// Names the same two clear commands that OnCmdMsg handles; a command added to one must be added to
// the other.
bool CKYStatusView::HasCmdHandler(unsigned int nID)
{
    return nID == ID_DIAGNOSTICS_CLEAR_ERRORS || nID == ID_DIAGNOSTICS_CLEAR_STANDBY_ERRORS ||
           CVelmorantGridView::HasCmdHandler(nID);
}

// True means the command was handled. The menu's version command has no case here and goes to the
// base class.
bool CKYStatusView::OnCmdMsg(unsigned int nID)
{
    switch (nID) {
    case ID_DIAGNOSTICS_CLEAR_ERRORS:
        m_dataMgr.RequestClearPortErrors0();
        return true;
    case ID_DIAGNOSTICS_CLEAR_STANDBY_ERRORS:
        m_dataMgr.RequestClearPortErrors2();
        return true;
    default:
        return CVelmorantGridView::OnCmdMsg(nID);
    }
}

// The caller owns the menu although the view is its parent: deleting it first removes it from the
// view's children, so it is not deleted twice.
std::unique_ptr<QMenu> CKYStatusView::MakeContextMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    auto add = [&](unsigned int nID, unsigned int nText) {
        QAction* action = menu->addAction(vm::LoadString(nText));
        action->setData(nID);
    };
    add(ID_DIAGNOSTICS_CLEAR_ERRORS, IDS_KYSTATUS_CLEAR_ACTIVE);
    add(ID_DIAGNOSTICS_CLEAR_STANDBY_ERRORS, IDS_KYSTATUS_CLEAR_STANDBY);
    menu->addSeparator();
    add(ID_DIAGNOSTICS_VERSION, IDS_KYSTATUS_VIEW_VERSION);
    return menu;
}

void CKYStatusView::OnGridContextMenu(const GridCellId& cell, const QPoint& globalPos)
{
    Q_UNUSED(cell);
    // Outside the main window (a print preview) the commands would have no one to run them.
    if (!qobject_cast<QMainWindow*>(window()))
        return;
    const std::unique_ptr<QMenu> menu = MakeContextMenu();
    // The chosen command runs through the command gate, which decides whether it may.
    if (QAction* chosen = menu->exec(globalPos))
        m_commands.PostCommand(chosen->data().toUInt());
}
