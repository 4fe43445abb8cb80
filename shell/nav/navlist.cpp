/*
 * Shows commands as a column of pictures with texts and hands a clicked one to m_sink.
 * ItemPosition places an item from its index, GetItemRect subtracts the scroll value, and HitTest
 * and RedrawItem build on that. The mouse handlers turn a point into the hot item, for which
 * m_query decides the cursor. Create reads the icon size; once the items are inserted, Arrange has
 * to run, as inserting leaves the scroll range alone.
 */
#include "shell/nav/navlist.h"

#include "platform/profile.h"
#include "platform/stringtable.h"
#include "shell/nav/navimages.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <vm_string_ids.h>

namespace {
const QString kLargeIconsKey = QStringLiteral("LargeIcons");
// The text band of a large icon: 20 pixels high, 38 below the item's top.
constexpr int kLargeTextTop = 38;
constexpr int kTextHeight = 20;
// Small icons: the text starts 22 pixels right of the item.
constexpr int kSmallTextLeft = 22;
} // namespace

// Only references to the two image lists are kept, so both must outlive this list.
CNavList::CNavList(const CNavImageList& smallImages, const CNavImageList& largeImages, QWidget* parent)
    : QAbstractScrollArea(parent), m_small(smallImages), m_large(largeImages)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, move events come only while a button is held, and nothing would turn hot
    // on hovering.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

bool CNavList::Create(const QRect& rect, int nId, const QString& section)
{
    m_nId = nId;
    m_strSection = section;
    m_bLarge = CProfile::Instance().GetProfileInt(section, kLargeIconsKey, 1) > 0;
    setGeometry(rect);
    return true;
}

int CNavList::InsertItem(const QString& text, unsigned int nCommand, int nImage)
{
    m_items.push_back({text, nCommand, nImage});
    viewport()->update();
    return GetItemCount() - 1;
}

void CNavList::DeleteAllItems()
{
    m_items.clear();
    // m_nHot is an index, so it must not outlast the items; m_bPressed is cleared so that a
    // release still to come runs nothing, even with new items in place.
    m_nHot = -1;
    m_bPressed = false;
    UpdateCursor();
    viewport()->update();
}

QString CNavList::GetItemText(int nItem) const
{
    return nItem >= 0 && nItem < GetItemCount() ? m_items[static_cast<std::size_t>(nItem)].text : QString();
}

unsigned int CNavList::GetItemData(int nItem) const
{
    return nItem >= 0 && nItem < GetItemCount() ? m_items[static_cast<std::size_t>(nItem)].nCommand : 0u;
}

// Five large items want 72 * 5 + 32 = 392 pixels; a page of 300 gives a range of 0 to 92. When
// everything fits, the range is 0 to 0 and the bar is hidden.
void CNavList::Arrange()
{
    const int content = GetWantedHeight(-1);
    const int page = viewport()->height();
    verticalScrollBar()->setPageStep(std::max(page, 1));
    verticalScrollBar()->setSingleStep(m_bLarge ? kLargeStep / 4 : kSmallStep / 2);
    verticalScrollBar()->setRange(0, std::max(content - page, 0));
    viewport()->update();
}

QPoint CNavList::ItemPosition(int nItem) const
{
    if (m_bLarge)
        return {viewport()->width() / 2 - 20, kLargeTop + kLargeStep * nItem};
    return {kSmallLeft, kSmallTop + kSmallStep * nItem};
}

// An item covers less than its step: 38 + 20 = 58 of 72 pixels when large, 20 of 32 when small.
// The gaps belong to no item, so HitTest returns -1 there.
QRect CNavList::GetItemRect(int nItem) const
{
    if (nItem < 0 || nItem >= GetItemCount())
        return {};
    const QPoint pos = ItemPosition(nItem) - QPoint(0, verticalScrollBar()->value());
    if (m_bLarge)
        return QRect(0, pos.y(), viewport()->width(), kLargeTextTop + kTextHeight);
    return QRect(pos.x(), pos.y(), std::max(viewport()->width() - pos.x(), 1), kTextHeight);
}

int CNavList::HitTest(const QPoint& point) const
{
    for (int i = 0; i < GetItemCount(); ++i)
        if (GetItemRect(i).contains(point))
            return i;
    return -1;
}

int CNavList::GetWantedHeight(int nItems) const
{
    const int n = nItems < 0 ? GetItemCount() : nItems;
    return m_bLarge ? kLargeStep * n + 32 : kSmallStep * n + 24;
}

quint32 CNavList::OnHelpHitTest(const QPoint& pos) const
{
    // pos is in the widget's coordinates, while HitTest wants the viewport's.
    const int nItem = HitTest(viewport()->mapFrom(this, pos));
    return nItem >= 0 ? HID_BASE_COMMAND + GetItemData(nItem) : 0u;
}

void CNavList::SetLargeIcons(bool bLarge)
{
    m_bLarge = bLarge;
    // The scroll value belongs to the old step, so the list goes back to the top.
    verticalScrollBar()->setValue(0);
    Arrange();
    if (!m_strSection.isEmpty())
        CProfile::Instance().WriteProfileInt(m_strSection, kLargeIconsKey, bLarge ? 1 : 0);
}

void CNavList::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(viewport());
    const QColor shadow = NavShadowColor();
    painter.fillRect(viewport()->rect(), shadow);
    painter.setFont(font());
    const CNavImageList& images = m_bLarge ? m_large : m_small;
    const int offset = verticalScrollBar()->value();
    for (int i = 0; i < GetItemCount(); ++i) {
        const Item& item = m_items[static_cast<std::size_t>(i)];
        const QPoint pos = ItemPosition(i) - QPoint(0, offset);
        // The large image (36 wide) is centred in the 40 pixels the item's column gives it.
        const QPoint imagePos = m_bLarge ? pos + QPoint(2, 0) : pos;
        // An image number outside the list gives a null pixmap, which draws nothing, so only the
        // text shows.
        painter.drawPixmap(imagePos, images.Image(item.nImage));
        // The overlay follows the hot item: when the mouse is dragged on to another item, the
        // pressed frame moves along.
        if (i == m_nHot)
            painter.drawPixmap(imagePos, images.Image(m_bPressed ? CNavImageList::kPressedOverlay
                                                                 : CNavImageList::kHotOverlay));
        painter.setPen(Qt::white);
        if (m_bLarge) {
            const QRect band(0, pos.y() + kLargeTextTop, viewport()->width(), kTextHeight);
            painter.drawText(band, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, item.text);
        } else {
            const QRect band(pos.x() + kSmallTextLeft, pos.y(),
                             std::max(viewport()->width() - pos.x() - kSmallTextLeft, 1), kTextHeight);
            painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item.text);
        }
    }
}

void CNavList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Arranging may show or hide the scroll bar, which resizes the list again.
    if (m_bInResize)
        return;
    m_bInResize = true;
    Arrange();
    m_bInResize = false;
}

void CNavList::scrollContentsBy(int /*dx*/, int /*dy*/)
{
    viewport()->update();
}

void CNavList::RedrawItem(int nItem)
{
    // The rectangle is empty for -1, so callers pass a hot index without checking it.
    if (const QRect rect = GetItemRect(nItem); !rect.isEmpty())
        viewport()->update(rect.adjusted(-4, -2, 4, 2));
}

void CNavList::SetHot(int nItem)
{
    if (nItem == m_nHot)
        return;
    const int nOld = m_nHot;
    m_nHot = nItem;
    RedrawItem(nOld);
    RedrawItem(nItem);
}

void CNavList::UpdateCursor()
{
    if (m_nHot < 0) {
        viewport()->unsetCursor();
        return;
    }
    const unsigned int nID = GetItemData(m_nHot);
    // Without a query every command counts as allowed. It is asked again at each mouse move, as
    // the answer may change while the pointer stays on an item.
    const bool bAllowed = !m_query || m_query(nID);
    viewport()->setCursor(bAllowed ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
}

void CNavList::mouseMoveEvent(QMouseEvent* event)
{
    SetHot(HitTest(event->position().toPoint()));
    UpdateCursor();
}

bool CNavList::viewportEvent(QEvent* event)
{
    // The viewport gets no move event for a pointer that has left it, so leaving has to clear the
    // hot item.
    if (event->type() == QEvent::Leave) {
        SetHot(-1);
        UpdateCursor();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CNavList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // No selection: the item only shows pressed.
    m_bPressed = true;
    SetHot(HitTest(event->position().toPoint()));
    UpdateCursor();
    // SetHot returns early when the pressed item was hot already, so the pressed frame needs its
    // own redraw.
    RedrawItem(m_nHot);
}

// Qt sends the second press of a quick pair as a double click; taken as a press, it lets the
// second release run the command again.
void CNavList::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void CNavList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_bPressed) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_bPressed = false;
    // The item under the release counts, whichever was pressed; a release over none runs nothing.
    const int nItem = HitTest(event->position().toPoint());
    SetHot(nItem);
    RedrawItem(nItem);
    // The command goes through the gate, which drops it when it is disabled.
    if (nItem >= 0 && m_sink)
        m_sink(GetItemData(nItem));
}

QMenu* CNavList::MakeContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("NavListMenu"));
    const bool bToLarge = !m_bLarge;
    QAction* action = menu->addAction(vm::LoadString(bToLarge ? IDS_NAV_LARGE_ICONS : IDS_NAV_SMALL_ICONS));
    // The target size is fixed when the menu is made. With the list as context object, the
    // connection ends when the list is destroyed.
    connect(action, &QAction::triggered, this, [this, bToLarge] { SetLargeIcons(bToLarge); });
    return menu;
}

void CNavList::contextMenuEvent(QContextMenuEvent* event)
{
    // The scroll area hands the viewport's events on in the viewport's coordinates.
    if (HitTest(event->pos()) >= 0)
        return;
    QMenu* menu = MakeContextMenu(this);
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
