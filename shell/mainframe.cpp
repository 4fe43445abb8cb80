/*
 * Runs the main window: it builds the bars and two nested splitters, fills the inner splitter with
 * the filter and main panes of the current screen, and carries out or passes on menu commands.
 * Small adapter objects let the command gate, its router and the data manager call back into the
 * frame; the constructor registers them and the destructor withdraws them before the panes are
 * deleted. A change of screen goes through ReplacePanes, whether or not it is to be remembered in
 * the history. The contexts kept for each screen, the histories and the navigation pane's width
 * and visibility are shared by the methods.
 */
#include "shell/mainframe.h"

#include "link/datamgr.h"
#include "model/hints.h"
#include "model/velmorantdoc.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/commandgate.h"
#include "platform/ui/commands.h"
#include "platform/ui/commandset.h"
#include "platform/ui/help.h"
#include "platform/ui/velmorantsplitterwnd.h"
#include "shell/config/preferencessheet.h"
#include "shell/frame_misc.h"
#include "shell/nav/velmorantnavview.h"
#include "shell/screenview.h"
#include "shell/statusbar.h"
#include "shell/uimessages.h"
#include "shell/velmorantapp.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>
#include <algorithm>
#include <initializer_list>

namespace {

const QString kNavBarsSection = QStringLiteral("Windows\\NavBars");

// A kind serves as an index into m_contexts, so GetContext and SwitchScreen ask this first; a
// negative kind would become a huge index in the cast to size_t.
bool IsScreenKind(int kind)
{
    return kind >= 0 && kind < NUM_VIEWS;
}

} // namespace

// The screen's place in the routing chain: its panes in order, the filter pane above the main view,
// as the splitter offers a command to each of its panes in turn.
class CMainFrame::CActiveViewTarget final : public QObject, public ICmdTarget
{
public:
    explicit CActiveViewTarget(CMainFrame& frame) : m_frame(frame) {}

    bool OnCmdMsg(unsigned int nID) override
    {
        return AnyPane([nID](ICmdTarget& target) { return target.OnCmdMsg(nID); });
    }

    bool HasCmdHandler(unsigned int nID) override
    {
        return AnyPane([nID](ICmdTarget& target) { return target.HasCmdHandler(nID); });
    }

    bool OnUpdateCmdUI(CCmdUI& ui) override
    {
        return AnyPane([&ui](ICmdTarget& target) { return target.OnUpdateCmdUI(ui); });
    }

private:
    // The first pane that takes the command, the filter pane first.
    template <typename Ask> bool AnyPane(Ask ask) const
    {
        // The cast gives null both for a pane that is not there and for one that takes no
        // commands, and either is passed over. The loop stops at the first pane that says yes, so
        // the main view is not asked about a command the filter pane took.
        for (QWidget* pane : {m_frame.GetFilterView(), m_frame.GetMainView()}) {
            if (auto* target = dynamic_cast<ICmdTarget*>(pane); target && ask(*target))
                return true;
        }
        return false;
    }

    CMainFrame& m_frame;
};

// What the command gate asks of the frame: its histories and its active view.
class CMainFrame::CGateFrame final : public ICommandGateFrame
{
public:
    explicit CGateFrame(const CMainFrame& frame) : m_frame(frame) {}

    bool CanUndo() const override { return m_frame.m_history.CanUndo(); }
    bool CanRedo() const override { return m_frame.m_history.CanRedo(); }
    bool CanGoBack() const override { return m_frame.m_history.CanGoBack(); }
    bool CanGoForward() const override { return m_frame.m_history.CanGoForward(); }
    bool CanCancelChanges() override { return m_frame.CanCancelChanges(); }

private:
    const CMainFrame& m_frame;
};

// What the data manager's reply handlers ask of the frame.
class CMainFrame::CReplyShell final : public IReplyShell
{
public:
    explicit CReplyShell(CMainFrame& frame) : m_frame(frame) {}

    bool AskControlRetry() override { return m_frame.AskControlRetry(); }
    void UpdateTitle(const QString& text) override { m_frame.UpdateTitle(text); }
    void RefreshCommunicationStatus() override { m_frame.RefreshCommunicationStatus(); }
    bool WriteLogRecord(const QString& record) override { return m_frame.WriteLogRecord(record); }
    void OnSetupRebuilt() override { m_frame.OnSetupRebuilt(); }

private:
    CMainFrame& m_frame;
};

CMainFrame::CMainFrame(const FrameServices& services, const ScreenTable& screens, QWidget* parent)
    : QMainWindow(parent), m_app(services.app), m_commands(services.commands), m_gate(services.gate),
      m_doc(services.doc), m_dataMgr(services.app.DataMgr()), m_screens(screens),
      m_strFileTitle(vm::LoadString(IDS_UNTITLED)), m_pViewTarget(std::make_unique<CActiveViewTarget>(*this)),
      m_pGateFrame(std::make_unique<CGateFrame>(*this)), m_pReplyShell(std::make_unique<CReplyShell>(*this)),
      m_pMisc(std::make_unique<CFrameMisc>(*this))
{
    setObjectName(QStringLiteral("MainFrame"));
    setAcceptDrops(true);
    // The contexts are filled before OnCreateClient shows the first screen, because its views are
    // handed the frame and can ask for their context at once.
    for (int kind = 0; kind < NUM_VIEWS; ++kind)
        m_contexts[static_cast<std::size_t>(kind)] = InitialScreenContext(kind);

    // The adapters and the frame are registered before any pane is built, so a view that uses the
    // gate or the data manager while it is being created finds them in place. Whatever is
    // registered here has to be withdrawn in the destructor.
    m_gate.Router().SetTarget(CmdRoute::View, m_pViewTarget.get());
    m_gate.Router().SetTarget(CmdRoute::Frame, this);
    m_app.SetGateFrame(m_pGateFrame.get());
    m_app.Services().SetFrameCommandPoster(this);
    CLinkNotices& notices = m_app.LinkEvents();
    connect(&notices, &CLinkNotices::linkEvent, this, &CMainFrame::OnLinkMessage);
    connect(&notices, &CLinkNotices::refusedMessageAsked, this, &CMainFrame::OnRefusedQuestion);
    m_dataMgr.SetReplyShell(m_pReplyShell.get());

    OnCreate();
    OnCreateClient();
    UpdateTitle(m_strFileTitle);
}

// Undoes the constructor's registrations in reverse order, after stopping the timer, so that the
// gate, the link's notices and the data manager no longer reach the frame while its panes are
// being deleted.
CMainFrame::~CMainFrame()
{
    m_pollTimer.Stop();
    m_dataMgr.SetReplyShell(nullptr);
    disconnect(&m_app.LinkEvents(), nullptr, this, nullptr);
    m_app.Services().SetFrameCommandPoster(nullptr);
    m_app.SetGateFrame(nullptr);
    m_gate.Router().ClearTarget(CmdRoute::Frame);
    m_gate.Router().ClearTarget(CmdRoute::View);
    // The views go while the contexts and histories they may use on their way out still exist.
    m_pMainView = nullptr;
    m_pFilterView = nullptr;
    // Deleting the outer splitter deletes the navigation pane, the inner splitter and both views
    // as its Qt children. Left to the base class, this would happen only after the frame's own
    // members are gone.
    delete takeCentralWidget();
}

// --- Creation ----------------------------------------------------------------------------------------

void CMainFrame::OnCreate()
{
    m_pToolBar = new QToolBar(tr("Toolbar"), this);
    m_pToolBar->setObjectName(QStringLiteral("ToolBar128"));
    m_pToolBar->setIconSize(QSize(16, 16));
    m_pToolBar->setMinimumHeight(30);
    m_commands.BuildToolBar(*m_pToolBar);
    addToolBar(Qt::TopToolBarArea, m_pToolBar);
    // The menus before the status bar: they need no fonts, and the status bar's panes are
    // measured in the font system that the splash may still be loading at start-up.
    RebuildMenu();
    m_commands.AddShortcutsTo(*this);

    m_pStatusBar = new CZdrStatusBar(this);
    setStatusBar(m_pStatusBar);

    // What context help opens for the window and its bars; the panes' views may give their own.
    SetWindowHelpId(*this, DialogHelpId(IDR_MAINFRAME));
    SetWindowHelpId(*m_pToolBar, DialogHelpId(IDW_TOOLBAR));
    SetWindowHelpId(*m_pStatusBar, DialogHelpId(IDW_STATUS_BAR));
    m_pContextHelp =
        new CContextHelpMode(*this, [this](quint32 helpId) { m_app.WinHelp(helpId, HelpCommand::Context); });

    RestoreBarState();
    connect(&m_pollTimer, &CWndTimer::ticked, this, &CMainFrame::OnTimer);
    m_pollTimer.Start(kPollInterval);

    // The dispatcher signals aboutToBlock when the thread has run out of events and is about to
    // wait, so the indicators are brought up to date and a deferred close is carried out at idle
    // time, not in the middle of a handler.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CMainFrame::UpdateIndicators);
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CMainFrame::RunDeferredClose);
    }
    // Sets the indicators once now, without waiting for the first idle moment.
    UpdateIndicators();
}

void CMainFrame::OnCreateClient()
{
    // The splitters are made without a parent: addWidget puts the panes and the inner splitter
    // under them, and setCentralWidget gives the outer one to the frame.
    m_pOuterSplitter = new CVelmorantSplitterWnd(Qt::Horizontal);
    m_pOuterSplitter->setObjectName(QStringLiteral("OuterSplitter"));
    auto* pNavBar = new CVelmorantNavView(m_doc, m_app.Settings(), &m_gate);
    // The main view is looked up when the focus is handed over, not now: none exists yet, and
    // ReplacePanes puts in another one with each screen.
    pNavBar->SetFocusTarget([this] {
        if (m_pMainView)
            m_pMainView->setFocus();
    });
    m_pNavPane = pNavBar;
    m_pNavPane->setObjectName(QStringLiteral("NavigationPane"));
    SetWindowHelpId(*m_pNavPane, DialogHelpId(IDW_NAVIGATION_BAR));
    m_pInnerSplitter = new CVelmorantSplitterWnd(Qt::Vertical);
    m_pInnerSplitter->setObjectName(QStringLiteral("InnerSplitter"));
    m_pOuterSplitter->addWidget(m_pNavPane);
    m_pOuterSplitter->addWidget(m_pInnerSplitter);
    // The navigation pane keeps its width when the window is resized.
    m_pOuterSplitter->setStretchFactor(0, 0);
    m_pOuterSplitter->setStretchFactor(1, 1);
    m_pOuterSplitter->SetTrackable(true);
    m_pOuterSplitter->SetDblClickToggles(true);
    // The splitter's requests take the same way through the gate as other posted commands, instead
    // of changing the pane directly.
    connect(m_pOuterSplitter, &CVelmorantSplitterWnd::CommandRequested, this,
            [this](unsigned int nID) { m_gate.PostCommand(nID); });
    setCentralWidget(m_pOuterSplitter);

    ApplyNavBarWidth(GetNavBarWidth());
    // ToggleNavigationBar puts m_bNavVisible into effect and does not flip it, so the stored value
    // has to be copied in first.
    m_bNavVisible = m_app.Settings().NavBarVisible;
    ToggleNavigationBar();

    ShowScreen(m_nCurrentScreen, true);
}

// Checks the stored window edges and gives the rectangle to open with, or nothing, on which
// ShowFrame opens the window maximised. The edges come as top, bottom, left, right, which is the
// order ShowFrame passes them in; all four are plain ints, so the compiler would not notice a
// swap.
std::optional<QRect> CMainFrame::SavedWindowRect(int top, int bottom, int left, int right)
{
    // In 64 bits, so that values near the ends of the int range cannot overflow the checks.
    const qint64 t = top;
    const qint64 b = bottom;
    const qint64 l = left;
    const qint64 r = right;
    // Each side must be more than 100 long: top 50 with bottom 150 is refused, with bottom 151 it
    // passes. A negative left or top is refused as well.
    if (t < 0 || b <= t + 100 || l < 0 || r <= l + 100)
        return std::nullopt;
    // A window larger than every screen only costs memory (its backing store) and cannot be
    // shown; it opens maximised instead.
    qint64 maxWidth = 0;
    // Without any screen both limits stay 0, and every rectangle is refused by the size check.
    qint64 maxHeight = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        maxWidth = std::max<qint64>(maxWidth, screen->availableGeometry().width());
        maxHeight = std::max<qint64>(maxHeight, screen->availableGeometry().height());
    }
    if (r - l > maxWidth || b - t > maxHeight)
        return std::nullopt;
    // Both sizes are now bounded by a screen's, so the casts back to int keep their values.
    const QRect rect(left, top, static_cast<int>(r - l), static_cast<int>(b - t));
    // One screen alone has to show at least kMinVisiblePart of the window in both directions;
    // strips on two screens do not add up. A window saved on a screen that has since been
    // unplugged is refused here unless enough of it lies on another.
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect shown = rect.intersected(screen->availableGeometry());
        if (shown.width() >= kMinVisiblePart && shown.height() >= kMinVisiblePart)
            return rect;
    }
    return std::nullopt;
}

QRect CMainFrame::DefaultNormalRect()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect available = screen->availableGeometry();
    // Three quarters of the available area, centred: 1920 by 1040 gives 1440 by 780. Without a
    // screen the result is the invalid rectangle returned above.
    QRect rect(0, 0, available.width() * 3 / 4, available.height() * 3 / 4);
    rect.moveCenter(available.center());
    return rect;
}

QRect CMainFrame::GetNormalRect() const
{
    // A window that had no usable saved rectangle and has been shown only maximised has no normal
    // size yet, so the default is given in its place.
    return m_rectNormal.isValid() ? m_rectNormal : DefaultNormalRect();
}

void CMainFrame::ShowFrame()
{
    const CSettings& settings = m_app.Settings();
    const std::optional<QRect> rect =
        SavedWindowRect(settings.Top, settings.Bottom, settings.Left, settings.Right);
    if (rect) {
        // Set even when the window is about to open maximised, so that restoring it leads back to
        // this rectangle. It is noted in m_rectNormal by hand because TrackNormalRect ignores a
        // maximised window.
        setGeometry(*rect);
        m_rectNormal = *rect;
    }
    if (rect && !settings.Maximized)
        show();
    else
        showMaximized();
}

bool CMainFrame::CloseWithoutQuestions()
{
    // close() delivers the close event before it returns, so the flag covers this one attempt and
    // is down again even when the window stays open.
    m_bCloseWithoutQuestions = true;
    const bool bClosed = close();
    m_bCloseWithoutQuestions = false;
    return bClosed;
}

void CMainFrame::TrackNormalRect()
{
    // Only a window shown at its own size tells its normal rectangle; a maximised one would
    // otherwise report the geometry Qt gives a window never shown normal.
    if (isVisible() && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        m_rectNormal = geometry();
}

void CMainFrame::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    TrackNormalRect();
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    TrackNormalRect();
}

void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_bNavLaidOut) {
        // Sizes given before the first layout only weigh the panes; now they can be exact.
        m_bNavLaidOut = true;
        if (m_bNavVisible)
            ApplyNavBarWidth(m_nNavWidth);
    }
}

// --- Screens -----------------------------------------------------------------------------------------

CContext* CMainFrame::GetContext(int kind)
{
    // The pointer leads into the frame's own array: it is not to be deleted, and it ends with the
    // frame. An unknown kind gives null.
    return IsScreenKind(kind) ? &m_contexts[static_cast<std::size_t>(kind)] : nullptr;
}

IScreenView* CMainFrame::GetActiveView() const
{
    // Null when there is no main pane or it is no IScreenView, so callers test the result before
    // they use it.
    return dynamic_cast<IScreenView*>(m_pMainView.data());
}

void CMainFrame::SwitchScreen(int kind)
{
    if (!IsScreenKind(kind))
        return;
    // The context being left is recorded before the panes change, while m_nCurrentScreen still
    // names it. Switching to the screen already shown adds no entry.
    if (IsScreenKind(m_nCurrentScreen) && kind != m_nCurrentScreen)
        m_history.PushHistory(m_contexts[static_cast<std::size_t>(m_nCurrentScreen)]);
    ReplacePanes(kind, false);
}

// Unlike SwitchScreen, this records nothing in the history. With bForce even the screen already
// shown gets new panes.
void CMainFrame::ShowScreen(int kind, bool bForce)
{
    ReplacePanes(kind, bForce);
}

void CMainFrame::PushHistory(const CContext& context)
{
    m_history.PushHistory(context);
}

void CMainFrame::RefreshViews()
{
    Q_EMIT m_doc.UpdateAllViews(nullptr, HINT_REFRESH, 0);
    Q_EMIT m_doc.UpdateAllViews(nullptr, HINT_SELECTION, 0);
}

// Puts both panes of a screen in place of the present ones. The order is fixed: settle the leaving
// view, create both new views, then exchange and initialise the filter pane, then the main pane,
// and give the focus to the latter.
void CMainFrame::ReplacePanes(int kind, bool bForce)
{
    const ScreenDesc* desc = FindScreen(m_screens, kind);
    if (!desc)
        return;
    // The screen is already up: its views are refreshed in place, which spares building new ones
    // and leaves an edit in progress to them.
    if (kind == m_nCurrentScreen && !bForce && m_pMainView) {
        RefreshViews();
        return;
    }

    // The value being typed into a cell is taken, not lost, and the leaving view settles its own
    // pending work.
    if (IScreenView* leaving = GetActiveView()) {
        leaving->EndInPlaceEdit();
        leaving->OnViewLeaving();
    }

    const ScreenViewArgs args{*this, m_doc, *this, m_dataMgr, m_app.Settings(), kind};
    // Both views are created before anything is exchanged. If either is missing, the old panes and
    // m_nCurrentScreen stay as they are, and the view that was made is deleted by its unique_ptr.
    std::unique_ptr<QWidget> filter = desc->createFilterView(args);
    std::unique_ptr<QWidget> main = desc->createMainView(args);
    if (!filter || !main)
        return;

    // Changed before the views get their initial update, so that whatever they ask of the frame
    // then is answered for the new screen.
    m_nCurrentScreen = kind;
    if (auto* filterView = dynamic_cast<IFilterScreenView*>(filter.get()))
        filterView->SetCaption(vm::LoadString(desc->titleId));
    // The pane is in the splitter and known to the frame before its OnInitialUpdate runs. The
    // filter pane has finished its update before the new main view goes in.
    m_pFilterView = PutPane(0, std::move(filter));
    if (auto* view = dynamic_cast<IScreenView*>(m_pFilterView.data()))
        view->OnInitialUpdate();

    m_pMainView = PutPane(1, std::move(main));
    if (IScreenView* view = GetActiveView())
        view->OnInitialUpdate();
    if (m_pMainView)
        m_pMainView->setFocus();
}

QWidget* CMainFrame::PutPane(int index, std::unique_ptr<QWidget> pView)
{
    // The splitter owns the view from here on.
    QWidget* view = pView.release();
    if (index == 0)
        view->setFixedHeight(GetFilterHeight());
    // For the first screen the inner splitter is empty, so index 0 and then index 1 are inserted.
    // Later screens find two panes and replace the one at their index. The filter pane must
    // therefore go in before the main pane.
    if (index < m_pInnerSplitter->count())
        m_pInnerSplitter->ReplaceView(index, view);
    else
        m_pInnerSplitter->insertWidget(index, view);
    // Only the main pane takes up a change of the window's height.
    m_pInnerSplitter->setStretchFactor(index, index == 0 ? 0 : 1);
    return view;
}

int CMainFrame::GetFilterHeight() const
{
    // Taken from the menu bar, so the filter pane grows with the menu font: a bar 20 pixels high
    // gives 24.
    return menuBar()->sizeHint().height() + 4;
}

// --- Navigation pane ---------------------------------------------------------------------------------

int CMainFrame::GetNavBarWidth() const
{
    // The default is also the lower limit: a smaller stored width is raised to it, a larger one is
    // kept.
    return std::max(m_app.Settings().NavBarWidth, kDefaultNavBarWidth);
}

int CMainFrame::GetNavPaneWidth() const
{
    if (m_pNavPane->isHidden())
        return 0;
    // Until the first show the splitter's sizes are only weights, so the width last asked for is
    // given instead. A hidden pane counts as 0.
    return m_bNavLaidOut ? m_pOuterSplitter->sizes().value(0) : m_nNavWidth;
}

void CMainFrame::ApplyNavBarWidth(int width)
{
    m_nNavWidth = width;
    // With a splitter 1000 wide, a handle of 5 and a width of 200, the screen gets 795. Before the
    // layout the splitter may be narrower than the pane; the lower limit of 1 then keeps the
    // screen's side from a size of 0, which QSplitter treats as collapsed.
    const int rest = std::max(m_pOuterSplitter->width() - m_pOuterSplitter->handleWidth() - width, 1);
    m_pOuterSplitter->setSizes({width, rest});
}

// Brings the pane, the settings and the profile into line with m_bNavVisible; the caller changes
// that flag first. It can be called again without harm to the state, as nothing is flipped here.
void CMainFrame::ToggleNavigationBar()
{
    CSettings& settings = m_app.Settings();
    CProfile& profile = CProfile::Instance();
    if (!m_bNavVisible) {
        // The width is read before the pane is hidden, since GetNavPaneWidth gives 0 afterwards.
        // The test for 0 keeps a pane that was already hidden from overwriting the stored width.
        if (const int width = GetNavPaneWidth(); width > 0) {
            settings.NavBarWidth = std::max(width, kDefaultNavBarWidth);
            profile.WriteProfileInt(kNavBarsSection, QStringLiteral("Width"), settings.NavBarWidth);
        }
        m_pOuterSplitter->SetTrackable(false);
        m_pNavPane->hide();
    } else {
        m_pOuterSplitter->SetTrackable(true);
        m_pNavPane->show();
        ApplyNavBarWidth(GetNavBarWidth());
    }
    settings.NavBarVisible = m_bNavVisible;
    profile.WriteProfileInt(kNavBarsSection, QStringLiteral("Visible"), m_bNavVisible ? 1 : 0);
}

// --- Commands ----------------------------------------------------------------------------------------

bool CMainFrame::OnCmdMsg(unsigned int nID)
{
    // The splitter is asked first and may not exist yet, as the bars and menus are built before
    // it.
    if (m_pOuterSplitter && m_pOuterSplitter->OnCmdMsg(nID))
        return true;
    // For a file command the answer of OnFileCommand is final; none of the handlers below is
    // asked.
    if (IsFileCommand(nID))
        return OnFileCommand(nID);
    switch (nID) {
    case ID_EDIT_UNDO:
    case ID_EDIT_REDO:
    case ID_VIEW_GO_BACK:
    case ID_VIEW_GO_FORWARD:
        return m_history.OnCmdMsg(nID, m_doc);
    case ID_EDIT_CANCEL_CHANGES:
        // The histories are cleared only when the view did cancel its changes. The command counts
        // as handled either way.
        if (IScreenView* view = GetActiveView(); view && view->CancelChanges())
            m_history.ClearHistories(HistoryClear::EditCancelChanges);
        return true;
    case ID_VIEW_NAVIGATION_BAR:
        m_bNavVisible = !m_bNavVisible;
        ToggleNavigationBar();
        return true;
    case ID_VIEW_TOOLBAR:
        // isHidden tells the bar's own state, while isVisible would also be false whenever the
        // whole window is not shown.
        m_pToolBar->setVisible(m_pToolBar->isHidden());
        return true;
    case ID_VIEW_STATUS_BAR:
        m_pStatusBar->setVisible(m_pStatusBar->isHidden());
        return true;
    case ID_APP_EXIT:
        close();
        return true;
    case ID_HELP_FINDER:
    case ID_DEFAULT_HELP:
        m_app.WinHelp(0, HelpCommand::Finder);
        return true;
    case ID_HELP_USING:
        m_app.WinHelp(0, HelpCommand::HelpOnHelp);
        return true;
    case ID_CONTEXT_HELP:
        m_pContextHelp->Enter();
        return true;
    case ID_VIEW_SNMP_CONFIGURATION:
        OnViewSnmpConfiguration();
        return true;
    default:
        // Each handler is asked only when those before it declined, so the order decides who gets
        // a command that two of them know. False means that nobody here took it.
        return OnScreenCommand(nID) || OnOnlineCommand(nID) || m_pMisc->OnCmdMsg(nID);
    }
}

// Answers whether OnCmdMsg would know the command, without running it. The two lists have to
// agree: a case added there needs its number here as well, or the command is reported as having no
// handler.
bool CMainFrame::HasCmdHandler(unsigned int nID)
{
    if (m_pOuterSplitter && m_pOuterSplitter->HasCmdHandler(nID))
        return true;
    if (IsFileCommand(nID))
        return true;
    switch (nID) {
    case ID_EDIT_UNDO:
    case ID_EDIT_REDO:
    case ID_VIEW_GO_BACK:
    case ID_VIEW_GO_FORWARD:
    case ID_EDIT_CANCEL_CHANGES:
    case ID_VIEW_NAVIGATION_BAR:
    case ID_VIEW_TOOLBAR:
    case ID_VIEW_STATUS_BAR:
    case ID_APP_EXIT:
    case ID_HELP_FINDER:
    case ID_DEFAULT_HELP:
    case ID_HELP_USING:
    case ID_CONTEXT_HELP:
    case ID_VIEW_SNMP_CONFIGURATION:
        return true;
    default:
        return IsScreenCommand(nID) || IsOnlineCommand(nID) || m_pMisc->HasCmdHandler(nID);
    }
}

// Undo, redo, back, forward and cancel have no case here; CGateFrame is where the gate can ask
// about them. The check marks come from the same state that OnCmdMsg toggles, so menu and window
// agree.
bool CMainFrame::OnUpdateCmdUI(CCmdUI& ui)
{
    if (m_pOuterSplitter && m_pOuterSplitter->OnUpdateCmdUI(ui))
        return true;
    switch (ui.m_nID) {
    case ID_VIEW_NAVIGATION_BAR:
        ui.Enable(true);
        ui.SetCheck(m_bNavVisible ? 1 : 0);
        return true;
    case ID_VIEW_TOOLBAR:
        ui.Enable(true);
        ui.SetCheck(m_pToolBar->isHidden() ? 0 : 1);
        return true;
    case ID_VIEW_STATUS_BAR:
        ui.Enable(true);
        ui.SetCheck(m_pStatusBar->isHidden() ? 0 : 1);
        return true;
    case ID_APP_EXIT:
    // The manual is there in every mode.
    case ID_HELP_FINDER:
    case ID_DEFAULT_HELP:
    case ID_HELP_USING:
    case ID_CONTEXT_HELP:
        ui.Enable(true);
        return true;
    default:
        return m_pMisc->OnUpdateCmdUI(ui);
    }
}

void CMainFrame::PostCommand(unsigned int commandId)
{
    // Reached through the poster registered in the constructor. The command goes to the gate and
    // not straight to OnCmdMsg, so the panes in the routing chain get their turn too.
    m_gate.PostCommand(commandId);
}

bool CMainFrame::CanCancelChanges() const
{
    const IScreenView* view = GetActiveView();
    // Without an active view there is nothing to cancel, and the answer is false.
    return view && view->CanCancelChanges();
}
