// Assignment texts: a resource written as its type and number (index + 1), the form users see and
// type in the port and assignment columns.
#pragma once

#include "model/assign.h"

#include <QString>

// Numbers 1-99 as the two-letter prefix and two digits (PP's prefix is "N0"), numbers 100-999 as
// one letter and three digits; empty for an index of 999 or more.
QString FormatAssignment(const CAssign& a);

// Reads an assignment text back into a type and a 0-based index (-1 and -1 when it is refused).
// Takes the two-letter prefix with any number of digits, N alone for PP, and the one letter of
// the three-digit form for numbers 100-999 where that letter names one type (I, shared by ISO and
// IFBSL, is refused: IS and IL read those). UR needs NewKeyvaro, IFBSL needs IFBSLSupport. Blanks
// may follow the number.
bool ParseAssignment(const QString& text, int& nType, int& nIndex);

// The name of assignment type 0-7 ("PP" ... "IFBSL"); empty for any other value.
QString AssignTypeName(int nType);
