/*
 * Walks a document's modified items and turns them into a sequence of set messages, one per
 * BuildNext call. A fixed table of step functions gives the order, and each step keeps one integer
 * of state between calls: the next trunk to look at for the trunk definitions, a simple done mark
 * for the others. Steps read the document when their turn comes, so an edit to something already
 * passed is not picked up until Reset starts the walk again. Nothing here clears the document's
 * modified marks.
 */
#include "link/send/kydatasendall.h"

#include "link/catalogue/groupmsgs.h"
#include "link/catalogue/icommsgs.h"
#include "link/catalogue/msgforms.h"
#include "link/catalogue/namemsgs.h"
#include "link/catalogue/optionmsgs.h"
#include "link/catalogue/trunkmsgs.h"
#include "model/keyvaroconfig.h"
#include "platform/settings.h"

#include <algorithm>
#include <vector>

namespace {
// Tests look for any negative state, so a step that still has work must keep its state at 0 or
// above.
constexpr int kStepDone = -1;

// The steps in the order they are sent.
constexpr std::array<SendAllBuilder, CKYDataSendAll::NUM_SEND_STEPS> kSendSteps{
    SendAllBuildTrunkDefs, SendAllBuildNames4,   SendAllBuildNames6,   SendAllBuildNames8,
    SendAllBuildNamesWide, SendAllBuildIcomBaud, SendAllBuildIcomPort, SendAllBuildOptions0,
    SendAllBuildOptions1,  SendAllBuildOptions2, SendAllBuildOptions3, SendAllBuildGroups,
};

// A single-message step is done after its first call, whatever it builds; false when it was done
// already.
bool StartSingleStep(int& state)
{
    if (state < 0)
        return false;
    // Set before the caller examines the document, so a step that finds nothing to send is
    // finished too; otherwise the inner loop of BuildNext would call it forever.
    state = kStepDone;
    return true;
}

bool BuildNames(int& state, const CVelmorantDoc& doc, CMessage& message, int nLength)
{
    if (!StartSingleStep(state))
        return false;
    const CKeyvaroConfig& config = theKeyvaroConfig();
    // A negative size code means this configuration has no names of this length: the step ends
    // without a message.
    if (NameSizeCodeFor(nLength, config) < 0)
        return false;
    const int numIntercoms = doc.GetObjectCount(OBJ_INTERCOM);
    std::vector<KYNameChange> changes;
    for (int i = 0; i < numIntercoms; ++i) {
        if (doc.IsIntercomNameModified(i, nLength))
            changes.push_back({i, doc.GetIntercomName(i, nLength, false, false)});
    }
    // All changed names of one length share a single message; with no changes the step declines
    // and the walk moves on.
    return !changes.empty() && BuildSetIntercomNames(message, nLength, numIntercoms, changes, config);
}

// Baud rates or COM ports: the changed value of each intercom whose field is modified.
template <typename IsModified, typename Value, typename Build>
bool BuildIcomValues(int& state, const CVelmorantDoc& doc, CMessage& message, IsModified isModified,
                     Value value, Build build)
{
    if (!StartSingleStep(state))
        return false;
    const int numIntercoms = doc.GetObjectCount(OBJ_INTERCOM);
    std::vector<KYIcomValueChange> changes;
    for (int i = 0; i < numIntercoms; ++i) {
        // The value is read for modified intercoms alone; the others are left out of the list, not
        // sent as zero.
        if ((doc.*isModified)(i) != 0)
            changes.push_back({i, (doc.*value)(i)});
    }
    return !changes.empty() && build(message, numIntercoms, changes);
}

bool BuildOptionFlag(int& state, const CVelmorantDoc& doc, CMessage& message, int block,
                     int (CVelmorantDoc::*isModified)() const, int (CVelmorantDoc::*value)() const)
{
    if (!StartSingleStep(state))
        return false;
    // Option blocks 1 to 3 go out only with trunk supervision, and any non-zero document value is
    // sent as true.
    return HasTrunkSupervision(theKeyvaroConfig()) && (doc.*isModified)() != 0 &&
           BuildSetOptionFlag(message, block, (doc.*value)() != 0);
}
} // namespace

// Builds one block per call, starting at the first modified trunk from state on. With 120 trunks,
// 3 and 60 modified and 50 per request, the first call starts at 3 and leaves state at 53, the
// second starts at 60 and leaves 110, and the third finds nothing and ends the step.
bool SendAllBuildTrunkDefs(int& state, const CVelmorantDoc& doc, CMessage& message)
{
    const int numTrunks = doc.GetObjectCount(OBJ_TRUNK);
    if (state < 0 || state >= numTrunks) {
        state = kStepDone;
        return false;
    }
    int start = state;
    while (start < numTrunks && !doc.IsTrunkModified(start))
        ++start;
    if (start >= numTrunks) {
        state = kStepDone;
        return false;
    }
    const int end = std::min(start + kMaxTrunkDefsPerRequest, numTrunks);
    std::vector<KYTrunkDefChange> changes;
    for (int t = start; t < end; ++t) {
        const CTrunk* pTrunk = doc.GetTrunk(t);
        if (pTrunk && pTrunk->IsModified())
            changes.push_back({t, TrunkDefChangeMask(pTrunk->GetFlags()), TrunkDefOf(*pTrunk)});
    }
    // Moved on before the message is built, so a block that BuildSetTrunkDefs declines is passed
    // over instead of being tried again without end.
    state = end;
    // The span ends at the last changed trunk, not at the block limit: changes at 3 and 10 give a
    // count of 8. back() needs a non-empty list, so IsTrunkModified and the trunk's own IsModified
    // must agree about start.
    const int count = changes.back().Trunk - start + 1;
    return BuildSetTrunkDefs(message, start, count, changes);
}

bool SendAllBuildNames4(int& state, const CVelmorantDoc& doc, CMessage& message)
{
    return BuildNames(state, doc, message, 4);
}

bool SendAllBuildNames6(int& state, const CVelmorantDoc& doc, CMessage& message)
{
    return BuildNames(state, doc, message, 6);
}

bool SendAllBuildNames8(int& state, const CVelmorantDoc& doc, CMessage& message)
{
    return BuildNames(state, doc, message, 8);
}

bool SendAllBuildNamesWide(int& state, const CVelmorantDoc& doc, CMessage& message)
{
    return BuildNames(state, doc, message, 16);
}

bool SendAllBuildIcomBaud(int& state, const CVelmorantDoc& doc, CMessage& message)
{
    return BuildIcomValues(state, doc, message, &CVelmorantDoc::IsIntercomBaudRateModified,
                           &CVelmorantDoc::GetIntercomBaudRate, BuildSetIcomBaud);
}

bool SendAllBuildIcomPort(int& state, const CVelmorantDoc& doc, CMessage& message)
{
    return BuildIcomValues(state, doc, message, &CVelmorantDoc::IsIntercomComPortModified,
                           &CVelmorantDoc::GetIntercomComPort, BuildSetIcomPort);
}

bool SendAllBuildOptions0(int& state, const CVelmorantDoc& doc, CMessage& message)
{
    if (!StartSingleStep(state))
        return false;
    // Block 0 does not depend on trunk supervision; the configuration and the AllocInSeconds
    // setting together choose between its plain and extended form.
    return doc.IsAllocationTimeoutModified() != 0 &&
           BuildSetOptions0(message, doc.GetAllocationTimeout(),
                            UsesOptions0Ext(theKeyvaroConfig(), theSettings().AllocInSeconds));
}

bool SendAllBuildOptions1(int& state, const CVelmorantDoc& doc, CMessage& message)
{
    return BuildOptionFlag(state, doc, message, 1, &CVelmorantDoc::IsAutoClearAllocationsModified,
                           &CVelmorantDoc::GetAutoClearAllocations);
}

bool SendAllBuildOptions2(int& state, const CVelmorantDoc& doc, CMessage& message)
{
    return BuildOptionFlag(state, doc, message, 2, &CVelmorantDoc::IsDynamicAllocationModeModified,
                           &CVelmorantDoc::GetDynamicAllocationMode);
}

bool SendAllBuildOptions3(int& state, const CVelmorantDoc& doc, CMessage& message)
{
    return BuildOptionFlag(state, doc, message, 3, &CVelmorantDoc::IsWaitForTalkKeyModeModified,
                           &CVelmorantDoc::GetWaitForTalkKeyMode);
}

bool SendAllBuildGroups(int& state, const CVelmorantDoc& doc, CMessage& message)
{
    if (!StartSingleStep(state))
        return false;
    const int numGroups = doc.GetObjectCount(OBJ_GROUP);
    std::vector<KYGroupChange> changes;
    for (int g = 0; g < numGroups; ++g) {
        // The group is the unit of change: name and members travel together even if just one of
        // them was edited.
        if (doc.IsGroupModified(g))
            changes.push_back({g, {doc.GetGroupName(g, false), doc.GetGroupMembers(g)}});
    }
    return !changes.empty() && BuildSetIcomGroups(message, numGroups, changes, theKeyvaroConfig());
}

CKYDataSendAll::CKYDataSendAll(CVelmorantDoc* pDoc) : m_pDoc(pDoc) {}

void CKYDataSendAll::Reset()
{
    // Zero is the first trunk for the trunk step and "not yet run" for every other one.
    m_states.fill(0);
}

// True means message holds the next one to send and the caller should ask again; false means every
// step is done, or there is no document, in which case the states stay as they are.
bool CKYDataSendAll::BuildNext(CMessage& message)
{
    const CVelmorantDoc* pDoc = m_pDoc.data();
    if (!pDoc)
        return false;
    for (std::size_t i = 0; i < kSendSteps.size(); ++i) {
        // A builder that declines always moves its state on, so a step that still has items
        // (the trunk blocks) is asked again before the next step: the order of the table holds.
        while (m_states[i] >= 0) {
            // The state was already updated by the builder, so after a true result the next call
            // resumes behind the items just built.
            if (kSendSteps[i](m_states[i], *pDoc, message))
                return true;
        }
    }
    return false;
}
