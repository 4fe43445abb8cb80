/*
 * Plays the device end of the protocol: a request and a DeviceState go in, and the device's reply
 * comes out. AnswerRequest routes unframed link control away first, passes UDP requests through a
 * gate, refuses setup messages outside an open update where the rules demand one, and then picks a
 * handler by message type. A handler reads its fields through the PayloadReader, checks them
 * against the device's sizes and feature flags, and ends in Answer or Refuse. Handlers that write
 * lists collect the entries first and store them only once the payload has been read to its end,
 * so a refused request changes no entry.
 */
#include "kyemu/catalogue.h"

#include "kyemu/control.h"
#include "kyemu/faults.h"
#include "kyemu/sessions.h"
#include "kyemu/snmpimage.h"
#include "kyemu/wire.h"
#include "platform/cp1252.h"

#include <QDateTime>
#include <algorithm>

namespace kyemu {
namespace {

constexpr int kMaxTrunkDefs = 50;
constexpr int kMaxTrunkStates = 500;
// The intercom byte with which ClearAllocations covers every trunk instead of one intercom's. It
// is exempt there from the comparison with NumIntercoms(), so it also passes on a device with
// fewer intercoms.
constexpr std::uint8_t kAllIntercoms = 31;
constexpr int kSummaryEntries = 31;
constexpr int kGroupNameChars = 12;
// Top bit of the count byte in the group messages; the low 7 bits are the count. 0x8A therefore
// means 10 groups with wide names, 0x0A the same 10 with narrow ones.
constexpr std::uint8_t kWideGroups = 0x80;
constexpr std::uint8_t kModeMaintenance = 2;
constexpr std::uint8_t kModeNormal = 0;
// Two inspection tables of 198 queued requests fill the 2000 data bytes.
constexpr std::size_t kMaxQueued = 198;

// Accepts 0 to 6 and 8; 7 and everything from 9 up fail. GetNames applies it to the category, and
// EndIntercom uses it to tell whether a trunk end names a resource.
bool ValidTypeCode(std::uint8_t code)
{
    return code <= 6 || code == 8;
}

// Name width and form of a size code; false when the device does not offer it.
bool NameForm(const DeviceState& s, int sizeCode, int& width, bool& wide)
{
    // The width is written even for sizes that are then refused for a missing feature, and left
    // alone in the default case, so use it only after a true result.
    wide = false;
    switch (sizeCode) {
    case 0:
    case 1:
        width = 4;
        return true;
    case 2:
        width = 6;
        return s.Has(FLAG_NEW_KEYVARO);
    case 3:
        width = 8;
        return s.Has(FLAG_NEW_KEYVARO);
    case 4:
        width = 8;
        wide = true;
        return s.Has(FLAG_NEW_KEYVARO) && s.Has(FLAG_UNICODE_SUPPORT);
    default:
        return false;
    }
}

// Returns a reference into the intercom so that SetNames can assign through it. The forms are
// stored apart: writing the 6-character name leaves the 4-character, 8-character and wide names as
// they were. The width counts only when wide is false.
QString& IntercomName(Intercom& icom, int width, bool wide)
{
    if (wide)
        return icom.nameWide;
    return width == 4 ? icom.name4 : width == 6 ? icom.name6 : icom.name8;
}

// A link class has a single port, so for it the range checks of the port handlers pass only start
// 0 with count 1.
std::uint8_t PortCount(const DeviceState& s, std::uint8_t portClass)
{
    return portClass == PORT_CLASS_INTERCOM ? static_cast<std::uint8_t>(s.NumIntercoms()) : 1;
}

// Points into the live state. The index is used, unchecked, for the intercom class alone, and a
// class not listed falls to the standby link, so callers must bound both first, as the port
// handlers do with PORT_CLASS_STANDBY_LINK and PortCount.
std::uint8_t* PortStatus(DeviceState& s, std::uint8_t portClass, int index)
{
    switch (portClass) {
    case PORT_CLASS_ACTIVE_LINK:
        return &s.activeLinkStatus;
    case PORT_CLASS_INTERCOM:
        return &s.intercoms[static_cast<std::size_t>(index)].portStatus;
    default:
        return &s.standbyLinkStatus;
    }
}

// Selects as PortStatus does and has the same preconditions. The pointer is writable because
// ClearPortErrors resets the record through it.
PortErrors* PortErrorRecord(DeviceState& s, std::uint8_t portClass, int index)
{
    switch (portClass) {
    case PORT_CLASS_ACTIVE_LINK:
        return &s.activeLinkErrors;
    case PORT_CLASS_INTERCOM:
        return &s.intercoms[static_cast<std::size_t>(index)].errors;
    default:
        return &s.standbyLinkErrors;
    }
}

// The -1 of an end without a valid type code equals no intercom index, so CountSummary and
// ClearAllocations pass over such an end without a test of their own.
int EndIntercom(const ResourceRef& ref)
{
    return ValidTypeCode(ref.typeCode) ? ref.intercom : -1;
}

// Counts trunks by the intercom at their other end, seen from intercom index; an index of
// NumIntercoms() or more counts for the whole Keyvaro. With index 2, a trunk between 2 and 5 adds
// to entry 5, and a trunk between 3 and 5 adds nothing.
SummaryTable CountSummary(const DeviceState& s, int index)
{
    SummaryTable table{};
    const bool keyvaroWide = index >= s.NumIntercoms();
    auto add = [&table](int other, const Trunk& t) {
        // Guards the array access below: drops an end without an intercom (-1) and an intercom
        // number the table has no entry for.
        if (other < 0 || other >= kSummaryEntries)
            return;
        auto& e = table[static_cast<std::size_t>(other)];
        // Column 0 counts the trunk whatever its state, and at most one other column goes up with
        // it: maintenance wins over in use, and in use over allocated. A trunk that is both
        // allocated and in use adds 1, 0, 1, 0.
        ++e[0];
        if (t.state & TRUNK_MAINTENANCE)
            ++e[3];
        else if (t.state & TRUNK_IN_USE)
            ++e[2];
        else if (t.state & TRUNK_ALLOCATED)
            ++e[1];
    };
    for (const auto& t : s.trunks) {
        const int a = EndIntercom(t.end1);
        const int b = EndIntercom(t.end2);
        if (keyvaroWide) {
            add(a, t);
            // A trunk with both ends on the same intercom counts once there, not twice.
            if (b != a)
                add(b, t);
        } else if (a == index) {
            add(b, t);
        } else if (b == index) {
            add(a, t);
        }
    }
    return table;
}

QDateTime DeviceClock(const DeviceState& s)
{
    return QDateTime::currentDateTime().addSecs(s.clockOffsetSeconds);
}

// --- Search ----------------------------------------------------------------------------------

Reply Discover(DeviceState& s, const Request& req, PayloadReader& r)
{
    // Discovery exists on UDP only and carries no payload; on another transport, or with extra
    // bytes, it is refused.
    if (req.transport != Transport::Udp || !r.Done())
        return Refuse(req);
    Reply reply = Answer(req, DiscoverReplyData(s));
    reply.udpPort = s.discoverReplyPort;
    return reply;
}

// --- Names and groups -------------------------------------------------------------------------

Reply GetNames(DeviceState& s, const Request& req, PayloadReader& r)
{
    const int intercom = r.U8();
    const auto categoryWord = r.U16();
    const auto sizeWord = r.U16();
    if (!r.Done())
        return Refuse(req);
    // Each word packs two values, the top 4 bits and the low 10 bits; bits 10 and 11 are ignored.
    // A category word of 0x1005 means category 1 from entry 5, and a size word of 0x4020 means
    // size code 4 and 32 entries.
    const int category = categoryWord >> 12;
    const int start = categoryWord & 0x3FF;
    const int sizeCode = sizeWord >> 12;
    const int count = sizeWord & 0x3FF;
    int width = 4;
    bool wide = false;
    if (!NameForm(s, sizeCode, width, wide))
        return Refuse(req);

    QStringList names;
    if (category == NAME_CATEGORY_INTERCOM) {
        // The intercom names form one list for the whole device, so the intercom byte selects
        // nothing here and has to be 0.
        if (intercom != 0)
            return Refuse(req);
        for (auto& icom : s.intercoms)
            names.append(IntercomName(icom, width, wide));
    } else {
        if (!ValidTypeCode(static_cast<std::uint8_t>(category)) || intercom >= s.NumIntercoms())
            return Refuse(req);
        // These two categories depend on a device feature. Without it the request is refused,
        // which differs from the empty list a supported category may give.
        if (category == NAME_CATEGORY_UR && !s.Has(FLAG_NEW_KEYVARO))
            return Refuse(req);
        if (category == NAME_CATEGORY_IFBSL && !s.HasCap(CAP_IFBSL_SUPPORT))
            return Refuse(req);
        names = s.Alphas(intercom, category);
    }
    const int total = static_cast<int>(names.size());
    // A range past the end is cut, not refused as in the other range requests. With 40 names,
    // start 30 and count 20 give 10 entries, and start 50 gives none. The total goes out in each
    // case, so the caller still learns the length of the list.
    const int end = std::min(start + count, total);
    const int entries = std::max(end - start, 0);
    const int entrySize = wide ? width * 2 : width;
    // The 2 bytes of the total and the entries must fit one frame. A request for more is refused
    // as a whole, not shortened, so the caller has to ask in smaller pieces.
    if (2 + entries * entrySize > MAX_DATA)
        return Refuse(req);
    PayloadWriter w;
    w.U16(static_cast<std::uint32_t>(total));
    for (int i = start; i < end; ++i)
        w.Bytes(NameField(names[i], width, wide));
    return Answer(req, w.Data());
}

Reply SetNames(DeviceState& s, const Request& req, PayloadReader& r)
{
    const auto categoryWord = r.U16();
    const auto sizeWord = r.U16();
    const int category = categoryWord >> 12;
    const int start = categoryWord & 0x3FF;
    const int count = sizeWord & 0x3FF;
    int width = 4;
    bool wide = false;
    // The range has to hold before the bit map is read with count and before indexes are built
    // from start. Both numbers have 10 bits, so their sum cannot overflow.
    if (!r.Ok() || category != NAME_CATEGORY_INTERCOM || !NameForm(s, sizeWord >> 12, width, wide) ||
        count == 0 || start + count > s.NumIntercoms())
        return Refuse(req);
    const auto changed = r.BitMap(count);
    std::vector<std::pair<int, QString>> names;
    // Only entries whose bit is set have a name in the payload, so the clear ones must be skipped
    // without reading or the later names would shift. The names wait in the list until the payload
    // has proved complete.
    for (int i = 0; i < count; ++i) {
        if (changed[static_cast<std::size_t>(i)])
            names.emplace_back(start + i, ReadNameField(r.Bytes(wide ? width * 2 : width), wide));
    }
    if (!r.Done())
        return Refuse(req);
    for (auto& [ic, name] : names)
        IntercomName(s.intercoms[static_cast<std::size_t>(ic)], width, wide) = name;
    return Answer(req);
}

Reply GetGroups(DeviceState& s, const Request& req, PayloadReader& r)
{
    const int start = r.U8();
    const auto countByte = r.U8();
    const bool wide = (countByte & kWideGroups) != 0;
    const int count = countByte & 0x7F;
    // A group takes 12 name bytes and a 4-byte mask, 16 in all; a wide name doubles to 24 bytes,
    // which makes 28. The size test keeps the reply inside one frame.
    if (!r.Done() || (wide && !s.Has(FLAG_UNICODE_SUPPORT)) || count == 0 || start + count > s.NumGroups() ||
        count * (wide ? 28 : 16) > MAX_DATA)
        return Refuse(req);
    PayloadWriter w;
    for (int g = start; g < start + count; ++g) {
        const auto& group = s.groups[static_cast<std::size_t>(g)];
        w.Bytes(NameField(group.name, kGroupNameChars, wide)).U32(group.wireMask);
    }
    return Answer(req, w.Data());
}

Reply SetGroups(DeviceState& s, const Request& req, PayloadReader& r)
{
    const int start = r.U8();
    const auto countByte = r.U8();
    const bool wide = (countByte & kWideGroups) != 0;
    const int count = countByte & 0x7F;
    if (!r.Ok() || (wide && !s.Has(FLAG_UNICODE_SUPPORT)) || count == 0 || start + count > s.NumGroups())
        return Refuse(req);
    const auto changed = r.BitMap(count);
    std::vector<std::pair<int, Group>> groups;
    // The target is start + i, not the position among the groups sent: start 4 with bits 0 and 3
    // set carries two groups, for indexes 4 and 7.
    for (int i = 0; i < count; ++i) {
        if (!changed[static_cast<std::size_t>(i)])
            continue;
        Group g;
        g.name = ReadNameField(r.Bytes(wide ? kGroupNameChars * 2 : kGroupNameChars), wide);
        g.wireMask = r.U32();
        groups.emplace_back(start + i, g);
    }
    if (!r.Done())
        return Refuse(req);
    for (auto& [index, group] : groups)
        s.groups[static_cast<std::size_t>(index)] = group;
    return Answer(req);
}

// --- Trunks -----------------------------------------------------------------------------------

bool TrunkRange(const DeviceState& s, int start, int count, int maxCount)
{
    // A count of 0 is refused. With 100 trunks, start 90 passes with count 10 and fails with count
    // 11. Callers read both numbers from 16-bit unsigned fields, so start needs no lower bound and
    // the sum cannot overflow.
    return count >= 1 && count <= maxCount && start + count <= s.NumTrunks();
}

Reply GetTrunkDefs(DeviceState& s, const Request& req, PayloadReader& r)
{
    const int start = r.U16();
    const int count = r.U16();
    if (!r.Done() || !TrunkRange(s, start, count, kMaxTrunkDefs))
        return Refuse(req);
    PayloadWriter w;
    for (int t = start; t < start + count; ++t) {
        const auto& trunk = s.trunks[static_cast<std::size_t>(t)];
        w.Ref(trunk.end1).Ref(trunk.end2).Ref(trunk.fixed1).Ref(trunk.fixed2).U8(trunk.flags);
    }
    return Answer(req, w.Data());
}

Reply SetTrunkDefs(DeviceState& s, const Request& req, PayloadReader& r)
{
    const int start = r.U16();
    const int count = r.U16();
    if (!r.Ok() || !TrunkRange(s, start, count, kMaxTrunkDefs))
        return Refuse(req);
    const auto changed = r.BitMap(count);
    struct Entry
    {
        int trunk;
        std::uint8_t mask;
        Trunk values;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i) {
        if (!changed[static_cast<std::size_t>(i)])
            continue;
        Entry e;
        e.trunk = start + i;
        // Each entry sent has all of its fields, whatever its mask selects. They must all be read
        // to reach the next entry; the mask takes effect only when the values are stored.
        e.mask = r.U8();
        e.values.end1 = r.Ref();
        e.values.end2 = r.Ref();
        e.values.fixed1 = r.Ref();
        e.values.fixed2 = r.Ref();
        e.values.flags = r.U8();
        entries.push_back(e);
    }
    if (!r.Done())
        return Refuse(req);
    for (const auto& e : entries) {
        auto& t = s.trunks[static_cast<std::size_t>(e.trunk)];
        // Bit 0 of the mask replaces both ends together; there is no way to send only one of them.
        if (e.mask & 0x01) {
            t.end1 = e.values.end1;
            t.end2 = e.values.end2;
        }
        // Takes just the cascadable bit from the sent flags and keeps the other stored ones. With
        // mask 0x02 the fixed bit stays as it was, even when the sent flags differ in it.
        if (e.mask & 0x02)
            t.flags = static_cast<std::uint8_t>((t.flags & ~TRUNK_CASCADABLE) |
                                                (e.values.flags & TRUNK_CASCADABLE));
        if (e.mask & 0x04) {
            // The fixed bit and the two fixed resources change together under mask bit 2, so the
            // flag and the resources it goes with come from the same request.
            t.flags = static_cast<std::uint8_t>((t.flags & ~TRUNK_FIXED) | (e.values.flags & TRUNK_FIXED));
            t.fixed1 = e.values.fixed1;
            t.fixed2 = e.values.fixed2;
        }
    }
    return Answer(req);
}

Reply GetTrunkStatus(DeviceState& s, const Request& req, PayloadReader& r)
{
    const int start = r.U16();
    const int count = r.U16();
    if (!r.Done() || !TrunkRange(s, start, count, kMaxTrunkStates))
        return Refuse(req);
    PayloadWriter w;
    for (int t = start; t < start + count; ++t)
        w.U8(s.trunks[static_cast<std::size_t>(t)].state);
    return Answer(req, w.Data());
}

Reply SetTrunkMode(DeviceState& s, const Request& req, PayloadReader& r)
{
    const int trunk = r.U16();
    const auto mode = r.U8();
    if (!r.Done() || !s.Has(FLAG_TKSUPV_SUPPORT) || trunk >= s.NumTrunks() ||
        (mode != kModeMaintenance && mode != kModeNormal))
        return Refuse(req);
    auto& state = s.trunks[static_cast<std::size_t>(trunk)].state;
    // Changes the maintenance bit alone. The allocated and in-use bits survive underneath, so a
    // trunk returned to normal shows the state it had before, unless another request changed it
    // meanwhile.
    state = mode == kModeMaintenance ? static_cast<std::uint8_t>(state | TRUNK_MAINTENANCE)
                                     : static_cast<std::uint8_t>(state & ~TRUNK_MAINTENANCE);
    return Answer(req);
}

Reply GetTrunkInspect(DeviceState& s, const Request& req, PayloadReader& r)
{
    const int trunk = r.U16();
    if (!r.Done() || trunk >= s.NumTrunks())
        return Refuse(req);
    const auto& t = s.trunks[static_cast<std::size_t>(trunk)];
    Inspection ins;
    // A trunk without an inspection of its own is reported from its definition: its two ends, with
    // the defaults of Inspection for the rest.
    if (t.inspection) {
        ins = *t.inspection;
    } else {
        ins.from = t.end1;
        ins.to = t.end2;
    }
    auto table = [](PayloadWriter& w, const std::vector<QueuedRequest>& requests) {
        // The capped number, not the full one, goes out ahead of the entries; otherwise the reader
        // would expect entries that were never sent. The cap also keeps the number within its
        // single byte.
        const auto n = std::min(requests.size(), kMaxQueued);
        w.U8(static_cast<std::uint32_t>(n));
        for (std::size_t i = 0; i < n; ++i)
            w.Ref(requests[i].resource).U8(requests[i].t).U8(requests[i].l);
    };
    PayloadWriter w;
    // A cascadedTrunk of -1 goes out as 0xFFFF, and the two cascade references follow only when it
    // is 0 or more. The reader needs this word to know where the first table begins.
    w.Ref(ins.from).Ref(ins.to).U16(static_cast<std::uint16_t>(ins.cascadedTrunk));
    if (ins.cascadedTrunk >= 0)
        w.Ref(ins.cascadedFrom).Ref(ins.cascadedTo);
    table(w, ins.firstFromRequests);
    table(w, ins.lastToRequests);
    return Answer(req, w.Data());
}

Reply GetTrunkSummary(DeviceState& s, const Request& req, PayloadReader& r, bool extended)
{
    int index = r.U8();
    if (!r.Done() || (extended && !s.Has(FLAG_NEW_KEYVARO)))
        return Refuse(req);
    // Both 0xFF and NumIntercoms() itself ask for the table of the whole Keyvaro. The translation
    // has to come before the range check, which refuses indexes above NumIntercoms().
    if (index == 0xFF)
        index = s.NumIntercoms();
    if (index > s.NumIntercoms())
        return Refuse(req);
    // A table stored in summaries under this index wins over the counted one, so the reply need
    // not agree with the trunk states then.
    const auto it = s.summaries.find(index);
    const SummaryTable table = it != s.summaries.end() ? it->second : CountSummary(s, index);
    PayloadWriter w;
    for (const auto& entry : table) {
        // The short form leaves out column 3. Trunks in maintenance are then visible only in the
        // total of column 0, which exceeds what columns 1 and 2 explain.
        for (int k = 0; k < (extended ? 4 : 3); ++k)
            w.U16(entry[static_cast<std::size_t>(k)]);
    }
    return Answer(req, w.Data());
}

Reply ClearAllocations(DeviceState& s, const Request& req, PayloadReader& r)
{
    const auto intercom = r.U8();
    if (!r.Done() || (intercom != kAllIntercoms && intercom >= s.NumIntercoms()))
        return Refuse(req);
    for (auto& t : s.trunks) {
        // One matching end is enough, so clearing intercom 2 also frees a trunk between 2 and 5.
        // The maintenance bit is not touched.
        if (intercom == kAllIntercoms || EndIntercom(t.end1) == intercom || EndIntercom(t.end2) == intercom)
            t.state = static_cast<std::uint8_t>(t.state & ~(TRUNK_ALLOCATED | TRUNK_IN_USE));
    }
    // Keeps the byte as received, 31 included, in the order of the accepted requests.
    s.clearedAllocations.push_back(intercom);
    return Answer(req);
}

// --- Intercoms and ports ----------------------------------------------------------------------

Reply GetIntercomBytes(DeviceState& s, const Request& req, PayloadReader& r, std::uint8_t Intercom::*field)
{
    const int start = r.U8();
    const int count = r.U8();
    if (!r.Done() || count == 0 || start + count > s.NumIntercoms())
        return Refuse(req);
    PayloadWriter w;
    // The member pointer picks the byte to send, so the baud rate and port requests share this
    // loop; AnswerRequest passes baudIndex or comPort.
    for (int ic = start; ic < start + count; ++ic)
        w.U8(s.intercoms[static_cast<std::size_t>(ic)].*field);
    return Answer(req, w.Data());
}

// The writing counterpart of GetIntercomBytes, with the same member pointer. Just the intercoms
// whose bit is set have a value byte in the payload; the value is stored as sent.
Reply SetIntercomBytes(DeviceState& s, const Request& req, PayloadReader& r, std::uint8_t Intercom::*field)
{
    const int start = r.U8();
    const int count = r.U8();
    if (!r.Ok() || count == 0 || start + count > s.NumIntercoms())
        return Refuse(req);
    const auto changed = r.BitMap(count);
    std::vector<std::pair<int, std::uint8_t>> values;
    for (int i = 0; i < count; ++i) {
        if (changed[static_cast<std::size_t>(i)])
            values.emplace_back(start + i, r.U8());
    }
    if (!r.Done())
        return Refuse(req);
    for (auto [ic, v] : values)
        s.intercoms[static_cast<std::size_t>(ic)].*field = v;
    return Answer(req);
}

Reply GetPortStatus(DeviceState& s, const Request& req, PayloadReader& r)
{
    const auto portClass = r.U8();
    const int start = r.U8();
    const int count = r.U8();
    if (!r.Done() || portClass > PORT_CLASS_STANDBY_LINK || count == 0 ||
        start + count > PortCount(s, portClass))
        return Refuse(req);
    PayloadWriter w;
    for (int i = start; i < start + count; ++i)
        w.U8(*PortStatus(s, portClass, i));
    return Answer(req, w.Data());
}

Reply GetPortErrors(DeviceState& s, const Request& req, PayloadReader& r)
{
    const auto portClass = r.U8();
    const int start = r.U8();
    const int count = r.U8();
    if (!r.Done() || portClass > PORT_CLASS_STANDBY_LINK || count == 0 ||
        start + count > PortCount(s, portClass))
        return Refuse(req);
    PayloadWriter w;
    for (int i = start; i < start + count; ++i) {
        const auto* e = PortErrorRecord(s, portClass, i);
        w.U8(e->errorsTo).U8(e->errorsFrom).U8(e->bitErrorRateTo).U8(e->bitErrorRateFrom);
    }
    return Answer(req, w.Data());
}

Reply ClearPortErrors(DeviceState& s, const Request& req, PayloadReader& r)
{
    const auto portClass = r.U8();
    const int index = r.U8();
    const auto one = r.U8();
    if (!r.Done() || portClass > PORT_CLASS_STANDBY_LINK || index >= PortCount(s, portClass) || one != 1)
        return Refuse(req);
    *PortErrorRecord(s, portClass, index) = {};
    return Answer(req);
}

Reply GetIntercomStatus(DeviceState& s, const Request& req, PayloadReader& r)
{
    const int intercom = r.U8();
    if (!r.Done() || !s.Has(FLAG_ENHANCED_STATUS) || intercom >= s.NumIntercoms())
        return Refuse(req);
    const auto& st = s.intercoms[static_cast<std::size_t>(intercom)].status;
    PayloadWriter w;
    w.U8(st.flags & 0x07).U8(st.code).U16(st.value).U8(st.pairByte).U16(st.pairWord);
    // Seven bytes stand before the text and a 0 ends it, hence the 8. Cutting the text first keeps
    // the terminator inside the frame.
    w.Bytes(vm::ToAnsi(st.text).left(MAX_DATA - 8)).U8(0);
    return Answer(req, w.Data());
}

// --- Options ----------------------------------------------------------------------------------

Reply GetOptionByte(DeviceState& s, const Request& req, PayloadReader& r, std::uint8_t Options::*field)
{
    if (!r.Done() || !s.Has(FLAG_TKSUPV_SUPPORT))
        return Refuse(req);
    return Answer(req, QByteArray(1, static_cast<char>(s.options.*field)));
}

// Serves the three on/off options through the member pointer. The payload is a fixed 1 and then
// the value, which may be only 0 or 1.
Reply SetOptionByte(DeviceState& s, const Request& req, PayloadReader& r, std::uint8_t Options::*field)
{
    const auto one = r.U8();
    const auto value = r.U8();
    if (!r.Done() || !s.Has(FLAG_TKSUPV_SUPPORT) || one != 1 || value > 1)
        return Refuse(req);
    s.options.*field = value;
    return Answer(req);
}

Reply GetTimeout(DeviceState& s, const Request& req, PayloadReader& r, bool seconds)
{
    if (!r.Done() || (seconds && !s.HasCap(CAP_MIN_SEC_TIMEOUT)))
        return Refuse(req);
    const std::uint32_t secs = s.options.allocationTimeoutSeconds;
    // Minutes are rounded up, so a timeout above 0 never reads as 0: 60 seconds give 1 and 61 give
    // 2. Reading in minutes and writing the result back can therefore lengthen a timeout that was
    // set in seconds.
    return Answer(req, PayloadWriter().U16(seconds ? secs : (secs + 59) / 60).Data());
}

Reply SetTimeout(DeviceState& s, const Request& req, PayloadReader& r, bool seconds)
{
    const auto one = r.U8();
    const std::uint32_t value = r.U16();
    if (!r.Done() || (seconds && !s.HasCap(CAP_MIN_SEC_TIMEOUT)) || one != 1)
        return Refuse(req);
    // The stored value is 16 bits of seconds, so larger ones are capped instead of wrapping: 1092
    // minutes are 65520 seconds and fit, while 1093 minutes would be 65580 and become 65535.
    s.options.allocationTimeoutSeconds =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(seconds ? value : value * 60, 0xFFFF));
    return Answer(req);
}

// --- Clock, logs, console, memory, SNMP -------------------------------------------------------

QByteArray ClockBytes(const QDateTime& t)
{
    PayloadWriter w;
    w.U8(static_cast<std::uint32_t>(t.date().year() - 1900)).U8(static_cast<std::uint32_t>(t.date().month()));
    w.U8(static_cast<std::uint32_t>(t.date().day())).U8(static_cast<std::uint32_t>(t.time().hour()));
    w.U8(static_cast<std::uint32_t>(t.time().minute())).U8(static_cast<std::uint32_t>(t.time().second()));
    return w.Data();
}

Reply SetClock(DeviceState& s, const Request& req, PayloadReader& r)
{
    std::array<std::uint8_t, 6> b{};
    for (auto& v : b)
        v = r.U8();
    // The first byte counts years from 1900, as in ClockBytes, so 124 is 2024. The validity tests
    // below refuse values such as month 13 or 30 February before anything is stored.
    const QDate date(b[0] + 1900, b[1], b[2]);
    const QTime time(b[3], b[4], b[5]);
    if (!r.Done() || !date.isValid() || !time.isValid())
        return Refuse(req);
    // Stores the distance from the host's clock, not the time, so the device clock runs on. Set
    // ten minutes ahead, the offset is 600, and an hour later GetClock still answers ten minutes
    // ahead.
    s.clockOffsetSeconds = QDateTime::currentDateTime().secsTo(QDateTime(date, time));
    s.lastClockSet = b;
    return Answer(req);
}

Reply GetClock(DeviceState& s, const Request& req, PayloadReader& r)
{
    if (!r.Done() || !s.Has(FLAG_TKSUPV_SUPPORT))
        return Refuse(req);
    return Answer(req, ClockBytes(DeviceClock(s)));
}

Reply GetLog(DeviceState& s, const Request& req, PayloadReader& r)
{
    const auto which = r.U8();
    if (!r.Done() || which > 1)
        return Refuse(req);
    // An empty queue is a normal answer of a single 0 byte, not a refusal. A record is marked by a
    // leading 1, which is why its text is cut to one byte less than the frame holds.
    if (s.logRecords.empty())
        return Answer(req, QByteArray(1, '\0'));
    // Copied before pop_front destroys the queue's element. Reading consumes the record, so the
    // next request gets the following one; both values of which draw from this one queue.
    const QString record = s.logRecords.front();
    s.logRecords.pop_front();
    s.deliveredLogRecords.push_back(record);
    return Answer(req, PayloadWriter().U8(1).Bytes(vm::ToAnsi(record).left(MAX_DATA - 1)).Data());
}

Reply CommandLine(DeviceState& s, const Request& req)
{
    const QString command = vm::FromAnsi(req.frame.data);
    // Recorded before an answer is chosen, so commands that stay without a reply are in the list
    // too.
    s.consoleCommands.append(command);
    // Scripted steps are used up one per call, in order. With two steps, the first two calls
    // follow the script; the third gets the command's entry in consoleAnswers, or the default
    // answer when it has none.
    if (const auto script = s.consoleScript.find(command);
        script != s.consoleScript.end() && !script->second.empty()) {
        const DeviceState::ConsoleStep step = script->second.front();
        script->second.pop_front();
        // Leaves without going through Answer, which is where a reply is marked for sending.
        if (step.silent)
            return Reply{};
        Reply reply = Answer(req, vm::ToAnsi(step.answer).left(MAX_DATA));
        reply.delayMs = std::clamp(step.delayMs, 0, MAX_FAULT_DELAY_MS);
        return reply;
    }
    const auto it = s.consoleAnswers.find(command);
    const QString answer = it != s.consoleAnswers.end() ? it->second : s.consoleDefaultAnswer;
    return Answer(req, vm::ToAnsi(answer).left(MAX_DATA));
}

// Reads all the fields before judging them, so unit and address are set even when the result is
// false and count only when it is true. It does not ask for the end of the payload, because
// WriteMemory still has a bit map and data to read.
bool MemoryHeader(PayloadReader& r, int& unit, std::uint32_t& address)
{
    const auto zero = r.U8();
    unit = r.U8();
    address = r.U32();
    const auto window = r.U8();
    return r.Ok() && zero == 0 && unit <= 1 && window == MEMORY_WINDOW;
}

Reply ReadMemory(DeviceState& s, const Request& req, PayloadReader& r)
{
    int unit = 0;
    std::uint32_t address = 0;
    if (!MemoryHeader(r, unit, address) || !r.Done())
        return Refuse(req);
    const QByteArray& mem = s.memory[static_cast<std::size_t>(unit)];
    // Only the first address has to lie inside the memory. The comparison is unsigned, so an
    // address with its top bit set is refused and cannot turn into a negative offset.
    if (address >= static_cast<std::uint32_t>(mem.size()))
        return Refuse(req);
    // Bytes past the end of memory read as 0.
    QByteArray window = mem.mid(static_cast<qsizetype>(address), MEMORY_WINDOW);
    window.append(QByteArray(MEMORY_WINDOW - window.size(), '\0'));
    return Answer(req, window);
}

Reply WriteMemory(DeviceState& s, const Request& req, PayloadReader& r)
{
    int unit = 0;
    std::uint32_t address = 0;
    if (!MemoryHeader(r, unit, address))
        return Refuse(req);
    QByteArray& mem = s.memory[static_cast<std::size_t>(unit)];
    if (address >= static_cast<std::uint32_t>(mem.size()))
        return Refuse(req);
    const auto changed = r.BitMap(MEMORY_WINDOW);
    std::vector<std::pair<std::uint32_t, std::uint8_t>> bytes;
    for (int i = 0; i < MEMORY_WINDOW; ++i) {
        if (changed[static_cast<std::size_t>(i)])
            bytes.emplace_back(address + static_cast<std::uint32_t>(i), r.U8());
    }
    if (!r.Done())
        return Refuse(req);
    for (auto [a, v] : bytes) {
        // The window may reach past the end of memory. Bytes beyond it are dropped while the
        // others are stored, and the request is still confirmed: in a memory of 100 bytes, a write
        // at address 99 with offsets 0 and 1 changes only the last byte.
        if (a < static_cast<std::uint32_t>(mem.size()))
            mem[static_cast<qsizetype>(a)] = static_cast<char>(v);
    }
    return Answer(req);
}

Reply GetSnmp(DeviceState& s, const Request& req, PayloadReader& r)
{
    // The size test also refuses when the state holds no complete image, so a reply always has the
    // full length.
    if (!r.Done() || !s.HasCap(CAP_SNMP_SUPPORT) || s.snmpImage.size() != SNMP_IMAGE_SIZE)
        return Refuse(req);
    return Answer(req, s.snmpImage);
}

Reply SetSnmp(DeviceState& s, const Request& req)
{
    // An image that is not sealed by its CRC is refused, as the agent could not trust it.
    if (!s.HasCap(CAP_SNMP_SUPPORT) || !SnmpImageValid(req.frame.data))
        return Refuse(req);
    s.snmpImage = req.frame.data;
    return Answer(req);
}

} // namespace

// Repeats the type, sequence and address of the request, which ties the reply to it, and marks the
// reply for sending. Refuse and the handlers above build on it.
Reply Answer(const Request& req, const QByteArray& data)
{
    Reply r;
    r.send = true;
    r.frame.type = req.frame.type;
    r.frame.sequence = req.frame.sequence;
    r.frame.address = req.frame.address;
    r.frame.data = data;
    return r;
}

// A refusal is an answer without data and with flagA set. It is still sent, unlike the silent
// console step.
Reply Refuse(const Request& req)
{
    Reply r = Answer(req);
    r.frame.flagA = true;
    return r;
}

Reply AnswerRequest(DeviceState& s, const Request& req)
{
    // Must come first: the checks and the switch below go by the frame's type, which an unframed
    // request does not carry.
    if (!req.framed)
        return SerialLinkControl(s, req);
    if (req.transport == Transport::Udp) {
        // A reply from the gate is final and is returned as it is; only an empty result lets the
        // request go on to its handler.
        if (auto gated = GateUdpRequest(s, req))
            return *gated;
    }
    // Keeps the update rule in one place, so the set handlers need no check of their own. The
    // update has to be open for the owner of this very request.
    if (IsSetupMessage(req.frame.type) && s.rules.setupNeedsUpdate && !UpdateOpenFor(s, RequestOwner(req)))
        return Refuse(req);

    // One reader serves the whole request, and its position moves with each read. CommandLine and
    // SetSnmp get no reader because they take the data as a whole.
    PayloadReader r(req.frame.data);
    switch (req.frame.type) {
    case MT_END_UPDATE:
        return EndUpdate(s, req, r, false);
    case MT_UPDATE_STATUS:
        return EndUpdate(s, req, r, true);
    case MT_BEGIN_UPDATE:
        return BeginUpdate(s, req, r);
    case MT_REQUEST_CONTROL:
        return RequestControl(s, req, r);
    case MT_RELEASE_CONTROL:
        return ReleaseControl(s, req, r);
    case MT_GET_NAMES:
        return GetNames(s, req, r);
    case MT_SET_NAMES:
        return SetNames(s, req, r);
    case MT_GET_LOG:
        return GetLog(s, req, r);
    case MT_GET_TRUNK_DEFS:
        return GetTrunkDefs(s, req, r);
    case MT_SET_TRUNK_DEFS:
        return SetTrunkDefs(s, req, r);
    case MT_GET_LOGGING:
        if (!r.Done())
            return Refuse(req);
        return Answer(req, QByteArray(1, s.logging ? 1 : 0));
    // The braces confine the variable; without them the later case labels would jump past its
    // initialisation, which C++ forbids.
    case MT_SET_LOGGING: {
        const auto on = r.U8();
        if (!r.Done() || on > 1)
            return Refuse(req);
        s.logging = on == 1;
        return Answer(req);
    }
    case MT_GET_OPTIONS_0:
        // The plain and the extended requests work on the same stored seconds; the last argument
        // is true for seconds and false for minutes.
        return GetTimeout(s, req, r, false);
    case MT_SET_OPTIONS_0:
        return SetTimeout(s, req, r, false);
    case MT_GET_OPTIONS_0_EXT:
        return GetTimeout(s, req, r, true);
    case MT_SET_OPTIONS_0_EXT:
        return SetTimeout(s, req, r, true);
    case MT_GET_OPTIONS_1:
        return GetOptionByte(s, req, r, &Options::autoClearAllocations);
    case MT_SET_OPTIONS_1:
        return SetOptionByte(s, req, r, &Options::autoClearAllocations);
    case MT_GET_OPTIONS_2:
        return GetOptionByte(s, req, r, &Options::dynamicAllocationMode);
    case MT_SET_OPTIONS_2:
        return SetOptionByte(s, req, r, &Options::dynamicAllocationMode);
    case MT_GET_OPTIONS_3:
        return GetOptionByte(s, req, r, &Options::waitForTalkKeyMode);
    case MT_SET_OPTIONS_3:
        return SetOptionByte(s, req, r, &Options::waitForTalkKeyMode);
    case MT_GET_TRUNK_STATUS:
        return GetTrunkStatus(s, req, r);
    case MT_GET_ICOM_BAUD:
        return GetIntercomBytes(s, req, r, &Intercom::baudIndex);
    case MT_SET_ICOM_BAUD:
        return SetIntercomBytes(s, req, r, &Intercom::baudIndex);
    case MT_GET_ICOM_PORT:
        return GetIntercomBytes(s, req, r, &Intercom::comPort);
    case MT_SET_ICOM_PORT:
        return SetIntercomBytes(s, req, r, &Intercom::comPort);
    case MT_SET_CLOCK:
        return SetClock(s, req, r);
    case MT_GET_CLOCK:
        return GetClock(s, req, r);
    case MT_GET_PORT_STATUS:
        return GetPortStatus(s, req, r);
    case MT_GET_PORT_ERRORS:
        return GetPortErrors(s, req, r);
    case MT_CLEAR_PORT_ERRORS:
        return ClearPortErrors(s, req, r);
    case MT_GET_FIRMWARE_VERSION: {
        const auto a = r.U8();
        const auto b = r.U8();
        if (!r.Done() || a != 0 || b != 0)
            return Refuse(req);
        return Answer(req, vm::ToAnsi(s.firmwareVersion).left(MAX_DATA));
    }
    case MT_READ_MEMORY:
        return ReadMemory(s, req, r);
    case MT_WRITE_MEMORY:
        return WriteMemory(s, req, r);
    case MT_CLEAR_ALLOCATIONS:
        return ClearAllocations(s, req, r);
    case MT_GET_ICOM_GROUPS:
        return GetGroups(s, req, r);
    case MT_SET_ICOM_GROUPS:
        return SetGroups(s, req, r);
    case MT_GET_TRUNK_SUMMARY:
        return GetTrunkSummary(s, req, r, false);
    case MT_GET_TRUNK_SUMMARY_EXT:
        return GetTrunkSummary(s, req, r, true);
    case MT_GET_TRUNK_INSPECT:
        return GetTrunkInspect(s, req, r);
    case MT_SET_TRUNK_MODE:
        return SetTrunkMode(s, req, r);
    case MT_COMMAND_LINE:
        return CommandLine(s, req);
    case MT_GET_ICOM_STATUS_EXT:
        return GetIntercomStatus(s, req, r);
    case MT_GET_COM_PORT_RANGE:
        if (!r.Done() || !s.Has(FLAG_NEW_KEYVARO))
            return Refuse(req);
        return Answer(req, PayloadWriter().U8(s.firstComPort).U8(s.numComPorts).Data());
    case MT_UDP_OPEN_SESSION:
        return OpenSession(s, req, r);
    case MT_LINK_CONTROL_UDP:
        return LinkControlUdp(s, req, r);
    case MT_GET_PARTNER_ADDRESS:
        if (!r.Done())
            return Refuse(req);
        return Answer(req, PayloadWriter().U32(s.partnerAddress).Data());
    case MT_GET_SNMP_CONFIG:
        return GetSnmp(s, req, r);
    case MT_SET_SNMP_CONFIG:
        return SetSnmp(s, req);
    case MT_DISCOVER:
        return Discover(s, req, r);
    default:
        // Link control travels unframed on serial and as its own type on UDP; MT_STATUS is a reply
        // only; any other type is unknown to the device.
        return Refuse(req);
    }
}

QByteArray DiscoverReplyData(const DeviceState& s)
{
    // Cut to 255 because the length goes out in a single byte. The cut follows the conversion, so
    // it counts the bytes that are sent.
    const QByteArray host = vm::ToAnsi(s.hostName).left(255);
    PayloadWriter w;
    w.U8(s.deviceType).U8(s.unitState).U16(s.totalConnections).U16(s.AvailableConnections());
    w.U32(s.partnerAddress).U8(static_cast<std::uint32_t>(host.size())).Bytes(host);
    return w.Data();
}

} // namespace kyemu
