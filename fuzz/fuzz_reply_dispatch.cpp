// Feeds made-up replies to the reply path: every reader of the message catalogue and the data
// manager's dispatch into a setup document. The requests are built by the catalogue's own builders
// from fuzzed parameters, so that the readers and handlers get past their check of the request and
// reach the reply's contents; a reply's data is of any length, or as long as its request asks for.
// The input opens with the Keyvaro's status block, then holds one step after another: an exchange
// (request kind, parameters, the reply's form and data) or a change of the session, the mode or
// the memory unit.
//
// Checked: a request read back gives the parameters it was built from; a reader that accepts a
// reply gives as many items as the request asked for; the setup keeps the sizes of the
// configuration and every alpha sits under its own key; the session stays within its states; and
// whatever the replies wrote into the setup saves as a setup file that reads back the same.
#include "link/catalogue/clockmsgs.h"
#include "link/catalogue/consolemsgs.h"
#include "link/catalogue/controlmsgs.h"
#include "link/catalogue/devicemsgs.h"
#include "link/catalogue/discovermsgs.h"
#include "link/catalogue/groupmsgs.h"
#include "link/catalogue/icommsgs.h"
#include "link/catalogue/inspectmsgs.h"
#include "link/catalogue/logmsgs.h"
#include "link/catalogue/memorymsgs.h"
#include "link/catalogue/namemsgs.h"
#include "link/catalogue/optionmsgs.h"
#include "link/catalogue/portmsgs.h"
#include "link/catalogue/resref.h"
#include "link/catalogue/snmpmsgs.h"
#include "link/catalogue/statusblock.h"
#include "link/catalogue/trunkmsgs.h"
#include "link/datamgr.h"
#include "link/msgtypes.h"
#include "model/bitarray.h"
#include "model/keyvaroconfig.h"
#include "model/setupfile.h"
#include "model/snmpconfig.h"
#include "model/velmorantdoc.h"
#include "platform/appstate.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/uiservices.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <unistd.h>
#include <vector>

namespace {

// Names the failed check's line: the optimised build folds the checks into one trap.
void Check(bool condition, int line = __builtin_LINE())
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        __builtin_trap();
    }
}

// Reads the input front to back; past its end every value is 0, so that any input is a script.
class CInput
{
public:
    explicit CInput(std::span<const unsigned char> bytes) : m_bytes(bytes) {}

    bool Empty() const { return m_bytes.empty(); }
    std::uint8_t U8()
    {
        if (m_bytes.empty())
            return 0;
        const std::uint8_t b = m_bytes.front();
        m_bytes = m_bytes.subspan(1);
        return b;
    }
    std::uint16_t U16() { return static_cast<std::uint16_t>(U8() << 8 | U8()); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(U16()) << 16 | U16(); }
    // lo..hi; the ranges run a little past what the builders take so that their refusals are met.
    int Int(int lo, int hi) { return lo + static_cast<int>(U16() % static_cast<unsigned>(hi - lo + 1)); }
    bool Bool() { return (U8() & 1) != 0; }
    // A trunk number: mostly near the trunks a test setup holds, now and then any the program can.
    int Trunk() { return U8() < 0xE0 ? Int(-2, 300) : Int(-2, CKeyvaroConfig::MAX_TRUNKS + 2); }
    std::span<const unsigned char> Bytes(std::size_t n)
    {
        n = std::min(n, m_bytes.size());
        const auto out = m_bytes.first(n);
        m_bytes = m_bytes.subspan(n);
        return out;
    }

private:
    std::span<const unsigned char> m_bytes;
};

class CSilentUi final : public IUiServices
{
public:
    MsgResult MessageBox(const QString&, MsgButtons, MsgIcon, unsigned int) override { return MsgResult::Ok; }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void Beep() override {}
    void PumpWaitingMessages() override {}
};

class CHost final : public ILinkHost
{
public:
    AppMode GetMode() const override { return theAppState().GetMode(); }
    void SetMode(AppMode mode) override { theAppState().SetMode(mode); }
    int GetLogging() const override { return logging; }
    void SetLogging(int value) override { logging = value; }
    void SetControllerPresent(bool) override {}
    bool IsConfigChecked() const override { return configChecked; }
    void SetConfigChecked(bool checked) override { configChecked = checked; }
    LinkSettings GetLinkSettings() const override { return {}; }
    bool ResolveHostAddress(const QString&, std::uint32_t&) override { return false; }
    void PumpWaitingMessages() override {}
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}

    int logging = -1;
    bool configChecked = false;
};

class CShell final : public IReplyShell
{
public:
    bool AskControlRetry() override { return retry; }
    void UpdateTitle(const QString&) override {}
    void RefreshCommunicationStatus() override {}
    bool WriteLogRecord(const QString&) override { return true; }

    bool retry = false;
};

class CSendNothing final : public CSendAll
{
public:
    void Reset() override {}
    bool BuildNext(CMessage&) override { return false; }
};

// The data manager without its worker: the target stores each exchange as the worker would.
class CFuzzDataMgr final : public CKYDataMgr
{
public:
    void Store(const CMessage& request, const CMessage& reply) { StoreReply(CDualMessage(request, reply)); }
};

// --- The requests ----------------------------------------------------------------------------------

// Builds one request of kind from fuzzed parameters and checks that what can be read back from the
// request is what it was built from. False when the builder refused the parameters.
bool BuildRequest(int kind, CInput& in, CMessage& m)
{
    const CKeyvaroConfig& config = theKeyvaroConfig();
    switch (kind) {
    case 0: {
        const int start = in.Trunk();
        const int count = in.Int(-1, kMaxTrunkDefsPerRequest + 2);
        if (!BuildGetTrunkDefs(m, start, count))
            return false;
        KYTrunkRange range;
        Check(ReadTrunkDefsRequest(m, range) && range.Start == start && range.Count == count);
        return true;
    }
    case 1: {
        const int start = in.Trunk();
        const int count = in.Int(-1, kMaxTrunkStatesPerRequest + 2);
        if (!BuildGetTrunkStatus(m, start, count))
            return false;
        KYTrunkRange range;
        Check(ReadTrunkStatusRequest(m, range) && range.Start == start && range.Count == count);
        return true;
    }
    case 2: {
        const int trunk = in.Trunk();
        if (!BuildGetTrunkInspect(m, trunk))
            return false;
        int back = -1;
        Check(ReadTrunkInspectRequest(m, back) && back == trunk);
        return true;
    }
    case 3: {
        const int index = in.Int(-130, 257);
        if (!BuildGetTrunkSummary(m, index, config))
            return false;
        int back = 0;
        Check(ReadTrunkSummaryRequest(m, back) &&
              static_cast<std::int8_t>(back) == static_cast<std::int8_t>(index));
        return true;
    }
    case 4: {
        KYNamesRequest request;
        request.Intercom = in.Int(-1, 32);
        request.Selector.Category = in.Int(0, 9);
        request.Selector.Start = in.Int(0, kNameSelectorLimit);
        request.Selector.SizeCode = in.Int(0, 5);
        request.Selector.Count = in.Int(0, kNameSelectorLimit);
        if (!BuildGetNames(m, request))
            return false;
        KYNamesRequest back;
        Check(ReadGetNamesRequest(m, back) && back.Intercom == request.Intercom &&
              back.Selector == request.Selector);
        return true;
    }
    case 5: {
        static constexpr std::array<int, 6> kLengths = {4, 6, 8, 16, 5, 0};
        return BuildGetIntercomNames(m, kLengths[in.U8() % kLengths.size()], in.Int(0, 32), config);
    }
    case 6: {
        const int intercom = in.Int(-1, 31);
        const int category = in.Int(-1, 9);
        const int start = in.Int(0, kNameSelectorLimit);
        const int asked = BuildGetAlphas(m, intercom, category, start, config);
        Check(asked >= 0 && start + asked <= kNameSelectorLimit);
        if (asked == 0)
            return false;
        KYNamesRequest back;
        Check(ReadGetNamesRequest(m, back) && back.Selector.Start == start && back.Selector.Count == asked);
        return true;
    }
    case 7:
        return in.Bool() ? BuildGetIcomBaud(m, in.Int(0, 32)) : BuildGetIcomPort(m, in.Int(0, 32));
    case 8:
        return BuildGetIcomGroups(m, in.Int(0, 72), config);
    case 9: {
        const bool errors = in.Bool();
        const int portClass = in.Int(-1, 3);
        const int start = in.Int(-1, 31);
        const int count = in.Int(0, 32);
        if (!(errors ? BuildGetPortErrors(m, portClass, start, count)
                     : BuildGetPortStatus(m, portClass, start, count)))
            return false;
        KYPortRequest back;
        Check(ReadPortRequest(m, back) && back.PortClass == portClass && back.Start == start &&
              back.Count == count);
        return true;
    }
    case 10:
        return BuildGetIcomStatusExt(m, in.Int(-1, 32));
    case 11:
        BuildGetOptions0(m, in.Bool());
        return true;
    case 12:
        return BuildGetOptionFlag(m, in.Int(0, 4));
    case 13: {
        const int unit = in.Int(-1, 2);
        const std::uint32_t address = in.U32();
        if (!BuildReadMemory(m, unit, address))
            return false;
        KYMemoryRequest back;
        Check(ReadMemoryRequest(m, back) && back.Unit == unit && back.Address == address);
        return true;
    }
    case 14: {
        std::array<unsigned char, kMemoryWindowSize> values{};
        CBitArray changed(static_cast<unsigned>(kMemoryWindowSize));
        const std::uint8_t marks = in.U8();
        for (unsigned i = 0; i < 8; ++i) {
            if (marks & (1u << i)) {
                const unsigned at = in.U8() % kMemoryWindowSize;
                changed.SetBit(at, true);
                values[at] = in.U8();
            }
        }
        return BuildWriteMemory(m, in.Int(-1, 2), in.U32(), values, changed);
    }
    case 15:
        BuildGetLog(m, in.Bool());
        return true;
    case 16:
        if (in.Bool())
            BuildGetLogging(m);
        else
            BuildSetLogging(m, in.Bool());
        return true;
    case 17:
        if (in.Bool())
            BuildGetClock(m);
        else
            return BuildSetClock(m, QDateTime::fromSecsSinceEpoch(in.U32()));
        return true;
    case 18:
        switch (in.U8() % 3) {
        case 0:
            BuildGetFirmwareVersion(m);
            break;
        case 1:
            BuildGetComPortRange(m);
            break;
        default:
            BuildGetPartnerAddress(m);
            break;
        }
        return true;
    case 19: {
        const auto text = in.Bytes(in.U8() % 64);
        return BuildCommandLine(m, QString::fromLatin1(reinterpret_cast<const char*>(text.data()),
                                                       static_cast<qsizetype>(text.size())));
    }
    case 20:
        if (in.Bool())
            BuildGetSNMPConfig(m);
        else
            BuildSetSNMPConfig(m, theSNMPConfig());
        return true;
    case 21:
        switch (in.U8() % 6) {
        case 0:
            BuildRequestControl(m);
            break;
        case 1:
            BuildBeginUpdate(m);
            break;
        case 2:
            BuildEndUpdate(m);
            break;
        case 3:
            BuildUpdateStatus(m);
            break;
        case 4:
            BuildReleaseControl(m);
            break;
        default:
            BuildUdpOpenSession(m);
            break;
        }
        return true;
    case 22:
        return BuildLinkControl(m, in.Bool() ? LINK_POLL : in.U8(), in.Bool());
    case 23:
        switch (in.U8() % 5) {
        case 0:
            return BuildClearPortErrors(m, in.Int(-1, 3), in.Int(-1, 31));
        case 1:
            return BuildClearAllocations(m, in.Int(-1, 32));
        case 2:
            return BuildSetTrunkMode(m, in.Trunk(), in.Int(-1, 3));
        case 3:
            return BuildSetOptions0(m, in.Int(-1, 300), in.Bool());
        default:
            return BuildSetOptionFlag(m, in.Int(0, 4), in.Bool());
        }
    default:
        BuildDiscover(m);
        return true;
    }
}
constexpr int kRequestKinds = 25;

// The data of a reply whose length fits the request, as far as the request tells it (the contents
// come from the input, zeros once it is used up); empty when the request does not tell.
std::vector<unsigned char> FittingData(const CMessage& request, CInput& in)
{
    std::size_t length = 0;
    std::vector<unsigned char> head;
    KYTrunkRange range;
    KYPortRequest port;
    KYNamesRequest names;
    const auto data = request.GetData();
    switch (request.GetType()) {
    case MT_GET_TRUNK_DEFS:
        if (ReadTrunkDefsRequest(request, range))
            length = kTrunkDefEntrySize * static_cast<std::size_t>(range.Count);
        break;
    case MT_GET_TRUNK_STATUS:
        if (ReadTrunkStatusRequest(request, range))
            length = static_cast<std::size_t>(range.Count);
        break;
    case MT_GET_PORT_STATUS:
    case MT_GET_PORT_ERRORS:
        if (ReadPortRequest(request, port))
            length = static_cast<std::size_t>(port.Count) * (request.GetType() == MT_GET_PORT_ERRORS ? 4 : 1);
        break;
    case MT_GET_ICOM_BAUD:
    case MT_GET_ICOM_PORT:
        if (data.size() == 2)
            length = data[1];
        break;
    case MT_GET_ICOM_GROUPS:
        if (data.size() == 2)
            length = (data[1] & ~kWideGroupsFlag) *
                     ((data[1] & kWideGroupsFlag) ? kWideGroupEntrySize : kGroupEntrySize);
        break;
    case MT_GET_NAMES:
        if (ReadGetNamesRequest(request, names)) {
            // The total first: mostly at or beyond the block's end, now and then inside it.
            const KYNameSelector& sel = names.Selector;
            const std::uint8_t pick = in.U8();
            const int total =
                pick < 0xA0 ? sel.Start + sel.Count + pick % 4 : in.Int(0, kNameSelectorLimit + 8);
            head = {static_cast<unsigned char>(total >> 8), static_cast<unsigned char>(total)};
            const int entries = std::max(0, std::min(sel.Start + sel.Count, total) - sel.Start);
            length = NameEntrySize(sel.SizeCode) * static_cast<std::size_t>(entries);
        }
        break;
    case MT_READ_MEMORY:
        length = kMemoryWindowSize;
        break;
    case MT_GET_TRUNK_SUMMARY:
        length = kSummaryReplySize;
        break;
    case MT_GET_TRUNK_SUMMARY_EXT:
        length = kSummaryExtReplySize;
        break;
    case MT_GET_SNMP_CONFIG:
        length = kSNMPImageSize;
        break;
    case MT_GET_OPTIONS_0:
    case MT_GET_OPTIONS_0_EXT:
        length = 2;
        break;
    case MT_LINK_CONTROL:
    case MT_LINK_CONTROL_UDP:
        length = KYStatusBlock::SIZE;
        break;
    default:
        break;
    }
    if (head.size() + length > CMessage::MaxData)
        return {};
    std::vector<unsigned char> out = head;
    const auto body = in.Bytes(length);
    out.insert(out.end(), body.begin(), body.end());
    out.resize(head.size() + length, 0);
    // The SNMP image is sealed, so that its decoder is reached.
    if (request.GetType() == MT_GET_SNMP_CONFIG) {
        const std::span<unsigned char> image(out);
        if (CrcBlock(image, kSNMPImageSize - 2, true) == 0)
            out[kSNMPImageSize - 2] = out[kSNMPImageSize - 1] = 0;
    }
    return out;
}

// --- The readers -----------------------------------------------------------------------------------

// Every reader of the catalogue on the exchange, whatever its type: a reader that accepts the
// reply gives what the request asked for.
void ReadAll(const CMessage& request, const CMessage& reply)
{
    KYTrunkRange range;
    KYTrunkDefsReply defs;
    if (ReadTrunkDefsReply(request, reply, defs)) {
        Check(ReadTrunkDefsRequest(request, range));
        Check(defs.Start == range.Start && defs.Defs.size() == static_cast<std::size_t>(range.Count));
    }
    KYTrunkStatusReply states;
    if (ReadTrunkStatusReply(request, reply, states)) {
        Check(ReadTrunkStatusRequest(request, range));
        Check(states.Start == range.Start && states.States.size() == static_cast<std::size_t>(range.Count));
    }
    CInspect inspect;
    if (ReadTrunkInspectReply(request, reply, inspect)) {
        Check(inspect.GetRequestCount(true) >= 0 && inspect.GetRequestCount(true) <= NUM_INSPECT_REQUESTS);
        Check(inspect.GetRequestCount(false) >= 0 && inspect.GetRequestCount(false) <= NUM_INSPECT_REQUESTS);
    }
    KYSummaryReply summary;
    (void)ReadTrunkSummaryReply(request, reply, summary);

    KYNamesReply names;
    if (ReadNamesReply(request, reply, names)) {
        const KYNameSelector& sel = names.Request.Selector;
        const int expected = std::max(0, std::min(sel.Start + sel.Count, names.Total) - sel.Start);
        Check(names.Names.size() == expected);
        Check(names.Total >= 0);
        const int width = NameWidthOfSizeCode(sel.SizeCode);
        for (const QString& name : names.Names)
            Check(name.size() <= width);
    }
    KYIcomValuesReply values;
    for (const bool baud : {true, false}) {
        if (baud ? ReadIcomBaudReply(request, reply, values) : ReadIcomPortReply(request, reply, values)) {
            Check(values.Start >= 0 &&
                  values.Start + static_cast<int>(values.Values.size()) <= kAllIntercoms);
            for (const int v : values.Values)
                Check(v >= -1 && v <= 254);
        }
    }
    KYGroupsReply groups;
    if (ReadIcomGroupsReply(request, reply, groups)) {
        Check(groups.Start >= 0 && groups.Start + static_cast<int>(groups.Groups.size()) <= 72);
        for (const KYGroupEntry& g : groups.Groups)
            Check(g.Name.size() <= 12 && (g.Members >> 31) == 0);
    }
    KYPortRequest port;
    KYPortStatusReply portStatus;
    if (ReadPortStatusReply(request, reply, portStatus)) {
        Check(ReadPortRequest(request, port));
        Check(portStatus.Stats.size() == static_cast<std::size_t>(port.Count));
    }
    KYPortErrorsReply portErrors;
    if (ReadPortErrorsReply(request, reply, portErrors)) {
        Check(ReadPortRequest(request, port));
        Check(portErrors.Errors.size() == static_cast<std::size_t>(port.Count));
    }
    KYIcomStatusExt statusExt;
    (void)ReadIcomStatusExtReply(request, reply, statusExt);
    KYMemoryWindow window;
    KYMemoryRequest memory;
    if (ReadMemoryReply(request, reply, window))
        Check(ReadMemoryRequest(request, memory) && window.Address == memory.Address);

    KYStatusBlock block;
    if (ReadStatusReply(reply, block) || ReadLinkControlUdpReply(reply, block))
        Check(block.Valid);
    std::uint16_t session = 0;
    (void)ReadUdpOpenSessionReply(reply, session);
    int status = 0;
    (void)ReadUpdateStatusReply(reply, status);
    (void)IsEmptyReply(reply, reply.GetType());
    QDateTime clock;
    (void)ReadClockReply(reply, clock);
    QString text;
    (void)ReadCommandLineReply(reply, text);
    (void)ReadFirmwareVersionReply(reply, text);
    std::uint32_t partner = 0;
    (void)ReadPartnerAddressReply(reply, partner);
    KYComPortRange comPorts;
    (void)ReadComPortRangeReply(reply, comPorts);
    KYDiscoverReply discover;
    (void)ReadDiscoverReply(reply, discover);
    KYLogRecord log;
    (void)ReadLogReply(reply, log);
    bool on = false;
    (void)ReadLoggingReply(reply, on);
    int timeout = 0;
    (void)ReadOptions0Reply(reply, timeout);
    int optionBlock = 0;
    (void)ReadOptionFlagReply(reply, optionBlock, on);
    CSNMPConfig snmp;
    (void)ReadSNMPConfigReply(reply, snmp, true);

    // The pieces the readers are made of, on the reply's bytes.
    const std::span<const unsigned char> data = reply.GetData();
    if (data.size() >= kNameSelectorSize) {
        const KYNameSelector sel = ReadNameSelector(data.first<kNameSelectorSize>());
        for (int code = NAMESIZE_OLD4; code <= NAMESIZE_WIDE + 1; ++code) {
            const std::size_t size = NameEntrySize(code);
            if (size != 0 && data.size() >= kNameSelectorSize + size)
                Check(ReadNameEntry(data.subspan(kNameSelectorSize, size), code).size() <=
                      NameWidthOfSizeCode(code));
        }
        Check(sel.Category >= 0 && sel.Category <= 15 && sel.Start < kNameSelectorLimit);
    }
    if (data.size() >= kResRefSize)
        (void)ReadResourceRef(data.first<kResRefSize>());
}

// --- The setup -------------------------------------------------------------------------------------

QByteArray StatusBlockBytes(CInput& in)
{
    QByteArray block(KYStatusBlock::SIZE, '\0');
    block[0] = static_cast<char>(in.U8());
    block[1] = static_cast<char>(in.U8() % 40);
    // Small setups keep the runs fast; now and then one of any size.
    const int trunks = in.U8() < 0xF0 ? in.U8() % 128 : in.Int(0, CKeyvaroConfig::MAX_TRUNKS + 10);
    block[2] = static_cast<char>(trunks >> 8);
    block[3] = static_cast<char>(trunks);
    block[5] = static_cast<char>(in.U8() % 12);
    block[10] = static_cast<char>(in.U8() % 80);
    const std::uint32_t caps = in.U32();
    for (int i = 0; i < 4; ++i)
        block[22 + i] = static_cast<char>(caps >> (24 - 8 * i));
    return block;
}

void CheckSetup(const CVelmorantDoc& doc)
{
    const CKeyvaroConfig& config = theKeyvaroConfig();
    Check(doc.GetObjectCount(OBJ_TRUNK) == config.GetNumTrunks());
    Check(doc.GetObjectCount(OBJ_INTERCOM) == config.GetNumIntercoms());
    Check(doc.GetObjectCount(OBJ_GROUP) == config.GetNumGroups());
    Check(config.GetNumTrunks() <= CKeyvaroConfig::MAX_TRUNKS &&
          config.GetNumIntercoms() <= CKeyvaroConfig::MAX_INTERCOMS &&
          config.GetNumGroups() <= CKeyvaroConfig::MAX_GROUPS);
    for (const auto& [key, alpha] : doc.GetAlphaMap())
        Check(alpha.GetKey().GetKey() == key);
}

// What a setup file holds of the setup.
QByteArray Fingerprint(CVelmorantDoc& doc)
{
    QByteArray out = QByteArray::number(doc.GetObjectCount(OBJ_TRUNK)) + '/' +
                     QByteArray::number(doc.GetObjectCount(OBJ_INTERCOM)) + '/' +
                     QByteArray::number(doc.GetObjectCount(OBJ_GROUP)) + '|';
    std::array<unsigned char, 32> rec{};
    for (int kind : {OBJ_TRUNK, OBJ_OPTIONS, OBJ_INTERCOM, OBJ_GROUP}) {
        for (int i = 0; i < doc.GetObjectCount(kind); ++i) {
            CKYObject* obj = doc.FindObject(CObjSpec(kind, i, FLD_OBJECT));
            for (std::size_t size : {std::size_t{32}, std::size_t{16}, std::size_t{24}}) {
                obj->WriteRecord(std::span<unsigned char>(rec).first(size), false);
                out += QByteArray(reinterpret_cast<const char*>(rec.data()), static_cast<qsizetype>(size));
            }
        }
    }
    for (const auto& [key, alpha] : doc.GetAlphaMap())
        out += QByteArray::number(key) + alpha.GetName().toUtf8();
    return out;
}

// The setup as the replies left it saves, and the file reads back into the same setup.
void CheckSaves(CVelmorantDoc& doc)
{
    theSettings().IncludeAlphasInSetupFiles = true;
    doc.SetAllObjectFlags(OBJF_INCLUDED, true);
    const QByteArray before = Fingerprint(doc);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    Check(WriteSetupFile(out, doc, QStringLiteral("fuzz.vmq"), false, false) == SETUP_FILE_OK);

    QByteArray bytes = out.data();
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    CFileDescription desc;
    Check(ReadSetupFileDescription(in, desc) == SETUP_FILE_OK);
    CVelmorantDoc again;
    Check(ReadSetupFile(in, desc, again, QStringLiteral("fuzz.vmq"), true, false) == SETUP_FILE_OK);
    Check(Fingerprint(again) == before);
}

void Setup()
{
    SetUiServices(std::make_unique<CSilentUi>());
    // The configuration the status replies store goes to a profile of the run's own.
    const QString ini = QDir::temp().filePath(
        QStringLiteral("fuzz_reply_dispatch.%1.ini").arg(static_cast<qint64>(getpid())));
    CProfile::SetInstance(std::make_unique<CProfile>(ini));
    static const struct CRemover
    {
        QString path;
        ~CRemover() { QFile::remove(path); }
    } remover{ini};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        Setup();
        return true;
    }();
    (void)ready;

    CInput in(std::span<const unsigned char>(data, size));
    theKeyvaroConfig() = CKeyvaroConfig();
    theKeyvaroConfig().SetNumTrunks(12);
    theSNMPConfig().Reset();
    // The defaults look for the program's folders: once is enough.
    static const CSettings defaults;
    theSettings() = defaults;
    theAppState().SetMode(MODE_CONNECTING);

    CHost host;
    CShell shell;
    CVelmorantDoc doc;
    doc.CreateDefaultSetup();
    CFuzzDataMgr dm;
    dm.SetLinkHost(&host);
    dm.SetReplyShell(&shell);
    dm.SetSessionState(SESSION_CONNECTING);
    std::uint32_t sequence = 1;

    // The connect poll's status reply fits the setup to the Keyvaro and goes online.
    {
        CMessage poll;
        BuildLinkControl(poll, LINK_POLL, false);
        const QByteArray block = StatusBlockBytes(in);
        CMessage reply(MT_STATUS);
        reply.SetData(std::span(reinterpret_cast<const unsigned char*>(block.constData()),
                                static_cast<std::size_t>(block.size())));
        dm.Store(poll, reply);
        dm.OnReply(&doc);
        CheckSetup(doc);
    }

    for (int step = 0; step < 64 && !in.Empty(); ++step) {
        const std::uint8_t op = in.U8();
        switch (op >> 5) {
        case 0: // the session moves
            dm.SetSessionState(op % (SESSION_RELEASED + 1));
            continue;
        case 1: // a send begins, or the mode changes
            if (op & 1)
                dm.StartSendAll(std::make_unique<CSendNothing>(),
                                (op & 2) ? SendContent::Commands : SendContent::SetupChanges);
            else
                theAppState().SetMode(static_cast<AppMode>((op >> 1) % 3));
            shell.retry = (op & 4) != 0;
            continue;
        case 2:
            dm.SelectMemoryUnit(op & 1);
            continue;
        default:
            break;
        }

        CMessage request;
        if (!BuildRequest(op % kRequestKinds, in, request))
            continue;
        const std::uint8_t form = in.U8();
        ++sequence;
        request.SetSequence(sequence & 0xFFF);
        // Mostly the answer to the request; now and then a status block, another type or another
        // number.
        CMessage reply(request.GetType(), request.GetSequence());
        if ((form & 0x0C) == 0x04)
            reply.SetType(MT_STATUS);
        else if ((form & 0x0C) == 0x08)
            reply.SetType(in.U16() & 0x3FF);
        if ((form & 0x30) == 0x10)
            reply.SetSequence((request.GetSequence() + 1) & 0xFFF);
        reply.SetFlagA((form & 0x01) != 0);
        reply.SetFlagB((form & 0x02) != 0);
        // The data: as long as the request asks for, or of any length.
        const std::vector<unsigned char> fitting =
            (form & 0x40) ? FittingData(request, in) : std::vector<unsigned char>();
        if (!fitting.empty())
            reply.SetData(fitting);
        else
            reply.SetData(in.Bytes(std::min<std::size_t>(in.U16(), CMessage::MaxData)));

        ReadAll(request, reply);
        dm.Store(request, reply);
        while (dm.GetReplyCount() > 0)
            dm.OnReply(&doc);
        CheckSetup(doc);
        Check(dm.GetSessionState() >= SESSION_IDLE && dm.GetSessionState() <= SESSION_RELEASED);
    }
    dm.CancelAllRequests();
    CheckSaves(doc);
    return 0;
}
