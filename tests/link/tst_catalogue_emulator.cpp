// The program's builders and readers against the emulated Keyvaro, whose payload code is written
// apart from the program's: every request the program builds is read by the emulator, and the
// emulator's answer read by the program gives back the emulator's state.
#include "common/testenv.h"
#include "kyemu/catalogue.h"
#include "kyemu/devicestate.h"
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
#include "link/catalogue/msgforms.h"
#include "link/catalogue/namemsgs.h"
#include "link/catalogue/optionmsgs.h"
#include "link/catalogue/portmsgs.h"
#include "link/catalogue/snmpmsgs.h"
#include "link/catalogue/trunkmsgs.h"
#include "link/message.h"
#include "link/msgtypes.h"
#include "link/support/setupmatch.h"
#include "model/keyvaroconfig.h"
#include "model/snmpconfig.h"
#include "platform/bytes.h"

#include <QTest>
#include <algorithm>
#include <array>
#include <functional>
#include <vector>

using linktest::EmulatorRef;
using linktest::ToAssign;
using vm::test::Bytes;

namespace {

// The assignment type a wire type code stands for, as the emulator's side sees it.
class Fixture
{
public:
    // The preset fills the emulator's side at once, while m_config stays default until Connect()
    // succeeds. Scenarios size their requests from m_config, so Connect() has to run before them.
    explicit Fixture(kyemu::Preset preset) : m_state(kyemu::MakeState(preset)) {}

    // Scenarios write test values straight into this state and later check what the emulator
    // stored there. It is the same object that AnswerRequest() works on in Ask(), so a change made
    // here shows in the next answer.
    kyemu::DeviceState& State() { return m_state; }
    const CKeyvaroConfig& Config() const { return m_config; }
    CKeyvaroConfig& Config() { return m_config; }

    // Sends the request as the link would (serial, or UDP inside the open session) and returns the
    // emulator's answer; false when it gave none or refused.
    bool Ask(CMessage request, CMessage& reply, bool bUdp = false)
    {
        // The sequence is cut to 12 bits: the first request gets 1, and 0xFFF is followed by 0.
        // The request parameter is a copy, so the caller's message keeps the sequence it was built
        // with.
        request.SetSequence(m_sequence++ & 0xFFF);
        kyemu::Request req;
        req.transport = bUdp ? kyemu::Transport::Udp : kyemu::Transport::Serial;
        // Link control over the serial line is the one request sent unframed. The same flag
        // switches off the sequence comparison at the end, so an unframed poll is accepted
        // whatever sequence its answer carries.
        req.framed = bUdp || request.GetType() != MT_LINK_CONTROL;
        req.peerAddress = 0x7F000001;
        req.peerPort = 40000;
        req.frame.type = static_cast<std::uint16_t>(request.GetType());
        req.frame.sequence = static_cast<std::uint16_t>(request.GetSequence());
        // Holds 0xFFFF until OpenUdpSession() has stored an address. Serial requests carry this
        // field as well.
        req.frame.address = m_session;
        req.frame.data = Bytes(request.GetData());
        const kyemu::Reply answer = kyemu::AnswerRequest(m_state, req);
        if (!answer.send || answer.frame.flagA || answer.frame.flagB)
            return false;
        reply = CMessage(answer.frame.type, answer.frame.sequence);
        reply.SetAddress(answer.frame.address);
        const auto* p = reinterpret_cast<const unsigned char*>(answer.frame.data.constData());
        // The reply is overwritten before these checks, so after a false result the caller must
        // not use its contents. A framed answer has to echo the 12-bit sequence that was sent; a
        // late or mixed-up answer would fail here.
        return reply.SetData(std::span(p, static_cast<std::size_t>(answer.frame.data.size()))) &&
               (!req.framed || reply.GetSequence() == request.GetSequence());
    }

    // The connect poll; the configuration is taken from its status block as the program does.
    bool Connect()
    {
        // The steps are chained with &&, so m_config is touched only after the poll was built,
        // answered and read as a status block. A failure at an earlier step leaves the default
        // configuration in place.
        CMessage poll;
        CMessage reply;
        KYStatusBlock block;
        return BuildLinkControl(poll, LINK_POLL, false) && Ask(poll, reply) &&
               ReadStatusReply(reply, block) && m_config.SetFromReply(block.Bytes);
    }

    // Has to come before other UDP requests, because Ask() puts the stored address into the frame.
    // The opening request itself goes out with the address held so far, which is 0xFFFF on a new
    // fixture. An answer of 0xFFFF counts as a refusal, and m_session is then left unchanged.
    bool OpenUdpSession()
    {
        CMessage request;
        CMessage reply;
        BuildUdpOpenSession(request);
        std::uint16_t address = 0;
        if (!Ask(request, reply, true) || !ReadUdpOpenSessionReply(reply, address) || address == 0xFFFF)
            return false;
        m_session = address;
        return true;
    }

    // The setup messages of a send go out under exclusive control with the update task engaged.
    bool Send(const std::vector<CMessage>& messages)
    {
        // The order is fixed: take control, begin the update, send the messages, end the update,
        // wait until it is stored, release control. Both opening steps must be answered with an
        // empty reply of their own type, or no setup message goes out.
        CMessage request;
        CMessage reply;
        BuildRequestControl(request);
        if (!Ask(request, reply) || !IsEmptyReply(reply, MT_REQUEST_CONTROL))
            return false;
        BuildBeginUpdate(request);
        if (!Ask(request, reply) || !IsEmptyReply(reply, MT_BEGIN_UPDATE))
            return false;
        for (const CMessage& message : messages) {
            // Only the type of the answer is checked here. Whether the content was understood
            // shows later, when the caller reads the values back or looks at the emulator's state.
            if (!Ask(message, reply) || reply.GetType() != message.GetType())
                return false;
        }
        BuildEndUpdate(request);
        // The answer to the end of the update already carries a status, so an update stored at
        // once needs no poll. The loop runs only while the status is busy and gives up after ten
        // polls, which then makes the final check fail.
        int status = UPDATE_BUSY;
        if (!Ask(request, reply) || !ReadUpdateStatusReply(reply, status))
            return false;
        for (int polls = 0; status == UPDATE_BUSY && polls < 10; ++polls) {
            BuildUpdateStatus(request);
            if (!Ask(request, reply) || !ReadUpdateStatusReply(reply, status))
                return false;
        }
        BuildReleaseControl(request);
        // Two status codes count as success. With another code the && chain stops and the release
        // request is not sent, so false can mean a failed update as well as a failed release.
        return (status == UPDATE_DONE || status == UPDATE_DONE_ALT) && Ask(request, reply) &&
               IsEmptyReply(reply, MT_RELEASE_CONTROL);
    }

private:
    kyemu::DeviceState m_state;
    CKeyvaroConfig m_config;
    std::uint32_t m_sequence = 1;
    // 0xFFFF marks that no session is open, the same value OpenUdpSession() rejects in an answer.
    std::uint16_t m_session = 0xFFFF;
};

using Scenario = std::function<void(Fixture&)>;

// One row of the test table. The preset decides which Keyvaro the fixture imitates, so the same
// scenario can stand in several rows and take different branches through the configuration it
// reports.
struct EmuCase
{
    const char* name;
    kyemu::Preset preset;
    Scenario run;
};

// ---- Link, session and status ----

void StatusPoll(Fixture& f)
{
    // Sends nothing itself: the poll was done by Connect() before the scenario started, and this
    // compares what the program took from the status block with the state the emulator built it
    // from.
    const kyemu::DeviceState& s = f.State();
    QCOMPARE(int(f.Config().GetNumIntercoms()), s.NumIntercoms());
    QCOMPARE(int(f.Config().GetNumTrunks()), s.NumTrunks());
    QCOMPARE(int(f.Config().GetNumGroups()), s.NumGroups());
    // The mask limits the comparison to bits 2, 3, 4 and 6; a difference in the other flag bits is
    // not reported.
    QCOMPARE(f.Config().GetFlags() & 0x5C, s.flags & 0x5C);
    QCOMPARE(f.Config().GetCapabilities(), s.capabilities);
}

// Reads the status block through the UDP reader and checks the block directly, unlike the serial
// poll, whose result goes through the configuration. The session must be opened first so that the
// poll carries a valid address.
void UdpPoll(Fixture& f)
{
    QVERIFY(f.OpenUdpSession());
    CMessage request;
    CMessage reply;
    QVERIFY(BuildLinkControl(request, LINK_POLL, true));
    QVERIFY(f.Ask(request, reply, true));
    KYStatusBlock block;
    QVERIFY(ReadLinkControlUdpReply(reply, block));
    QCOMPARE(int(block.NumIntercoms), f.State().NumIntercoms());
    QCOMPARE(int(block.NumTrunks), f.State().NumTrunks());
    QCOMPARE(block.Capabilities, f.State().capabilities);
}

// Builds the emulator request by hand instead of using Ask(): no session is opened, the sequence
// stays as BuildDiscover() left it, and the remaining request fields keep their defaults. The
// partner address is set beforehand so that the reply has a known value to carry.
void Discover(Fixture& f)
{
    f.State().partnerAddress = 0x7F000002;
    CMessage request;
    CMessage reply;
    BuildDiscover(request);
    kyemu::Request req;
    req.transport = kyemu::Transport::Udp;
    req.frame.type = static_cast<std::uint16_t>(request.GetType());
    req.frame.sequence = static_cast<std::uint16_t>(request.GetSequence());
    const kyemu::Reply answer = kyemu::AnswerRequest(f.State(), req);
    QVERIFY(answer.send);
    reply = CMessage(answer.frame.type, answer.frame.sequence);
    reply.SetData(std::span(reinterpret_cast<const unsigned char*>(answer.frame.data.constData()),
                            static_cast<std::size_t>(answer.frame.data.size())));
    KYDiscoverReply d;
    QVERIFY(ReadDiscoverReply(reply, d));
    QCOMPARE(d.DeviceType, int(f.State().deviceType));
    QCOMPARE(d.State, int(f.State().unitState));
    QCOMPARE(d.TotalConnections, int(f.State().totalConnections));
    QCOMPARE(d.AvailableConnections, int(f.State().AvailableConnections()));
    QCOMPARE(d.PartnerAddress, 0x7F000002u);
    QCOMPARE(d.HostName, f.State().hostName);
}

void DeviceFacts(Fixture& f)
{
    kyemu::DeviceState& s = f.State();
    // The accented letter lies outside ASCII, so the comparison below also covers the character
    // encoding of the version text on both sides.
    s.firmwareVersion = QStringLiteral("KV 4.2\u00E9");
    s.partnerAddress = 0xC0A80102;
    CMessage request;
    CMessage reply;

    BuildGetFirmwareVersion(request);
    QVERIFY(f.Ask(request, reply));
    QString version;
    QVERIFY(ReadFirmwareVersionReply(reply, version));
    QCOMPARE(version, s.firmwareVersion);

    BuildGetPartnerAddress(request);
    QVERIFY(f.Ask(request, reply));
    std::uint32_t address = 0;
    QVERIFY(ReadPartnerAddressReply(reply, address));
    QCOMPARE(address, s.partnerAddress);

    BuildGetComPortRange(request);
    QVERIFY(f.Ask(request, reply));
    KYComPortRange range;
    QVERIFY(ReadComPortRangeReply(reply, range));
    QCOMPARE(range.First, int(s.firstComPort));
    QCOMPARE(range.Count, int(s.numComPorts));
}

// ---- Trunks ----

void CompareTrunkDefs(Fixture& f, int start, int count)
{
    // Compares a window of trunks with the emulator's state. The reply counts from the start of
    // the window, the state from trunk 0, so entry i of the reply belongs to trunk start + i. A
    // QVERIFY or QCOMPARE that fails in this helper returns from the helper alone; the calling
    // scenario continues, but the row is marked as failed.
    CMessage request;
    CMessage reply;
    QVERIFY(BuildGetTrunkDefs(request, start, count));
    QVERIFY(f.Ask(request, reply));
    KYTrunkDefsReply defs;
    QVERIFY(ReadTrunkDefsReply(request, reply, defs));
    QCOMPARE(defs.Start, start);
    QCOMPARE(int(defs.Defs.size()), count);
    for (int i = 0; i < count; ++i) {
        const kyemu::Trunk& t = f.State().trunks[static_cast<std::size_t>(start + i)];
        const KYTrunkDef& d = defs.Defs[static_cast<std::size_t>(i)];
        // ToAssign() turns the emulator's own reference into the program's type, since the two
        // sides share no resource class. The same is done for the four references of the trunk.
        QCOMPARE(d.End1, ToAssign(t.end1));
        QCOMPARE(d.End2, ToAssign(t.end2));
        QCOMPARE(d.Fixed1, ToAssign(t.fixed1));
        QCOMPARE(d.Fixed2, ToAssign(t.fixed2));
        QCOMPARE(d.Fixed, (t.flags & kyemu::TRUNK_FIXED) != 0);
        QCOMPARE(d.Cascadable, (t.flags & kyemu::TRUNK_CASCADABLE) != 0);
    }
}

void TrunkDefs(Fixture& f)
{
    // The two changed references use intercoms, types and numbers that differ from one another, so
    // fields swapped or shifted in the packed entry would show. Trunk 1 lies inside the first
    // window read below.
    f.State().trunks[1].fixed1 = EmulatorRef(3, 8, 0x123);
    f.State().trunks[1].end2 = EmulatorRef(4, 7, 9);
    CompareTrunkDefs(f, 0, kMaxTrunkDefsPerRequest);
    // The last window ends exactly at the highest trunk, which tests the upper limit of the range:
    // with 100 trunks it would cover 97, 98 and 99.
    CompareTrunkDefs(f, f.State().NumTrunks() - 3, 3);
}

void SetTrunkDefs(Fixture& f)
{
    // The members are the two ends, the two fixed references, then the fixed and the cascadable
    // flag. The two definitions set the flags the opposite way round, so a swap of the two bits
    // cannot pass unnoticed.
    const KYTrunkDef def1{CAssign(1, ASSIGN_PL, 7),
                          CAssign(2, ASSIGN_IFBSL, 0x2AB),
                          CAssign(1, ASSIGN_UR, 1),
                          CAssign(),
                          true,
                          false};
    const KYTrunkDef def2{
        CAssign(0, ASSIGN_PP, 0), CAssign(30, ASSIGN_ISO, 5), CAssign(), CAssign(), false, true};
    // Changes name trunks by their absolute number, although the message covers the window of 50
    // trunks from 50. Trunk 52 therefore becomes entry 2 and trunk 99 entry 49, the last one in
    // the message; the checks below use those positions.
    const std::vector<KYTrunkDefChange> changes{{52, 0x07, def1}, {99, 0x07, def2}};
    CMessage set;
    QVERIFY(BuildSetTrunkDefs(set, 50, 50, changes));
    // The Keyvaro takes a while to store them: the send polls the update status.
    f.State().busyAnswers = 2;
    QVERIFY(f.Send({set}));
    // One commit is expected although the send had to poll, so the polls must not store the update
    // again.
    QCOMPARE(f.State().commits, 1);

    CMessage request;
    CMessage reply;
    QVERIFY(BuildGetTrunkDefs(request, 50, 50));
    QVERIFY(f.Ask(request, reply));
    KYTrunkDefsReply defs;
    QVERIFY(ReadTrunkDefsReply(request, reply, defs));
    // None travels as code 15 and comes back as the type 0xFF.
    QCOMPARE(defs.Defs[2].End1, def1.End1);
    QCOMPARE(defs.Defs[2].End2, def1.End2);
    QCOMPARE(defs.Defs[2].Fixed1, def1.Fixed1);
    // The expected value is written out rather than taken from def1, because an empty reference is
    // read back in this particular form and not necessarily as the default CAssign that was sent.
    QCOMPARE(defs.Defs[2].Fixed2, CAssign(0xFF, CAssign::NO_TYPE, 0xFFF));
    QCOMPARE(defs.Defs[2].Fixed, true);
    QCOMPARE(defs.Defs[2].Cascadable, false);
    QCOMPARE(defs.Defs[49].End1, def2.End1);
    QCOMPARE(defs.Defs[49].End2, def2.End2);
    QCOMPARE(defs.Defs[49].Fixed1.GetType(), int(CAssign::NO_TYPE));
    QCOMPARE(defs.Defs[49].Cascadable, true);
    // Checking against the emulator's state as well matters: an error made the same way in the
    // program's builder and reader would cancel out in the comparison above, but not here.
    CompareTrunkDefs(f, 50, 50);
}

void TrunkStatusAndModes(Fixture& f)
{
    f.State().trunks[2].state = kyemu::TRUNK_IN_USE | kyemu::TRUNK_ALLOCATED;
    CMessage request;
    CMessage reply;
    // A preset may have fewer trunks than one request can ask for, so the smaller number is used
    // and the range stays valid.
    const int count = std::min(kMaxTrunkStatesPerRequest, f.State().NumTrunks());
    QVERIFY(BuildGetTrunkStatus(request, 0, count));
    QVERIFY(f.Ask(request, reply));
    KYTrunkStatusReply states;
    QVERIFY(ReadTrunkStatusReply(request, reply, states));
    QCOMPARE(int(states.States.size()), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(states.States[static_cast<std::size_t>(i)],
                 f.State().trunks[static_cast<std::size_t>(i)].state);

    // Without trunk supervision the scenario ends here and the row rests on the states alone.
    if (!HasTrunkSupervision(f.Config()))
        return;
    // The trunk modes go out as a send of their own.
    QVERIFY(BuildSetTrunkMode(request, 5, TRUNKMODE_MAINTENANCE));
    QVERIFY(f.Send({request}));
    // Each mode is sent separately and looked up in the emulator's state in between, so the second
    // send has a set bit to clear. In one common send only the final mode could be seen.
    QVERIFY(f.State().trunks[5].state & kyemu::TRUNK_MAINTENANCE);
    QVERIFY(BuildSetTrunkMode(request, 5, TRUNKMODE_NORMAL));
    QVERIFY(f.Send({request}));
    QVERIFY(!(f.State().trunks[5].state & kyemu::TRUNK_MAINTENANCE));
}

void Inspection(Fixture& f)
{
    kyemu::Inspection insp;
    // The five references and the trunk number differ from one another, so values placed in the
    // wrong end or direction are noticed.
    insp.from = EmulatorRef(1, 0, 2);
    insp.to = EmulatorRef(3, 8, 4);
    insp.cascadedTrunk = 17;
    insp.cascadedFrom = EmulatorRef(5, 2, 6);
    insp.cascadedTo = EmulatorRef(7, 6, 8);
    // Ten requests are stored but the reply is expected to carry eight. Entry i has t = i and l =
    // 2 * i, for example 7 and 14 for the last one that arrives; entries 8 and 9 must be dropped
    // without disturbing the list of the other end that is read after them.
    for (int i = 0; i < 10; ++i)
        insp.firstFromRequests.push_back(
            {EmulatorRef(i, 1, i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(2 * i)});
    insp.lastToRequests.push_back({EmulatorRef(9, 3, 3), 0x44, 0x55});
    f.State().trunks[3].inspection = insp;

    CMessage request;
    CMessage reply;
    QVERIFY(BuildGetTrunkInspect(request, 3));
    QVERIFY(f.Ask(request, reply));
    CInspect out;
    QVERIFY(ReadTrunkInspectReply(request, reply, out));
    QCOMPARE(out.EndA.Trunk, 3);
    QCOMPARE(out.EndA.From, ToAssign(insp.from));
    QCOMPARE(out.EndA.To, ToAssign(insp.to));
    QCOMPARE(out.EndB.Trunk, 17);
    QCOMPARE(out.EndB.From, ToAssign(insp.cascadedFrom));
    QCOMPARE(out.EndB.To, ToAssign(insp.cascadedTo));
    QCOMPARE(out.EndA.RequestCount, 8);
    for (std::size_t i = 0; i < 8; ++i) {
        QCOMPARE(out.EndA.Requests[i], ToAssign(insp.firstFromRequests[i].resource));
        QCOMPARE(out.EndA.T[i], insp.firstFromRequests[i].t);
        QCOMPARE(out.EndA.L[i], insp.firstFromRequests[i].l);
    }
    QCOMPARE(out.EndB.RequestCount, 1);
    // Spelled out with the program's own constant instead of ToAssign(), so type code 3 of the
    // emulator is checked against ASSIGN_SL without relying on the helper's conversion.
    QCOMPARE(out.EndB.Requests[0], CAssign(9, ASSIGN_SL, 3));
    QCOMPARE(out.EndB.T[0], std::uint8_t(0x44));

    // A trunk without a cascade: the cascade references are not on the wire.
    QVERIFY(BuildGetTrunkInspect(request, 4));
    QVERIFY(f.Ask(request, reply));
    // The same object is read into again and still holds the cascade of trunk 3. The reader must
    // reset it, otherwise EndB would keep trunk 17 instead of reporting -1.
    QVERIFY(ReadTrunkInspectReply(request, reply, out));
    QCOMPARE(out.EndA.Trunk, 4);
    QCOMPARE(out.EndB.Trunk, -1);
    // No inspection was stored for trunk 4, so the emulator is expected to answer with the trunk's
    // own two ends.
    QCOMPARE(out.EndA.From, ToAssign(f.State().trunks[4].end1));
    QCOMPARE(out.EndA.To, ToAssign(f.State().trunks[4].end2));
}

void Summaries(Fixture& f)
{
    kyemu::SummaryTable table{};
    // Each column starts 100 higher than the one before, so row 5 holds 5, 105, 205 and 305. A
    // value read from a neighbouring row or column then differs from the expected one.
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = {static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(100 + i),
                    static_cast<std::uint16_t>(200 + i), static_cast<std::uint16_t>(300 + i)};
    // Intercom indexes run from 0 to the count minus 1; the index equal to the count selects the
    // summary of the whole Keyvaro.
    const int keyvaroWide = f.State().NumIntercoms();
    f.State().summaries[2] = table;
    f.State().summaries[keyvaroWide] = table;
    const bool bExt = f.Config().HasFlag(CKeyvaroConfig::NewKeyvaro);

    for (const int index : {2, keyvaroWide}) {
        CMessage request;
        CMessage reply;
        QVERIFY(BuildGetTrunkSummary(request, index, f.Config()));
        // The configuration decides between two message types, and the check makes sure the row
        // really exercises the form it is meant for.
        QCOMPARE(request.GetType(), bExt ? MT_GET_TRUNK_SUMMARY_EXT : MT_GET_TRUNK_SUMMARY);
        QVERIFY(f.Ask(request, reply));
        KYSummaryReply out;
        QVERIFY(ReadTrunkSummaryReply(request, reply, out));
        QCOMPARE(out.Index, index);
        for (std::size_t i = 0; i < table.size(); ++i) {
            for (std::size_t k = 0; k < 3; ++k)
                QCOMPARE(out.Entries[i].Values[k], std::uint32_t(table[i][k]));
            // The plain form carries three values per row, so the fourth must read as 0 even
            // though the emulator's table holds 300 + i there.
            QCOMPARE(out.Entries[i].Values[3], bExt ? std::uint32_t(table[i][3]) : 0u);
        }
    }
}

// ---- Names and alphas ----

QString EmulatorName(const kyemu::Intercom& icom, int nLength)
{
    // The default branch serves length 16, the wide name; the callers pass 4, 6, 8 or 16.
    switch (nLength) {
    case 4:
        return icom.name4;
    case 6:
        return icom.name6;
    case 8:
        return icom.name8;
    default:
        return icom.nameWide;
    }
}

// A name as the program reads it back: blanks for none, padded to the width.
QString Padded(const QString& name, int nLength)
{
    // For 4, 6 and 8 the length is also the number of characters, but length 16 stands for a wide
    // name of eight characters. "Ab" at length 4 thus becomes "Ab" and two blanks, and a wide name
    // is padded to 8, not to 16.
    return vm::PadToWidth(name, nLength == 16 ? 8 : nLength);
}

void CompareIntercomNames(Fixture& f, int nLength)
{
    CMessage request;
    CMessage reply;
    // The count comes from the configuration read at connect, not from the emulator's state, so
    // the request is built from the same knowledge the program would have.
    const int n = f.Config().GetNumIntercoms();
    QVERIFY(BuildGetIntercomNames(request, nLength, n, f.Config()));
    QVERIFY(f.Ask(request, reply));
    KYNamesReply names;
    QVERIFY(ReadNamesReply(request, reply, names));
    QVERIFY(names.IsIntercomNames());
    QCOMPARE(names.NameLength(), nLength);
    QCOMPARE(names.Names.size(), qsizetype(n));
    for (int i = 0; i < n; ++i)
        QCOMPARE(names.Names[i],
                 Padded(EmulatorName(f.State().intercoms[static_cast<std::size_t>(i)], nLength), nLength));
}

// A negative size code means that this Keyvaro has no names of that length. The builder then has
// to refuse the request itself instead of leaving it to the other side; the other lengths are read
// and compared in full.
void IntercomNames(Fixture& f)
{
    for (const int nLength : {4, 6, 8, 16}) {
        CMessage request;
        if (NameSizeCodeFor(nLength, f.Config()) < 0) {
            QVERIFY(!BuildGetIntercomNames(request, nLength, 4, f.Config()));
            continue;
        }
        CompareIntercomNames(f, nLength);
    }
}

void SetIntercomNames(Fixture& f)
{
    // One message is built per supported length and they go out together in a single update, so
    // the lengths must not overwrite one another's names.
    std::vector<CMessage> messages;
    const QString names[] = {QStringLiteral("Ab"), QStringLiteral("Studio"), QStringLiteral("Cam\u00E9ra 2"),
                             QStringLiteral("\u30B9\u30BF\u30B8\u30AA")};
    const int lengths[] = {4, 6, 8, 16};
    for (std::size_t k = 0; k < 4; ++k) {
        if (NameSizeCodeFor(lengths[k], f.Config()) < 0)
            continue;
        // Intercom 1 is listed before intercom 0, so the builder may not count on sorted changes.
        // Four blanks stand for an empty name, which is expected back as blanks over the full
        // width at each length.
        const std::vector<KYNameChange> changes{{1, names[k]}, {0, QStringLiteral("    ")}};
        CMessage set;
        QVERIFY(BuildSetIntercomNames(set, lengths[k], f.Config().GetNumIntercoms(), changes, f.Config()));
        messages.push_back(set);
    }
    QVERIFY(f.Send(messages));
    for (std::size_t k = 0; k < 4; ++k) {
        // The same test as while building: a length that was not sent must not be read back
        // either.
        if (NameSizeCodeFor(lengths[k], f.Config()) < 0)
            continue;
        CompareIntercomNames(f, lengths[k]);
        CMessage request;
        CMessage reply;
        // The comparison before this one covers the names of all intercoms as the emulator holds
        // them. This second read asks for just the first two and checks them against the text that
        // was sent, so a wrongly stored name cannot pass merely because both sides agree on it.
        QVERIFY(BuildGetIntercomNames(request, lengths[k], 2, f.Config()));
        QVERIFY(f.Ask(request, reply));
        KYNamesReply read;
        QVERIFY(ReadNamesReply(request, reply, read));
        QCOMPARE(read.Names[1], Padded(names[k], lengths[k]));
        QCOMPARE(read.Names[0], Padded(QString(), lengths[k]));
    }
}

void AlphaBlocks(Fixture& f, int nCategory, int nAlphaSize)
{
    // Changes the program's configuration only, not the emulator. The builder takes the alpha size
    // from there, and with it the number of alphas asked for at a time.
    f.Config().SetAlphaSize(nAlphaSize);
    // The emulator files its alphas under the wire code, which is 8 for ASSIGN_IFBSL; the other
    // categories used here have the same number on both sides.
    const int code = nCategory == ASSIGN_IFBSL ? 8 : nCategory;
    const int width = nAlphaSize == 16 ? 8 : nAlphaSize;
    QStringList held;
    // 130 alphas force more than one block and leave a short last one: 128 + 2, or 64 + 64 + 2 for
    // the wide size. The longest text, "A129", has four characters and so still fits the narrowest
    // width.
    for (int i = 0; i < 130; ++i)
        held << QStringLiteral("A%1").arg(i);
    f.State().alphas[{2, code}] = held;

    CMessage request;
    CMessage reply;
    KYNamesReply names;
    int start = 0;
    QStringList read;
    // The limit of ten keeps the loop finite if the end of the selection is not recognised; the
    // check after the loop then reports it.
    for (int blocks = 0; blocks < 10; ++blocks) {
        const int asked = BuildGetAlphas(request, 2, nCategory, start, f.Config());
        QVERIFY(asked > 0);
        QCOMPARE(asked, nAlphaSize == 16 ? 64 : 128);
        QVERIFY(f.Ask(request, reply));
        QVERIFY(ReadNamesReply(request, reply, names));
        QCOMPARE(names.AlphaCategory(), nCategory);
        QCOMPARE(names.Total, 130);
        read += names.Names;
        // The start moves on by the number asked for, not by the number received. With 130 narrow
        // alphas the requests start at 0 and 128, and the second one returns just two names and
        // ends the selection.
        start += asked;
        if (names.EndsSelection())
            break;
    }
    QVERIFY(names.EndsSelection());
    QCOMPARE(read.size(), held.size());
    for (int i = 0; i < held.size(); ++i)
        QCOMPARE(read[i], vm::PadToWidth(held[i], width));

    // An empty selection.
    QCOMPARE(BuildGetAlphas(request, 3, nCategory, 0, f.Config()), nAlphaSize == 16 ? 64 : 128);
    // The entry is removed after the request was built but before it is sent, so the emulator has
    // nothing for intercom 3 when it answers. A total of 0 must count as the end at once, or a
    // reader of all blocks would go on asking.
    f.State().alphas.erase({3, code});
    QVERIFY(f.Ask(request, reply));
    QVERIFY(ReadNamesReply(request, reply, names));
    QCOMPARE(names.Total, 0);
    QVERIFY(names.Names.isEmpty());
    QVERIFY(names.EndsSelection());
}

// ---- Intercom settings, ports and status ----

void BaudAndPorts(Fixture& f)
{
    const int n = f.Config().GetNumIntercoms();
    // 255 is how the emulator records an intercom without a port; the program shows it as -1. The
    // reader has to translate it, and the builder has to translate it back for the change further
    // down.
    f.State().intercoms[1].comPort = 255;
    CMessage request;
    CMessage reply;
    KYIcomValuesReply values;

    QVERIFY(BuildGetIcomBaud(request, n));
    QVERIFY(f.Ask(request, reply));
    QVERIFY(ReadIcomBaudReply(request, reply, values));
    for (int i = 0; i < n; ++i)
        QCOMPARE(values.Values[static_cast<std::size_t>(i)],
                 int(f.State().intercoms[static_cast<std::size_t>(i)].baudIndex));

    QVERIFY(BuildGetIcomPort(request, n));
    QVERIFY(f.Ask(request, reply));
    QVERIFY(ReadIcomPortReply(request, reply, values));
    QCOMPARE(values.Values[1], -1);
    for (int i = 0; i < n; ++i) {
        const int port = f.State().intercoms[static_cast<std::size_t>(i)].comPort;
        QCOMPARE(values.Values[static_cast<std::size_t>(i)], port == 255 ? -1 : port);
    }

    // Changes: baud of intercoms 0 and 3, ports of intercoms 2 (none) and 3.
    CMessage setBaud;
    CMessage setPort;
    // Each pair is an intercom and its new value, again not in ascending order: intercom 3 gets
    // baud index 2 and intercom 0 gets 3. Intercoms that are not listed are left out of the
    // change.
    const std::vector<KYIcomValueChange> bauds{{3, 2}, {0, 3}};
    const std::vector<KYIcomValueChange> ports{{2, -1}, {3, 7}};
    QVERIFY(BuildSetIcomBaud(setBaud, n, bauds));
    QVERIFY(BuildSetIcomPort(setPort, n, ports));
    QVERIFY(f.Send({setBaud, setPort}));
    QVERIFY(BuildGetIcomBaud(request, n));
    QVERIFY(f.Ask(request, reply));
    QVERIFY(ReadIcomBaudReply(request, reply, values));
    QCOMPARE(values.Values[0], 3);
    QCOMPARE(values.Values[3], 2);
    QVERIFY(BuildGetIcomPort(request, n));
    QVERIFY(f.Ask(request, reply));
    QVERIFY(ReadIcomPortReply(request, reply, values));
    QCOMPARE(values.Values[2], -1);
    QCOMPARE(values.Values[3], 7);
}

// The configuration decides which of two status messages is used. The extended one reports a
// single intercom with text and ends the scenario early; the older one returns one status byte for
// each intercom in a range.
void IntercomStatus(Fixture& f)
{
    const int n = f.Config().GetNumIntercoms();
    CMessage request;
    CMessage reply;
    if (UsesIntercomStatusExt(f.Config())) {
        kyemu::IntercomStatus& st = f.State().intercoms[2].status;
        // Every field gets a different value, and the two words have different high and low bytes,
        // so fields mixed up or bytes swapped within a word are found.
        st.flags = 0x05;
        st.code = 9;
        st.value = 0x1234;
        st.pairByte = 0x56;
        st.pairWord = 0x789A;
        st.text = QStringLiteral("Linked \u00E9");
        QVERIFY(BuildGetIcomStatusExt(request, 2));
        QVERIFY(f.Ask(request, reply));
        KYIcomStatusExt out;
        QVERIFY(ReadIcomStatusExtReply(request, reply, out));
        QCOMPARE(out.Intercom, 2);
        QCOMPARE(out.Flags, 5);
        QCOMPARE(out.Code, 9);
        QCOMPARE(out.Value, 0x1234);
        QCOMPARE(out.Value1, 0x56);
        QCOMPARE(out.Value2, 0x789A);
        QCOMPARE(out.Text, st.text);
        return;
    }
    // The status byte has the OK flag in its top bit and the type code in the lower seven. 0x80 |
    // 5 reads as OK 1 and type 5, while 12 reads as OK 0 and type 12.
    f.State().intercoms[1].portStatus = 0x80 | 5;
    f.State().intercoms[2].portStatus = 12;
    QVERIFY(BuildGetPortStatus(request, PORTCLASS_INTERCOMS, 0, n));
    QVERIFY(f.Ask(request, reply));
    KYPortStatusReply out;
    QVERIFY(ReadPortStatusReply(request, reply, out));
    for (int i = 0; i < n; ++i) {
        const int b = f.State().intercoms[static_cast<std::size_t>(i)].portStatus;
        QCOMPARE(out.Stats[static_cast<std::size_t>(i)].OK, b >> 7);
        QCOMPARE(out.Stats[static_cast<std::size_t>(i)].TypeCode, b & 0x7F);
    }
    QCOMPARE(out.Stats[1].Cur, 1);
    QCOMPARE(out.Stats[2].Cur, 0);
}

void PortErrors(Fixture& f)
{
    kyemu::DeviceState& s = f.State();
    // The twelve counters are all different, so a reply that mixes up the port classes or the
    // order of the four counters cannot match.
    s.intercoms[0].errors = {1, 2, 3, 4};
    s.activeLinkErrors = {5, 6, 7, 8};
    s.standbyLinkErrors = {9, 10, 11, 12};
    s.standbyLinkStatus = 0x80 | 13;
    // The program and the emulator use separate structures, so the counters are compared field by
    // field, each with the one of the same meaning.
    const auto same = [](const CCommErrs& e, const kyemu::PortErrors& k) {
        return e.ErrorsTo == k.errorsTo && e.ErrorsFrom == k.errorsFrom &&
               e.BitErrorRateTo == k.bitErrorRateTo && e.BitErrorRateFrom == k.bitErrorRateFrom;
    };
    CMessage request;
    CMessage reply;
    KYPortErrorsReply errs;
    const int n = f.Config().GetNumIntercoms();
    QVERIFY(BuildGetPortErrors(request, PORTCLASS_INTERCOMS, 0, n));
    QVERIFY(f.Ask(request, reply));
    QVERIFY(ReadPortErrorsReply(request, reply, errs));
    for (int i = 0; i < n; ++i)
        QVERIFY(
            same(errs.Errors[static_cast<std::size_t>(i)], s.intercoms[static_cast<std::size_t>(i)].errors));
    // The active and the standby link are classes with a single port here, so they are addressed
    // with start 0 and count 1.
    QVERIFY(BuildGetPortErrors(request, PORTCLASS_ACTIVE, 0, 1));
    QVERIFY(f.Ask(request, reply));
    QVERIFY(ReadPortErrorsReply(request, reply, errs));
    QVERIFY(same(errs.Errors[0], s.activeLinkErrors));
    QVERIFY(BuildGetPortErrors(request, PORTCLASS_STANDBY, 0, 1));
    QVERIFY(f.Ask(request, reply));
    QVERIFY(ReadPortErrorsReply(request, reply, errs));
    QVERIFY(same(errs.Errors[0], s.standbyLinkErrors));

    QVERIFY(BuildGetPortStatus(request, PORTCLASS_STANDBY, 0, 1));
    QVERIFY(f.Ask(request, reply));
    KYPortStatusReply stats;
    QVERIFY(ReadPortStatusReply(request, reply, stats));
    QCOMPARE(stats.Stats[0].OK, 1);
    QCOMPARE(stats.Stats[0].TypeCode, 13);

    // Clearing goes out as a plain request, without the update that Send() puts around setup
    // messages. The active link is left out on purpose of the check: its counters must still be 5,
    // 6, 7 and 8 afterwards.
    QVERIFY(BuildClearPortErrors(request, PORTCLASS_INTERCOMS, 0));
    QVERIFY(f.Ask(request, reply));
    QVERIFY(BuildClearPortErrors(request, PORTCLASS_STANDBY, 0));
    QVERIFY(f.Ask(request, reply));
    QCOMPARE(f.State().intercoms[0].errors, kyemu::PortErrors{});
    QCOMPARE(f.State().standbyLinkErrors, kyemu::PortErrors{});
    QCOMPARE(f.State().activeLinkErrors, (kyemu::PortErrors{5, 6, 7, 8}));
}

void ClearAllocations(Fixture& f)
{
    CMessage request;
    CMessage reply;
    QVERIFY(BuildClearAllocations(request, 3));
    QVERIFY(f.Ask(request, reply));
    QVERIFY(BuildClearAllocations(request, kAllIntercoms));
    QVERIFY(f.Ask(request, reply));
    // The emulator records what it was asked to clear in the order of arrival. kAllIntercoms must
    // travel as 31, next to the plain number 3.
    QCOMPARE(f.State().clearedAllocations, (std::vector<std::uint8_t>{3, 31}));
}

// ---- Groups ----

void CompareGroups(Fixture& f)
{
    CMessage request;
    CMessage reply;
    // Also compares the choice between narrow and wide names, so a row fails if the reply was read
    // in the other form. Names come back padded to 12 characters in both.
    const int n = f.Config().GetNumGroups();
    QVERIFY(BuildGetIcomGroups(request, n, f.Config()));
    QVERIFY(f.Ask(request, reply));
    KYGroupsReply groups;
    QVERIFY(ReadIcomGroupsReply(request, reply, groups));
    QCOMPARE(groups.Wide, UsesWideGroupNames(f.Config()));
    QCOMPARE(int(groups.Groups.size()), n);
    for (int g = 0; g < n; ++g) {
        const kyemu::Group& held = f.State().groups[static_cast<std::size_t>(g)];
        QCOMPARE(groups.Groups[static_cast<std::size_t>(g)].Name, vm::PadToWidth(held.name, 12));
        QCOMPARE(groups.Groups[static_cast<std::size_t>(g)].Members, held.Members());
    }
}

void Groups(Fixture& f)
{
    f.State().groups[0].SetMembers(0x1);
    CompareGroups(f);

    // Katakana is used only where the configuration allows wide names; otherwise a plain ASCII
    // name is sent.
    const QString name = UsesWideGroupNames(f.Config()) ? QStringLiteral("\u30B0\u30EB\u30FC\u30D7 A")
                                                        : QStringLiteral("News desk");
    // The masks test both ends of the range: 0x40000005 has members 0, 2 and 30, and 0x7FFFFFFF
    // has all 31.
    const std::vector<KYGroupChange> changes{{1, {name, 0x40000005}},
                                             {0, {QStringLiteral("All"), 0x7FFFFFFF}}};
    CMessage set;
    QVERIFY(BuildSetIcomGroups(set, f.Config().GetNumGroups(), changes, f.Config()));
    QVERIFY(f.Send({set}));
    QCOMPARE(f.State().groups[1].Members(), 0x40000005u);
    // The wire form differs from the member mask: the 31 members fill bits 0 to 30 in the program
    // but bits 1 to 31 here, with bit 0 clear. Checking the raw mask shows a wrong conversion that
    // Members() alone might hide.
    QCOMPARE(f.State().groups[0].wireMask, 0xFFFFFFFEu);
    CompareGroups(f);
}

// ---- Options ----

void Options(Fixture& f, bool bAllocInSeconds)
{
    const bool bExt = UsesOptions0Ext(f.Config(), bAllocInSeconds);
    // The emulator keeps the timeout in seconds. 180 is a whole number of minutes, so the same
    // state must read as 180 in the extended form and as 3 in the older one.
    f.State().options.allocationTimeoutSeconds = 180;
    CMessage request;
    CMessage reply;
    int timeout = 0;
    BuildGetOptions0(request, bExt);
    QVERIFY(f.Ask(request, reply));
    QVERIFY(ReadOptions0Reply(reply, timeout));
    QCOMPARE(timeout, bExt ? 180 : 3);

    CMessage set;
    // 45 seconds could not be expressed in minutes, so it proves that the extended form really
    // carries seconds. The older form sends 4 minutes, which the emulator must store as 240
    // seconds.
    QVERIFY(BuildSetOptions0(set, bExt ? 45 : 4, bExt));
    std::vector<CMessage> sets{set};
    if (HasTrunkSupervision(f.Config())) {
        // The three flags are set to true, false and true, so one that is ignored or written to
        // the wrong block is likely to show when they are read back below.
        for (int block = 1; block <= 3; ++block) {
            QVERIFY(BuildSetOptionFlag(set, block, block != 2));
            sets.push_back(set);
        }
    }
    QVERIFY(f.Send(sets));
    QCOMPARE(int(f.State().options.allocationTimeoutSeconds), bExt ? 45 : 240);
    BuildGetOptions0(request, bExt);
    QVERIFY(f.Ask(request, reply));
    QVERIFY(ReadOptions0Reply(reply, timeout));
    QCOMPARE(timeout, bExt ? 45 : 4);

    if (!HasTrunkSupervision(f.Config()))
        return;
    for (int block = 1; block <= 3; ++block) {
        QVERIFY(BuildGetOptionFlag(request, block));
        QVERIFY(f.Ask(request, reply));
        int readBlock = 0;
        bool value = false;
        QVERIFY(ReadOptionFlagReply(reply, readBlock, value));
        QCOMPARE(readBlock, block);
        QCOMPARE(value, block != 2);
    }
}

// ---- Logs, clock, console ----

void Logs(Fixture& f)
{
    f.State().logRecords = {QStringLiteral("first \u00E9"), QStringLiteral("second")};
    CMessage request;
    CMessage reply;
    KYLogRecord rec;
    BuildGetLog(request, false);
    QVERIFY(f.Ask(request, reply));
    QVERIFY(ReadLogReply(reply, rec));
    QVERIFY(rec.HasRecord);
    QCOMPARE(rec.Text, QStringLiteral("first \u00E9"));
    // The first request passes false and gets the first record; the two that follow pass true and
    // get the second record and then none. The same rec is reused, so the reader must clear
    // HasRecord when the log is empty.
    BuildGetLog(request, true);
    QVERIFY(f.Ask(request, reply));
    QVERIFY(ReadLogReply(reply, rec));
    QVERIFY(rec.HasRecord);
    QCOMPARE(rec.Text, QStringLiteral("second"));
    BuildGetLog(request, true);
    QVERIFY(f.Ask(request, reply));
    QVERIFY(ReadLogReply(reply, rec));
    QVERIFY(!rec.HasRecord);

    bool on = true;
    BuildSetLogging(request, true);
    QVERIFY(f.Ask(request, reply));
    BuildGetLogging(request);
    QVERIFY(f.Ask(request, reply));
    QVERIFY(ReadLoggingReply(reply, on));
    QVERIFY(on);
    // Logging is switched off again and read once more, so the value must follow the emulator's
    // state in both directions.
    BuildSetLogging(request, false);
    QVERIFY(f.Ask(request, reply));
    BuildGetLogging(request);
    QVERIFY(f.Ask(request, reply));
    QVERIFY(ReadLoggingReply(reply, on));
    QVERIFY(!on);
}

// The configuration decides the direction: one kind of Keyvaro has its clock set by the program,
// the other has its clock read.
void Clock(Fixture& f)
{
    CMessage request;
    CMessage reply;
    if (ClockRequestType(f.Config()) == MT_SET_CLOCK) {
        QVERIFY(BuildSetClock(request, QDateTime(QDate(2031, 7, 4), QTime(13, 14, 15), Qt::LocalTime)));
        QVERIFY(f.Ask(request, reply));
        QVERIFY(f.State().lastClockSet.has_value());
        // The year travels as an offset from 1900, so 2031 becomes 131, while the month counts
        // from 1: July is 7.
        QCOMPARE(*f.State().lastClockSet, (std::array<std::uint8_t, 6>{131, 7, 4, 13, 14, 15}));
        return;
    }
    // An hour's offset sets the emulator's clock apart from the computer's, so an answer that was
    // merely the local time would fail.
    f.State().clockOffsetSeconds = 3600;
    BuildGetClock(request);
    const QDateTime expected = QDateTime::currentDateTime().addSecs(3600);
    QVERIFY(f.Ask(request, reply));
    QDateTime clock;
    QVERIFY(ReadClockReply(reply, clock));
    // The expected time is taken before the exchange, so the answer may be slightly later or lose
    // fractions of a second. Two seconds of tolerance absorb that.
    QVERIFY(qAbs(clock.secsTo(expected)) <= 2);
}

void Console(Fixture& f)
{
    // The emulator looks up its answer by the command text. The line end belongs to the answer and
    // must come back unchanged.
    f.State().consoleAnswers[QStringLiteral("ver")] = QStringLiteral("Keyvaro 4.2\r\n");
    CMessage request;
    CMessage reply;
    QString answer;
    QVERIFY(BuildCommandLine(request, QStringLiteral("ver")));
    QVERIFY(f.Ask(request, reply));
    QVERIFY(ReadCommandLineReply(reply, answer));
    QCOMPARE(answer, QStringLiteral("Keyvaro 4.2\r\n"));
    QCOMPARE(f.State().consoleCommands.last(), QStringLiteral("ver"));
}

// ---- Memory and SNMP ----

void Memory(Fixture& f)
{
    for (int unit = 0; unit < 2; ++unit) {
        QByteArray memory(4096, '\0');
        // Adding the unit makes the two memories differ at each address: byte 3 is 21 in unit 0
        // and 22 in unit 1. Reading or writing the wrong unit is therefore noticed.
        for (int i = 0; i < memory.size(); ++i)
            memory[i] = static_cast<char>((i * 7 + unit) & 0xFF);
        f.State().memory[static_cast<std::size_t>(unit)] = memory;

        CMessage request;
        CMessage reply;
        KYMemoryWindow window;
        QVERIFY(BuildReadMemory(request, unit, 0x100));
        QVERIFY(f.Ask(request, reply));
        QVERIFY(ReadMemoryReply(request, reply, window));
        QCOMPARE(window.Address, 0x100u);
        QCOMPARE(Bytes(window.Bytes), memory.mid(0x100, 255));

        // Bytes that are not marked as changed stay 0 here, although the memory holds other values
        // there. If the builder sent them too, the comparison of the whole memory below would
        // fail. Offsets 0 and 254 are the first and last of the window.
        std::array<unsigned char, kMemoryWindowSize> values{};
        values[0] = 0xAA;
        values[200] = 0xBB;
        values[254] = 0xCC;
        CBitArray changed(kMemoryWindowSize);
        changed.SetBit(0, true);
        changed.SetBit(200, true);
        changed.SetBit(254, true);
        QVERIFY(BuildWriteMemory(request, unit, 0x200, values, changed));
        QVERIFY(f.Ask(request, reply));
        // The local array is a separate value from the one in the emulator, so the same three
        // changes are made to it by hand. Comparing all 4096 bytes then also shows that nothing
        // outside the window was written.
        memory[0x200] = char(0xAA);
        memory[0x200 + 200] = char(0xBB);
        memory[0x200 + 254] = char(0xCC);
        QCOMPARE(f.State().memory[static_cast<std::size_t>(unit)], memory);
        QVERIFY(BuildReadMemory(request, unit, 0x200));
        QVERIFY(f.Ask(request, reply));
        QVERIFY(ReadMemoryReply(request, reply, window));
        QCOMPARE(Bytes(window.Bytes), memory.mid(0x200, 255));
    }
}

void Snmp(Fixture& f)
{
    CSNMPConfig config;
    config.SetName(QStringLiteral("Gallery 3"), false);
    config.SetContact(QStringLiteral("engineering"), false);
    config.SetTrapCommunity(QStringLiteral("traps"), false);
    config.SetUseValidHosts(true, false);
    config.AddValidHost(0x0A000001, false);
    config.AddTrapTarget(0x0A000002, false);

    CMessage set;
    BuildSetSNMPConfig(set, config);
    // The SNMP configuration is setup data and needs the update around it. It is read back into a
    // new object, so a field lost on the way would keep its default and make the comparison of the
    // two objects fail.
    QVERIFY(f.Send({set}));
    CMessage request;
    CMessage reply;
    BuildGetSNMPConfig(request);
    QVERIFY(f.Ask(request, reply));
    CSNMPConfig read;
    QVERIFY(ReadSNMPConfigReply(reply, read, false));
    QCOMPARE(read, config);
}

const std::vector<EmuCase>& Cases()
{
    using kyemu::Preset;
    // Built once on first use and not changed afterwards, so an index handed out by
    // exchanges_data() still selects the same case in exchanges(). Lambdas supply the extra
    // arguments of scenarios that need them.
    static const std::vector<EmuCase> cases{
        {"status poll, legacy", Preset::Legacy, StatusPoll},
        {"status poll, full", Preset::Full, StatusPoll},
        {"udp session and poll", Preset::Full, UdpPoll},
        {"discover", Preset::Full, Discover},
        {"device facts", Preset::Full, DeviceFacts},
        {"trunk defs", Preset::Full, TrunkDefs},
        {"set trunk defs", Preset::Full, SetTrunkDefs},
        {"trunk status, legacy", Preset::Legacy, TrunkStatusAndModes},
        {"trunk status and modes, full", Preset::Full, TrunkStatusAndModes},
        {"inspection", Preset::Full, Inspection},
        {"summaries, legacy", Preset::Legacy, Summaries},
        {"summaries ext, full", Preset::Full, Summaries},
        {"intercom names, legacy", Preset::Legacy, IntercomNames},
        {"intercom names, full", Preset::Full, IntercomNames},
        {"set intercom names, legacy", Preset::Legacy, SetIntercomNames},
        {"set intercom names, full", Preset::Full, SetIntercomNames},
        {"alphas PP, legacy", Preset::Legacy, [](Fixture& f) { AlphaBlocks(f, ASSIGN_PP, 4); }},
        {"alphas UR 6", Preset::Full, [](Fixture& f) { AlphaBlocks(f, ASSIGN_UR, 6); }},
        {"alphas IFBSL 8", Preset::Full, [](Fixture& f) { AlphaBlocks(f, ASSIGN_IFBSL, 8); }},
        {"alphas ISO wide", Preset::Full, [](Fixture& f) { AlphaBlocks(f, ASSIGN_ISO, 16); }},
        {"baud and ports", Preset::Full, BaudAndPorts},
        {"port status, legacy", Preset::Legacy, IntercomStatus},
        {"extended status, full", Preset::Full, IntercomStatus},
        {"port errors", Preset::Full, PortErrors},
        {"clear allocations", Preset::Small, ClearAllocations},
        {"groups, legacy", Preset::Legacy, Groups},
        {"groups wide, full", Preset::Full, Groups},
        {"options in minutes, legacy", Preset::Legacy, [](Fixture& f) { Options(f, true); }},
        {"options in minutes, full without the setting", Preset::Full, [](Fixture& f) { Options(f, false); }},
        {"options in seconds, full", Preset::Full, [](Fixture& f) { Options(f, true); }},
        {"logs", Preset::Small, Logs},
        {"clock set, legacy", Preset::Legacy, Clock},
        {"clock read, full", Preset::Full, Clock},
        {"console", Preset::Small, Console},
        {"memory", Preset::Small, Memory},
        {"snmp", Preset::Full, Snmp},
    };
    return cases;
}

} // namespace

class TestCatalogueEmulator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exchanges_data();
    void exchanges();
};

void TestCatalogueEmulator::exchanges_data()
{
    QTest::addColumn<int>("index");
    // The row carries just the index, because a column type must be known to Qt's meta-type system
    // and EmuCase is not registered there.
    for (std::size_t i = 0; i < Cases().size(); ++i)
        QTest::newRow(Cases()[i].name) << static_cast<int>(i);
}

void TestCatalogueEmulator::exchanges()
{
    QFETCH(int, index);
    const EmuCase& c = Cases()[static_cast<std::size_t>(index)];
    // Each row gets its own fixture, so values planted by one scenario cannot reach the next. If
    // the connect poll fails, the scenario is not run, as its requests depend on the
    // configuration.
    Fixture f(c.preset);
    QVERIFY(f.Connect());
    c.run(f);
}

// The moc include after this is needed because the Q_OBJECT class is declared in a source file;
// without it the class would lack its meta-object code.
VM_TEST_MAIN(TestCatalogueEmulator)
#include "tst_catalogue_emulator.moc"
