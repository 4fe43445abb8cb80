/*
 * Keeps the emulator's requests and answers behind one mutex, so that one thread can append while
 * others read. Reads hand out copies, which later appends and trims leave untouched. The waits all
 * end in WaitUntil, which checks its condition under the lock and checks it again when Append
 * signals a new record.
 */
#include "kyemu/requestlog.h"

#include <algorithm>
#include <chrono>

namespace kyemu {

void RequestLog::Append(RequestRecord record)
{
    {
        // At 200000 records the oldest 100000 go and the new one makes 100001, so counts can fall
        // and a wait for more than 200000 cannot succeed.
        std::lock_guard lock(mutex_);
        // A long-running emulator keeps the newer half rather than growing without end.
        if (records_.size() >= kMaxRecords)
            records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(kMaxRecords / 2));
        records_.push_back(std::move(record));
    }
    // All waiters are woken because each may have its own condition; by now the lock is free for
    // them to take.
    changed_.notify_all();
}

void RequestLog::Clear()
{
    std::lock_guard lock(mutex_);
    records_.clear();
}

RequestLog::Records RequestLog::Snapshot() const
{
    std::lock_guard lock(mutex_);
    return records_;
}

RequestLog::Records RequestLog::OfType(std::uint16_t type) const
{
    std::lock_guard lock(mutex_);
    Records out;
    std::copy_if(records_.begin(), records_.end(), std::back_inserter(out),
                 [type](const RequestRecord& r) { return r.type == type; });
    return out;
}

int RequestLog::Count() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(records_.size());
}

int RequestLog::CountOfType(std::uint16_t type) const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(records_.begin(), records_.end(),
                                          [type](const RequestRecord& r) { return r.type == type; }));
}

bool RequestLog::WaitForRequests(std::uint16_t type, int count, int timeoutMs) const
{
    return WaitUntil(
        [type, count](const Records& records) {
            return std::count_if(records.begin(), records.end(),
                                 [type](const RequestRecord& r) { return r.type == type; }) >= count;
        },
        timeoutMs);
}

bool RequestLog::WaitForCount(int count, int timeoutMs) const
{
    return WaitUntil([count](const Records& records) { return static_cast<int>(records.size()) >= count; },
                     timeoutMs);
}

bool RequestLog::WaitUntil(const std::function<bool(const Records&)>& condition, int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    // A negative timeout counts as 0, and the condition is still checked once.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    return changed_.wait_until(lock, deadline, [&] { return condition(records_); });
}

} // namespace kyemu
