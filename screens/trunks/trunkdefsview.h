// The trunk definitions screen: one row per trunk with its live state, its two end definitions,
// its cascadable and fixed flags and its two fixed assignments, edited in place or through the
// selection dialogs, filtered by the intercom the filter pane names, kept fresh from the Keyvaro
// while online, and the trunk context menu. Also the context-menu model the trunk screens share.
// UI thread only.
#pragma once

#include "screens/grid/velmorantgridview.h"
#include "screens/select/selectassigndlg.h"
#include "screens/select/selecticomdlg.h"

#include <QString>
#include <array>
#include <functional>
#include <vector>

class CContext;
class CKYDataMgr;
class CWndTimer;
class IFrameCommandPoster;

// The commands of the trunk screens' context menus that only the menu knows: the chosen item is
// returned by the menu and carried out by the view, never routed.
namespace trunkmenu {

enum : unsigned int
{
    ID_POPUP_SELECTED_TRUNK = 33400,
    ID_POPUP_SET_CASCADE_FLAG,
    ID_POPUP_CLEAR_CASCADE_FLAG,
    ID_POPUP_SET_FIXED_FLAG,
    ID_POPUP_CLEAR_FIXED_FLAG,
    ID_POPUP_SELECTED_INTERCOM,
    ID_POPUP_VIEW_TRUNK_DEFINITIONS,
    ID_POPUP_VIEW_TRUNK_SUMMARY,
    ID_POPUP_VIEW_INTERCOM_SETUP,
    ID_POPUP_VIEW_INTERCOM_STATUS,
    ID_POPUP_VIEW_ALPHAS,
    ID_POPUP_CHOOSE_NEW_ASSIGNMENT,
};

// One item; id 0 is a separator.
struct MenuItem
{
    unsigned int id = 0;
    QString text;
    bool enabled = true;
    bool isDefault = false;
    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};
using Menu = std::vector<MenuItem>;

// The position of an item; -1 when the menu has none.
int Find(const Menu& menu, unsigned int id);
void RemoveAt(Menu& menu, int pos);
void Remove(Menu& menu, unsigned int id);
void Grey(Menu& menu, unsigned int id);
// The item becomes the disabled text.
void SetTitle(Menu& menu, unsigned int id, const QString& text);
// No separator at either end, none after another.
void TidySeparators(Menu& menu);
// The commands of the menu other than separators, in order.
std::vector<unsigned int> Commands(const Menu& menu);

// A menu table of res/menus ("<command><TAB>text" and "SEPARATOR" lines under one "POPUP"), the
// commands known to the main menu or to this namespace; empty when the table does not read.
Menu LoadMenuTable(const QString& path);

// Shows the menu at a global point, owned by parent; the chosen command, 0 for none.
unsigned int TrackMenu(const Menu& menu, const QPoint& globalPos, QWidget* parent);

// "Selected intercom: %1" with the intercom's name at the current alpha size, "#n" when it has none.
QString IntercomTitle(const CVelmorantDoc& doc, int nIntercom);

} // namespace trunkmenu

// The handlers of the clear-allocations and maintenance commands the trunk screens share: the
// command gate first, then the frame's action with -1 (or the command posted to the frame when it
// offers no actions). True when the command is one of the three.
bool RunTrunkFrameCommand(unsigned int nID, IFrameCommandPoster& commands, int nArgument);

class CTrunkDefsView final : public CVelmorantGridView
{
    Q_OBJECT

public:
    static constexpr int kColumns = 14;
    static constexpr int kStatusInterval = 2000;
    static constexpr int kDefinitionsInterval = 10000;

    explicit CTrunkDefsView(const ScreenViewArgs& args);
    ~CTrunkDefsView() override;

    static std::unique_ptr<QWidget> Create(const ScreenViewArgs& args);

    // --- The grid view's virtuals ---
    bool IsReadOnly() const override { return false; }
    void FillGrid() override;
    unsigned int GetHelpId() const override { return 0x28015; }
    void Refresh() override;
    void OnUpdate(QObject* sender, int hint, qint64 value) override;
    void OnColumnClick(int column, bool bAscending) override;
    void OnGridContextMenu(const GridCellId& cell, const QPoint& globalPos) override;
    int GetSelectedObjectIndex() const override;
    void ClearAllChanges() override;
    bool OnGridActivate() override;

    // --- IScreenView ---
    void OnInitialUpdate() override;
    // Only online, where Clear Changes acts, and with a trunk that holds an unsent change.
    bool CanCancelChanges() const override;

    bool OnCmdMsg(unsigned int nID) override;
    bool HasCmdHandler(unsigned int nID) override;

    // --- Polling (the timers' ticks; tests tick them by hand) ---
    void OnStatusTick();
    void OnDefinitionsTick();
    // Asks for every trunk's state while online, idle and nothing of that kind is pending.
    void PollTrunkStatus();
    const CWndTimer& StatusTimer() const { return *m_pStatusTimer; }
    const CWndTimer& DefinitionsTimer() const { return *m_pDefsTimer; }

    // --- The intercom filter ---
    // The intercom the rows are filtered by, 0-based; -1 for all intercoms.
    int GetFilterIntercom() const;
    // Shows the rows of the filter's trunks and hides the others.
    void ApplyFilter();

    // --- Context menu ---
    struct MenuSubject
    {
        int trunk = -1;
        int intercom = -1;
        // The grid rows the flag commands act on.
        std::vector<int> rows;
        int flagField = 0;
        int column = -1;
        bool assignColumn = false;
    };
    // The menu for a right click on cell, as it would be shown; empty when none opens. *subject
    // receives what the commands act on.
    trunkmenu::Menu BuildContextMenu(const GridCellId& cell, MenuSubject* subject) const;
    // Carries out a command chosen from the menu.
    void RunMenuCommand(unsigned int nID, const MenuSubject& subject);
    // Replaces the menu's tracking (tests choose without showing it).
    using MenuTracker = std::function<unsigned int(const trunkmenu::Menu&)>;
    void SetMenuTracker(MenuTracker tracker) { m_menuTracker = std::move(tracker); }

    // --- Choosing a new intercom or assignment ---
    // Enter on an end or fixed-assignment cell: the picker for it. True when a picker was offered.
    bool OnItemActivate();
    using IntercomChooser = std::function<CDlgSelectIcom::Result(int nPreset, int nExclude)>;
    using AssignChooser = std::function<CDlgSelectAssign::Result(const CAssign& preset, int nFixedIntercom,
                                                                 int nFixedType, int nExclude)>;
    void SetChoosers(IntercomChooser intercom, AssignChooser assign)
    {
        m_chooseIntercom = std::move(intercom);
        m_chooseAssign = std::move(assign);
    }

    // The sort every instance starts with: the last column clicked, ascending or not.
    static int RememberedSortColumn() { return s_nSortColumn; }
    static void ForgetSort()
    {
        s_nSortColumn = -1;
        s_bSortAscending = true;
    }

private:
    bool IsOnline() const;
    bool IsBusy() const;
    int VisibleTrunkRows() const;
    void RequestDefinitions();
    void SetFlags(const MenuSubject& subject, bool bSet);
    CContext* Context(int kind) const;

    IFrameCommandPoster& m_commands;
    CKYDataMgr& m_dataMgr;
    CWndTimer* m_pStatusTimer;
    CWndTimer* m_pDefsTimer;
    bool m_bFilling = false;
    MenuTracker m_menuTracker;
    IntercomChooser m_chooseIntercom;
    AssignChooser m_chooseAssign;

    static int s_nSortColumn;
    static bool s_bSortAscending;
};
