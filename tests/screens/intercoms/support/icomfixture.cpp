/*
 * Builds the state the intercom screen tests start from and turns menu and grid contents into
 * values they can compare. BuildSetup resets the process-wide settings and configuration before
 * filling the document, and CScreenWorld then hands that document to a view along with the fake
 * host and poster. The text and row helpers only read what the screen produced.
 */
#include "screens/intercoms/support/icomfixture.h"

#include "common/teststate.h"
#include "link/datamgr.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "platform/appstate.h"
#include "platform/settings.h"
#include "screens/grid/velmorantgridctrl.h"

namespace icomtest {

// Layouts count from 1, so layout 5 reads index 4 and gets all three flags. Layout 0 wraps to a
// huge index and, like 7, makes at() throw.
std::uint16_t LayoutFlags(int layout)
{
    constexpr std::uint16_t es = CKeyvaroConfig::EnhancedStatus;
    constexpr std::uint16_t nk = CKeyvaroConfig::NewKeyvaro;
    constexpr std::uint16_t uc = CKeyvaroConfig::UnicodeSupport;
    constexpr std::array<std::uint16_t, 6> flags{es, es | nk, 0, nk, es | nk | uc, nk | uc};
    return flags.at(static_cast<std::size_t>(layout - 1));
}

CFakeScreenHost::CFakeScreenHost()
{
    // Keeps each context at the index equal to its kind, which GetContext relies on.
    for (int kind = 0; kind < NUM_VIEWS; ++kind)
        contexts[static_cast<std::size_t>(kind)] = CContext(kind);
}

CContext* CFakeScreenHost::GetContext(int kind)
{
    return kind >= 0 && kind < NUM_VIEWS ? &contexts[static_cast<std::size_t>(kind)] : nullptr;
}

CScreenWorld::CScreenWorld(CVelmorantDoc& d, CKYDataMgr& dm, CSettings& s) : doc(d), dataMgr(dm), settings(s)
{}

ScreenViewArgs CScreenWorld::Args(int kind)
{
    return ScreenViewArgs{host, doc, poster, dataMgr, settings, kind};
}

void BuildSetup(CVelmorantDoc& doc, std::uint16_t flags, int alphaSize)
{
    theSettings() = CSettings();
    theKeyvaroConfig() = CKeyvaroConfig();
    theKeyvaroConfig().SetFlags(flags);
    theKeyvaroConfig().SetAlphaSize(alphaSize);
    vm::test::AppState().SetMode(MODE_FILE);
    doc.CreateDefaultSetup();
    // Has to follow CreateDefaultSetup, which determines how many intercoms there are to clear.
    for (int i = 0; i < doc.GetObjectCount(OBJ_INTERCOM); ++i)
        doc.SetIntercomComPort(-1, false, i);
}

QStringList MenuTexts(const std::vector<CPopupMenuItem>& items)
{
    QStringList texts;
    for (const CPopupMenuItem& item : items) {
        if (item.IsSeparator()) {
            texts << QStringLiteral("-");
            continue;
        }
        QString text = item.text;
        if (item.bChecked)
            text += QLatin1Char('*');
        // Marks add up in a fixed order: a checked, disabled "Sort" becomes "Sort*~".
        if (!item.bEnabled)
            text += QLatin1Char('~');
        texts << text;
    }
    return texts;
}

// The first match wins; no match gives an empty list, just as an empty pop-up does.
QStringList PopupTexts(const CPopupMenu& menu, const QString& popupText)
{
    for (const CPopupMenuItem& item : menu.Items()) {
        if (item.bPopup && item.text == popupText)
            return MenuTexts(item.items);
    }
    return {};
}

int RowOf(const CVelmorantGridCtrl& grid, int intercom)
{
    for (int row = CVelmorantGridCtrl::kFixedRows; row < grid.GetRowCount(); ++row) {
        // Compares the index alone, not the kind of object.
        if (grid.Cell(row, 0).object.m_nIndex == intercom)
            return row;
    }
    return -1;
}

} // namespace icomtest
