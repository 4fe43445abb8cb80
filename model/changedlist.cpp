/*
 * Builds one display row per object kind from items reported one at a time. Reset starts a kind,
 * AddItem opens or extends a run, EndRun turns the open run into text, and Finish closes the last
 * run and writes the rows. The caller must call EndRun at every gap, since AddItem does not
 * compare indexes. Indexes are zero-based inside and shown plus one.
 */
#include "model/changedlist.h"

#include "model/objspec.h"
#include "platform/stringtable.h"

CChangedList::CChangedList(ChangedListRows* pRows) : m_pRows(pRows) {}

void CChangedList::Reset(bool bShowMaximum, int nMaximum)
{
    m_bRowStarted = false;
    m_bRunOpen = false;
    m_bFirstRun = true;
    m_bShowMaximum = bShowMaximum;
    m_nMaximum = nMaximum;
    m_nRunFirst = 0;
    m_nRunLast = 0;
    m_strKindName.clear();
    m_strMaximum.clear();
    m_strItems.clear();
}

void CChangedList::AddItem(const CObjSpec& item, unsigned int nKindNameId)
{
    if (!m_bRowStarted) {
        m_strKindName = vm::LoadString(nKindNameId);
        m_strItems.clear();
        if (m_bShowMaximum)
            m_strMaximum = QString::number(m_nMaximum);
        m_bRowStarted = true;
    }
    if (!m_bRunOpen) {
        m_bRunOpen = true;
        m_nRunFirst = m_nRunLast = item.m_nIndex;
    } else {
        // Only the end moves: indexes 0, 1, 2 leave the run at 0 to 2, which EndRun writes as
        // "1-3".
        m_nRunLast = item.m_nIndex;
    }
}

void CChangedList::EndRun()
{
    if (!m_bRunOpen)
        return;
    if (m_bFirstRun)
        m_bFirstRun = false;
    else
        m_strItems += QStringLiteral(", ");
    m_strItems += QString::number(m_nRunFirst + 1);
    if (m_nRunLast != m_nRunFirst)
        m_strItems += QLatin1Char('-') + QString::number(m_nRunLast + 1);
    m_bRunOpen = false;
}

void CChangedList::Finish()
{
    EndRun();
    if (!m_bRowStarted || !m_pRows)
        return;
    // The run fields still hold the last run here. With a maximum of 10, a single run 0 to 9 gives
    // "ALL (1-10)".
    if (m_nRunFirst == 0 && m_nRunLast == m_nMaximum - 1)
        m_strItems = QStringLiteral("ALL (") + m_strItems + QLatin1Char(')');
    if (m_strItems.size() <= kSingleRowWidth) {
        AppendRow(m_strItems);
        return;
    }
    for (const QString& line : WrapItems(m_strItems))
        AppendRow(line);
}

QStringList CChangedList::WrapItems(const QString& text)
{
    QStringList lines;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        while (pos < n && text.at(pos) == QLatin1Char(' '))
            ++pos;
        if (pos >= n)
            break;
        qsizetype end = std::min(n, pos + kWrapWidth);
        // A cut not already on a comma moves forward to the next one, so a line may exceed
        // kWrapWidth but a run stays whole.
        if (text.at(end - 1) != QLatin1Char(',')) {
            while (end < n && text.at(end) != QLatin1Char(','))
                ++end;
            if (end < n)
                ++end; // takes the comma
        }
        QString line = text.mid(pos, end - pos);
        if (line.endsWith(QLatin1Char(',')))
            line.chop(1);
        lines.append(line);
        pos = end;
    }
    return lines;
}

void CChangedList::AppendRow(const QString& items)
{
    QStringList row{m_strKindName};
    if (m_bShowMaximum)
        row.append(m_strMaximum);
    row.append(items);
    m_pRows->push_back(row);
}
