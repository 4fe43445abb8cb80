#include "tools/log/logmodel.h"

#include "platform/profile.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <limits>

namespace {

QString& GlobalMask()
{
    static QString mask = CLogModel::DefaultMask();
    return mask;
}

bool IsSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

// The digits of text as a number; -1 when one is not a digit.
int Digits(QStringView text)
{
    int n = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

} // namespace

QString CLogModel::DefaultMask()
{
    return QStringLiteral("yyyyyyyxx:xx:xx.xxy - Icom xxy xxy xxxy -> Icom xxx xxy xxxy - Ask xxxy - "
                          "Tk xxxy & xxxyyyyy - Rqst:xxy xxy");
}

const QString& CLogModel::DisplayMask()
{
    return GlobalMask();
}

void CLogModel::SetDisplayMask(const QString& mask)
{
    GlobalMask() = (mask.isEmpty() || mask.size() > kMaxMaskChars) ? DefaultMask() : mask;
}

QString CLogModel::ReadDisplayMask(const CProfile& profile)
{
    const QString mask =
        profile.GetProfileString(QStringLiteral("Settings"), QStringLiteral("LogMask"), DefaultMask());
    return mask.size() > kMaxMaskChars ? DefaultMask() : mask;
}

QString CLogModel::FormatRecord(QStringView mask, QStringView record)
{
    QString line;
    line.reserve(mask.size());
    qsizetype read = 0;
    for (qsizetype m = 0; m < mask.size(); ++m) {
        const QChar c = mask[m];
        if (c == u'x' || c == u'y') {
            // The record ends at its last character or at a NUL; nothing beyond it is read.
            if (read >= record.size() || record[read].isNull())
                break;
            if (c == u'x')
                line.append(record[read]);
            ++read;
        } else if (c == u'\\') {
            if (++m >= mask.size())
                break;
            line.append(mask[m]);
        } else {
            line.append(c);
        }
    }
    return line;
}

QString CLogModel::LogFilePath(const QString& folder, QDate date)
{
    return folder + QStringLiteral("%1%2%3.KYL")
                        .arg(date.year(), 4, 10, QLatin1Char('0'))
                        .arg(date.month(), 2, 10, QLatin1Char('0'))
                        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QDate CLogModel::DateFromLogPath(const QString& path, QDate today)
{
    qsizetype slash = path.size() - 1;
    while (slash >= 0 && !IsSeparator(path[slash]))
        --slash;
    if (slash < 0 || path.size() - (slash + 1) < 8)
        return today;
    const QStringView name = QStringView(path).mid(slash + 1, 8);
    const int year = Digits(name.mid(0, 4));
    const int month = Digits(name.mid(4, 2));
    const int day = Digits(name.mid(6, 2));
    const QDate date(year, month, day);
    return (year < 0 || month < 0 || day < 0 || !date.isValid()) ? today : date;
}

int CLogModel::PackDate(QDate date)
{
    return date.year() << 16 | date.month() << 8 | date.day();
}

QDate CLogModel::UnpackDate(int packed)
{
    if (packed < 0)
        return {};
    const QDate date(packed >> 16, (packed >> 8) & 0xFF, packed & 0xFF);
    return date.isValid() ? date : QDate();
}

int CLogModel::VisibleLines(int clientHeight, int lineHeight)
{
    if (lineHeight <= 0 || clientHeight <= 6)
        return 0;
    return (clientHeight - 6) / lineHeight;
}

qint64 CLogModel::MaxTop(qint64 records, int visible)
{
    return std::max<qint64>(records - visible, 0);
}

int CLogModel::ScrollRange(qint64 records, int visible)
{
    if (records > kScrollMax)
        return kScrollMax;
    return static_cast<int>(MaxTop(records, visible));
}

int CLogModel::ScrollPosFromTop(qint64 top, qint64 records)
{
    if (records <= kScrollMax)
        return static_cast<int>(std::clamp<qint64>(top, 0, kScrollMax));
    return static_cast<int>(std::clamp<qint64>(top * kScrollMax / records, 0, kScrollMax));
}

qint64 CLogModel::TopFromScrollPos(int pos, qint64 records, int visible)
{
    const qint64 p = std::clamp(pos, 0, kScrollMax);
    const qint64 top = records <= kScrollMax ? p : records * p / kScrollMax;
    return std::min(top, MaxTop(records, visible));
}

int CLogModel::LinesPerPage(int pageHeight, int lineHeight)
{
    if (lineHeight <= 0)
        return 1;
    return std::max((pageHeight - 7 * lineHeight) / lineHeight, 1);
}

int CLogModel::PageCount(qint64 lines, int linesPerPage)
{
    const qint64 per = std::max(linesPerPage, 1);
    const qint64 pages = (std::max<qint64>(lines, 0) + per - 1) / per;
    return static_cast<int>(std::clamp<qint64>(pages, 1, std::numeric_limits<int>::max()));
}

bool CLogModel::PageLines(int page, int linesPerPage, qint64 first, qint64 last, qint64* pFrom, qint64* pTo)
{
    const qint64 per = std::max(linesPerPage, 1);
    const qint64 from = first + (std::max(page, 1) - 1) * per;
    const qint64 to = std::min(from + per - 1, last);
    *pFrom = from;
    *pTo = to;
    return from <= to;
}

void CLogModel::Reset(const QString& path)
{
    m_strPath = path;
    m_cache.clear();
    m_nCacheFirst = 0;
    m_nRecords = 0;
    m_nWidest = 0;
    m_nAnchor = m_nSelStart = m_nSelEnd = m_nCaret = 0;
}

bool CLogModel::FillCache()
{
    return ReadWindow(m_nCacheFirst);
}

bool CLogModel::ReadWindow(qint64 first)
{
    QFile file(m_strPath);
    ++m_nFileOpens;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    m_nRecords = file.size() / kRecordBytes;
    first = std::clamp<qint64>(first, 0, m_nRecords);
    QStringList lines;
    if (first < m_nRecords && file.seek(first * kRecordBytes)) {
        const qint64 want = std::min<qint64>(kCacheLines, m_nRecords - first);
        const QByteArray bytes = file.read(want * kRecordBytes);
        const qint64 got = bytes.size() / kRecordBytes;
        lines.reserve(got);
        const QString& mask = DisplayMask();
        char16_t record[kRecordChars];
        for (qint64 r = 0; r < got; ++r) {
            const char* p = bytes.constData() + r * kRecordBytes;
            for (int c = 0; c < kRecordChars; ++c)
                record[c] = qFromLittleEndian<char16_t>(p + 2 * c);
            QString line = FormatRecord(mask, QStringView(record, kRecordChars));
            m_nWidest = std::max(m_nWidest, static_cast<int>(line.size()));
            lines.append(std::move(line));
        }
    }
    m_nCacheFirst = first;
    m_cache = std::move(lines);
    return true;
}

bool CLogModel::RecountRecords()
{
    QFile file(m_strPath);
    ++m_nFileOpens;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 old = m_nRecords;
    m_nRecords = file.size() / kRecordBytes;
    return m_nRecords != old;
}

QString CLogModel::GetRecord(qint64 i)
{
    if (i < 0 || i >= m_nRecords)
        return {};
    if (i < m_nCacheFirst || i >= m_nCacheFirst + m_cache.size())
        ReadWindow(std::max<qint64>(i - kCacheBefore, 0));
    // The refill may have failed or read fewer records than counted before.
    const qint64 at = i - m_nCacheFirst;
    if (at < 0 || at >= m_cache.size() || i >= m_nRecords)
        return {};
    return m_cache.at(at);
}

void CLogModel::ExtendSelection(qint64 i)
{
    m_nCaret = i;
    m_nSelStart = std::min(m_nAnchor, i);
    m_nSelEnd = std::max(m_nAnchor, i);
}

void CLogModel::SetSelection(qint64 i)
{
    m_nAnchor = m_nSelStart = m_nSelEnd = m_nCaret = i;
}

void CLogModel::SelectAll()
{
    m_nAnchor = m_nSelStart = m_nCaret = 0;
    // An empty file leaves an empty selection (end before start).
    m_nSelEnd = m_nRecords - 1;
}

bool CLogModel::SelectedRecords(qint64* pFirst, qint64* pLast) const
{
    const qint64 first = std::max<qint64>(m_nSelStart, 0);
    const qint64 last = std::min(m_nSelEnd, m_nRecords - 1);
    *pFirst = first;
    *pLast = last;
    return first <= last;
}

QString CLogModel::SelectedText()
{
    qint64 first = 0, last = -1;
    QString text;
    if (!SelectedRecords(&first, &last))
        return text;
    for (qint64 i = first; i <= last; ++i) {
        text += GetRecord(i);
        text += QStringLiteral("\r\n");
    }
    return text;
}
