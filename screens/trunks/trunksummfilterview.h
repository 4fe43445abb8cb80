// The intercom filter pane above the trunk definitions and trunk summary screens: a drop-down list
// of the named intercoms with "All Intercoms" first. It shows and edits state word 0 of the current
// screen's context (0 all intercoms, k + 1 intercom k). UI thread only.
#pragma once

#include "screens/filter/velmorantfilterview.h"

class CVelmorantDoc;

class CTrunkSummFilterView final : public CVelmorantFilterView
{
    Q_OBJECT

public:
    CTrunkSummFilterView(const ScreenViewArgs& args);
    ~CTrunkSummFilterView() override;

    static std::unique_ptr<QWidget> Create(const ScreenViewArgs& args);

    void OnInitialUpdate() override;
    void OnUpdate(QObject* sender, int hint, qint64 value) override;
    // A new entry chosen in the list: it becomes the current screen's chosen intercom.
    void OnIntercomChange();

    // State word 0 of a context as an intercom filter: a negative word (left by a jump over several
    // intercoms) means all intercoms, as does a word past the intercoms the setup holds.
    static int FilterWord(int word, int nIntercoms);

private:
    void FillIntercomList();
    void SelectCurrent();

    IScreenHost& m_host;
    CVelmorantDoc& m_doc;
};
