/*
 * Version values come in two layers: a table in each object, filled by Load, and one table of
 * overrides shared by the process, which the lookups consult first. GetValue needs Load to have
 * run, even for an overridden name; the static GetBuildDateText does not.
 */
#include "model/versioninfo.h"

#include <vm_version.h>

namespace {
// A static inside the function is built on first use, so an override can be set before any
// CVersionInfo exists.
QHash<QString, QString>& Overrides()
{
    static QHash<QString, QString> overrides;
    return overrides;
}

// __DATE__ gives "Mmm dd yyyy" with a blank before a one-digit day.
QString BuiltInBuildDate()
{
    return QString::fromLatin1(__DATE__);
}
} // namespace

bool CVersionInfo::Load()
{
    const QString version = QString::fromLatin1(vm::version::kText);
    m_values = {
        {QStringLiteral("ProductName"), QStringLiteral("Velmorant")},
        {QStringLiteral("ProductVersion"), version},
        {QStringLiteral("FileVersion"), version},
        {QStringLiteral("CompanyName"), QStringLiteral("Varnholt")},
        {QString::fromLatin1(BUILD_DATE), BuiltInBuildDate()},
    };
    m_bLoaded = true;
    return true;
}

QString CVersionInfo::GetValue(const QString& name) const
{
    if (!m_bLoaded)
        return {};
    // constFind tells an override that is an empty text from no override at all, so an empty one
    // still wins.
    const auto it = Overrides().constFind(name);
    return it != Overrides().cend() ? *it : m_values.value(name);
}

QString CVersionInfo::GetBuildDateText()
{
    return Overrides().value(QString::fromLatin1(BUILD_DATE), BuiltInBuildDate());
}

void CVersionInfo::SetOverride(const QString& name, const QString& value)
{
    Overrides().insert(name, value);
}

void CVersionInfo::ClearOverrides()
{
    Overrides().clear();
}
