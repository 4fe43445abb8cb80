// Asks which of several alphas of one name a typed alpha means; also the document's alpha chooser.
#pragma once

#include "model/alphachooser.h"
#include "platform/ui/velmorantdialog.h"

#include <QList>
#include <QPointer>

class CAlpha;
class CVelmorantDoc;
class QTreeWidget;

class CDlgSelectAlpha : public CVelmorantDialog
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 161;

    // The candidates and the document stay the caller's; the document names their intercoms.
    CDlgSelectAlpha(const QList<CAlpha*>& candidates, const CVelmorantDoc* pDoc, QWidget* parent = nullptr);

    // Shows the candidates and waits for the answer.
    static IAlphaChooser::Choice Run(const QList<CAlpha*>& candidates, const CVelmorantDoc* pDoc,
                                     QWidget* parent = nullptr);

    // Fills the list without showing the dialog.
    void InitDialog();
    int DoModal();

    QTreeWidget* GetList() const { return m_pList; }

    // The chosen row after OK, -1 when none.
    int m_nResult = -1;

    // Installs the dialog as the document's alpha chooser for its lifetime (the shell keeps one).
    class CChooser final : public IAlphaChooser
    {
    public:
        CChooser(const CVelmorantDoc* pDoc, QWidget* pParent);
        ~CChooser() override;
        CChooser(const CChooser&) = delete;
        CChooser& operator=(const CChooser&) = delete;
        Choice SelectAlpha(const QList<CAlpha*>& candidates) override;

    private:
        const CVelmorantDoc* m_pDoc;
        QPointer<QWidget> m_pParent;
    };

private:
    void OnOK();

    QTreeWidget* m_pList;
    const QList<CAlpha*>& m_candidates;
    const CVelmorantDoc* m_pDoc;
};
