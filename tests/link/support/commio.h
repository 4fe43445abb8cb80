// Reading and writing a transport with byte arrays, as the transport tests compare them.
#pragma once

#include "link/comm.h"

#include <QByteArray>
#include <cstddef>

namespace linktest {

// One read into a buffer of capacity bytes: what it delivered, and its status in status.
QByteArray ReadFrom(CComm& comm, std::size_t capacity, int& status);
int WriteTo(CComm& comm, const QByteArray& bytes);

} // namespace linktest
