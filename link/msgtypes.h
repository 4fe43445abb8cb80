// Message types of the Keyvaro protocol. Only the low 10 bits travel in a frame. Types below
// 0x10000 double as view hints: the data manager passes a handled reply's type to the views.
#pragma once

#include <cstdint>

// Names the message types as 32-bit constants and offers a compile-time test for the ones that
// make up a send session. The numbers go into frames, so changing one changes what the other end
// receives. Each value here is below 256, so the type's low byte carries it whole and type bits
// 9-8 in the flags byte are 0. Related requests cannot be computed from one another: the clock is
// read with 37 but set with 17.
inline constexpr std::uint32_t MT_LINK_CONTROL = 0;
inline constexpr std::uint32_t MT_STATUS = 1;
inline constexpr std::uint32_t MT_END_UPDATE = 3;
inline constexpr std::uint32_t MT_BEGIN_UPDATE = 4;
inline constexpr std::uint32_t MT_GET_NAMES = 5;
inline constexpr std::uint32_t MT_SET_NAMES = 6;
inline constexpr std::uint32_t MT_GET_LOG = 7;
inline constexpr std::uint32_t MT_GET_TRUNK_DEFS = 8;
inline constexpr std::uint32_t MT_SET_TRUNK_DEFS = 9;
inline constexpr std::uint32_t MT_GET_LOGGING = 10;
inline constexpr std::uint32_t MT_GET_OPTIONS_0 = 11;
inline constexpr std::uint32_t MT_SET_OPTIONS_0 = 12;
inline constexpr std::uint32_t MT_SET_LOGGING = 13;
inline constexpr std::uint32_t MT_GET_TRUNK_STATUS = 14;
inline constexpr std::uint32_t MT_GET_ICOM_BAUD = 15;
inline constexpr std::uint32_t MT_SET_ICOM_BAUD = 16;
inline constexpr std::uint32_t MT_SET_CLOCK = 17;
inline constexpr std::uint32_t MT_GET_PORT_STATUS = 18;
inline constexpr std::uint32_t MT_GET_PORT_ERRORS = 19;
inline constexpr std::uint32_t MT_CLEAR_PORT_ERRORS = 20;
inline constexpr std::uint32_t MT_GET_FIRMWARE_VERSION = 21;
inline constexpr std::uint32_t MT_READ_MEMORY = 22;
inline constexpr std::uint32_t MT_UPDATE_STATUS = 23;
inline constexpr std::uint32_t MT_REQUEST_CONTROL = 25;
// 26 is 0x1A, one of the link-control bytes, so as the type byte of a serial body it has to travel
// behind an escape.
inline constexpr std::uint32_t MT_RELEASE_CONTROL = 26;
inline constexpr std::uint32_t MT_GET_ICOM_PORT = 27;
inline constexpr std::uint32_t MT_SET_ICOM_PORT = 28;
inline constexpr std::uint32_t MT_CLEAR_ALLOCATIONS = 29;
inline constexpr std::uint32_t MT_WRITE_MEMORY = 31;
inline constexpr std::uint32_t MT_GET_ICOM_GROUPS = 32;
inline constexpr std::uint32_t MT_SET_ICOM_GROUPS = 33;
inline constexpr std::uint32_t MT_GET_TRUNK_SUMMARY = 34;
inline constexpr std::uint32_t MT_GET_TRUNK_INSPECT = 35;
inline constexpr std::uint32_t MT_GET_CLOCK = 37;
inline constexpr std::uint32_t MT_SET_TRUNK_MODE = 39;
inline constexpr std::uint32_t MT_COMMAND_LINE = 45;
// For option flags 1 to 3 the read type is 44 + 2n and the write type one more, so flag 2 has 48
// and 49. Option 0 does not follow this rule.
inline constexpr std::uint32_t MT_GET_OPTIONS_1 = 46;
inline constexpr std::uint32_t MT_SET_OPTIONS_1 = 47;
inline constexpr std::uint32_t MT_GET_OPTIONS_2 = 48;
inline constexpr std::uint32_t MT_SET_OPTIONS_2 = 49;
inline constexpr std::uint32_t MT_GET_OPTIONS_3 = 50;
inline constexpr std::uint32_t MT_SET_OPTIONS_3 = 51;
inline constexpr std::uint32_t MT_GET_ICOM_STATUS_EXT = 56;
inline constexpr std::uint32_t MT_GET_TRUNK_SUMMARY_EXT = 57;
inline constexpr std::uint32_t MT_GET_COM_PORT_RANGE = 58;
inline constexpr std::uint32_t MT_UDP_OPEN_SESSION = 59;
inline constexpr std::uint32_t MT_LINK_CONTROL_UDP = 60;
inline constexpr std::uint32_t MT_GET_PARTNER_ADDRESS = 61;
inline constexpr std::uint32_t MT_GET_OPTIONS_0_EXT = 64;
inline constexpr std::uint32_t MT_SET_OPTIONS_0_EXT = 65;
inline constexpr std::uint32_t MT_GET_SNMP_CONFIG = 66;
inline constexpr std::uint32_t MT_SET_SNMP_CONFIG = 67;
inline constexpr std::uint32_t MT_DISCOVER = 209;

// The messages of a send session: exclusive control, the update task and its status.
constexpr bool IsSessionMessageType(std::uint32_t type)
{
    // The five values are compared one by one because they are not contiguous: a range from 23 to
    // 26 would also accept 24, which has no constant here. The whole value is compared, not its
    // low 10 bits, so 1024 + 25 is not a session type.
    return type == MT_REQUEST_CONTROL || type == MT_BEGIN_UPDATE || type == MT_END_UPDATE ||
           type == MT_UPDATE_STATUS || type == MT_RELEASE_CONTROL;
}
