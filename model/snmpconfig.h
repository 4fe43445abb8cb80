// The Keyvaro's SNMP agent settings, the fixed image in which they travel (the payload of the SNMP
// get/set messages and the data of the configuration record in SNMP configuration files), the
// CRC-16 that seals the image, and the reader and writer of SNMP configuration files.
#pragma once

#include "platform/appstate.h"

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr std::size_t kSNMPImageSize = 1006;
// Entries per address list, in the image and in memory.
inline constexpr int kSNMPMaxAddresses = 5;
// Record type of the configuration record in SNMP configuration files.
inline constexpr std::uint16_t SNMPREC_CONFIG = 1;

// The per-field change marks.
enum class SNMPChange : int
{
    Name,
    Location,
    Contact,
    ReadOnlyCommunity,
    ReadWriteCommunity,
    TrapCommunity,
    UseValidHosts,
};

class CSNMPConfig
{
public:
    // Empties the six texts and both lists, clears the use-valid-hosts flag and every mark.
    void Reset();

    QString GetName() const { return m_name; }
    QString GetLocation() const { return m_location; }
    QString GetContact() const { return m_contact; }
    QString GetReadOnlyCommunity() const { return m_readOnlyCommunity; }
    QString GetReadWriteCommunity() const { return m_readWriteCommunity; }
    QString GetTrapCommunity() const { return m_trapCommunity; }
    bool GetUseValidHosts() const { return m_useValidHosts; }

    // With mark set, the change is recorded: modified and the field's change mark are set.
    void SetName(const QString& text, bool mark);
    void SetLocation(const QString& text, bool mark);
    void SetContact(const QString& text, bool mark);
    void SetReadOnlyCommunity(const QString& text, bool mark);
    void SetReadWriteCommunity(const QString& text, bool mark);
    void SetTrapCommunity(const QString& text, bool mark);
    void SetUseValidHosts(bool use, bool mark);

    // Addresses are IPv4 in host byte order. Add refuses 0 and a sixth entry (no duplicate check);
    // Remove refuses an index outside the list; Find gives the first equal entry or -1.
    bool AddValidHost(std::uint32_t address, bool mark);
    bool RemoveValidHost(int index, bool mark);
    int FindValidHost(std::uint32_t address) const;
    int GetValidHostCount() const { return static_cast<int>(m_validHosts.size()); }
    // 0 for an index outside the list.
    std::uint32_t GetValidHost(int index) const;
    bool IsValidHostMarked(int index) const;

    bool AddTrapTarget(std::uint32_t address, bool mark);
    bool RemoveTrapTarget(int index, bool mark);
    int FindTrapTarget(std::uint32_t address) const;
    int GetTrapTargetCount() const { return static_cast<int>(m_trapTargets.size()); }
    std::uint32_t GetTrapTarget(int index) const;
    bool IsTrapTargetMarked(int index) const;

    bool IsModified() const { return m_modified; }
    bool IsChanged(SNMPChange field) const { return m_changed[static_cast<std::size_t>(field)]; }
    // Clears modified, every change mark and the entries' marks (the settings now match their target).
    void ClearMarks();

    // Writes the whole image (texts in the 8-bit code page, cut to their fields; addresses most
    // significant byte first; the CRC in the last two bytes) and returns kSNMPImageSize. With clean
    // set, the marks are cleared afterwards.
    int Encode(std::span<unsigned char, kSNMPImageSize> buffer, bool clean);
    // Returns 0 and changes nothing when the buffer is not one image or its CRC check fails.
    // Otherwise replaces the settings through the setters and add operations with the given mark
    // (zero addresses are skipped) and returns kSNMPImageSize.
    int Decode(std::span<const unsigned char> buffer, bool mark);

    bool operator==(const CSNMPConfig&) const = default;

private:
    struct Entry
    {
        std::uint32_t address = 0;
        bool marked = false; // the mark given when the entry was added
        bool operator==(const Entry&) const = default;
    };

    void MarkChanged(SNMPChange field, bool mark);
    static bool Add(std::vector<Entry>& list, std::uint32_t address, bool mark, bool& modified);
    static bool Remove(std::vector<Entry>& list, int index, bool mark, bool& modified);
    static int Find(const std::vector<Entry>& list, std::uint32_t address);

    QString m_name;
    QString m_location;
    QString m_contact;
    QString m_readOnlyCommunity;
    QString m_readWriteCommunity;
    QString m_trapCommunity;
    bool m_useValidHosts = false;
    std::vector<Entry> m_validHosts;
    std::vector<Entry> m_trapTargets;
    bool m_modified = false;
    std::array<bool, 7> m_changed{};
};

// The settings last read from the Keyvaro (UI thread only, like the reply handlers that fill it).
CSNMPConfig& theSNMPConfig();

// CRC-16/MODBUS (initial value 0xFFFF) over the first length bytes of buffer. Returns 0 when the
// registers end at 0 (the bytes carry a valid CRC at their end). Otherwise, without append, 1; with
// append, the high and the low register byte are stored after the bytes and the whole is checked
// again: 1 when that passes, -1 when not. -1 also when length exceeds the buffer or append finds
// no room for the two bytes.
int CrcBlock(std::span<unsigned char> buffer, std::size_t length, bool append);
// The check alone: 0 when data ends in its valid CRC, else 1.
int CrcBlock(std::span<const unsigned char> data);

// What the header of a written file names: the program's product name and version (empty when
// unknown) and its build date ("Mmm dd yyyy").
struct SNMPFileOrigin
{
    QString productName;
    QString productVersion;
    QString buildDate;
};

// The 256-byte header of an SNMP configuration file.
std::array<unsigned char, 256> SNMPFileHeader(const SNMPFileOrigin& origin);

// SNMP configuration files (*.snq, *.qzt). These functions show nothing themselves: on failure they
// return false and put the program's message (string table) into errorText, which the caller shows;
// the caller also shows the wait cursor around the call.
//
// Reads the first configuration record into config, with every change marked while the application
// is online. On any failure config is left as it was.
bool ReadSNMPConfigFile(const QString& path, CSNMPConfig& config, const CAppState& state, QString* errorText);
// Writes the header and one configuration record. The file is replaced only when the whole write
// succeeded; outside online mode config's marks are then cleared (the file now holds the settings).
bool WriteSNMPConfigFile(const QString& path, CSNMPConfig& config, const CAppState& state,
                         const SNMPFileOrigin& origin, QString* errorText);
