// The main frame's screen commands: the menu items, accelerators and navigation items that show a
// screen, the refresh of every view and the new reading of the names and alphas.
#include "shell/mainframe.h"

#include "shell/frame_misc.h"

#include "link/datamgr.h"
#include "model/hints.h"
#include "model/velmorantdoc.h"
#include "platform/ui/commands.h"

#include <array>
#include <utility>

namespace {

// The commands that only show a screen.
constexpr std::array<std::pair<unsigned int, int>, 12> kScreenCommands{{
    {ID_TRUNK_DEFINITIONS, VIEW_TRUNK_DEFINITIONS},
    {ID_TRUNK_SUMMARY, VIEW_TRUNK_SUMMARY},
    {ID_TRUNK_OPTIONS, VIEW_TRUNK_OPTIONS},
    {ID_INTERCOM_SETUP, VIEW_INTERCOM_SETUP},
    {ID_INTERCOM_STATUS, VIEW_INTERCOM_STATUS},
    {ID_INTERCOM_ALPHAS, VIEW_INTERCOM_ALPHAS},
    {ID_INTERCOM_GROUPS, VIEW_INTERCOM_GROUPS},
    {ID_DIAGNOSTICS_STATUS, VIEW_STATUS},
    {ID_DIAGNOSTICS_COMMAND_LINE_PROTOCOL, VIEW_COMMAND_LINE},
    {ID_DIAGNOSTICS_EXAMINE_MEMORY, VIEW_MEMORY},
    {ID_DIAGNOSTICS_EXAMINE_MEMORY_ANY, VIEW_MEMORY},
    {ID_DIAGNOSTICS_VIEW_LOG_FILE, VIEW_LOG},
}};

int ScreenOfCommand(unsigned int nID)
{
    for (const auto& [command, kind] : kScreenCommands) {
        if (command == nID)
            return kind;
    }
    return -1;
}

} // namespace

bool CMainFrame::IsScreenCommand(unsigned int nID)
{
    return ScreenOfCommand(nID) >= 0 || nID == ID_TRUNK_INSPECT || nID == ID_VIEW_REFRESH ||
           nID == ID_INTERCOM_REFRESH_ALPHAS;
}

bool CMainFrame::OnScreenCommand(unsigned int nID)
{
    if (const int kind = ScreenOfCommand(nID); kind >= 0) {
        SwitchScreen(kind);
        return true;
    }
    switch (nID) {
    case ID_TRUNK_INSPECT:
        // The one trunk chosen on the screen shown is the one inspected.
        if (IScreenView* view = GetActiveView()) {
            if (const int trunk = view->GetSelectedObjectIndex(); trunk >= 0)
                m_contexts[VIEW_TRUNK_INSPECT].m_state[0] = trunk;
        }
        SwitchScreen(VIEW_TRUNK_INSPECT);
        return true;
    case ID_VIEW_REFRESH:
        m_doc.UpdateAllViews(nullptr, HINT_REFRESH, 0);
        return true;
    case ID_INTERCOM_REFRESH_ALPHAS:
        m_dataMgr.RequestNamesAndAlphas();
        return true;
    default:
        return false;
    }
}

void CMainFrame::SetMaintenanceMode(int trunk)
{
    m_pMisc->SetMaintenanceMode(trunk);
}

void CMainFrame::ClearMaintenanceMode(int trunk)
{
    m_pMisc->ClearMaintenanceMode(trunk);
}

void CMainFrame::ClearAllocations(int intercom)
{
    m_pMisc->ClearAllocations(intercom);
}
