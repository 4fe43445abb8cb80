// An icon list of the navigation bar: one column of screen shortcuts, each an image over (large
// icons) or beside (small icons) its text. Hovering shows the hand, or the "not allowed" cursor for
// a command that cannot run now; a click sends the item's command. The icon size is chosen from
// the context menu and kept under the list's settings section.
#pragma once

#include "platform/ui/help.h"
#include "shell/nav/navgroup.h"

#include <QAbstractScrollArea>
#include <QString>
#include <functional>
#include <vector>

class CNavImageList;

class CNavList final : public QAbstractScrollArea, public INavStretchChild, public IHelpHitTest
{
    Q_OBJECT

public:
    // Large icons: one every 72 pixels from y 16; small icons: every 32 pixels from y 12.
    static constexpr int kLargeStep = 72;
    static constexpr int kLargeTop = 16;
    static constexpr int kSmallStep = 32;
    static constexpr int kSmallTop = 12;
    static constexpr int kSmallLeft = 9;

    // Whether a command may run now, and where a chosen command goes.
    using CommandQuery = std::function<bool(unsigned int nID)>;
    using CommandSink = std::function<void(unsigned int nID)>;

    CNavList(const CNavImageList& smallImages, const CNavImageList& largeImages, QWidget* parent = nullptr);

    // Takes the size and the control id, and the icon size stored under section ("LargeIcons",
    // default large).
    bool Create(const QRect& rect, int nId, const QString& section);
    void SetCommandQuery(CommandQuery query) { m_query = std::move(query); }
    void SetCommandSink(CommandSink sink) { m_sink = std::move(sink); }

    int InsertItem(const QString& text, unsigned int nCommand, int nImage);
    void DeleteAllItems();
    // Places the items in one column for the icon size, and updates the scroll range.
    void Arrange();
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    QString GetItemText(int nItem) const;
    unsigned int GetItemData(int nItem) const;
    // The item's bounds in the viewport's coordinates; empty for no item.
    QRect GetItemRect(int nItem) const;
    // The item at a point of the viewport, -1 for none.
    int HitTest(const QPoint& point) const;
    int GetHotItem() const { return m_nHot; }
    bool IsPressed() const { return m_bPressed; }

    bool IsLargeIcons() const { return m_bLarge; }
    // Switches the icon size, arranges the items and stores the choice.
    void SetLargeIcons(bool bLarge);

    int GetDlgCtrlID() const { return m_nId; }

    // INavStretchChild: large 72 per item and 32, small 32 per item and 24.
    int GetWantedHeight(int nItems) const override;
    // IHelpHitTest: the command's help id of the item under the point, 0 for none.
    quint32 OnHelpHitTest(const QPoint& pos) const override;

    // The menu the context menu shows on empty space: the other icon size only.
    QMenu* MakeContextMenu(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Item
    {
        QString text;
        unsigned int nCommand = 0;
        int nImage = 0;
    };

    // The item's position (the image's top-left) in content coordinates.
    QPoint ItemPosition(int nItem) const;
    void SetHot(int nItem);
    void UpdateCursor();
    void RedrawItem(int nItem);

    const CNavImageList& m_small;
    const CNavImageList& m_large;
    std::vector<Item> m_items;
    CommandQuery m_query;
    CommandSink m_sink;
    QString m_strSection;
    int m_nId = 0;
    int m_nHot = -1;
    bool m_bPressed = false;
    bool m_bLarge = true;
    bool m_bInResize = false;
};
