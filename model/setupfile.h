// Setup files (*.vmq): a 256-byte text header, then one section per kind of record, each a section
// header, a presence bitmap and the records of the present slots.
//
// The functions take an open device and never throw: failures come back as results. A file is
// read completely before anything reaches the document, so a file that fails to read leaves the
// open setup as it was.
#pragma once

#include "platform/fileerror.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

class CBitArray;
class CFileDescription;
class CVelmorantDoc;
class QIODevice;

// Results of the readers and writers (the file services' result codes).
enum SetupFileResult : int
{
    SETUP_FILE_OK = 1,
    SETUP_FILE_ERROR = 2, // read or write failure
    SETUP_FILE_NO_MEMORY = 3,
    SETUP_FILE_NOT_SETUP = 5, // the first 9 bytes are not "Velmorant"
};

inline constexpr qint64 SETUP_FILE_HEADER_SIZE = 256;
inline constexpr qint64 SECTION_HEADER_SIZE = 10;
// Section input and output goes through buffers of at most this many bytes, holding whole records.
inline constexpr qint64 SECTION_BUFFER_SIZE = 65000;

struct SectionHeader
{
    std::uint16_t id = 0;
    std::uint16_t count = 0;      // slot count N
    std::uint16_t recordSize = 0; // record size R
};

enum class SectionHeaderRead
{
    Read,
    End,    // the file ends where a section would start
    Failed, // a header cut short, or the device failed
};

// --- Header ---

// The 256 header bytes of a whole setup ('F') or a partial save ('P').
QByteArray MakeSetupFileHeader(bool bPartial);
bool WriteSetupFileHeader(QIODevice& file, bool bPartial);
// Reads the header at the current position. pText gets the bytes before the first NUL or 0x1A,
// pPartial whether byte 251 is 'P'. SETUP_FILE_NOT_SETUP when the first 9 bytes are not
// "Velmorant", SETUP_FILE_ERROR (cause in pCause) when the header is cut short or the device fails.
SetupFileResult ReadSetupFileHeader(QIODevice& file, QString* pText = nullptr, bool* pPartial = nullptr,
                                    vm::FileCause* pCause = nullptr);

// --- Sections ---

bool WriteSectionHeader(QIODevice& file, std::uint16_t id, std::uint16_t nCount, std::uint16_t nRecordSize);
SectionHeaderRead ReadSectionHeader(QIODevice& file, SectionHeader& header);
// Reads the bitmap of nCount slots into bits (sized to nCount) and steps past the present records.
// False when the file ends inside the section or the device fails.
bool ScanSection(std::uint16_t nCount, QIODevice& file, std::uint16_t nRecordSize, CBitArray& bits);
// The same without keeping the bits: the number of present records, or -1.
qint64 SkipSection(QIODevice& file, std::uint16_t nCount, std::uint16_t nRecordSize);

// --- Whole files ---

// Fills desc from the file: the header must be valid, then each known section's slot count and
// slots; sections of unknown ids or of unreadable record sizes are skipped. Twin sections (8-bit
// and wide) that disagree give the larger count and the slots of both. Reports nothing: a read
// failure gives SETUP_FILE_ERROR with its cause in pCause, out of memory SETUP_FILE_NO_MEMORY.
SetupFileResult ReadSetupFileDescription(QIODevice& file, CFileDescription& desc,
                                         vm::FileCause* pCause = nullptr);

// Reads the file into the document: with bOpen the setup is rebuilt at desc's counts (the
// Keyvaro's capabilities and flags stay as they are), otherwise the file is merged into the open
// setup. desc must come from ReadSetupFileDescription of the same file. Read failures
// ("Could not read from file:\n%1") and out of memory are reported here. A file that fails to
// read or is no setup file leaves the document unchanged.
SetupFileResult ReadSetupFile(QIODevice& file, CFileDescription& desc, CVelmorantDoc& doc,
                              const QString& path, bool bOpen, bool bMarkModified);

// Writes the objects marked OBJF_INCLUDED, and the alphas: in a whole save all of them when the
// IncludeAlphasInSetupFiles setting is on, in a partial save those of the marked type words; the
// alpha slots count the alphas written, in ascending key order, and more than 65535 of them are
// refused. Failures ("Could not write to file:\n%1") and out of memory are reported here. A
// QSaveFile is committed here as the last step (the caller does not commit it) and discarded on
// failure; the change flags of the written objects are cleared (bClearModified) only once the
// whole file has been written.
SetupFileResult WriteSetupFile(QIODevice& file, CVelmorantDoc& doc, const QString& path, bool bPartial,
                               bool bClearModified);
