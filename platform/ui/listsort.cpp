#include "platform/ui/listsort.h"

#include <QDateTime>
#include <QLocale>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace {

int Sign(double v)
{
    return (v > 0) - (v < 0);
}

qsizetype SkipBlanks(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == QLatin1Char(' ') ||
                               (text.at(i) >= QLatin1Char('\t') && text.at(i) <= QLatin1Char('\r'))))
        ++i;
    return i;
}

bool IsDigit(QStringView text, qsizetype i)
{
    return i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9');
}

// The leading integer of a text, as the list has always read its number columns: blanks, a sign and
// digits; anything else ends it, no digits read as 0, and values beyond the int range saturate.
qint64 LeadingInt(QStringView text)
{
    qsizetype i = SkipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        negative = text.at(i++) == QLatin1Char('-');
    qint64 value = 0;
    constexpr qint64 limit = qint64(std::numeric_limits<int>::max()) + 1;
    for (; IsDigit(text, i); ++i)
        value = std::min(limit, value * 10 + (text.at(i).unicode() - '0'));
    value = negative ? -value : value;
    return std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

// The leading decimal number of a text (blanks, sign, digits, a point, an exponent), read the same
// way whatever the user's locale; no number reads as 0.
double LeadingDecimal(QStringView text)
{
    const qsizetype start = SkipBlanks(text);
    qsizetype i = start;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    bool digits = false;
    for (; IsDigit(text, i); ++i)
        digits = true;
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        ++i;
        for (; IsDigit(text, i); ++i)
            digits = true;
    }
    if (!digits)
        return 0;
    qsizetype end = i;
    if (i < text.size() && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        qsizetype e = i + 1;
        if (e < text.size() && (text.at(e) == QLatin1Char('+') || text.at(e) == QLatin1Char('-')))
            ++e;
        if (IsDigit(text, e)) {
            while (IsDigit(text, e))
                ++e;
            end = e;
        }
    }
    QString number = text.mid(start, end - start).toString();
    if (number.endsWith(QLatin1Char('.')))
        number.chop(1);
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok ? value : 0;
}

std::optional<QDateTime> ParseDateTime(const QString& text)
{
    const QLocale locale;
    for (const QLocale::FormatType format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QDateTime dt = locale.toDateTime(text, format);
        if (dt.isValid())
            return dt;
        const QDate date = locale.toDate(text, format);
        if (date.isValid())
            return QDateTime(date, QTime(0, 0));
        // A time alone counts on the day the date values of the program start from.
        const QTime time = locale.toTime(text, format);
        if (time.isValid())
            return QDateTime(QDate(1899, 12, 30), time);
    }
    return std::nullopt;
}

int CompareOfType(qint64 type, const QString& a, const QString& b)
{
    switch (type) {
    case CListCtrlSortClass::LSDT_INT:
        return Sign(static_cast<double>(LeadingInt(a) - LeadingInt(b)));
    case CListCtrlSortClass::LSDT_DECIMAL: {
        const double difference = LeadingDecimal(a) - LeadingDecimal(b);
        return std::isnan(difference) ? 0 : Sign(std::trunc(difference));
    }
    case CListCtrlSortClass::LSDT_TEXT:
        return Sign(QString::compare(a, b, Qt::CaseSensitive));
    case CListCtrlSortClass::LSDT_TEXT_NOCASE:
        return Sign(QString::compare(a, b, Qt::CaseInsensitive));
    case CListCtrlSortClass::LSDT_DATETIME: {
        const std::optional<QDateTime> first = ParseDateTime(a);
        const std::optional<QDateTime> second = ParseDateTime(b);
        if (!first || !second || *first == *second)
            return 0;
        return *first < *second ? -1 : 1;
    }
    default:
        return 0;
    }
}

// A bottom-up merge sort of the row order. It asks only whether a row of the right run sorts before
// one of the left, so it is stable, and its indexes stay inside the range whatever the comparison
// answers: the decimal and date types are no total orders (1.0 = 1.6 = 2.2 but 1.0 < 2.2), which
// the standard sorts do not allow for.
template <typename Less> void MergeSort(QList<qsizetype>& order, Less less)
{
    const qsizetype n = order.size();
    QList<qsizetype> merged(n);
    for (qsizetype width = 1; width < n; width *= 2) {
        for (qsizetype lo = 0; lo < n; lo += 2 * width) {
            const qsizetype mid = std::min(lo + width, n);
            const qsizetype hi = std::min(lo + 2 * width, n);
            qsizetype i = lo;
            qsizetype j = mid;
            qsizetype k = lo;
            while (i < mid && j < hi)
                merged[k++] = less(order.at(j), order.at(i)) ? order.at(j++) : order.at(i++);
            while (i < mid)
                merged[k++] = order.at(i++);
            while (j < hi)
                merged[k++] = order.at(j++);
        }
        order.swap(merged);
    }
}

} // namespace

CListCtrlSortClass::CListCtrlSortClass(QTreeWidget& list, int nColumn) : m_list(list)
{
    const int count = list.topLevelItemCount();
    m_rows.reserve(count);
    m_items.reserve(count);
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* row = list.topLevelItem(i);
        m_rows.append(row);
        m_items.append(
            {row->data(0, kItemDataRole).value<qintptr>(), nColumn >= 0 ? row->text(nColumn) : QString()});
    }
}

int CListCtrlSortClass::Compare(const CSortItem& first, const CSortItem& second, int nSortParam)
{
    const qint64 direction = nSortParam >= 0 ? 1 : -1;
    const qint64 type = qint64(nSortParam) * direction;
    if (type == LSDT_TEXT_EMPTYLAST) {
        if (first.text.isEmpty())
            return second.text.isEmpty() ? 0 : 1;
        if (second.text.isEmpty())
            return -1;
        return static_cast<int>(Sign(QString::compare(first.text, second.text)) * direction);
    }
    return static_cast<int>(CompareOfType(type, first.text, second.text) * direction);
}

void CListCtrlSortClass::Sort(int nSortParam)
{
    if (m_rows.size() != m_list.topLevelItemCount())
        return;
    QList<qsizetype> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    MergeSort(order, [&](qsizetype a, qsizetype b) {
        return Compare(m_items.at(a), m_items.at(b), nSortParam) < 0;
    });
    if (std::is_sorted(order.begin(), order.end()))
        return;

    const QSignalBlocker quiet(&m_list);
    QTreeWidgetItem* current = m_list.currentItem();
    const QList<QTreeWidgetItem*> selected = m_list.selectedItems();
    for (int i = m_list.topLevelItemCount() - 1; i >= 0; --i)
        m_list.takeTopLevelItem(i);
    QList<QTreeWidgetItem*> sorted;
    sorted.reserve(order.size());
    for (qsizetype i : order)
        sorted.append(m_rows.at(i));
    m_list.insertTopLevelItems(0, sorted);
    if (current)
        m_list.setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* row : selected)
        row->setSelected(true);
}
