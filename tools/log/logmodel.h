// What the log viewer shows, without any widget: one day's log file read as 144-byte records,
// formatted through the display mask into text lines, a window of 257 formatted lines around the
// last line asked for, the scroll-bar mapping of large files, the selection with its caret and the
// print pagination. The file is opened only for a refill or a recount and never held open, so the
// log writer can append at any time. UI thread only.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>
#include <vector>

class CProfile;

class CLogModel
{
public:
    static constexpr int kRecordChars = 72;
    static constexpr qint64 kRecordBytes = 144;
    // The line cache: the lines kept, and how many of them lie before the line that moved it.
    static constexpr int kCacheLines = 257;
    static constexpr int kCacheBefore = 128;
    // The vertical bar's largest range; larger files are scaled onto it.
    static constexpr int kScrollMax = 32767;
    // The longest display mask kept; a longer stored one is replaced by the default.
    static constexpr int kMaxMaskChars = 255;

    // --- The display mask ------------------------------------------------------------------------

    static QString DefaultMask();
    // The mask every log view formats with (the default until one is set).
    static const QString& DisplayMask();
    // A mask longer than kMaxMaskChars, or an empty one, sets the default.
    static void SetDisplayMask(const QString& mask);
    // The stored mask ("Settings", "LogMask"), or the default when it is absent or too long.
    static QString ReadDisplayMask(const CProfile& profile);
    // One text line of a record: "x" copies the next record character, "y" skips it, "\" takes the
    // next mask character literally, anything else is copied. The line ends with the mask, or where
    // an "x" or a "y" reaches the record's end or a NUL character.
    static QString FormatRecord(QStringView mask, QStringView record);

    // --- Dates and paths ---------------------------------------------------------------------------

    // folder (ending with a separator) followed by "YYYYMMDD.KYL".
    static QString LogFilePath(const QString& folder, QDate date);
    // The date in the name of a log file: the 8 digits after the path's last separator, when they
    // name a real date; else today.
    static QDate DateFromLogPath(const QString& path, QDate today);
    // A screen context keeps the date as year << 16 | month << 8 | day.
    static int PackDate(QDate date);
    // An invalid date for a word that names no real date.
    static QDate UnpackDate(int packed);

    // --- Scroll mapping ----------------------------------------------------------------------------

    // Whole lines in a pane of that height below the 3-pixel top margin and above the bottom one;
    // 0 for a pane too low or a line height of 0.
    static int VisibleLines(int clientHeight, int lineHeight);
    // The largest top line: the last page starts there (0 when every record fits).
    static qint64 MaxTop(qint64 records, int visible);
    // The vertical bar's range maximum and the bar position of a top line, scaled onto 0..32767
    // for more than 32767 records.
    static int ScrollRange(qint64 records, int visible);
    static int ScrollPosFromTop(qint64 top, qint64 records);
    // The top line of a bar position, at most MaxTop.
    static qint64 TopFromScrollPos(int pos, qint64 records, int visible);

    // --- Print pagination --------------------------------------------------------------------------

    // Lines of a page of that height under the header's seven line heights; at least 1.
    static int LinesPerPage(int pageHeight, int lineHeight);
    // Pages for that many lines; at least 1.
    static int PageCount(qint64 lines, int linesPerPage);
    // The records of page n (from 1) of the range first..last: false when the page holds none.
    static bool PageLines(int page, int linesPerPage, qint64 first, qint64 last, qint64* pFrom, qint64* pTo);

    // --- The file and its lines --------------------------------------------------------------------

    // Forgets everything read and selected, and names the file to read.
    void Reset(const QString& path);
    const QString& GetPath() const { return m_strPath; }
    // Reads the window around the cached window's first line again (and counts the records). An
    // unopenable file leaves everything as it was: false.
    bool FillCache();
    // Counts the records again; true when the count changed. An unopenable file leaves it: false.
    bool RecountRecords();
    qint64 GetRecordCount() const { return m_nRecords; }
    // The formatted line of record i; empty outside the records or when the file cannot be read.
    QString GetRecord(qint64 i);
    // The widest line formatted so far, in characters.
    int GetWidestLine() const { return m_nWidest; }
    qint64 GetCacheFirst() const { return m_nCacheFirst; }
    int GetCachedCount() const { return m_nCached; }
    // Moves the window so that it holds records first..last (as many as fit), reading the file
    // once when they are not all cached. False when the file could not be read.
    bool EnsureCached(qint64 first, qint64 last);
    // How often the file was opened (refills and recounts).
    int GetFileOpens() const { return m_nFileOpens; }

    // --- Selection and caret -----------------------------------------------------------------------

    qint64 m_nAnchor = 0;
    qint64 m_nSelStart = 0;
    qint64 m_nSelEnd = 0;
    qint64 m_nCaret = 0;

    // Caret to i and the selection from the anchor to i.
    void ExtendSelection(qint64 i);
    // Anchor, selection and caret all at i.
    void SetSelection(qint64 i);
    // Every record, the caret on the first; nothing selected in an empty file.
    void SelectAll();
    bool HasRecords() const { return m_nRecords > 0; }
    // The selected lines that are records, each followed by CR LF.
    QString SelectedText();
    // The first and last selected records; false when no record is selected.
    bool SelectedRecords(qint64* pFirst, qint64* pLast) const;

private:
    // The mask taken apart once: literal characters, and record characters copied or skipped.
    struct MaskStep
    {
        enum Kind : char16_t
        {
            Literal,
            Copy,
            Skip
        };
        Kind kind;
        char16_t ch;
    };
    static std::vector<MaskStep> CompileMask(QStringView mask);
    template <typename CharAt>
    static QString FormatSteps(const std::vector<MaskStep>& steps, qsizetype recordSize, CharAt charAt);

    bool ReadWindow(qint64 first);
    const QString& FormattedLine(int at);

    QString m_strPath;
    // The window's records as read, and their lines once formatted: a line is formatted when it
    // is first asked for, so a refill costs one read and a page costs the lines it shows.
    QByteArray m_raw;
    QStringList m_cache;
    std::vector<bool> m_formatted;
    int m_nCached = 0;
    QString m_strStepsMask;
    std::vector<MaskStep> m_steps;
    qint64 m_nCacheFirst = 0;
    qint64 m_nRecords = 0;
    int m_nWidest = 0;
    int m_nFileOpens = 0;
};
