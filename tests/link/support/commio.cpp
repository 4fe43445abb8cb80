/*
 * Opens the link's transports for tests and moves byte arrays through them. An opener hands over a
 * transport only when each step that it checks has succeeded; otherwise it fills *error, which
 * must not be null, and the half-opened object is destroyed on return.
 */
#include "link/support/commio.h"

#include <vector>

namespace linktest {

QByteArray ReadFrom(CComm& comm, std::size_t capacity, int& status)
{
    std::vector<unsigned char> buffer(capacity);
    std::size_t length = 0;
    status = comm.Read(buffer, length);
    // Only the length bytes that Read reported are copied out, not the whole capacity.
    return QByteArray(reinterpret_cast<const char*>(buffer.data()), static_cast<qsizetype>(length));
}

int WriteTo(CComm& comm, const QByteArray& bytes)
{
    return comm.Write(
        {reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<std::size_t>(bytes.size())});
}

std::unique_ptr<CCommSerial> OpenSerialTransport(const QString& path, int readMs, QString* error)
{
    auto serial = std::make_unique<CCommSerial>();
    SerialTimeouts timeouts = CCommSerial::TimeoutsForBaud(38400);
    // The other time-outs stay those for 38400 baud, the same rate that is set on the line below.
    timeouts.readTotalConstant = static_cast<std::uint32_t>(readMs);
    if (const int opened = serial->Open(path); opened != COMM_OK) {
        *error = QStringLiteral("opening %1 gave %2").arg(path).arg(opened);
        return nullptr;
    }
    if (serial->SetTimeouts(timeouts) != COMM_OK || serial->SetBaudRate(38400) != COMM_OK) {
        *error = QStringLiteral("%1 refused the line settings").arg(path);
        return nullptr;
    }
    return serial;
}

std::unique_ptr<CCommUDP> OpenUdpTransport(const QString& address, std::uint16_t port, int readMs,
                                           QString* error)
{
    auto udp = std::make_unique<CCommUDP>(nullptr, port);
    QString why;
    if (!udp->Open(address, why)) {
        *error = QStringLiteral("opening UDP towards %1:%2: %3").arg(address).arg(port).arg(why);
        return nullptr;
    }
    // Reached only once the transport is open, so a failed opening never gets the test's time-out.
    udp->SetReadTimeout(readMs);
    return udp;
}

} // namespace linktest
