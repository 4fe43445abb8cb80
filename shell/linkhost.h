// The application's answers to the link (ILinkHost): the Keyvaro's logging state and
// the controller flags, the settings the link reads, host names, and the pump and wait cursor of
// the synchronous request form. UI thread only.
#pragma once

#include "link/linkevents.h"

class CVelmorantApp;

class CLinkHost final : public ILinkHost
{
public:
    explicit CLinkHost(CVelmorantApp& app) : m_app(app) {}

    int GetLogging() const override;
    void SetLogging(int logging) override;
    bool IsLoggingHeldOff() const override;
    void SetControllerPresent(bool present) override;
    bool IsConfigChecked() const override;
    void SetConfigChecked(bool checked) override;

    LinkSettings GetLinkSettings() const override;
    bool ResolveHostAddress(const QString& host, std::uint32_t& address) override;

    void PumpWaitingMessages() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

private:
    CVelmorantApp& m_app;
};
