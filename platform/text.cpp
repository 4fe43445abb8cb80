/*
 * Counts back over trailing white space to find where the text should end.
 */
#include "platform/text.h"

namespace vm {

qsizetype TrimmedSize(QStringView text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1).isSpace())
        --n;
    return n;
}

QString TrimRight(const QString& text)
{
    return text.left(TrimmedSize(text));
}

} // namespace vm
