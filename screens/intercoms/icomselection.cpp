/*
 * Gives the intercom screens what their context menus share: a menu model read from text, the
 * intercoms a right click stands for, the menu's title line and the jumps to other screens. A menu
 * is loaded into a tree of items, changed by command id, and turned into a QMenu only when it is
 * shown. SelectIntercoms() works out the selection, which ApplyIntercomMenuTitle() writes into the
 * menu before it opens. The command chosen can then go to RunIntercomJump(), which sets the target
 * screen's context and posts the command that opens it.
 */
#include "screens/intercoms/icomselection.h"

#include "model/context.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "screens/filter/textlist.h"
#include "screens/grid/velmorantgridview.h"
#include "shell/appservices.h"
#include "shell/screenhost.h"

#include <QAction>
#include <QFile>
#include <QFont>
#include <QHeaderView>
#include <QMenu>
#include <algorithm>

namespace {

struct PopupCommandName
{
    unsigned int nID;
    const char* name;
};

// The names a menu source may use for these ids. Of the port commands just the first is listed;
// ComPortCommand() counts the others up from it.
constexpr PopupCommandName kPopupCommands[] = {
    {ID_POPUP_SELECTED_INTERCOM, "ID_POPUP_SELECTED_INTERCOM"},
    {ID_POPUP_VIEW_TRUNK_DEFINITIONS, "ID_POPUP_VIEW_TRUNK_DEFINITIONS"},
    {ID_POPUP_VIEW_TRUNK_SUMMARY, "ID_POPUP_VIEW_TRUNK_SUMMARY"},
    {ID_POPUP_VIEW_INTERCOM_SETUP, "ID_POPUP_VIEW_INTERCOM_SETUP"},
    {ID_POPUP_VIEW_INTERCOM_STATUS, "ID_POPUP_VIEW_INTERCOM_STATUS"},
    {ID_POPUP_VIEW_ALPHAS, "ID_POPUP_VIEW_ALPHAS"},
    {ID_POPUP_BAUD_9600, "ID_POPUP_BAUD_9600"},
    {ID_POPUP_BAUD_38400, "ID_POPUP_BAUD_38400"},
    {ID_POPUP_BAUD_76800, "ID_POPUP_BAUD_76800"},
    {ID_POPUP_COM_PORT_NONE, "ID_POPUP_COM_PORT_NONE"},
};

// A command name of the menu's own or of the main menu, or a decimal id.
unsigned int MenuCommandId(const QString& name)
{
    for (const PopupCommandName& c : kPopupCommands) {
        if (name == QLatin1String(c.name))
            return c.nID;
    }
    // The menu's own names come first, then those of the main menu, then a plain number. 0 means
    // unknown, so "0" is refused as an id, and so is "65536", which does not fit 16 bits.
    if (const unsigned int id = CommandIdFromName(name))
        return id;
    bool ok = false;
    const unsigned int id = name.toUInt(&ok);
    return ok && id > 0 && id <= 0xFFFF ? id : 0;
}

// Returns false so that a caller can report and leave in one statement. The error pointer may be
// null.
bool Fail(QString* error, int line, const QString& why)
{
    if (error)
        *error = QStringLiteral("line %1: %2").arg(line).arg(why);
    return false;
}

// Searches depth first and returns the first match. It is a template so that both forms of Find()
// share it, with a const list giving a const pointer. Pop-ups are searched but never returned
// themselves, and id 0 matches nothing.
template <class Items> auto FindIn(Items& items, unsigned int nID) -> decltype(&items.front())
{
    for (auto& item : items) {
        if (!item.bPopup && item.nID == nID && nID != 0)
            return &item;
        if (item.bPopup) {
            if (auto* found = FindIn(item.items, nID))
                return found;
        }
    }
    return nullptr;
}

// Removes the first match only and returns at once, because erasing invalidates the iterator. A
// pop-up that loses its last item stays in the menu.
bool RemoveIn(std::vector<CPopupMenuItem>& items, unsigned int nID)
{
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (!it->bPopup && it->nID == nID) {
            items.erase(it);
            return true;
        }
        if (it->bPopup && RemoveIn(it->items, nID))
            return true;
    }
    return false;
}

// Goes through nested pop-ups as well, so that the whole menu has at most one default item.
void ClearDefault(std::vector<CPopupMenuItem>& items)
{
    for (CPopupMenuItem& item : items) {
        item.bDefault = false;
        ClearDefault(item.items);
    }
}

void AddItems(QMenu& menu, const std::vector<CPopupMenuItem>& items)
{
    for (const CPopupMenuItem& item : items) {
        if (item.bPopup) {
            QMenu* sub = menu.addMenu(item.text);
            sub->setEnabled(item.bEnabled);
            AddItems(*sub, item.items);
            continue;
        }
        if (item.IsSeparator()) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(item.text);
        // The id travels in the action's data, where TrackPopupMenu() reads it back.
        action->setData(item.nID);
        action->setObjectName(QStringLiteral("popup%1").arg(item.nID));
        action->setEnabled(item.bEnabled);
        // An action is checkable only while its item is checked, so unchecked items do not look
        // like switches. It has to be checkable before it can show a check.
        action->setCheckable(item.bChecked);
        action->setChecked(item.bChecked);
        if (item.bDefault) {
            QFont bold = action->font();
            bold.setBold(true);
            action->setFont(bold);
            menu.setDefaultAction(action);
        }
    }
}

} // namespace

// -1 stands for no port: it gives ID_POPUP_COM_PORT_NONE itself, port 0 the id after it and port 2
// the third after it. 0 means the port has no command.
unsigned int ComPortCommand(int port)
{
    if (port < -1 || port >= kMenuComPorts)
        return 0;
    return ID_POPUP_COM_PORT_NONE + static_cast<unsigned int>(port + 1);
}

// The ids run against the index: 0 gives ID_POPUP_BAUD_76800 and 1 the id just below it. An index
// outside the range gives 0.
unsigned int BaudRateCommand(int index)
{
    if (index < 0 || index >= kMenuBaudRates)
        return 0;
    return ID_POPUP_BAUD_76800 - static_cast<unsigned int>(index);
}

// --- The menu model ---

bool CPopupMenu::Parse(const QString& source, CPopupMenu& menu, QString* error)
{
    // Cleared first and filled only when the outermost pop-up closes, so after a failure the menu
    // is empty and never half read.
    menu.m_items.clear();
    // The pop-ups being read: the outermost is the menu itself.
    std::vector<CPopupMenuItem> open;
    bool done = false;
    const QStringList lines = source.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines.at(n);
        // Splitting at the line feed leaves the carriage return of a CR LF ending behind, and
        // "END" would not match with it.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Reading stops at the first line with content after the outermost END; nothing beyond it
        // is checked.
        if (done)
            break;
        const QStringList fields = line.split(QLatin1Char('\t'));
        const QString& key = fields.at(0);
        if (key == QLatin1String("POPUP")) {
            if (fields.size() != 2 || fields.at(1).isEmpty())
                return Fail(error, n + 1, QStringLiteral("a pop-up needs one text"));
            CPopupMenuItem popup;
            popup.bPopup = true;
            popup.text = fields.at(1);
            open.push_back(std::move(popup));
        } else if (key == QLatin1String("END")) {
            // POPUP pushes and END pops, so the stack holds the pop-ups still open. For POPUP
            // Menu, item A, POPUP Go, item B, END, END the first END puts Go with B into Menu, and
            // the second makes A and Go the menu's items. The text "Menu" is dropped.
            if (open.empty())
                return Fail(error, n + 1, QStringLiteral("END without a pop-up"));
            CPopupMenuItem popup = std::move(open.back());
            open.pop_back();
            if (open.empty()) {
                menu.m_items = std::move(popup.items);
                done = true;
            } else {
                open.back().items.push_back(std::move(popup));
            }
        } else if (open.empty()) {
            return Fail(error, n + 1, QStringLiteral("an item outside a pop-up"));
        } else if (key == QLatin1String("SEPARATOR")) {
            open.back().items.push_back(CPopupMenuItem{});
        } else {
            // The command is looked up before the text is checked, so a line wrong in both ways is
            // reported as an unknown command.
            const unsigned int id = MenuCommandId(key);
            if (id == 0)
                return Fail(error, n + 1, QStringLiteral("unknown command %1").arg(key));
            if (fields.size() != 2 || fields.at(1).isEmpty())
                return Fail(error, n + 1, QStringLiteral("an item needs one text"));
            CPopupMenuItem item;
            item.nID = id;
            item.text = fields.at(1);
            open.back().items.push_back(std::move(item));
        }
    }
    // Reached when a pop-up is still open at the end or the source held none; the error then
    // carries the number of the last line.
    if (!done)
        return Fail(error, static_cast<int>(lines.size()), QStringLiteral("no complete pop-up"));
    return true;
}

bool CPopupMenu::Load(const QString& name, CPopupMenu& menu, QString* error)
{
    // The menus are Qt resources built into the program. When one is missing the menu passed in
    // keeps its items, whereas a source that fails to parse leaves it empty.
    QFile file(QStringLiteral(":/vm/menus/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1 is missing").arg(name);
        return false;
    }
    return Parse(QString::fromUtf8(file.readAll()), menu, error);
}

CPopupMenuItem* CPopupMenu::Find(unsigned int nID)
{
    // The pointer leads into the menu's own list, so it must not be kept across adding or removing
    // items.
    return FindIn(m_items, nID);
}

const CPopupMenuItem* CPopupMenu::Find(unsigned int nID) const
{
    return FindIn(m_items, nID);
}

bool CPopupMenu::RemoveItem(unsigned int nID)
{
    // 0 is refused here because RemoveIn() does not test for it, and 0 is no command's id.
    return nID != 0 && RemoveIn(m_items, nID);
}

bool CPopupMenu::RemoveAt(int nPos)
{
    // The position counts separators and pop-ups too, at the top level only, and shifts after each
    // removal.
    if (nPos < 0 || nPos >= static_cast<int>(m_items.size()))
        return false;
    m_items.erase(m_items.begin() + nPos);
    return true;
}

bool CPopupMenu::EnableItem(unsigned int nID, bool bEnable)
{
    CPopupMenuItem* item = Find(nID);
    if (!item)
        return false;
    item->bEnabled = bEnable;
    return true;
}

bool CPopupMenu::CheckItem(unsigned int nID, bool bCheck)
{
    CPopupMenuItem* item = Find(nID);
    if (!item)
        return false;
    item->bChecked = bCheck;
    return true;
}

bool CPopupMenu::SetDefaultItem(unsigned int nID)
{
    // The item is looked up before the old default is cleared, so an unknown id leaves the default
    // as it was.
    CPopupMenuItem* item = Find(nID);
    if (!item)
        return false;
    ClearDefault(m_items);
    item->bDefault = true;
    return true;
}

bool CPopupMenu::SetItemText(unsigned int nID, const QString& text)
{
    CPopupMenuItem* item = Find(nID);
    if (!item)
        return false;
    item->text = text;
    return true;
}

std::vector<unsigned int> CPopupMenu::Ids() const
{
    // Keeps one entry per top-level item, with 0 for a pop-up, so an index here is also a position
    // for RemoveAt().
    std::vector<unsigned int> ids;
    for (const CPopupMenuItem& item : m_items)
        ids.push_back(item.bPopup ? 0 : item.nID);
    return ids;
}

std::vector<unsigned int> CPopupMenu::Ids(int nPopup) const
{
    // nPopup counts the top-level pop-ups alone, from 0: in A, Go, B, More the pop-up 1 is More. A
    // number without a pop-up gives an empty list.
    std::vector<unsigned int> ids;
    int popups = 0;
    for (const CPopupMenuItem& item : m_items) {
        if (!item.bPopup)
            continue;
        if (popups++ == nPopup) {
            for (const CPopupMenuItem& sub : item.items)
                ids.push_back(sub.bPopup ? 0 : sub.nID);
            break;
        }
    }
    return ids;
}

std::unique_ptr<QMenu> CPopupMenu::CreateMenu(QWidget* parent) const
{
    auto menu = std::make_unique<QMenu>(parent);
    menu->setObjectName(QStringLiteral("contextMenu"));
    AddItems(*menu, m_items);
    return menu;
}

unsigned int TrackPopupMenu(const CPopupMenu& menu, const QPoint& pos, QWidget* parent)
{
    const std::unique_ptr<QMenu> popup = menu.CreateMenu(parent);
    // exec() waits until the menu closes and returns null when nothing was chosen. The action
    // belongs to the popup, so its id is read before the popup goes.
    const QAction* chosen = popup->exec(pos);
    return chosen ? chosen->data().toUInt() : 0;
}

QString MenuTextOf(const QString& text)
{
    // Qt takes a single ampersand as the mark of a shortcut letter. Doubled, it is shown as it is:
    // "R&D" becomes "R&&D".
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    return escaped;
}

// --- Selection and title ---

int IntercomOfObjectIndex(const CVelmorantGridCell& cell)
{
    // -1 lies outside any range of intercoms, so SelectIntercoms() passes over such a cell.
    return cell.object.m_nKind == OBJ_INTERCOM ? cell.object.m_nIndex : -1;
}

// Yields one intercom, all of them (-1) or the selected ones (-2), with a bit set for each
// intercom meant. The caller's intercomOf tells which intercom a cell belongs to, since screens
// differ in that. The result is empty when no menu should open.
std::optional<IcomSelection> SelectIntercoms(const CVelmorantGridCtrl& grid, const GridCellId& clicked,
                                             int nIntercoms, const IntercomOfCell& intercomOf)
{
    if (!grid.IsValid(clicked) || nIntercoms <= 0)
        return std::nullopt;
    IcomSelection selection;
    selection.set.SetSize(static_cast<unsigned>(nIntercoms));
    const auto one = [&](const GridCellId& cell) -> std::optional<IcomSelection> {
        if (cell.row < CVelmorantGridCtrl::kFixedRows) {
            selection.nIntercom = -1;
            selection.set.SetAll(true);
            return selection;
        }
        const CVelmorantGridCell& c = grid.Cell(cell.row, cell.col);
        if (c.object.m_nKind != OBJ_INTERCOM)
            return std::nullopt;
        const int intercom = intercomOf(c);
        if (intercom < 0 || intercom >= nIntercoms)
            return std::nullopt;
        selection.nIntercom = intercom;
        selection.set.SetBit(static_cast<unsigned>(intercom), true);
        return selection;
    };
    // The grid routes only cell clicks with a selection; a header click stands for every intercom
    // whatever is selected below it.
    if (clicked.row < CVelmorantGridCtrl::kFixedRows)
        return one(clicked);
    const std::vector<GridCellId> cells = grid.GetSelectedCells();
    if (cells.empty())
        return std::nullopt;
    // Only the rows matter here. The list is known not to be empty, so both iterators can be read.
    const auto [lowest, highest] = std::minmax_element(
        cells.begin(), cells.end(), [](const GridCellId& a, const GridCellId& b) { return a.row < b.row; });
    // Several cells in one row count as a click on that row. Cells in rows 2, 2 and 5 go on to the
    // set below.
    if (cells.size() == 1 || lowest->row == highest->row)
        return one(clicked);
    selection.nIntercom = -2;
    for (const GridCellId& cell : cells) {
        const CVelmorantGridCell& c = grid.Cell(cell.row, cell.col);
        if (c.object.m_nKind != OBJ_INTERCOM)
            continue;
        const int intercom = intercomOf(c);
        // Setting a bit twice changes nothing, so an intercom with several selected cells counts
        // once.
        if (intercom >= 0 && intercom < nIntercoms)
            selection.set.SetBit(static_cast<unsigned>(intercom), true);
    }
    return selection;
}

QString IntercomMenuTitle(const CVelmorantDoc& doc, const IcomSelection& selection, int nIntercoms)
{
    const int i = selection.nIntercom;
    if (i >= 0) {
        // An index out of range gives an empty title, which ApplyIntercomMenuTitle() takes as a
        // sign to leave the menu alone. Without a name, index 4 shows as "#5".
        if (i >= nIntercoms)
            return {};
        QString name = doc.GetIntercomName(i, theKeyvaroConfig().GetAlphaSize(), true, false);
        if (name.isEmpty())
            name = QStringLiteral("#%1").arg(i + 1);
        return vm::LoadString(IDS_SELECTED_INTERCOM).arg(MenuTextOf(name));
    }
    if (i == -1)
        return vm::LoadString(IDS_SELECTED_INTERCOMS_ALL);
    if (i != -2)
        return {};
    // Selecting each row by hand reads the same as "all": 8 bits set out of 8. The size test keeps
    // an empty set, where 0 equals 0, from passing as all.
    if (selection.set.GetSize() > 0 && selection.set.CountSet() == selection.set.GetSize())
        return vm::LoadString(IDS_SELECTED_INTERCOMS_ALL);
    CTextList list(selection.set);
    QString text;
    list.GetText(text, false);
    return vm::LoadString(IDS_SELECTED_INTERCOMS_SET).arg(text);
}

bool ApplyIntercomMenuTitle(CPopupMenu& menu, const CVelmorantDoc& doc, const IcomSelection& selection,
                            int nIntercoms)
{
    const QString title = IntercomMenuTitle(doc, selection, nIntercoms);
    if (title.isEmpty())
        return false;
    // The title line is a heading, so it is disabled and cannot be chosen. The result tells
    // whether there was a title, not whether the menu had a line for it.
    menu.SetItemText(ID_POPUP_SELECTED_INTERCOM, title);
    menu.EnableItem(ID_POPUP_SELECTED_INTERCOM, false);
    return true;
}

// --- Jumps ---

bool RunIntercomJump(unsigned int nID, int nIntercom, IScreenHost& host, IFrameCommandPoster& poster)
{
    // A screen without a context is skipped and its command still posted. The words are written
    // before posting, so that the opened screen finds them.
    const auto setWord = [&host](int kind, int word, int value) {
        if (CContext* context = host.GetContext(kind))
            context->m_state[static_cast<std::size_t>(word)] = value;
    };
    switch (nID) {
    case ID_POPUP_VIEW_TRUNK_SUMMARY:
        // The trunk screens count intercoms from 1 and keep 0 for all: intercom 3 is stored as 4,
        // and -1 as 0.
        setWord(VIEW_TRUNK_SUMMARY, 0, nIntercom + 1);
        poster.PostCommand(ID_TRUNK_SUMMARY);
        return true;
    case ID_POPUP_VIEW_TRUNK_DEFINITIONS:
        setWord(VIEW_TRUNK_DEFINITIONS, 0, nIntercom + 1);
        poster.PostCommand(ID_TRUNK_DEFINITIONS);
        return true;
    case ID_POPUP_VIEW_INTERCOM_SETUP:
        poster.PostCommand(ID_INTERCOM_SETUP);
        return true;
    case ID_POPUP_VIEW_INTERCOM_STATUS:
        poster.PostCommand(ID_INTERCOM_STATUS);
        return true;
    case ID_POPUP_VIEW_ALPHAS:
        // The alphas screen takes the index unchanged, with -1 for all. The type word is reset to
        // -1, so that an earlier type filter does not hide the intercom's rows.
        setWord(VIEW_INTERCOM_ALPHAS, 0, nIntercom);
        setWord(VIEW_INTERCOM_ALPHAS, 1, -1);
        poster.PostCommand(ID_INTERCOM_ALPHAS);
        return true;
    default:
        return false;
    }
}

int ShownIntercomCount(const CVelmorantDoc& doc, int nVisibleSetting)
{
    // The lowest of the user's setting, the configuration and the document wins, and kMenuComPorts
    // caps it: 6, 8 and 10 give 6 if the cap allows. A negative setting gives 0.
    const int keyvaro = std::min<int>(theKeyvaroConfig().GetNumIntercoms(), kMenuComPorts);
    return std::clamp(std::min({nVisibleSetting, keyvaro, doc.GetObjectCount(OBJ_INTERCOM)}), 0,
                      kMenuComPorts);
}

void RouteHeaderContextMenu(CVelmorantGridView& view)
{
    CVelmorantGridCtrl* grid = view.GetGridCtrl();
    if (!grid)
        return;
    QHeaderView* header = grid->horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        header, &QHeaderView::customContextMenuRequested, &view, [&view, header](const QPoint& pos) {
            // A click beside the last column gives -1 and is ignored. The header is compared with
            // that of the view's present grid, so a header left from a replaced grid opens no
            // menu. Row 0 tells OnGridContextMenu() that a header was clicked.
            const int col = header->logicalIndexAt(pos);
            if (col >= 0 && view.GetGridCtrl() && view.GetGridCtrl()->horizontalHeader() == header)
                view.OnGridContextMenu({0, col}, header->mapToGlobal(pos));
        });
}
