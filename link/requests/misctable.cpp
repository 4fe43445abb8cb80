/*
 * Maps the index of a one-shot request to the function that builds its message. These requests
 * need nothing but the index, the context and, for setting the clock, the current time; nothing is
 * stored here between calls. A false result tells CMiscRequestMgr to withdraw the index and try
 * the next one.
 */
#include "link/requests/misctable.h"

#include "link/catalogue/clockmsgs.h"
#include "link/catalogue/devicemsgs.h"
#include "link/catalogue/logmsgs.h"
#include "link/catalogue/msgforms.h"
#include "link/catalogue/optionmsgs.h"
#include "link/catalogue/portmsgs.h"
#include "link/catalogue/snmpmsgs.h"
#include "link/requests/requestmgr.h"

int MiscReadMemoryIndex(int unit)
{
    // Any unit other than 1 is treated as unit 0, so callers have to check the range first, as the
    // queueing methods do.
    return unit == 1 ? MISC_READ_MEMORY_1 : MISC_READ_MEMORY_0;
}

int MiscWriteMemoryIndex(int unit)
{
    return unit == 1 ? MISC_WRITE_MEMORY_1 : MISC_WRITE_MEMORY_0;
}

bool BuildMiscTableRequest(int index, CMessage& message, const CRequestContext& context)
{
    switch (index) {
    case MISC_LOG_NEXT:
    case MISC_LOG_FIRST:
        BuildGetLog(message, index == MISC_LOG_NEXT);
        return true;
    case MISC_GET_CLOCK:
        BuildGetClock(message);
        return true;
    case MISC_SET_CLOCK:
        // The time is taken when the message is built, not when the request was flagged, so
        // waiting in the queue or being repeated does not make it stale.
        return BuildSetClock(message, QDateTime::currentDateTime());
    case MISC_LOGGING_ON:
    case MISC_LOGGING_OFF:
        BuildSetLogging(message, index == MISC_LOGGING_ON);
        return true;
    case MISC_GET_LOGGING:
        BuildGetLogging(message);
        return true;
    case MISC_COM_PORT_RANGE:
        BuildGetComPortRange(message);
        return true;
    case MISC_CLEAR_PORT_ERRORS_0:
        return BuildClearPortErrors(message, PORTCLASS_ACTIVE, 0);
    case MISC_CLEAR_PORT_ERRORS_2:
        return BuildClearPortErrors(message, PORTCLASS_STANDBY, 0);
    case MISC_OPTIONS_0:
        // The form is chosen from the context at build time, so it follows the configuration in
        // force when the request goes out.
        BuildGetOptions0(message, UsesOptions0Ext(context.Config, context.AllocInSeconds));
        return true;
    case MISC_OPTIONS_1:
    case MISC_OPTIONS_2:
    case MISC_OPTIONS_3:
        // The subtraction yields the flag number 1, 2 or 3, which holds only while the four option
        // indices stay consecutive.
        return BuildGetOptionFlag(message, index - MISC_OPTIONS_0);
    case MISC_FIRMWARE_VERSION:
        BuildGetFirmwareVersion(message);
        return true;
    case MISC_PORT_STATUS_0:
        return BuildGetPortStatus(message, PORTCLASS_ACTIVE, 0, 1);
    case MISC_PORT_ERRORS_0:
        return BuildGetPortErrors(message, PORTCLASS_ACTIVE, 0, 1);
    case MISC_PORT_STATUS_2:
        return BuildGetPortStatus(message, PORTCLASS_STANDBY, 0, 1);
    case MISC_PORT_ERRORS_2:
        return BuildGetPortErrors(message, PORTCLASS_STANDBY, 0, 1);
    case MISC_PARTNER_ADDRESS:
        BuildGetPartnerAddress(message);
        return true;
    case MISC_GET_SNMP_CONFIG:
        BuildGetSNMPConfig(message);
        return true;
    default:
        // Console commands, memory requests and the SNMP write have no case above, because
        // CMiscRequestMgr handles them before it calls this function.
        return false;
    }
}
