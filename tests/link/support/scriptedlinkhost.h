// A link host whose answers the test sets: the application's mode and flags, the settings the link
// reads and a host table for name resolution. It counts the pump and wait-cursor calls.
#pragma once

#include "link/linkevents.h"

#include <QHash>
#include <QString>
#include <arpa/inet.h>

namespace linktest {

class CScriptedLinkHost final : public ILinkHost
{
public:
    AppMode GetMode() const override { return mode; }
    void SetMode(AppMode value) override { mode = value; }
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

    void PumpWaitingMessages() override { ++pumps; }
    void BeginWaitCursor() override { ++waitDepth; }
    void EndWaitCursor() override { --waitDepth; }

    AppMode mode = MODE_FILE;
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
