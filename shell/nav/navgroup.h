// A group of the navigation bar: a header button over its children, one of which stretches. The
// groups of a bar form a chain from top to bottom and trade height with each other: a click on a
// header opens its group as far as the others can give or folds it to its header, and dragging a
// header moves the border above it. Each group stores its height under its own settings section.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <vector>

class CNavButton;

// A child that can tell the height it wants to show n of its items (-1: all).
class INavStretchChild
{
public:
    virtual ~INavStretchChild() = default;
    virtual int GetWantedHeight(int nItems) const = 0;
};

class CNavGroup : public QWidget
{
    Q_OBJECT

public:
    // The largest height any group asks for or is given.
    static constexpr int kMaxHeight = 32767;

    explicit CNavGroup(QWidget* parent);
    ~CNavGroup() override;

    // The height of a header: a menu bar's in the given font, and a border.
    static int HeaderHeight(const QFont& font);
    // The stored "Height" of a section, clamped to what a group can be (a missing value: folded).
    static int ReadStoredHeight(const QString& section, int nHeaderHeight);

    // Makes the header button with the caption, places the group at rect and gives it its control
    // id and its settings section.
    virtual bool Create(const QString& caption, const QRect& rect, int nId, const QString& section);
    virtual bool Create(unsigned int nCaptionId, const QRect& rect, int nId, const QString& section);
    // Stacks the fixed children above and below the stretch child, which fills the space between.
    virtual void RecalcLayout();

    // Appends a child (the group takes it as its own). A stretch child becomes the stretch child; any
    // other adds its height to the minimum height. The current height grows by the child's height.
    void AddChild(QWidget* child, bool bStretch);

    int GetDlgCtrlID() const { return m_nId; }
    CNavButton* GetHeader() const { return m_pHeader; }
    int GetMinHeight() const { return m_nMinHeight; }
    int GetCurrentHeight() const { return m_nHeight; }
    const QString& GetSection() const { return m_strSection; }
    QWidget* GetStretchChild() const;
    int GetChildCount() const { return static_cast<int>(m_children.size()); }

    CNavGroup* GetPrevGroup() const { return m_pPrev; }
    CNavGroup* GetNextGroup() const { return m_pNext; }
    // Appends this group after prev in the chain.
    void LinkAfter(CNavGroup* prev);

    // The bar's layout: the group's top, width and height, without storing the height.
    void SetBounds(int top, int width, int height);

    // --- Trading height (public for the bar and the tests) ---
    // Shifts the top edge by dy and the bottom edge by dy + dh, stores the height, lays out.
    void Move(int dy, int dh);
    // Asked of the group above: gives up to need from its bottom, asking the groups above it for
    // the rest; returns what was given.
    int TakeFromAbove(int need);
    // Asked of a group below: gives up to need by moving its top edge down, asking the groups below
    // it for the rest; the group above grows by the total unless it is the requester.
    int TakeFromBelow(int need, CNavGroup* requester);
    // Takes up to need from the groups above and moves the top edge up by what was got.
    void GrowUpward(int need);

    // The header's click: opens the group when its child wants more than it shows, else folds it.
    void OnNavButtonClick();
    // The header dragged: current and press points in the header's coordinates.
    void OnNavButtonDrag(const QPoint& current, const QPoint& press);

Q_SIGNALS:
    // The header was let go: the focus goes back where the bar's owner wants it.
    void FocusPassed();

protected:
    // The height the stretch child wants to show everything (0 when it cannot tell).
    virtual int GetStretchWantedHeight() const;

private:
    void StoreHeight();

    int m_nId = 0;
    CNavButton* m_pHeader = nullptr;
    std::vector<QWidget*> m_children;
    int m_nWidth = 0;
    int m_nMinHeight = 0;
    int m_nHeight = 0;
    int m_nStretch = -1;
    CNavGroup* m_pPrev = nullptr;
    CNavGroup* m_pNext = nullptr;
    QString m_strSection;
};
