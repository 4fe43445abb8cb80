// The request manager of one alpha category: it reads the alphas of each pending intercom block by
// block until the Keyvaro reports the end of the intercom's alphas.
#pragma once

#include "link/requests/requestmgr.h"

class CAlphaMgr final : public CRequestMgr
{
public:
    // Categories 0-7, the assignment types whose alphas the manager reads.
    explicit CAlphaMgr(int nCategory);

    int GetCategory() const { return m_category; }
    // The intercom being read (-1 = none) and the index its next block starts at (-1 = none).
    int GetCurrentIntercom() const;
    int GetNextIndex() const;

    // A resize also drops the intercom being read: it belonged to the previous configuration.
    void SetSize(std::uint32_t n) override;

    // Takes the next pending intercom when none is being read; asks for its next block. An intercom
    // is done when the Keyvaro reported its end (CloseRange) or the next block would start beyond
    // the 10-bit index of the name selector. A configuration whose alphas cannot be asked for
    // withdraws everything.
    bool BuildRequest(CMessage& message, const CRequestContext& context) override;

    // Worker thread, when a names reply of this category reported the end of the intercom's alphas:
    // the next request starts with the next pending intercom.
    void CloseRange();

    // The next block depends on the answer to the last one (CloseRange).
    bool AllowsSecondInFlight() const override { return false; }

protected:
    // The block asked last is asked again: its intercom becomes the current one again, from that
    // block's start.
    void PutBackLocked() override;
    void ForgetBuiltLocked() override;

private:
    void ResetRangeLocked();

    const int m_category;
    int m_currentIntercom = -1;
    int m_nextIndex = -1;
    // The intercom and start of the block asked last (-1 = none).
    int m_builtIntercom = -1;
    int m_builtIndex = -1;
};
