// The display name of one intercom resource. Alphas carry no change tracking; their inclusion
// marks live in the type flag words of their intercom.
#pragma once

#include "model/assign.h"
#include "model/kyobject.h"

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>

class CAlpha : public CKYObject
{
public:
    static constexpr qsizetype NAME_WIDTH = 8;
    static constexpr std::size_t WIDE_RECORD_SIZE = 40;

    CAlpha() = default;
    explicit CAlpha(const CAssign& key) : m_key(key) {}

    std::size_t ReadRecord(std::span<const unsigned char> rec, bool bMarkModified) override;
    std::size_t WriteRecord(std::span<unsigned char> rec, bool bClearModified) override;
    // WriteRecord for a const alpha (there are no change flags to clear).
    std::size_t Write(std::span<unsigned char> rec) const;

    bool IsModified() const override { return false; }
    bool IsFieldModified(int) const override { return false; }
    void SetFieldModified(int, bool) override {}
    void ClearModified() override {}
    void SetAllModified() override {}

    const CAssign& GetKey() const { return m_key; }
    // True when the key changed; no flag is touched.
    bool SetKey(const CAssign& key);
    QString GetName() const { return GetNameView().toString(); }
    // The name without a copy; it changes with the alpha.
    QStringView GetNameView() const { return QStringView(m_name.data(), m_nNameSize); }
    // Refuses a name longer than 8 characters; pads a shorter one with blanks. True when it changed.
    bool SetName(QStringView name);

private:
    // The name is held in place: a setup holds tens of thousands of alphas, and a string each
    // would cost an allocation per alpha to build and to free.
    CAssign m_key;
    std::uint8_t m_nNameSize = 0;
    std::array<char16_t, NAME_WIDTH> m_name{};
};
