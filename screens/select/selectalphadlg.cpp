/*
 * Shows alphas in a two-column list, intercom and assignment, and returns the chosen row's
 * position in the candidate list. Run drives the dialog: InitDialog builds the rows, OnOK turns
 * the selection into m_nResult, and Run wraps that in a Choice. CChooser makes the same dialog
 * reachable through the IAlphaChooser interface by installing itself when constructed and
 * forwarding SelectAlpha to Run.
 */
#include "screens/select/selectalphadlg.h"

#include "model/alpha.h"
#include "model/assignment.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "platform/stringtable.h"
#include "platform/uiservices.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// m_candidates is a reference, not a copy, so the caller's list must still exist when InitDialog
// reads it; a temporary list would leave it dangling.
CDlgSelectAlpha::CDlgSelectAlpha(const QList<CAlpha*>& candidates, const CVelmorantDoc* pDoc, QWidget* parent)
    : CVelmorantDialog(IDD, parent), m_pList(new QTreeWidget), m_candidates(candidates), m_pDoc(pDoc)
{
    setWindowTitle(vm::LoadString(IDS_SELECT_ALPHA_CAPTION));
    auto* prompt = new QLabel(vm::LoadString(IDS_SELECT_ALPHA_PROMPT));
    prompt->setTextFormat(Qt::PlainText);

    m_pList->setObjectName(QStringLiteral("list"));
    m_pList->setRootIsDecorated(false);
    m_pList->setItemsExpandable(false);
    m_pList->setUniformRowHeights(true);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->header()->setStretchLastSection(false);
    m_pList->header()->setSectionsMovable(false);
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, &CDlgSelectAlpha::OnOK);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(vm::LoadString(IDS_OK_BUTTON));
    buttons->button(QDialogButtonBox::Cancel)->setText(vm::LoadString(IDS_CANCEL_BUTTON));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgSelectAlpha::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(m_pList, 1);
    layout->addWidget(buttons);
}

void CDlgSelectAlpha::InitDialog()
{
    CWaitCursor wait;
    m_pList->setUpdatesEnabled(false);
    m_pList->clear();
    m_pList->setColumnCount(2);
    m_pList->setHeaderLabels({vm::LoadString(IDS_COLUMN_INTERCOM), vm::LoadString(IDS_COLUMN_ASSIGNMENT)});
    const int nAlphaSize = theKeyvaroConfig().GetAlphaSize();
    // The title takes its name from the last candidate that is not null, and stays without a name
    // if there is none.
    QString name;
    // One row per candidate, so that a row is the candidate's position in the list.
    for (const CAlpha* pAlpha : m_candidates) {
        // A null candidate still gets a blank row. Skipping it would shift the rows below: in a
        // list of A, null, B, choosing B must give 2, not 1.
        QStringList texts{QString(), QString()};
        if (pAlpha) {
            const CAssign& key = pAlpha->GetKey();
            if (m_pDoc)
                texts[0] = m_pDoc->GetIntercomName(key.GetIntercom(), nAlphaSize, true, false);
            texts[1] = FormatAssignment(key);
            name = pAlpha->GetName();
        }
        m_pList->addTopLevelItem(new QTreeWidgetItem(texts));
    }
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    // One pass: a "%1" or "&" in the name stays as it is; a "[*]" in it is doubled so that the title
    // shows it instead of taking it for the modified mark.
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(vm::FormatMessage(IDS_SELECT_ALPHA_TITLE, {name}));
    // Header and contents both fit.
    for (int c = 0; c < 2; ++c)
        m_pList->resizeColumnToContents(c);
    // No row starts out selected, so the user has to choose one; OK without a choice gives -1.
    m_pList->setCurrentItem(nullptr);
    m_pList->clearSelection();
    m_pList->setUpdatesEnabled(true);
}

int CDlgSelectAlpha::DoModal()
{
    InitDialog();
    return exec();
}

IAlphaChooser::Choice CDlgSelectAlpha::Run(const QList<CAlpha*>& candidates, const CVelmorantDoc* pDoc,
                                           QWidget* parent)
{
    CDlgSelectAlpha dlg(candidates, pDoc, parent);
    if (dlg.DoModal() != QDialog::Accepted)
        return {};
    return {true, dlg.m_nResult};
}

// Goes by the selection and not by the current item, because a row can be current without being
// selected. The dialog is accepted even with nothing selected, so Run can return an accepted
// Choice holding -1, which differs from Cancel.
void CDlgSelectAlpha::OnOK()
{
    m_nResult = -1;
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
        if (m_pList->topLevelItem(i)->isSelected()) {
            m_nResult = i;
            break;
        }
    }
    accept();
}

CDlgSelectAlpha::CChooser::CChooser(const CVelmorantDoc* pDoc, QWidget* pParent)
    : m_pDoc(pDoc), m_pParent(pParent)
{
    InstallAlphaChooser(this);
}

// Takes itself out only while it is still the installed chooser, so one installed later stays in
// place and no pointer to this object is left behind.
CDlgSelectAlpha::CChooser::~CChooser()
{
    if (GetAlphaChooser() == this)
        InstallAlphaChooser(nullptr);
}

IAlphaChooser::Choice CDlgSelectAlpha::CChooser::SelectAlpha(const QList<CAlpha*>& candidates)
{
    // m_pParent is a QPointer and turns null when its widget is destroyed, in which case the
    // dialog opens without a parent. m_pDoc has no such guard, so the document must outlive the
    // chooser.
    return CDlgSelectAlpha::Run(candidates, m_pDoc, m_pParent.data());
}
