// What the intercom context menus share (the setup, status and trunk summary screens): the menu of
// the intercom screens as a model that the screens trim before it is shown, the intercoms a right
// click selects, the menu's title line and the jumps to the other screens. UI thread only.
#pragma once

#include "model/bitarray.h"

#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CVelmorantDoc;
class CVelmorantGridCtrl;
class CVelmorantGridView;
class IFrameCommandPoster;
class IScreenHost;
class QMenu;
class QWidget;
struct CVelmorantGridCell;
struct GridCellId;

// The commands of the intercom menu that only the menu offers: the screen that shows the menu runs
// them itself.
enum IcomMenuCommand : unsigned int
{
    ID_POPUP_SELECTED_INTERCOM = 32824,
    ID_POPUP_VIEW_TRUNK_DEFINITIONS = 32825,
    ID_POPUP_VIEW_TRUNK_SUMMARY = 32826,
    ID_POPUP_VIEW_INTERCOM_SETUP = 32827,
    ID_POPUP_VIEW_INTERCOM_STATUS = 32828,
    ID_POPUP_VIEW_ALPHAS = 32829,
    // Baud-rate index b is ID_POPUP_BAUD_76800 - b.
    ID_POPUP_BAUD_9600 = 32876,
    ID_POPUP_BAUD_38400 = 32877,
    ID_POPUP_BAUD_76800 = 32878,
    // COMk is ID_POPUP_COM_PORT_NONE + k, k = 1..kMenuComPorts.
    ID_POPUP_COM_PORT_NONE = 32879,
};

// The menu holds COM1 to COM31: one port per intercom the program can hold. A port, a baud-rate
// index or an intercom count read from a file or the wire outside these bounds names no item, so
// it must never be turned into a command id (it would be another command's).
inline constexpr int kMenuComPorts = 31;
inline constexpr int kMenuBaudRates = 3;
// The item of a zero-based port, -1 = "<none>"; 0 for a port the menu has no item for.
unsigned int ComPortCommand(int port);
// The item of a baud-rate index 0 (76.8K) to 2 (9600); 0 for any other index.
unsigned int BaudRateCommand(int index);

// One item of a context menu: a command, a separator (id 0) or a pop-up with its own items.
struct CPopupMenuItem
{
    unsigned int nID = 0;
    QString text;
    bool bPopup = false;
    bool bEnabled = true;
    bool bChecked = false;
    // Shown bold: what a double click would do.
    bool bDefault = false;
    std::vector<CPopupMenuItem> items;

    bool IsSeparator() const { return !bPopup && nID == 0; }
};

// A context menu as data: read from a menu table of the resources, trimmed and marked by the screen,
// then shown as a QMenu whose actions carry their command ids.
class CPopupMenu
{
public:
    // The first pop-up of a table; false with the first bad line in *error.
    static bool Parse(const QString& source, CPopupMenu& menu, QString* error);
    // The first pop-up of res/menus/<name> ("menu133.txt").
    static bool Load(const QString& name, CPopupMenu& menu, QString* error);

    std::vector<CPopupMenuItem>& Items() { return m_items; }
    const std::vector<CPopupMenuItem>& Items() const { return m_items; }

    // The first item with the id, looked for in the pop-ups too; null when there is none.
    CPopupMenuItem* Find(unsigned int nID);
    const CPopupMenuItem* Find(unsigned int nID) const;
    // These answer false when there is no such item.
    bool RemoveItem(unsigned int nID);
    bool RemoveAt(int nPos);
    bool EnableItem(unsigned int nID, bool bEnable);
    bool CheckItem(unsigned int nID, bool bCheck);
    bool SetDefaultItem(unsigned int nID);
    bool SetItemText(unsigned int nID, const QString& text);

    // The ids of the items in order (0 for separators and pop-ups); a pop-up's own with its index.
    std::vector<unsigned int> Ids() const;
    std::vector<unsigned int> Ids(int nPopup) const;

    // A QMenu of the items; each action's data is its command id.
    std::unique_ptr<QMenu> CreateMenu(QWidget* parent) const;

private:
    std::vector<CPopupMenuItem> m_items;
};

// Shows the menu at pos and waits for the choice: its command id, 0 when nothing was chosen.
unsigned int TrackPopupMenu(const CPopupMenu& menu, const QPoint& pos, QWidget* parent);

// A menu text shows an intercom's name as it is: "&" would make the next letter a mnemonic.
QString MenuTextOf(const QString& text);

// The intercoms of a context menu. nIntercom is one intercom (0-based), -1 for all of them or -2 for
// several, which the set then holds (one bit per intercom the screen shows).
struct IcomSelection
{
    int nIntercom = -1;
    CBitArray set;
};

// The intercom a cell stands for, -1 when it stands for none. The intercom screens take the cell's
// object index; the summary screen derives it from the counter's field.
using IntercomOfCell = std::function<int(const CVelmorantGridCell&)>;
int IntercomOfObjectIndex(const CVelmorantGridCell& cell);

// The intercoms a right click on clicked selects, from the grid's selection; nothing when no menu
// opens. A header cell (row 0) stands for every intercom. One selected cell or a selection within
// one row: the clicked cell's intercom. Several rows: every selected intercom cell's intercom.
// nIntercoms is the number the screen shows.
std::optional<IcomSelection> SelectIntercoms(const CVelmorantGridCtrl& grid, const GridCellId& clicked,
                                             int nIntercoms,
                                             const IntercomOfCell& intercomOf = IntercomOfObjectIndex);

// The menu's title line: "Selected intercom: NAME" (or "#n" when the intercom has no name at the
// current name length), "Selected intercoms: ALL" or "Selected intercoms: 1-3, 7". Empty when the
// selection names nothing (no menu is shown then).
QString IntercomMenuTitle(const CVelmorantDoc& doc, const IcomSelection& selection, int nIntercoms);
// Puts the title line into the menu's first item, disabled; false when there is none to show.
bool ApplyIntercomMenuTitle(CPopupMenu& menu, const CVelmorantDoc& doc, const IcomSelection& selection,
                            int nIntercoms);

// The jumps of the intercom menu to another screen for intercom nIntercom: the target screen's
// context is set up and its command posted to the frame. False when nID is no jump.
bool RunIntercomJump(unsigned int nID, int nIntercom, IScreenHost& host, IFrameCommandPoster& poster);

// The number of intercoms the screens show: the VisibleIntercoms setting, no more than the Keyvaro's
// intercoms or the menu's ports, and no more than the document holds.
int ShownIntercomCount(const CVelmorantDoc& doc, int nVisibleSetting);

// A right click on the grid's column headers opens the view's context menu for header cell
// (0, column): the grid kit routes only the clicks on cells. Call after each rebuild.
void RouteHeaderContextMenu(CVelmorantGridView& view);
