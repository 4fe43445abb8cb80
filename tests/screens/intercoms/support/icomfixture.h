// What the intercom screens' tests share: a frame stand-in (the screens' contexts and the commands
// posted to it), the views with their menu choice scripted, a setup built for a layout's abilities,
// and the texts of a menu model for table comparisons.
#pragma once

#include "model/context.h"
#include "screens/grid/gridtestscreen.h"
#include "screens/intercoms/icomselection.h"
#include "shell/appservices.h"
#include "shell/screenhost.h"
#include "shell/screenview.h"

#include <QStringList>
#include <array>
#include <optional>
#include <vector>

class CKYDataMgr;
class CSettings;
class CVelmorantDoc;

namespace icomtest {

// The ability flags of the six setup layouts, in layout order.
std::uint16_t LayoutFlags(int layout);

class CFakeScreenHost final : public IScreenHost
{
public:
    CFakeScreenHost();
    int GetCurrentScreen() const override { return current; }
    CContext* GetContext(int kind) override;
    void SwitchScreen(int kind) override { current = kind; }
    void ShowScreen(int kind, bool) override { current = kind; }
    void PushHistory(const CContext& context) override { pushed.push_back(context); }
    IScreenView* GetActiveView() const override { return nullptr; }

    int current = -1;
    std::array<CContext, NUM_VIEWS> contexts;
    // The contexts recorded on the back history, oldest first.
    std::vector<CContext> pushed;
};

class CFakeCommandPoster final : public IFrameCommandPoster
{
public:
    void PostCommand(unsigned int commandId) override { posted.push_back(commandId); }
    std::vector<unsigned int> posted;
};

// A screen whose context menu is recorded instead of shown, and answered with choice.
template <class View> class CMenuProbe final : public View
{
public:
    using View::View;
    std::optional<CPopupMenu> shown;
    unsigned int choice = 0;

protected:
    unsigned int TrackMenu(const CPopupMenu& menu, const QPoint&) override
    {
        shown = menu;
        return choice;
    }
};

// The frame's side of a screen: host, command queue and undo steps, around a document and a data
// manager that the test owns (a plain one, or one linked to the emulator).
class CScreenWorld
{
public:
    CScreenWorld(CVelmorantDoc& doc, CKYDataMgr& dataMgr, CSettings& settings);
    ScreenViewArgs Args(int kind);

    CVelmorantDoc& doc;
    CKYDataMgr& dataMgr;
    CSettings& settings;
    CFakeScreenHost host;
    CFakeCommandPoster poster;
    gridtest::CFakeUndoHost undo{doc};
};

// Fresh settings and configuration with the flags, the name length and the port range, and the
// default setup in doc with every intercom on no COM port.
void BuildSetup(CVelmorantDoc& doc, std::uint16_t flags, int alphaSize = 4);

// The menu as text, one entry per item: "-" for a separator, a pop-up's text, an item's text with
// "*" when checked and "~" when disabled.
QStringList MenuTexts(const std::vector<CPopupMenuItem>& items);
// The texts of the menu's pop-up with that text.
QStringList PopupTexts(const CPopupMenu& menu, const QString& popupText);

// The grid row that shows intercom i (rows follow the sort).
int RowOf(const CVelmorantGridCtrl& grid, int intercom);

} // namespace icomtest
