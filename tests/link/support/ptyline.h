// A serial port on a pseudo-terminal: the port opens the slave side, the test holds the master as
// the far end of the line.
#pragma once

#include "link/transports/commserial.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace linktest {

// The master side of a pseudo-terminal.
class CPseudoTerminal
{
public:
    CPseudoTerminal();
    ~CPseudoTerminal();
    CPseudoTerminal(const CPseudoTerminal&) = delete;
    CPseudoTerminal& operator=(const CPseudoTerminal&) = delete;

    bool IsValid() const { return m_master >= 0 && !m_slave.isEmpty(); }
    const QString& SlavePath() const { return m_slave; }
    int Master() const { return m_master; }
    // Hangs the line up: the slave side then reads and writes with an error.
    void CloseMaster();

    bool Send(const QByteArray& bytes) const;
    // Whatever arrives until count bytes are in or the line stays quiet for waitMs.
    QByteArray Receive(int count, int waitMs = 500) const;

private:
    int m_master = -1;
    QString m_slave;
};

// Short time-outs, so that every wait on the line is tens of milliseconds: reads wait readMs for
// each byte, writes 200 ms.
SerialTimeouts QuickTimeouts(std::uint32_t readMs);

// A port opened on a fresh pseudo-terminal. The terminal outlives the port.
class CPtyLine
{
public:
    explicit CPtyLine(ICommActivitySink* sink = nullptr);

    // Opens the port on the terminal; false, with the step that failed in *error, otherwise.
    bool Open(QString* error);
    // The same, then the quick time-outs for readMs and the terminator that ends a read (-1: none).
    bool Open(std::uint32_t readMs, int terminator, QString* error);

    CPseudoTerminal pty;
    CCommSerial serial;
};

} // namespace linktest
