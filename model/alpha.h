// The display name of one intercom resource. Alphas carry no change tracking; their inclusion
// marks live in the type flag words of their intercom.
#pragma once

#include "model/assign.h"
#include "model/kyobject.h"

#include <QString>

class CAlpha : public CKYObject
{
public:
    static constexpr qsizetype NAME_WIDTH = 8;
    static constexpr std::size_t WIDE_RECORD_SIZE = 40;

    CAlpha() = default;
    explicit CAlpha(const CAssign& key) : m_key(key) {}

    std::size_t ReadRecord(std::span<const unsigned char> rec, bool bMarkModified) override;
    std::size_t WriteRecord(std::span<unsigned char> rec, bool bClearModified) override;

    bool IsModified() const override { return false; }
    bool IsFieldModified(int) const override { return false; }
    void SetFieldModified(int, bool) override {}
    void ClearModified() override {}
    void SetAllModified() override {}

    const CAssign& GetKey() const { return m_key; }
    // True when the key changed; no flag is touched.
    bool SetKey(const CAssign& key);
    QString GetName() const { return m_name; }
    // Refuses a name longer than 8 characters; pads a shorter one with blanks. True when it changed.
    bool SetName(const QString& name);

private:
    CAssign m_key;
    QString m_name;
};
