// Message types and capability bits as the Keyvaro knows them. Kept apart from the program's own
// definitions so that the emulator checks the program instead of agreeing with it by construction.
#pragma once

#include <cstdint>

namespace kyemu {

inline constexpr std::uint16_t MT_LINK_CONTROL = 0;
inline constexpr std::uint16_t MT_STATUS = 1;
inline constexpr std::uint16_t MT_END_UPDATE = 3;
inline constexpr std::uint16_t MT_BEGIN_UPDATE = 4;
inline constexpr std::uint16_t MT_GET_NAMES = 5;
inline constexpr std::uint16_t MT_SET_NAMES = 6;
inline constexpr std::uint16_t MT_GET_LOG = 7;
inline constexpr std::uint16_t MT_GET_TRUNK_DEFS = 8;
inline constexpr std::uint16_t MT_SET_TRUNK_DEFS = 9;
inline constexpr std::uint16_t MT_GET_LOGGING = 10;
inline constexpr std::uint16_t MT_GET_OPTIONS_0 = 11;
inline constexpr std::uint16_t MT_SET_OPTIONS_0 = 12;
inline constexpr std::uint16_t MT_SET_LOGGING = 13;
inline constexpr std::uint16_t MT_GET_TRUNK_STATUS = 14;
inline constexpr std::uint16_t MT_GET_ICOM_BAUD = 15;
inline constexpr std::uint16_t MT_SET_ICOM_BAUD = 16;
inline constexpr std::uint16_t MT_SET_CLOCK = 17;
inline constexpr std::uint16_t MT_GET_PORT_STATUS = 18;
inline constexpr std::uint16_t MT_GET_PORT_ERRORS = 19;
inline constexpr std::uint16_t MT_CLEAR_PORT_ERRORS = 20;
inline constexpr std::uint16_t MT_GET_FIRMWARE_VERSION = 21;
inline constexpr std::uint16_t MT_READ_MEMORY = 22;
inline constexpr std::uint16_t MT_UPDATE_STATUS = 23;
inline constexpr std::uint16_t MT_REQUEST_CONTROL = 25;
inline constexpr std::uint16_t MT_RELEASE_CONTROL = 26;
inline constexpr std::uint16_t MT_GET_ICOM_PORT = 27;
inline constexpr std::uint16_t MT_SET_ICOM_PORT = 28;
inline constexpr std::uint16_t MT_CLEAR_ALLOCATIONS = 29;
inline constexpr std::uint16_t MT_WRITE_MEMORY = 31;
inline constexpr std::uint16_t MT_GET_ICOM_GROUPS = 32;
inline constexpr std::uint16_t MT_SET_ICOM_GROUPS = 33;
inline constexpr std::uint16_t MT_GET_TRUNK_SUMMARY = 34;
inline constexpr std::uint16_t MT_GET_TRUNK_INSPECT = 35;
inline constexpr std::uint16_t MT_GET_CLOCK = 37;
inline constexpr std::uint16_t MT_SET_TRUNK_MODE = 39;
inline constexpr std::uint16_t MT_COMMAND_LINE = 45;
inline constexpr std::uint16_t MT_GET_OPTIONS_1 = 46;
inline constexpr std::uint16_t MT_SET_OPTIONS_1 = 47;
inline constexpr std::uint16_t MT_GET_OPTIONS_2 = 48;
inline constexpr std::uint16_t MT_SET_OPTIONS_2 = 49;
inline constexpr std::uint16_t MT_GET_OPTIONS_3 = 50;
inline constexpr std::uint16_t MT_SET_OPTIONS_3 = 51;
inline constexpr std::uint16_t MT_GET_ICOM_STATUS_EXT = 56;
inline constexpr std::uint16_t MT_GET_TRUNK_SUMMARY_EXT = 57;
inline constexpr std::uint16_t MT_GET_COM_PORT_RANGE = 58;
inline constexpr std::uint16_t MT_UDP_OPEN_SESSION = 59;
inline constexpr std::uint16_t MT_LINK_CONTROL_UDP = 60;
inline constexpr std::uint16_t MT_GET_PARTNER_ADDRESS = 61;
inline constexpr std::uint16_t MT_GET_OPTIONS_0_EXT = 64;
inline constexpr std::uint16_t MT_SET_OPTIONS_0_EXT = 65;
inline constexpr std::uint16_t MT_GET_SNMP_CONFIG = 66;
inline constexpr std::uint16_t MT_SET_SNMP_CONFIG = 67;
inline constexpr std::uint16_t MT_DISCOVER = 209;

// UDP address words: no session (a request outside one, or a refusal of the session), and the
// answer of a unit that has handed control to its partner. Sessions are numbered 1 to 0xFFFD.
inline constexpr std::uint16_t ADDRESS_NONE = 0xFFFF;
inline constexpr std::uint16_t ADDRESS_HANDED_OVER = 0xFFFE;
inline constexpr std::uint16_t LAST_SESSION_ADDRESS = 0xFFFD;

// Update status (MT_END_UPDATE, MT_UPDATE_STATUS).
inline constexpr std::uint8_t UPDATE_DONE = 0;
inline constexpr std::uint8_t UPDATE_DONE_1 = 1;
inline constexpr std::uint8_t UPDATE_EEPROM_FAILURE = 2;
inline constexpr std::uint8_t UPDATE_BUSY = 3;

// Link-control bytes: connect or idle poll, disconnect.
inline constexpr std::uint8_t LINK_CONNECT = 0x9E;
inline constexpr std::uint8_t LINK_DISCONNECT = 0x1A;

// Status flags byte (byte 0 of the status block). 0x01 and 0x02 are live bits, the rest capabilities.
inline constexpr std::uint8_t STATUS_SETUP_CHANGED = 0x01;
inline constexpr std::uint8_t STATUS_LOG_WAITING = 0x02;
inline constexpr std::uint8_t FLAG_TKSUPV_SUPPORT = 0x04;
inline constexpr std::uint8_t FLAG_ENHANCED_STATUS = 0x08;
inline constexpr std::uint8_t FLAG_NEW_KEYVARO = 0x10;
inline constexpr std::uint8_t FLAG_UNICODE_SUPPORT = 0x40;

// Capability word (bytes 22-25 of the status block).
inline constexpr std::uint32_t CAP_IFBSL_SUPPORT = 0x1000000;
inline constexpr std::uint32_t CAP_MIN_SEC_TIMEOUT = 0x2000000;
inline constexpr std::uint32_t CAP_SNMP_SUPPORT = 0x4000000;

// Port classes of the port status and error messages.
inline constexpr std::uint8_t PORT_CLASS_ACTIVE_LINK = 0;
inline constexpr std::uint8_t PORT_CLASS_INTERCOM = 1;
inline constexpr std::uint8_t PORT_CLASS_STANDBY_LINK = 2;

// Name categories on the wire: alpha categories 0-6 and 8, intercom names 7.
inline constexpr std::uint8_t NAME_CATEGORY_INTERCOM = 7;
inline constexpr std::uint8_t NAME_CATEGORY_IFBSL = 8;
inline constexpr std::uint8_t NAME_CATEGORY_UR = 6;

inline constexpr int MAX_DATA = 2000;
inline constexpr std::uint16_t UDP_PORT = 27410;
inline constexpr std::uint16_t DISCOVER_REPLY_PORT = 27411;
inline constexpr int SNMP_IMAGE_SIZE = 1006;
inline constexpr int MEMORY_WINDOW = 255;

} // namespace kyemu
