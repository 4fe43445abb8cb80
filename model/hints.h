// Update hints of the setup document. Hints below HINT_REFRESH are the message type of a Keyvaro
// reply that was handled (the names reply carries the name category as its value).
#pragma once

// Replies the document itself sends as hints, so that the views redraw as after such a reply.
inline constexpr int HINT_TRUNK_DEFINITIONS = 8; // the trunk definitions reply
inline constexpr int HINT_OPTIONS_2 = 48;        // the second options reply

inline constexpr int HINT_REFRESH = 0x10000;       // redraw from the setup data
inline constexpr int HINT_SELECTION = 0x20000;     // the current screen's selection changed
inline constexpr int HINT_FILE_LOADED = 0x30000;   // a setup file was read
inline constexpr int HINT_ALPHA_SET = 0x40000;     // value: the alpha key
inline constexpr int HINT_ALPHA_REMOVED = 0x50000; // value: the alpha key
inline constexpr int HINT_REBUILD = 0x60000;       // the objects were rebuilt: rows and columns may change
// Value: the memory examiner's new address.
inline constexpr int HINT_MEMORY_ADDRESS = 0x70000;
// Another Keyvaro unit's memory is about to be shown; pending byte edits are settled first.
inline constexpr int HINT_MEMORY_UNIT_CHANGING = 0x80000;
// Many alphas were set or removed at once (a setup file was read): redraw every alpha.
inline constexpr int HINT_ALPHAS_LOADED = 0x90000;
