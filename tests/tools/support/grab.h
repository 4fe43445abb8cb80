// Saves what a window looks like to a PNG in the temporary folder (vm-tools-grabs/), so that the
// windows of the tools can be looked at as a user sees them.
#pragma once

#include <QDir>
#include <QWidget>

namespace toolstest {

inline QString GrabToPng(QWidget& widget, const QString& name)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("vm-tools-grabs"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    widget.grab().save(path);
    return path;
}

} // namespace toolstest
