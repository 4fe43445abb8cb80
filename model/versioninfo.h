// The version values of the running program: built from the project version by CMake, with the
// build date fixed when the program is compiled.
#pragma once

#include <QHash>
#include <QString>
#include <cstdint>

class CVersionInfo
{
public:
    // Language US English, code page Unicode: (language << 16) | code page.
    static constexpr std::uint32_t TRANSLATION = 0x040904B0;
    // The value name under which GetValue gives the build date.
    static constexpr const char* BUILD_DATE = "BuildDate";

    // Fills the values: ProductName, ProductVersion, FileVersion, CompanyName and BuildDate.
    bool Load();
    bool IsLoaded() const { return m_bLoaded; }
    // The value of that name; empty when not loaded or unknown. An override wins.
    QString GetValue(const QString& name) const;
    std::uint32_t GetTranslation() const { return m_bLoaded ? TRANSLATION : 0; }

    // The build date as 11 characters: month abbreviation, day in two characters, year
    // ("Jan  7 2026"). An override of BuildDate wins.
    static QString GetBuildDateText();

    // Replaces a value for the whole process, so that output naming the build (file headers) can
    // be compared byte for byte; ClearOverrides restores the built-in values.
    static void SetOverride(const QString& name, const QString& value);
    static void ClearOverrides();

private:
    QHash<QString, QString> m_values;
    bool m_bLoaded = false;
};
