#include "shell/screentable.h"

#include "platform/stringtable.h"
#include "shell/screentitleview.h"

namespace {

// Titles of the screens, one string per kind in kind order.
constexpr unsigned int IDS_SCREEN_TITLE_FIRST = 2409;

constexpr ScreenDesc TitleOnly(int kind)
{
    return ScreenDesc{kind, IDS_SCREEN_TITLE_FIRST + static_cast<unsigned int>(kind),
                      &CScreenTitleView::Create, &CScreenTitleView::Create};
}

constexpr ScreenTable kScreens{
    TitleOnly(VIEW_TRUNK_DEFINITIONS), TitleOnly(VIEW_TRUNK_SUMMARY),   TitleOnly(VIEW_TRUNK_OPTIONS),
    TitleOnly(VIEW_TRUNK_INSPECT),     TitleOnly(VIEW_INTERCOM_SETUP),  TitleOnly(VIEW_INTERCOM_STATUS),
    TitleOnly(VIEW_INTERCOM_ALPHAS),   TitleOnly(VIEW_INTERCOM_GROUPS), TitleOnly(VIEW_MEMORY),
    TitleOnly(VIEW_COMMAND_LINE),      TitleOnly(VIEW_STATUS),          TitleOnly(VIEW_LOG),
};

static_assert([] {
    for (int kind = 0; kind < NUM_VIEWS; ++kind) {
        if (kScreens[static_cast<std::size_t>(kind)].kind != kind)
            return false;
    }
    return true;
}());

bool IsScreenKind(int kind)
{
    return kind >= 0 && kind < NUM_VIEWS;
}

} // namespace

const ScreenTable& TheScreenTable()
{
    return kScreens;
}

const ScreenDesc* FindScreen(const ScreenTable& table, int kind)
{
    return IsScreenKind(kind) ? &table[static_cast<std::size_t>(kind)] : nullptr;
}

QString ScreenTitle(int kind)
{
    const ScreenDesc* desc = FindScreen(kScreens, kind);
    return desc ? vm::LoadString(desc->titleId) : QString();
}

CContext InitialScreenContext(int kind)
{
    if (!IsScreenKind(kind))
        return CContext();
    CContext context(kind);
    if (kind == VIEW_TRUNK_DEFINITIONS || kind == VIEW_TRUNK_SUMMARY || kind == VIEW_TRUNK_INSPECT)
        context.m_state.fill(0);
    return context;
}
