/*
 * Keeps typed settings in a QSettings store, either the user's own or a given INI file. Section
 * and key are joined to one path, and the typed writers meet in WriteValue, which stores only real
 * changes and marks them pending for Sync. After DeferSync an event filter swallows the delayed
 * write QSettings would do by itself, until Sync ends the hold. Instance shares one profile across
 * the process, built on demand unless SetInstance has supplied one.
 */
#include "platform/profile.h"

#include <QEvent>
#include <QSettings>
#include <limits>

namespace {
std::unique_ptr<CProfile>& InstanceSlot()
{
    static std::unique_ptr<CProfile> instance;
    return instance;
}
// Whether a value written would leave the store as it is. The INI store reads numbers back as
// text, so anything but binary data compares as text; binary compares only with binary.
bool SameValue(const QVariant& stored, const QVariant& value)
{
    // A missing key never counts as equal, so writing an empty text for the first time still
    // creates it.
    if (!stored.isValid())
        return false;
    const bool bStoredBinary = stored.typeId() == QMetaType::QByteArray;
    const bool bBinary = value.typeId() == QMetaType::QByteArray;
    // Text "abc" and the bytes "abc" differ here; treating them as equal would leave a text in the
    // store that GetProfileBinary then refuses.
    if (bStoredBinary || bBinary)
        return bStoredBinary && bBinary && stored.toByteArray() == value.toByteArray();
    // Writing the int 5 over a stored text "5" counts as unchanged.
    return stored.canConvert<QString>() && stored.toString() == value.toString();
}
} // namespace

// Holds back QSettings' own deferred write while the profile defers its sync.
class CProfile::CSyncHold final : public QObject
{
public:
    // Set by DeferSync, cleared by Sync.
    bool m_bHeld = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // QSettings posts itself an UpdateRequest after a change and writes when it arrives.
        // Returning true drops the event, so the change stays in memory until Sync or the end of
        // the object.
        if (m_bHeld && event->type() == QEvent::UpdateRequest)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

CProfile::CProfile()
    : m_settings(std::make_unique<QSettings>(QStringLiteral("Varnholt"), QStringLiteral("Velmorant")))
{
    Init();
}

CProfile::CProfile(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
    Init();
}

void CProfile::Init()
{
    m_pHold = std::make_unique<CSyncHold>();
    m_settings->installEventFilter(m_pHold.get());
}

// QSettings writes what is still pending when it goes.
CProfile::~CProfile()
{
    // Detached while both objects still exist, before the members are destroyed.
    m_settings->removeEventFilter(m_pHold.get());
}

QString CProfile::GroupOf(const QString& section)
{
    // QSettings separates groups with '/', so a section such as "Setup\View\" becomes
    // "Setup/View"; a trailing separator left in place would double up when KeyPath adds its own.
    QString group = section;
    group.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (group.endsWith(QLatin1Char('/')))
        group.chop(1);
    return group;
}

QString CProfile::KeyPath(const QString& section, const QString& key) const
{
    const QString group = GroupOf(section);
    // An empty section puts the key at the top level, without a leading slash.
    return group.isEmpty() ? key : group + QLatin1Char('/') + key;
}

int CProfile::GetProfileInt(const QString& section, const QString& key, int nDefault) const
{
    const QVariant v = m_settings->value(KeyPath(section, key));
    if (!v.isValid())
        return nDefault;
    bool ok = false;
    qlonglong n = 0;
    // A native store can return real numbers, an INI file returns text. Text must be a whole
    // decimal number apart from outer blanks: "12abc" or an empty text gives the default.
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
    // 4294967295 becomes -1 here, while 4294967296 has already been turned away above and given
    // the default.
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
    // Other types are not forced into text: an INI line with unquoted commas, for one, reads back
    // as a list and gives the default.
    default:
        return sDefault;
    }
}

bool CProfile::GetProfileBinary(const QString& section, const QString& key, QByteArray& data) const
{
    // Cleared before the lookup, so data is empty whenever false is returned.
    data.clear();
    const QVariant v = m_settings->value(KeyPath(section, key));
    if (!v.isValid() || v.typeId() != QMetaType::QByteArray)
        return false;
    data = v.toByteArray();
    return true;
}

bool CProfile::WriteProfileInt(const QString& section, const QString& key, int nValue)
{
    return WriteValue(section, key, nValue);
}

bool CProfile::WriteProfileString(const QString& section, const QString& key, const QString& value)
{
    return WriteValue(section, key, value);
}

bool CProfile::WriteProfileBinary(const QString& section, const QString& key, const QByteArray& data)
{
    return WriteValue(section, key, data);
}

bool CProfile::WriteValue(const QString& section, const QString& key, const QVariant& value)
{
    const QString path = KeyPath(section, key);
    // An unchanged value leaves the store untouched, so that saving what was loaded costs no write.
    if (!SameValue(m_settings->value(path), value)) {
        m_settings->setValue(path, value);
        m_bPending = true;
    }
    // This is the state of the whole store, not of the one value; true does not mean that the
    // value has reached the disk.
    return m_settings->status() == QSettings::NoError;
}

bool CProfile::HasKey(const QString& section, const QString& key) const
{
    return m_settings->contains(KeyPath(section, key));
}

void CProfile::RemoveKey(const QString& section, const QString& key)
{
    const QString path = KeyPath(section, key);
    // Removing a key that is not there must not mark the store as changed, or the next Sync would
    // write for nothing.
    if (m_settings->contains(path)) {
        m_settings->remove(path);
        m_bPending = true;
    }
}

bool CProfile::Sync()
{
    // The hold ends even when nothing is pending, so each batch of deferred writes needs its own
    // DeferSync.
    m_pHold->m_bHeld = false;
    if (m_bPending) {
        m_bPending = false;
        m_settings->sync();
    }
    return m_settings->status() == QSettings::NoError;
}

void CProfile::DeferSync()
{
    // Values written during the hold can be read back at once, as QSettings answers from memory.
    m_pHold->m_bHeld = true;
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
    // The former profile is destroyed here, so references taken from Instance before this call are
    // no longer valid. A null profile empties the slot, and the next Instance call builds the
    // default one.
    InstanceSlot() = std::move(profile);
}
