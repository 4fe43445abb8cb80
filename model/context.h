// The state of one screen: which screen it is and twelve words whose meaning the screen defines
// (its selection, filter, current trunk, day or address). Undo records and the screen history keep
// copies of these; the main frame owns the current context of every screen.
#pragma once

#include <array>

// Screen kinds.
enum ViewKind : int
{
    VIEW_TRUNK_DEFINITIONS = 0,
    VIEW_TRUNK_SUMMARY = 1,
    VIEW_TRUNK_OPTIONS = 2,
    VIEW_TRUNK_INSPECT = 3,
    VIEW_INTERCOM_SETUP = 4,
    VIEW_INTERCOM_STATUS = 5,
    VIEW_INTERCOM_ALPHAS = 6,
    VIEW_INTERCOM_GROUPS = 7,
    VIEW_MEMORY = 8,
    VIEW_COMMAND_LINE = 9,
    VIEW_STATUS = 10,
    VIEW_LOG = 11,
};
inline constexpr int NUM_VIEWS = 12;

class CContext
{
public:
    static constexpr int NUM_STATE_WORDS = 12;

    // Kind and every word -1.
    constexpr CContext() { m_state.fill(-1); }
    // A screen's context with every word -1.
    constexpr explicit CContext(int kind) : m_nKind(kind) { m_state.fill(-1); }

    // Equal when the kind and all twelve words are.
    friend constexpr bool operator==(const CContext&, const CContext&) = default;

    int m_nKind = -1;
    std::array<int, NUM_STATE_WORDS> m_state{};
};
