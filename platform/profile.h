// Access to the program's persistent settings, by section and key.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>

class QSettings;

// Sections are named with backslashes ("Keyvaro\Configuration"); they become QSettings groups
// with forward slashes. A value that is missing or of the wrong type reads as the caller's default.
class CProfile
{
public:
    // The user's settings: QSettings("Varnholt", "Velmorant") in the native format.
    CProfile();
    // An INI file of its own (tests, tools).
    explicit CProfile(const QString& iniPath);
    ~CProfile();
    CProfile(const CProfile&) = delete;
    CProfile& operator=(const CProfile&) = delete;

    int GetProfileInt(const QString& section, const QString& key, int nDefault) const;
    QString GetProfileString(const QString& section, const QString& key,
                             const QString& sDefault = QString()) const;
    // Returns false (and leaves data empty) when the value is missing or not binary.
    bool GetProfileBinary(const QString& section, const QString& key, QByteArray& data) const;

    // A value equal to the stored one is not written again.
    bool WriteProfileInt(const QString& section, const QString& key, int nValue);
    bool WriteProfileString(const QString& section, const QString& key, const QString& value);
    bool WriteProfileBinary(const QString& section, const QString& key, const QByteArray& data);

    bool HasKey(const QString& section, const QString& key) const;
    void RemoveKey(const QString& section, const QString& key);
    // Writes pending changes to storage (nothing when there are none); false when the store
    // reports an error. Ends a DeferSync.
    bool Sync();
    // Until the next Sync, writes stay in memory instead of reaching the storage by themselves
    // (they are visible to this profile's reads), so that a run of writes costs one disk write.
    void DeferSync();
    QString FileName() const;

    static QString GroupOf(const QString& section);

    // The profile the whole program uses; installed at start-up (tests install their own).
    static CProfile& Instance();
    static void SetInstance(std::unique_ptr<CProfile> profile);

private:
    class CSyncHold;

    void Init();
    QString KeyPath(const QString& section, const QString& key) const;
    bool WriteValue(const QString& section, const QString& key, const QVariant& value);

    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<CSyncHold> m_pHold;
    // Something was written or removed since the last Sync.
    bool m_bPending = false;
};
