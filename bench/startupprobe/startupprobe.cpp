// A generic Qt plugin the start-up benchmark loads into the programs it times: at the first paint
// of a main window it prints the monotonic clock ("first-frame <ns>") and closes that window, so
// that the program ends as after a user's close. The programs themselves carry no probe.
#include <QApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cstdio>

namespace {

class CFirstFrameProbe final : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_bSeen && event->type() == QEvent::Paint) {
            if (auto* window = qobject_cast<QMainWindow*>(watched)) {
                m_bSeen = true;
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                std::printf("first-frame %lld\n",
                            static_cast<long long>(
                                std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
                std::fflush(stdout);
                QTimer::singleShot(0, window, [pWindow = QPointer<QMainWindow>(window)] {
                    if (pWindow)
                        pWindow->close();
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_bSeen = false;
};

} // namespace

class CStartupProbePlugin final : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "startupprobe.json")

public:
    QObject* create(const QString& key, const QString& parameters) override
    {
        Q_UNUSED(parameters);
        if (key.compare(QLatin1String("vm_startupprobe"), Qt::CaseInsensitive) != 0 || !qApp)
            return nullptr;
        auto* probe = new CFirstFrameProbe;
        qApp->installEventFilter(probe);
        return probe;
    }
};

#include "startupprobe.moc"
