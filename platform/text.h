// Small text helpers the layers share.
#pragma once

#include <QString>
#include <QStringView>

namespace vm {

// The length of text without its trailing white space.
qsizetype TrimmedSize(QStringView text);
// text without its trailing white space; the leading blanks stay (fixed-width names keep them).
QString TrimRight(const QString& text);

} // namespace vm
