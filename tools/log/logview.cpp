/*
 * Turns keys, commands, mouse drags and scroll bar actions into moves of a top line, a caret and a
 * selection over the records of CLogModel. The top line is a 64-bit record index and the vertical
 * bar is derived from it, so scrolling goes through SetTopLine, which clamps, moves the picture
 * and syncs the bar. Keys become command ids and take the same path as commands sent from
 * elsewhere. A change of day is written to the context and announced by the document, whose notice
 * comes back through OnUpdate to Refresh. UpdateScrollBars sets the page size the other methods
 * count with, so it must run after the record count or the viewport's height changes.
 */
#include "tools/log/logview.h"

#include "model/context.h"
#include "model/hints.h"
#include "model/velmorantdoc.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "platform/ui/help.h"
#include "platform/uiservices.h"
#include "shell/screenhost.h"
#include "shell/velmorantapp.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <algorithm>

namespace {

constexpr int kLeft = 4; // the lines' left margin, in pixels
constexpr int kTop = 3;  // the first line's top

bool ShiftHeld()
{
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
}

} // namespace

CLogView::CLogView(IScreenHost& host, CVelmorantDoc& doc, const CSettings& settings, QWidget* parent)
    : QAbstractScrollArea(parent), m_host(host), m_doc(doc), m_settings(settings),
      m_font(QFontDatabase::systemFont(QFontDatabase::FixedFont))
{
    connect(&m_timer, &CWndTimer::ticked, this, &CLogView::OnTimer);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    viewport()->setPalette(pal);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setFont(m_font);
    const QFontMetrics fm(m_font);
    // At least 1, because LineAt and paintEvent divide by the line height.
    m_nLineHeight = std::max(fm.lineSpacing(), 1);
    m_nAveCharWidth = std::max(fm.averageCharWidth(), 1);
    SetWindowHelpId(*this, kHelpId);
    m_model.Reset(QString());

    // The action is taken rather than the bar's value, since the bar may be scaled and its value
    // then cannot name each record.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &CLogView::OnVerticalAction);
    connect(&m_doc, &CVelmorantDoc::UpdateAllViews, this, &CLogView::OnUpdate);
    // These three sources are defaults. A replacement has to be set before OnInitialUpdate to
    // affect the first day and the mask; GetDate goes on asking m_today whenever the context holds
    // no valid day.
    m_lastLogFile = [] {
        CVelmorantApp* app = theApp();
        return app ? app->Services().GetLastLogFile() : QString();
    };
    m_today = [] { return QDate::currentDate(); };
    m_mask = [] { return CLogModel::ReadDisplayMask(CProfile::Instance()); };
}

CLogView::~CLogView()
{
    m_timer.Stop();
}

std::unique_ptr<QWidget> CLogView::Create(const ScreenViewArgs& args)
{
    return std::make_unique<CLogView>(args.host, args.doc, args.settings);
}

// May return null when the host has no context for the log screen, so callers test it before they
// touch m_state.
CContext* CLogView::Context() const
{
    return m_host.GetContext(VIEW_LOG);
}

QDate CLogView::GetDate() const
{
    const CContext* context = Context();
    const QDate date = context ? CLogModel::UnpackDate(context->m_state[0]) : QDate();
    return date.isValid() ? date : m_today();
}

void CLogView::OnInitialUpdate()
{
    // The mask is static in the model and so shared by the log views. It is set before the refresh
    // below, so that it is in place when the first records are read.
    CLogModel::SetDisplayMask(m_mask());
    // Without a day of its own the screen opens on the file written last, else on today's.
    if (CContext* context = Context(); context && !CLogModel::UnpackDate(context->m_state[0]).isValid())
        context->m_state[0] = CLogModel::PackDate(CLogModel::DateFromLogPath(m_lastLogFile(), m_today()));
    // Takes the same path as a document notice. The context must have its day by now, because
    // Refresh builds the file path from GetDate.
    OnUpdate(nullptr, HINT_REFRESH, 0);
}

// Each hint repaints the pane, but only a refresh reopens the file; a new record just recounts it.
// The sender is ignored, so the view also reacts to notices it emitted itself.
void CLogView::OnUpdate(QObject* sender, int hint, qint64 value)
{
    Q_UNUSED(sender);
    Q_UNUSED(value);
    viewport()->update();
    if (hint == HINT_REFRESH) {
        Refresh();
    } else if (hint == kHintLogRecord) {
        const qint64 old = m_model.GetRecordCount();
        // Only a view showing the end of the file follows it; one showing older records keeps its
        // picture and bars until they are next updated.
        if (m_model.RecountRecords() && m_nTop + m_nVisible >= old)
            UpdateScrollBars();
    }
}

void CLogView::Refresh()
{
    // A drag still going on would extend the selection in the new file from a mouse position that
    // belonged to the old one.
    StopDragging();
    m_model.Reset(CLogModel::LogFilePath(m_settings.LogFileDirectory, GetDate()));
    m_nTop = 0;
    // Only the count is taken now: the page shown is read by the paint that shows it, once, wherever
    // the view has moved meanwhile, and its lines then give the horizontal bar its width.
    m_model.RecountRecords();
    UpdateScrollBars();
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

// Recomputes both ranges and the page size from the viewport, the record count and the widest line
// known so far. The top line may move up here, when a taller pane or a shorter file leaves it
// beyond the last allowed position.
void CLogView::UpdateScrollBars()
{
    m_bSyncingBars = true;
    QScrollBar* h = horizontalScrollBar();
    // With a widest line of 100 characters, 8 pixels each, this is 808; a viewport of 600 pixels
    // then gets the range 0 to 208.
    const int needed = m_model.GetWidestLine() * m_nAveCharWidth + 2 * kLeft;
    h->setRange(0, std::max(needed - viewport()->width(), 0));
    h->setSingleStep(m_nAveCharWidth);
    h->setPageStep(10 * m_nAveCharWidth);
    m_nVisible = CLogModel::VisibleLines(viewport()->height(), m_nLineHeight);
    const qint64 records = m_model.GetRecordCount();
    // Must follow the new m_nVisible, which decides how far down the top line may go.
    m_nTop = std::clamp<qint64>(m_nTop, 0, CLogModel::MaxTop(records, m_nVisible));
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, CLogModel::ScrollRange(records, m_nVisible));
    v->setSingleStep(1);
    v->setPageStep(std::max(m_nVisible - 1, 1));
    m_bSyncingBars = false;
    SyncVerticalBar();
}

// Places the slider where the top line says. setSliderPosition may itself trigger a SliderMove
// action; without the flag, OnVerticalAction would convert the scaled position back and could land
// on another record.
void CLogView::SyncVerticalBar()
{
    m_bSyncingBars = true;
    // The slider position, not the value, is set: during an action Qt copies the position into the
    // value once the handler returns, so this overrides the step the bar had chosen.
    verticalScrollBar()->setSliderPosition(CLogModel::ScrollPosFromTop(m_nTop, m_model.GetRecordCount()));
    m_bSyncingBars = false;
}

void CLogView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The visible line count and both ranges depend on the viewport's size.
    UpdateScrollBars();
}

// A horizontal move needs a full repaint, as paintEvent subtracts the bar's value from each line's
// x.
void CLogView::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dy);
    // The top line moves through OnVerticalAction, which also moves the picture.
    if (dx != 0)
        viewport()->update();
}

// Runs before the bar's value changes, while sliderPosition already holds the proposed place. Only
// a SliderMove reads that position; the other actions work on the top line directly.
void CLogView::OnVerticalAction(int action)
{
    if (m_bSyncingBars)
        return;
    const qint64 records = m_model.GetRecordCount();
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        LineUp();
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        LineDown();
        break;
    case QAbstractSlider::SliderPageStepSub:
        PageUp();
        break;
    case QAbstractSlider::SliderPageStepAdd:
        PageDown();
        break;
    case QAbstractSlider::SliderToMinimum:
        SetTopLine(0);
        break;
    case QAbstractSlider::SliderToMaximum:
        SetTopLine(CLogModel::MaxTop(records, m_nVisible));
        break;
    case QAbstractSlider::SliderMove:
        SetTopLine(CLogModel::TopFromScrollPos(verticalScrollBar()->sliderPosition(), records, m_nVisible));
        break;
    default:
        break;
    }
    // Steps move by whole records also where the bar is scaled: the bar follows the top line.
    SyncVerticalBar();
}

void CLogView::SetTopLine(qint64 top)
{
    top = std::clamp<qint64>(top, 0, CLogModel::MaxTop(m_model.GetRecordCount(), m_nVisible));
    const qint64 delta = top - m_nTop;
    if (delta == 0)
        return;
    m_nTop = top;
    if (std::abs(delta) < m_nVisible) {
        const QRect area(0, kTop, viewport()->width(), viewport()->height() - kTop);
        viewport()->scroll(0, static_cast<int>(-delta * m_nLineHeight), area);
    } else {
        viewport()->update();
    }
    SyncVerticalBar();
}

void CLogView::LineUp()
{
    if (m_nTop > 0)
        SetTopLine(m_nTop - 1);
}

// Stops once the last record is on the page: with 100 records and 20 visible lines, the last step
// is from 79 to 80.
void CLogView::LineDown()
{
    if (m_nTop + m_nVisible < m_model.GetRecordCount())
        SetTopLine(m_nTop + 1);
}

void CLogView::PageUp()
{
    // A page step is one line less than the page, so one line of the old page stays in view. The
    // minimum of 1 keeps a tiny pane moving.
    if (m_nTop > 0)
        SetTopLine(m_nTop - std::max(m_nVisible - 1, 1));
}

void CLogView::PageDown()
{
    if (m_nTop < m_model.GetRecordCount())
        SetTopLine(m_nTop + std::max(m_nVisible - 1, 1));
}

void CLogView::ScrollHorizontal(int pos)
{
    horizontalScrollBar()->setValue(pos);
}

qint64 CLogView::LineAt(int y) const
{
    return m_nTop + std::max(y - kTop, 0) / m_nLineHeight;
}

qint64 CLogView::LastPageLine() const
{
    return m_nTop + std::max(m_nVisible - 1, 0);
}

// Takes its bounds in either order and cuts them to the page, so lines out of view cost nothing.
// The row after the last full one is included, since its upper part may show at the bottom.
// Cutting first also keeps the pixel arithmetic within int.
void CLogView::RepaintLines(qint64 first, qint64 last)
{
    if (first > last)
        std::swap(first, last);
    const qint64 from = std::max(first, m_nTop);
    const qint64 to = std::min(last, m_nTop + m_nVisible);
    if (from > to)
        return;
    const int y = kTop + static_cast<int>(from - m_nTop) * m_nLineHeight;
    const int h = static_cast<int>(to - from + 1) * m_nLineHeight;
    viewport()->update(QRect(kLeft - 1, y - 1, viewport()->width(), h + 2));
}

void CLogView::ExtendSelection(qint64 line)
{
    // The old bounds and caret have to be saved before the model changes them, or the rows to
    // repaint could not be worked out.
    const qint64 oldStart = m_model.m_nSelStart, oldEnd = m_model.m_nSelEnd;
    const qint64 oldCaret = m_model.m_nCaret;
    m_model.ExtendSelection(line);
    // Only the lines that enter or leave the selection, and both caret lines, change.
    if (m_model.m_nSelStart != oldStart)
        RepaintLines(m_model.m_nSelStart, oldStart);
    if (m_model.m_nSelEnd != oldEnd)
        RepaintLines(m_model.m_nSelEnd, oldEnd);
    RepaintLines(oldCaret, oldCaret);
    RepaintLines(line, line);
}

void CLogView::SetSelection(qint64 line)
{
    // The old selection is invalidated before the model forgets it. update() only queues the
    // painting, so these rows are drawn later with the new state.
    RepaintLines(m_model.m_nSelStart, m_model.m_nSelEnd);
    RepaintLines(m_model.m_nCaret, m_model.m_nCaret);
    m_model.SetSelection(line);
    RepaintLines(line, line);
}

void CLogView::PreparePage()
{
    // Is -1 for an empty file, and then the loop below does not run.
    const qint64 last = std::min(m_nTop + m_nVisible, m_model.GetRecordCount() - 1);
    m_model.EnsureCached(m_nTop, last);
    for (qint64 i = m_nTop; i <= last; ++i)
        m_model.GetRecord(i);
}

void CLogView::paintEvent(QPaintEvent* event)
{
    // Taken before any line is fetched, because GetRecord can raise it and the comparison at the
    // end looks for that growth.
    const int widest = m_model.GetWidestLine();
    // One read for the whole page, however the window lay.
    m_model.EnsureCached(m_nTop, std::min(m_nTop + m_nVisible, m_model.GetRecordCount() - 1));
    QPainter painter(viewport());
    painter.fillRect(event->rect(), Qt::white);
    painter.setFont(m_font);
    const QFontMetrics fm(m_font);
    const qint64 records = m_model.GetRecordCount();
    const int x = kLeft - horizontalScrollBar()->value();
    const QColor highlight = palette().color(QPalette::Highlight);
    const QColor highlightText = palette().color(QPalette::HighlightedText);
    // Only the rows the damaged area touches are drawn.
    const qint64 firstRow = std::max<qint64>((event->rect().top() - kTop) / m_nLineHeight, 0);
    const qint64 lastRow = std::max<qint64>((event->rect().bottom() - kTop) / m_nLineHeight, 0);
    const qint64 last = std::min({m_nTop + m_nVisible, m_nTop + lastRow, records - 1});
    for (qint64 i = m_nTop + firstRow; i <= last; ++i) {
        const QString line = m_model.GetRecord(i);
        const int y = kTop + static_cast<int>(i - m_nTop) * m_nLineHeight;
        // An empty line still gets one character's width, so that its selection or caret can be
        // seen.
        const QRect extent(x, y, std::max(fm.horizontalAdvance(line), m_nAveCharWidth), m_nLineHeight);
        const bool bSelected = i >= m_model.m_nSelStart && i <= m_model.m_nSelEnd;
        if (bSelected)
            painter.fillRect(extent, highlight);
        painter.setPen(bSelected ? highlightText : QColor(Qt::black));
        painter.drawText(x, y + fm.ascent(), line);
        if (i == m_model.m_nCaret) {
            painter.setPen(QPen(bSelected ? highlightText : QColor(Qt::black), 1, Qt::DotLine));
            // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so it is
            // shrunk to stay inside the row.
            painter.drawRect(extent.adjusted(0, 0, -1, -1));
        }
    }
    // A line wider than any before needs a wider horizontal range.
    if (m_model.GetWidestLine() > widest)
        QMetaObject::invokeMethod(
            this, [this] { UpdateScrollBars(); }, Qt::QueuedConnection);
}

// --- Keyboard ------------------------------------------------------------------------------------

void CLogView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool bShift = mods.testFlag(Qt::ShiftModifier);
    const bool bCtrl = mods.testFlag(Qt::ControlModifier);
    unsigned int nID = 0;
    switch (event->key()) {
    case Qt::Key_Up:
        nID = ID_LOG_UP;
        break;
    case Qt::Key_Down:
        nID = ID_LOG_DOWN;
        break;
    case Qt::Key_PageUp:
        nID = bCtrl ? static_cast<unsigned int>(ID_FILTER_PREVIOUS) : ID_LOG_PAGE_UP;
        break;
    case Qt::Key_PageDown:
        nID = bCtrl ? static_cast<unsigned int>(ID_FILTER_NEXT) : ID_LOG_PAGE_DOWN;
        break;
    case Qt::Key_Home:
        nID = bCtrl ? (bShift ? ID_LOG_CTRL_SHIFT_HOME : ID_LOG_CTRL_HOME)
                    : (bShift ? ID_LOG_SHIFT_HOME : ID_LOG_HOME);
        break;
    case Qt::Key_End:
        nID = bCtrl ? (bShift ? ID_LOG_CTRL_SHIFT_END : ID_LOG_CTRL_END)
                    : (bShift ? ID_LOG_SHIFT_END : ID_LOG_END);
        break;
    case Qt::Key_Left:
        nID = bShift ? ID_LOG_SHIFT_LEFT : ID_LOG_LEFT;
        break;
    case Qt::Key_Right:
        nID = bShift ? ID_LOG_SHIFT_RIGHT : ID_LOG_RIGHT;
        break;
    case Qt::Key_Space:
        nID = bShift ? ID_LOG_SHIFT_SPACE : ID_LOG_SPACE;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // OnCmdMsg receives only an id, so the event's Shift state travels in this field. It is reset
    // afterwards, or later commands from elsewhere would see the Shift of an old key.
    m_keyShift = bShift;
    OnCmdMsg(nID);
    m_keyShift.reset();
    event->accept();
}

bool CLogView::IsShift() const
{
    // A stored false counts too: while a key is handled its own event decides, even if Shift has
    // been pressed since.
    return m_keyShift.value_or(ShiftHeld());
}

// Gives 0 for an empty file, which keeps the upper bound of the callers' clamps from falling below
// the lower one.
qint64 CLogView::LastRecord() const
{
    return std::max<qint64>(m_model.GetRecordCount() - 1, 0);
}

// Does not scroll; callers bring the line into view. Without Shift only the caret moves and the
// selection stays, so the user can walk to another line and select it with Space.
void CLogView::MoveCaretTo(qint64 line, bool bShift)
{
    line = std::clamp<qint64>(line, 0, LastRecord());
    if (bShift) {
        ExtendSelection(line);
    } else {
        RepaintLines(m_model.m_nCaret, m_model.m_nCaret);
        m_model.m_nCaret = line;
        RepaintLines(line, line);
    }
}

void CLogView::MoveCaretUp(bool bShift)
{
    const qint64 caret = m_model.m_nCaret;
    if (caret <= 0) {
        UiServices().Beep();
        return;
    }
    qint64 line = caret - 1;
    if (caret < m_nTop)
        line = m_nTop;
    else if (caret > LastPageLine())
        line = LastPageLine();
    MoveCaretTo(line, bShift);
    // Happens when the caret was on the top line: from 50 it went to 49, and the page now follows
    // by one line.
    if (m_model.m_nCaret < m_nTop)
        LineUp();
}

void CLogView::MoveCaretDown(bool bShift)
{
    const qint64 caret = m_model.m_nCaret;
    // Also true for an empty file, where 0 >= -1, so the key just beeps.
    if (caret >= m_model.GetRecordCount() - 1) {
        UiServices().Beep();
        return;
    }
    qint64 line = caret + 1;
    if (caret < m_nTop)
        line = m_nTop;
    else if (caret > LastPageLine())
        line = LastPageLine();
    MoveCaretTo(line, bShift);
    if (m_model.m_nCaret > LastPageLine())
        LineDown();
}

void CLogView::CaretPageUp(bool bShift)
{
    if (m_model.m_nCaret <= 0) {
        UiServices().Beep();
        return;
    }
    if (m_model.m_nCaret == m_nTop)
        PageUp();
    MoveCaretTo(m_nTop, bShift);
}

void CLogView::CaretPageDown(bool bShift)
{
    if (m_model.m_nCaret >= m_model.GetRecordCount() - 1) {
        UiServices().Beep();
        return;
    }
    if (m_model.m_nCaret == LastPageLine())
        PageDown();
    // LastPageLine is read again after the page has moved, and may lie past the end of a short
    // file; MoveCaretTo clamps it.
    MoveCaretTo(LastPageLine(), bShift);
}

void CLogView::CtrlHome()
{
    SetTopLine(0);
    viewport()->update();
    MoveCaretTo(0, false);
}

void CLogView::CtrlEnd()
{
    SetTopLine(CLogModel::MaxTop(m_model.GetRecordCount(), m_nVisible));
    viewport()->update();
    MoveCaretTo(LastRecord(), false);
}

// --- Mouse ---------------------------------------------------------------------------------------

void CLogView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_bDragging = true;
    // Kept because the timer's ticks carry no mouse position of their own.
    m_lastMouse = event->position().toPoint();
    const qint64 line = std::clamp<qint64>(LineAt(m_lastMouse.y()), 0, LastRecord());
    if (event->modifiers().testFlag(Qt::ShiftModifier))
        ExtendSelection(line);
    else
        SetSelection(line);
}

void CLogView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bDragging)
        return;
    m_lastMouse = event->position().toPoint();
    DragTo(m_lastMouse, false);
}

void CLogView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        StopDragging();
}

void CLogView::ExtendToEdge(bool bAbove)
{
    const int y = bAbove ? 1 : viewport()->height() - 1;
    ExtendSelection(std::clamp<qint64>(LineAt(y), 0, LastRecord()));
}

// Inside the pane the selection follows the mouse. Outside, the first move scrolls one line and
// starts the timer, whose ticks then repeat the scrolling until the mouse returns or the button is
// released.
void CLogView::DragTo(const QPoint& pos, bool bFromTimer)
{
    const int height = viewport()->height();
    const bool bInside = pos.y() >= 0 && pos.y() < height;
    if (bInside) {
        if (!bFromTimer)
            m_timer.Stop();
        ExtendSelection(std::clamp<qint64>(LineAt(pos.y()), 0, LastRecord()));
        return;
    }
    const bool bAbove = pos.y() < 0;
    if (bFromTimer) {
        // Farther out scrolls faster: 10 pixels above the pane moves a line per tick, 30 pixels
        // moves a page, as it exceeds kAutoScrollPageDistance.
        const int distance = bAbove ? -pos.y() : pos.y() - height;
        if (distance > kAutoScrollPageDistance)
            bAbove ? PageUp() : PageDown();
        else
            bAbove ? LineUp() : LineDown();
    } else {
        // Mouse moves outside must not add steps of their own, or wiggling the mouse would speed
        // up scrolling. The new position is already in m_lastMouse, so the next tick uses its
        // distance.
        if (m_timer.IsRunning())
            return; // the timer keeps scrolling
        bAbove ? LineUp() : LineDown();
        m_timer.Start(kAutoScrollMs);
    }
    // Comes after the scrolling, so that the selection reaches the line just brought to the edge.
    ExtendToEdge(bAbove);
}

void CLogView::OnTimer(unsigned int nIDEvent, qint32 nValue)
{
    Q_UNUSED(nIDEvent);
    Q_UNUSED(nValue);
    if (m_bDragging)
        DragTo(m_lastMouse, true);
    else
        m_timer.Stop();
}

void CLogView::StopDragging()
{
    m_bDragging = false;
    m_timer.Stop();
}

// --- Commands ------------------------------------------------------------------------------------

bool CLogView::HasCmdHandler(unsigned int nID)
{
    // Relies on the view's own ids being consecutive from the first to the last; a new id outside
    // these bounds would not be recognised here.
    if (nID >= ID_LOG_CTRL_HOME && nID <= ID_LOG_PAGE_DOWN_2)
        return true;
    switch (nID) {
    case ID_EDIT_COPY:
    case ID_EDIT_SELECT_ALL:
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_PREVIEW:
    case ID_FILTER_NEXT:
    case ID_FILTER_PREVIOUS:
        return true;
    default:
        return false;
    }
}

bool CLogView::OnUpdateCmdUI(CCmdUI& ui)
{
    switch (ui.m_nID) {
    case ID_EDIT_COPY: {
        qint64 first = 0, last = -1;
        ui.Enable(m_model.SelectedRecords(&first, &last));
        return true;
    }
    case ID_EDIT_SELECT_ALL:
        ui.Enable(m_model.HasRecords());
        return true;
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_PREVIEW:
        // With records the command gate decides.
        if (!m_model.HasRecords())
            ui.Enable(false);
        return true;
    case ID_FILTER_NEXT:
    case ID_FILTER_PREVIOUS:
        ui.Enable(Context() != nullptr);
        return true;
    default:
        // The view's own commands are claimed without touching their enabled state.
        return HasCmdHandler(ui.m_nID);
    }
}

bool CLogView::OnCmdMsg(unsigned int nID)
{
    const bool bShift = IsShift();
    switch (nID) {
    case ID_LOG_UP:
    case ID_LOG_UP_2:
        MoveCaretUp(bShift);
        break;
    case ID_LOG_DOWN:
    case ID_LOG_DOWN_2:
        MoveCaretDown(bShift);
        break;
    case ID_LOG_PAGE_UP:
    case ID_LOG_PAGE_UP_2:
        CaretPageUp(bShift);
        break;
    case ID_LOG_PAGE_DOWN:
    case ID_LOG_PAGE_DOWN_2:
        CaretPageDown(bShift);
        break;
    case ID_LOG_HOME:
        MoveCaretTo(m_nTop, false);
        break;
    case ID_LOG_END:
        MoveCaretTo(LastPageLine(), false);
        break;
    case ID_LOG_SHIFT_HOME:
        MoveCaretTo(m_nTop, true);
        break;
    case ID_LOG_SHIFT_END:
        MoveCaretTo(LastPageLine(), true);
        break;
    case ID_LOG_CTRL_HOME:
        CtrlHome();
        break;
    case ID_LOG_CTRL_END:
        CtrlEnd();
        break;
    case ID_LOG_CTRL_SHIFT_HOME:
        // The selection is extended first, from where the caret was; CtrlHome then scrolls, and
        // its own caret move leaves the selection alone.
        MoveCaretTo(0, true);
        CtrlHome();
        break;
    case ID_LOG_CTRL_SHIFT_END:
        MoveCaretTo(LastRecord(), true);
        CtrlEnd();
        break;
    case ID_LOG_LEFT:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case ID_LOG_RIGHT:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case ID_LOG_SHIFT_LEFT:
        ScrollHorizontal(horizontalScrollBar()->minimum());
        break;
    case ID_LOG_SHIFT_RIGHT:
        ScrollHorizontal(horizontalScrollBar()->maximum());
        break;
    case ID_LOG_SPACE:
        SetSelection(m_model.m_nCaret);
        break;
    case ID_LOG_SHIFT_SPACE:
        // Extends the selection to the caret's line, which plain arrow keys may have moved away
        // from it.
        ExtendSelection(m_model.m_nCaret);
        break;
    case ID_EDIT_COPY:
        OnEditCopy();
        break;
    case ID_EDIT_SELECT_ALL:
        m_model.SelectAll();
        viewport()->update();
        break;
    case ID_FILE_PRINT:
        OnFilePrint();
        break;
    case ID_FILE_PRINT_PREVIEW:
        OnFilePrintPreview();
        break;
    case ID_FILTER_NEXT:
        StepDay(1);
        break;
    case ID_FILTER_PREVIOUS:
        StepDay(-1);
        break;
    default:
        return false;
    }
    return true;
}

void CLogView::OnEditCopy()
{
    qint64 first = 0, last = -1;
    if (!m_model.SelectedRecords(&first, &last))
        return;
    CWaitCursor wait;
    const QString text = m_model.SelectedText();
    QGuiApplication::clipboard()->setText(text);
}

void CLogView::StepDay(int days)
{
    CContext* context = Context();
    if (!context)
        return;
    const QDate date = GetDate().addDays(days);
    if (!date.isValid())
        return;
    // The history is given the context before the new day is written, while it still holds the day
    // being left.
    m_host.PushHistory(*context);
    context->m_state[0] = CLogModel::PackDate(date);
    Q_EMIT m_doc.UpdateAllViews(nullptr, HINT_SELECTION, 0);
    // This notice also reaches this view, whose OnUpdate then reloads the file, so Refresh is not
    // called here directly.
    Q_EMIT m_doc.UpdateAllViews(this, HINT_REFRESH, 0);
}

// --- Printing ------------------------------------------------------------------------------------

QPrinter& CLogView::Printer()
{
    if (CVelmorantApp* app = theApp())
        return app->GetPrinter();
    if (!m_pOwnPrinter)
        m_pOwnPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_pOwnPrinter;
}

bool CLogView::PrintTo(QPrinter& printer, bool bSelection, int fromPage, int toPage)
{
    if (!m_model.HasRecords())
        return false;
    // Both bounds are inclusive; SelectedRecords replaces them when only the selection is printed.
    // Page numbers count from the first printed record, not from the start of the file.
    qint64 first = 0, last = m_model.GetRecordCount() - 1;
    if (bSelection && !m_model.SelectedRecords(&first, &last))
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // The screen font in points comes out at the same size on the printer's resolution.
    painter.setFont(m_font);
    // Measured for the printer, whose resolution differs from the screen's; the line height stored
    // in the view would be wrong here.
    const QFontMetrics fm(m_font, &printer);
    const int lineHeight = std::max(fm.lineSpacing(), 1);
    const int perPage = CLogModel::LinesPerPage(printer.height(), lineHeight);
    const int pages = CLogModel::PageCount(last - first + 1, perPage);
    // A quarter of an inch: 150 dots at 600 dots per inch.
    const int margin = printer.logicalDpiX() / 4;
    const int width = printer.width() - 2 * margin;
    // Zero means no limit, and wrong limits are pulled into range. With 3 pages, a request for 2
    // to 9 prints 2 and 3.
    const int from = std::clamp(fromPage > 0 ? fromPage : 1, 1, pages);
    const int to = std::clamp(toPage > 0 ? toPage : pages, from, pages);
    painter.setPen(Qt::black);
    for (int page = from; page <= to; ++page) {
        if (page > from)
            printer.newPage();
        const int header = 2 * lineHeight;
        painter.drawText(margin, header + fm.ascent(), m_model.GetPath());
        const QString pageText =
            vm::LoadString(IDS_LOG_PAGE).replace(QStringLiteral("%d"), QString::number(page));
        painter.drawText(margin + width - fm.horizontalAdvance(pageText), header + fm.ascent(), pageText);
        // With a line height of 20, the heading starts at 40, the rule lies at 70 and the first
        // record, in row 5, starts at 100.
        const int rule = header + (3 * lineHeight) / 2;
        painter.drawLine(margin, rule, margin + width, rule);
        qint64 lineFrom = 0, lineTo = -1;
        if (!CLogModel::PageLines(page, perPage, first, last, &lineFrom, &lineTo))
            continue;
        for (qint64 i = lineFrom; i <= lineTo; ++i) {
            const int y = static_cast<int>(i - lineFrom + 5) * lineHeight;
            painter.drawText(margin, y + fm.ascent(), m_model.GetRecord(i));
        }
    }
    return painter.end();
}

void CLogView::OnFilePrint()
{
    if (!m_model.HasRecords())
        return;
    QPrinter& printer = Printer();
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, true);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    // The number of pages depends on the printer and paper chosen in this very dialog, so a wide
    // range is offered and PrintTo cuts it down.
    dialog.setMinMax(1, 65535);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const bool bSelection = dialog.printRange() == QAbstractPrintDialog::Selection;
    const bool bPages = dialog.printRange() == QAbstractPrintDialog::PageRange;
    PrintTo(printer, bSelection, bPages ? printer.fromPage() : 0, bPages ? printer.toPage() : 0);
}

void CLogView::OnFilePrintPreview()
{
    if (!m_model.HasRecords())
        return;
    QPrintPreviewDialog preview(&Printer(), this);
    // The preview asks for the pages whenever it has to lay them out again, for instance after a
    // change of paper, so PrintTo may run several times before exec returns.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* printer) { PrintTo(*printer, false); });
    CVelmorantApp* app = theApp();
    // The flag stays set for as long as the modal preview is open, and is cleared on the same
    // application object afterwards.
    if (app)
        app->SetPrintPreview(true);
    preview.exec();
    if (app)
        app->SetPrintPreview(false);
}
