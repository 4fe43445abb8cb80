/*
 * Turns a dotted address or host name into a 32-bit number in host byte order, and such a number
 * into dotted text. The numeric form is tried first, so only real names cost a lookup, which can
 * block the caller.
 */
#include "platform/hostaddress.h"

#include <algorithm>
#include <arpa/inet.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace vm {
namespace {

bool IsHostNameChar(QChar c)
{
    return c.unicode() > 0x20 && c.unicode() < 0x7F;
}

struct AddrInfoDeleter
{
    void operator()(addrinfo* ai) const { ::freeaddrinfo(ai); }
};

} // namespace

bool ResolveIPv4(const QString& host, std::uint32_t& address)
{
    // The range check also makes toLatin1 lossless and rules out a NUL that would cut the name
    // short for the C calls.
    if (host.isEmpty() || !std::all_of(host.begin(), host.end(), IsHostNameChar))
        return false;
    const QByteArray name = host.toLatin1();
    in_addr dotted{};
    if (::inet_pton(AF_INET, name.constData(), &dotted) == 1) {
        address = ntohl(dotted.s_addr);
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found)
        return false;
    // Frees the whole list on either way out; address is written only when true is returned.
    const std::unique_ptr<addrinfo, AddrInfoDeleter> owner(found);
    for (const addrinfo* ai = found; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addr && ai->ai_addrlen >= sizeof(sockaddr_in)) {
            address = ntohl(reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr);
            return true;
        }
    }
    return false;
}

QString DottedAddress(std::uint32_t address)
{
    // The top byte comes first: 0x01020304 starts with 1 and ends with 4.
    return QStringLiteral("%1.%2.%3.%4")
        .arg((address >> 24) & 0xFF)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

} // namespace vm
