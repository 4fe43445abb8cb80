/*
 * Checks the builders and readers of the link messages byte for byte against golden data, without
 * any connection. Cases() pairs a builder call with the request bytes it must give and, where
 * there is an answer, a reader with reply bytes and a one-line text of the decoded result;
 * messages() runs each row and then feeds the reader replies of wrong length and type.
 * BadBuilders() and the rows of readersRefuseBadRequests() cover input that must be refused. The
 * remaining slots look closer at single encodings such as references, names, status blocks and
 * group counts. The two tables are built once and stay constant, so the slots do not depend on
 * each other's order.
 */
#include "common/testenv.h"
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
#include "link/catalogue/namesel.h"
#include "link/catalogue/optionmsgs.h"
#include "link/catalogue/portmsgs.h"
#include "link/catalogue/resref.h"
#include "link/catalogue/snmpmsgs.h"
#include "link/catalogue/statusblock.h"
#include "link/catalogue/trunkmsgs.h"
#include "link/message.h"
#include "link/msgtypes.h"
#include "model/keyvaroconfig.h"
#include "model/trunk.h"
#include "platform/bytes.h"

#include <QStringList>
#include <QTest>
#include <array>
#include <functional>
#include <tuple>
#include <vector>

using vm::test::Bytes;
using vm::test::FromHex;
using vm::test::Span;

namespace {

// Makes a message from raw bytes with no checks on them. readersRefuseBadRequests() also uses it
// for requests, because the builders would refuse to produce the malformed ones it needs.
CMessage Reply(std::uint32_t type, const QByteArray& data)
{
    CMessage reply(type);
    reply.SetData(Span(data));
    return reply;
}

// Configurations: a Keyvaro without capabilities, one with every capability but wide names, and one
// with wide names too.
CKeyvaroConfig OldConfig()
{
    return CKeyvaroConfig();
}

// Alpha size 8 makes alpha requests carry size code 3, which is the 30 in their golden bytes. The
// flags add the six and eight character intercom names, and the capabilities add the IFBSL alphas
// and the extended options message.
CKeyvaroConfig NewConfig()
{
    CKeyvaroConfig config;
    config.SetFlags(CKeyvaroConfig::TksupvSupport | CKeyvaroConfig::EnhancedStatus |
                    CKeyvaroConfig::NewKeyvaro);
    config.SetCapabilities(CKeyvaroConfig::IFBSLSupport | CKeyvaroConfig::MinSecTimeout |
                           CKeyvaroConfig::SNMPSupport);
    config.SetAlphaSize(8);
    return config;
}

// Starts from NewConfig() so that the two differ in the Unicode flag and the alpha size only. The
// flag must be ORed in, since SetFlags() is given the whole set. Size 16 counts bytes, which is
// eight UTF-16 units, and leads to size code 4.
CKeyvaroConfig WideConfig()
{
    CKeyvaroConfig config = NewConfig();
    config.SetFlags(config.GetFlags() | CKeyvaroConfig::UnicodeSupport);
    config.SetAlphaSize(16);
    return config;
}

// Written as intercom:type:index in decimal. A reference read from the bytes FF FF FF shows as
// 255:15:4095.
QString Ref(const CAssign& a)
{
    return QStringLiteral("%1:%2:%3").arg(a.GetIntercom()).arg(a.GetType()).arg(a.GetIndex());
}

// Flags and capabilities are in hex without a prefix or leading zeros, so the capability bytes 07
// 00 00 00 read 7000000. The Valid mark is not part of the text.
QString Describe(const KYStatusBlock& b)
{
    return QStringLiteral("flags=%1 icoms=%2 trunks=%3 fn=%4 groups=%5 caps=%6")
        .arg(b.Flags, 0, 16)
        .arg(b.NumIntercoms)
        .arg(b.NumTrunks)
        .arg(b.NumFnTypes)
        .arg(b.NumGroups)
        .arg(b.Capabilities, 0, 16);
}

// The bars between the names keep trailing blanks visible, which matters because names are read
// back padded to full width. Total is the number the unit holds and can be larger than the number
// of names in this block.
QString Describe(const KYNamesReply& r)
{
    return QStringLiteral("cat=%1 total=%2 end=%3 [%4]")
        .arg(r.AlphaCategory())
        .arg(r.Total)
        .arg(r.EndsSelection() ? 1 : 0)
        .arg(r.Names.join(QLatin1Char('|')));
}

// The letters f and c stand for fixed and cascadable and a dash for a flag that is off, so "-c" is
// a trunk that is cascadable but not fixed.
QString Describe(const KYTrunkDefsReply& r)
{
    QStringList defs;
    for (const KYTrunkDef& d : r.Defs)
        defs << QStringLiteral("%1 %2 %3 %4 %5%6")
                    .arg(Ref(d.End1), Ref(d.End2), Ref(d.Fixed1), Ref(d.Fixed2))
                    .arg(d.Fixed ? 'f' : '-')
                    .arg(d.Cascadable ? 'c' : '-');
    return QStringLiteral("start=%1 [%2]").arg(r.Start).arg(defs.join(QStringLiteral(", ")));
}

// RequestCount decides how far the request arrays are read; slots behind it hold nothing from the
// reply and are left out.
QString Describe(const CInspect::End& e)
{
    QStringList requests;
    for (int i = 0; i < e.RequestCount; ++i) {
        const auto n = static_cast<std::size_t>(i);
        requests << QStringLiteral("%1 t%2 l%3").arg(Ref(e.Requests[n])).arg(e.T[n]).arg(e.L[n]);
    }
    return QStringLiteral("%1 %2>%3 [%4]")
        .arg(e.Trunk)
        .arg(Ref(e.From), Ref(e.To), requests.join(QStringLiteral(", ")));
}

QString Describe(const CInspect& i)
{
    return QStringLiteral("A=%1 B=%2").arg(Describe(i.EndA), Describe(i.EndB));
}

QString Describe(const CSummary& s)
{
    return QStringLiteral("%1/%2/%3/%4").arg(s.Values[0]).arg(s.Values[1]).arg(s.Values[2]).arg(s.Values[3]);
}

// The first and the last entry are enough to show a wrong entry size or byte order: an error in
// the stride adds up over 30 entries and moves the values of the last one.
QString Describe(const KYSummaryReply& r)
{
    return QStringLiteral("index=%1 e0=%2 e30=%3")
        .arg(r.Index)
        .arg(Describe(r.Entries[0]), Describe(r.Entries[30]));
}

// Members is printed in hex as the program holds it, after the reader has shifted the mask from
// the wire.
QString Describe(const KYGroupsReply& r)
{
    QStringList groups;
    for (const KYGroupEntry& g : r.Groups)
        groups << QStringLiteral("%1=%2").arg(g.Name).arg(g.Members, 0, 16);
    return QStringLiteral("start=%1 wide=%2 [%3]")
        .arg(r.Start)
        .arg(r.Wide ? 1 : 0)
        .arg(groups.join(QLatin1Char(',')));
}

// Shows OK, the type code and Cur of each port, in the order of the ports asked for.
QString Describe(const KYPortStatusReply& r)
{
    QStringList stats;
    for (const CCommStat& s : r.Stats)
        stats << QStringLiteral("%1/%2/%3").arg(s.OK).arg(s.TypeCode).arg(s.Cur);
    return QStringLiteral("class=%1 start=%2 [%3]")
        .arg(r.Request.PortClass)
        .arg(r.Request.Start)
        .arg(stats.join(QLatin1Char(' ')));
}

QString Describe(const KYPortErrorsReply& r)
{
    QStringList errs;
    for (const CCommErrs& e : r.Errors)
        errs << QStringLiteral("to%1 from%2 berto%3 berfrom%4")
                    .arg(e.ErrorsTo)
                    .arg(e.ErrorsFrom)
                    .arg(e.BitErrorRateTo)
                    .arg(e.BitErrorRateFrom);
    return QStringLiteral("class=%1 start=%2 [%3]")
        .arg(r.Request.PortClass)
        .arg(r.Request.Start)
        .arg(errs.join(QStringLiteral(", ")));
}

// Serves the trunk states as well as the baud and port values. A value of -1 prints as such, so
// "no port" can be told from port 0.
template <typename T> QString DescribeList(const std::vector<T>& values)
{
    QStringList out;
    for (const T& v : values)
        out << QString::number(v);
    return out.join(QLatin1Char(' '));
}

// Which reply lengths other than the golden one a reader must refuse.
enum class Lengths
{
    Exact,   // one byte less and one byte more
    AtLeast, // anything shorter than minLength
    Empty,   // any data at all
    Any,     // the whole data is the value
};

using Builder = std::function<bool(CMessage&)>;
using Reader = std::function<bool(const CMessage& request, const CMessage& reply, QString& out)>;

// The members from read on have defaults, so a case for a message without a checked answer can end
// after the request bytes. replyType is separate from type because a serial poll goes out as
// MT_LINK_CONTROL and is answered by MT_STATUS.
struct Case
{
    const char* name;
    Builder build;
    std::uint32_t type;
    QByteArray request;
    // Without a reader the reply is not read.
    Reader read{};
    std::uint32_t replyType = 0;
    QByteArray reply{};
    QString expected{};
    Lengths lengths = Lengths::Exact;
    // Used with Lengths::AtLeast alone, and must then be 1 or more, because RefusedLengths()
    // subtracts one from it as an unsigned number.
    int minLength = 0;
};

// Adapts builders that return nothing to the common Builder type. They have no way to refuse, so
// the wrapper reports success.
Builder NoData(void (*build)(CMessage&))
{
    return [build](CMessage& m) {
        build(m);
        return true;
    };
}

// The reply data of the status block used by the poll cases: flags 0x5D, 31 intercoms, 999 trunks,
// 6 function types, 20 groups, capabilities 0x07000000, the unused bytes numbered.
const char* const kStatusBlock =
    "5D 1F 03 E7 AA 06 01 02 03 04 14 05 06 07 08 09 0A 0B 0C 0D 0E 0F 07 00 00 00";
// Must be kept in step with kStatusBlock. Byte 0 gives the flags, byte 1 the intercoms (1F is 31),
// bytes 2 and 3 the trunks (03 E7 is 999), byte 5 the function types, byte 10 the groups (14 is
// 20) and the last four the capabilities.
const char* const kStatusText = "flags=5d icoms=31 trunks=999 fn=6 groups=20 caps=7000000";

// 31 summary entries of three or four u16: value k of entry i is base(i) + k.
QByteArray SummaryReply(int nValues, int step)
{
    // Values go out high byte first. With three values and step 3 the numbers simply run on, so
    // entry 30 holds 90, 91 and 92; with step 0x100 it starts at 30 * 256 = 7680, which exercises
    // the high byte as well. The sizes come to 31 * 3 * 2 = 186 and 31 * 4 * 2 = 248 bytes.
    QByteArray data;
    for (int i = 0; i < kSummaryEntries; ++i) {
        for (int k = 0; k < nValues; ++k) {
            const int v = i * step + k;
            data.append(static_cast<char>(v >> 8)).append(static_cast<char>(v & 0xFF));
        }
    }
    return data;
}

// Each byte holds its own offset, 0 to 254, so a window that is shifted by one shows up at either
// end.
QByteArray MemoryPattern()
{
    QByteArray data;
    for (int i = 0; i < static_cast<int>(kMemoryWindowSize); ++i)
        data.append(static_cast<char>(i));
    return data;
}

// The rows of messages_data() carry positions in this table, so it is built once and must not
// change afterwards.
const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = [] {
        std::vector<Case> c;
        // The lambdas below capture these by value; they are called long after this initialiser
        // has returned, when references to its locals would dangle.
        const CKeyvaroConfig oldCfg = OldConfig();
        const CKeyvaroConfig newCfg = NewConfig();
        const CKeyvaroConfig wideCfg = WideConfig();

        // Link control, sessions and the update task.
        c.push_back({"serial poll", [](CMessage& m) { return BuildLinkControl(m, LINK_POLL, false); },
                     MT_LINK_CONTROL, FromHex("9E"),
                     [](const CMessage&, const CMessage& r, QString& out) {
                         KYStatusBlock b;
                         // The pattern of nearly all the readers here: the comma expression fills
                         // out only after the decoder has accepted the reply, and then yields
                         // true. A refusal leaves out untouched.
                         return ReadStatusReply(r, b) && (out = Describe(b), true);
                     },
                     MT_STATUS, FromHex(kStatusBlock), kStatusText});
        // No reader is given, so messages() stops once the request bytes match.
        c.push_back({"serial disconnect",
                     [](CMessage& m) { return BuildLinkControl(m, LINK_DISCONNECT, false); }, MT_LINK_CONTROL,
                     FromHex("1A")});
        c.push_back({"udp poll", [](CMessage& m) { return BuildLinkControl(m, LINK_POLL, true); },
                     MT_LINK_CONTROL_UDP, FromHex("9E"),
                     [](const CMessage&, const CMessage& r, QString& out) {
                         KYStatusBlock b;
                         // Over UDP the answer repeats the poll byte 9E before the 26 bytes of the
                         // block. The whole is 27 bytes long, and 26 and 28 must be refused.
                         return ReadLinkControlUdpReply(r, b) && (out = Describe(b), true);
                     },
                     MT_LINK_CONTROL_UDP, FromHex("9E") + FromHex(kStatusBlock), kStatusText});
        c.push_back({"udp goodbye", [](CMessage& m) { return BuildLinkControl(m, LINK_DISCONNECT, true); },
                     MT_LINK_CONTROL_UDP, FromHex("1A")});
        // Serves both "end update" and "update status", so ReadUpdateStatusReply() has to accept
        // either of the two types. The start value -1 differs from the statuses expected, so a
        // reader that accepts without storing a status is noticed.
        const Reader updateStatus = [](const CMessage&, const CMessage& r, QString& out) {
            int status = -1;
            return ReadUpdateStatusReply(r, status) && (out = QString::number(status), true);
        };
        c.push_back({"end update",
                     NoData(BuildEndUpdate),
                     MT_END_UPDATE,
                     {},
                     updateStatus,
                     MT_END_UPDATE,
                     FromHex("03"),
                     "3"});
        c.push_back({"update status",
                     NoData(BuildUpdateStatus),
                     MT_UPDATE_STATUS,
                     {},
                     updateStatus,
                     MT_UPDATE_STATUS,
                     FromHex("02"),
                     "2"});
        // Three messages whose answer carries nothing but its type. They differ in builder and
        // type alone, so one loop makes their rows.
        for (const auto& [name, build, type] :
             {std::tuple{"begin update", &BuildBeginUpdate, MT_BEGIN_UPDATE},
              std::tuple{"request control", &BuildRequestControl, MT_REQUEST_CONTROL},
              std::tuple{"release control", &BuildReleaseControl, MT_RELEASE_CONTROL}}) {
            // The reader keeps its own copy of the type, since it runs long after the loop has
            // ended.
            const std::uint32_t t = type;
            c.push_back({name,
                         NoData(build),
                         type,
                         {},
                         [t](const CMessage&, const CMessage& r, QString& out) {
                             // Success means that type and emptiness both fit. Lengths::Empty then
                             // has messages() try one byte of data, which must be refused.
                             return IsEmptyReply(r, t) && (out = QStringLiteral("empty"), true);
                         },
                         type,
                         {},
                         "empty",
                         Lengths::Empty});
        }
        c.push_back({"udp open session",
                     NoData(BuildUdpOpenSession),
                     MT_UDP_OPEN_SESSION,
                     {},
                     [](const CMessage&, const CMessage& r, QString& out) {
                         // The address starts at 0 while an empty reply has to give ffff, so the
                         // test notices a reader that accepts the reply but does not set the
                         // address.
                         std::uint16_t address = 0;
                         return ReadUdpOpenSessionReply(r, address) &&
                                (out = QString::number(address, 16), true);
                     },
                     MT_UDP_OPEN_SESSION,
                     {},
                     "ffff",
                     Lengths::Empty});

        // Names and alphas.
        const Reader names = [](const CMessage& q, const CMessage& r, QString& out) {
            KYNamesReply n;
            return ReadNamesReply(q, r, n) && (out = Describe(n), true);
        };
        // The request is the intercom byte 00 followed by a four byte selector: category 7 with
        // start 0, then size code 3 with count 3. Category 7 means intercom names, which are no
        // alpha category, hence cat=-1. The entry of zeros comes back as eight blanks.
        c.push_back(
            {"intercom names 8", [newCfg](CMessage& m) { return BuildGetIntercomNames(m, 8, 3, newCfg); },
             MT_GET_NAMES, FromHex("00 70 00 30 03"), names, MT_GET_NAMES,
             FromHex("00 03  53 54 55 44 49 4F 20 41  00 00 00 00 00 00 00 00  43 41 4D 00 00 00 00 00"),
             "cat=-1 total=3 end=1 [STUDIO A|        |CAM     ]"});
        // An old Keyvaro gets size code 0. It reports a total of 2 although 31 were asked for, so
        // exactly two entries of four bytes must follow, and the block ends the selection.
        c.push_back({"intercom names 4, old keyvaro, fewer held than asked",
                     [oldCfg](CMessage& m) { return BuildGetIntercomNames(m, 4, 31, oldCfg); }, MT_GET_NAMES,
                     FromHex("00 70 00 00 1F"), names, MT_GET_NAMES,
                     FromHex("00 02  41 42 43 44  57 58 00 00"), "cat=-1 total=2 end=1 [ABCD|WX  ]"});
        // Size code 4 means entries of 16 bytes, eight UTF-16 units with the high byte first. 00
        // 41 00 E9 gives two letters, and the zeros after them become blanks.
        c.push_back({"intercom names wide",
                     [wideCfg](CMessage& m) { return BuildGetIntercomNames(m, 16, 2, wideCfg); },
                     MT_GET_NAMES, FromHex("00 70 00 40 02"), names, MT_GET_NAMES,
                     FromHex("00 02  00 41 00 E9 00 00 00 00 00 00 00 00 00 00 00 00"
                             "       00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"),
                     QStringLiteral("cat=-1 total=2 end=1 [A\u00E9      |        ]")});
        // 80 80 packs category code 8 with start 128, and 30 80 packs size code 3 with count 128.
        // The total 0x82 is 130, so this second block holds 130 - 128 = 2 entries. On the
        // program's side code 8 is category 7.
        c.push_back({"alphas IFBSL second block",
                     [newCfg](CMessage& m) { return BuildGetAlphas(m, 2, ASSIGN_IFBSL, 128, newCfg) == 128; },
                     MT_GET_NAMES, FromHex("02 80 80 30 80"), names, MT_GET_NAMES,
                     FromHex("00 82  4D 49 43 31 20 20 20 20  4D 49 43 32 00 00 00 00"),
                     "cat=7 total=130 end=1 [MIC1    |MIC2    ]"});
        // A total of 0 without entries is a proper answer. The builder still asks for a full block
        // of 128, as it cannot know that nothing is held.
        c.push_back({"alphas PP, old keyvaro, none held",
                     [oldCfg](CMessage& m) { return BuildGetAlphas(m, 0, ASSIGN_PP, 0, oldCfg) == 128; },
                     MT_GET_NAMES, FromHex("00 00 00 00 80"), names, MT_GET_NAMES, FromHex("00 00"),
                     "cat=0 total=0 end=1 []"});
        // The total 01 2C is 300 and this block covers 0 to 127, so it must be full and end=0
        // tells the caller to ask again from 128.
        c.push_back({"alphas UR, more to come",
                     [newCfg](CMessage& m) { return BuildGetAlphas(m, 30, ASSIGN_UR, 0, newCfg) == 128; },
                     MT_GET_NAMES, FromHex("1E 60 00 30 80"), names, MT_GET_NAMES,
                     FromHex("01 2C") + QByteArray(128 * 8, 'x'),
                     QStringLiteral("cat=6 total=300 end=0 [%1]")
                         .arg(QStringList(128, QStringLiteral("xxxxxxxx")).join(QLatin1Char('|')))});
        c.push_back({"set names 6",
                     [newCfg](CMessage& m) {
                         // Given out of order on purpose: the wire wants ascending intercoms. The
                         // two mask bytes for ten intercoms count from the lowest bit, so intercom
                         // 2 is 04 in the first and intercom 9 is 02 in the second. MIX is padded
                         // with blanks, while a name of blanks goes out as zeros.
                         const std::vector<KYNameChange> changes{{9, QStringLiteral("      ")},
                                                                 {2, QStringLiteral("MIX")}};
                         return BuildSetIntercomNames(m, 6, 10, changes, newCfg);
                     },
                     MT_SET_NAMES, FromHex("70 00 20 0A  04 02  4D 49 58 20 20 20  00 00 00 00 00 00")});
        c.push_back({"set names 4, old keyvaro",
                     [oldCfg](CMessage& m) {
                         // Eight intercoms need one mask byte. The size code of the old form is 0,
                         // and the short name is padded to four characters.
                         const std::vector<KYNameChange> changes{{0, QStringLiteral("AB")}};
                         return BuildSetIntercomNames(m, 4, 8, changes, oldCfg);
                     },
                     MT_SET_NAMES, FromHex("70 00 00 08  01  41 42 20 20")});
        c.push_back({"set names wide",
                     [wideCfg](CMessage& m) {
                         // Only intercom 1 of three is marked, so a single 16 byte entry follows
                         // the mask 02. The padding is the UTF-16 blank 00 20.
                         const std::vector<KYNameChange> changes{{1, QStringLiteral("Ab")}};
                         return BuildSetIntercomNames(m, 16, 3, changes, wideCfg);
                     },
                     MT_SET_NAMES,
                     FromHex("70 00 40 03  02  00 41 00 62 00 20 00 20 00 20 00 20 00 20 00 20")});

        // Logs.
        const Reader log = [](const CMessage&, const CMessage& r, QString& out) {
            KYLogRecord rec;
            return ReadLogReply(r, rec) &&
                   (out = QStringLiteral("%1 %2").arg(rec.HasRecord).arg(rec.Text), true);
        };
        // The byte 01 asks for the next record and 00 for the first. The comma expression supplies
        // the true that Builder needs.
        c.push_back({"log next", [](CMessage& m) { return BuildGetLog(m, true), true; }, MT_GET_LOG,
                     FromHex("01"), log, MT_GET_LOG, FromHex("01 48 65 6C 6C 6F"), "1 Hello",
                     Lengths::AtLeast, 1});
        // Without a record the text is empty, so the expected string ends in the blank of the
        // format.
        c.push_back({"log first, none waiting", [](CMessage& m) { return BuildGetLog(m, false), true; },
                     MT_GET_LOG, FromHex("00"), log, MT_GET_LOG, FromHex("00"), "0 ", Lengths::AtLeast, 1});
        c.push_back({"get logging",
                     NoData(BuildGetLogging),
                     MT_GET_LOGGING,
                     {},
                     [](const CMessage&, const CMessage& r, QString& out) {
                         bool on = false;
                         // Any value other than zero counts as on; the reply 05 is there to prove
                         // it.
                         return ReadLoggingReply(r, on) && (out = QString::number(on), true);
                     },
                     MT_GET_LOGGING,
                     FromHex("05"),
                     "1"});
        c.push_back({"logging on", [](CMessage& m) { return BuildSetLogging(m, true), true; }, MT_SET_LOGGING,
                     FromHex("01")});
        c.push_back({"logging off", [](CMessage& m) { return BuildSetLogging(m, false), true; },
                     MT_SET_LOGGING, FromHex("00")});

        // Trunks.
        c.push_back({"trunk defs", [](CMessage& m) { return BuildGetTrunkDefs(m, 998, 2); },
                     MT_GET_TRUNK_DEFS, FromHex("03 E6 00 02"),
                     [](const CMessage& q, const CMessage& r, QString& out) {
                         KYTrunkDefsReply d;
                         return ReadTrunkDefsReply(q, r, d) && (out = Describe(d), true);
                     },
                     MT_GET_TRUNK_DEFS,
                     FromHex("03 10 05  04 81 23  FF FF FF  07 70 00  03"
                             "00 00 00  1E 6F FF  00 00 00  00 00 00  02"),
                     "start=998 [3:1:5 4:7:291 255:15:4095 7:15:0 fc, 0:0:0 30:6:4095 0:0:0 0:0:0 -c]"});
        c.push_back({"set trunk defs",
                     [](CMessage& m) {
                         // Each changed trunk goes out as its change mask, four references and a
                         // flag byte, 14 bytes. The change mask says which parts of the definition
                         // count; the others are sent along unchanged.
                         KYTrunkDefChange t0{0,
                                             TRUNKDEF_CHANGED_CASCADABLE | TRUNKDEF_CHANGED_FIXED,
                                             {CAssign(1, ASSIGN_PP, 2), CAssign(2, ASSIGN_IFB, 3),
                                              CAssign(1, ASSIGN_IFBSL, 0x10), CAssign(), true, false}};
                         KYTrunkDefChange t10{10,
                                              TRUNKDEF_CHANGED_ENDS,
                                              {CAssign(5, ASSIGN_SL, 0xAB), CAssign(6, ASSIGN_RY, 1),
                                               CAssign(), CAssign(), false, true}};
                         // Trunk 10 is listed before trunk 0, yet trunk 0 must come first on the
                         // wire. For a block of 11 trunks the mask takes two bytes: 01 for trunk 0
                         // and 04 for trunk 10, which is bit 2 of the second byte.
                         const std::vector<KYTrunkDefChange> changes{t10, t0};
                         return BuildSetTrunkDefs(m, 0, 11, changes);
                     },
                     MT_SET_TRUNK_DEFS,
                     FromHex("00 00 00 0B  01 04"
                             "06  01 00 02  02 20 03  01 80 10  FF FF FF  01"
                             "01  05 30 AB  06 40 01  FF FF FF  FF FF FF  02")});
        // One byte per trunk, so the number of bytes must equal the count in the request, which is
        // why the reader takes the request too.
        c.push_back({"trunk status", [](CMessage& m) { return BuildGetTrunkStatus(m, 0, 5); },
                     MT_GET_TRUNK_STATUS, FromHex("00 00 00 05"),
                     [](const CMessage& q, const CMessage& r, QString& out) {
                         KYTrunkStatusReply s;
                         return ReadTrunkStatusReply(q, r, s) &&
                                (out =
                                     QStringLiteral("start=%1 [%2]").arg(s.Start).arg(DescribeList(s.States)),
                                 true);
                     },
                     MT_GET_TRUNK_STATUS, FromHex("00 01 02 04 07"), "start=0 [0 1 2 4 7]"});
        // Trunk 513 is 0x0201 and goes out high byte first, followed by the mode.
        c.push_back({"maintenance mode",
                     [](CMessage& m) { return BuildSetTrunkMode(m, 513, TRUNKMODE_MAINTENANCE); },
                     MT_SET_TRUNK_MODE, FromHex("02 01 02")});
        c.push_back({"normal mode", [](CMessage& m) { return BuildSetTrunkMode(m, 0, TRUNKMODE_NORMAL); },
                     MT_SET_TRUNK_MODE, FromHex("00 00 00")});
        const Reader inspect = [](const CMessage& q, const CMessage& r, QString& out) {
            CInspect i;
            return ReadTrunkInspectReply(q, r, i) && (out = Describe(i), true);
        };
        // The reply gives source and target of the first end, the cascade trunk 00 07, then source
        // and target of the second end. The lists of requests follow only after that, first the
        // one of end A and then that of end B, each led by its count. Trunk 42 itself is not in
        // the reply; the reader takes it from the request.
        c.push_back({"inspect with cascade", [](CMessage& m) { return BuildGetTrunkInspect(m, 42); },
                     MT_GET_TRUNK_INSPECT, FromHex("00 2A"), inspect, MT_GET_TRUNK_INSPECT,
                     FromHex("01 00 02  03 10 04  00 07  05 20 06  07 80 08"
                             "01  09 30 0A 11 22"
                             "02  0A 40 01 33 44  0B 50 02 55 66"),
                     "A=42 1:0:2>3:1:4 [9:3:10 t17 l34] B=7 5:2:6>7:7:8 [10:4:1 t51 l68, 11:5:2 t85 l102]"});
        // FF FF means no cascade. The six bytes of the second end are then missing and its
        // references read as none, but both request counts are still there.
        c.push_back({"inspect without cascade", [](CMessage& m) { return BuildGetTrunkInspect(m, 43); },
                     MT_GET_TRUNK_INSPECT, FromHex("00 2B"), inspect, MT_GET_TRUNK_INSPECT,
                     FromHex("01 00 02  03 10 04  FF FF  00  00"),
                     "A=43 1:0:2>3:1:4 [] B=-1 255:15:4095>255:15:4095 []"});
        // Used for both summary forms. The request's type tells the reader whether an entry has
        // three values or four.
        const Reader summary = [](const CMessage& q, const CMessage& r, QString& out) {
            KYSummaryReply s;
            return ReadTrunkSummaryReply(q, r, s) && (out = Describe(s), true);
        };
        // The short form carries three values per entry, so the fourth stays 0 in the result.
        c.push_back({"trunk summary", [oldCfg](CMessage& m) { return BuildGetTrunkSummary(m, 4, oldCfg); },
                     MT_GET_TRUNK_SUMMARY, FromHex("04"), summary, MT_GET_TRUNK_SUMMARY, SummaryReply(3, 3),
                     "index=4 e0=0/1/2/0 e30=90/91/92/0"});
        // The configuration selects the message type: NewConfig() has the new Keyvaro flag and
        // gets the extended form with four values. Index -1 travels as FF.
        c.push_back({"trunk summary ext",
                     [newCfg](CMessage& m) { return BuildGetTrunkSummary(m, -1, newCfg); },
                     MT_GET_TRUNK_SUMMARY_EXT, FromHex("FF"), summary, MT_GET_TRUNK_SUMMARY_EXT,
                     SummaryReply(4, 0x100), "index=-1 e0=0/1/2/3 e30=7680/7681/7682/7683"});

        // Options.
        const Reader options0 = [](const CMessage&, const CMessage& r, QString& out) {
            int timeout = -1;
            return ReadOptions0Reply(r, timeout) && (out = QString::number(timeout), true);
        };
        c.push_back({"options 0",
                     [](CMessage& m) { return BuildGetOptions0(m, false), true; },
                     MT_GET_OPTIONS_0,
                     {},
                     options0,
                     MT_GET_OPTIONS_0,
                     FromHex("00 05"),
                     "5"});
        c.push_back({"options 0 ext",
                     [](CMessage& m) { return BuildGetOptions0(m, true), true; },
                     MT_GET_OPTIONS_0_EXT,
                     {},
                     options0,
                     MT_GET_OPTIONS_0_EXT,
                     FromHex("01 2C"),
                     "300"});
        // The leading 01 is followed by the 16 bit value, so the time-out of 3 becomes 00 03. The
        // extended form looks the same under another type.
        c.push_back({"set options 0", [](CMessage& m) { return BuildSetOptions0(m, 3, false); },
                     MT_SET_OPTIONS_0, FromHex("01 00 03")});
        c.push_back({"set options 0 ext", [](CMessage& m) { return BuildSetOptions0(m, 90, true); },
                     MT_SET_OPTIONS_0_EXT, FromHex("01 00 5A")});
        // The block number is found from the reply's type, since the request is not passed on. The
        // value is a yes or no: the 07 in "options 3" reads as 1.
        const Reader flag = [](const CMessage&, const CMessage& r, QString& out) {
            int block = 0;
            bool value = false;
            return ReadOptionFlagReply(r, block, value) &&
                   (out = QStringLiteral("%1=%2").arg(block).arg(value), true);
        };
        c.push_back({"options 1",
                     [](CMessage& m) { return BuildGetOptionFlag(m, 1); },
                     MT_GET_OPTIONS_1,
                     {},
                     flag,
                     MT_GET_OPTIONS_1,
                     FromHex("01"),
                     "1=1"});
        c.push_back({"options 2",
                     [](CMessage& m) { return BuildGetOptionFlag(m, 2); },
                     MT_GET_OPTIONS_2,
                     {},
                     flag,
                     MT_GET_OPTIONS_2,
                     FromHex("00"),
                     "2=0"});
        c.push_back({"options 3",
                     [](CMessage& m) { return BuildGetOptionFlag(m, 3); },
                     MT_GET_OPTIONS_3,
                     {},
                     flag,
                     MT_GET_OPTIONS_3,
                     FromHex("07"),
                     "3=1"});
        // The same two byte layout serves all three blocks, and the block number chooses only the
        // message type.
        c.push_back({"set options 1", [](CMessage& m) { return BuildSetOptionFlag(m, 1, true); },
                     MT_SET_OPTIONS_1, FromHex("01 01")});
        c.push_back({"set options 2", [](CMessage& m) { return BuildSetOptionFlag(m, 2, false); },
                     MT_SET_OPTIONS_2, FromHex("01 00")});
        c.push_back({"set options 3", [](CMessage& m) { return BuildSetOptionFlag(m, 3, true); },
                     MT_SET_OPTIONS_3, FromHex("01 01")});

        // Intercom settings and ports.
        const Reader values = [](const CMessage& q, const CMessage& r, QString& out) {
            KYIcomValuesReply v;
            const bool ok =
                q.GetType() == MT_GET_ICOM_BAUD ? ReadIcomBaudReply(q, r, v) : ReadIcomPortReply(q, r, v);
            return ok &&
                   (out = QStringLiteral("start=%1 [%2]").arg(v.Start).arg(DescribeList(v.Values)), true);
        };
        // The first row in which FF shows up as -1: the byte is a mark for "none", not the number
        // 255.
        c.push_back({"icom baud", [](CMessage& m) { return BuildGetIcomBaud(m, 4); }, MT_GET_ICOM_BAUD,
                     FromHex("00 04"), values, MT_GET_ICOM_BAUD, FromHex("00 01 02 FF"),
                     "start=0 [0 1 2 -1]"});
        c.push_back({"set icom baud",
                     [](CMessage& m) {
                         // Changes are sorted by intercom before sending. Mask 11 has bits 0 and 4
                         // set, and the values follow in that order: 01 for intercom 0, then 03
                         // for intercom 4.
                         const std::vector<KYIcomValueChange> changes{{4, 3}, {0, 1}};
                         return BuildSetIcomBaud(m, 5, changes);
                     },
                     MT_SET_ICOM_BAUD, FromHex("00 05  11  01 03")});
        c.push_back({"icom port", [](CMessage& m) { return BuildGetIcomPort(m, 3); }, MT_GET_ICOM_PORT,
                     FromHex("00 03"), values, MT_GET_ICOM_PORT, FromHex("05 FF 00"), "start=0 [5 -1 0]"});
        c.push_back({"set icom port",
                     [](CMessage& m) {
                         // 31 intercoms need four mask bytes. Intercom 8 is bit 0 of the second
                         // and intercom 30 is bit 6 of the fourth, hence 00 01 00 40. Port 12
                         // becomes 0C, and -1 goes out as FF.
                         const std::vector<KYIcomValueChange> changes{{30, -1}, {8, 12}};
                         return BuildSetIcomPort(m, 31, changes);
                     },
                     MT_SET_ICOM_PORT, FromHex("00 1F  00 01 00 40  0C FF")});
        // The value for all intercoms is 31, one past the highest intercom number 30. The builder
        // must let it through although 31 is no intercom, and refuse 32.
        c.push_back({"clear allocations, all",
                     [](CMessage& m) { return BuildClearAllocations(m, kAllIntercoms); },
                     MT_CLEAR_ALLOCATIONS, FromHex("1F")});
        c.push_back({"clear allocations, one", [](CMessage& m) { return BuildClearAllocations(m, 5); },
                     MT_CLEAR_ALLOCATIONS, FromHex("05")});
        const Reader portStatus = [](const CMessage& q, const CMessage& r, QString& out) {
            KYPortStatusReply s;
            return ReadPortStatusReply(q, r, s) && (out = Describe(s), true);
        };
        // The top bit of a status byte is OK and the other seven are the type code: 8D splits into
        // 1 and 13, 7F into 0 and 127. Cur equals OK in these rows.
        c.push_back({"port status, intercoms",
                     [](CMessage& m) { return BuildGetPortStatus(m, PORTCLASS_INTERCOMS, 0, 3); },
                     MT_GET_PORT_STATUS, FromHex("01 00 03"), portStatus, MT_GET_PORT_STATUS,
                     FromHex("81 7F 8D"), "class=1 start=0 [1/1/1 0/127/0 1/13/1]"});
        c.push_back({"port status, standby",
                     [](CMessage& m) { return BuildGetPortStatus(m, PORTCLASS_STANDBY, 0, 1); },
                     MT_GET_PORT_STATUS, FromHex("02 00 01"), portStatus, MT_GET_PORT_STATUS, FromHex("09"),
                     "class=2 start=0 [0/9/0]"});
        // Four bytes per port. The values 1 to 8 run on without a gap, so swapped fields or ports
        // would be seen at once.
        c.push_back({"port errors",
                     [](CMessage& m) { return BuildGetPortErrors(m, PORTCLASS_INTERCOMS, 0, 2); },
                     MT_GET_PORT_ERRORS, FromHex("01 00 02"),
                     [](const CMessage& q, const CMessage& r, QString& out) {
                         KYPortErrorsReply e;
                         return ReadPortErrorsReply(q, r, e) && (out = Describe(e), true);
                     },
                     MT_GET_PORT_ERRORS, FromHex("01 02 03 04  05 06 07 08"),
                     "class=1 start=0 [to1 from2 berto3 berfrom4, to5 from6 berto7 berfrom8]"});
        // Class, port and a closing 01. The active unit is class 0, which has port 0 only.
        c.push_back({"clear port errors, intercom", [](CMessage& m) { return BuildClearPortErrors(m, 1, 7); },
                     MT_CLEAR_PORT_ERRORS, FromHex("01 07 01")});
        c.push_back({"clear port errors, active", [](CMessage& m) { return BuildClearPortErrors(m, 0, 0); },
                     MT_CLEAR_PORT_ERRORS, FromHex("00 00 01")});
        // Puts the text in quotes, so that an empty text or a stray character at its end can be
        // seen.
        const Reader statusExt = [](const CMessage& q, const CMessage& r, QString& out) {
            KYIcomStatusExt s;
            return ReadIcomStatusExtReply(q, r, s) && (out = QStringLiteral("%1: %2 %3 %4 %5 %6 '%7'")
                                                                 .arg(s.Intercom)
                                                                 .arg(s.Flags)
                                                                 .arg(s.Code)
                                                                 .arg(s.Value)
                                                                 .arg(s.Value1)
                                                                 .arg(s.Value2)
                                                                 .arg(s.Text),
                                                       true);
        };
        // After two single bytes come a 16 bit value (01 02 is 258), a single byte and another 16
        // bit value (04 05 is 1029), then the text up to its zero byte. The flags 0F read as 7,
        // since only the low three bits are kept. Seven bytes would have no text part at all, so
        // they are refused.
        c.push_back({"icom status ext", [](CMessage& m) { return BuildGetIcomStatusExt(m, 3); },
                     MT_GET_ICOM_STATUS_EXT, FromHex("03"), statusExt, MT_GET_ICOM_STATUS_EXT,
                     FromHex("0F 05 01 02 03 04 05 4F 4B 00"), "3: 7 5 258 3 1029 'OK'", Lengths::AtLeast,
                     8});
        // Here the data ends before a zero byte does. The text then runs to the end of the data,
        // and eight bytes are just enough.
        c.push_back({"icom status ext, text without its zero byte",
                     [](CMessage& m) { return BuildGetIcomStatusExt(m, 30); }, MT_GET_ICOM_STATUS_EXT,
                     FromHex("1E"), statusExt, MT_GET_ICOM_STATUS_EXT, FromHex("01 02 00 00 00 00 00 41"),
                     "30: 1 2 0 0 0 'A'", Lengths::AtLeast, 8});

        // Groups.
        const Reader groups = [](const CMessage& q, const CMessage& r, QString& out) {
            KYGroupsReply g;
            return ReadIcomGroupsReply(q, r, g) && (out = Describe(g), true);
        };
        // A group is a 12 byte name and a 32 bit member mask whose lowest bit is not used:
        // intercom 0 is bit 1 on the wire. 00 00 00 02 therefore reads as 1, and FF FF FF FE as
        // 7fffffff, all 31 intercoms. A name that fills its 12 bytes has no terminator.
        c.push_back({"groups", [newCfg](CMessage& m) { return BuildGetIcomGroups(m, 2, newCfg); },
                     MT_GET_ICOM_GROUPS, FromHex("00 02"), groups, MT_GET_ICOM_GROUPS,
                     FromHex("53 74 75 64 69 6F 00 00 00 00 00 00  00 00 00 02"
                             "41 42 43 44 45 46 47 48 49 4A 4B 4C  FF FF FF FE"),
                     "start=0 wide=0 [Studio      =1,ABCDEFGHIJKL=7fffffff]"});
        // The top bit of the count byte asks for wide names, so 81 is one group. Its name takes 24
        // bytes instead of 12, and the mask is shifted as in the narrow form: 6 becomes 3.
        c.push_back(
            {"groups wide", [wideCfg](CMessage& m) { return BuildGetIcomGroups(m, 1, wideCfg); },
             MT_GET_ICOM_GROUPS, FromHex("00 81"), groups, MT_GET_ICOM_GROUPS,
             FromHex("00 47 00 72 00 FC 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  00 00 00 06"),
             QStringLiteral("start=0 wide=1 [Gr\u00FC         =3]")});
        c.push_back({"set groups",
                     [newCfg](CMessage& m) {
                         // Mask byte 04 marks group 2 of three. The members 0x5 are shifted left
                         // by one on the way out and become 0A.
                         const std::vector<KYGroupChange> changes{{2, {QStringLiteral("News"), 0x5}}};
                         return BuildSetIcomGroups(m, 3, changes, newCfg);
                     },
                     MT_SET_ICOM_GROUPS,
                     FromHex("00 03  04  4E 65 77 73 20 20 20 20 20 20 20 20  00 00 00 0A")});
        c.push_back(
            {"set groups wide",
             [wideCfg](CMessage& m) {
                 // Bit 31 has no intercom and falls off in the shift, so 0x80000001 goes out as 00
                 // 00 00 02. Twenty groups need three mask bytes, and 94 is 20 with the wide bit
                 // set.
                 const std::vector<KYGroupChange> changes{{0, {QStringLiteral("A"), 0x80000001}}};
                 return BuildSetIcomGroups(m, 20, changes, wideCfg);
             },
             MT_SET_ICOM_GROUPS,
             FromHex(
                 "00 94  01 00 00  00 41 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00 20"
                 "00 00 00 02")});

        // Clock.
        c.push_back({"set clock",
                     [](CMessage& m) {
                         // The year is sent as an offset from 1900, so 2024 is 124 or 7C, while
                         // month and day count from 1. The leap day checks that the date passes
                         // through without being shifted.
                         return BuildSetClock(
                             m, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::LocalTime));
                     },
                     MT_SET_CLOCK, FromHex("7C 02 1D 17 3B 3A")});
        c.push_back({"get clock",
                     NoData(BuildGetClock),
                     MT_GET_CLOCK,
                     {},
                     [](const CMessage&, const CMessage& r, QString& out) {
                         QDateTime t;
                         // 7D is 125 and gives 2025. The ISO text shows all six fields, so swapped
                         // bytes would show.
                         return ReadClockReply(r, t) && (out = t.toString(Qt::ISODate), true);
                     },
                     MT_GET_CLOCK,
                     FromHex("7D 0C 1F 00 00 01"),
                     "2025-12-31T00:00:01"});

        // Memory.
        c.push_back({"read memory", [](CMessage& m) { return BuildReadMemory(m, 1, 0x00012345); },
                     MT_READ_MEMORY, FromHex("00 01 00 01 23 45 FF"),
                     [](const CMessage& q, const CMessage& r, QString& out) {
                         // The reply is the bare window of 255 bytes. The address is taken from
                         // the request, which holds the unit, a 32 bit address and the window size
                         // FF.
                         KYMemoryWindow w;
                         return ReadMemoryReply(q, r, w) && (out = QStringLiteral("%1 %2 %3")
                                                                       .arg(w.Address, 0, 16)
                                                                       .arg(w.Bytes[0])
                                                                       .arg(w.Bytes[254]),
                                                             true);
                     },
                     MT_READ_MEMORY, MemoryPattern(), "12345 0 254"});
        c.push_back({"write memory",
                     [](CMessage& m) {
                         // Again each byte equals its offset, so the golden data shows which
                         // positions were picked.
                         std::array<unsigned char, kMemoryWindowSize> values{};
                         for (std::size_t i = 0; i < values.size(); ++i)
                             values[i] = static_cast<unsigned char>(i);
                         // The mask must have one mark for each byte of the window. 255 marks fill
                         // 32 bytes, and offset 254 is bit 6 of the last one, hence the 40. Only
                         // the marked bytes follow: 00, 09 and FE.
                         CBitArray changed(kMemoryWindowSize);
                         changed.SetBit(0, true);
                         changed.SetBit(9, true);
                         changed.SetBit(254, true);
                         return BuildWriteMemory(m, 0, 0x100, values, changed);
                     },
                     MT_WRITE_MEMORY,
                     FromHex("00 00 00 00 01 00 FF"
                             "01 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                             "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 40"
                             "00 09 FE")});

        // Device facts, console, search.
        c.push_back({"firmware version", [](CMessage& m) { return BuildGetFirmwareVersion(m), true; },
                     MT_GET_FIRMWARE_VERSION, FromHex("00 00"),
                     [](const CMessage&, const CMessage& r, QString& out) {
                         // The reader writes the text into out itself. The version has no length
                         // field or terminator, so any length is accepted. The byte E9 shows that
                         // letters outside ASCII survive.
                         return ReadFirmwareVersionReply(r, out);
                     },
                     MT_GET_FIRMWARE_VERSION, FromHex("56 31 2E 32 E9"), QStringLiteral("V1.2\u00E9"),
                     Lengths::Any});
        c.push_back({"partner address",
                     NoData(BuildGetPartnerAddress),
                     MT_GET_PARTNER_ADDRESS,
                     {},
                     [](const CMessage&, const CMessage& r, QString& out) {
                         std::uint32_t a = 0;
                         // Four bytes, high byte first, become one number in host order.
                         return ReadPartnerAddressReply(r, a) && (out = QString::number(a, 16), true);
                     },
                     MT_GET_PARTNER_ADDRESS,
                     FromHex("C0 A8 01 02"),
                     "c0a80102"});
        c.push_back({"com port range",
                     NoData(BuildGetComPortRange),
                     MT_GET_COM_PORT_RANGE,
                     {},
                     [](const CMessage&, const CMessage& r, QString& out) {
                         KYComPortRange range;
                         // The two bytes are the first port and the number of ports, not the last
                         // port.
                         return ReadComPortRangeReply(r, range) &&
                                (out = QStringLiteral("%1+%2").arg(range.First).arg(range.Count), true);
                     },
                     MT_GET_COM_PORT_RANGE,
                     FromHex("01 10"),
                     "1+16"});
        // The text is sent without a length or a terminator; the message length bounds it. The
        // reply keeps its CR and LF.
        c.push_back(
            {"command line", [](CMessage& m) { return BuildCommandLine(m, QStringLiteral("show ver")); },
             MT_COMMAND_LINE, FromHex("73 68 6F 77 20 76 65 72"),
             [](const CMessage&, const CMessage& r, QString& out) { return ReadCommandLineReply(r, out); },
             MT_COMMAND_LINE, FromHex("44 6F 6E 65 0D 0A"), "Done\r\n", Lengths::Any});
        c.push_back({"discover",
                     [](CMessage& m) { return BuildDiscover(m), true; },
                     MT_DISCOVER,
                     {},
                     [](const CMessage&, const CMessage& r, QString& out) {
                         KYDiscoverReply d;
                         // Printed in another order than sent: on the wire the total, 00 04, comes
                         // before the available connections, 00 03. The host name has a length
                         // byte, 05, so one byte more or less than it announces must be refused.
                         return ReadDiscoverReply(r, d) && (out = QStringLiteral("%1 %2 %3/%4 %5 %6")
                                                                      .arg(d.DeviceType)
                                                                      .arg(d.State)
                                                                      .arg(d.AvailableConnections)
                                                                      .arg(d.TotalConnections)
                                                                      .arg(d.PartnerAddress, 0, 16)
                                                                      .arg(d.HostName),
                                                            true);
                     },
                     MT_DISCOVER,
                     FromHex("01 00 00 04 00 03 C0 A8 00 02 05 6B 79 65 6D 75"),
                     "1 0 3/4 c0a80002 kyemu"});
        return c;
    }();
    return cases;
}

// The golden reply cut to n bytes, or extended with zero bytes to n.
CMessage Resized(const CMessage& reply, std::size_t n)
{
    QByteArray data = Bytes(reply.GetData());
    data.resize(static_cast<qsizetype>(n), '\0');
    // The type stays that of the golden reply, so a refusal can only be due to the length.
    return Reply(reply.GetType(), data);
}

// For an exact length it tries both neighbours; an empty golden reply has no shorter one, and 0 -
// 1 would wrap round. For a minimum it tries just one byte below it, 7 for a minimum of 8. Cases
// where any length is valid return an empty list, and the loop in messages() does nothing.
std::vector<std::size_t> RefusedLengths(const Case& c)
{
    const auto n = static_cast<std::size_t>(c.reply.size());
    switch (c.lengths) {
    case Lengths::Exact:
        return n > 0 ? std::vector<std::size_t>{n - 1, n + 1} : std::vector<std::size_t>{n + 1};
    case Lengths::AtLeast:
        return {static_cast<std::size_t>(c.minLength) - 1};
    case Lengths::Empty:
        return {1};
    case Lengths::Any:
        break;
    }
    return {};
}

// Builder calls with input a request cannot carry.
const std::vector<std::pair<const char*, Builder>>& BadBuilders()
{
    // Every entry must return false. The rows aim at one wrong value each, with the rest of the
    // call valid, so that the check being tested is the one that refuses.
    static const std::vector<std::pair<const char*, Builder>> builders = [] {
        const CKeyvaroConfig oldCfg = OldConfig();
        const CKeyvaroConfig newCfg = NewConfig();
        // These changes are fine in themselves. They go with a wrong size code, count or
        // configuration, so that the refusal cannot come from the change.
        const std::vector<KYNameChange> oneName{{0, QStringLiteral("A")}};
        const std::vector<KYIcomValueChange> oneValue{{0, 1}};
        const std::vector<KYGroupChange> oneGroup{{0, {QStringLiteral("G"), 1}}};
        // Trunk 3 lies before a block that starts at 4, and it is a valid choice in a block from
        // 0, where it is used to test a double entry.
        const KYTrunkDefChange defChange{3, TRUNKDEF_CHANGED_ENDS, {}};
        // Several rows sit right at a limit: intercoms run from 0 to 30, trunks from 0 to 4095 and
        // groups number at most 71. A start may be valid and the block still too long, as 4090 +
        // 10 = 4100 goes beyond 4096 trunks.
        return std::vector<std::pair<const char*, Builder>>{
            {"link control byte", [](CMessage& m) { return BuildLinkControl(m, 0x55, true); }},
            {"trunk defs count 0", [](CMessage& m) { return BuildGetTrunkDefs(m, 0, 0); }},
            {"trunk defs count 51", [](CMessage& m) { return BuildGetTrunkDefs(m, 0, 51); }},
            {"trunk defs start 4096", [](CMessage& m) { return BuildGetTrunkDefs(m, 4096, 1); }},
            {"trunk defs beyond 4096 trunks", [](CMessage& m) { return BuildGetTrunkDefs(m, 4090, 10); }},
            {"trunk status count 501", [](CMessage& m) { return BuildGetTrunkStatus(m, 0, 501); }},
            {"set trunk defs, change outside the block",
             [defChange](CMessage& m) { return BuildSetTrunkDefs(m, 4, 10, std::span(&defChange, 1)); }},
            {"set trunk defs, trunk twice",
             [defChange](CMessage& m) {
                 // The mask has one bit per trunk, so two changes to the same trunk cannot be
                 // expressed.
                 const std::vector<KYTrunkDefChange> twice{defChange, defChange};
                 return BuildSetTrunkDefs(m, 0, 10, twice);
             }},
            {"set trunk defs, nothing changed", [](CMessage& m) { return BuildSetTrunkDefs(m, 0, 10, {}); }},
            {"trunk mode 1", [](CMessage& m) { return BuildSetTrunkMode(m, 0, 1); }},
            {"inspect trunk 4096", [](CMessage& m) { return BuildGetTrunkInspect(m, 4096); }},
            {"summary index 256", [oldCfg](CMessage& m) { return BuildGetTrunkSummary(m, 256, oldCfg); }},
            {"intercom names 32", [newCfg](CMessage& m) { return BuildGetIntercomNames(m, 4, 32, newCfg); }},
            {"intercom names 6, old keyvaro",
             [oldCfg](CMessage& m) { return BuildGetIntercomNames(m, 6, 8, oldCfg); }},
            {"intercom names wide without unicode",
             [newCfg](CMessage& m) { return BuildGetIntercomNames(m, 16, 8, newCfg); }},
            {"names category 9",
             [](CMessage& m) {
                 // The inner braces are category code, start, size code and count, and the number
                 // before them is the intercom. Codes end at 8 for IFBSL, so 9 is unknown.
                 return BuildGetNames(m, {0, {9, 0, 1, 1}});
             }},
            {"names size code 5",
             [](CMessage& m) {
                 // Size codes end at 4, the wide form; without a known code there is no entry
                 // size.
                 return BuildGetNames(m, {0, {0, 0, 5, 1}});
             }},
            {"names past 1024",
             [](CMessage& m) {
                 // Start and count are valid one by one, but 1000 + 25 = 1025 goes one past the
                 // last name.
                 return BuildGetNames(m, {0, {0, 1000, 1, 25}});
             }},
            {"names of intercom 31",
             [](CMessage& m) {
                 return BuildGetNames(m, {31, {0, 0, 1, 1}});
             }},
            // The count travels in 10 bits: 1024 would go out as 0.
            {"names count 1024",
             [](CMessage& m) {
                 return BuildGetNames(m, {0, {0, 0, 1, 1024}});
             }},
            {"alphas UR, old keyvaro",
             [oldCfg](CMessage& m) { return BuildGetAlphas(m, 0, ASSIGN_UR, 0, oldCfg) != 0; }},
            {"alphas IFBSL without support",
             [oldCfg](CMessage& m) { return BuildGetAlphas(m, 0, ASSIGN_IFBSL, 0, oldCfg) != 0; }},
            {"alphas of intercom 31",
             [newCfg](CMessage& m) { return BuildGetAlphas(m, 31, ASSIGN_PP, 0, newCfg) != 0; }},
            {"set names 6, old keyvaro",
             [oldCfg, oneName](CMessage& m) { return BuildSetIntercomNames(m, 6, 8, oneName, oldCfg); }},
            {"set names, intercom beyond the count",
             [newCfg](CMessage& m) {
                 // Eight intercoms are numbered 0 to 7, so 8 has no bit in the one byte mask.
                 const std::vector<KYNameChange> change{{8, QStringLiteral("A")}};
                 return BuildSetIntercomNames(m, 4, 8, change, newCfg);
             }},
            {"icom baud 32 intercoms", [](CMessage& m) { return BuildGetIcomBaud(m, 32); }},
            {"icom port 0 intercoms", [](CMessage& m) { return BuildGetIcomPort(m, 0); }},
            {"set icom baud value 256",
             [](CMessage& m) {
                 // A value takes one byte, and 256 would go out as 0 if it were cut.
                 const std::vector<KYIcomValueChange> change{{0, 256}};
                 return BuildSetIcomBaud(m, 4, change);
             }},
            {"set icom port 32 intercoms",
             [oneValue](CMessage& m) { return BuildSetIcomPort(m, 32, oneValue); }},
            {"clear allocations 32", [](CMessage& m) { return BuildClearAllocations(m, 32); }},
            {"port status class 3", [](CMessage& m) { return BuildGetPortStatus(m, 3, 0, 1); }},
            {"port status class 0, two ports", [](CMessage& m) { return BuildGetPortStatus(m, 0, 0, 2); }},
            {"port errors past intercom 30", [](CMessage& m) { return BuildGetPortErrors(m, 1, 30, 2); }},
            {"clear port errors, standby port 1", [](CMessage& m) { return BuildClearPortErrors(m, 2, 1); }},
            {"icom status ext 31", [](CMessage& m) { return BuildGetIcomStatusExt(m, 31); }},
            {"groups 72", [newCfg](CMessage& m) { return BuildGetIcomGroups(m, 72, newCfg); }},
            {"set groups, group beyond the count",
             [newCfg, oneGroup](CMessage& m) {
                 // With three groups the last one is number 2.
                 const std::vector<KYGroupChange> change{{3, {QStringLiteral("G"), 1}}};
                 return BuildSetIcomGroups(m, 3, change, newCfg);
             }},
            {"set options 0 above 65535", [](CMessage& m) { return BuildSetOptions0(m, 65536, true); }},
            {"set options 0 negative", [](CMessage& m) { return BuildSetOptions0(m, -1, false); }},
            {"option block 4", [](CMessage& m) { return BuildGetOptionFlag(m, 4); }},
            {"set option block 0", [](CMessage& m) { return BuildSetOptionFlag(m, 0, true); }},
            {"read memory unit 2", [](CMessage& m) { return BuildReadMemory(m, 2, 0); }},
            {"write memory, marks of another size",
             [](CMessage& m) {
                 // The marks must match the window's 255 bytes; ten are too few to say which bytes
                 // to write.
                 const std::array<unsigned char, kMemoryWindowSize> values{};
                 return BuildWriteMemory(m, 0, 0, values, CBitArray(10));
             }},
            {"clock year 1899",
             [](CMessage& m) {
                 // The year travels in one byte counted from 1900: 1899 would be -1, and 2156 in
                 // the next row would be 256. The years 1900 to 2155 are what the byte can hold.
                 return BuildSetClock(m, QDateTime(QDate(1899, 12, 31), QTime(0, 0), Qt::LocalTime));
             }},
            {"clock year 2156",
             [](CMessage& m) {
                 return BuildSetClock(m, QDateTime(QDate(2156, 1, 1), QTime(0, 0), Qt::LocalTime));
             }},
            {"clock not valid", [](CMessage& m) { return BuildSetClock(m, QDateTime()); }},
            {"command line longer than a message",
             [](CMessage& m) { return BuildCommandLine(m, QString(2001, QLatin1Char('x'))); }},
        };
    }();
    return builders;
}

} // namespace

// Qt Test calls each slot that ends in _data first and then runs the slot of the same name once
// per row. The class has no members, so nothing is carried from one slot or row to the next.
class TestCatalogue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messages_data();
    void messages();
    void resourceReference_data();
    void resourceReference();
    void typeCodes();
    void nameEntries_data();
    void nameEntries();
    void nameSelector();
    void namesReplyLengths_data();
    void namesReplyLengths();
    void alphaBlocksStopAtTheIndexLimit_data();
    void alphaBlocksStopAtTheIndexLimit();
    void statusBlock();
    void capabilityForms_data();
    void capabilityForms();
    void wideGroupCountByte();
    void inspectionKeepsEightRequests();
    void summaryTypeMustMatchRequest();
    void trunkDefChangeMask();
    void snmpImage();
    void discoverSequence();
    void buildersRefuseBadInput_data();
    void buildersRefuseBadInput();
    void readersRefuseBadRequests_data();
    void readersRefuseBadRequests();
};

void TestCatalogue::messages_data()
{
    // A row holds just the position in Cases(), because a Case with its function objects is not a
    // type that Qt Test can store in a column without registering it.
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < Cases().size(); ++i)
        QTest::newRow(Cases()[i].name) << static_cast<int>(i);
}

void TestCatalogue::messages()
{
    // The steps build on each other: the request made here is the one handed to the reader. The Qt
    // macros return from the slot on failure, so the reader never sees a request that has the
    // wrong bytes.
    QFETCH(int, index);
    const Case& c = Cases()[static_cast<std::size_t>(index)];

    CMessage request;
    QVERIFY(c.build(request));
    QCOMPARE(request.GetType(), c.type);
    // Compared as hex text, so that a failure prints the bytes in a form that can be held against
    // the table.
    QCOMPARE(Bytes(request.GetData()).toHex(' '), c.request.toHex(' '));
    if (!c.read)
        return;

    // From here on the reader is tested, first with the golden reply and then with replies that
    // differ from it in one respect.
    const CMessage reply = Reply(c.replyType, c.reply);
    QString out;
    QVERIFY(c.read(request, reply, out));
    QCOMPARE(out, c.expected);

    // The request is unchanged and each reply is cut or padded to a length the case forbids. The
    // text goes to a throw-away string, as only the refusal counts.
    for (const std::size_t n : RefusedLengths(c)) {
        QString ignored;
        QVERIFY2(!c.read(request, Resized(reply, n), ignored),
                 qPrintable(QStringLiteral("length %1").arg(n)));
    }
    QString ignored;
    // Flipping one bit gives a type that is sure to differ from the right one while the data stays
    // valid, so the reader has to look at the type itself.
    QVERIFY2(!c.read(request, Reply(c.replyType ^ 0x200, c.reply), ignored), "reply of another type");
}

void TestCatalogue::resourceReference_data()
{
    QTest::addColumn<int>("intercom");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("wire");

    // Byte 0 is the intercom. Byte 1 holds the type code in its upper half and the top four bits
    // of the index in its lower half, and byte 2 the rest: type 1 with index 0x123 is 11 23.
    QTest::newRow("PL") << 3 << int(ASSIGN_PL) << 0x123 << FromHex("03 11 23");
    QTest::newRow("UR") << 30 << int(ASSIGN_UR) << 0xFFF << FromHex("1E 6F FF");
    // Type 7 goes out as code 8, since code 7 is taken by the intercom names.
    QTest::newRow("IFBSL travels as code 8") << 30 << int(ASSIGN_IFBSL) << 5 << FromHex("1E 80 05");
    QTest::newRow("none") << 0xFF << int(CAssign::NO_TYPE) << 0xFFF << FromHex("FF FF FF");
    QTest::newRow("type 0xFF travels as code 15") << 2 << 0xFF << 7 << FromHex("02 F0 07");
    // 0x1234 is reduced to 0x234. If it were not masked, the 1 would land in the type half and
    // turn type 0 into type 1.
    QTest::newRow("index beyond 12 bits is cut, not spilled into the type")
        << 1 << 0 << 0x1234 << FromHex("01 02 34");
}

void TestCatalogue::resourceReference()
{
    QFETCH(int, intercom);
    QFETCH(int, type);
    QFETCH(int, index);
    QFETCH(QByteArray, wire);

    std::array<unsigned char, kResRefSize> bytes{};
    // The casts go through the same narrow types as the program's references, so 0xFF arrives as a
    // type of 255.
    WriteResourceRef(bytes, CAssign(static_cast<std::uint8_t>(intercom), static_cast<std::uint8_t>(type),
                                    static_cast<std::uint16_t>(index)));
    QCOMPARE(Bytes(bytes).toHex(' '), wire.toHex(' '));

    const CAssign back = ReadResourceRef(std::span<const unsigned char, kResRefSize>(bytes));
    QCOMPARE(back.GetIntercom(), intercom);
    // A type without a code of its own does not survive the trip: 0xFF is written as 15 and read
    // back as kRefTypeNone. The known types come back as they were.
    QCOMPARE(back.GetType(), type < CAssign::NUM_TYPES ? type : int(kRefTypeNone));
    QCOMPARE(back.GetIndex(), index & 0xFFF);
}

void TestCatalogue::typeCodes()
{
    // The position is the wire code and the value the category. Codes 7 and 9 to 15 have none, and
    // 8 leads to 7.
    const int categories[16] = {0, 1, 2, 3, 4, 5, 6, -1, 7, -1, -1, -1, -1, -1, -1, -1};
    for (int code = 0; code < 16; ++code) {
        QCOMPARE(AlphaTypeToCategory(code), categories[code]);
        // The code sits in the upper half of the second byte, so code 8 gives 80. Intercom 9 and
        // index 1 are fixed, to check that an unknown code spoils neither of them.
        const std::array<unsigned char, kResRefSize> wire{9, static_cast<unsigned char>(code << 4), 0x01};
        const CAssign ref = ReadResourceRef(std::span<const unsigned char, kResRefSize>(wire));
        // The two functions report an unknown code differently: AlphaTypeToCategory() says -1, a
        // reference gets kRefTypeNone.
        QCOMPARE(ref.GetType(), categories[code] < 0 ? int(kRefTypeNone) : categories[code]);
        QCOMPARE(ref.GetIntercom(), 9);
        QCOMPARE(ref.GetIndex(), 1);
    }
    // Just outside the sixteen codes on either side; both must give -1.
    QCOMPARE(AlphaTypeToCategory(-1), -1);
    QCOMPARE(AlphaTypeToCategory(16), -1);

    // The way back, by type. The loop runs to NUM_TYPES, so a new type needs an entry here or the
    // loop reads past the array.
    const int codes[] = {0, 1, 2, 3, 4, 5, 6, 8};
    for (int type = 0; type < CAssign::NUM_TYPES; ++type)
        QCOMPARE(CategoryToTypeCode(type), codes[type]);
    // None of these is a type. 8 is listed because it is a valid code on the wire and must not be
    // taken for a type.
    for (const int type : {8, 0x0F, 0xFF, -1})
        QCOMPARE(CategoryToTypeCode(type), kTypeCodeNone);
}

void TestCatalogue::nameEntries_data()
{
    QTest::addColumn<int>("sizeCode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("readBack");

    // One character outside the basic plane, which takes two UTF-16 units in a wide name.
    const QString smile = QString::fromUcs4(U"\U0001F600");
    QTest::newRow("4, padded") << int(NAMESIZE_4) << QStringLiteral("AB") << FromHex("41 42 20 20") << "AB  ";
    QTest::newRow("old 4, cut") << int(NAMESIZE_OLD4) << QStringLiteral("ABCDEF") << FromHex("41 42 43 44")
                                << "ABCD";
    // A name of blanks counts as no name, and zeros say so on the wire. Read back, zeros and
    // blanks give the same padded string.
    QTest::newRow("6, blanks go as zeros")
        << int(NAMESIZE_6) << QStringLiteral("   ") << FromHex("00 00 00 00 00 00") << "      ";
    QTest::newRow("8, empty goes as zeros")
        << int(NAMESIZE_8) << QString() << FromHex("00 00 00 00 00 00 00 00") << "        ";
    // The euro sign is 80 in Windows-1252 and has no place in Latin-1, so this row tells the two
    // encodings apart.
    QTest::newRow("8, code page") << int(NAMESIZE_8) << QStringLiteral("\u20AC5")
                                  << FromHex("80 35 20 20 20 20 20 20") << QStringLiteral("\u20AC5      ");
    // Only a name that is all blank turns into zeros; one blank in front of a letter is sent as it
    // is.
    QTest::newRow("wide, leading blank kept")
        << int(NAMESIZE_WIDE) << QStringLiteral(" A")
        << FromHex("00 20 00 41 00 20 00 20 00 20 00 20 00 20 00 20") << QStringLiteral(" A      ");
    // Six letters and a pair make eight units, exactly the width of the entry.
    QTest::newRow("wide, pair that fits")
        << int(NAMESIZE_WIDE) << QStringLiteral("ABCDEF") + smile
        << FromHex("00 41 00 42 00 43 00 44 00 45 00 46 D8 3D DE 00") << QStringLiteral("ABCDEF") + smile;
    // Seven letters leave room for one unit. Half a pair would be no character, so the pair is
    // dropped and a blank fills the place.
    QTest::newRow("wide, pair that does not fit is not split")
        << int(NAMESIZE_WIDE) << QStringLiteral("ABCDEFG") + smile
        << FromHex("00 41 00 42 00 43 00 44 00 45 00 46 00 47 00 20") << QStringLiteral("ABCDEFG ");
}

void TestCatalogue::nameEntries()
{
    QFETCH(int, sizeCode);
    QFETCH(QString, name);
    QFETCH(QByteArray, wire);
    QFETCH(QString, readBack);

    // Filled with 55 beforehand, so that a byte the writer leaves alone shows up in the comparison
    // instead of passing for a zero.
    QByteArray entry(static_cast<qsizetype>(NameEntrySize(sizeCode)), '\x55');
    WriteNameEntry(
        std::span(reinterpret_cast<unsigned char*>(entry.data()), static_cast<std::size_t>(entry.size())),
        name, sizeCode);
    QCOMPARE(entry.toHex(' '), wire.toHex(' '));
    // Reads the golden bytes, not the entry just written, so that two errors that cancel each
    // other out cannot hide.
    QCOMPARE(ReadNameEntry(Span(wire), sizeCode), readBack);
}

void TestCatalogue::nameSelector()
{
    // Received entries: a NUL inside an 8-bit name ends it; a wide name cut after a high surrogate
    // loses the half character.
    QCOMPARE(ReadNameEntry(Span(FromHex("41 00 42 43 44 45")), NAMESIZE_6), QStringLiteral("A     "));
    QCOMPARE(ReadNameEntry(Span(FromHex("00 41 00 42 00 43 00 44 00 45 00 46 00 47 D8 3D")), NAMESIZE_WIDE),
             QStringLiteral("ABCDEFG "));
    // Three bytes for a four byte entry give an empty string, not a padded one.
    QCOMPARE(ReadNameEntry(Span(FromHex("41 42 43")), NAMESIZE_4), QString());

    // Bits 11-10 are ignored when read.
    const auto wire = FromHex("8C 05 3F FF");
    const KYNameSelector sel =
        ReadNameSelector(std::span<const unsigned char, kNameSelectorSize>(Span(wire)));
    QCOMPARE(sel, (KYNameSelector{8, 5, 3, 1023}));
    std::array<unsigned char, kNameSelectorSize> out{};
    WriteNameSelector(out, sel);
    // Writing leaves the two spare bits at zero, so 8C becomes 80 and 3F becomes 33: the received
    // bytes are not reproduced exactly.
    QCOMPARE(Bytes(out).toHex(' '), FromHex("80 05 33 FF").toHex(' '));
}

void TestCatalogue::namesReplyLengths_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("ends");

    // The number of entries must be the total less the start, no lower than 0 and no higher than
    // the count asked for. A block ends the selection when start plus count reaches the total.
    QTest::newRow("total 0, no entries") << 0 << 128 << 0 << 0 << true << true;
    QTest::newRow("total 0 with an entry") << 0 << 128 << 0 << 1 << false << false;
    QTest::newRow("total 3 of 128") << 0 << 128 << 3 << 3 << true << true;
    QTest::newRow("total 3, only 2 sent") << 0 << 128 << 3 << 2 << false << false;
    // The start lies behind what is held: 100 - 128 is below 0, so no entries are due and the
    // selection is at its end.
    QTest::newRow("total below the start") << 128 << 128 << 100 << 0 << true << true;
    // 129 names are held and 128 fit, so the block is full and one more has to be fetched.
    QTest::newRow("block full, more held") << 0 << 128 << 129 << 128 << true << false;
    QTest::newRow("block full, one more entry than asked") << 0 << 128 << 200 << 129 << false << false;
    // 128 + 128 = 256 meets the total exactly, so no further request is needed.
    QTest::newRow("block reaches the total") << 128 << 128 << 256 << 128 << true << true;
}

void TestCatalogue::namesReplyLengths()
{
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(int, total);
    QFETCH(int, entries);
    QFETCH(bool, accepted);
    QFETCH(bool, ends);

    CMessage request;
    // Intercom 4 and the category SL are checked again below, to show that the reader carries them
    // over from the request.
    QVERIFY(BuildGetNames(request, {4, {ASSIGN_SL, start, NAMESIZE_4, count}}));
    QByteArray data;
    data.append(static_cast<char>(total >> 8)).append(static_cast<char>(total & 0xFF));
    // Four bytes per entry, to match NAMESIZE_4 in the request.
    data.append(QByteArray(entries * 4, 'n'));
    KYNamesReply reply;
    QCOMPARE(ReadNamesReply(request, Reply(MT_GET_NAMES, data), reply), accepted);
    // After a refusal the contents of reply are not looked at, as nothing is promised about them.
    if (accepted) {
        QCOMPARE(reply.Names.size(), entries);
        QCOMPARE(reply.Total, total);
        QCOMPARE(reply.EndsSelection(), ends);
        QCOMPARE(reply.AlphaCategory(), int(ASSIGN_SL));
        QCOMPARE(reply.Request.Intercom, 4);
    }
}

void TestCatalogue::alphaBlocksStopAtTheIndexLimit_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QByteArray>("selector");

    // Indexes end at 1024, so a block is the smaller of the normal block size and what remains:
    // 1024 - 896 = 128 here. In the selector 33 80 is category 3 with start 0x380.
    QTest::newRow("last full block") << false << 896 << 128 << FromHex("33 80 30 80");
    QTest::newRow("last wide block") << true << 960 << 64 << FromHex("33 C0 40 40");
    // 1024 - 1000 leaves 24, or 0x18. A full block would run past the index limit, which
    // BuildGetNames() refuses.
    QTest::newRow("block cut at the limit") << false << 1000 << 24 << FromHex("33 E8 30 18");
    // A result of 0 tells a caller that steps through the blocks to stop.
    QTest::newRow("at the limit: nothing") << false << 1024 << 0 << QByteArray();
    QTest::newRow("beyond the limit: nothing") << true << 1088 << 0 << QByteArray();
}

void TestCatalogue::alphaBlocksStopAtTheIndexLimit()
{
    QFETCH(bool, wide);
    QFETCH(int, start);
    QFETCH(int, asked);
    QFETCH(QByteArray, selector);

    // Starts out as another kind of message, so that a builder which touches it although there is
    // nothing to ask is found out.
    CMessage message(MT_GET_LOGGING);
    QCOMPARE(BuildGetAlphas(message, 6, ASSIGN_SL, start, wide ? WideConfig() : NewConfig()), asked);
    if (asked == 0) {
        // With nothing to ask for, type and data must be as they were.
        QCOMPARE(message.GetType(), MT_GET_LOGGING);
        QCOMPARE(message.GetDataLength(), 0u);
        return;
    }
    QCOMPARE(message.GetType(), MT_GET_NAMES);
    QCOMPARE(Bytes(message.GetData()).toHex(' '), (FromHex("06") + selector).toHex(' '));
    KYNamesRequest parsed;
    // Parsing the request again shows that the selector holds the numbers in the fields where a
    // reader looks for them.
    QVERIFY(ReadGetNamesRequest(message, parsed));
    QCOMPARE(parsed.Selector.Start, start);
    QCOMPARE(parsed.Selector.Count, asked);
}

void TestCatalogue::statusBlock()
{
    const QByteArray block = FromHex(kStatusBlock);
    const KYStatusBlock decoded = KYStatusBlock::Decode(Span(block));
    // The golden flags 5D include the changed setup and not the waiting log, so one flag is tested
    // each way.
    QVERIFY(decoded.Valid);
    QVERIFY(decoded.HasFlag(KYStatusBlock::SETUP_CHANGED));
    QVERIFY(!decoded.HasFlag(KYStatusBlock::LOG_WAITING));
    // The block keeps its raw bytes, the ones without a field included, because the configuration
    // record is filled from them.
    QCOMPARE(Bytes(decoded.Bytes), block);

    // The raw block feeds the configuration record.
    CKeyvaroConfig config;
    QVERIFY(config.SetFromReply(decoded.Bytes));
    QCOMPARE(config.GetNumTrunks(), std::uint16_t(999));
    // The record reports 8 function types where the block itself carries 6, so the two numbers are
    // not interchangeable.
    QCOMPARE(config.GetNumFnTypes(), std::uint16_t(8));

    // None, one too few and one too many. For 27 the block is taken whole and a zero byte is
    // added, since left() cannot give more than the 26 there are.
    for (const int n : {0, 25, 27}) {
        const KYStatusBlock missing =
            KYStatusBlock::Decode(Span(block.left(n) + QByteArray(n > 26 ? 1 : 0, '\0')));
        QVERIFY(!missing.Valid);
        // A block of the wrong length is not decoded in part: every field checked and the raw
        // bytes must be zero.
        QCOMPARE(missing.Flags, std::uint8_t(0));
        QCOMPARE(missing.NumTrunks, std::uint16_t(0));
        QCOMPARE(missing.Capabilities, 0u);
        QCOMPARE(Bytes(missing.Bytes), QByteArray(26, '\0'));
    }

    // A UDP link-control reply must be the poll byte and one whole block.
    KYStatusBlock out;
    // Three ways to miss the form: another leading byte, the byte without a block, and the block
    // without the byte.
    QVERIFY(!ReadLinkControlUdpReply(Reply(MT_LINK_CONTROL_UDP, FromHex("1A") + block), out));
    QVERIFY(!ReadLinkControlUdpReply(Reply(MT_LINK_CONTROL_UDP, FromHex("9E")), out));
    QVERIFY(!ReadLinkControlUdpReply(Reply(MT_LINK_CONTROL_UDP, block), out));
    // After three refusals the caller's block must still not pass for valid.
    QVERIFY(!out.Valid);

    CMessage poll;
    // The same message object is rebuilt each time. A poll must be known by its byte in both the
    // serial and the UDP form, and a disconnect must not be mistaken for one.
    QVERIFY(BuildLinkControl(poll, LINK_POLL, true));
    QVERIFY(IsPollRequest(poll));
    QVERIFY(BuildLinkControl(poll, LINK_POLL, false));
    QVERIFY(IsPollRequest(poll));
    QVERIFY(BuildLinkControl(poll, LINK_DISCONNECT, false));
    QVERIFY(!IsPollRequest(poll));
}

void TestCatalogue::capabilityForms_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("caps");
    QTest::addColumn<int>("alphaSize");
    QTest::addColumn<bool>("inSeconds");
    QTest::addColumn<QString>("forms");

    // forms: summary type, status ext, options 0 ext, clock type, name size codes 4/6/8/16,
    // categories 6 and 7, alpha size code and block, group count byte for 20 groups.
    QTest::newRow("none") << 0 << 0 << 4 << true << "34 0 0 17 0/-1/-1/-1 0 0 0/128 14";
    QTest::newRow("trunk supervision") << 0x04 << 0 << 4 << false << "34 0 0 37 0/-1/-1/-1 0 0 0/128 14";
    QTest::newRow("enhanced status") << 0x08 << 0 << 4 << false << "34 1 0 17 0/-1/-1/-1 0 0 0/128 14";
    // The new Keyvaro flag brings the extended summary, the longer names and category 6. Alpha
    // size 6 gives size code 2.
    QTest::newRow("new keyvaro, alpha size 6")
        << 0x10 << 0 << 6 << false << "57 0 0 17 1/2/3/-1 1 0 2/128 14";
    // Size 16 is a wide size and needs Unicode support, so there is no code for it and the result
    // is -1. The block size is still the normal 128.
    QTest::newRow("new keyvaro, alpha size 16, no unicode")
        << 0x10 << 0 << 16 << false << "57 0 0 17 1/2/3/-1 1 0 -1/128 14";
    // The two flags act apart: the group count byte already has its wide bit (94), while names
    // stay with the old code 0, as they need both flags.
    QTest::newRow("unicode without new keyvaro")
        << 0x40 << 0 << 16 << false << "34 0 0 17 0/-1/-1/-1 0 0 0/128 94";
    // With both flags size 16 gets code 4, and a block holds 64 alphas instead of 128 because the
    // entries are twice as long.
    QTest::newRow("unicode") << 0x50 << 0 << 16 << false << "57 0 0 17 1/2/3/4 1 0 4/64 94";
    QTest::newRow("IFBSL") << 0 << 0x1000000 << 4 << false << "34 0 0 17 0/-1/-1/-1 0 1 0/128 14";
    QTest::newRow("seconds capability, setting off")
        << 0 << 0x2000000 << 4 << false << "34 0 0 17 0/-1/-1/-1 0 0 0/128 14";
    QTest::newRow("seconds capability, setting on")
        << 0 << 0x2000000 << 4 << true << "34 0 1 17 0/-1/-1/-1 0 0 0/128 14";
}

void TestCatalogue::capabilityForms()
{
    QFETCH(int, flags);
    QFETCH(int, caps);
    QFETCH(int, alphaSize);
    QFETCH(bool, inSeconds);
    QFETCH(QString, forms);

    CKeyvaroConfig config;
    config.SetFlags(static_cast<std::uint16_t>(flags));
    config.SetCapabilities(static_cast<std::uint32_t>(caps));
    config.SetAlphaSize(alphaSize);
    const int sizeCode = AlphaSizeCode(config);
    CMessage groups;
    // The only way to see the count byte is to build a request for groups; it is the second byte
    // of the data.
    QVERIFY(BuildGetIcomGroups(groups, 20, config));
    // One line for all the answers, so that a failing row shows at a glance which of them changed.
    // The booleans print as 0 or 1.
    const QString actual = QStringLiteral("%1 %2 %3 %4 %5/%6/%7/%8 %9 %10 %11/%12 %13")
                               .arg(TrunkSummaryType(config))
                               .arg(UsesIntercomStatusExt(config))
                               .arg(UsesOptions0Ext(config, inSeconds))
                               .arg(ClockRequestType(config))
                               .arg(NameSizeCodeFor(4, config))
                               .arg(NameSizeCodeFor(6, config))
                               .arg(NameSizeCodeFor(8, config))
                               .arg(NameSizeCodeFor(16, config))
                               .arg(IsAlphaCategoryEnabled(ASSIGN_UR, config))
                               .arg(IsAlphaCategoryEnabled(ASSIGN_IFBSL, config))
                               .arg(sizeCode)
                               .arg(AlphaBlockSize(sizeCode))
                               .arg(groups.GetData()[1], 2, 16, QLatin1Char('0'));
    QCOMPARE(actual, forms);
    QCOMPARE(HasTrunkSupervision(config), (flags & 0x04) != 0);
    // The basic categories are open to every configuration, the oldest included.
    for (int category = ASSIGN_PP; category <= ASSIGN_ISO; ++category)
        QVERIFY(IsAlphaCategoryEnabled(category, config));
    // 8 is the wire code of IFBSL and not a category, so it is refused even when IFBSL is
    // supported.
    QVERIFY(!IsAlphaCategoryEnabled(8, config));
    // Takes the raw flags byte, not a configuration, and depends on the new Keyvaro bit alone.
    QCOMPARE(AsksComPortRange(static_cast<std::uint8_t>(flags)), (flags & 0x10) != 0);
}

void TestCatalogue::wideGroupCountByte()
{
    CMessage request;
    QVERIFY(BuildGetIcomGroups(request, 20, WideConfig()));
    // 94 is 20 with the top bit set. A reader that took the byte as a plain number would expect
    // 148 groups.
    QCOMPARE(Bytes(request.GetData()).toHex(' '), FromHex("00 94").toHex(' '));
    KYGroupsReply reply;
    // 20 groups of 24 + 4 bytes. The 320 bytes tried below would fit 20 narrow groups of 16 bytes,
    // so the reader must look at the wide bit.
    QVERIFY(ReadIcomGroupsReply(request, Reply(MT_GET_ICOM_GROUPS, QByteArray(560, '\0')), reply));
    QCOMPARE(reply.Groups.size(), std::size_t(20));
    QCOMPARE(reply.Groups[19].Name, QString(12, QLatin1Char(' ')));
    QVERIFY(!ReadIcomGroupsReply(request, Reply(MT_GET_ICOM_GROUPS, QByteArray(320, '\0')), reply));

    // The most groups that fit one frame.
    QVERIFY(BuildGetIcomGroups(request, CKeyvaroConfig::MAX_GROUPS, WideConfig()));
    // 71 groups of 28 bytes come to 1988.
    QVERIFY(ReadIcomGroupsReply(request, Reply(MT_GET_ICOM_GROUPS, QByteArray(71 * 28, '\0')), reply));
    std::vector<KYGroupChange> all;
    // Every group is changed, which makes the set message as long as it can get.
    for (int g = 0; g < CKeyvaroConfig::MAX_GROUPS; ++g)
        all.push_back({g, {QStringLiteral("G%1").arg(g), 1}});
    QVERIFY(BuildSetIcomGroups(request, CKeyvaroConfig::MAX_GROUPS, all, WideConfig()));
    // Two count bytes, nine mask bytes for 71 groups and the entries: 1999 bytes in all.
    QCOMPARE(request.GetDataLength(), 2u + 9u + 71u * 28u);
}

void TestCatalogue::inspectionKeepsEightRequests()
{
    CMessage request;
    QVERIFY(BuildGetTrunkInspect(request, 7));
    // No cascade (-5 counts as none), ten requests at the first end, none at the last.
    QByteArray data = FromHex("01 00 02  03 10 04  FF FB  0A");
    // Request number i has intercom and index i, the byte ii and the byte 0i, so any slot can be
    // recognised: number 7 reads 07 00 07 77 07.
    for (int i = 0; i < 10; ++i)
        data += QByteArray::fromHex(QStringLiteral("0%1 00 0%1 %1%1 0%1").arg(i).toLatin1().replace(' ', ""));
    data += FromHex("00");

    CInspect inspect;
    QVERIFY(ReadTrunkInspectReply(request, Reply(MT_GET_TRUNK_INSPECT, data), inspect));
    QCOMPARE(inspect.EndA.Trunk, 7);
    // FF FB is -5 as a signed number. The reader turns any negative trunk into -1 and does not
    // expect the second end's six bytes.
    QCOMPARE(inspect.EndB.Trunk, -1);
    // The reply announces ten, but the record has room for eight, so the last two are skipped
    // over.
    QCOMPARE(inspect.EndA.RequestCount, 8);
    QCOMPARE(inspect.EndA.Requests[7], CAssign(7, ASSIGN_PP, 7));
    QCOMPARE(inspect.GetRequestT(7, true), std::uint8_t(0x77));
    QCOMPARE(inspect.GetRequestL(7, true), std::uint8_t(0x07));
    QCOMPARE(inspect.EndB.RequestCount, 0);
    // Without a cascade the second end has an empty reference, not zeros, which would name a real
    // resource.
    QCOMPARE(inspect.EndB.From, CAssign());

    // The ninth and tenth requests still count towards the length.
    QVERIFY(
        !ReadTrunkInspectReply(request, Reply(MT_GET_TRUNK_INSPECT, data.left(data.size() - 6)), inspect));
    QVERIFY(!ReadTrunkInspectReply(request, Reply(MT_GET_TRUNK_INSPECT, data + FromHex("00")), inspect));
    // A count that runs past the data.
    QVERIFY(!ReadTrunkInspectReply(
        request, Reply(MT_GET_TRUNK_INSPECT, FromHex("01 00 02  03 10 04  FF FF  00  01")), inspect));
}

void TestCatalogue::summaryTypeMustMatchRequest()
{
    CMessage request;
    QVERIFY(BuildGetTrunkSummary(request, 0, OldConfig()));
    KYSummaryReply reply;
    // The data would be right for the extended form; the type does not fit the short request.
    QVERIFY(!ReadTrunkSummaryReply(request, Reply(MT_GET_TRUNK_SUMMARY_EXT, QByteArray(248, '\0')), reply));
    // Now the type fits and the length does not: the short form has 186 bytes.
    QVERIFY(!ReadTrunkSummaryReply(request, Reply(MT_GET_TRUNK_SUMMARY, QByteArray(248, '\0')), reply));
    QVERIFY(BuildGetTrunkSummary(request, 0, NewConfig()));
    // The same the other way round, before the one reply that fits the extended request in both
    // respects.
    QVERIFY(!ReadTrunkSummaryReply(request, Reply(MT_GET_TRUNK_SUMMARY_EXT, QByteArray(186, '\0')), reply));
    QVERIFY(ReadTrunkSummaryReply(request, Reply(MT_GET_TRUNK_SUMMARY_EXT, QByteArray(248, '\0')), reply));
}

void TestCatalogue::trunkDefChangeMask()
{
    QCOMPARE(TrunkDefChangeMask(0), std::uint8_t(0));
    // Both ends share one bit, so a change to either sends the pair. OBJF_MODIFIED in the next row
    // is no part of the definition and adds nothing.
    QCOMPARE(TrunkDefChangeMask(CTrunk::MOD_END1), TRUNKDEF_CHANGED_ENDS);
    QCOMPARE(TrunkDefChangeMask(CTrunk::MOD_END2 | OBJF_MODIFIED), TRUNKDEF_CHANGED_ENDS);
    QCOMPARE(TrunkDefChangeMask(CTrunk::MOD_CASCADABLE), TRUNKDEF_CHANGED_CASCADABLE);
    // The fixed flag and the two fixed references also share a bit.
    QCOMPARE(TrunkDefChangeMask(CTrunk::MOD_FIXED), TRUNKDEF_CHANGED_FIXED);
    QCOMPARE(TrunkDefChangeMask(CTrunk::MOD_FIXED_ASSIGN1), TRUNKDEF_CHANGED_FIXED);
    QCOMPARE(TrunkDefChangeMask(CTrunk::MOD_FIXED_ASSIGN2), TRUNKDEF_CHANGED_FIXED);
    QCOMPARE(TrunkDefChangeMask(CTrunk::MOD_ALL), std::uint8_t(0x07));

    CTrunk trunk;
    // The first argument picks the end: true for the first, false for the second. Both calls with
    // a final true leave a change mark.
    trunk.SetEnd(true, CAssign(1, ASSIGN_PL, 2), true);
    trunk.SetFixedAssignment(false, CAssign(3, ASSIGN_IFBSL, 4), true);
    // Any value other than zero makes the trunk cascadable. As called here it leaves no change
    // mark, which the last check relies on.
    trunk.SetCascadable(5);
    const KYTrunkDef def = TrunkDefOf(trunk);
    // The references that were not set must be empty ones, not zeros.
    QCOMPARE(def, (KYTrunkDef{CAssign(1, ASSIGN_PL, 2), CAssign(), CAssign(), CAssign(3, ASSIGN_IFBSL, 4),
                              false, true}));
    // Ends and fixed only: the definition holds the new cascadable value, but the mask does not
    // report it.
    QCOMPARE(TrunkDefChangeMask(trunk.GetFlags()),
             std::uint8_t(TRUNKDEF_CHANGED_ENDS | TRUNKDEF_CHANGED_FIXED));
}

void TestCatalogue::snmpImage()
{
    CSNMPConfig config;
    config.SetName(QStringLiteral("Keyvaro"), true);
    config.AddValidHost(0xC0A80001, true);

    CMessage request;
    BuildSetSNMPConfig(request, config);
    QCOMPARE(request.GetType(), MT_SET_SNMP_CONFIG);
    // The image has a fixed size, however little of it is filled.
    QCOMPARE(request.GetDataLength(), std::uint32_t(kSNMPImageSize));
    QVERIFY(config.IsModified()); // the marks stay until the send succeeded
    // The name begins the image and ends with a zero byte.
    QCOMPARE(Bytes(request.GetData()).left(8), QByteArray("Keyvaro\0", 8));
    // The host list lies at offset 984, each address with its high byte first.
    QCOMPARE(Bytes(request.GetData()).mid(984, 4).toHex(), QByteArray("c0a80001"));

    // Reuses the message that held the image, so the empty length proves that the builder clears
    // old data.
    BuildGetSNMPConfig(request);
    QCOMPARE(request.GetType(), MT_GET_SNMP_CONFIG);
    QCOMPARE(request.GetDataLength(), 0u);

    CMessage image(MT_SET_SNMP_CONFIG);
    BuildSetSNMPConfig(image, config);
    CSNMPConfig read;
    // The image made for setting is accepted as the answer to a get, so both directions share one
    // layout.
    QVERIFY(ReadSNMPConfigReply(Reply(MT_GET_SNMP_CONFIG, Bytes(image.GetData())), read, false));
    QCOMPARE(read.GetName(), QStringLiteral("Keyvaro"));
    QCOMPARE(read.GetValidHost(0), 0xC0A80001u);
    // What was read from the unit is not a change by the user, so it must not be marked for
    // sending.
    QVERIFY(!read.IsModified());

    // A broken CRC, a short and a long image are refused and change nothing.
    QByteArray bad = Bytes(image.GetData());
    // The byte lies behind the name's terminator, so no field looks wrong and only the checksum
    // can tell.
    bad[10] = 'x';
    QVERIFY(!ReadSNMPConfigReply(Reply(MT_GET_SNMP_CONFIG, bad), read, false));
    QVERIFY(!ReadSNMPConfigReply(Reply(MT_GET_SNMP_CONFIG, Bytes(image.GetData()).left(1005)), read, false));
    QVERIFY(!ReadSNMPConfigReply(Reply(MT_GET_SNMP_CONFIG, Bytes(image.GetData()) + '\0'), read, false));
    // The data is good, but the type is that of the set message.
    QVERIFY(!ReadSNMPConfigReply(Reply(MT_SET_SNMP_CONFIG, Bytes(image.GetData())), read, false));
    // Each of the four refusals was given the same object, so the name shows that none of them
    // wrote to it.
    QCOMPARE(read.GetName(), QStringLiteral("Keyvaro"));
}

void TestCatalogue::discoverSequence()
{
    // Starts with another type and sequence number 7, to show that the builder replaces both.
    CMessage request(MT_STATUS, 7);
    BuildDiscover(request);
    QCOMPARE(request.GetType(), MT_DISCOVER);
    // A discover message always carries 55 here, whatever number the message had before.
    QCOMPARE(request.GetSequence(), 55u);
    QCOMPARE(request.GetDataLength(), 0u);
}

void TestCatalogue::buildersRefuseBadInput_data()
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < BadBuilders().size(); ++i)
        QTest::newRow(BadBuilders()[i].first) << static_cast<int>(i);
}

void TestCatalogue::buildersRefuseBadInput()
{
    QFETCH(int, index);
    // The message starts with a known type and no data. A builder must check its input before it
    // writes, so both must be unchanged after a refusal.
    CMessage message(MT_GET_LOGGING);
    QVERIFY(!BadBuilders()[static_cast<std::size_t>(index)].second(message));
    QCOMPARE(message.GetType(), MT_GET_LOGGING);
    QCOMPARE(message.GetDataLength(), 0u);
}

void TestCatalogue::readersRefuseBadRequests_data()
{
    QTest::addColumn<std::uint32_t>("type");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");

    // In most rows the reply has just the length the bad request would call for, so a reader that
    // does not check the request would accept it. Here 13 bytes are one definition.
    QTest::newRow("trunk defs request of 3 bytes")
        << MT_GET_TRUNK_DEFS << FromHex("00 00 01") << QByteArray(13, '\0');
    QTest::newRow("trunk defs request for 0 trunks")
        << MT_GET_TRUNK_DEFS << FromHex("00 00 00 00") << QByteArray();
    // 3C is 60, and 60 * 13 bytes are supplied. The number of trunks per message is limited, and
    // the reader has to hold to that limit too.
    QTest::newRow("trunk defs request for 60 trunks")
        << MT_GET_TRUNK_DEFS << FromHex("00 00 00 3C") << QByteArray(60 * 13, '\0');
    // 0FFF is trunk 4095, the last one, so a count of 2 goes one beyond the range.
    QTest::newRow("trunk status beyond 4096 trunks")
        << MT_GET_TRUNK_STATUS << FromHex("0F FF 00 02") << QByteArray(2, '\0');
    QTest::newRow("names category 9")
        << MT_GET_NAMES << FromHex("00 90 00 10 01") << FromHex("00 01 41 41 41 41");
    // The total and the data agree on 40 names of four bytes, but there are only 31 intercoms.
    QTest::newRow("intercom names for 40 intercoms")
        << MT_GET_NAMES << FromHex("00 70 00 10 28") << (FromHex("00 28") + QByteArray(160, 'a'));
    // A block that starts at intercom 30 has room for one.
    QTest::newRow("baud for intercoms 30-31") << MT_GET_ICOM_BAUD << FromHex("1E 02") << QByteArray(2, '\0');
    QTest::newRow("port status class 5") << MT_GET_PORT_STATUS << FromHex("05 00 01") << QByteArray(1, '\0');
    // 100 narrow groups of 16 bytes make the 1600.
    QTest::newRow("groups request for 100 groups")
        << MT_GET_ICOM_GROUPS << FromHex("00 64") << QByteArray(1600, '\0');
    QTest::newRow("status ext of intercom 31")
        << MT_GET_ICOM_STATUS_EXT << FromHex("1F") << QByteArray(8, '\0');
    // The unit and the address are there, but the seventh byte with the window size is not.
    QTest::newRow("read memory without its window byte")
        << MT_READ_MEMORY << FromHex("00 00 00 00 00 00") << QByteArray(255, '\0');
    // 10 00 is 4096, one past the last trunk. The reply is a complete inspection without a cascade
    // or requests.
    QTest::newRow("inspect trunk 4096")
        << MT_GET_TRUNK_INSPECT << FromHex("10 00") << FromHex("00 00 00 00 00 00 FF FF 00 00");
}

void TestCatalogue::readersRefuseBadRequests()
{
    QFETCH(std::uint32_t, type);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);

    // Both messages get the same type, so the refusal cannot come from a mismatch between them.
    const CMessage q = Reply(type, request);
    const CMessage r = Reply(type, reply);
    KYTrunkDefsReply defs;
    KYTrunkStatusReply states;
    KYNamesReply names;
    KYIcomValuesReply values;
    KYPortStatusReply ports;
    KYGroupsReply groups;
    KYIcomStatusExt status;
    KYMemoryWindow window;
    CInspect inspect;
    // Starts as true, so a branch that forgot to store its result would fail the check at the end.
    bool read = true;
    switch (type) {
    case MT_GET_TRUNK_DEFS:
        read = ReadTrunkDefsReply(q, r, defs);
        break;
    case MT_GET_TRUNK_STATUS:
        read = ReadTrunkStatusReply(q, r, states);
        break;
    case MT_GET_NAMES:
        read = ReadNamesReply(q, r, names);
        break;
    case MT_GET_ICOM_BAUD:
        read = ReadIcomBaudReply(q, r, values);
        break;
    case MT_GET_PORT_STATUS:
        read = ReadPortStatusReply(q, r, ports);
        break;
    case MT_GET_ICOM_GROUPS:
        read = ReadIcomGroupsReply(q, r, groups);
        break;
    case MT_GET_ICOM_STATUS_EXT:
        read = ReadIcomStatusExtReply(q, r, status);
        break;
    case MT_READ_MEMORY:
        read = ReadMemoryReply(q, r, window);
        break;
    case MT_GET_TRUNK_INSPECT:
        read = ReadTrunkInspectReply(q, r, inspect);
        break;
    default:
        // Fails a row whose type has no branch above, instead of letting it pass untested; the
        // macro also leaves the slot.
        QFAIL("no reader");
    }
    QVERIFY(!read);
}

// Supplies the program's entry point for this class. The moc file included after it is needed
// because a class with Q_OBJECT is declared in this source file and not in a header.
VM_TEST_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
