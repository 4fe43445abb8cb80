/*
 * Turns a log file of fixed-size records into text lines on demand and does the arithmetic for
 * scrolling, printing and selecting them. Reset names the file, a refill reads one window of raw
 * records, and a line is formatted when it is first asked for. Record numbers count from the start
 * of the file; a slot in the window is the record number less m_nCacheFirst. A successful refill
 * also updates the record count, so an index checked before it must be checked again after it. The
 * display mask is shared by all models.
 */
#include "tools/log/logmodel.h"

#include "platform/profile.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <limits>
#include <sys/stat.h>

namespace {

// Built on first use, so it does not depend on the order in which static objects are initialised;
// the setter writes through the reference.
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
    // Lines already formatted keep the old mask until a refill or Reset drops them, so a caller
    // that changes the mask must refill to see it everywhere.
    GlobalMask() = (mask.isEmpty() || mask.size() > kMaxMaskChars) ? DefaultMask() : mask;
}

QString CLogModel::ReadDisplayMask(const CProfile& profile)
{
    const QString mask =
        profile.GetProfileString(QStringLiteral("Settings"), QStringLiteral("LogMask"), DefaultMask());
    return mask.size() > kMaxMaskChars ? DefaultMask() : mask;
}

// The mask x\xy becomes Copy, Literal x, Skip. A lone backslash at the end adds no step, so there
// are never more steps than mask characters.
std::vector<CLogModel::MaskStep> CLogModel::CompileMask(QStringView mask)
{
    std::vector<MaskStep> steps;
    steps.reserve(mask.size());
    for (qsizetype m = 0; m < mask.size(); ++m) {
        const QChar c = mask[m];
        if (c == u'x')
            steps.push_back({MaskStep::Copy, 0});
        else if (c == u'y')
            steps.push_back({MaskStep::Skip, 0});
        else if (c != u'\\')
            steps.push_back({MaskStep::Literal, c.unicode()});
        else if (++m < mask.size())
            steps.push_back({MaskStep::Literal, mask[m].unicode()});
    }
    return steps;
}

// charAt hides where the characters come from, a string or raw file bytes. The mask yx:x on the
// record ABC skips A and gives B:C.
template <typename CharAt>
QString CLogModel::FormatSteps(const std::vector<MaskStep>& steps, qsizetype recordSize, CharAt charAt)
{
    // A line is never longer than its mask: it is built in place, without growing.
    QString line(static_cast<qsizetype>(steps.size()), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(line.data());
    qsizetype n = 0;
    qsizetype read = 0;
    for (const MaskStep& step : steps) {
        // Literals come before the end check, so those after the last record character still
        // appear: x-x on the record A gives A-.
        if (step.kind == MaskStep::Literal) {
            out[n++] = step.ch;
            continue;
        }
        // The record ends at its last character or at a NUL; nothing beyond it is read.
        if (read >= recordSize)
            break;
        const char16_t c = charAt(read++);
        if (c == 0)
            break;
        if (step.kind == MaskStep::Copy)
            out[n++] = c;
    }
    line.truncate(n);
    return line;
}

QString CLogModel::FormatRecord(QStringView mask, QStringView record)
{
    return FormatSteps(CompileMask(mask), record.size(),
                       [record](qsizetype i) { return record[i].unicode(); });
}

QString CLogModel::LogFilePath(const QString& folder, QDate date)
{
    // Zero padding keeps the eight digits at the fixed places where DateFromLogPath looks for
    // them.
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
    // The sign tests are needed besides isValid, because QDate accepts negative years and a failed
    // Digits gives -1.
    return (year < 0 || month < 0 || day < 0 || !date.isValid()) ? today : date;
}

int CLogModel::PackDate(QDate date)
{
    // Month and day each fit in 8 bits, so the fields cannot overlap: month 3 and day 5 fill the
    // low 16 bits as 0x0305.
    return date.year() << 16 | date.month() << 8 | date.day();
}

QDate CLogModel::UnpackDate(int packed)
{
    // A word of 0 passes this test but has month 0 and day 0, so it too comes out as an invalid
    // date.
    if (packed < 0)
        return {};
    const QDate date(packed >> 16, (packed >> 8) & 0xFF, packed & 0xFF);
    return date.isValid() ? date : QDate();
}

int CLogModel::VisibleLines(int clientHeight, int lineHeight)
{
    if (lineHeight <= 0 || clientHeight <= 6)
        return 0;
    // A partly visible line is not counted: height 115 and line height 20 give 109 / 20 = 5.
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
    // Multiplied in 64 bits before dividing. With 65534 records, top 1000 gives position 500, and
    // so does top 1001, so the way back may land slightly higher up in the file.
    return static_cast<int>(std::clamp<qint64>(top * kScrollMax / records, 0, kScrollMax));
}

qint64 CLogModel::TopFromScrollPos(int pos, qint64 records, int visible)
{
    const qint64 p = std::clamp(pos, 0, kScrollMax);
    const qint64 top = records <= kScrollMax ? p : records * p / kScrollMax;
    // The bar's end maps to the record count itself; the cap turns that into the last full page,
    // 65484 for 65534 records and 50 visible lines.
    return std::min(top, MaxTop(records, visible));
}

int CLogModel::LinesPerPage(int pageHeight, int lineHeight)
{
    if (lineHeight <= 0)
        return 1;
    // Height 1000 and line height 20 leave (1000 - 140) / 20 = 43 lines; a page lower than its
    // header still gets one.
    return std::max((pageHeight - 7 * lineHeight) / lineHeight, 1);
}

int CLogModel::PageCount(qint64 lines, int linesPerPage)
{
    const qint64 per = std::max(linesPerPage, 1);
    // Rounds up: 101 lines at 43 a page give 143 / 43 = 3 pages.
    const qint64 pages = (std::max<qint64>(lines, 0) + per - 1) / per;
    return static_cast<int>(std::clamp<qint64>(pages, 1, std::numeric_limits<int>::max()));
}

bool CLogModel::PageLines(int page, int linesPerPage, qint64 first, qint64 last, qint64* pFrom, qint64* pTo)
{
    const qint64 per = std::max(linesPerPage, 1);
    // Page 2 of records 10..60 at 43 a page starts at 53 and is cut at 60; page 3 would start at
    // 96 and is refused, though both outputs are still set.
    const qint64 from = first + (std::max(page, 1) - 1) * per;
    const qint64 to = std::min(from + per - 1, last);
    *pFrom = from;
    *pTo = to;
    return from <= to;
}

// Opens nothing: the count stays 0, and GetRecord returns empty lines, until a refill or recount
// succeeds. The compiled mask and the open counter are kept.
void CLogModel::Reset(const QString& path)
{
    m_strPath = path;
    m_raw.clear();
    m_cache.clear();
    m_formatted.clear();
    m_nCached = 0;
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
    // Counted before the attempt, so failed opens are included.
    ++m_nFileOpens;
    // One read of the window: nothing to gain from the device's own buffer.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    // A partial record at the end, perhaps still being written, is left out: 1500 bytes hold 10
    // records.
    m_nRecords = file.size() / kRecordBytes;
    first = std::clamp<qint64>(first, 0, m_nRecords);
    QByteArray bytes;
    if (first < m_nRecords && file.seek(first * kRecordBytes))
        bytes = file.read(std::min<qint64>(kCacheLines, m_nRecords - first) * kRecordBytes);
    // A short read keeps the whole records it holds.
    const int got = static_cast<int>(bytes.size() / kRecordBytes);
    // From here the window's start, bytes, lines and flags change together; they must agree,
    // because slots index all of them.
    m_nCacheFirst = first;
    m_raw = std::move(bytes);
    m_nCached = got;
    m_cache.clear();
    m_cache.resize(got);
    m_formatted.assign(got, false);
    return true;
}

// The slot must lie inside the window, which GetRecord checks; the reference holds only until the
// next refill.
const QString& CLogModel::FormattedLine(int at)
{
    if (!m_formatted[at]) {
        if (m_strStepsMask != DisplayMask() || m_steps.empty()) {
            m_strStepsMask = DisplayMask();
            m_steps = CompileMask(m_strStepsMask);
        }
        // Character i sits at bytes 2i and 2i + 1, low byte first, and is read that way whatever
        // the host's byte order.
        const char* p = m_raw.constData() + at * kRecordBytes;
        m_cache[at] = FormatSteps(m_steps, kRecordChars,
                                  [p](qsizetype i) { return qFromLittleEndian<char16_t>(p + 2 * i); });
        m_nWidest = std::max(m_nWidest, static_cast<int>(m_cache[at].size()));
        m_formatted[at] = true;
    }
    return m_cache[at];
}

bool CLogModel::EnsureCached(qint64 first, qint64 last)
{
    first = std::max<qint64>(first, 0);
    // Clipped to the count already known; a range with nothing left is a success without opening
    // the file.
    last = std::min(last, m_nRecords - 1);
    if (first > last)
        return true;
    if (first >= m_nCacheFirst && last < m_nCacheFirst + m_nCached)
        return true;
    // The range in the middle of the window, so that steps either way mostly hit the cache.
    const qint64 span = std::min<qint64>(last - first + 1, kCacheLines);
    // Records 1000..1039 span 40, so 108 go before them and the window starts at 892. A range
    // larger than the window starts at its own first record.
    const qint64 start = first - (kCacheLines - span) / 2;
    return ReadWindow(std::clamp<qint64>(start, 0, std::max<qint64>(m_nRecords - kCacheLines, 0)));
}

bool CLogModel::RecountRecords()
{
    // The length is all a count needs: the file is looked at, not opened.
    const QByteArray name = QFile::encodeName(m_strPath);
    struct stat st
    {
    };
    // Anything but a regular file leaves the count alone; the cached window is not touched in
    // either case.
    if (name.isEmpty() || ::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const qint64 old = m_nRecords;
    m_nRecords = static_cast<qint64>(st.st_size) / kRecordBytes;
    return m_nRecords != old;
}

QString CLogModel::GetRecord(qint64 i)
{
    if (i < 0 || i >= m_nRecords)
        return {};
    // A miss on record 1000 loads from 872, so 128 steps either way then need no read.
    if (i < m_nCacheFirst || i >= m_nCacheFirst + m_nCached)
        ReadWindow(std::max<qint64>(i - kCacheBefore, 0));
    // The refill may have failed or read fewer records than counted before.
    const qint64 at = i - m_nCacheFirst;
    if (at < 0 || at >= m_nCached || i >= m_nRecords)
        return {};
    return FormattedLine(static_cast<int>(at));
}

void CLogModel::ExtendSelection(qint64 i)
{
    // The anchor stays put, so the range can flip over it: anchor 10 and i 4 select 4..10.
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
    // Clipped on the way out only; the stored selection may reach past the records.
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
    // Going upwards, a miss loads the wanted record and up to 128 after it, so the file is opened
    // about once per 129 lines. A record that cannot be read still adds its CR LF.
    for (qint64 i = first; i <= last; ++i) {
        text += GetRecord(i);
        text += QStringLiteral("\r\n");
    }
    return text;
}
