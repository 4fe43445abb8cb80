// The program's string table (res/strings/*.txt) and message formatting. The named strings' ids
// (IDS_...) are generated from the tables by the build.
#pragma once

#include <vm_string_ids.h>

#include <QHash>
#include <QString>
#include <QStringList>

namespace vm {

// The text of string id; an empty string for an id the table does not hold.
QString LoadString(unsigned int id);
bool HasString(unsigned int id);
// Reads the tables now, on whatever thread calls it, so that the first LoadString need not; safe
// to call while another thread loads a string (that one waits for the tables).
void PreloadStrings();

// Replaces "%1" to "%9" with args[0] to args[8] in one pass: inserted text is never scanned again.
// A placeholder without an argument is left unchanged.
QString FormatMessage(const QString& format, const QStringList& args);
QString FormatMessage(unsigned int id, const QStringList& args);

// Parses the table's text form: one "id<TAB>text" per line, "#" comments, escapes \n \t \\.
// Returns false and names the first bad line in error.
bool ParseStringTable(const QString& source, QHash<unsigned int, QString>& table, QString* error);

// Loads every table file of the resources (res/strings/*.txt) into table; ids must be unique
// across the files.
bool LoadStringTables(QHash<unsigned int, QString>& table, QString* error);

} // namespace vm
