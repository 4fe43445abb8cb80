/*
 * Read and Write wrap the transport's own ReadData and WriteData and pass the result on to the
 * activity sink. The base versions of those two refuse, so a transport overrides just the
 * operations it has. CCommStatic overrides both with a byte array in memory.
 */
#include "link/comm.h"

#include <algorithm>

CComm::CComm(ICommActivitySink* sink) : m_sink(sink) {}

CComm::~CComm() = default;

int CComm::Read(std::span<unsigned char> buffer, std::size_t& length)
{
    // Cleared before the transport runs, so a read that fails without setting length delivers no
    // bytes.
    length = 0;
    const int result = ReadData(buffer, length);
    // A time-out is the normal idle state of the link, not activity.
    if (ICommActivitySink* sink = m_sink.load(); sink && result != COMM_TIMEOUT)
        sink->CommActivity(COMM_ACTIVITY_READ | (result < 0 ? COMM_ACTIVITY_ERROR : 0), result);
    return result;
}

int CComm::Write(std::span<const unsigned char> data)
{
    const int result = WriteData(data);
    // Loaded once, so the pointer tested is the one called even if another thread changes the sink
    // meanwhile.
    if (ICommActivitySink* sink = m_sink.load())
        sink->CommActivity(COMM_ACTIVITY_WRITE | (result < 0 ? COMM_ACTIVITY_ERROR : 0), result);
    return result;
}

void CComm::SetFraming(int first, int terminator)
{
    m_first = first;
    m_terminator = terminator;
}

bool CComm::SwapDestination(std::uint32_t&)
{
    return false;
}

int CComm::ReadData(std::span<unsigned char>, std::size_t& length)
{
    length = 0;
    return COMM_NOT_SUPPORTED;
}

int CComm::WriteData(std::span<const unsigned char>)
{
    return COMM_NOT_SUPPORTED;
}

CCommStatic::CCommStatic() = default;

int CCommStatic::ReadData(std::span<unsigned char> buffer, std::size_t& length)
{
    const auto size = static_cast<std::size_t>(m_data.size());
    // A store that does not fit is refused whole, not cut: 200 bytes for a 100-byte buffer give
    // length 0.
    if (size > buffer.size()) {
        length = 0;
        return COMM_OVERFLOW;
    }
    std::copy_n(reinterpret_cast<const unsigned char*>(m_data.constData()), size, buffer.begin());
    length = size;
    return COMM_OK;
}

int CCommStatic::WriteData(std::span<const unsigned char> data)
{
    m_data.append(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    return COMM_OK;
}
