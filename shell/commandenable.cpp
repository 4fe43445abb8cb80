// The command gate's table: which command may run in which mode, link state and configuration.
#include "shell/velmorantapp.h"

#include "link/datamgr.h"
#include "model/keyvaroconfig.h"
#include "platform/ui/commands.h"

// Works from the mode, controller presence, settings and configuration as they stand at the moment
// of the call; no answer is kept. An ID without a case falls to the default and is refused, so a
// new command stays disabled until it is listed here.
bool CVelmorantApp::IsCommandEnabled(unsigned int nID)
{
    const bool bOnline = GetMode() == MODE_ONLINE;
    const bool bPresent = m_bControllerPresent;
    const CKeyvaroConfig& config = theKeyvaroConfig();

    // Only the low 16 bits name the command: 0x00018001 is looked up as 0x8001.
    switch (nID & 0xFFFFu) {
    case ID_FILE_NEW:
    case ID_FILE_OPEN:
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
    case ID_FILE_PARTIAL_SAVE:
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT:
    case ID_FILE_PRINT_PREVIEW:
    case ID_FILE_PRINT_SETUP:
    case ID_VIEW_REFRESH:
    case ID_VIEW_CONFIGURATION:
    case ID_VIEW_COMMUNICATION_STATUS:
    case ID_DIAGNOSTICS_VIEW_LOG_FILE:
    case ID_APP_ABOUT:
    case ID_HELP:
    case ID_HELP_RELEASE_NOTES:
        return true;

    case ID_FILE_MERGE:
        return GetMode() == MODE_FILE;

    case ID_ONLINE_CONNECT:
        // Session up: the link worker has established its session with the Keyvaro.
        return GetMode() == MODE_FILE && bPresent && m_dataMgr.IsBusy();

    case ID_ONLINE_LOAD_FILE:
    case ID_ONLINE_SEND_FILE:
    case ID_ONLINE_SEND_CHANGES:
    case ID_ONLINE_ABORT_CHANGES:
    case ID_DIAGNOSTICS_STATUS:
    case ID_DIAGNOSTICS_EXAMINE_MEMORY_ANY:
    case ID_DIAGNOSTICS_CLEAR_ERRORS:
    case ID_DIAGNOSTICS_CLEAR_STANDBY_ERRORS:
    case ID_INTERCOM_CLEAR_ERRORS:
    case ID_TRUNK_CLEAR_ALLOCATIONS:
        return bOnline;

    case ID_EDIT_CANCEL_CHANGES:
        // The frame pointer is tested before it is used, here and in the four cases below, so
        // without a frame these commands are simply off.
        return bOnline && m_pGateFrame && m_pGateFrame->CanCancelChanges();

    case ID_EDIT_UNDO:
        return m_pGateFrame && m_pGateFrame->CanUndo();
    case ID_EDIT_REDO:
        return m_pGateFrame && m_pGateFrame->CanRedo();
    case ID_VIEW_GO_BACK:
        return m_pGateFrame && m_pGateFrame->CanGoBack();
    case ID_VIEW_GO_FORWARD:
        return m_pGateFrame && m_pGateFrame->CanGoForward();

    case ID_HELP_ERROR_INFORMATION:
        // Zero counts as an error number here; only a negative value means there is nothing to
        // explain.
        return m_services.GetLastErrorNumber() >= 0;

    case ID_TRUNK_DEFINITIONS:
    case ID_TRUNK_OPTIONS:
        // Definitions and options need just one visible trunk and work in any mode; the summary
        // and inspect commands below need the online mode as well. The intercom commands split the
        // same way.
        return GetVisibleTrunkCount() > 0;
    case ID_TRUNK_SUMMARY:
    case ID_TRUNK_INSPECT:
        return bOnline && GetVisibleTrunkCount() > 0;

    case ID_INTERCOM_SETUP:
    case ID_INTERCOM_ALPHAS:
        return GetVisibleIntercoms() > 0;
    case ID_INTERCOM_STATUS:
    case ID_INTERCOM_REFRESH_ALPHAS:
        return bOnline && GetVisibleIntercoms() > 0;
    case ID_INTERCOM_GROUPS:
        return config.GetNumGroups() > 0 && GetVisibleIntercoms() > 0;

    case ID_TRUNK_SET_MAINTENANCE_MODE:
    case ID_TRUNK_CLEAR_MAINTENANCE_MODE:
        // Three separate conditions: the online mode, the user's permission in the settings, and
        // the flag in the configuration. The memory and protocol commands below combine mode and
        // permission in the same manner.
        return bOnline && m_settings.AllowMaintenanceMode && config.HasFlag(CKeyvaroConfig::TksupvSupport);

    case ID_DIAGNOSTICS_COMMAND_LINE_PROTOCOL:
        return bOnline && m_settings.AllowCommandLineProtocol && config.HasFlag(CKeyvaroConfig::NewKeyvaro);

    case ID_DIAGNOSTICS_EXAMINE_MEMORY:
        return bOnline && m_settings.AllowMemoryPeek;

    case ID_DIAGNOSTICS_WRITE_MEMORY_CHANGES:
        // Permission alone is not enough: a write must also be pending in the data manager.
        return bOnline && m_settings.AllowMemoryPoke && m_dataMgr.IsMemoryWritePending();

    case ID_DIAGNOSTICS_VERSION:
    case ID_DIAGNOSTICS_TOGGLE_LOGGING:
        return bPresent;
    case ID_DIAGNOSTICS_LOGGING_ON:
        // Only the value 1 means logging is on. For a given value exactly one of the on and off
        // commands is enabled while the controller is present.
        return bPresent && m_nLogging.load() != 1;
    case ID_DIAGNOSTICS_LOGGING_OFF:
        return bPresent && m_nLogging.load() == 1;

    case ID_VIEW_SNMP_CONFIGURATION:
        return config.HasCapability(CKeyvaroConfig::SNMPSupport);

    default:
        return false;
    }
}
