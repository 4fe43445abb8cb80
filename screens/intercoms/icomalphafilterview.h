// The filter pane above the intercom alphas screen: the intercom list ("All Intercoms" first) and,
// after it, the function-type list ("All Types" first) captioned "Showing:". The two lists show
// and edit state words 0 (intercom, -1 all) and 1 (type, -1 all) of the current screen's context;
// a choice makes every view refresh. UI thread only.
#pragma once

#include "screens/filter/velmorantfilterview.h"

class CContext;
class CVelmorantDoc;

class CIcomAlphaFilterView final : public CVelmorantFilterView
{
    Q_OBJECT

public:
    static constexpr int kTypeFieldId = 1005;

    explicit CIcomAlphaFilterView(const ScreenViewArgs& args);
    ~CIcomAlphaFilterView() override;

    static std::unique_ptr<QWidget> Create(const ScreenViewArgs& args);

    void OnInitialUpdate() override;
    void OnUpdate(QObject* sender, int hint, qint64 value) override;
    void SetCaption(const QString& title) override;

    bool OnCmdMsg(unsigned int nID) override;
    bool HasCmdHandler(unsigned int nID) override;
    // Ctrl+Enter and Ctrl+Shift+Enter run while their field shows its drop-down button.
    bool OnUpdateCmdUI(CCmdUI& ui) override;
    // The type field answers with its own control id.
    quint32 OnHelpHitTest(const QPoint& pos) const override;

    CCoolEdit& IntercomField() { return Field(); }
    CCoolEdit& TypeField() { return m_typeField; }

    // A new choice in the intercom or the type list: it becomes word 0 or 1 of the screen's
    // context and every view refreshes.
    void OnIntercomChange();
    void OnTypeChange();

    // The intercom field at its natural width on the left, the type field in the rest.
    void Layout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Both fields are set up alike: caption, value, spin pair, drop-down; a list that opens below
    // the button, right-aligned.
    static void ConfigureField(CCoolEdit& field);
    void FillIntercomList();
    void FillTypeList();
    // The fields select the items of words 0 and 1 of the current screen's context.
    void SelectFromContext(bool bIntercom, bool bType);
    CContext* CurrentContext() const;
    // The data of a field's current item, -1 for an empty list.
    static qint32 ChosenData(const CCoolEdit& field);

    IScreenHost& m_host;
    CVelmorantDoc& m_doc;
    CCoolEdit m_typeField;
};
