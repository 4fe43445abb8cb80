// The user interface's own window messages: between the frame, its views, the grids, the
// navigation bar and the console. They share the numbering of the link's notices (whose ids lie on
// both sides of this block) because views receive both through one entry.
#pragma once

enum UiWindowMessage : int
{
    UWM_GRID_KEYDOWN = 1292,
    UWM_GRID_SYSKEYDOWN = 1293,
    UWM_CAN_CANCEL_CHANGES = 1294,
    UWM_CANCEL_CHANGES = 1295,
    UWM_VIEW_LEAVING = 1296,
    UWM_CLP_SWITCH_FOCUS = 1297,
    UWM_CLP_TAKE_LINE = 1298,
    UWM_CLP_CONTEXT_MENU = 1299,
    UWM_NAVBUTTON_DRAG = 1300,
    UWM_NAVBUTTON_CLICK = 1301,
    UWM_GET_WANTED_HEIGHT = 1302,
    UWM_GET_SORT_TYPE = 1303,
};
