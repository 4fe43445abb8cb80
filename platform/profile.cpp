#include "platform/profile.h"

#include <QSettings>
#include <limits>

namespace {
std::unique_ptr<CProfile>& InstanceSlot()
{
    static std::unique_ptr<CProfile> instance;
    return instance;
}
} // namespace

CProfile::CProfile()
    : m_settings(std::make_unique<QSettings>(QStringLiteral("Varnholt"), QStringLiteral("Velmorant")))
{}

CProfile::CProfile(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{}

CProfile::~CProfile() = default;

QString CProfile::GroupOf(const QString& section)
{
    QString group = section;
    group.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (group.endsWith(QLatin1Char('/')))
        group.chop(1);
    return group;
}

QString CProfile::KeyPath(const QString& section, const QString& key) const
{
    const QString group = GroupOf(section);
    return group.isEmpty() ? key : group + QLatin1Char('/') + key;
}

int CProfile::GetProfileInt(const QString& section, const QString& key, int nDefault) const
{
    const QVariant v = m_settings->value(KeyPath(section, key));
    if (!v.isValid())
        return nDefault;
    bool ok = false;
    qlonglong n = 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        n = v.toLongLong(&ok);
        break;
    case QMetaType::QString:
        n = v.toString().trimmed().toLongLong(&ok, 10);
        break;
    default:
        return nDefault;
    }
    // DWORD values wrap like the registry's; anything wider is not an int setting.
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<unsigned int>::max())
        return nDefault;
    return static_cast<int>(static_cast<unsigned int>(n));
}

QString CProfile::GetProfileString(const QString& section, const QString& key, const QString& sDefault) const
{
    const QVariant v = m_settings->value(KeyPath(section, key));
    if (!v.isValid())
        return sDefault;
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return v.toString();
    default:
        return sDefault;
    }
}

bool CProfile::GetProfileBinary(const QString& section, const QString& key, QByteArray& data) const
{
    data.clear();
    const QVariant v = m_settings->value(KeyPath(section, key));
    if (!v.isValid() || v.typeId() != QMetaType::QByteArray)
        return false;
    data = v.toByteArray();
    return true;
}

bool CProfile::WriteProfileInt(const QString& section, const QString& key, int nValue)
{
    m_settings->setValue(KeyPath(section, key), nValue);
    return m_settings->status() == QSettings::NoError;
}

bool CProfile::WriteProfileString(const QString& section, const QString& key, const QString& value)
{
    m_settings->setValue(KeyPath(section, key), value);
    return m_settings->status() == QSettings::NoError;
}

bool CProfile::WriteProfileBinary(const QString& section, const QString& key, const QByteArray& data)
{
    m_settings->setValue(KeyPath(section, key), data);
    return m_settings->status() == QSettings::NoError;
}

bool CProfile::HasKey(const QString& section, const QString& key) const
{
    return m_settings->contains(KeyPath(section, key));
}

void CProfile::RemoveKey(const QString& section, const QString& key)
{
    m_settings->remove(KeyPath(section, key));
}

bool CProfile::Sync()
{
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

QString CProfile::FileName() const
{
    return m_settings->fileName();
}

CProfile& CProfile::Instance()
{
    auto& slot = InstanceSlot();
    if (!slot)
        slot = std::make_unique<CProfile>();
    return *slot;
}

void CProfile::SetInstance(std::unique_ptr<CProfile> profile)
{
    InstanceSlot() = std::move(profile);
}
