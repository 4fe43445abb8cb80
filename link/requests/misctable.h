// The one-shot (misc) requests: their indexes in CMiscRequestMgr and the requests that need no data
// of their own. The lowest pending index is served first.
#pragma once

#include <cstdint>

class CMessage;
struct CRequestContext;

enum MiscRequest : int
{
    MISC_LOG_NEXT = 0,
    MISC_LOG_FIRST = 1,
    MISC_GET_CLOCK = 2,
    MISC_SET_CLOCK = 3,
    MISC_LOGGING_ON = 4,
    MISC_LOGGING_OFF = 5,
    MISC_GET_LOGGING = 6,
    MISC_COM_PORT_RANGE = 7,
    MISC_CLEAR_PORT_ERRORS_0 = 8,
    MISC_CLEAR_PORT_ERRORS_2 = 9,
    MISC_OPTIONS_0 = 10,
    MISC_OPTIONS_1 = 11,
    MISC_OPTIONS_2 = 12,
    MISC_OPTIONS_3 = 13,
    MISC_FIRMWARE_VERSION = 14,
    MISC_PORT_STATUS_0 = 15,
    MISC_PORT_ERRORS_0 = 16,
    MISC_PORT_STATUS_2 = 17,
    MISC_PORT_ERRORS_2 = 18,
    MISC_WRITE_MEMORY_0 = 19,
    MISC_READ_MEMORY_0 = 20,
    MISC_COMMAND_LINE = 21,
    MISC_PARTNER_ADDRESS = 22,
    MISC_WRITE_MEMORY_1 = 23,
    MISC_READ_MEMORY_1 = 24,
    MISC_GET_SNMP_CONFIG = 25,
    MISC_SET_SNMP_CONFIG = 26,
};

inline constexpr int NUM_MISC_REQUESTS = 27;

// The memory requests of a unit (0 the connected Keyvaro, 1 its partner).
int MiscReadMemoryIndex(int unit);
int MiscWriteMemoryIndex(int unit);

// The requests whose message is fixed by the table and the configuration (the clock is stamped
// with the local time now). False for the indexes that carry data of their own (memory, command
// line, SNMP configuration image) and for an index outside the table.
bool BuildMiscTableRequest(int index, CMessage& message, const CRequestContext& context);
