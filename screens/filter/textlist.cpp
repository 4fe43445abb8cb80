/*
 * Keeps a bit set together with its cached text of runs. The setters change the set or a layout
 * option and, when bUpdate is true, end in Format(), which rebuilds the cache that GetText and
 * GetLine read; passing false lets several changes share one rebuild. FindFirst and FindNext keep
 * their position in m_set and Format uses the same walk, so a caller's own walk loses its place
 * when the text is rebuilt.
 */
#include "screens/filter/textlist.h"

#include <span>

namespace {

// Narrower lines would hold hardly a run; such widths mean no wrapping.
constexpr unsigned kMinWidth = 15;

} // namespace

CTextList::CTextList(const CBitArray& set) : m_set(set)
{
    Format();
}

int CTextList::FindFirst()
{
    const int first = m_set.FindNextSet(0);
    m_set.SetPosition(first);
    return first;
}

int CTextList::FindNext()
{
    const int position = m_set.GetPosition();
    const int next = position + 1 < 0 ? -1 : m_set.FindNextSet(static_cast<unsigned>(position + 1));
    // Parking at the bit count keeps a repeated call past the end; storing -1 would restart the
    // walk at bit 0.
    m_set.SetPosition(next >= 0 ? next : static_cast<int>(m_set.GetSize()));
    return next;
}

bool CTextList::GetLine(int nLine, QString& strLine, bool bUpdate)
{
    if (bUpdate)
        Format();
    if (m_nWidth == 0 || nLine < 0)
        return false;
    QStringView rest(m_strText);
    for (;;) {
        const qsizetype p = rest.indexOf(m_strLineSep);
        if (nLine == 0) {
            strLine = (p < 1 ? rest : rest.left(p)).toString();
            return true;
        }
        // A separator at the very start ends the lines as much as none at all.
        if (p < 1)
            return false;
        rest = rest.mid(p + m_strLineSep.size());
        --nLine;
    }
}

void CTextList::GetText(QString& strText, bool bUpdate)
{
    if (bUpdate)
        Format();
    strText = m_strText;
}

void CTextList::SetAt(unsigned nIndex, bool bValue, bool bUpdate)
{
    if (nIndex < m_set.GetSize())
        m_set.SetBit(nIndex, bValue);
    if (bUpdate)
        Format();
}

void CTextList::SetLineSeparator(bool bCrLf, bool bUpdate)
{
    m_strLineSep = bCrLf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    if (bUpdate)
        Format();
}

void CTextList::SetOneBased(bool bOneBased, bool bUpdate)
{
    m_bOneBased = bOneBased;
    if (bUpdate)
        Format();
}

void CTextList::SetFromList(const unsigned* pIndexes, unsigned nCount, bool bUpdate)
{
    if (pIndexes || nCount == 0)
        m_set.SetFromList(std::span<const unsigned>(pIndexes, pIndexes ? nCount : 0));
    if (bUpdate)
        Format();
}

void CTextList::Reset(unsigned nSize)
{
    m_set.SetSize(nSize);
    m_strText.clear();
}

void CTextList::SetWidth(unsigned nWidth, bool bUpdate)
{
    m_nWidth = nWidth < kMinWidth ? 0 : nWidth;
    if (bUpdate)
        Format();
}

// A run is written only once the next set bit fails to extend it, so the last run is written in
// the pass where next is -1. One-based, bits 0-3, 6 and 8-11 give "1-4, 7, 9-12".
void CTextList::Format()
{
    m_strText.clear();
    m_nLineLength = 0;
    if (m_set.GetSize() == 0)
        return;
    int start = FindFirst();
    if (start < 0)
        return;
    const unsigned offset = m_bOneBased ? 1 : 0;
    bool first = true;
    int previous = start;
    for (;;) {
        const int next = FindNext();
        if (next >= 0 && next == previous + 1) {
            previous = next;
            continue;
        }
        const unsigned from = static_cast<unsigned>(start) + offset;
        const unsigned to = static_cast<unsigned>(previous) + offset;
        const QString run = from == to ? QString::number(from) : QStringLiteral("%1-%2").arg(from).arg(to);
        if (!first) {
            m_strText += QStringLiteral(", ");
            m_nLineLength += 2;
        }
        first = false;
        // The ", " already stands on the line being closed. At width 15, "1-4, 7, 9-12, " counts
        // 14, so "20" would make 16 and starts a new line.
        if (m_nWidth >= kMinWidth && m_nLineLength + run.size() > qsizetype(m_nWidth)) {
            m_strText += m_strLineSep;
            m_nLineLength = 0;
        }
        m_strText += run;
        m_nLineLength += static_cast<int>(run.size());
        if (next < 0)
            break;
        start = previous = next;
    }
}
