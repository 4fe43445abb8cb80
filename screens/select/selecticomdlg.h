// Picks one named intercom from a list of numbers and names.
#pragma once

#include "platform/ui/velmorantdialog.h"
#include "platform/ui/velmorantlistctrl.h"

class CVelmorantDoc;

class CDlgSelectIcom : public CVelmorantDialog, public IListSortTypeSource
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 167;

    struct Result
    {
        bool bAccepted = false;
        int nIntercom = -1;
    };

    explicit CDlgSelectIcom(const CVelmorantDoc* pDoc, QWidget* parent = nullptr);

    // With nothing to choose from: the message, and Cancel without showing the dialog.
    static Result Run(const CVelmorantDoc* pDoc, int nPreset, int nExclude, QWidget* parent = nullptr);

    // Fills the list; false (after the message) when there is nothing to choose from.
    bool InitDialog();
    // Rejected without showing the dialog when InitDialog finds nothing.
    int DoModal();

    CVelmorantListCtrl* GetList() const { return m_pList; }

    int GetSortType(const CVelmorantListCtrl& list, int nColumn, bool bAscending) override;

    // The preset before DoModal, the choice after OK (-1: none).
    int m_nIntercom = -1;
    int m_nExclude = -1;

private:
    void OnOK();

    CVelmorantListCtrl* m_pList;
    const CVelmorantDoc* m_pDoc;
};
