// The countdown line of the dialogs that try again by themselves.
#pragma once

#include <QString>

// "Trying again in <seconds> seconds..."
inline QString CountdownText(int nSeconds)
{
    return QStringLiteral("Trying again in %1 seconds...").arg(nSeconds);
}
