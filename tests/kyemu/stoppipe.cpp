#include "kyemu/stoppipe.h"

#include <fcntl.h>
#include <unistd.h>

namespace kyemu {

StopPipe::StopPipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        read_ = fds[0];
        write_ = fds[1];
    }
}

StopPipe::~StopPipe()
{
    if (read_ >= 0)
        ::close(read_);
    if (write_ >= 0)
        ::close(write_);
}

void StopPipe::Signal()
{
    const char byte = 1;
    // A full pipe already wakes the reader, so a failed write loses nothing.
    [[maybe_unused]] const auto n = ::write(write_, &byte, 1);
}

void StopPipe::Reset()
{
    char buf[64];
    while (::read(read_, buf, sizeof buf) > 0) {
    }
}

} // namespace kyemu
