// One group slot: a name and the intercoms that belong to the group.
#pragma once

#include "model/kyobject.h"

#include <QString>
#include <cstdint>

class CGroup : public CKYObject
{
public:
    static constexpr qsizetype NAME_WIDTH = 12;
    static constexpr std::size_t WIDE_RECORD_SIZE = 24;
    // One member bit per intercom 0-30.
    static constexpr int NUM_MEMBERS = 31;
    static constexpr std::uint32_t ALL_MEMBERS = 0x7FFFFFFF;

    CGroup();

    std::size_t ReadRecord(std::span<const unsigned char> rec, bool bMarkModified) override;
    std::size_t WriteRecord(std::span<unsigned char> rec, bool bClearModified) override;

    bool IsModified() const override { return m_bNameModified || m_memberModified != 0; }
    bool IsFieldModified(int nField) const override;
    void SetFieldModified(int nField, bool bModified) override;
    void ClearModified() override;
    void SetAllModified() override;

    QString GetName() const { return m_name; }
    // Refuses a name longer than 12 characters; pads a shorter one with blanks. True when it changed.
    bool SetName(const QString& name, bool bMarkModified);

    std::uint32_t GetMembers() const { return m_members; }
    // Stores a whole mask as reported; touches no flag.
    void SetMembers(std::uint32_t mask) { m_members = mask; }
    bool IsMember(int nIntercom) const;
    // An edit of one membership: marks it modified when it changes. False for intercom 31 and above.
    bool SetMember(int nIntercom, bool bMember);

    bool IsNameModified() const { return m_bNameModified; }
    std::uint32_t GetMemberModifiedMask() const { return m_memberModified; }

private:
    QString m_name;
    std::uint32_t m_members = 0;
    bool m_bNameModified = false;
    std::uint32_t m_memberModified = 0;
};
