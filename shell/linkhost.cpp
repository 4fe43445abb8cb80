/*
 * Passes each call of the link on to the application object, to the static helpers of CAppServices
 * or to the platform's UiServices. It keeps nothing but the reference to the application, so every
 * answer is the one that holds at the moment of the call.
 */
#include "shell/linkhost.h"

#include "platform/settings.h"
#include "platform/uiservices.h"
#include "shell/appservices.h"
#include "shell/velmorantapp.h"

int CLinkHost::GetLogging() const
{
    return m_app.GetLogging();
}

void CLinkHost::SetLogging(int logging)
{
    m_app.SetLogging(logging);
}

bool CLinkHost::IsLoggingHeldOff() const
{
    return m_app.IsLoggingHeldOff();
}

void CLinkHost::SetControllerPresent(bool present)
{
    m_app.SetControllerPresent(present);
}

bool CLinkHost::IsConfigChecked() const
{
    return m_app.IsConfigChecked();
}

void CLinkHost::SetConfigChecked(bool checked)
{
    m_app.SetConfigChecked(checked);
}

LinkSettings CLinkHost::GetLinkSettings() const
{
    // The structure is filled anew at each call, so a changed setting reaches the link with its
    // next request, not through a structure it already holds.
    const CSettings& s = m_app.Settings();
    LinkSettings link;
    link.standbyIP = s.StandbyIP;
    link.includeAlphasInSetupFiles = s.IncludeAlphasInSetupFiles;
    link.allocInSeconds = s.AllocInSeconds;
    link.autoLog = s.AutoLog;
    link.clpCommandText = s.CLPCommandText;
    link.clpResponseText = s.CLPResponseText;
    return link;
}

bool CLinkHost::ResolveHostAddress(const QString& host, std::uint32_t& address)
{
    return CAppServices::ResolveHostAddress(host, address);
}

void CLinkHost::PumpWaitingMessages()
{
    CAppServices::PumpWaitingMessages();
}

void CLinkHost::BeginWaitCursor()
{
    UiServices().BeginWaitCursor();
}

void CLinkHost::EndWaitCursor()
{
    UiServices().EndWaitCursor();
}
