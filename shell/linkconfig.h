// The link configuration: (re)opens the link to the Keyvaro from the communication settings (no
// link for "NUL:", the UDP link for "NET:", else a serial port) and hands the opened transport to
// the link engine, which starts its worker and takes up the session at once. UI thread only.
#pragma once

#include "platform/appstate.h"

#include <QString>
#include <cstdint>
#include <functional>

class CDEVICEComm;
class CSettings;
class ICommActivitySink;
class CLinkNotices;

class CLinkConfig
{
public:
    // Writes the whole settings block (the application's SaveSettings); false when it failed.
    using SaveSettingsFn = std::function<bool()>;

    // The engine, the settings and the state must outlive the configuration.
    CLinkConfig(CDEVICEComm& comm, CSettings& settings, CAppState& state, SaveSettingsFn saveSettings);

    // Where the engine's notifications and the transports' activity notices go; not owned, null
    // for none. Takes effect at the next ConfigureComm.
    void SetEventSinks(CLinkNotices* notify, ICommActivitySink* activity);

    // Closes the link, stores the arguments as the communication settings and opens the link they
    // name; true when a link is open afterwards. The settings are saved in every case. "NUL:" (any
    // case) opens nothing and sets MODE_FILE. A port, baud rate or host that cannot be used leaves
    // no link and MODE_FILE after its message; the link's own settings (port, rate, address, UDP
    // ports) get back the values stored before, and every other setting keeps its value, so that
    // what the user applied elsewhere at the same time is not lost. A link opened in MODE_ONLINE
    // returns to MODE_CONNECTING until the new link answers.
    bool ConfigureComm(const QString& comPort, int baudRate, const QString& ipAddress,
                       std::uint16_t udpTxPort, std::uint16_t udpRxPort);

    // "NUL:" and "NET:", compared without regard to case.
    static bool IsNoLinkPort(const QString& comPort);
    static bool IsNetLinkPort(const QString& comPort);

private:
    bool OpenSerial(const QString& comPort, int baudRate);
    bool OpenUdp(const QString& ipAddress);
    bool Fail(unsigned int nIDPrompt);
    void RestoreStoredLinkSettings();

    CDEVICEComm& m_comm;
    CSettings& m_settings;
    CAppState& m_state;
    SaveSettingsFn m_saveSettings;
    CLinkNotices* m_notify = nullptr;
    ICommActivitySink* m_activity = nullptr;
};
