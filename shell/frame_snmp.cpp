// The main frame's SNMP Configuration command.
#include "shell/mainframe.h"

#include "link/datamgr.h"
#include "link/requests/misctable.h"
#include "model/snmpconfig.h"
#include "shell/velmorantapp.h"
#include "tools/snmp/dlgsnmpconfig.h"

void CMainFrame::OnViewSnmpConfiguration()
{
    // Online the dialog shows only what the Keyvaro has just answered, never an older record as if
    // it were the Keyvaro's; offline it edits the record as it stands.
    if (!m_dataMgr.RunMiscRequestAndWait(MISC_GET_SNMP_CONFIG))
        return;
    CDlgSNMPConfig dlg(theSNMPConfig(), m_dataMgr, m_dataMgr.AppState(), m_app.Settings(), this);
    dlg.DoModal();
}
