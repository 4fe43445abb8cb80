// One intercom slot: its names, link settings and live status, and the alphas it names.
#pragma once

#include "model/assign.h"
#include "model/kyobject.h"
#include "model/statusrecords.h"

#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

class CAlpha;

class CIntercom : public CKYObject
{
public:
    // Per-field modified bits.
    static constexpr std::uint32_t MOD_NAME4 = 0x01;
    static constexpr std::uint32_t MOD_NAME6 = 0x02;
    static constexpr std::uint32_t MOD_NAME8 = 0x04;
    static constexpr std::uint32_t MOD_BAUD_RATE = 0x08;
    static constexpr std::uint32_t MOD_COM_PORT = 0x10;
    static constexpr std::uint32_t MOD_NAME16 = 0x20;
    // The fields of the 32-byte record, and all fields.
    static constexpr std::uint32_t MOD_RECORD = 0x1F;
    static constexpr std::uint32_t MOD_ALL = 0x3F;

    static constexpr std::size_t WIDE_RECORD_SIZE = 16;
    // The wide name (length 16) holds 8 UTF-16 characters.
    static constexpr qsizetype WIDE_NAME_WIDTH = 8;
    static constexpr int NUM_SUMMARIES = CAssign::NUM_INTERCOMS;

    CIntercom();
    // The alpha lists point into the document's alpha map: a copy would alias them.
    CIntercom(const CIntercom&) = delete;
    CIntercom& operator=(const CIntercom&) = delete;

    std::size_t ReadRecord(std::span<const unsigned char> rec, bool bMarkModified) override;
    std::size_t WriteRecord(std::span<unsigned char> rec, bool bClearModified) override;

    // The change-flag bit of a field id; FLD_ICOM_NAME_CURRENT follows the configuration's
    // AlphaSize. 0 for an id without one (FLD_OBJECT included).
    static std::uint32_t FieldBit(int nField);
    // The bit of the name of length 4, 6, 8 or 16; 0 for any other length.
    static std::uint32_t NameBit(int nLength);
    // The stored width of the name of a length: 4, 6, 8, and 8 for the wide name (16); 0 otherwise.
    static qsizetype NameWidth(int nLength);
    // Pads with blanks at the end to the width of nLength; a longer name is left as it is.
    static QString PadName(const QString& name, int nLength);

    // The name of length 4, 6, 8 or 16; empty for any other length.
    QString GetName(int nLength) const;
    // Pads text to the length's width and stores it when it differs; true when it changed.
    bool SetName(int nLength, const QString& text, bool bMarkModified);
    bool IsNameModified(int nLength) const { return (m_flags & NameBit(nLength)) != 0; }

    // Baud-rate index 0-3, -1 none.
    int GetBaudRate() const { return m_nBaudRate; }
    void SetBaudRate(int index) { m_nBaudRate = index; }
    // The Keyvaro COM port serving the intercom, 0-based; -1 none.
    int GetComPort() const { return m_nComPort; }
    void SetComPort(int port) { m_nComPort = port; }

    const CCommErrs& GetCommErrs() const { return m_commErrs; }
    void SetCommErrs(const CCommErrs& errs) { m_commErrs = errs; }
    const CCommStat& GetCommStat() const { return m_commStat; }
    void SetCommStat(const CCommStat& stat) { m_commStat = stat; }

    // The trunk usage towards intercom n; an empty summary for n outside 0-30.
    const CSummary& GetSummary(int n) const;
    // False (nothing stored) for n outside 0-30.
    bool SetSummary(int n, const CSummary& summary);

    // The alphas of one assignment type, ascending by index; empty for a type outside 0-7. The
    // list does not own them.
    const std::vector<CAlpha*>& GetAlphas(int nType) const;
    // Inserts in index order; an alpha of an index already listed replaces the listed pointer.
    // Ignored for a null alpha or a type above 7.
    void AddAlpha(CAlpha* pAlpha);
    // Removes the listed alpha of the key's type and index (the alpha itself is not deleted).
    bool RemoveAlpha(const CAssign& key);
    // Removes every alpha of the key's type at or above its index; returns the number removed.
    int RemoveAlphasFrom(const CAssign& key);
    // Appends the alphas of nType (every type when negative) whose name without trailing white
    // space equals name; returns the number appended.
    int FindAlphasByName(int nType, const QString& name, QList<CAlpha*>& out) const;
    // The number of alphas of type 0-7; -1 gives the sum over all types, any other type 0.
    int GetAlphaCount(int nType) const;

    // The flag word that carries OBJF_INCLUDED and OBJF_PARTIAL_SAVE for all alphas of a type.
    std::uint32_t GetTypeFlags(int nType) const;
    // Ignored for a type outside 0-7.
    void SetTypeFlag(int nType, std::uint32_t bits, bool bSet);

protected:
    std::uint32_t AllFieldBits() const override { return MOD_ALL; }
    std::uint32_t FieldModifiedBit(int nField) const override { return FieldBit(nField); }

private:
    // The stored name of a length; null for a length without one.
    template <typename Self> static auto NameSlot(Self& self, int nLength) -> decltype(&self.m_name4);

    QString m_name4;
    QString m_name6;
    QString m_name8;
    QString m_name16;
    int m_nBaudRate = 1;
    int m_nComPort = -1;
    CCommErrs m_commErrs;
    CCommStat m_commStat;
    std::array<CSummary, NUM_SUMMARIES> m_summaries{};
    std::array<std::vector<CAlpha*>, CAssign::NUM_TYPES> m_alphas;
    std::array<std::uint32_t, CAssign::NUM_TYPES> m_typeFlags{};
};
