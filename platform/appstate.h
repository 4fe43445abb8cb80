// Application state that the lower layers read: the mode and the settings values they depend on.
// The application object owns the values and writes them on the UI thread.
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

    // Settings\Configuration AllocInSeconds: allocation time-outs in seconds where the Keyvaro can.
    bool AllocInSeconds() const { return m_allocInSeconds.load(); }
    void SetAllocInSeconds(bool b) { m_allocInSeconds.store(b); }

private:
    std::atomic<int> m_mode{MODE_FILE};
    std::atomic<bool> m_allocInSeconds{false};
};

// The one state object of the process.
CAppState& theAppState();
