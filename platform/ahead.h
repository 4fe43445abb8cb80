// Work started on a thread of its own, its result taken later; where no thread can be started, the
// work runs when its result is asked for.
#pragma once

#include <future>
#include <system_error>
#include <type_traits>
#include <utility>

template <class Work> std::future<std::invoke_result_t<Work>> RunAhead(Work work)
{
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(work));
    }
}
