// Drives the modal dialogs of the shell's file and message dialogs in tests: acts on the next
// modal window once it is open, and saves pictures of dialogs for a look by eye.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace filestest {

// Runs act on the next modal window other than the one open now (polled from the event loop, for
// at most a few seconds), once it is shown.
inline void WhenModal(std::function<void(QWidget*)> act)
{
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto deadline = std::make_shared<QDeadlineTimer>(5000);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act = std::move(act), before, deadline, poll]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != before && modal->isVisible()) {
            act(modal);
            *poll = nullptr; // breaks the cycle
            return;
        }
        if (deadline->hasExpired()) {
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

// With VM_SHOT_DIR set, saves a picture of the widget there as <name>.png.
inline void SaveShot(QWidget& widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("VM_SHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    widget.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace filestest
