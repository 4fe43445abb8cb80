// Shared by the application tests: a fresh settings file per case, and the values it holds.
#pragma once

#include "common/testenv.h"
#include "platform/profile.h"

#include <QDir>
#include <QString>
#include <memory>

namespace apptest {

// Installs an empty settings file of its own as the program's profile; returns its path.
inline QString FreshProfile()
{
    static int serial = 0;
    const QString path = QDir(vm::test::TempDir()).filePath(QStringLiteral("profile-%1.ini").arg(++serial));
    QFile::remove(path);
    CProfile::SetInstance(std::make_unique<CProfile>(path));
    return path;
}

inline CProfile& Profile()
{
    return CProfile::Instance();
}

// What a key holds as text (numbers as decimal); "<missing>" when absent.
inline QString StoredIn(const CProfile& profile, const QString& section, const QString& key)
{
    if (!profile.HasKey(section, key))
        return QStringLiteral("<missing>");
    return profile.GetProfileString(section, key);
}

inline QString Stored(const QString& section, const QString& key)
{
    return StoredIn(Profile(), section, key);
}

} // namespace apptest
