/*
 * Draws and runs a compact field of caption, value, drop-down button and two spin buttons, with a
 * list or a calendar as its popup. RecalcLayout puts the parts into m_rcParts, from which hit
 * tests, painting and the popup's anchor are taken; it does nothing before Create. A press notes
 * the part under the mouse and the release on the same part acts, while spin buttons act at once
 * and repeat by timer. Typed digits change only the text until CommitNumber hands them to
 * SetValue. The popups report by signals, and OnPopupKillFocus closes them.
 */
#include "screens/filter/cooledit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolTip>
#include <algorithm>
#include <limits>

namespace {

// The list shows at most this many rows at once and scrolls beyond.
constexpr int kMaxPopupRows = 25;
// Texts start this far inside their part; arrows take this much more room.
constexpr int kTextIndent = 5;
constexpr int kArrowIndent = 12;
constexpr int kArrowRoom = 7;
constexpr int kPartPadding = 10;
// Buttons are never narrower than this, however low the field.
constexpr int kMinButton = 9;

// One past the last pixel, unlike QRect::right(): x 10 and width 5 give 15, not 14. The layout
// joins parts at these edges.
int Right(const QRect& r)
{
    return r.x() + r.width();
}

int Bottom(const QRect& r)
{
    return r.y() + r.height();
}

// The centre as the field has always taken it: halfway between the edges, the far edges exclusive.
QPoint Centre(const QRect& r)
{
    return {(r.x() + Right(r)) / 2, (r.y() + Bottom(r)) / 2};
}

// Left, top, right and bottom edges, right and bottom exclusive.
QRect FromEdges(int left, int top, int right, int bottom)
{
    return {left, top, right - left, bottom - top};
}

QPoint Corner(const QRect& r, int nCorner)
{
    switch (nCorner) {
    case CEC_TOPLEFT:
        return {r.x(), r.y()};
    case CEC_TOPRIGHT:
        return {Right(r), r.y()};
    case CEC_BOTTOMLEFT:
        return {r.x(), Bottom(r)};
    default:
        return {Right(r), Bottom(r)};
    }
}

bool IsSpinPart(int nPart)
{
    return nPart == CEP_PREV || nPart == CEP_NEXT;
}

// The value of a digit of a decimal or hexadecimal number field, -1 for anything else.
int DigitValue(QChar c, bool bHex)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    // Letters count on from ten, so c is 2 + 10 = 12; in a decimal field they are no digits.
    if (bHex && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (bHex && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The program's main window that holds the field, also through a dialog it owns; else the field's
// own window.
const QWidget& MainWindowOf(const QWidget& widget)
{
    // A dialog's parentWidget is its owner, so the walk goes on past the dialog's own window.
    for (const QWidget* w = &widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QMainWindow*>(w))
            return *w;
    }
    return *widget.window();
}

int TextWidth(const QFontMetrics& fm, const QString& text)
{
    return fm.horizontalAdvance(text);
}

} // namespace

// --- The drop-down list ---

CPopupList::CPopupList(CCoolEdit* owner) : QTreeWidget(nullptr), m_owner(owner)
{
    // Made a pop-up of the field in one step: built as the field's child, it would take the
    // field's font and palette twice, once as a child and again as a window.
    setParent(owner, Qt::Popup);
    setWindowTitle(QStringLiteral("List"));
    setColumnCount(1);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setUniformRowHeights(true);
    setMouseTracking(true);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    // Disabled while closed: OpenPopup enables the list before showing it and OnPopupKillFocus
    // disables it again.
    setEnabled(false);
}

int CPopupList::AddItem(const QString& text, qint32 data)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setData(0, Qt::UserRole, data);
    addTopLevelItem(item);
    return topLevelItemCount() - 1;
}

QString CPopupList::GetItemText(int nItem) const
{
    // An index outside the list gives a null item and so an empty text; SetCurSel relies on this
    // for an index that names no row.
    const QTreeWidgetItem* item = topLevelItem(nItem);
    return item ? item->text(0) : QString();
}

qint32 CPopupList::GetItemData(int nItem) const
{
    const QTreeWidgetItem* item = topLevelItem(nItem);
    // The 0 for a missing item looks the same as an item that carries 0.
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

void CPopupList::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QList<QTreeWidgetItem*> selected = selectedItems();
        event->accept();
        // Enter with nothing selected takes the first row. The field's OnPopupClicked makes the
        // choice and closes the list.
        Q_EMIT ItemClicked(selected.isEmpty() ? 0 : indexOfTopLevelItem(selected.first()));
        return;
    }
    case Qt::Key_Escape:
        event->accept();
        // A negative index closes the list and leaves the selection as it was.
        Q_EMIT ItemClicked(-1);
        return;
    default:
        QTreeWidget::keyPressEvent(event);
    }
}

bool CPopupList::event(QEvent* event)
{
    // While the list is open it has the mouse, and presses beside it reach the list's frame, which
    // a scrolling view leaves unhandled: such a press closes the list and goes on to where it was
    // made, except on the field's drop-down button, which would open the list again.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!rect().contains(mouse->position().toPoint())) {
            // Qt replays a press that closed a popup to the widget below it. The attribute stays
            // on the widget, so it is set or cleared afresh at each such press.
            setAttribute(Qt::WA_NoMouseReplay, m_owner->IsOverDropDown(mouse->globalPosition()));
            mouse->accept();
            // Closing hides the list, and hideEvent then tells the field through KillFocus.
            close();
            return true;
        }
    }
    return QTreeWidget::event(event);
}

void CPopupList::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that dragged over the rows has moved the selection along; the row under the release
    // is the choice, for either button.
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return;
    // A release beside the rows hits no item, so the list stays open.
    if (QTreeWidgetItem* item = itemAt(event->position().toPoint()))
        Q_EMIT ItemClicked(indexOfTopLevelItem(item));
}

void CPopupList::hideEvent(QHideEvent* event)
{
    QTreeWidget::hideEvent(event);
    // Sent for every way of hiding, also when the field itself hides the list; OnPopupKillFocus
    // has cleared its flag by then and returns at once.
    Q_EMIT KillFocus();
}

bool CPopupList::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // Asked in the field's coordinates, because HitTest maps the point back to the screen and
        // finds the open list there.
        const int id = m_owner->OnToolHitTest(m_owner->mapFromGlobal(help->globalPos()));
        const QString text = id < 0 ? QString() : m_owner->GetToolTipText(id);
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}

// --- The drop-down calendar ---

CPopupMonthCal::CPopupMonthCal(CCoolEdit* owner) : QCalendarWidget(owner)
{
    setWindowFlags(Qt::Popup);
    setWindowTitle(QStringLiteral("Date"));
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setGridVisible(false);
    setEnabled(false);
    // Enter and Esc on the days reach the calendar's grid of days first; the month menu and the
    // year box keep their own.
    if (auto* days = findChild<QAbstractItemView*>())
        days->installEventFilter(this);
}

bool CPopupMonthCal::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            event->accept();
            // Both keys only close the calendar: the field took the date over when it was
            // selected. Returning true keeps the key from the grid of days.
            Q_EMIT Closed();
            return true;
        }
    }
    return QCalendarWidget::eventFilter(watched, event);
}

void CPopupMonthCal::hideEvent(QHideEvent* event)
{
    QCalendarWidget::hideEvent(event);
    Q_EMIT KillFocus();
}

// --- The field ---

CCoolEdit::CCoolEdit(QWidget* parent) : QWidget(parent)
{
    // The colours are read once, here; changeEvent reacts to a new font but not to a new palette.
    const QPalette palette = QApplication::palette();
    m_clrBack = palette.color(QPalette::Active, QPalette::Dark);
    m_clrText = Qt::white;
    m_clrTextBack = m_clrBack;
    m_clrLight = palette.color(QPalette::Active, QPalette::Button);
    m_clrDark = palette.color(QPalette::Active, QPalette::ButtonText);
    m_clrEditBack = palette.color(QPalette::Active, QPalette::Base);
    m_clrEditText = palette.color(QPalette::Active, QPalette::Text);
    m_clrEditTextBack = m_clrEditBack;
    m_clrButton = m_clrBack;
    m_clrArrow = Qt::white;

    // Qt no longer clears the background, so paintEvent has to fill the whole field itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves must arrive without a button held, or the part under the mouse could not be
    // highlighted.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // Single shot, because the first delay and the later interval differ: OnTimer starts each
    // further round itself.
    m_repeatTimer.setSingleShot(true);
    connect(&m_repeatTimer, &QTimer::timeout, this, [this] { OnTimer(kRepeatTimerId); });
}

CCoolEdit::~CCoolEdit()
{
    // The owner may be half torn down by now: nothing more reaches it.
    blockSignals(true);
    m_repeatTimer.stop();
}

bool CCoolEdit::Create(const QRect& rect, QWidget* parent, int nId)
{
    if (parent != parentWidget())
        setParent(parent);
    setWindowTitle(QStringLiteral("CoolEdit"));
    m_nId = nId;
    setGeometry(rect);
    // Must be set before RecalcLayout, which returns early without it; a resize caused by
    // setGeometry above is ignored on a first Create for the same reason.
    m_bCreated = true;
    RecalcLayout();
    show();
    return true;
}

void CCoolEdit::Notify(int nCode)
{
    Q_EMIT Command(m_nId, nCode);
}

QString CCoolEdit::FormatValue(quint32 nValue) const
{
    // A decimal field shows every digit an unsigned 32-bit number can have, so that typing over
    // them reaches every value.
    if (!m_bHex)
        return QStringLiteral("%1").arg(nValue, 10, 10, QLatin1Char('0'));
    // Eight lower-case digits, so 255 reads 000000ff. RollDigit compares with lower-case letters
    // and counts on this form.
    return QStringLiteral("%1").arg(nValue, 8, 16, QLatin1Char('0'));
}

void CCoolEdit::RelayoutForValue()
{
    // Only a negative width follows the text; a fixed one stays as it is whatever the value reads.
    if (m_nValueWidth < 0)
        RecalcLayout();
}

// --- Layout ---

void CCoolEdit::RecalcLayout()
{
    if (!m_bCreated)
        return;
    const QFontMetrics fm(font());
    const int top = 0;
    const int bottom = height();
    // The upper spin button gets this half and the lower one the rest: at height 21 they are 10
    // and 11 high, and the automatic button width is 10 + 1.
    const int half = (bottom - top) / 2;
    const int button = std::max(half, kMinButton);
    QRect& caption = m_rcParts[CEP_EXPAND - 1];
    QRect& value = m_rcParts[CEP_VALUE - 1];
    QRect& dropDown = m_rcParts[CEP_DROPDOWN - 1];
    QRect& upper = m_rcParts[CEP_PREV - 1];
    QRect& lower = m_rcParts[CEP_NEXT - 1];

    int x = 0;
    int stretchAt = -1;
    // The spin buttons stand one above the other in a single column, so either of them names that
    // column.
    const auto samePart = [](int a, int b) { return a == b || (IsSpinPart(a) && IsSpinPart(b)); };
    for (int i = 0; i < int(m_nPartOrder.size()); ++i) {
        const int part = m_nPartOrder[i];
        // The first matching entry is the one that stretches, should the order name the part
        // twice.
        if (m_nStretchPart != CEP_NONE && stretchAt < 0 && samePart(part, m_nStretchPart))
            stretchAt = i;
        // Each part starts where the one before it ended, so the order of m_nPartOrder is the
        // order from left to right.
        switch (part) {
        case CEP_EXPAND: {
            int w = m_nCaptionWidth;
            if (w < 0) {
                if (m_strCollapsedCaption.isEmpty() && m_strExpandedCaption.isEmpty() && !m_bExpandArrow &&
                    !m_bCollapseArrow) {
                    w = 0;
                } else {
                    // Wide enough for both states, so that expanding does not change the caption's
                    // width. An expanded text of 50 against a collapsed one of 40 with one arrow
                    // gives max(50, 47) + 10 = 60.
                    const int collapsed = TextWidth(fm, m_strCollapsedCaption) +
                                          (m_bExpandArrow ? kArrowRoom : 0) +
                                          (m_bCollapseArrow ? kArrowRoom : 0);
                    w = std::max(TextWidth(fm, m_strExpandedCaption), collapsed) + kPartPadding;
                }
            }
            caption = QRect(x, top, w, bottom - top);
            x = Right(caption);
            break;
        }
        case CEP_VALUE: {
            int w = m_nValueWidth;
            if (w < 0) {
                w = m_strValue.isEmpty() ? 0 : TextWidth(fm, m_strValue) + kPartPadding;
                // With -2 the part grows but does not shrink, as value still holds the last
                // layout: at 60 before and 45 needed now, it stays 60.
                if (m_nValueWidth == -2)
                    w = std::max(w, value.width());
            }
            value = QRect(x, top, w, bottom - top);
            x = Right(value);
            break;
        }
        case CEP_DROPDOWN: {
            // Nothing without the button, else the fixed width if one is set, else the width
            // derived from the field's height.
            const int w = !m_bDropDown ? 0 : (m_nDropDownWidth >= 0 ? m_nDropDownWidth : button + 1);
            dropDown = QRect(x, top, w, bottom - top);
            x = Right(dropDown);
            break;
        }
        case CEP_PREV:
        case CEP_NEXT: {
            const int w = !m_bSpin ? 0 : (m_nSpinWidth >= 0 ? m_nSpinWidth : button + 1);
            upper = QRect(x, top, w, half);
            // Begins where the upper button ends and runs to the bottom, which leaves no gap at an
            // odd height.
            lower = FromEdges(x, Bottom(upper), Right(upper), bottom);
            x = Right(upper);
            break;
        }
        default:
            break;
        }
    }

    if (stretchAt >= 0) {
        // What the parts left over, negative when they are too wide. In a field 200 wide with
        // caption 60, value 50 and button 11, d is 79: if the value stretches, the button moves
        // from 110 to 189 and the value becomes 129 wide.
        const int d = width() - x;
        const auto partRect = [&](int part) -> QRect& { return m_rcParts[IsSpinPart(part) ? 3 : part - 1]; };
        const auto valid = [](int part) { return part >= CEP_EXPAND && part <= CEP_NEXT; };
        for (int i = stretchAt + 1; i < int(m_nPartOrder.size()); ++i) {
            const int part = m_nPartOrder[i];
            if (!valid(part))
                continue;
            partRect(part).translate(d, 0);
            // partRect yields only the upper button's rectangle for the spin column, so the lower
            // one is moved along by hand.
            if (IsSpinPart(part))
                lower.translate(d, 0);
        }
        // With no further part the stretched one reaches the right edge of the field; else it ends
        // where the next begins.
        int right = width();
        for (int i = stretchAt + 1; i < int(m_nPartOrder.size()); ++i) {
            if (valid(m_nPartOrder[i])) {
                right = partRect(m_nPartOrder[i]).x();
                break;
            }
        }
        QRect& stretched = partRect(m_nPartOrder[stretchAt]);
        stretched.setWidth(right - stretched.x());
        if (IsSpinPart(m_nPartOrder[stretchAt]))
            lower.setWidth(right - lower.x());
    }

    // The anchor is stored as a point, so it has to be taken again from the part's new rectangle.
    SetPopupAnchor(m_nAnchorPart, m_nAnchorCorner, m_nPopupAlign);
    UpdateAccessibleText();
}

void CCoolEdit::UpdateAccessibleText()
{
    // Assistive tools read what the field shows: its caption, and the value when expanded.
    const QString& caption = m_bExpanded ? m_strExpandedCaption : m_strCollapsedCaption;
    // Compared first, so that assistive tools get no notice of a change when the text is the same;
    // this runs at every layout and mouse release.
    if (accessibleName() != caption)
        setAccessibleName(caption);
    const QString value = m_bExpanded ? m_strValue : QString();
    if (accessibleDescription() != value)
        setAccessibleDescription(value);
}

QSize CCoolEdit::sizeHint() const
{
    const QFontMetrics fm(font());
    int w = 0;
    // The spin buttons share a column, so the lower one's width is left out of the sum.
    for (int i = 0; i < 4; ++i)
        w += m_rcParts[i].width();
    return {std::max(w, 40), fm.height() + 8};
}

void CCoolEdit::SetPopupAnchor(int nPart, int nCorner, int nAlignment)
{
    // A part or corner out of range leaves the earlier anchor in force. The alignment is not
    // checked: PlacePopup treats an unknown one as top left.
    if (nPart < CEP_EXPAND || nPart > CEP_NEXT || nCorner < CEC_TOPLEFT || nCorner > CEC_BOTTOMRIGHT)
        return;
    m_ptPopupAnchor = Corner(m_rcParts[nPart - 1], nCorner);
    m_nAnchorPart = nPart;
    m_nAnchorCorner = nCorner;
    m_nPopupAlign = nAlignment;
}

QRect CCoolEdit::GetPartRect(int nPart) const
{
    if (nPart >= CEP_EXPAND && nPart <= CEP_NEXT)
        return m_rcParts[nPart - 1];
    // The popups are windows, so their rectangles are in screen coordinates, while those of the
    // field's own parts are in the field's.
    if (nPart == CEP_POPUP && m_pList)
        return m_pList->frameGeometry();
    if (nPart == CEP_CALENDAR && m_pCalendar)
        return m_pCalendar->frameGeometry();
    return {};
}

int CCoolEdit::HitTest(const QPoint& point) const
{
    // The open popup comes first because it may lie over the field's own parts.
    if (m_bPopupOpen) {
        const QPoint screen = mapToGlobal(point);
        if (m_nMode == CEM_LIST && m_pList && m_pList->frameGeometry().contains(screen))
            return CEP_POPUP;
        if (m_nMode == CEM_DATE && m_pCalendar && m_pCalendar->frameGeometry().contains(screen))
            return CEP_CALENDAR;
    }
    if (m_rcParts[CEP_EXPAND - 1].contains(point))
        return CEP_EXPAND;
    // A collapsed field paints only its caption, so the other rectangles, though laid out, must
    // not be hit.
    if (m_bExpanded) {
        if (m_rcParts[CEP_VALUE - 1].contains(point))
            return CEP_VALUE;
        if (m_bDropDown && m_rcParts[CEP_DROPDOWN - 1].contains(point))
            return CEP_DROPDOWN;
        if (m_bSpin && m_rcParts[CEP_PREV - 1].contains(point))
            return CEP_PREV;
        if (m_bSpin && m_rcParts[CEP_NEXT - 1].contains(point))
            return CEP_NEXT;
    }
    return CEP_NONE;
}

// --- Values ---

void CCoolEdit::SetCaption(const QString& text)
{
    m_strCollapsedCaption = text;
    m_strExpandedCaption = text;
    UpdateAccessibleText();
    if (m_nCaptionWidth < 0)
        RecalcLayout();
    update();
}

bool CCoolEdit::SetValueText(const QString& text)
{
    // A number field's text is made from its value; text set from outside would no longer agree
    // with it.
    if (IsNumber())
        return false;
    m_strValue = text;
    UpdateAccessibleText();
    // Sent even when the text is the same as before, and ahead of the new layout: a receiver sees
    // the new text but still the old rectangles.
    Notify(EN_CHANGE);
    RelayoutForValue();
    update();
    return true;
}

bool CCoolEdit::SetValue(quint32 nValue)
{
    // std::clamp has no defined result when the lower bound is above the upper.
    if (!IsNumber() || m_nMin > m_nMax)
        return false;
    const quint32 value = std::clamp(nValue, m_nMin, m_nMax);
    if (value != GetValue()) {
        // The same signed member holds the row index in list mode; 4294967295 is stored as -1,
        // with the same bits.
        m_nValue = static_cast<qint32>(value);
        // Goes out before the text is formatted: its receiver reads the new number with the old
        // text, and EN_CHANGE follows when both agree.
        Notify(CBN_SELENDOK);
        m_strValue = FormatValue(value);
        UpdateAccessibleText();
        Notify(EN_CHANGE);
        RelayoutForValue();
        if (m_bEditing)
            PlaceCaret();
        update();
    }
    return true;
}

void CCoolEdit::SetListMode(bool bSpinButtons)
{
    m_bDropDown = true;
    RecalcLayout();
    m_bSpin = bSpinButtons;
    RecalcLayout();
    m_bEditable = false;
    m_bNumeric = false;
    m_bHex = false;
    m_nMode = CEM_LIST;
    RecalcLayout();
    // Made once and kept when the mode changes, so its items survive and the signals are not
    // connected twice.
    if (!m_pList) {
        m_pList = new CPopupList(this);
        connect(m_pList, &CPopupList::ItemClicked, this, &CCoolEdit::OnPopupClicked);
        connect(m_pList, &CPopupList::KillFocus, this, &CCoolEdit::OnPopupKillFocus);
    }
    // Colours and font are handed over at every call, so calling again after a change of colours
    // updates the list.
    QPalette palette = m_pList->palette();
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::AlternateBase})
        palette.setColor(role, m_clrBack);
    palette.setColor(QPalette::Text, m_clrText);
    palette.setColor(QPalette::WindowText, m_clrText);
    m_pList->setPalette(palette);
    m_pList->setFont(font());
}

void CCoolEdit::SetDateMode()
{
    m_bDropDown = true;
    m_bSpin = true;
    m_bEditable = false;
    m_bNumeric = false;
    m_bHex = false;
    m_nMode = CEM_DATE;
    RecalcLayout();
    if (!m_pCalendar) {
        m_pCalendar = new CPopupMonthCal(this);
        // selectionChanged covers the keys and clicked covers a click on the day already selected.
        // A click on another day raises both, so receivers must bear a repeated CEN_DATECHANGE.
        connect(m_pCalendar, &QCalendarWidget::selectionChanged, this, &CCoolEdit::OnCalendarSelection);
        connect(m_pCalendar, &QCalendarWidget::clicked, this, &CCoolEdit::OnCalendarSelection);
        connect(m_pCalendar, &CPopupMonthCal::Closed, this, [this] { OnPopupClicked(-1); });
        connect(m_pCalendar, &CPopupMonthCal::KillFocus, this, &CCoolEdit::OnPopupKillFocus);
    }
    // The title in the field's colours; the days of the neighbouring months fade into the title.
    m_pCalendar->setStyleSheet(
        QStringLiteral("#qt_calendar_navigationbar { background-color: %1; } "
                       "#qt_calendar_navigationbar QToolButton, #qt_calendar_navigationbar QSpinBox "
                       "{ color: %2; background-color: %1; }")
            .arg(m_clrBack.name(), m_clrText.name()));
    QPalette palette = m_pCalendar->palette();
    // QCalendarWidget paints the days outside the shown month in the disabled text colour.
    palette.setColor(QPalette::Disabled, QPalette::Text, m_clrBack);
    m_pCalendar->setPalette(palette);
}

void CCoolEdit::SetCurSel(int nIndex)
{
    // The index is not checked: one that names no row is stored too and shows an empty text.
    // CBN_SELENDOK needs a new index, while the EN_CHANGE of SetValueText comes each time.
    if (nIndex != m_nValue) {
        m_nValue = nIndex;
        Notify(CBN_SELENDOK);
    }
    SetValueText(m_pList ? m_pList->GetItemText(nIndex) : QString());
}

void CCoolEdit::SelectItemByData(qint32 nData)
{
    if (!m_pList || m_pList->GetItemCount() == 0)
        return;
    // Data that no item carries selects the first row; of several items with the same data the
    // first wins.
    int found = 0;
    for (int i = 0; i < m_pList->GetItemCount(); ++i) {
        if (m_pList->GetItemData(i) == nData) {
            found = i;
            break;
        }
    }
    SetCurSel(found);
}

qint32 CCoolEdit::GetCurSelData() const
{
    // Returns -1 without a valid selection, which an item whose data is -1 cannot be told from.
    if (!m_pList || m_nValue < 0 || m_nValue >= m_pList->GetItemCount())
        return -1;
    return m_pList->GetItemData(m_nValue);
}

QDateTime CCoolEdit::GetDate() const
{
    if (!m_pCalendar)
        return {};
    return QDateTime(m_pCalendar->selectedDate(), QTime(0, 0));
}

void CCoolEdit::OnCalendarSelection()
{
    // The calendar stays connected after a change of mode, and its signals must not overwrite the
    // text then.
    if (m_nMode != CEM_DATE)
        return;
    SetValueText(QLocale().toString(GetDate().date(), QLocale::ShortFormat));
    update();
    Notify(CEN_DATECHANGE);
}

// --- Stepping ---

void CCoolEdit::StepUp()
{
    Step(true);
}

void CCoolEdit::StepDown()
{
    Step(false);
}

void CCoolEdit::Step(bool bUp)
{
    qint64 step = m_nStep;
    if (m_bEditing && IsNumber()) {
        // The place value of the digit under the caret; far beyond the range it only clamps.
        const qint64 base = m_bHex ? 16 : 10;
        // In 0000000042 with the caret at index 7 there are 10 - 7 = 3 places, so the loop
        // multiplies twice and the step is 100. It ends once the step exceeds 32 bits, which keeps
        // the product within 64.
        const qsizetype places = std::max<qsizetype>(1, m_strValue.size() - m_nCaretIndex);
        step = 1;
        for (qsizetype i = 1; i < places && step <= std::numeric_limits<quint32>::max(); ++i)
            step *= base;
    }

    if (m_nMode == CEM_LIST) {
        // Up means towards the top of the list, so it lowers the index. A step past either end is
        // dropped, not cut to the last row.
        const qint64 index = bUp ? qint64(m_nValue) - step : qint64(m_nValue) + step;
        const int count = m_pList ? m_pList->GetItemCount() : 0;
        if (index >= 0 && index < count)
            SetCurSel(static_cast<int>(index));
    } else if (m_nMode == CEM_DATE) {
        if (m_pCalendar) {
            const QDate date = m_pCalendar->selectedDate().addDays(bUp ? -step : step);
            {
                // Without the blocker, selectionChanged would run OnCalendarSelection as well as
                // the call below, and one step would be reported twice.
                const QSignalBlocker quiet(m_pCalendar);
                m_pCalendar->setSelectedDate(date);
            }
            OnCalendarSelection();
        }
    } else if (IsNumber() && m_nMin <= m_nMax) {
        // Stepped in 64 bits, so that neither end wraps round to the other.
        const qint64 value = qint64(GetValue()) + (bUp ? step : -step);
        // From 3 down by 5 gives -2, which becomes m_nMin; in unsigned arithmetic it would have
        // become a huge number and ended at m_nMax.
        SetValue(static_cast<quint32>(std::clamp<qint64>(value, m_nMin, m_nMax)));
    }
    update();
}

void CCoolEdit::SpinAction(int nPart, bool bRoll)
{
    // The inequality turns the direction round when the buttons are swapped: the upper one then
    // steps down.
    const bool up = (nPart == CEP_PREV) != m_bSpinSwapped;
    // A press while editing passes true and turns the digit under the caret; the timer's repeats
    // pass false and step the value.
    if (bRoll && m_bEditing && IsNumber())
        RollDigit(up);
    else if (up)
        StepUp();
    else
        StepDown();
}

void CCoolEdit::RollDigit(bool bUp)
{
    if (m_nCaretIndex < 0 || m_nCaretIndex >= m_strValue.size())
        return;
    const char16_t c = m_strValue.at(m_nCaretIndex).unicode();
    const char16_t top = m_bHex ? u'f' : u'9';
    char16_t to = 0;
    if (DigitValue(QChar(c), m_bHex) < 0) {
        // A blank left by a deletion rolls as a zero would.
        to = bUp ? u'1' : top;
    } else if (bUp) {
        // No carry goes to the neighbours: 9 becomes 0 in a decimal field and a in a hexadecimal
        // one, and f becomes 0. Downwards the same ring is run backwards.
        to = c == u'9' ? (m_bHex ? u'a' : u'0') : c == u'f' ? u'0' : char16_t(c + 1);
    } else {
        to = c == u'0' ? top : c == u'a' ? u'9' : char16_t(c - 1);
    }
    // Only the text changes here; the number and its range wait for CommitNumber.
    m_strValue[m_nCaretIndex] = QChar(to);
    RelayoutForValue();
    update();
    PlaceCaret();
}

// --- Editing ---

void CCoolEdit::StartEditing()
{
    m_bEditing = true;
    // Keeps the value marked as pressed for as long as it is edited; mouseReleaseEvent puts the
    // mark back after other clicks.
    m_nPressedPart = CEP_VALUE;
    PlaceCaret();
}

void CCoolEdit::EndEditing()
{
    m_bEditing = false;
    // A press on another part ends the editing while the button is still down, and its release
    // needs the pressed part to recognise the click.
    if (!m_bButtonPressed)
        m_nPressedPart = CEP_NONE;
    unsetCursor();
    update();
}

void CCoolEdit::RevertNumber()
{
    // Rebuilt from the stored number, which typing has not touched.
    m_strValue = FormatValue(GetValue());
    UpdateAccessibleText();
    Notify(EN_CHANGE);
    RelayoutForValue();
    update();
}

void CCoolEdit::CommitNumber()
{
    // Comes first, because focusOutEvent commits while m_bEditing is set: a receiver of the
    // notifications below that moves the focus would otherwise lead back in here.
    EndEditing();
    const int base = m_bHex ? 16 : 10;
    qsizetype i = 0;
    while (i < m_strValue.size() && m_strValue.at(i).isSpace())
        ++i;
    quint64 number = 0;
    bool digits = false;
    // One more than 32 bits can hold. Stopping the sum here marks it as too large and keeps a long
    // text from overflowing 64 bits.
    constexpr quint64 kBeyond = quint64(std::numeric_limits<quint32>::max()) + 1;
    // Ends at the first character that is no digit, such as the blanks a deletion leaves: 12
    // followed by blanks reads as twelve.
    for (int d = 0; i < m_strValue.size() && (d = DigitValue(m_strValue.at(i), m_bHex)) >= 0; ++i) {
        digits = true;
        number = std::min<quint64>(number * base + quint64(d), kBeyond);
    }
    // 9999999999 has been held at 4294967296, is cut to 4294967295 here and then brought into the
    // range by SetValue. A text without digits leaves the value alone.
    if (digits)
        SetValue(static_cast<quint32>(std::min<quint64>(number, std::numeric_limits<quint32>::max())));
    // What was typed may read as the value it already had, or be clamped to it: the text shows the
    // value in its own form again.
    if (m_strValue != FormatValue(GetValue()))
        RevertNumber();
}

QRect CCoolEdit::CaretRect() const
{
    const QFontMetrics fm(font());
    const QRect& value = m_rcParts[CEP_VALUE - 1];
    // The text may have become shorter than the index, which is then taken as the end.
    const int index = std::clamp<int>(m_nCaretIndex, 0, static_cast<int>(m_strValue.size()));
    const QChar under = index < m_strValue.size() ? m_strValue.at(index) : QLatin1Char(' ');
    // Uses the indent with which paintEvent draws the value: at part x 60, index 3 and digits 7
    // wide, the caret stands at 60 + 5 + 21 = 86.
    const int x = value.x() + kTextIndent + TextWidth(fm, m_strValue.left(index));
    const int h = fm.height();
    return {x, value.y() + (value.height() - h) / 2, std::max(1, fm.horizontalAdvance(under)), h};
}

void CCoolEdit::PlaceCaret()
{
    // The block caret is drawn with the value, at the caret index: placing it is a repaint.
    update();
}

void CCoolEdit::HandleChar(const QString& text)
{
    bool changed = false;
    for (const QChar ch : text) {
        if (!IsNumber())
            break;
        const QChar c = ch.toLower();
        if (DigitValue(c, m_bHex) < 0 || m_nCaretIndex < 0 || m_nCaretIndex >= m_strValue.size())
            continue;
        // Typing replaces and does not insert, so the length stays: 7 typed at index 8 of
        // 0000000042 gives 0000000072, and the caret moves to 9. On the last place it stays there.
        m_strValue[m_nCaretIndex] = c;
        if (m_nCaretIndex < m_strValue.size() - 1)
            ++m_nCaretIndex;
        changed = true;
    }
    if (changed) {
        RelayoutForValue();
        update();
        PlaceCaret();
    }
}

bool CCoolEdit::HandleEditKey(int nKey)
{
    const int len = static_cast<int>(m_strValue.size());
    // The length without the blanks that deletions append, which is where typing can go on.
    int t = len;
    while (t > 0 && m_strValue.at(t - 1) == QLatin1Char(' '))
        --t;
    switch (nKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (IsNumber())
            CommitNumber();
        else
            EndEditing();
        return true;
    case Qt::Key_Escape:
        // Ended before the text is restored, so the receiver of EN_CHANGE finds a field that is no
        // longer edited.
        EndEditing();
        if (IsNumber())
            RevertNumber();
        return true;
    case Qt::Key_Home:
        m_nCaretIndex = 0;
        break;
    case Qt::Key_Left:
        m_nCaretIndex = std::max(0, m_nCaretIndex - 1);
        break;
    case Qt::Key_Right:
        // The caret may stand on the first blank at the end but not beyond it, nor behind the last
        // character.
        if (m_nCaretIndex < t && m_nCaretIndex < len - 1)
            ++m_nCaretIndex;
        break;
    case Qt::Key_End:
        if (m_nCaretIndex < t)
            m_nCaretIndex = t < len ? t : t - 1;
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (IsNumber())
            RollDigit((nKey == Qt::Key_Up) != m_bSpinSwapped);
        return true;
    case Qt::Key_Backspace:
        if (m_nCaretIndex > 0 && m_nCaretIndex <= len) {
            m_strValue.remove(m_nCaretIndex - 1, 1);
            // The blank keeps the length, since HandleChar can only type over existing characters.
            // With the caret at 9, 0000000042 becomes 000000002 and a blank, and the caret goes to
            // 8.
            m_strValue.append(QLatin1Char(' '));
            --m_nCaretIndex;
            RelayoutForValue();
        }
        break;
    case Qt::Key_Delete:
        if (m_nCaretIndex >= 0 && m_nCaretIndex < len) {
            // The characters behind move one place left under a caret that stays, and a blank
            // fills the end as for Backspace.
            m_strValue.remove(m_nCaretIndex, 1);
            m_strValue.append(QLatin1Char(' '));
            RelayoutForValue();
        }
        break;
    default:
        return false;
    }
    update();
    PlaceCaret();
    return true;
}

void CCoolEdit::keyPressEvent(QKeyEvent* event)
{
    if (!m_bEditing) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Only a key that HandleEditKey does not know is tried as text.
    if (!HandleEditKey(event->key()) && !event->text().isEmpty())
        HandleChar(event->text());
    // Every key is taken while editing, so Enter and Esc end the editing and do not reach a dialog
    // around the field.
    event->accept();
    if (!m_bEditing && hasFocus())
        GiveFocusToParent();
}

void CCoolEdit::GiveFocusToParent()
{
    if (QWidget* parent = parentWidget())
        parent->setFocus(Qt::OtherFocusReason);
}

// --- Mouse ---

void CCoolEdit::StopRepeat()
{
    m_repeatTimer.stop();
}

void CCoolEdit::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_bButtonPressed = true;
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    m_ptMouse = event->position().toPoint();
    const int part = HitTest(m_ptMouse);
    m_nHotPart = part;
    m_nPressedPart = part;
    if (IsSpinPart(part)) {
        // Started before the action, so that a receiver of its notifications that takes the focus
        // away stops the repeat through focusOutEvent.
        m_repeatTimer.start(static_cast<int>(m_nFirstRepeatDelay));
        SpinAction(part, true);
    } else if (part != CEP_VALUE && part != CEP_DROPDOWN && m_bEditing) {
        // Presses on the value, the drop-down or the spin buttons leave the editing on; the spin
        // buttons need it to know the digit under the caret.
        if (IsNumber())
            CommitNumber();
        else
            EndEditing();
    }
    update();
}

void CCoolEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt reports the second press of two quick ones as a double-click; without this every other
    // click on a spin button would be lost.
    mousePressEvent(event);
}

void CCoolEdit::OnTimer(int nIDEvent)
{
    if (nIDEvent != kRepeatTimerId)
        return;
    m_repeatTimer.stop();
    if (!m_bButtonPressed)
        return;
    // Goes on while the button is held, even with the mouse off the spin button; the steps then
    // pause and resume when it comes back.
    m_repeatTimer.start(static_cast<int>(m_nRepeatInterval));
    if (IsSpinPart(m_nPressedPart) && HitTest(m_ptMouse) == m_nPressedPart)
        SpinAction(m_nPressedPart, false);
}

void CCoolEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_bButtonPressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    StopRepeat();
    m_bButtonPressed = false;
    const int part = m_nPressedPart;
    // Cleared before the part acts, because StartEditing sets it again.
    m_nPressedPart = CEP_NONE;
    m_ptMouse = event->position().toPoint();
    // A click counts only when press and release hit the same part; dragging off it cancels.
    if (part != CEP_NONE && HitTest(m_ptMouse) == part) {
        switch (part) {
        case CEP_EXPAND:
            if (m_bExpanded && m_bCanCollapse) {
                // The value disappears with the collapse, so a typed number is taken over first.
                if (m_bEditing && IsNumber())
                    CommitNumber();
                else if (m_bEditing)
                    EndEditing();
                m_bExpanded = false;
            } else if (!m_bExpanded && m_bCanExpand) {
                m_bExpanded = true;
            }
            break;
        case CEP_VALUE:
            if (m_bExpanded && m_bEditable)
                StartEditing();
            break;
        case CEP_DROPDOWN:
            if (m_bExpanded && (m_nMode == CEM_LIST || m_nMode == CEM_DATE))
                OpenPopup();
            break;
        default:
            break;
        }
    }
    // A spin button released during editing has cleared the mark, which belongs to the value until
    // the editing ends.
    if (m_bEditing)
        m_nPressedPart = CEP_VALUE;
    UpdateAccessibleText();
    update();
    // The field keeps the keyboard only while it is edited.
    if (parentWidget() && !m_bEditing && hasFocus())
        GiveFocusToParent();
}

void CCoolEdit::mouseMoveEvent(QMouseEvent* event)
{
    const bool began = !m_bMouseTracking;
    m_bMouseTracking = true;
    m_ptMouse = event->position().toPoint();
    const int part = HitTest(m_ptMouse);
    // Repaints only when the mouse reaches another part or has just come in, not at every move.
    if (part != m_nHotPart || began) {
        m_nHotPart = part;
        update();
    }
    if (m_bEditing && part == CEP_VALUE)
        setCursor(Qt::IBeamCursor);
    else
        unsetCursor();
}

void CCoolEdit::leaveEvent(QEvent* event)
{
    m_bMouseTracking = false;
    m_nHotPart = CEP_NONE;
    update();
    QWidget::leaveEvent(event);
}

void CCoolEdit::focusOutEvent(QFocusEvent* event)
{
    bool changed = m_repeatTimer.isActive();
    StopRepeat();
    // Leaving the field takes the typed number over, as Enter does.
    if (m_bEditing && IsNumber()) {
        CommitNumber();
        changed = true;
    }
    // The release may go to another widget now; should it still arrive here, mouseReleaseEvent
    // ignores it because the flag is down.
    if (m_bButtonPressed) {
        m_bButtonPressed = false;
        m_nPressedPart = m_bEditing ? CEP_VALUE : CEP_NONE;
        changed = true;
    }
    if (changed)
        update();
    QWidget::focusOutEvent(event);
}

void CCoolEdit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The stretched part and the height of the buttons depend on the field's size.
    RecalcLayout();
}

void CCoolEdit::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The list was given its font explicitly, so the new one is handed on here; the layout
        // follows because the widths are measured in that font.
        if (m_nMode == CEM_LIST && m_pList)
            m_pList->setFont(font());
        RecalcLayout();
        update();
    }
}

// --- Popups ---

void CCoolEdit::PlacePopup(QWidget& popup, QSize size)
{
    QRect r(m_ptPopupAnchor, size);
    // The alignment names the corner of the popup that lies on the anchor: right-aligned at x 200,
    // a popup 80 wide begins at 120.
    if (m_nPopupAlign == CEC_TOPRIGHT || m_nPopupAlign == CEC_BOTTOMRIGHT)
        r.moveLeft(m_ptPopupAnchor.x() - size.width());
    if (m_nPopupAlign == CEC_BOTTOMLEFT || m_nPopupAlign == CEC_BOTTOMRIGHT)
        r.moveTop(m_ptPopupAnchor.y() - size.height());
    r.moveTopLeft(mapToGlobal(r.topLeft()));
    // Kept within the height of the main window: first its top, then its bottom.
    const QRect main = MainWindowOf(*this).frameGeometry();
    if (r.y() < main.y())
        r.moveTop(main.y());
    // Comes last, so a popup taller than the main window lines up with the bottom and stands out
    // at the top.
    if (Bottom(r) > Bottom(main))
        r.moveTop(Bottom(main) - r.height());
    popup.setGeometry(r);
}

void CCoolEdit::OpenPopup()
{
    // Set before the popup shows, since HitTest and OnPopupKillFocus pay no heed to a popup while
    // this is false.
    m_bPopupOpen = true;
    if (m_nMode == CEM_LIST) {
        const int count = m_pList ? m_pList->GetItemCount() : 0;
        // One item or none offers no choice, so the list does not open.
        if (count <= 1) {
            m_bPopupOpen = false;
            return;
        }
        const int rows = std::min(count, kMaxPopupRows);
        const int frame = m_pList->frameWidth();
        const int rowHeight = m_pList->GetItemHeight();
        int column = m_pList->GetColumnFitWidth();
        int w = column + 2 * frame;
        if (m_nPopupWidth >= 0) {
            w = m_nPopupWidth;
            // A fixed width includes the frame on both sides, so the column gets what is left, at
            // least 0.
            column = std::max(0, m_nPopupWidth - 2 * frame);
        }
        m_pList->setColumnWidth(0, column);
        // The scroll bar gets room of its own beside the rows. With 30 items the list is 25 rows
        // high and wider by the bar.
        if (count > kMaxPopupRows)
            w += m_pList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pList);
        PlacePopup(*m_pList, QSize(w, rows * rowHeight + 2 * frame));
        if (QTreeWidgetItem* current = m_pList->topLevelItem(m_nValue)) {
            m_pList->setCurrentItem(current);
            m_pList->scrollToItem(current);
        } else {
            // No row fits the stored index, so a selection left from the last opening must not be
            // offered again.
            m_pList->clearSelection();
        }
        // A disabled widget cannot take the focus, so this comes before setFocus.
        m_pList->setEnabled(true);
        m_pList->show();
        m_pList->activateWindow();
        m_pList->setFocus(Qt::PopupFocusReason);
    } else if (m_nMode == CEM_DATE && m_pCalendar) {
        PlacePopup(*m_pCalendar, m_pCalendar->sizeHint());
        m_pCalendar->setEnabled(true);
        m_pCalendar->show();
        m_pCalendar->activateWindow();
        m_pCalendar->setFocus(Qt::PopupFocusReason);
    } else {
        m_bPopupOpen = false;
    }
}

void CCoolEdit::OnPopupClicked(int nItem)
{
    // The choice is made while the popup is still open, so its notifications go out before the
    // popup closes.
    if (nItem >= 0)
        SetCurSel(nItem);
    OnPopupKillFocus();
}

void CCoolEdit::OnPopupKillFocus()
{
    if (!m_bPopupOpen)
        return;
    // Cleared before hide(), whose hideEvent emits KillFocus and comes back here; the test above
    // ends that second call.
    m_bPopupOpen = false;
    QWidget* popup = m_nMode == CEM_LIST   ? static_cast<QWidget*>(m_pList)
                     : m_nMode == CEM_DATE ? static_cast<QWidget*>(m_pCalendar)
                                           : nullptr;
    if (popup) {
        popup->hide();
        popup->setEnabled(false);
    }
    update();
}

bool CCoolEdit::IsOverDropDown(const QPointF& globalPos) const
{
    return m_bDropDown && m_rcParts[CEP_DROPDOWN - 1].contains(mapFromGlobal(globalPos).toPoint());
}

// --- Tooltips ---

int CCoolEdit::OnToolHitTest(const QPoint& point) const
{
    if (HitTest(point) == CEP_NONE)
        return -1;
    // Row in the upper 16 bits and column in the lower: the point (5, 3) becomes 3 * 65536 + 5 =
    // 196613.
    return static_cast<int>((quint32(point.y()) << 16) | (quint32(point.x()) & 0xFFFFu));
}

QString CCoolEdit::GetToolTipText(int nToolId) const
{
    const quint32 id = static_cast<quint32>(nToolId);
    // The 16-bit casts bring the sign back: a lower half of 0xFFFE is column -2, left of the
    // field.
    const QPoint point(static_cast<qint16>(id & 0xFFFFu), static_cast<qint16>(id >> 16));
    int part = HitTest(point);
    // The tip has to tell what the button does, and swapped buttons do each other's work.
    if (m_bSpinSwapped && IsSpinPart(part))
        part = part == CEP_PREV ? CEP_NEXT : CEP_PREV;
    // Tips travel in a buffer of fixed size: longer texts are cut, never spilled.
    return TipOfPart(part).left(kMaxTipText);
}

QString CCoolEdit::TipOfPart(int nPart) const
{
    // A text set for the slot wins over the built-in one. With both empty the part has no tip.
    const auto tip = [this](TipText slot, const char* fallback) {
        return m_strTips[slot].isEmpty() ? QString::fromLatin1(fallback) : m_strTips[slot];
    };
    switch (nPart) {
    case CEP_EXPAND:
        if (m_bExpanded)
            return tip(TIP_COLLAPSE, m_bCanCollapse ? "Click here to collapse." : "");
        return tip(TIP_EXPAND, m_bCanExpand ? "Click here to expand." : "");
    case CEP_VALUE:
        if (m_bEditable)
            return tip(TIP_VALUE_EDITABLE, "Click here to edit.");
        return tip(TIP_VALUE_FIXED, IsNumber() ? "The current value." : "The current selection.");
    case CEP_DROPDOWN:
        return tip(TIP_DROPDOWN, "Click here to select from a list.");
    case CEP_PREV:
        return tip(TIP_PREV, IsNumber() ? "Click here to increment the current value."
                                        : "Click here to select the previous list item.");
    case CEP_NEXT:
        return tip(TIP_NEXT, IsNumber() ? "Click here to decrement the current value."
                                        : "Click here to select the next list item.");
    case CEP_POPUP:
        return tip(TIP_POPUP, "Select an item from the list.");
    default:
        return {};
    }
}

bool CCoolEdit::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int id = OnToolHitTest(help->pos());
        const QString text = id < 0 ? QString() : GetToolTipText(id);
        if (text.isEmpty()) {
            QToolTip::hideText();
            // An ignored request goes on to the parent widget, which may have a tip of its own.
            event->ignore();
        } else {
            // The tip stays while the mouse is over the same part and is asked for afresh beyond it.
            QToolTip::showText(help->globalPos(), text, this, GetPartRect(HitTest(help->pos())));
        }
        return true;
    }
    return QWidget::event(event);
}

// --- Painting ---

void CCoolEdit::DrawPart3d(QPainter& painter, const QRect& rect, bool bSunken) const
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    const QColor topLeft = bSunken ? m_clrDark : m_clrLight;
    const QColor bottomRight = bSunken ? m_clrLight : m_clrDark;
    const int l = rect.x();
    const int t = rect.y();
    // The last column inside the part, as Right is exclusive; painted at Right itself, the line
    // would fall into the neighbour.
    const int r = Right(rect) - 1;
    const int b = Bottom(rect) - 1;
    // The light and dark lines meet without overlap: the top and left ones stop a pixel short and
    // leave those corners to the other colour.
    painter.fillRect(l, t, rect.width() - 1, 1, topLeft);
    painter.fillRect(l, t, 1, rect.height() - 1, topLeft);
    painter.fillRect(r, t, 1, rect.height(), bottomRight);
    painter.fillRect(l, b, rect.width(), 1, bottomRight);
}

void CCoolEdit::DrawArrow(QPainter& painter, QPoint at, int nDirection) const
{
    // Lines of 1, 3 and 5 pixels across the direction: the tip one pixel ahead of the point, the
    // base one pixel behind it.
    for (int i = 0; i < 3; ++i) {
        // Pointing down at (10, 10), the tip is one pixel in row 11 and the base covers columns 8
        // to 12 in row 9.
        const int ahead = 1 - i;
        const int half = i;
        switch (nDirection) {
        case CEA_LEFT:
            painter.fillRect(at.x() - ahead, at.y() - half, 1, 2 * half + 1, m_clrArrow);
            break;
        case CEA_RIGHT:
            painter.fillRect(at.x() + ahead, at.y() - half, 1, 2 * half + 1, m_clrArrow);
            break;
        case CEA_UP:
            painter.fillRect(at.x() - half, at.y() - ahead, 2 * half + 1, 1, m_clrArrow);
            break;
        case CEA_DOWN:
            painter.fillRect(at.x() - half, at.y() + ahead, 2 * half + 1, 1, m_clrArrow);
            break;
        default:
            return;
        }
    }
}

void CCoolEdit::DrawText(QPainter& painter, const QRect& rect, const QString& text, const QColor& color,
                         const QColor& back) const
{
    if (text.isEmpty() || rect.width() <= 0)
        return;
    constexpr int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    // Only the area behind the text gets this colour, cut to the part; the rest keeps what was
    // painted before.
    painter.fillRect(painter.boundingRect(rect, flags, text).intersected(rect), back);
    painter.setPen(color);
    painter.drawText(rect, flags, text);
    painter.restore();
}

void CCoolEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.fillRect(rect(), m_clrBack);

    const QRect& caption = m_rcParts[CEP_EXPAND - 1];
    const QRect& value = m_rcParts[CEP_VALUE - 1];
    const QRect& dropDown = m_rcParts[CEP_DROPDOWN - 1];
    const QRect& upper = m_rcParts[CEP_PREV - 1];
    const QRect& lower = m_rcParts[CEP_NEXT - 1];
    const auto sunkenAt = [this](int part) {
        // A part looks pressed only while the mouse is still over it, which is also when a release
        // would count.
        return m_bButtonPressed && m_nHotPart == part && m_nPressedPart == part;
    };
    // A flat field shows its borders and buttons while the mouse is over one of its parts, a part is
    // pressed, the value is edited or a popup is open, whether or not a click may expand it, so
    // that the panes' fields, which never expand by a click, show their buttons under the mouse.
    const bool borders = !m_bFlat || (m_bExpanded && m_nHotPart != CEP_NONE) || m_nHotPart == CEP_EXPAND ||
                         m_nPressedPart != CEP_NONE || m_bEditing || m_bPopupOpen;

    if (!m_bExpanded) {
        painter.fillRect(caption, m_clrBack);
        QRect text = caption;
        // The same indent as in the expanded state, so the caption does not jump sideways although
        // no left arrow is drawn here.
        text.setLeft(caption.x() + (m_bCollapseArrow ? kArrowIndent : kTextIndent));
        DrawText(painter, text, m_strCollapsedCaption, m_clrText, m_clrTextBack);
        if (m_bExpandArrow)
            DrawArrow(painter, {Right(text) - kArrowRoom, Centre(caption).y()}, CEA_RIGHT);
        if (borders)
            DrawPart3d(painter, caption, sunkenAt(CEP_EXPAND) && m_bCanExpand);
        return;
    }

    painter.fillRect(caption, m_clrBack);
    painter.fillRect(value, m_bEditing ? m_clrEditBack : m_clrBack);
    if (m_bCollapseArrow)
        DrawArrow(painter, {caption.x() + 6, Centre(caption).y()}, CEA_LEFT);
    QRect text = caption;
    text.setLeft(caption.x() + (m_bCollapseArrow ? kArrowIndent : kTextIndent));
    DrawText(painter, text, m_strExpandedCaption, m_clrText, m_clrTextBack);
    QRect valueText = value;
    valueText.setLeft(value.x() + kTextIndent);
    DrawText(painter, valueText, m_strValue, m_bEditing ? m_clrEditText : m_clrText,
             m_bEditing ? m_clrEditTextBack : m_clrTextBack);
    if (m_bEditing && value.width() > 0) {
        // A block caret: the character under it in the colours swapped.
        const QRect caret = CaretRect().intersected(value);
        painter.fillRect(caret, m_clrEditText);
        // Behind the last character the caret is a plain block with nothing to redraw on it.
        if (m_nCaretIndex >= 0 && m_nCaretIndex < m_strValue.size()) {
            painter.setPen(m_clrEditBack);
            painter.drawText(caret, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             QString(m_strValue.at(m_nCaretIndex)));
        }
    }
    // A flat field at rest ends here, so its drop-down and spin buttons with their arrows stay
    // unpainted although their space is kept.
    if (!borders)
        return;

    DrawPart3d(painter, caption, sunkenAt(CEP_EXPAND) && m_bCanCollapse);
    // Stays sunken for the whole time of editing, not only while the mouse button is down.
    DrawPart3d(painter, value, (sunkenAt(CEP_VALUE) && m_bEditable) || m_bEditing);
    if (m_bDropDown && dropDown.width() > 0) {
        painter.fillRect(dropDown, m_clrButton);
        DrawArrow(painter, Centre(dropDown), m_nDropDownDirection);
        DrawPart3d(painter, dropDown, sunkenAt(CEP_DROPDOWN));
    }
    if (m_bSpin && upper.width() > 0) {
        painter.fillRect(upper, m_clrButton);
        painter.fillRect(lower, m_clrButton);
        DrawArrow(painter, Centre(upper), CEA_UP);
        DrawArrow(painter, Centre(lower), CEA_DOWN);
        DrawPart3d(painter, upper, sunkenAt(CEP_PREV));
        DrawPart3d(painter, lower, sunkenAt(CEP_NEXT));
    }
}
