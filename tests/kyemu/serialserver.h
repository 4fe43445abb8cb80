// Serves the device over a pseudo-terminal: the emulator holds the master, the program opens the
// slave path as its serial port.
#pragma once

#include "kyemu/device.h"
#include "kyemu/framecodec.h"
#include "kyemu/stoppipe.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace kyemu {

// The clock of a paced line and its wait; empty members stand for the steady clock and a real
// wait. Tests put in their own to see when each piece would go out.
struct LineTimer
{
    std::function<std::chrono::steady_clock::time_point()> now;
    // Waits until due; false when the wait ended with the stop. transmit: the reply direction.
    std::function<bool(std::chrono::steady_clock::time_point due, bool transmit)> waitUntil;
};

class SerialServer
{
public:
    explicit SerialServer(Device& device) : device_(device) {}
    ~SerialServer();
    SerialServer(const SerialServer&) = delete;
    SerialServer& operator=(const SerialServer&) = delete;

    bool Start(QString* error);
    void Stop();

    bool IsRunning() const { return thread_.joinable(); }
    QString DevicePath() const { return path_; }

    // Paces the line as a real one at baud (8N1: ten bits a byte) would: received bytes are taken
    // only once they could have arrived, and replies go out no faster. 0 (the default): no pacing.
    void SetBaudRate(int baud) { baud_.store(baud > 0 ? baud : 0); }
    int GetBaudRate() const { return baud_.load(); }
    // Before Start.
    void SetLineTimer(LineTimer timer) { timer_ = std::move(timer); }

private:
    // A delayed reply; only the server thread touches the queue.
    struct Pending
    {
        std::chrono::steady_clock::time_point due;
        QByteArray wire;
    };

    void Run();
    void Handle(const std::vector<SerialDeframer::Event>& events);
    // Paced when a baud rate is set.
    bool WriteAll(const QByteArray& bytes);
    bool WriteRaw(const QByteArray& bytes);
    // Writes what is due; the time until the next delayed reply, -1 when none waits.
    int WriteDue();
    // Waits until the line has carried n more bytes after the last ones in that direction (or the
    // stop); false on the stop.
    bool Pace(std::chrono::steady_clock::time_point& lineFree, std::size_t n);
    // Waits until due (or the stop); false on the stop.
    bool WaitUntil(std::chrono::steady_clock::time_point due, bool transmit);
    std::chrono::steady_clock::time_point Now() const;
    // How long n bytes take on the line at the set baud rate (which must be above 0).
    std::chrono::steady_clock::duration LineTime(std::size_t n) const;

    Device& device_;
    StopPipe stop_;
    int master_ = -1;
    // Held open so that the master never sees a hang-up between the program's opens, and so that
    // the raw line settings made here stay in place until the program opens the port.
    int slave_ = -1;
    QString path_;
    SerialDeframer deframer_;
    std::thread thread_;
    std::vector<Pending> pending_;
    std::atomic<int> baud_{0};
    LineTimer timer_;
    // When each direction of the paced line is free again; server thread only.
    std::chrono::steady_clock::time_point rxFree_{};
    std::chrono::steady_clock::time_point txFree_{};
};

} // namespace kyemu
