/*
 * Maps each screen kind to its title and to the functions that create its two views. The kind is
 * itself the index into the table, so a lookup is a range check and one array access, with no
 * search. A check at compile time holds the rows to that order. Titles and starting contexts go by
 * the same range check, and a kind outside it gives an empty result instead of an error.
 */
#include "shell/screentable.h"

#include "platform/stringtable.h"
#include "screens/filter/velmorantfilterview.h"
#include "screens/intercoms/icomalphafilterview.h"
#include "screens/intercoms/icomalphasview.h"
#include "screens/intercoms/icomgroupview.h"
#include "screens/intercoms/icomsetupview.h"
#include "screens/intercoms/icomstatusview.h"
#include "screens/trunks/trunkdefsview.h"
#include "screens/trunks/trunkinspectview.h"
#include "screens/trunks/trunknumbfilterview.h"
#include "screens/trunks/trunkoptsview.h"
#include "screens/trunks/trunksummfilterview.h"
#include "screens/trunks/trunksummview.h"
#include "tools/console/cmdlineview.h"
#include "tools/log/logfilterview.h"
#include "tools/log/logview.h"
#include "tools/memory/memorydumpview.h"
#include "tools/memory/memoryfilterview.h"
#include "tools/status/kystatusview.h"

namespace {

// Rows must stand in the order of their kind values. Screens may share a filter view:
// CVelmorantFilterView serves six of them.
constexpr ScreenTable kScreens{
    ScreenDesc{VIEW_TRUNK_DEFINITIONS, IDS_TITLE_TRUNK_DEFINITIONS, &CTrunkSummFilterView::Create,
               &CTrunkDefsView::Create},
    ScreenDesc{VIEW_TRUNK_SUMMARY, IDS_TITLE_TRUNK_SUMMARY, &CTrunkSummFilterView::Create,
               &CTrunkSummView::Create},
    ScreenDesc{VIEW_TRUNK_OPTIONS, IDS_TITLE_TRUNK_OPTIONS, &CVelmorantFilterView::Create,
               &CTrunkOptsView::Create},
    ScreenDesc{VIEW_TRUNK_INSPECT, IDS_TITLE_TRUNK_INSPECTION, &CTrunkNumbFilterView::Create,
               &CTrunkInspectView::Create},
    ScreenDesc{VIEW_INTERCOM_SETUP, IDS_TITLE_INTERCOM_SETUP, &CVelmorantFilterView::Create,
               &CIcomSetupView::Create},
    ScreenDesc{VIEW_INTERCOM_STATUS, IDS_TITLE_INTERCOM_STATUS, &CVelmorantFilterView::Create,
               &CIcomStatusView::Create},
    ScreenDesc{VIEW_INTERCOM_ALPHAS, IDS_TITLE_INTERCOM_ALPHAS, &CIcomAlphaFilterView::Create,
               &CIcomAlphasView::Create},
    ScreenDesc{VIEW_INTERCOM_GROUPS, IDS_TITLE_INTERCOM_GROUPS, &CVelmorantFilterView::Create,
               &CIcomGroupView::Create},
    ScreenDesc{VIEW_MEMORY, IDS_TITLE_KEYVARO_MEMORY, &CMemoryFilterView::Create, &CMemoryDumpView::Create},
    ScreenDesc{VIEW_COMMAND_LINE, IDS_TITLE_COMMAND_LINE, &CVelmorantFilterView::Create,
               &CCmdLineView::Create},
    ScreenDesc{VIEW_STATUS, IDS_TITLE_KEYVARO_STATUS, &CVelmorantFilterView::Create, &CKYStatusView::Create},
    ScreenDesc{VIEW_LOG, IDS_TITLE_KEYVARO_LOG, &CLogFilterView::Create, &CLogView::Create},
};

// Swapping two rows, or inserting one in the wrong place, fails the build here; otherwise
// FindScreen would return another screen's entry.
static_assert([] {
    for (int kind = 0; kind < NUM_VIEWS; ++kind) {
        if (kScreens[static_cast<std::size_t>(kind)].kind != kind)
            return false;
    }
    return true;
}());

// Must pass before a kind is used as an index: -1, cast to size_t, would become a huge one.
bool IsScreenKind(int kind)
{
    return kind >= 0 && kind < NUM_VIEWS;
}

} // namespace

const ScreenTable& TheScreenTable()
{
    return kScreens;
}

// The table passed in must also be ordered by kind. The pointer refers into that table and is
// valid only as long as it is; null for an unknown kind.
const ScreenDesc* FindScreen(const ScreenTable& table, int kind)
{
    return IsScreenKind(kind) ? &table[static_cast<std::size_t>(kind)] : nullptr;
}

QString ScreenTitle(int kind)
{
    const ScreenDesc* desc = FindScreen(kScreens, kind);
    return desc ? vm::LoadString(desc->titleId) : QString();
}

// An unknown kind gives a default-constructed context. The three trunk kinds named below start
// with m_state filled with 0, while the others keep what the CContext constructor set.
CContext InitialScreenContext(int kind)
{
    if (!IsScreenKind(kind))
        return CContext();
    CContext context(kind);
    if (kind == VIEW_TRUNK_DEFINITIONS || kind == VIEW_TRUNK_SUMMARY || kind == VIEW_TRUNK_INSPECT)
        context.m_state.fill(0);
    return context;
}
