// The pictures of the navigation bar's icon lists, drawn by the program itself in two sizes: image 0
// is the frame drawn over a hot item, image 1 the frame over a pressed one, 2 to 13 are the items.
#pragma once

#include <QColor>
#include <QPixmap>
#include <vector>

class CNavImageList
{
public:
    static constexpr int kSmallSize = 20;
    static constexpr int kLargeSize = 36;
    static constexpr int kHotOverlay = 0;
    static constexpr int kPressedOverlay = 1;
    static constexpr int kFirstItemImage = 2;
    static constexpr int kImageCount = 14;

    // The images at size pixels square.
    explicit CNavImageList(int size);

    int Size() const { return m_nSize; }
    int Count() const { return static_cast<int>(m_images.size()); }
    // Null for an index outside the list.
    QPixmap Image(int nImage) const;

private:
    int m_nSize;
    mutable std::vector<QPixmap> m_images; // null until first asked for
};

// The background of the icon lists and the text colour of the alpha grid: the colour of a button's
// shadow, dark enough for white text.
QColor NavShadowColor();
