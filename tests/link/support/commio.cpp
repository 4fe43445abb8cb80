#include "link/support/commio.h"

#include <vector>

namespace linktest {

QByteArray ReadFrom(CComm& comm, std::size_t capacity, int& status)
{
    std::vector<unsigned char> buffer(capacity);
    std::size_t length = 0;
    status = comm.Read(buffer, length);
    return QByteArray(reinterpret_cast<const char*>(buffer.data()), static_cast<qsizetype>(length));
}

int WriteTo(CComm& comm, const QByteArray& bytes)
{
    return comm.Write(
        {reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<std::size_t>(bytes.size())});
}

} // namespace linktest
