// The application as the link sees it, for every link test: the Keyvaro's logging state and the
// controller flags it records, the settings the link reads and a host table for name resolution,
// all set by the test. The mode is not here: the engine reads it from the application state it is
// built with. It counts the pump and wait-cursor calls; a pump also runs the events that wait, as
// the application's does.
#pragma once

#include "link/linkevents.h"

#include <QCoreApplication>
#include <QHash>
#include <QString>
#include <arpa/inet.h>

namespace linktest {

class CFakeLinkHost final : public ILinkHost
{
public:
    int GetLogging() const override { return logging; }
    void SetLogging(int value) override { logging = value; }
    void SetControllerPresent(bool present) override { controllerPresent = present; }
    bool IsConfigChecked() const override { return configChecked; }
    void SetConfigChecked(bool checked) override { configChecked = checked; }
    LinkSettings GetLinkSettings() const override { return settings; }

    // Dotted addresses, then the names of the host table.
    bool ResolveHostAddress(const QString& host, std::uint32_t& address) override
    {
        ++resolves;
        in_addr parsed{};
        if (::inet_pton(AF_INET, host.toLatin1().constData(), &parsed) == 1) {
            address = ntohl(parsed.s_addr);
            return true;
        }
        const auto found = hosts.constFind(host);
        if (found == hosts.constEnd())
            return false;
        address = *found;
        return true;
    }

    void PumpWaitingMessages() override
    {
        ++pumps;
        QCoreApplication::processEvents();
    }
    void BeginWaitCursor() override { ++waitDepth; }
    void EndWaitCursor() override { --waitDepth; }

    int logging = -1;
    bool controllerPresent = false;
    bool configChecked = false;
    LinkSettings settings;
    QHash<QString, std::uint32_t> hosts;
    int resolves = 0;
    int pumps = 0;
    int waitDepth = 0;
};

} // namespace linktest
