#include "shell/linkconfig.h"

#include "link/devicecomm.h"
#include "link/linkevents.h"
#include "link/transports/commserial.h"
#include "link/transports/commudp.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/uiservices.h"

#include <memory>

namespace {
bool IsPortNamed(const QString& comPort, unsigned int nID)
{
    const QString name = vm::LoadString(nID);
    return !name.isEmpty() && comPort.compare(name, Qt::CaseInsensitive) == 0;
}
} // namespace

CLinkConfig::CLinkConfig(CDEVICEComm& comm, CSettings& settings, CAppState& state,
                         SaveSettingsFn saveSettings)
    : m_comm(comm), m_settings(settings), m_state(state), m_saveSettings(std::move(saveSettings))
{}

void CLinkConfig::SetEventSinks(CLinkNotices* notify, ICommActivitySink* activity)
{
    m_notify = notify;
    m_activity = activity;
}

bool CLinkConfig::IsNoLinkPort(const QString& comPort)
{
    return IsPortNamed(comPort, IDS_PORT_NUL);
}

bool CLinkConfig::IsNetLinkPort(const QString& comPort)
{
    return IsPortNamed(comPort, IDS_PORT_NET);
}

bool CLinkConfig::ConfigureComm(const QString& comPort, int baudRate, const QString& ipAddress,
                                std::uint16_t udpTxPort, std::uint16_t udpRxPort)
{
    m_comm.Close();

    m_settings.ComPort = comPort;
    m_settings.BaudRate = baudRate;
    m_settings.IPAddress = ipAddress;
    m_settings.UDPRxPort = udpRxPort;
    m_settings.UDPTxPort = udpTxPort;

    // The flag follows the port named, "NUL:" included.
    const bool bNet = IsNetLinkPort(comPort);
    m_state.SetNetLink(bNet);
    if (IsNoLinkPort(comPort)) {
        if (m_saveSettings)
            m_saveSettings();
        m_state.SetMode(MODE_FILE);
        return false;
    }

    const bool bOpened = bNet ? OpenUdp(ipAddress) : OpenSerial(comPort, baudRate);
    if (!bOpened) {
        // The link that was stored stays the one to try next time; what the user applied
        // elsewhere meanwhile is kept and saved.
        RestoreStoredLinkSettings();
        if (m_saveSettings)
            m_saveSettings();
        return false;
    }
    if (m_saveSettings)
        m_saveSettings();
    // The unit at the end of the new link has not been checked: its first status reply rebuilds
    // the setup from its sizes and uploads it, even when the sizes match the old unit's.
    if (ILinkHost* host = m_comm.GetLinkHost())
        host->SetConfigChecked(false);
    if (m_state.GetMode() == MODE_ONLINE)
        m_state.SetMode(MODE_CONNECTING);
    return true;
}

void CLinkConfig::RestoreStoredLinkSettings()
{
    CSettings stored;
    stored.LoadSettings(CProfile::Instance());
    m_settings.ComPort = stored.ComPort;
    m_settings.BaudRate = stored.BaudRate;
    m_settings.IPAddress = stored.IPAddress;
    m_settings.UDPRxPort = stored.UDPRxPort;
    m_settings.UDPTxPort = stored.UDPTxPort;
    m_state.SetNetLink(IsNetLinkPort(stored.ComPort));
}

// No link, MODE_FILE, and the message of the step that failed (0: none).
bool CLinkConfig::Fail(unsigned int nIDPrompt)
{
    m_state.SetMode(MODE_FILE);
    if (nIDPrompt != 0)
        UiServices().MessageBox(vm::LoadString(nIDPrompt), MsgButtons::Ok, MsgIcon::Exclamation, nIDPrompt);
    return false;
}

bool CLinkConfig::OpenSerial(const QString& comPort, int baudRate)
{
    auto serial = std::make_unique<CCommSerial>(m_activity);
    if (serial->Open(comPort) != COMM_OK)
        return Fail(IDS_COMPORT_OPEN_FAILED);
    if (serial->SetTimeouts(CCommSerial::TimeoutsForBaud(baudRate)) != COMM_OK ||
        serial->SetBaudRate(baudRate) != COMM_OK)
        return Fail(IDS_BAUDRATE_FAILED);
    m_comm.SetUDPMode(false);
    // The engine refuses only when its worker cannot be started; the port itself was fine.
    if (!m_comm.Open(std::move(serial), m_notify, true))
        return Fail(0);
    return true;
}

bool CLinkConfig::OpenUdp(const QString& ipAddress)
{
    auto udp = std::make_unique<CCommUDP>(m_activity);
    udp->SetReadTimeout(m_comm.GetTiming().udpReadTimeoutMs);
    QString errorText;
    if (!udp->Open(ipAddress, errorText)) {
        udp.reset();
        Fail(0);
        UiServices().MessageBox(errorText, MsgButtons::Ok, MsgIcon::None, 0);
        return false;
    }
    m_comm.SetUDPMode(true);
    if (!m_comm.Open(std::move(udp), m_notify, true))
        return Fail(0);
    return true;
}
