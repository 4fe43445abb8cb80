#include "model/setupfile.h"

#include "model/alpha.h"
#include "model/bitarray.h"
#include "model/filesigtable.h"
#include "model/hints.h"
#include "model/intercom.h"
#include "model/keyvaroconfig.h"
#include "model/objspec.h"
#include "model/velmorantdoc.h"
#include "model/versioninfo.h"
#include "platform/appstate.h"
#include "platform/bytes.h"
#include "platform/cp1252.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/uiservices.h"

#include <QFileDevice>
#include <QIODevice>
#include <QList>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <new>
#include <span>
#include <vector>

namespace {

constexpr char kSignature[] = "Velmorant";
constexpr qint64 kSignatureSize = sizeof(kSignature) - 1;
// The text and its 0x1A end before the six bytes of the trailer.
constexpr qsizetype kHeaderTextLimit = 249;
constexpr qsizetype kTrailerOffset = 250;
constexpr qsizetype kPartialFlagOffset = 251;
constexpr char kFiller[] = "ZDR";
constexpr qsizetype kFillerSize = sizeof(kFiller) - 1;
// An alpha section counts its slots in 16 bits.
constexpr std::size_t kMaxAlphaSlots = 0xFFFF;
constexpr int kNumKinds = 6; // the file-signature section (kind 0) and kinds 1-5

using ByteSpan = std::span<const unsigned char>;

// --- Device access: every read must deliver what it asks for ---

qint64 ReadUpTo(QIODevice& file, unsigned char* p, qint64 n)
{
    qint64 got = 0;
    while (got < n) {
        const qint64 r = file.read(reinterpret_cast<char*>(p + got), n - got);
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += r;
    }
    return got;
}

bool ReadExact(QIODevice& file, unsigned char* p, qint64 n)
{
    return ReadUpTo(file, p, n) == n;
}

// Steps forward; false when that would pass the end of the file.
bool SkipBytes(QIODevice& file, qint64 n)
{
    if (n == 0)
        return true;
    if (!file.isSequential()) {
        const qint64 target = file.pos() + n;
        return target <= file.size() && file.seek(target);
    }
    return file.skip(n) == n;
}

// errno is cleared first so that a failure leaves its own cause there for the report.
bool WriteBytes(QIODevice& file, const unsigned char* p, qint64 n)
{
    errno = 0;
    return n == 0 || file.write(reinterpret_cast<const char*>(p), n) == n;
}

bool WriteBytes(QIODevice& file, const QByteArray& bytes)
{
    return WriteBytes(file, reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
}

// The cause of the last failure on the device. A file that merely ends early leaves no error on
// it; that has no cause of its own among the reports.
vm::FileCause CauseOf(const QIODevice& file)
{
    if (const auto* fd = qobject_cast<const QFileDevice*>(&file); fd && fd->error() != QFileDevice::NoError)
        return vm::CauseFromDevice(*fd);
    return vm::FileCause::Unknown;
}

// The cause of a failed write, from errno just after it (savedErrno) and the device.
vm::FileCause WriteCauseOf(const QIODevice& file, int savedErrno)
{
    if (const auto* fd = qobject_cast<const QFileDevice*>(&file))
        return vm::CauseOfFailedWrite(*fd, savedErrno);
    return vm::FileCause::Unknown;
}

void ReportOutOfMemory()
{
    UiServices().MessageBox(QStringLiteral("Not enough memory to complete operation!"), MsgButtons::Ok,
                            MsgIcon::Stop, 0);
}

// --- Bitmaps and records ---

bool ReadBitmap(QIODevice& file, std::uint16_t nCount, CBitArray& bits)
{
    bits.SetSize(nCount);
    if (nCount == 0)
        return true;
    std::vector<unsigned char> raw(bits.GetByteCount());
    if (!ReadExact(file, raw.data(), static_cast<qint64>(raw.size())))
        return false;
    // Bits at and above the count in the last byte are not the file's.
    bits.CopyBits(bits.Data(), raw.data());
    return true;
}

bool WriteBitmap(QIODevice& file, const CBitArray& bits)
{
    return bits.GetSize() == 0 || WriteBytes(file, bits.Data(), bits.GetByteCount());
}

// A record smaller than the program's cannot be read at the program's offsets, and one larger
// than a buffer leaves no room for a chunk of whole records: such sections are skipped.
bool IsReadableRecordSize(const FileSigEntry& entry, std::uint16_t nRecordSize)
{
    return nRecordSize >= entry.nRecordSize && nRecordSize <= SECTION_BUFFER_SIZE;
}

// Reads the present records in chunks of whole records, handing each to take (slot, record).
template <typename Take>
bool ReadRecords(QIODevice& file, const CBitArray& bits, std::uint16_t nRecordSize, Take take)
{
    qint64 nLeft = bits.CountSet();
    if (nLeft == 0)
        return true;
    const qint64 nPerChunk = SECTION_BUFFER_SIZE / nRecordSize;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min(nLeft, nPerChunk) * nRecordSize));
    int slot = bits.FindNextSet(0);
    while (nLeft > 0) {
        const qint64 n = std::min(nLeft, nPerChunk);
        if (!ReadExact(file, buffer.data(), n * nRecordSize))
            return false;
        for (qint64 i = 0; i < n; ++i) {
            take(static_cast<unsigned>(slot), ByteSpan(buffer.data() + i * nRecordSize, nRecordSize));
            slot = bits.FindNextSet(static_cast<unsigned>(slot) + 1);
        }
        nLeft -= n;
    }
    return true;
}

// Writes nRecords records of nRecordSize bytes, each filled by fill (index, record), through a
// buffer of whole records.
template <typename Fill>
bool WriteRecords(QIODevice& file, std::size_t nRecordSize, std::size_t nRecords, Fill fill)
{
    if (nRecords == 0)
        return true;
    const std::size_t nPerChunk = static_cast<std::size_t>(SECTION_BUFFER_SIZE) / nRecordSize;
    std::vector<unsigned char> buffer(std::min(nRecords, nPerChunk) * nRecordSize);
    std::size_t nUsed = 0;
    for (std::size_t i = 0; i < nRecords; ++i) {
        if (nUsed + nRecordSize > buffer.size()) {
            if (!WriteBytes(file, buffer.data(), static_cast<qint64>(nUsed)))
                return false;
            nUsed = 0;
        }
        fill(i, std::span<unsigned char>(buffer.data() + nUsed, nRecordSize));
        nUsed += nRecordSize;
    }
    return WriteBytes(file, buffer.data(), static_cast<qint64>(nUsed));
}

// An alpha key from a file names a resource the setup can hold.
bool IsAcceptableAlphaKey(const CAssign& key, unsigned nIntercoms)
{
    return key.GetType() < CAssign::NUM_TYPES && key.GetIndex() <= CVelmorantDoc::MAX_ALPHA_INDEX &&
           static_cast<unsigned>(key.GetIntercom()) < nIntercoms;
}

// --- Reading: the whole file is staged before anything reaches the document ---

// An alpha record of a section: its key and where its bytes lie in the section's bytes. Its name
// is decoded only when no later record of the key replaces it.
struct StagedAlpha
{
    std::uint32_t key;
    std::size_t offset;
};

// What the sections of one id hold; a later record of a slot replaces an earlier one.
struct StagedSection
{
    std::vector<unsigned char> bytes; // object records at the program's size, by slot
    std::vector<bool> present;
    std::vector<StagedAlpha> alphas;      // alpha keys and records, in file order
    std::map<unsigned, QByteArray> names; // file-signature names by section id
};

struct StagedFile
{
    std::array<StagedSection, CFileSigTable::NUM_SECTIONS> sections;
};

// The slots of each kind that the setup being read into holds.
struct Capacities
{
    unsigned nTrunks = 0;
    unsigned nIntercoms = 0;
    unsigned nGroups = 0;

    unsigned Of(int nKind) const
    {
        switch (nKind) {
        case OBJ_TRUNK:
            return nTrunks;
        case OBJ_OPTIONS:
            return 1;
        case OBJ_INTERCOM:
            return nIntercoms;
        case OBJ_GROUP:
            return nGroups;
        default:
            return 0;
        }
    }
};

// ReadSection: the records of the slots below the capacity are kept, the others read and ignored.
bool ReadSection(QIODevice& file, unsigned nCapacity, const SectionHeader& header, const FileSigEntry& entry,
                 StagedSection& staged)
{
    CBitArray bits;
    if (!ReadBitmap(file, header.count, bits))
        return false;
    const std::size_t size = entry.nRecordSize;
    return ReadRecords(file, bits, header.recordSize, [&](unsigned slot, ByteSpan rec) {
        if (slot >= nCapacity)
            return;
        if (staged.present.size() < nCapacity) {
            staged.present.resize(nCapacity);
            staged.bytes.resize(nCapacity * size);
        }
        std::copy_n(rec.begin(), size, staged.bytes.begin() + static_cast<std::ptrdiff_t>(slot * size));
        staged.present[slot] = true;
    });
}

// ReadAlphaSection: the slot number means nothing; each record names its own key.
bool ReadAlphaSection(QIODevice& file, unsigned nIntercoms, const SectionHeader& header,
                      const FileSigEntry& entry, StagedSection& staged)
{
    CBitArray bits;
    if (!ReadBitmap(file, header.count, bits))
        return false;
    const std::size_t size = entry.nRecordSize;
    const auto nRecords = static_cast<std::size_t>(bits.CountSet());
    staged.alphas.reserve(staged.alphas.size() + nRecords);
    if (header.recordSize == size) {
        // Records of the program's size are read as they lie, in one block: a section holds tens
        // of thousands. A record whose key is refused keeps its bytes, but nothing points at them.
        const std::size_t at = staged.bytes.size();
        staged.bytes.resize(at + nRecords * size);
        if (!ReadExact(file, staged.bytes.data() + at, static_cast<qint64>(nRecords * size)))
            return false;
        for (std::size_t offset = at; offset < staged.bytes.size(); offset += size) {
            const CAssign key =
                CAssign::Read(ByteSpan(staged.bytes).subspan(offset).first<CAssign::RECORD_SIZE>());
            if (IsAcceptableAlphaKey(key, nIntercoms))
                staged.alphas.push_back({key.GetKey(), offset});
        }
        return true;
    }
    staged.bytes.reserve(staged.bytes.size() + nRecords * size);
    return ReadRecords(file, bits, header.recordSize, [&](unsigned, ByteSpan rec) {
        const CAssign key = CAssign::Read(rec.first<CAssign::RECORD_SIZE>());
        if (!IsAcceptableAlphaKey(key, nIntercoms))
            return;
        staged.alphas.push_back({key.GetKey(), staged.bytes.size()});
        staged.bytes.insert(staged.bytes.end(), rec.begin(), rec.begin() + static_cast<std::ptrdiff_t>(size));
    });
}

// ReadFileSigSection: each record is the name of the section whose id is its slot.
bool ReadFileSigSection(QIODevice& file, const SectionHeader& header, StagedSection& staged)
{
    CBitArray bits;
    if (!ReadBitmap(file, header.count, bits))
        return false;
    return ReadRecords(file, bits, header.recordSize, [&](unsigned slot, ByteSpan rec) {
        if (slot >= CFileSigTable::NUM_SIG_SLOTS)
            return;
        const ByteSpan text = rec.first(CFileSigTable::SIG_RECORD_SIZE);
        const auto end = std::find(text.begin(), text.end(), 0);
        staged.names[slot] = QByteArray(reinterpret_cast<const char*>(text.data()),
                                        static_cast<qsizetype>(end - text.begin()));
    });
}

// Reads the sections to the end of the file: one the table does not know, or whose record size it
// cannot read, is skipped; every other goes to read(header, entry), which returns false on an error.
template <typename ReadFn> SetupFileResult ForEachSection(QIODevice& file, ReadFn&& read)
{
    for (;;) {
        SectionHeader header;
        switch (ReadSectionHeader(file, header)) {
        case SectionHeaderRead::End:
            return SETUP_FILE_OK;
        case SectionHeaderRead::Failed:
            return SETUP_FILE_ERROR;
        case SectionHeaderRead::Read:
            break;
        }
        const FileSigEntry* entry = theFileSigTable().Find(header.id);
        const bool ok = entry && IsReadableRecordSize(*entry, header.recordSize)
                            ? read(header, *entry)
                            : SkipSection(file, header.count, header.recordSize) >= 0;
        if (!ok)
            return SETUP_FILE_ERROR;
    }
}

SetupFileResult StageSections(QIODevice& file, const Capacities& capacities, StagedFile& staged)
{
    return ForEachSection(file, [&](const SectionHeader& header, const FileSigEntry& entry) {
        StagedSection& section = staged.sections[entry.id];
        switch (entry.content) {
        case SectionContent::Objects:
            return ReadSection(file, capacities.Of(entry.nKind), header, entry, section);
        case SectionContent::Alphas:
            return ReadAlphaSection(file, capacities.nIntercoms, header, entry, section);
        case SectionContent::FileSigs:
            return ReadFileSigSection(file, header, section);
        }
        return false;
    });
}

// The alphas of all alpha sections, one per key in ascending key order: the wide section comes
// after the 8-bit one in the table and its name wins, and within a section the later record wins.
// They go to the document in one load (a file of tens of thousands of alphas would otherwise cost
// a map search, a list insert and a view update each).
void ApplyAlphas(CVelmorantDoc& doc, const StagedFile& staged)
{
    // The record that counts for a key: the section it lies in and its place there.
    struct Pick
    {
        std::uint32_t key;
        const StagedSection* section;
        std::size_t offset;
        std::size_t size;
    };
    const auto byKey = [](const StagedAlpha& a, const StagedAlpha& b) { return a.key < b.key; };
    std::vector<Pick> picks;
    std::vector<Pick> merged;
    std::vector<StagedAlpha> sorted;
    for (const FileSigEntry& entry : theFileSigTable().Entries()) {
        if (entry.content != SectionContent::Alphas)
            continue;
        const StagedSection& section = staged.sections[entry.id];
        // A section this program wrote is in key order already.
        std::span<const StagedAlpha> records(section.alphas);
        if (!std::is_sorted(records.begin(), records.end(), byKey)) {
            sorted.assign(records.begin(), records.end());
            std::stable_sort(sorted.begin(), sorted.end(), byKey);
            records = sorted;
        }
        // Merged with the earlier sections' picks: of equal keys the later record wins, within
        // the section and over the earlier ones.
        merged.clear();
        merged.reserve(picks.size() + records.size());
        std::size_t i = 0;
        for (std::size_t j = 0; j < records.size(); ++j) {
            const StagedAlpha& record = records[j];
            if (j + 1 < records.size() && records[j + 1].key == record.key)
                continue;
            while (i < picks.size() && picks[i].key < record.key)
                merged.push_back(picks[i++]);
            if (i < picks.size() && picks[i].key == record.key)
                ++i;
            merged.push_back({record.key, &section, record.offset, entry.nRecordSize});
        }
        merged.insert(merged.end(), picks.begin() + static_cast<std::ptrdiff_t>(i), picks.end());
        std::swap(picks, merged);
    }

    std::vector<CAlpha> alphas(picks.size());
    for (std::size_t i = 0; i < picks.size(); ++i)
        alphas[i].ReadRecord(ByteSpan(picks[i].section->bytes).subspan(picks[i].offset, picks[i].size),
                             false);
    doc.LoadAlphas(std::span<const CAlpha>(alphas));

    // The marks go on directly: alphas of intercoms beyond the visible ones are part of the file
    // too. One alpha held marks its type.
    std::uint32_t nMarkedCategory = 0xFFFFFFFFu;
    for (const CAlpha& alpha : alphas) {
        const std::uint32_t key = alpha.GetKey().GetKey();
        const std::uint32_t category = key >> 16;
        if (category == nMarkedCategory || !doc.GetAlpha(key))
            continue;
        const CAssign addr = CAssign::FromKey(key);
        if (CIntercom* intercom = doc.GetIntercom(addr.GetIntercom())) {
            intercom->SetTypeFlag(addr.GetType(), OBJF_INCLUDED, true);
            nMarkedCategory = category;
        }
    }
}

// Hands the staged records to the document in the table's order, so that the wide twin of a
// section comes after the 8-bit one and its names win.
void ApplyStagedFile(CVelmorantDoc& doc, const StagedFile& staged, bool bMarkModified)
{
    bool bAlphasDone = false;
    for (const FileSigEntry& entry : theFileSigTable().Entries()) {
        const StagedSection& section = staged.sections[entry.id];
        switch (entry.content) {
        case SectionContent::Objects:
            for (std::size_t slot = 0; slot < section.present.size(); ++slot) {
                if (!section.present[slot])
                    continue;
                CKYObject* obj = doc.FindObject(CObjSpec(entry.nKind, static_cast<int>(slot), FLD_OBJECT));
                if (!obj)
                    continue;
                obj->ReadRecord(ByteSpan(section.bytes).subspan(slot * entry.nRecordSize, entry.nRecordSize),
                                bMarkModified);
                obj->SetFlags(OBJF_INCLUDED, true);
            }
            break;
        case SectionContent::Alphas:
            if (!bAlphasDone)
                ApplyAlphas(doc, staged);
            bAlphasDone = true;
            break;
        case SectionContent::FileSigs:
            if (!section.names.empty()) {
                QList<QByteArray> names = doc.GetFileSignatureNames();
                for (const auto& [id, name] : section.names) {
                    if (static_cast<unsigned>(names.size()) <= id)
                        names.resize(static_cast<qsizetype>(id) + 1);
                    names[static_cast<qsizetype>(id)] = name;
                }
                doc.SetFileSignatureNames(names);
            }
            break;
        }
    }
}

// Clears every inclusion mark, the type words of all intercoms included.
void ClearIncludedMarks(CVelmorantDoc& doc)
{
    doc.SetAllObjectFlags(OBJF_INCLUDED, false);
    for (int i = 0; i < doc.GetObjectCount(OBJ_INTERCOM); ++i) {
        if (CIntercom* intercom = doc.GetIntercom(i))
            for (int type = 0; type < CAssign::NUM_TYPES; ++type)
                intercom->SetTypeFlag(type, OBJF_INCLUDED, false);
    }
}

SetupFileResult ReadAndApply(QIODevice& file, const CFileDescription& desc, CVelmorantDoc& doc, bool bOpen,
                             bool bMarkModified, bool& bPartial)
{
    if (!file.isReadable() || (!file.isSequential() && !file.seek(0)))
        return SETUP_FILE_ERROR;
    const SetupFileResult header = ReadSetupFileHeader(file, nullptr, &bPartial);
    if (header != SETUP_FILE_OK)
        return header;

    Capacities capacities;
    if (bOpen) {
        capacities.nTrunks = static_cast<unsigned>(CKeyvaroConfig::ClampTrunks(desc.GetNumTrunks()));
        capacities.nIntercoms = static_cast<unsigned>(CKeyvaroConfig::ClampIntercoms(desc.GetNumIntercoms()));
        capacities.nGroups = static_cast<unsigned>(CKeyvaroConfig::ClampGroups(desc.GetNumGroups()));
    } else {
        capacities.nTrunks = static_cast<unsigned>(doc.GetObjectCount(OBJ_TRUNK));
        capacities.nIntercoms = static_cast<unsigned>(doc.GetObjectCount(OBJ_INTERCOM));
        capacities.nGroups = static_cast<unsigned>(doc.GetObjectCount(OBJ_GROUP));
    }

    auto staged = std::make_unique<StagedFile>();
    const SetupFileResult read = StageSections(file, capacities, *staged);
    if (read != SETUP_FILE_OK)
        return read;

    if (bOpen) {
        // Only the sizes come from the file: the Keyvaro's capabilities and flags stay.
        CKeyvaroConfig& config = theKeyvaroConfig();
        config.SetNumTrunks(static_cast<std::uint16_t>(capacities.nTrunks));
        config.SetNumIntercoms(static_cast<std::uint16_t>(capacities.nIntercoms));
        config.SetNumGroups(static_cast<std::uint16_t>(capacities.nGroups));
        // A rebuild fails only for want of memory (reported by the document); a file is never
        // opened from within a rebuild.
        if (!doc.CreateDefaultSetup())
            return SETUP_FILE_NO_MEMORY;
    }
    ApplyStagedFile(doc, *staged, bMarkModified);
    if (!bPartial)
        ClearIncludedMarks(doc);
    return SETUP_FILE_OK;
}

// --- Writing ---

struct WrittenRecord
{
    CKYObject* obj;
    std::size_t nRecordSize;
};

// The alphas written, in ascending key order. Their slots are numbered over the alphas written,
// since a reader gives the slot number no meaning: a partial file then reads back with the same
// count, and the 16-bit count limits only what is written.
std::vector<const CAlpha*> SelectAlphas(const CVelmorantDoc& doc, bool bPartial)
{
    if (!bPartial) {
        // A whole save holds the alphas of every intercom, the visible ones or not.
        if (!theSettings().IncludeAlphasInSetupFiles)
            return {};
        return doc.GetAlphasInKeyOrder();
    }
    std::vector<const CAlpha*> alphas = doc.GetAlphasInKeyOrder();
    std::erase_if(alphas, [&](const CAlpha* alpha) {
        const CAssign& addr = alpha->GetKey();
        const CIntercom* intercom = doc.GetIntercom(addr.GetIntercom());
        return !intercom || (intercom->GetTypeFlags(addr.GetType()) & OBJF_INCLUDED) == 0;
    });
    return alphas;
}

// WriteSection: the objects of a kind marked OBJF_INCLUDED.
bool WriteSection(CVelmorantDoc& doc, QIODevice& file, const FileSigEntry& entry,
                  std::vector<WrittenRecord>& written)
{
    const int nCount = entry.nFixedSlots ? entry.nFixedSlots : doc.GetObjectCount(entry.nKind);
    CBitArray bits(static_cast<unsigned>(nCount));
    std::vector<CKYObject*> objs;
    for (int i = 0; i < nCount; ++i) {
        CKYObject* obj = doc.FindObject(CObjSpec(entry.nKind, i, FLD_OBJECT));
        if (obj && obj->HasFlags(OBJF_INCLUDED)) {
            bits.SetBit(static_cast<unsigned>(i), true);
            objs.push_back(obj);
        }
    }
    if (!WriteSectionHeader(file, entry.id, static_cast<std::uint16_t>(nCount),
                            static_cast<std::uint16_t>(entry.nRecordSize)) ||
        !WriteBitmap(file, bits))
        return false;
    return WriteRecords(file, entry.nRecordSize, objs.size(),
                        [&](std::size_t i, std::span<unsigned char> rec) {
                            objs[i]->WriteRecord(rec, false);
                            written.push_back({objs[i], entry.nRecordSize});
                        });
}

bool WriteAlphaSection(QIODevice& file, const FileSigEntry& entry, const std::vector<const CAlpha*>& alphas)
{
    CBitArray bits(static_cast<unsigned>(alphas.size()));
    bits.SetAll(true);
    if (!WriteSectionHeader(file, entry.id, static_cast<std::uint16_t>(alphas.size()),
                            static_cast<std::uint16_t>(entry.nRecordSize)) ||
        !WriteBitmap(file, bits))
        return false;
    return WriteRecords(file, entry.nRecordSize, alphas.size(),
                        [&](std::size_t i, std::span<unsigned char> rec) { alphas[i]->Write(rec); });
}

bool WriteFileSigSection(QIODevice& file, QList<QByteArray>& names)
{
    const auto& entries = theFileSigTable().Entries();
    CBitArray bits(CFileSigTable::NUM_SIG_SLOTS);
    names.clear();
    for (const FileSigEntry& entry : entries) {
        bits.SetBit(entry.id, true);
        names.append(CFileSigTable::SignatureRecord(entry));
    }
    if (!WriteSectionHeader(file, SECT_FILESIGS, CFileSigTable::NUM_SIG_SLOTS,
                            static_cast<std::uint16_t>(CFileSigTable::SIG_RECORD_SIZE)) ||
        !WriteBitmap(file, bits))
        return false;
    return WriteRecords(file, CFileSigTable::SIG_RECORD_SIZE, static_cast<std::size_t>(names.size()),
                        [&](std::size_t i, std::span<unsigned char> rec) {
                            const QByteArray& name = names[static_cast<qsizetype>(i)];
                            std::fill(rec.begin(), rec.end(), ' ');
                            std::copy_n(name.cbegin(), std::min<qsizetype>(name.size(), std::ssize(rec)),
                                        rec.begin());
                        });
}

SetupFileResult WriteWholeFile(QIODevice& file, CVelmorantDoc& doc, const QString& path, bool bPartial,
                               bool bClearModified)
{
    if (!file.isWritable()) {
        vm::ReportFileException(IDS_FILE_WRITE_ERROR, path, CauseOf(file));
        return SETUP_FILE_ERROR;
    }
    const std::vector<const CAlpha*> alphas = SelectAlphas(doc, bPartial);
    if (alphas.size() > kMaxAlphaSlots) {
        // The section could not count them: refuse rather than drop alphas.
        UiServices().MessageBox(vm::FormatMessage(IDS_FILE_WRITE_ERROR, {path}) + QLatin1Char('\n') +
                                    vm::LoadString(IDS_TOO_MANY_ALPHAS),
                                MsgButtons::Ok, MsgIcon::Stop, IDS_FILE_WRITE_ERROR);
        return SETUP_FILE_ERROR;
    }

    std::vector<WrittenRecord> written;
    QList<QByteArray> names;
    bool ok = WriteSetupFileHeader(file, bPartial);
    for (const FileSigEntry& entry : theFileSigTable().Entries()) {
        if (!ok)
            break;
        switch (entry.content) {
        case SectionContent::Objects:
            ok = WriteSection(doc, file, entry, written);
            break;
        case SectionContent::Alphas:
            ok = WriteAlphaSection(file, entry, alphas);
            break;
        case SectionContent::FileSigs:
            ok = WriteFileSigSection(file, names);
            break;
        }
    }
    // A buffered file may only fail in its last flush, which QSaveFile::commit() does not report.
    if (ok)
        if (auto* device = qobject_cast<QFileDevice*>(&file)) {
            errno = 0;
            ok = device->flush();
        }
    if (ok)
        if (auto* save = qobject_cast<QSaveFile*>(&file)) {
            errno = 0;
            ok = save->commit();
        }
    if (!ok) {
        // Taken before anything else can change errno.
        const int savedErrno = errno;
        vm::ReportFileException(IDS_FILE_WRITE_ERROR, path, WriteCauseOf(file, savedErrno));
        return SETUP_FILE_ERROR;
    }

    doc.SetFileSignatureNames(names);
    if (bClearModified) {
        // Only now that the file holds them do the written fields count as saved.
        std::array<unsigned char, KY_RECORD_SIZE> scratch{};
        for (const WrittenRecord& rec : written)
            rec.obj->WriteRecord(std::span<unsigned char>(scratch).first(rec.nRecordSize), true);
    }
    return SETUP_FILE_OK;
}

// Replaces dest by nSize bits holding its own bits (when bKeep) and those of src, below nSize.
void MergeBits(CBitArray& dest, const CBitArray& src, unsigned nSize, bool bKeep)
{
    CBitArray merged(nSize);
    // Byte by byte: an alpha section's map holds tens of thousands of bits.
    const auto take = [&](const CBitArray& from) {
        const unsigned nBits = std::min(from.GetSize(), nSize);
        if (nBits == 0)
            return;
        const unsigned char* in = from.Data();
        unsigned char* out = merged.Data();
        const unsigned nWhole = nBits / 8;
        for (unsigned b = 0; b < nWhole; ++b)
            out[b] |= in[b];
        if (nBits % 8 != 0)
            out[nWhole] |= static_cast<unsigned char>(in[nWhole] & ((1u << (nBits % 8)) - 1));
    };
    if (bKeep)
        take(dest);
    take(src);
    dest = merged;
}

std::uint16_t CountOfKind(const CFileDescription& desc, int nKind)
{
    switch (nKind) {
    case OBJ_TRUNK:
        return desc.GetNumTrunks();
    case OBJ_INTERCOM:
        return desc.GetNumIntercoms();
    case OBJ_GROUP:
        return desc.GetNumGroups();
    case OBJ_ALPHA:
        return desc.GetNumAlphas();
    default:
        return 0;
    }
}

SetupFileResult DescribeSections(QIODevice& file, CFileDescription& desc)
{
    std::array<bool, kNumKinds> counted{};
    std::array<bool, kNumKinds> scanned{};
    return ForEachSection(file, [&](const SectionHeader& header, const FileSigEntry& entry) {
        const auto kind = static_cast<std::size_t>(entry.nKind);
        if (entry.setCount) {
            std::uint16_t n = header.count;
            if (counted[kind])
                n = std::max(n, CountOfKind(desc, entry.nKind));
            (desc.*entry.setCount)(n);
            counted[kind] = true;
        }
        CBitArray bits;
        if (!ScanSection(header.count, file, header.recordSize, bits))
            return false;
        CBitArray& target =
            entry.content == SectionContent::FileSigs ? desc.FileSigIds : *desc.GetInclusion(entry.nKind);
        unsigned nSize = entry.nFixedSlots;
        if (nSize == 0)
            nSize = scanned[kind] ? std::max(target.GetSize(), bits.GetSize()) : bits.GetSize();
        MergeBits(target, bits, nSize, scanned[kind]);
        scanned[kind] = true;
        return true;
    });
}

} // namespace

QByteArray MakeSetupFileHeader(bool bPartial)
{
    CVersionInfo version;
    version.Load();
    QByteArray text = QByteArrayLiteral("Velmorant setup file\r\nCreated with ") +
                      vm::ToAnsi(version.GetValue(QStringLiteral("ProductVersion"))) +
                      QByteArrayLiteral("\r\nBuild Date:  ") + vm::ToAnsi(CVersionInfo::GetBuildDateText()) +
                      QByteArrayLiteral("\r\n");
    text.truncate(kHeaderTextLimit);

    QByteArray header(SETUP_FILE_HEADER_SIZE, '\0');
    std::memcpy(header.data(), text.constData(), static_cast<std::size_t>(text.size()));
    header[text.size()] = '\x1A';
    for (qsizetype i = text.size() + 1; i < kTrailerOffset; ++i)
        header[i] = kFiller[(i - text.size() - 1) % kFillerSize];
    std::memcpy(header.data() + kTrailerOffset, bPartial ? "-P-EOH" : "-F-EOH", 6);
    return header;
}

bool WriteSetupFileHeader(QIODevice& file, bool bPartial)
{
    return WriteBytes(file, MakeSetupFileHeader(bPartial));
}

SetupFileResult ReadSetupFileHeader(QIODevice& file, QString* pText, bool* pPartial, vm::FileCause* pCause)
{
    std::array<unsigned char, SETUP_FILE_HEADER_SIZE> header{};
    const qint64 got = ReadUpTo(file, header.data(), SETUP_FILE_HEADER_SIZE);
    if (got >= 0 && (got < kSignatureSize || std::memcmp(header.data(), kSignature, kSignatureSize) != 0))
        return SETUP_FILE_NOT_SETUP;
    if (got != SETUP_FILE_HEADER_SIZE) {
        if (pCause)
            *pCause = CauseOf(file);
        return SETUP_FILE_ERROR;
    }
    if (pText) {
        const auto end =
            std::find_if(header.begin(), header.end(), [](unsigned char b) { return b == 0 || b == 0x1A; });
        *pText = vm::FromAnsi(ByteSpan(header.data(), static_cast<std::size_t>(end - header.begin())));
    }
    if (pPartial)
        *pPartial = header[kPartialFlagOffset] == 'P';
    return SETUP_FILE_OK;
}

bool WriteSectionHeader(QIODevice& file, std::uint16_t id, std::uint16_t nCount, std::uint16_t nRecordSize)
{
    std::array<unsigned char, SECTION_HEADER_SIZE> header{'X', 'X', 'X', 'X'};
    vm::PutU16BE(header.data() + 4, id);
    vm::PutU16BE(header.data() + 6, nCount);
    vm::PutU16BE(header.data() + 8, nRecordSize);
    return WriteBytes(file, header.data(), SECTION_HEADER_SIZE);
}

SectionHeaderRead ReadSectionHeader(QIODevice& file, SectionHeader& header)
{
    std::array<unsigned char, SECTION_HEADER_SIZE> raw{};
    const qint64 got = ReadUpTo(file, raw.data(), SECTION_HEADER_SIZE);
    if (got == 0)
        return SectionHeaderRead::End;
    if (got != SECTION_HEADER_SIZE)
        return SectionHeaderRead::Failed;
    header.id = vm::GetU16BE(raw.data() + 4);
    header.count = vm::GetU16BE(raw.data() + 6);
    header.recordSize = vm::GetU16BE(raw.data() + 8);
    return SectionHeaderRead::Read;
}

bool ScanSection(std::uint16_t nCount, QIODevice& file, std::uint16_t nRecordSize, CBitArray& bits)
{
    return ReadBitmap(file, nCount, bits) && SkipBytes(file, qint64{bits.CountSet()} * nRecordSize);
}

qint64 SkipSection(QIODevice& file, std::uint16_t nCount, std::uint16_t nRecordSize)
{
    CBitArray bits;
    return ScanSection(nCount, file, nRecordSize, bits) ? qint64{bits.CountSet()} : -1;
}

SetupFileResult ReadSetupFileDescription(QIODevice& file, CFileDescription& desc, vm::FileCause* pCause)
{
    SetupFileResult result = SETUP_FILE_ERROR;
    try {
        if (file.isReadable() && (file.isSequential() || file.seek(0)))
            result = ReadSetupFileHeader(file);
        if (result == SETUP_FILE_OK) {
            // The description tells of this file alone.
            for (CBitArray* bits :
                 {&desc.Trunks, &desc.Options, &desc.Intercoms, &desc.Groups, &desc.Alphas, &desc.FileSigIds})
                bits->SetSize(0);
            result = DescribeSections(file, desc);
        }
    } catch (const std::bad_alloc&) {
        result = SETUP_FILE_NO_MEMORY;
    }
    if (result == SETUP_FILE_ERROR && pCause)
        *pCause = CauseOf(file);
    return result;
}

SetupFileResult ReadSetupFile(QIODevice& file, CFileDescription& desc, CVelmorantDoc& doc,
                              const QString& path, bool bOpen, bool bMarkModified)
{
    SetupFileResult result = SETUP_FILE_NOT_SETUP;
    bool bPartial = false;
    try {
        result = ReadAndApply(file, desc, doc, bOpen, bMarkModified, bPartial);
        if (result == SETUP_FILE_ERROR)
            vm::ReportFileException(IDS_FILE_READ_ERROR, path, CauseOf(file));
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
        result = SETUP_FILE_NO_MEMORY;
    }
    Q_EMIT doc.UpdateAllViews(nullptr, HINT_REFRESH, 0);
    Q_EMIT doc.UpdateAllViews(nullptr, HINT_FILE_LOADED, 0);
    if (result == SETUP_FILE_OK)
        doc.SetPartialFile(bOpen && bPartial && theAppState().GetMode() != MODE_ONLINE);
    return result;
}

SetupFileResult WriteSetupFile(QIODevice& file, CVelmorantDoc& doc, const QString& path, bool bPartial,
                               bool bClearModified)
{
    SetupFileResult result = SETUP_FILE_ERROR;
    try {
        result = WriteWholeFile(file, doc, path, bPartial, bClearModified);
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
        result = SETUP_FILE_NO_MEMORY;
    }
    if (result != SETUP_FILE_OK)
        if (auto* save = qobject_cast<QSaveFile*>(&file))
            save->cancelWriting();
    Q_EMIT doc.UpdateAllViews(nullptr, HINT_REFRESH, 0);
    if (result == SETUP_FILE_OK)
        doc.SetPartialFile(bPartial && theAppState().GetMode() != MODE_ONLINE);
    return result;
}
