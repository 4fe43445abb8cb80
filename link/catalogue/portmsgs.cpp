/*
 * Builds and reads the port status, port error and extended intercom status messages. The port
 * requests share one layout of class, start and count, and one range check that serves both
 * building and reading. Port replies do not repeat that range, so each reader takes the request as
 * well and derives from it how many bytes the reply must have. The extended status has a fixed
 * head followed by text of variable length.
 */
#include "link/catalogue/portmsgs.h"

#include "link/catalogue/payload.h"
#include "link/msgtypes.h"
#include "model/keyvaroconfig.h"
#include "platform/cp1252.h"

namespace {
constexpr std::size_t kPortRequestSize = 3;
constexpr std::size_t kErrorEntrySize = 4;
// Seven bytes of fixed fields and at least one byte of text.
constexpr std::size_t kStatusExtMinSize = 8;
constexpr std::size_t kStatusExtText = 7;
constexpr unsigned char kLinkOk = 0x80;
constexpr unsigned char kCodeMask = 0x7F;
constexpr int kLastCurrentCode = 8;
constexpr int kCurrentLinkCode = 13;
constexpr int kStatusFlagBits = 0x07;

// The 0 for an unknown class makes IsValidPortRange refuse it, since start + count is at least 1
// there.
int PortsOfClass(int portClass)
{
    switch (portClass) {
    case PORTCLASS_ACTIVE:
    case PORTCLASS_STANDBY:
        return 1;
    case PORTCLASS_INTERCOMS:
        return CKeyvaroConfig::MAX_INTERCOMS;
    default:
        return 0;
    }
}

bool IsValidPortRange(int portClass, int start, int count)
{
    // For the intercoms, start 30 with count 1 reaches 31 and passes; count 2 does not. Accepted
    // values therefore fit the single bytes they are sent in.
    return start >= 0 && count >= 1 && start + count <= PortsOfClass(portClass);
}

bool BuildPortRequest(CMessage& message, std::uint32_t type, int portClass, int start, int count)
{
    if (!IsValidPortRange(portClass, start, count))
        return false;
    CPayloadWriter w(message);
    w.U8(static_cast<unsigned>(portClass));
    w.U8(static_cast<unsigned>(start));
    w.U8(static_cast<unsigned>(count));
    return w.Finish(type);
}

// The request and a reply of its type with entrySize bytes per requested port.
bool ReadPortReply(const CMessage& request, const CMessage& reply, std::size_t entrySize, KYPortRequest& out)
{
    // The order matters: ReadPortRequest fills out.Count, which the length test then uses. Errors
    // of 31 ports must come as exactly 124 bytes. Since out may be filled although the reply is
    // refused, the callers pass a local.
    return ReadPortRequest(request, out) && reply.GetType() == request.GetType() &&
           reply.GetDataLength() == entrySize * static_cast<std::size_t>(out.Count);
}
} // namespace

bool BuildGetPortStatus(CMessage& message, int portClass, int start, int count)
{
    return BuildPortRequest(message, MT_GET_PORT_STATUS, portClass, start, count);
}

bool BuildGetPortErrors(CMessage& message, int portClass, int start, int count)
{
    return BuildPortRequest(message, MT_GET_PORT_ERRORS, portClass, start, count);
}

bool ReadPortRequest(const CMessage& request, KYPortRequest& out)
{
    const std::uint32_t type = request.GetType();
    // The length is settled before the three bytes are indexed below.
    if ((type != MT_GET_PORT_STATUS && type != MT_GET_PORT_ERRORS) ||
        request.GetDataLength() != kPortRequestSize)
        return false;
    const auto data = request.GetData();
    if (!IsValidPortRange(data[0], data[1], data[2]))
        return false;
    out = {data[0], data[1], data[2]};
    return true;
}

CCommStat CommStatFromPortByte(unsigned char byte)
{
    CCommStat stat;
    // 0x8D gives OK 1, code 13 and Cur 1; 0x09 gives OK 0, code 9 and Cur 0.
    stat.OK = (byte & kLinkOk) ? 1 : 0;
    stat.TypeCode = byte & kCodeMask;
    stat.Cur = (stat.TypeCode <= kLastCurrentCode || stat.TypeCode == kCurrentLinkCode) ? 1 : 0;
    return stat;
}

bool ReadPortStatusReply(const CMessage& request, const CMessage& reply, KYPortStatusReply& out)
{
    KYPortRequest parsed;
    // ReadPortRequest accepts status and error requests alike, so the type is tested here to keep
    // an error request out.
    if (request.GetType() != MT_GET_PORT_STATUS || !ReadPortReply(request, reply, 1, parsed))
        return false;
    out.Request = parsed;
    // Records are appended, so those of an earlier reply must be removed when out is used again.
    out.Stats.clear();
    for (const unsigned char b : reply.GetData())
        out.Stats.push_back(CommStatFromPortByte(b));
    return true;
}

bool ReadPortErrorsReply(const CMessage& request, const CMessage& reply, KYPortErrorsReply& out)
{
    KYPortRequest parsed;
    if (request.GetType() != MT_GET_PORT_ERRORS || !ReadPortReply(request, reply, kErrorEntrySize, parsed))
        return false;
    CPayloadReader r(reply.GetData());
    out.Request = parsed;
    out.Errors.clear();
    for (int i = 0; i < parsed.Count; ++i) {
        CCommErrs errs;
        // One statement per byte keeps the reads in wire order. The length was matched against the
        // count before, so none of them runs short.
        errs.ErrorsTo = r.U8();
        errs.ErrorsFrom = r.U8();
        errs.BitErrorRateTo = r.U8();
        errs.BitErrorRateFrom = r.U8();
        out.Errors.push_back(errs);
    }
    return r.AtEnd();
}

bool BuildClearPortErrors(CMessage& message, int portClass, int index)
{
    if (!IsValidPortRange(portClass, index, 1))
        return false;
    CPayloadWriter w(message);
    w.U8(static_cast<unsigned>(portClass));
    w.U8(static_cast<unsigned>(index));
    // The message has the class, start, count layout of the other port requests, with the count
    // fixed at one port.
    w.U8(1);
    return w.Finish(MT_CLEAR_PORT_ERRORS);
}

bool BuildGetIcomStatusExt(CMessage& message, int intercom)
{
    if (intercom < 0 || intercom >= CKeyvaroConfig::MAX_INTERCOMS)
        return false;
    CPayloadWriter w(message);
    w.U8(static_cast<unsigned>(intercom));
    return w.Finish(MT_GET_ICOM_STATUS_EXT);
}

bool ReadIcomStatusExtReply(const CMessage& request, const CMessage& reply, KYIcomStatusExt& out)
{
    // The request's length is tested before its byte is read, as the conditions run from left to
    // right.
    if (request.GetType() != MT_GET_ICOM_STATUS_EXT || request.GetDataLength() != 1 ||
        request.GetData()[0] >= CKeyvaroConfig::MAX_INTERCOMS || reply.GetType() != MT_GET_ICOM_STATUS_EXT ||
        reply.GetDataLength() < kStatusExtMinSize)
        return false;
    CPayloadReader r(reply.GetData());
    KYIcomStatusExt status;
    status.Intercom = request.GetData()[0];
    // The reads from here on must follow the wire order, as each one moves the cursor. The upper
    // five flag bits are dropped.
    status.Flags = r.U8() & kStatusFlagBits;
    status.Code = r.U8();
    status.Value = r.U16();
    status.Value1 = r.U8();
    status.Value2 = r.U16();
    // The fixed fields take 1 + 1 + 2 + 1 + 2 = 7 bytes, so the text starts where the cursor
    // stands. A reply of 12 bytes leaves room for five characters.
    status.Text = vm::FromAnsiUntilNul(reply.GetData().subspan(kStatusExtText));
    out = status;
    return true;
}
