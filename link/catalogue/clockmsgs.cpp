/*
 * Converts between a local date and time and the six data bytes of the clock messages: year,
 * month, day, hour, minute, second. Building and reading share one year base, so a time survives
 * the trip to the second.
 */
#include "link/catalogue/clockmsgs.h"

#include "link/catalogue/payload.h"
#include "link/msgtypes.h"

namespace {
constexpr int kBaseYear = 1900;
constexpr std::size_t kClockSize = 6;
} // namespace

bool BuildSetClock(CMessage& message, const QDateTime& localTime)
{
    if (!localTime.isValid())
        return false;
    const QDateTime local = localTime.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    // The year travels as one byte counted from 1900: 2024 goes out as 124, and 2155 is the last
    // that fits.
    if (date.year() < kBaseYear || date.year() > kBaseYear + 0xFF)
        return false;
    CPayloadWriter w(message);
    w.U8(static_cast<unsigned>(date.year() - kBaseYear));
    w.U8(static_cast<unsigned>(date.month()));
    w.U8(static_cast<unsigned>(date.day()));
    w.U8(static_cast<unsigned>(time.hour()));
    w.U8(static_cast<unsigned>(time.minute()));
    w.U8(static_cast<unsigned>(time.second()));
    return w.Finish(MT_SET_CLOCK);
}

void BuildGetClock(CMessage& message)
{
    BuildNoData(message, MT_GET_CLOCK);
}

// Sets localTime only on success; a wrong type, length or impossible date, such as month 13,
// leaves it alone.
bool ReadClockReply(const CMessage& reply, QDateTime& localTime)
{
    if (reply.GetType() != MT_GET_CLOCK || reply.GetDataLength() != kClockSize)
        return false;
    const auto b = reply.GetData();
    const QDate date(kBaseYear + b[0], b[1], b[2]);
    const QTime time(b[3], b[4], b[5]);
    if (!date.isValid() || !time.isValid())
        return false;
    localTime = QDateTime(date, time, Qt::LocalTime);
    return true;
}
