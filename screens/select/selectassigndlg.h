// Picks an intercom resource by its alpha: an intercom, an assignment type, then one alpha of that
// intercom and type. Trunk ends and fixed assignments are chosen with it.
#pragma once

#include "model/assign.h"
#include "platform/ui/velmorantdialog.h"
#include "platform/ui/velmorantlistctrl.h"

#include <array>

class CNavButton;
class CVelmorantDoc;
class QButtonGroup;
class QComboBox;

class CDlgSelectAssign : public CVelmorantDialog, public IListSortTypeSource
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 166;

    struct Result
    {
        bool bAccepted = false;
        CAssign assign;
    };

    explicit CDlgSelectAssign(const CVelmorantDoc* pDoc, QWidget* parent = nullptr);

    // nFixedIntercom and nFixedType -1: the user may choose; nExclude -1: no intercom left out.
    // With nothing to choose from: the message, and Cancel without showing the dialog. OK without
    // a chosen alpha counts as Cancel, so that the caller keeps what it had.
    static Result Run(const CVelmorantDoc* pDoc, const CAssign& preset, int nFixedIntercom, int nFixedType,
                      int nExclude, QWidget* parent = nullptr);

    // Sets the controls up; false (after a message where one is due) when the dialog must end
    // with Cancel before it shows.
    bool InitDialog();
    int DoModal();

    int GetSortType(const CVelmorantListCtrl& list, int nColumn, bool bAscending) override;

    QComboBox* GetCombo() const { return m_pCombo; }
    CVelmorantListCtrl* GetList() const { return m_pList; }
    CNavButton* GetTypeButton(int nType) const { return m_typeButtons.at(static_cast<std::size_t>(nType)); }

    // The preset before DoModal, the choice after OK.
    CAssign m_assign;
    int m_nFixedIntercom = -1;
    int m_nFixedType = -1;
    int m_nExcludeIntercom = -1;

private:
    void FillList();
    void OnTypeClicked(int nType);
    void OnIntercomChosen(int nIndex);
    void OnOK();
    // Whether the Keyvaro offers the assignment type.
    static bool IsTypeAvailable(int nType);

    QComboBox* m_pCombo;
    CVelmorantListCtrl* m_pList;
    int m_nRadio = -1;
    std::array<CNavButton*, CAssign::NUM_TYPES> m_typeButtons{};
    QButtonGroup* m_pTypeGroup;
    const CVelmorantDoc* m_pDoc;
    bool m_bInitialized = false;
    int m_nSortColumn;
};
