// The serial transport: a POSIX terminal device in raw mode, 8N1, no flow control.
#pragma once

#include "link/comm.h"

#include <QString>
#include <atomic>
#include <cstdint>

// Time-outs in milliseconds. A read waits for each byte up to readTotalMultiplier +
// readTotalConstant; a write waits up to writeTotalMultiplier × bytes + writeTotalConstant for each
// stretch of progress. readInterval is kept for the caller's sake: one byte per read makes it moot.
// A total of 0 means "take what is there": no wait here is ever without bound.
struct SerialTimeouts
{
    std::uint32_t readInterval = 0xFFFFFFFF;
    std::uint32_t readTotalMultiplier = 0;
    std::uint32_t readTotalConstant = 1100;
    std::uint32_t writeTotalMultiplier = 0;
    std::uint32_t writeTotalConstant = 1100;

    bool operator==(const SerialTimeouts&) const = default;
};

class CCommSerial : public CComm
{
public:
    explicit CCommSerial(ICommActivitySink* sink = nullptr);
    ~CCommSerial() override;

    // "COMn:" (or "COMn", any case, n from 1) names /dev/ttyS{n-1}; an absolute path is used as it
    // is. Anything else gives an empty string.
    static QString DevicePath(const QString& portName);

    // The time-outs the link uses at a baud rate: 2200 ms per byte at 9600, 1100 ms otherwise, and
    // 96000 / baud ms per written byte.
    static SerialTimeouts TimeoutsForBaud(int baud);

    // Opens the port for this process alone (a second open of the same device fails) and puts it in
    // raw 8N1 mode. COMM_NOT_OPEN when already open, COMM_OPEN_FAILED when the name is refused or
    // the device cannot be opened or configured.
    int Open(const QString& portName);
    bool IsOpen() const { return m_fd >= 0; }
    int SetTimeouts(const SerialTimeouts& timeouts);
    const SerialTimeouts& GetTimeouts() const { return m_timeouts; }
    // Sets the rate with 8N1, raw mode, no flow control, DTR and RTS raised.
    int SetBaudRate(int baud);

    // Wakes a read or write waiting on the line; until the port is closed every read and write
    // after it returns at once (COMM_TIMEOUT), however the peer trickles bytes.
    void Interrupt() override;

protected:
    int ReadData(std::span<unsigned char> buffer, std::size_t& length) override;
    int WriteData(std::span<const unsigned char> data) override;

private:
    int ApplyLineSettings(int baud);
    void ClosePort();

    int m_fd = -1;
    // An eventfd, readable once Interrupt was called; every wait on the line polls it as well.
    int m_stopFd = -1;
    // Set with it, and looked at before every byte, so that a line that is always readable ends too.
    std::atomic<bool> m_interrupted{false};
    SerialTimeouts m_timeouts;
};
