/*
 * Holds one SNMP configuration in memory, turns it into a fixed-layout binary image closed by a
 * CRC, and stores that image as a typed record in a file. The setters and the address list edits
 * note changes in marks, which can be cleared together. Encoding places the fields at fixed
 * offsets and computes the CRC last; decoding checks the size and CRC first and then refills the
 * object through the same setters. The file writer puts a 256-byte header before one record, while
 * the reader skips other records until it meets a configuration. The application mode decides
 * whether loading sets marks and whether saving clears them.
 */
#include "model/snmpconfig.h"

#include "platform/appstate.h"
#include "platform/bytes.h"
#include "platform/cp1252.h"
#include "platform/fileerror.h"
#include "platform/stringtable.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>

namespace {

// Image layout: offset and width of each field; the text fields' last byte is always 0.
struct TextField
{
    std::size_t offset;
    std::size_t size;
};
constexpr TextField kNameField{0, 256};
constexpr TextField kLocationField{256, 256};
constexpr TextField kContactField{512, 256};
constexpr TextField kReadOnlyField{768, 65};
constexpr TextField kReadWriteField{833, 65};
constexpr TextField kTrapCommunityField{898, 65};
constexpr std::size_t kUseValidHostsOffset = 963;
// Each address area is 20 bytes long (984 - 964 and 1004 - 984), room for five 4-byte addresses. A
// higher address limit needs a new layout, or trap targets would run into the valid hosts and
// those into the CRC.
constexpr std::size_t kTrapTargetsOffset = 964;
constexpr std::size_t kValidHostsOffset = 984;
constexpr std::size_t kCrcOffset = 1004;

constexpr std::size_t kHeaderSize = 256;
// The text part is followed by a 6-byte trailer, which completes the 256 bytes.
constexpr std::size_t kHeaderTextSize = 250;
constexpr std::size_t kRecordHeadSize = 6; // u16 type, u32 length

// The CRC-16/MODBUS table (reflected polynomial 0xA001). Its low bytes are the classic table of
// high register bytes, its high bytes the table of low register bytes.
constexpr std::array<std::uint16_t, 256> kCrcTable = [] {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        // Each of the eight steps shifts one bit out and applies the polynomial when that bit was
        // 1. For i = 128 seven plain shifts give 1 and the eighth gives 0xA001; for i = 1 the
        // result is 0xC0C1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        t[i] = static_cast<std::uint16_t>(crc);
    }
    return t;
}();

// Both registers start at 0xFF, so a run of zero bytes never passes the check.
struct CrcRegisters
{
    // This register holds the low-order byte of the 16-bit CRC and the other one the high-order
    // byte. Storing them in the order high, low is what brings both to zero when the check runs
    // over the data and its CRC.
    unsigned char high = 0xFF;
    unsigned char low = 0xFF;

    void Run(std::span<const unsigned char> bytes)
    {
        for (unsigned char b : bytes) {
            // The old low register moves into high, so it must be used before it is overwritten.
            // Example: a first byte of 0 selects entry 0xFF, which is 0x4040, and leaves high =
            // 0x40 ^ 0xFF = 0xBF and low = 0x40.
            const std::uint16_t entry = kCrcTable[b ^ high];
            high = static_cast<unsigned char>((entry & 0xFF) ^ low);
            low = static_cast<unsigned char>(entry >> 8);
        }
    }
    bool IsZero() const { return high == 0 && low == 0; }
};

CrcRegisters RunCrc(std::span<const unsigned char> bytes)
{
    CrcRegisters r;
    r.Run(bytes);
    return r;
}

// Writes no terminator and clears nothing, so the image must be zeroed beforehand. The text is cut
// after conversion to bytes, at one less than the field width: 255 bytes for the name, 64 for a
// community.
void PutText(std::span<unsigned char, kSNMPImageSize> image, TextField field, const QString& text)
{
    const QByteArray ansi = vm::ToAnsi(text).left(static_cast<qsizetype>(field.size - 1));
    std::copy(ansi.cbegin(), ansi.cend(), image.begin() + static_cast<std::ptrdiff_t>(field.offset));
}

// Bounded by the field even when a crafted image leaves out the final NUL.
QString GetText(std::span<const unsigned char> image, TextField field)
{
    return vm::FromAnsiUntilNul(image.subspan(field.offset, field.size - 1));
}

// Returns false in every case, so a caller can report and leave in one statement. A null errorText
// drops the message.
bool Fail(QString* errorText, unsigned int id)
{
    if (errorText)
        *errorText = vm::LoadString(id);
    return false;
}

bool Fail(QString* errorText, unsigned int id, const QString& path)
{
    if (errorText)
        *errorText = vm::FormatMessage(id, {path});
    return false;
}

// A failed write: the message and, on a line of its own, the cause (errno just after the write).
bool FailWrite(QString* errorText, unsigned int id, const QSaveFile& file, int savedErrno)
{
    if (errorText)
        *errorText = vm::LoadString(id) + QLatin1Char('\n') +
                     vm::FileCauseText(vm::CauseOfFailedWrite(file, savedErrno));
    return false;
}

} // namespace

void CSNMPConfig::Reset()
{
    *this = CSNMPConfig();
}

// With mark false the earlier marks stay as they are; only ClearMarks or Reset takes them away.
// With mark true a field counts as changed even if the new value equals the old one.
void CSNMPConfig::MarkChanged(SNMPChange field, bool mark)
{
    if (!mark)
        return;
    m_modified = true;
    m_changed[static_cast<std::size_t>(field)] = true;
}

void CSNMPConfig::SetName(const QString& text, bool mark)
{
    m_name = text;
    MarkChanged(SNMPChange::Name, mark);
}

void CSNMPConfig::SetLocation(const QString& text, bool mark)
{
    m_location = text;
    MarkChanged(SNMPChange::Location, mark);
}

void CSNMPConfig::SetContact(const QString& text, bool mark)
{
    m_contact = text;
    MarkChanged(SNMPChange::Contact, mark);
}

void CSNMPConfig::SetReadOnlyCommunity(const QString& text, bool mark)
{
    m_readOnlyCommunity = text;
    MarkChanged(SNMPChange::ReadOnlyCommunity, mark);
}

void CSNMPConfig::SetReadWriteCommunity(const QString& text, bool mark)
{
    m_readWriteCommunity = text;
    MarkChanged(SNMPChange::ReadWriteCommunity, mark);
}

void CSNMPConfig::SetTrapCommunity(const QString& text, bool mark)
{
    m_trapCommunity = text;
    MarkChanged(SNMPChange::TrapCommunity, mark);
}

// Switches the flag alone; the list of valid hosts is kept either way.
void CSNMPConfig::SetUseValidHosts(bool use, bool mark)
{
    m_useValidHosts = use;
    MarkChanged(SNMPChange::UseValidHosts, mark);
}

// Shared by both address lists. Refuses address 0, which stands for an empty slot in the image,
// and refuses entries beyond the limit, which keeps Encode inside its address areas. Duplicates
// are accepted; a caller that wants none has to search first.
bool CSNMPConfig::Add(std::vector<Entry>& list, std::uint32_t address, bool mark, bool& modified)
{
    if (address == 0 || list.size() >= static_cast<std::size_t>(kSNMPMaxAddresses))
        return false;
    list.push_back({address, mark});
    if (mark)
        modified = true;
    return true;
}

// Later entries move down by one, so indexes obtained earlier no longer fit. The mark of the
// removed entry goes with it, and only the modified flag still shows the change.
bool CSNMPConfig::Remove(std::vector<Entry>& list, int index, bool mark, bool& modified)
{
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        return false;
    list.erase(list.begin() + index);
    if (mark)
        modified = true;
    return true;
}

// Gives the first match when an address occurs twice, and -1 when there is none.
int CSNMPConfig::Find(const std::vector<Entry>& list, std::uint32_t address)
{
    const auto it =
        std::find_if(list.cbegin(), list.cend(), [address](const Entry& e) { return e.address == address; });
    return it == list.cend() ? -1 : static_cast<int>(it - list.cbegin());
}

bool CSNMPConfig::AddValidHost(std::uint32_t address, bool mark)
{
    return Add(m_validHosts, address, mark, m_modified);
}

bool CSNMPConfig::RemoveValidHost(int index, bool mark)
{
    return Remove(m_validHosts, index, mark, m_modified);
}

int CSNMPConfig::FindValidHost(std::uint32_t address) const
{
    return Find(m_validHosts, address);
}

// An index out of range gives 0, which cannot be mistaken for an entry because Add refuses that
// address.
std::uint32_t CSNMPConfig::GetValidHost(int index) const
{
    return index >= 0 && index < GetValidHostCount() ? m_validHosts[static_cast<std::size_t>(index)].address
                                                     : 0;
}

bool CSNMPConfig::IsValidHostMarked(int index) const
{
    return index >= 0 && index < GetValidHostCount() && m_validHosts[static_cast<std::size_t>(index)].marked;
}

bool CSNMPConfig::AddTrapTarget(std::uint32_t address, bool mark)
{
    return Add(m_trapTargets, address, mark, m_modified);
}

bool CSNMPConfig::RemoveTrapTarget(int index, bool mark)
{
    return Remove(m_trapTargets, index, mark, m_modified);
}

int CSNMPConfig::FindTrapTarget(std::uint32_t address) const
{
    return Find(m_trapTargets, address);
}

std::uint32_t CSNMPConfig::GetTrapTarget(int index) const
{
    return index >= 0 && index < GetTrapTargetCount() ? m_trapTargets[static_cast<std::size_t>(index)].address
                                                      : 0;
}

bool CSNMPConfig::IsTrapTargetMarked(int index) const
{
    return index >= 0 && index < GetTrapTargetCount() &&
           m_trapTargets[static_cast<std::size_t>(index)].marked;
}

void CSNMPConfig::ClearMarks()
{
    m_modified = false;
    m_changed.fill(false);
    for (Entry& e : m_validHosts)
        e.marked = false;
    for (Entry& e : m_trapTargets)
        e.marked = false;
}

// Texts longer than their fields are cut without notice, and the return value is the image size in
// every case. With clean the marks are dropped at once, so a caller that can still fail to store
// the image passes false and clears them later.
int CSNMPConfig::Encode(std::span<unsigned char, kSNMPImageSize> buffer, bool clean)
{
    // Zeroing first supplies the text terminators and the empty address slots.
    std::fill(buffer.begin(), buffer.end(), 0);
    PutText(buffer, kNameField, m_name);
    PutText(buffer, kLocationField, m_location);
    PutText(buffer, kContactField, m_contact);
    PutText(buffer, kReadOnlyField, m_readOnlyCommunity);
    PutText(buffer, kReadWriteField, m_readWriteCommunity);
    PutText(buffer, kTrapCommunityField, m_trapCommunity);
    buffer[kUseValidHostsOffset] = m_useValidHosts ? 1 : 0;
    // Addresses are stored most significant byte first: 0x01020304 becomes the bytes 01 02 03 04.
    for (std::size_t i = 0; i < m_trapTargets.size(); ++i)
        vm::PutU32BE(&buffer[kTrapTargetsOffset + 4 * i], m_trapTargets[i].address);
    for (std::size_t i = 0; i < m_validHosts.size(); ++i)
        vm::PutU32BE(&buffer[kValidHostsOffset + 4 * i], m_validHosts[i].address);
    // The CRC covers the 1004 bytes before it, so it has to come after all the fields.
    const CrcRegisters crc = RunCrc(std::span<const unsigned char>(buffer).first(kCrcOffset));
    buffer[kCrcOffset] = crc.high;
    buffer[kCrcOffset + 1] = crc.low;
    if (clean)
        ClearMarks();
    return static_cast<int>(kSNMPImageSize);
}

// Returns the image size on success and 0 on failure.
int CSNMPConfig::Decode(std::span<const unsigned char> buffer, bool mark)
{
    // Both checks come before Reset, so a rejected image leaves the configuration and its marks
    // untouched. The CRC runs over the stored CRC bytes too and must end at zero.
    if (buffer.size() != kSNMPImageSize || CrcBlock(buffer) != 0)
        return 0;
    Reset();
    SetName(GetText(buffer, kNameField), mark);
    SetLocation(GetText(buffer, kLocationField), mark);
    SetContact(GetText(buffer, kContactField), mark);
    SetReadOnlyCommunity(GetText(buffer, kReadOnlyField), mark);
    SetReadWriteCommunity(GetText(buffer, kReadWriteField), mark);
    SetTrapCommunity(GetText(buffer, kTrapCommunityField), mark);
    SetUseValidHosts(buffer[kUseValidHostsOffset] != 0, mark);
    // Zero slots are refused by the add, so gaps close up: slots A, 0, B become entries 0 and 1.
    for (std::size_t i = 0; i < static_cast<std::size_t>(kSNMPMaxAddresses); ++i)
        AddTrapTarget(vm::GetU32BE(&buffer[kTrapTargetsOffset + 4 * i]), mark);
    for (std::size_t i = 0; i < static_cast<std::size_t>(kSNMPMaxAddresses); ++i)
        AddValidHost(vm::GetU32BE(&buffer[kValidHostsOffset + 4 * i]), mark);
    return static_cast<int>(kSNMPImageSize);
}

// The one shared instance, built on the first call; callers get a reference and change it in
// place.
CSNMPConfig& theSNMPConfig()
{
    static CSNMPConfig config;
    return config;
}

// Returns 0 when the data ends in its matching CRC and 1 otherwise. Empty data gives 1, as the
// registers keep their starting values.
int CrcBlock(std::span<const unsigned char> data)
{
    return RunCrc(data).IsZero() ? 0 : 1;
}

// Returns 0 when the first length bytes already pass, and then appends nothing. Otherwise 1 means
// that the check failed without append, or that the CRC was added and verified with it; -1 means a
// length beyond the buffer or no room for two more bytes.
int CrcBlock(std::span<unsigned char> buffer, std::size_t length, bool append)
{
    if (length > buffer.size())
        return -1;
    const CrcRegisters crc = RunCrc(buffer.first(length));
    if (crc.IsZero())
        return 0;
    if (!append)
        return 1;
    if (buffer.size() - length < 2)
        return -1;
    buffer[length] = crc.high;
    buffer[length + 1] = crc.low;
    return CrcBlock(std::span<const unsigned char>(buffer.first(length + 2))) == 0 ? 1 : -1;
}

std::array<unsigned char, 256> SNMPFileHeader(const SNMPFileOrigin& origin)
{
    QByteArray text = QByteArrayLiteral("SNMP Configuration file\r\nCreated with ") +
                      vm::ToAnsi(origin.productName) + ' ' + vm::ToAnsi(origin.productVersion) +
                      "\r\nBuild Date:  " + vm::ToAnsi(origin.buildDate) + '\x1A';
    // The padding may overshoot by up to two bytes and is then cut: a text of 101 bytes grows to
    // 251 and loses one. The cut also limits long product texts, so the trailer starts at offset
    // 250, where the reader looks for it.
    while (text.size() < static_cast<qsizetype>(kHeaderTextSize))
        text += "ZDR";
    text.truncate(static_cast<qsizetype>(kHeaderTextSize));
    text += "-F-EOH";

    std::array<unsigned char, kHeaderSize> header{};
    std::copy(text.cbegin(), text.cend(), header.begin());
    return header;
}

bool ReadSNMPConfigFile(const QString& path, CSNMPConfig& config, QString* errorText)
{
    if (path.isEmpty())
        return Fail(errorText, IDS_SNMP_NO_FILENAME);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(errorText, IDS_SNMP_FILE_NOT_FOUND, path);

    const QByteArray header = file.read(static_cast<qint64>(kHeaderSize));
    // The size test comes first because the tests after it index up to byte 251.
    if (header.size() != static_cast<qsizetype>(kHeaderSize) || !header.startsWith("SNMP") ||
        header[250] != '-' || (header[251] != 'F' && header[251] != 'P') || header.mid(252) != "-EOH")
        return Fail(errorText, IDS_SNMP_WRONG_FILE_TYPE, path);

    // Every record moves the position forward by at least its head, and no skip may pass the end
    // of the file, so a crafted length can neither loop nor run off.
    const qint64 size = file.size();
    qint64 pos = static_cast<qint64>(kHeaderSize);
    for (;;) {
        // Running out of records ends here too, so a file without a configuration record is
        // reported as corrupt.
        const QByteArray head = file.read(static_cast<qint64>(kRecordHeadSize));
        if (head.size() != static_cast<qsizetype>(kRecordHeadSize))
            return Fail(errorText, IDS_SNMP_FILE_CORRUPT);
        const auto* h = reinterpret_cast<const unsigned char*>(head.constData());
        const std::uint16_t type = vm::GetU16LE(h);
        const std::uint32_t length = vm::GetU32LE(h + 2);
        pos += static_cast<qint64>(kRecordHeadSize);
        // The subtraction cannot go negative, since the head was read in full. In a 300-byte file
        // the first head ends at 262, and its length may be 38 at most.
        if (static_cast<qint64>(length) > size - pos)
            return Fail(errorText, IDS_SNMP_FILE_CORRUPT);
        if (type == SNMPREC_CONFIG) {
            if (length != kSNMPImageSize)
                return Fail(errorText, IDS_SNMP_FILE_CORRUPT);
            const QByteArray image = file.read(static_cast<qint64>(kSNMPImageSize));
            const std::span<const unsigned char> bytes(
                reinterpret_cast<const unsigned char*>(image.constData()),
                static_cast<std::size_t>(image.size()));
            // Online, each loaded field and address is marked as changed; in other modes the
            // result carries no marks. Records after this one are not read.
            if (config.Decode(bytes, theAppState().GetMode() == MODE_ONLINE) == 0)
                return Fail(errorText, IDS_SNMP_FILE_CORRUPT);
            return true;
        }
        pos += static_cast<qint64>(length);
        if (!file.seek(pos))
            return Fail(errorText, IDS_SNMP_FILE_CORRUPT);
    }
}

bool WriteSNMPConfigFile(const QString& path, CSNMPConfig& config, const SNMPFileOrigin& origin,
                         QString* errorText)
{
    if (path.isEmpty())
        return Fail(errorText, IDS_SNMP_NO_FILENAME);
    // Output goes to a temporary file, and an existing file at the path is replaced only by
    // commit; each early return discards the new data.
    QSaveFile file(path);
    // Unbuffered, so that every short write shows at its own step; a buffered one could first
    // fail inside commit, which does not always report it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Fail(errorText, IDS_SNMP_CANNOT_CREATE, path);

    const std::array<unsigned char, kHeaderSize> header = SNMPFileHeader(origin);
    // Cleared so that a failure does not report an error left over from an earlier call.
    errno = 0;
    if (file.write(reinterpret_cast<const char*>(header.data()), static_cast<qint64>(header.size())) !=
        static_cast<qint64>(header.size()))
        return FailWrite(errorText, IDS_SNMP_HEADER_WRITE, file, errno);

    std::array<unsigned char, kRecordHeadSize + kSNMPImageSize> record{};
    vm::PutU16LE(record.data(), SNMPREC_CONFIG);
    vm::PutU32LE(record.data() + 2, static_cast<std::uint32_t>(kSNMPImageSize));
    // The marks are cleared only once the file is safely in place.
    config.Encode(std::span(record).subspan<kRecordHeadSize, kSNMPImageSize>(), false);
    errno = 0;
    // Commit runs only after a complete write. Head and image go out together in one call.
    if (file.write(reinterpret_cast<const char*>(record.data()), static_cast<qint64>(record.size())) !=
            static_cast<qint64>(record.size()) ||
        !file.commit())
        return FailWrite(errorText, IDS_SNMP_DATA_WRITE, file, errno);

    // Online, the marks outlast the save.
    if (theAppState().GetMode() != MODE_ONLINE)
        config.ClearMarks();
    return true;
}
