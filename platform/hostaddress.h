// Host addresses of the Keyvaro: IPv4 only.
#pragma once

#include <QString>
#include <cstdint>

namespace vm {

// A dotted IPv4 address, else a host name resolved to its first IPv4 address; host byte order.
// Names with blanks, control or non-ASCII characters are refused without a lookup.
bool ResolveIPv4(const QString& host, std::uint32_t& address);
// "%d.%d.%d.%d" of an IPv4 address in host order.
QString DottedAddress(std::uint32_t address);

} // namespace vm
