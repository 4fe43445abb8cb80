/*
 * Trades height between groups in a doubly linked chain, so that what one group gives up a
 * neighbour gains. A header click or drag leads to GrowUpward or TakeFromBelow, which walk the
 * chain by recursion and apply each change through Move; that resizes, stores and lays out one
 * group. A group can give the difference between m_nHeight and m_nMinHeight, the sum of its fixed
 * children. Create comes before any other child is added, since it puts the header on top.
 */
#include "shell/nav/navgroup.h"

#include "platform/profile.h"
#include "platform/stringtable.h"
#include "shell/nav/navbutton.h"

#include <QFontMetrics>
#include <algorithm>

namespace {
const QString kHeightKey = QStringLiteral("Height");
}

CNavGroup::CNavGroup(QWidget* parent) : QWidget(parent) {}

CNavGroup::~CNavGroup()
{
    // A group going away leaves the chain whole for the others.
    if (m_pPrev)
        m_pPrev->m_pNext = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrev = m_pPrev;
}

int CNavGroup::HeaderHeight(const QFont& font)
{
    // A menu bar's height is its text with a margin of 4 above and below; one border more.
    return std::max(QFontMetrics(font).height() + 8, 20) + 1;
}

int CNavGroup::ReadStoredHeight(const QString& section, int nHeaderHeight)
{
    const int stored = CProfile::Instance().GetProfileInt(section, kHeightKey, nHeaderHeight);
    // The value comes from a file anyone can edit: a negative or huge height would break the
    // trading arithmetic.
    return std::clamp(stored, nHeaderHeight, kMaxHeight);
}

// A stored height has to be read before this call: adding the header already stores the group's
// height, which is then the header's alone.
bool CNavGroup::Create(const QString& caption, const QRect& rect, int nId, const QString& section)
{
    m_nId = nId;
    m_strSection = section;
    m_nWidth = rect.width();
    setGeometry(rect.x(), rect.y(), rect.width(), 0);
    m_pHeader = new CNavButton(caption, this);
    m_pHeader->setObjectName(QStringLiteral("NavHeader"));
    m_pHeader->SetDragEnabled(true);
    m_pHeader->setFocusPolicy(Qt::NoFocus);
    // AddChild counts the height the child has at that moment, so the header is sized first.
    m_pHeader->resize(rect.width(), HeaderHeight(font()));
    connect(m_pHeader, &CNavButton::NavClick, this, &CNavGroup::OnNavButtonClick);
    connect(m_pHeader, &CNavButton::Drag, this, &CNavGroup::OnNavButtonDrag);
    connect(m_pHeader, &CNavButton::Released, this, &CNavGroup::FocusPassed);
    AddChild(m_pHeader, false);
    show();
    return true;
}

bool CNavGroup::Create(unsigned int nCaptionId, const QRect& rect, int nId, const QString& section)
{
    return Create(vm::LoadString(nCaptionId), rect, nId, section);
}

// The order of the calls is the order from top to bottom. A stretch child adds to the current
// height only, which leaves its whole height free to be given away.
void CNavGroup::AddChild(QWidget* child, bool bStretch)
{
    child->setParent(this);
    m_children.push_back(child);
    if (bStretch)
        m_nStretch = static_cast<int>(m_children.size()) - 1;
    else
        m_nMinHeight += child->height();
    m_nHeight += child->height();
    child->show();
    resize(width(), m_nHeight);
    StoreHeight();
    RecalcLayout();
}

QWidget* CNavGroup::GetStretchChild() const
{
    if (m_children.empty())
        return nullptr;
    return m_nStretch >= 0 ? m_children[static_cast<std::size_t>(m_nStretch)] : m_children.back();
}

// Works inwards from both ends. With a height of 200, a header of 25 and a last child of 30, a
// stretch child between them gets 25 to 170.
void CNavGroup::RecalcLayout()
{
    if (m_children.empty())
        return;
    const int w = width();
    const int h = height();
    const int count = static_cast<int>(m_children.size());
    const int stretch = m_nStretch >= 0 ? m_nStretch : count - 1;
    int top = 0;
    for (int i = 0; i < stretch; ++i) {
        QWidget* child = m_children[static_cast<std::size_t>(i)];
        const int ch = child->height();
        child->setGeometry(0, top, w, ch);
        top += ch;
    }
    int bottom = h;
    for (int i = count - 1; i > stretch; --i) {
        QWidget* child = m_children[static_cast<std::size_t>(i)];
        const int ch = child->height();
        bottom -= ch;
        child->setGeometry(0, bottom, w, ch);
    }
    m_children[static_cast<std::size_t>(stretch)]->setGeometry(0, top, w, std::max(bottom - top, 0));
}

void CNavGroup::LinkAfter(CNavGroup* prev)
{
    m_pPrev = prev;
    if (prev)
        prev->m_pNext = this;
}

void CNavGroup::SetBounds(int top, int width, int height)
{
    m_nWidth = width;
    m_nHeight = std::max(height, m_nMinHeight);
    setGeometry(x(), top, width, m_nHeight);
    RecalcLayout();
}

void CNavGroup::StoreHeight()
{
    // A start on what was stored writes nothing.
    CProfile& profile = CProfile::Instance();
    if (!m_strSection.isEmpty() && (!profile.HasKey(m_strSection, kHeightKey) ||
                                    profile.GetProfileInt(m_strSection, kHeightKey, -1) != m_nHeight))
        profile.WriteProfileInt(m_strSection, kHeightKey, m_nHeight);
}

// Neither the minimum height nor the neighbours are looked at here; the trading methods limit the
// amount first and move the adjoining group to match.
void CNavGroup::Move(int dy, int dh)
{
    const int top = y() + dy;
    m_nHeight = std::max(m_nHeight + dh, 0);
    setGeometry(x(), top, width(), m_nHeight);
    StoreHeight();
    RecalcLayout();
}

// Asked for 100 with 30 to spare and 50 above: the bottom edge rises by 30, then the whole group
// by the 50 got from above, and 80 is returned.
int CNavGroup::TakeFromAbove(int need)
{
    if (need <= 0)
        return 0;
    const int give = std::clamp(m_nHeight - m_nMinHeight, 0, need);
    if (give > 0)
        Move(0, -give);
    int got = 0;
    if (give < need && m_pPrev) {
        got = m_pPrev->TakeFromAbove(need - give);
        if (got > 0)
            Move(-got, 0);
    }
    return give + got;
}

// The top group gives nothing, as no group above could take the space. Asked for 100 with 30 to
// spare and 40 below, a group lowers its top edge by 30, shifts down by 40, and the group above
// grows by 70.
int CNavGroup::TakeFromBelow(int need, CNavGroup* requester)
{
    if (!m_pPrev || need <= 0)
        return 0;
    const int give = std::clamp(m_nHeight - m_nMinHeight, 0, need);
    if (give > 0)
        Move(give, -give);
    int got = 0;
    if (give < need && m_pNext) {
        // As the requester, this group is not grown by the one below; it is shifted down instead.
        got = m_pNext->TakeFromBelow(need - give, this);
        if (got > 0)
            Move(got, 0);
    }
    const int total = give + got;
    if (requester != m_pPrev && total > 0)
        m_pPrev->Move(0, total);
    return total;
}

void CNavGroup::GrowUpward(int need)
{
    if (!m_pPrev)
        return;
    const int got = m_pPrev->TakeFromAbove(need);
    if (got > 0)
        Move(-got, got);
}

int CNavGroup::GetStretchWantedHeight() const
{
    if (const auto* child = dynamic_cast<const INavStretchChild*>(GetStretchChild()))
        return child->GetWantedHeight(-1);
    return 0;
}

void CNavGroup::OnNavButtonClick()
{
    // With a minimum of 25 and a child wanting 176, a height of 100 opens the group and one of 201
    // or more folds it.
    const int wanted = m_nMinHeight + GetStretchWantedHeight();
    if (wanted > m_nHeight) {
        // Open as far as the other groups can fold.
        GrowUpward(kMaxHeight);
        if (m_pNext)
            m_pNext->TakeFromBelow(kMaxHeight, nullptr);
        return;
    }
    // Fold to the header: the group above takes the space; the top group gives it to the one below.
    const int excess = m_nHeight - m_nMinHeight;
    const int given = TakeFromBelow(excess, this);
    if (given < excess && m_pNext)
        m_pNext->GrowUpward(excess - given);
}

void CNavGroup::OnNavButtonDrag(const QPoint& current, const QPoint& press)
{
    // The header moves with the group, so the next point is measured from its new place: dy is the
    // step still to go, not the way since the press.
    const int dy = current.y() - press.y();
    if (dy < 0) {
        GrowUpward(-dy);
    } else if (dy > 0) {
        TakeFromBelow(dy, this);
    }
}
