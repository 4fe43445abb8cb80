// The program's twelve screens: their titles, the factories of the views that fill the main pane
// and the filter pane above it, and the state every screen context starts with.
#pragma once

#include "model/context.h"
#include "shell/screenview.h"

#include <QString>
#include <array>

struct ScreenDesc
{
    int kind;
    unsigned int titleId;
    ScreenViewFactory createFilterView;
    ScreenViewFactory createMainView;
};

using ScreenTable = std::array<ScreenDesc, NUM_VIEWS>;

// One row per kind, in kind order.
const ScreenTable& TheScreenTable();
// The row of a kind 0-11; null for any other kind.
const ScreenDesc* FindScreen(const ScreenTable& table, int kind);
// The title of a kind 0-11 ("Trunk Definitions for:"); empty for any other kind.
QString ScreenTitle(int kind);
// The state a screen's context holds at program start: its own kind, every word 0 for the two
// trunk lists and the inspection screen, -1 for the others. Kind -1 for a kind outside 0-11.
CContext InitialScreenContext(int kind);
