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
#include <memory>

namespace filestest {

// Watches for the next modal window other than the one open now (polled from the event loop for
// at most a few seconds) and runs act on it once it is shown. The watch ends with the returned
// object, so that it never outlives the case that set it up.
class CModalWatch
{
public:
    explicit CModalWatch(std::function<void(QWidget*)> act) : m_act(std::move(act))
    {
        m_before = QApplication::activeModalWidget();
        m_deadline = QDeadlineTimer(5000);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    CModalWatch(const CModalWatch&) = delete;
    CModalWatch& operator=(const CModalWatch&) = delete;

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != m_before && modal->isVisible()) {
            m_timer.stop();
            m_act(modal);
        } else if (m_deadline.hasExpired()) {
            m_timer.stop();
        }
    }

    std::function<void(QWidget*)> m_act;
    QPointer<QWidget> m_before;
    QDeadlineTimer m_deadline;
    QTimer m_timer;
};

[[nodiscard]] inline std::unique_ptr<CModalWatch> WhenModal(std::function<void(QWidget*)> act)
{
    return std::make_unique<CModalWatch>(std::move(act));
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
