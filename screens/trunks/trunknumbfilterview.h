// The pane above the trunk inspection screen: a drop-down list of the visible trunks with spin
// buttons. The choice is the inspection screen's context word 0; Ctrl+PgDn and Ctrl+PgUp step to
// the next and previous trunk, each step on the back history. UI thread only.
#pragma once

#include "screens/filter/velmorantfilterview.h"

class CVelmorantDoc;
class CSettings;

class CTrunkNumbFilterView final : public CVelmorantFilterView
{
    Q_OBJECT

public:
    explicit CTrunkNumbFilterView(const ScreenViewArgs& args);
    ~CTrunkNumbFilterView() override;
    static std::unique_ptr<QWidget> Create(const ScreenViewArgs& args);

    void OnInitialUpdate() override;
    void OnUpdate(QObject* sender, int hint, qint64 value) override;
    bool OnCmdMsg(unsigned int nID) override;
    bool HasCmdHandler(unsigned int nID) override;
    // The steps are the pane's own: the command gate leaves them to their target.
    bool OnUpdateCmdUI(CCmdUI& ui) override;

private:
    void FillTrunkList();
    void SelectCurrentTrunk();
    void OnFieldCommand(int nId, int nCode);
    // Ctrl+PgDn (+1) and Ctrl+PgUp (-1).
    void Step(int delta);
    int VisibleTrunkCount() const;

    IScreenHost& m_host;
    CVelmorantDoc& m_doc;
    CSettings& m_settings;
};
