// A pipe that a server thread polls beside its own descriptor, so that Stop() always wakes it.
#pragma once

namespace kyemu {

class StopPipe
{
public:
    StopPipe();
    ~StopPipe();
    StopPipe(const StopPipe&) = delete;
    StopPipe& operator=(const StopPipe&) = delete;

    bool IsValid() const { return read_ >= 0 && write_ >= 0; }
    int ReadFd() const { return read_; }
    void Signal();
    void Reset();

private:
    int read_ = -1;
    int write_ = -1;
};

} // namespace kyemu
