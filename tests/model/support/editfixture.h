// A small setup for the edit tests: named and unnamed intercoms, alphas, and trunks whose ends and
// fixed assignments set up every rule of the trunk columns. Also a snapshot of the edited data.
#pragma once

#include "model/assign.h"

#include <QString>
#include <QStringList>

class CObjSpec;
class CVelmorantDoc;

namespace vm::test {

// Settings and configuration a fixture may ask for.
inline constexpr int FIX_NAMELESS = 0x01;       // AllowEntryOfNamelessIntercoms
inline constexpr int FIX_NO_ALPHAS_OK = 0x02;   // AllowEntryOfResourcesWithoutAlphas
inline constexpr int FIX_KATAKANA = 0x04;       // AllowKatakanaAlphas
inline constexpr int FIX_LIMIT_KATAKANA = 0x08; // LimitKatakanaAlphas
inline constexpr int FIX_ONLINE = 0x10;         // MODE_ONLINE
inline constexpr int FIX_DROP_MOVE = 0x20;      // the undo host's drop-move flag
inline constexpr int FIX_NO_COM_PORTS = 0x40;   // the Keyvaro has no COM ports
inline constexpr int FIX_SECONDS = 0x80;        // allocation time-outs in seconds

inline CAssign A(int intercom, int type, int index)
{
    return CAssign(static_cast<std::uint8_t>(intercom), static_cast<std::uint8_t>(type),
                   static_cast<std::uint16_t>(index));
}

// Resets the settings, the configuration and the mode to the flags, then fills doc:
//   intercoms 0 "ALFA", 1 "BETA" (COM port 5), 3 "DELT" (all name lengths); 2, 4, 5 unnamed;
//   alphas MIC1 (0 PP1, 1 PP1), MIC2 (0 PP2), MIC3 (0 PP3), P8 (0 PP8), SPARE (0 PP11, 3 PP11),
//     PL1 (0 PL1), PL5 (0 PL5), PL2 (1 PL2), PL4 (1 PL4), SL3 (1 SL3), DALPHA (3 PP3), DPL5 (3 PL5);
//   trunk 0: 0 PP1 - 1 PP1; trunk 1: 0 PP2 - intercom 3; trunk 2: nothing;
//   trunk 3: 0 PP6 - 1 PP6, fixed 0 PL5, fixed and cascadable flags on;
//   trunk 4: 0 PP7 - 1 PP7, fixed 0 PP8, fixed flag on; trunk 5: nothing - 3 PP2;
//   trunk 6: 0 PP9 - 1 PP9, fixed 0 PL1 and 1 PL2, fixed flag on.
// Nothing is marked modified.
void BuildEditFixture(CVelmorantDoc& doc, int flags);

// The stored value of a field: for trunk ends and fixed assignments "intercom number/assignment"
// ("none" for none, "-" for a missing part); the cell text otherwise.
QString DescribeField(const CVelmorantDoc& doc, const CObjSpec& spec);

// Every edited value and change flag of the first trunks, intercoms and groups and the options.
QStringList Snapshot(const CVelmorantDoc& doc);

} // namespace vm::test
