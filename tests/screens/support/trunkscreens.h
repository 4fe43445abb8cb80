// What the trunk screens' tests share: a frame as the views see it (the screens' contexts, the
// history pushes, the commands posted and the online actions asked for), a small trunk setup and
// the views built on them.
#pragma once

#include "common/teststate.h"
#include "link/datamgr.h"
#include "model/assignment.h"
#include "model/keyvaroconfig.h"
#include "model/undo.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "screens/trunks/trunkdefsview.h"
#include "shell/appservices.h"
#include "shell/screenhost.h"
#include "shell/trunkoperations.h"
#include "shell/screentable.h"

#include <QStringList>
#include <array>
#include <memory>

namespace trunktest {

class CFakeHost final : public IScreenHost
{
public:
    CFakeHost()
    {
        for (int kind = 0; kind < NUM_VIEWS; ++kind)
            contexts[static_cast<std::size_t>(kind)] = InitialScreenContext(kind);
    }
    int GetCurrentScreen() const override { return current; }
    CContext* GetContext(int kind) override
    {
        return kind >= 0 && kind < NUM_VIEWS ? &contexts[static_cast<std::size_t>(kind)] : nullptr;
    }
    void SwitchScreen(int kind) override { log << QStringLiteral("switch %1").arg(kind); }
    void ShowScreen(int kind, bool) override { current = kind; }
    void PushHistory(const CContext& context) override
    {
        log << QStringLiteral("push %1:%2").arg(context.m_nKind).arg(context.m_state[0]);
    }
    IScreenView* GetActiveView() const override { return nullptr; }

    std::array<CContext, NUM_VIEWS> contexts;
    int current = VIEW_TRUNK_DEFINITIONS;
    QStringList log;
};

// The frame's command queue and its online actions, as a log of "post ID", "clear 3" and so on.
class CFakeFrame final : public IFrameCommandPoster, public ITrunkOperations
{
public:
    void PostCommand(unsigned int commandId) override { log << QStringLiteral("post %1").arg(commandId); }
    void ClearAllocations(int nIntercom) override { log << QStringLiteral("clear %1").arg(nIntercom); }
    void SetMaintenanceMode(int nTrunk) override { log << QStringLiteral("maint %1").arg(nTrunk); }
    void ClearMaintenanceMode(int nTrunk) override { log << QStringLiteral("normal %1").arg(nTrunk); }
    QStringList log;
};

// Keeps the undo steps as the histories do: a group is one step.
class CStepCounter final : public IUndoHost
{
public:
    explicit CStepCounter(CVelmorantDoc& doc) : m_doc(doc) { InstallUndoHost(this); }
    ~CStepCounter() override { InstallUndoHost(nullptr); }
    void PushUndo(std::unique_ptr<CUndoObject> pRecord) override
    {
        auto list = std::make_unique<CUndoObList>();
        list->Add(std::move(pRecord));
        PushUndoList(std::move(list));
    }
    void PushUndoList(std::unique_ptr<CUndoObList> pList) override
    {
        if (m_open)
            m_open->Append(std::move(*pList));
        else if (!pList->IsEmpty())
            steps.push_back(std::move(pList));
    }
    void GroupUndo(bool bOpen) override
    {
        if (bOpen) {
            m_open = std::make_unique<CUndoObList>();
            return;
        }
        if (m_open && !m_open->IsEmpty())
            steps.push_back(std::move(m_open));
        m_open.reset();
    }
    bool IsDropMove() const override { return false; }
    CContext GetCurrentContext() const override { return CContext(VIEW_TRUNK_DEFINITIONS); }
    void RestoreContext(const CContext&) override {}
    void ClearForwardHistory() override {}
    void SelectGridCell(const CObjSpec&, const CObjSpec&, bool) override {}
    void InvalidateGridView() override {}
    // Applies the last step.
    void Undo()
    {
        if (steps.empty())
            return;
        std::unique_ptr<CUndoObList> step = std::move(steps.back());
        steps.pop_back();
        step->Apply(m_doc, false);
    }
    std::vector<std::unique_ptr<CUndoObList>> steps;

private:
    CVelmorantDoc& m_doc;
    std::unique_ptr<CUndoObList> m_open;
};

// Six visible trunks over five named intercoms (the fifth has no name):
//   trunk 1: STUDIO PP1  - MCR PP5        trunk 4: no ends
//   trunk 2: MCR PP2     - EDIT PP3       trunk 5: MCR PP4 - STUDIO PP6, fixed PL1 of STUDIO
//   trunk 3: CAMS PP7    - (5th) PP8      trunk 6: EDIT PP9 - CAMS PP10, cascadable
inline void BuildTrunkSetup(CVelmorantDoc& doc, CSettings& settings)
{
    settings.VisibleTrunks = 6;
    settings.VisibleIntercoms = 5;
    const int size = theKeyvaroConfig().GetAlphaSize();
    const char* names[] = {"STUDIO", "CAMS", "MCR", "EDIT"};
    for (int i = 0; i < 4; ++i)
        doc.SetIntercomName(false, size, QString::fromLatin1(names[i]), i);
    const auto pp = [](int icom, int index) {
        return CAssign(static_cast<std::uint8_t>(icom), ASSIGN_PP, static_cast<std::uint16_t>(index));
    };
    const struct
    {
        int trunk, icom1, index1, icom2, index2;
    } ends[] = {{0, 0, 0, 2, 4}, {1, 2, 1, 3, 2}, {2, 1, 6, 4, 7}, {4, 2, 3, 0, 5}, {5, 3, 8, 1, 9}};
    for (const auto& e : ends) {
        doc.SetTrunkEnd(pp(e.icom1, e.index1), false, e.trunk, true);
        doc.SetTrunkEnd(pp(e.icom2, e.index2), false, e.trunk, false);
    }
    doc.SetTrunkFixedAssign(CAssign(0, ASSIGN_PL, 0), false, 4, true);
    doc.SetTrunkCascadable(1, false, 5);
    doc.SetAlpha(pp(0, 0), QStringLiteral("PGM OUT"));
    doc.SetAlpha(CAssign(0, ASSIGN_PL, 0), QStringLiteral("TALK 1"));
}

} // namespace trunktest
