// The link's transports as the tests use them: opened towards a test peer with the read time-out
// the test wants, and read and written with byte arrays.
#pragma once

#include "link/comm.h"
#include "link/transports/commserial.h"
#include "link/transports/commudp.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace linktest {

// Every activity notice a transport gave, as (flags, result).
struct CRecordingActivitySink : ICommActivitySink
{
    std::vector<std::pair<int, int>> notices;
    void CommActivity(int flags, int result) override { notices.emplace_back(flags, result); }
};

// One read into a buffer of capacity bytes: what it delivered, and its status in status.
QByteArray ReadFrom(CComm& comm, std::size_t capacity, int& status);
int WriteTo(CComm& comm, const QByteArray& bytes);

// The serial transport on a terminal at 38400 baud, each byte waited for readMs; null, with the
// step that failed in *error, when it does not open.
std::unique_ptr<CCommSerial> OpenSerialTransport(const QString& path, int readMs, QString* error);
// The UDP transport towards address and port, each read waiting readMs.
std::unique_ptr<CCommUDP> OpenUdpTransport(const QString& address, std::uint16_t port, int readMs,
                                           QString* error);

} // namespace linktest
