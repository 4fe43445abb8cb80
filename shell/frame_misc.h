// The main frame's smaller commands: Clear Allocations, Set and Clear Maintenance Mode with the
// mode-change progress, Logging On/Off, Error Information, the Configuration sheet with what a link
// that could not be opened does to the setup, and the diagnostic screens and windows. The frame offers these
// commands to it after its own. UI thread only.
#pragma once

#include "platform/appstate.h"
#include "platform/ui/cmdui.h"
#include "shell/files/errorinformation.h"

#include <QRect>

class CMainFrame;

class CFrameMisc final : public ICmdTarget
{
public:
    // The frame must outlive this object.
    explicit CFrameMisc(CMainFrame& frame);

    bool OnCmdMsg(unsigned int nID) override;
    bool HasCmdHandler(unsigned int nID) override;
    // Only the check marks of the logging commands; whether they run is the gate's.
    bool OnUpdateCmdUI(CCmdUI& ui) override;

    // The intercom picker preset to nIntercom (-1: all); on OK the allocations of the chosen
    // intercom (or of all) are cleared by the Keyvaro.
    void ClearAllocations(int nIntercom);
    // The trunk picker preset to nTrunk; on OK with a trunk chosen its mode change is queued and
    // sent under the mode-change progress. The send carries no setup change, so the change marks
    // of the setup stay as they are.
    void SetMaintenanceMode(int nTrunk);
    void ClearMaintenanceMode(int nTrunk);

    // Logging On (true) and Off (false): the user's choice, which the link keeps to.
    void SetLogging(bool bOn);

    // Help/Error Information: the waiting error with its "don't tell again" box.
    void ShowErrorInformation();

    // View/Configuration: the sheet; on OK the menu is rebuilt and the views are rebuilt. A link
    // that could not be opened starts a new setup in FILE mode after asking when there are changes
    // (unsent when the program was online before, else unsaved); "NUL:" asked for no link and keeps
    // the setup.
    void OnViewConfiguration();
    // What a failed link does to the setup, the mode before the sheet given. False when the user
    // kept the setup.
    bool NewSetupAfterFailedLink(AppMode modeBefore);

    // Diagnostics/Keyvaro Version: the document's firmware version text, modally.
    void ShowKeyvaroVersion();
    // The Communication Status window: made and placed at the toolbar's row (or the top right of
    // the client area without the toolbar), or the one there is brought back.
    void ShowCommunicationStatus();
    // Where the window's top right corner goes, in screen coordinates.
    QRect CommunicationStatusAnchor() const;

private:
    void ChangeTrunkMode(bool bMaintenance, int nTrunk);
    // The mode-change progress over the queued trunk mode changes; true when it completed.
    bool RunModeChange();

    CMainFrame& m_frame;
    CErrorInformation m_errorInfo;
};
