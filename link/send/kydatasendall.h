// The source of Send Changes and Send File: the changed setup items of the document as the SET
// messages of the Keyvaro, in twelve steps. A file to be sent is loaded as pending changes, so a
// whole setup travels the same way as single edits, and a partial file sends only what it holds.
#pragma once

#include "link/sendall.h"
#include "model/velmorantdoc.h"

#include <QPointer>
#include <array>

// A step's builder. The state is 0 at the start of a walk, the builder's progress while it runs
// and -1 once the step is done; a negative state builds nothing. True when the message was filled
// with at least one changed item. The forms follow the current Keyvaro configuration.
using SendAllBuilder = bool (*)(int& state, const CVelmorantDoc& doc, CMessage& message);

// MT_SET_TRUNK_DEFS, one per block: from the next modified trunk, the modified trunks among the 50
// that follow it.
bool SendAllBuildTrunkDefs(int& state, const CVelmorantDoc& doc, CMessage& message);
// MT_SET_NAMES of the changed intercom names of one width; widths the Keyvaro cannot take are
// skipped.
bool SendAllBuildNames4(int& state, const CVelmorantDoc& doc, CMessage& message);
bool SendAllBuildNames6(int& state, const CVelmorantDoc& doc, CMessage& message);
bool SendAllBuildNames8(int& state, const CVelmorantDoc& doc, CMessage& message);
bool SendAllBuildNamesWide(int& state, const CVelmorantDoc& doc, CMessage& message);
bool SendAllBuildIcomBaud(int& state, const CVelmorantDoc& doc, CMessage& message);
bool SendAllBuildIcomPort(int& state, const CVelmorantDoc& doc, CMessage& message);
// The allocation time-out: MT_SET_OPTIONS_0_EXT with MinSecTimeout and the AllocInSeconds
// setting, else MT_SET_OPTIONS_0.
bool SendAllBuildOptions0(int& state, const CVelmorantDoc& doc, CMessage& message);
// Option blocks 1-3, only with TksupvSupport.
bool SendAllBuildOptions1(int& state, const CVelmorantDoc& doc, CMessage& message);
bool SendAllBuildOptions2(int& state, const CVelmorantDoc& doc, CMessage& message);
bool SendAllBuildOptions3(int& state, const CVelmorantDoc& doc, CMessage& message);
bool SendAllBuildGroups(int& state, const CVelmorantDoc& doc, CMessage& message);

class CKYDataSendAll final : public CSendAll
{
public:
    static constexpr int NUM_SEND_STEPS = 12;

    // The document is not owned. The source reads it on the user-interface thread only and never
    // clears a change flag: that waits for the send to succeed.
    explicit CKYDataSendAll(CVelmorantDoc* pDoc);

    // Starts every step again.
    void Reset() override;
    // The next message of the first step that still has one; false when every step is done, and
    // false while there is no document.
    bool BuildNext(CMessage& message) override;

private:
    QPointer<CVelmorantDoc> m_pDoc;
    std::array<int, NUM_SEND_STEPS> m_states{};
};
