// A small setup for the selection dialogs' tests, and a helper that acts on a modal dialog once it
// shows.
#pragma once

#include "model/assign.h"

#include <QString>
#include <functional>
#include <initializer_list>
#include <utility>

class CVelmorantDoc;
class QDialog;

namespace vm::test {

inline CAssign Key(int intercom, int type, int index)
{
    return CAssign(static_cast<std::uint8_t>(intercom), static_cast<std::uint8_t>(type),
                   static_cast<std::uint16_t>(index));
}

// Resets the settings and the configuration (Keyvaro flags and capabilities as given) and builds
// the default setup in doc, with no intercom named and no alpha.
void ResetSetup(CVelmorantDoc& doc, std::uint16_t flags = 0, std::uint32_t capabilities = 0);

// Names an intercom at every name length.
void NameIntercom(CVelmorantDoc& doc, int nIntercom, const QString& name);

// ResetSetup, then: intercoms 0 "ALFA", 1 "BETA", 3 "DELT" named (2 and 4 unnamed);
//   alphas 0 PP1 "MIC1", 0 PP2 "MIC2", 0 PP10 "MIC10", 0 PL1 "PL1", 0 UR1 "UR1", 0 IL1 "IL1",
//   1 PP1 "BMIC", 1 SL3 "SL3", 3 PL5 "DPL5".
void BuildSelectFixture(CVelmorantDoc& doc, std::uint16_t flags = 0, std::uint32_t capabilities = 0);

// Runs act on the application's modal dialog as soon as the event loop runs; act must close it.
// With a folder in VM_DIALOG_PNG_DIR, the dialog is also saved there as name.png first.
void WhenShown(const QString& name, std::function<void(QDialog&)> act);

} // namespace vm::test
