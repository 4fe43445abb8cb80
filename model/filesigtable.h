// The section table of setup files: one row per section the program reads and writes, in the
// order in which they are written.
#pragma once

#include <QByteArray>
#include <array>
#include <cstddef>
#include <cstdint>

class CKeyvaroConfig;

// Section ids.
enum SectionId : std::uint16_t
{
    SECT_TRUNKS = 0,
    SECT_INTERCOMS = 1,
    SECT_GROUPS = 2,
    SECT_OPTIONS = 3,
    SECT_ALPHAS = 4,
    SECT_FILESIGS = 5,
    SECT_WIDE_INTERCOM_NAMES = 6,
    SECT_WIDE_GROUP_NAMES = 7,
    SECT_WIDE_ALPHAS = 8,
};

// What the records of a section are.
enum class SectionContent
{
    Objects,  // records of the slots of an object kind
    Alphas,   // alpha records; the slot number means nothing
    FileSigs, // the names of the sections written
};

struct FileSigEntry
{
    std::uint16_t id;
    unsigned int nameId; // string id of the section name
    SectionContent content;
    int nKind;                 // object kind (OBJ_ values) of the records
    std::size_t nRecordSize;   // the program's record; a file's smaller record cannot be read
    std::uint16_t nFixedSlots; // slot count of a section not sized by the configuration, else 0
    // Stores the section's slot count into a file description's configuration; none for a
    // section that has no count of its own.
    void (CKeyvaroConfig::*setCount)(std::uint16_t);
};

class CFileSigTable
{
public:
    static constexpr std::size_t NUM_SECTIONS = 9;
    // Bytes of a file-signature record: the section name, padded with blanks, no NUL.
    static constexpr std::size_t SIG_RECORD_SIZE = 32;
    static constexpr std::uint16_t NUM_SIG_SLOTS = 1024;

    CFileSigTable();

    const std::array<FileSigEntry, NUM_SECTIONS>& Entries() const { return m_entries; }
    // The row of a section id; null for an id the program does not know.
    const FileSigEntry* Find(std::uint16_t id) const;
    // The section's name in 8-bit characters, cut or padded with blanks to 32 bytes.
    static QByteArray SignatureRecord(const FileSigEntry& entry);

private:
    std::array<FileSigEntry, NUM_SECTIONS> m_entries;
};

// The table of the process.
const CFileSigTable& theFileSigTable();
