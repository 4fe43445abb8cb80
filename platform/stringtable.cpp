/*
 * Builds one hash of texts by id from the resource files and answers lookups and message
 * formatting from it. The first lookup or PreloadStrings makes Table run LoadStringTables, which
 * feeds each file to ParseStringTable; later calls only read the finished hash. If loading fails,
 * a warning is logged and the entries read up to then stay in use.
 */
#include "platform/stringtable.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringTokenizer>

namespace vm {
namespace {

// A backslash before any character other than n or t yields that character, and a single one at
// the very end is kept.
QString Unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            // Moving past the second character keeps it from starting another escape: two
            // backslashes followed by n give one backslash and an n, not a line break.
            const QChar n = text.at(++i);
            if (n == QLatin1Char('n'))
                out.append(QLatin1Char('\n'));
            else if (n == QLatin1Char('t'))
                out.append(QLatin1Char('\t'));
            else
                out.append(n);
        } else {
            out.append(c);
        }
    }
    return out;
}

// The length of a leading name column ("IDS_" and upper-case letters, digits and underscores up to
// a tab), or 0 when the line has none.
qsizetype NameColumnEnd(QStringView text)
{
    if (!text.startsWith(QLatin1String("IDS_")))
        return 0;
    for (qsizetype i = 4; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\t'))
            return i;
        if (!(c.isDigit() || c == QLatin1Char('_') || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return 0;
    }
    // No tab followed, so the text merely looks like a name and is kept whole.
    return 0;
}

// The static is initialised once even when several threads arrive together; the others wait. It is
// const afterwards, so reads need no lock.
const QHash<unsigned int, QString>& Table()
{
    static const QHash<unsigned int, QString> table = [] {
        QHash<unsigned int, QString> t;
        QString error;
        if (!LoadStringTables(t, &error))
            qWarning("string table: %s", qPrintable(error));
        return t;
    }();
    return table;
}

} // namespace

// Adds to whatever table already holds, which is how a duplicate across files is found. On failure
// the lines before the bad one remain in it.
bool ParseStringTable(const QString& source, QHash<unsigned int, QString>& table, QString* error)
{
    qsizetype n = -1;
    for (QStringView line : qTokenize(source, QLatin1Char('\n'))) {
        // Counted before blank and comment lines are skipped, so the reported number matches the
        // file.
        ++n;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        bool ok = false;
        // A line without a tab, or with one at the start, leaves ok false and is reported as
        // having no id.
        const unsigned int id = tab > 0 ? line.left(tab).toUInt(&ok) : 0;
        if (!ok || table.contains(id)) {
            if (error)
                *error = QStringLiteral("line %1: %2")
                             .arg(n + 1)
                             .arg(ok ? QStringLiteral("duplicate id") : QStringLiteral("no id"));
            return false;
        }
        // For "120<TAB>IDS_OPEN<TAB>Open", tab is 3 and the name ends at 8, leaving "Open".
        QStringView text = line.mid(tab + 1);
        // An optional name column ("IDS_..."): the build turns it into the id's constant.
        if (const qsizetype nameEnd = NameColumnEnd(text); nameEnd > 0)
            text = text.mid(nameEnd + 1);
        // Unescaped last, so an escaped tab is not taken for a column separator.
        table.insert(id, Unescape(text));
    }
    return true;
}

bool LoadStringTables(QHash<unsigned int, QString>& table, QString* error)
{
    QDir dir(QStringLiteral(":/vm/strings"));
    // Filtered by hand: a name filter would compile a regular expression at every start.
    QStringList files = dir.entryList(QDir::Files, QDir::Name);
    files.removeIf(
        [](const QString& name) { return !name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive); });
    if (files.isEmpty()) {
        if (error)
            *error = QStringLiteral("no string table in the resources");
        return false;
    }
    table.reserve(1024);
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        QString lineError;
        // lineError stays empty when the open fails, which is how the message below picks the
        // file's own error.
        if (!f.open(QIODevice::ReadOnly) ||
            !ParseStringTable(QString::fromUtf8(f.readAll()), table, &lineError)) {
            if (error)
                *error = name + QStringLiteral(": ") + (lineError.isEmpty() ? f.errorString() : lineError);
            return false;
        }
    }
    return true;
}

void PreloadStrings()
{
    Table();
}

QString LoadString(unsigned int id)
{
    return Table().value(id);
}

bool HasString(unsigned int id)
{
    return Table().contains(id);
}

QString FormatMessage(const QString& format, const QStringList& args)
{
    QString out;
    out.reserve(format.size());
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('%') && i + 1 < format.size()) {
            const QChar n = format.at(i + 1);
            const int k = n.digitValue();
            // Only one digit is read: "%12" gives the first argument followed by "2". There is no
            // escape for the percent sign, so "%%1" gives "%" and then the argument.
            if (k >= 1 && k <= 9 && k <= args.size()) {
                out.append(args.at(k - 1));
                ++i;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

QString FormatMessage(unsigned int id, const QStringList& args)
{
    return FormatMessage(LoadString(id), args);
}

} // namespace vm
