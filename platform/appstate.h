// Application state that the lower layers read and other threads may see: the mode and the link
// flags. The process has one, beside its data manager; the application writes it on the UI thread,
// and the engine, the scheduler and the document are given it when they are built.
#pragma once

#include <QObject>
#include <atomic>

enum AppMode : int
{
    MODE_FILE = 0,
    MODE_ONLINE = 1,
    MODE_CONNECTING = 2,
};

class CAppState final : public QObject
{
    Q_OBJECT

public:
    AppMode GetMode() const { return static_cast<AppMode>(m_mode.load()); }
    // UI thread.
    void SetMode(AppMode mode)
    {
        m_mode.store(mode);
        Q_EMIT modeSet(mode);
    }
    // The ComPort setting names the UDP link ("NET:").
    bool IsNetLink() const { return m_netLink.load(); }
    void SetNetLink(bool bNet) { m_netLink.store(bNet); }

Q_SIGNALS:
    // Every SetMode, also one that leaves the mode as it was.
    void modeSet(AppMode mode);

private:
    std::atomic<int> m_mode{MODE_FILE};
    std::atomic<bool> m_netLink{false};
};
