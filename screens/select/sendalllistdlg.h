// Lists the pending changes per resource type before a send; OK is labelled Send.
#pragma once

#include "model/changedlist.h"
#include "platform/ui/velmorantdialog.h"

class CVelmorantDoc;
class QTreeWidget;

class CDlgSendAllList : public CVelmorantDialog
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 160;

    explicit CDlgSendAllList(const CVelmorantDoc* pDoc, QWidget* parent = nullptr);

    // True when the user chose Send.
    static bool Run(const CVelmorantDoc* pDoc, QWidget* parent = nullptr);

    // The rows (label, changed items) for the document's changes on the current Keyvaro.
    static ChangedListRows BuildRows(const CVelmorantDoc& doc);

    void InitDialog();
    int DoModal();

    QTreeWidget* GetList() const { return m_pList; }

private:
    QTreeWidget* m_pList;
    const CVelmorantDoc* m_pDoc;
};
