/*
 * Shows coloured text rows in a scrolling list and passes the console's own keys and right clicks
 * on as signals. The view owns both the model and the delegate, and the delegate reads wrap mode,
 * wrap width and background back from the view when it measures or paints. Measuring and painting
 * put the text through the same space replacement and the same wrap flags, so a row is as high as
 * the text drawn in it. A new wrap mode or width therefore needs a new layout, a new background
 * only a repaint.
 */
#include "tools/console/multilinelistbox.h"

#include "platform/ui/colorref.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

namespace {

constexpr int kInset = 2;
// Word break that never splits at a space (the spaces are non-breaking) and breaks a word longer
// than the line where it must, as an edit control breaks its lines.
constexpr int kWrapFlags = Qt::TextWrapAnywhere | Qt::TextDontClip | Qt::AlignLeft | Qt::AlignTop;
constexpr int kLineFlags = Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignVCenter;

// Works on a copy: the model keeps its ordinary spaces, and only measured or painted text carries
// the non-breaking ones.
QString Shown(const QString& text)
{
    QString shown = text;
    MakeSpacesNonBreaking(shown);
    return shown;
}

} // namespace

int MakeSpacesNonBreaking(QString& text)
{
    int count = 0;
    for (QChar& ch : text) {
        if (ch == QLatin1Char(' ')) {
            ch = QChar(0x00A0);
            ++count;
        }
    }
    return count;
}

// --- The rows ----------------------------------------------------------------------------------

int CConsoleHistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant CConsoleHistoryModel::data(const QModelIndex& index, int role) const
{
    // The range is checked before the row is cast to an unsigned index, since the vector access
    // below checks nothing itself.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    const ConsoleHistoryRow& row = m_rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return row.text;
    if (role == ColourRole)
        return QVariant::fromValue(row.colour);
    return {};
}

void CConsoleHistoryModel::SetRows(std::vector<ConsoleHistoryRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void CConsoleHistoryModel::InsertBeforeLast(const QString& text, std::uint32_t colour)
{
    // With two lines and the prompt the size is 3, so the new row goes to index 2 and the prompt
    // moves to 3.
    const int at = m_rows.empty() ? 0 : static_cast<int>(m_rows.size()) - 1;
    // The view has to hear of the position before the vector changes; it then shifts its selection
    // and indexes along with the rows behind.
    beginInsertRows(QModelIndex(), at, at);
    m_rows.insert(m_rows.begin() + at, ConsoleHistoryRow{text, colour});
    endInsertRows();
}

// --- The delegate ------------------------------------------------------------------------------

CMultiLineItemDelegate::CMultiLineItemDelegate(CMultiLineListBox& list)
    : QStyledItemDelegate(&list), m_list(list)
{}

QSize CMultiLineItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFontMetrics fm(option.font);
    const QString text = index.data(Qt::DisplayRole).toString();
    // An empty row gets the bare font height, without the four pixels of padding that rows with
    // text have.
    if (text.isEmpty())
        return {m_list.WrapWidth(), fm.height()};
    const QString shown = Shown(text);
    if (m_list.GetWrap()) {
        const int width = std::max(1, m_list.WrapWidth());
        // The height of 0 is no limit: the bounding rectangle grows downwards by as many lines as
        // the width forces.
        const QRect bounds = fm.boundingRect(QRect(0, 0, width, 0), kWrapFlags, shown);
        // The 4 covers the inset that paint leaves above the text and as much below it: three
        // lines of 15 pixels give a row of 49.
        return {width, bounds.height() + 4};
    }
    // One line; the list scrolls sideways to the longest line.
    return {fm.horizontalAdvance(shown) + m_list.verticalScrollBar()->sizeHint().width() + 4,
            fm.height() + 4};
}

void CMultiLineItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    // The view paints its rows with one painter, so the pen and font set here must not leak into
    // the next row.
    painter->save();
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // Selection changes only the background; the text keeps the row's own colour.
    const QColor back =
        selected ? m_list.palette().color(QPalette::Dark) : vm::ColorFromColorRef(m_list.GetBackground());
    painter->fillRect(option.rect, back);
    painter->setPen(vm::ColorFromColorRef(index.data(CConsoleHistoryModel::ColourRole).toUInt()));
    painter->setFont(option.font);
    const QString shown = Shown(index.data(Qt::DisplayRole).toString());
    if (m_list.GetWrap()) {
        const QRect r = option.rect.adjusted(kInset, kInset, -kInset, 0);
        painter->drawText(r, kWrapFlags, shown);
    } else {
        const QRect r = option.rect.adjusted(kInset, 0, 0, 0);
        const QString elided = painter->fontMetrics().elidedText(shown, Qt::ElideRight, r.width());
        painter->drawText(r, kLineFlags, elided);
    }
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        // The dots contrast with the background just filled: black has lightness 0 and gets white
        // dots.
        QPen pen(back.lightness() < 128 ? Qt::white : Qt::black);
        pen.setStyle(Qt::DotLine);
        painter->setPen(pen);
        // A rectangle outline reaches one pixel past its width and height, so both are cut by one
        // to stay inside the row.
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

// --- The list ----------------------------------------------------------------------------------

CMultiLineListBox::CMultiLineListBox(QWidget* parent) : QListView(parent), m_delegate(*this)
{
    setObjectName(QStringLiteral("cmdLineHistory"));
    setModel(&m_model);
    setItemDelegate(&m_delegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A bar that is always there keeps the viewport width, and with it the wrapping, from changing
    // when the rows outgrow the pane.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Wrapped rows differ in height; uniform sizes would give them all the height of one.
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setLayoutMode(QListView::SinglePass);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    // Black behind the rows and where there are none.
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::black);
    setPalette(pal);
    viewport()->setAutoFillBackground(true);
    // Has to follow setModel, which creates the selection model connected here.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                Q_EMIT SelectionChanged(current.isValid() ? current.row() : -1);
            });
}

int CMultiLineListBox::WrapWidth() const
{
    // A viewport of 300 pixels gives 296; the floor of 1 keeps the width usable while the widget
    // is still tiny.
    return std::max(1, viewport()->width() - 2 * kInset);
}

void CMultiLineListBox::SetWrap(bool bWrap)
{
    m_bWrap = bWrap;
    // A sideways offset left over from unwrapped lines would hide the start of the wrapped ones.
    horizontalScrollBar()->setValue(0);
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void CMultiLineListBox::SetBackground(std::uint32_t colour)
{
    m_background = colour;
    viewport()->update();
}

void CMultiLineListBox::SetRows(std::vector<ConsoleHistoryRow> rows)
{
    m_model.SetRows(std::move(rows));
    scrollToBottom();
}

void CMultiLineListBox::InsertLine(const QString& text, std::uint32_t colour)
{
    // Painting is held back so that the insertion and the scroll appear as one step.
    setUpdatesEnabled(false);
    m_model.InsertBeforeLast(text, colour);
    // The new line is now second to last: with 4 rows it is row 2. In a list that was empty it is
    // the only row, and -1 is raised to 0.
    const int row = std::max(0, m_model.rowCount() - 2);
    scrollTo(m_model.index(row, 0), QAbstractItemView::PositionAtTop);
    setUpdatesEnabled(true);
}

int CMultiLineListBox::GetCurSel() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void CMultiLineListBox::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        Q_EMIT SwitchFocus();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT TakeLine();
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

// Qt asks this before it delivers Tab; the refusal lets the key go on to keyPressEvent, which
// emits SwitchFocus.
bool CMultiLineListBox::focusNextPrevChild(bool /*next*/)
{
    // Tab is the console's own key: it moves between the list and the input line.
    return false;
}

void CMultiLineListBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        Q_EMIT ContextMenu(event->globalPosition().toPoint());
    QListView::mouseReleaseEvent(event);
}

void CMultiLineListBox::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // Wrapped rows take the new width: every row is measured again.
    if (m_bWrap && viewport()->width() != m_lastWidth) {
        // Remembering the width spares a new layout when only the height changes. It starts at -1,
        // so the first resize while wrapping schedules one.
        m_lastWidth = viewport()->width();
        scheduleDelayedItemsLayout();
    }
}
