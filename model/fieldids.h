// Field ids: the fields of the setup objects as object addresses and grid columns name them.
#pragma once

// No field.
inline constexpr int FLD_NONE = 0;
// The object as a whole: its number; modified tests ask for any field, setting marks all fields.
inline constexpr int FLD_OBJECT = 1;

// Trunks.
inline constexpr int FLD_TRUNK_STATE = 2; // live state
inline constexpr int FLD_TRUNK_END1 = 3;
inline constexpr int FLD_TRUNK_END2 = 4;
inline constexpr int FLD_TRUNK_FIXED_ASSIGN1 = 5;
inline constexpr int FLD_TRUNK_FIXED_ASSIGN2 = 6;
inline constexpr int FLD_TRUNK_CASCADABLE = 7;
inline constexpr int FLD_TRUNK_FIXED = 8;

// Trunk inspection (live, never modified).
inline constexpr int FLD_INSPECT_TRUNK_A = 9; // the inspected trunk
inline constexpr int FLD_INSPECT_FROM_A = 10;
inline constexpr int FLD_INSPECT_TO_A = 11;
inline constexpr int FLD_INSPECT_TRUNK_B = 12; // the trunk cascaded with it
inline constexpr int FLD_INSPECT_FROM_B = 13;
inline constexpr int FLD_INSPECT_TO_B = 14;
inline constexpr int FLD_INSPECT_CASCADE = 15;   // end B's "To:" with a cascaded trunk, else end A's
inline constexpr int FLD_INSPECT_REQUEST_A = 16; // + request 0-7
inline constexpr int FLD_INSPECT_REQUEST_B = 24; // + request 0-7
inline constexpr int FLD_INSPECT_MARKS = 32;     // + 0-31: four groups of eight request marks
inline constexpr int FLD_INSPECT_MARKS_LAST = 63;
inline constexpr int NUM_INSPECT_REQUESTS = 8;

// Intercoms.
inline constexpr int FLD_ICOM_NAME = 64;         // name at the current alpha length, default label when empty
inline constexpr int FLD_ICOM_NAME_CURRENT = 65; // name at the current alpha length
inline constexpr int FLD_ICOM_NAME4 = 66;
inline constexpr int FLD_ICOM_NAME6 = 67;
inline constexpr int FLD_ICOM_NAME8 = 68;
inline constexpr int FLD_ICOM_NAME16 = 69; // wide name
inline constexpr int FLD_ICOM_COM_PORT = 70;
inline constexpr int FLD_ICOM_BAUD_RATE = 71;
// + 0 errors to, 1 bit error rate to, 2 errors from, 3 bit error rate from (also on the controller).
inline constexpr int FLD_ICOM_COMM_ERRORS = 72;
inline constexpr int FLD_ICOM_COMM_ERRORS_LAST = 75;
// Trunk summary: value k (0 trunks, 1 allocated, 2 in use, 3 maintenance) towards intercom n is
// FLD_ICOM_SUMMARY + NUM_SUMMARY_INTERCOMS * k + n.
inline constexpr int FLD_ICOM_SUMMARY = 76;
inline constexpr int FLD_ICOM_SUMMARY_LAST = 199;
inline constexpr int NUM_SUMMARY_INTERCOMS = 31;
inline constexpr int FLD_ICOM_STATUS = 200; // composed status text (also on the controller)
inline constexpr int FLD_ICOM_STATUS_OK = 201;
inline constexpr int FLD_ICOM_STATUS_CUR = 202;
inline constexpr int FLD_ICOM_STATUS_NEW = 203;
inline constexpr int FLD_ICOM_STATUS_TYPE = 204;
inline constexpr int FLD_ICOM_STATUS_SIZE = 205;
inline constexpr int FLD_ICOM_STATUS_TEXT = 206;

// Groups.
inline constexpr int FLD_GROUP_NAME = 207;
inline constexpr int FLD_GROUP_MEMBERS = 208; // the member mask
inline constexpr int FLD_GROUP_MEMBER = 209;  // + intercom 0-30
inline constexpr int FLD_GROUP_MEMBER_LAST = 239;

// Allocation options.
inline constexpr int FLD_ALLOC_TIMEOUT = 240;
inline constexpr int FLD_AUTO_CLEAR_ALLOCATIONS = 241;
inline constexpr int FLD_DYNAMIC_ALLOCATION = 242;
inline constexpr int FLD_WAIT_FOR_TALK_KEY = 243;

// Alphas.
inline constexpr int FLD_ALPHA_ICOM = 244;
inline constexpr int FLD_ALPHA_TYPE = 245;
inline constexpr int FLD_ALPHA_INDEX = 246;
inline constexpr int FLD_ALPHA_NAME = 247;
inline constexpr int FLD_ALPHA_ASSIGNMENT = 248;

// A column address with this field means any column of the grid; no object has it.
inline constexpr int FLD_ANY_COLUMN = 249;

// The Keyvaro's memory; the address index is the memory address.
inline constexpr int FLD_MEMORY_BYTE = 250;
inline constexpr int FLD_MEMORY_ROW = 251; // the 16-byte row starting at the address

// Ids from here on name nothing.
inline constexpr int FLD_END = 252;
