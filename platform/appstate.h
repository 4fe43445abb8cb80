// Application state that the lower layers read and other threads may see: the mode and the link
// flags. The application object owns the values and writes them on the UI thread.
#pragma once

#include <atomic>

enum AppMode : int
{
    MODE_FILE = 0,
    MODE_ONLINE = 1,
    MODE_CONNECTING = 2,
};

class CAppState
{
public:
    AppMode GetMode() const { return static_cast<AppMode>(m_mode.load()); }
    void SetMode(AppMode mode) { m_mode.store(mode); }
    // The ComPort setting names the UDP link ("NET:").
    bool IsNetLink() const { return m_netLink.load(); }
    void SetNetLink(bool bNet) { m_netLink.store(bNet); }

private:
    std::atomic<int> m_mode{MODE_FILE};
    std::atomic<bool> m_netLink{false};
};

// The one state object of the process.
CAppState& theAppState();
