/*
 * Shows which resources have unsent changes, one line per resource type, and asks whether to send
 * them. BuildRows picks one of four row tables from the abilities of the Keyvaro, walks the
 * objects behind each row of that table and lets a CChangedList gather the modified ones into
 * text. InitDialog puts those rows into the two-column list, and Run reports whether the user
 * agreed. The dialog itself sends nothing and leaves the document as it was.
 */
#include "screens/select/sendalllistdlg.h"

#include "model/fieldids.h"
#include "model/keyvaroconfig.h"
#include "model/objspec.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/uiservices.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The label id 0 stands for the time-out row, whose label depends on the Keyvaro and the settings.
constexpr unsigned int kTimeoutRow = 0;

// One row of a table: the field of a kind and its label; the tables are the columns, by number
// (1: supervision, 2: supervision and new Keyvaro, 3: neither, 4: new Keyvaro only).
struct SendRow
{
    int nKind;
    int nField;
    unsigned int nLabel;
    // Indexed by table number less one: table 2 is inTable[1].
    bool inTable[4];
};

// The rows appear in the dialog in this order. The current name and the names by size exclude each
// other: tables 1 and 3 have the former, tables 2 and 4 the latter.
constexpr SendRow kRows[] = {
    {OBJ_TRUNK, FLD_OBJECT, IDS_ROW_TRUNKS, {true, true, true, true}},
    {OBJ_OPTIONS, FLD_ALLOC_TIMEOUT, kTimeoutRow, {true, true, true, true}},
    {OBJ_OPTIONS, FLD_AUTO_CLEAR_ALLOCATIONS, IDS_ROW_AUTO_CLEAR, {true, true, false, false}},
    {OBJ_OPTIONS, FLD_DYNAMIC_ALLOCATION, IDS_ROW_DYNAMIC_MODE, {true, true, false, false}},
    {OBJ_OPTIONS, FLD_WAIT_FOR_TALK_KEY, IDS_ROW_WAIT_FOR_TALK, {true, true, false, false}},
    {OBJ_INTERCOM, FLD_ICOM_NAME_CURRENT, IDS_ROW_NAMES, {true, false, true, false}},
    {OBJ_INTERCOM, FLD_ICOM_NAME4, IDS_ROW_NAMES4, {false, true, false, true}},
    {OBJ_INTERCOM, FLD_ICOM_NAME6, IDS_ROW_NAMES6, {false, true, false, true}},
    {OBJ_INTERCOM, FLD_ICOM_NAME8, IDS_ROW_NAMES8, {false, true, false, true}},
    {OBJ_INTERCOM, FLD_ICOM_NAME16, IDS_ROW_NAMES16, {false, true, false, true}},
    {OBJ_INTERCOM, FLD_ICOM_COM_PORT, IDS_ROW_PORTS, {true, true, true, true}},
    {OBJ_INTERCOM, FLD_ICOM_BAUD_RATE, IDS_ROW_BAUD_RATES, {true, true, true, true}},
    {OBJ_GROUP, FLD_OBJECT, IDS_ROW_GROUPS, {true, true, true, true}},
};

} // namespace

CDlgSendAllList::CDlgSendAllList(const CVelmorantDoc* pDoc, QWidget* parent)
    : CVelmorantDialog(IDD, parent), m_pList(new QTreeWidget), m_pDoc(pDoc)
{
    setWindowTitle(vm::LoadString(IDS_SEND_CHANGES_TITLE));
    auto* prompt = new QLabel(vm::LoadString(IDS_SEND_CHANGES_PROMPT));
    prompt->setTextFormat(Qt::PlainText);
    prompt->setWordWrap(true);

    m_pList->setObjectName(QStringLiteral("list"));
    m_pList->setRootIsDecorated(false);
    m_pList->setItemsExpandable(false);
    m_pList->setUniformRowHeights(true);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->header()->setStretchLastSection(false);
    m_pList->setMinimumSize(340, 200);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(vm::LoadString(IDS_SEND_BUTTON));
    buttons->button(QDialogButtonBox::Cancel)->setText(vm::LoadString(IDS_CANCEL_BUTTON));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(m_pList, 1);
    layout->addWidget(buttons);
}

ChangedListRows CDlgSendAllList::BuildRows(const CVelmorantDoc& doc)
{
    const CKeyvaroConfig& config = theKeyvaroConfig();
    const bool bSupervision = config.HasFlag(CKeyvaroConfig::TksupvSupport);
    const bool bNew = config.HasFlag(CKeyvaroConfig::NewKeyvaro);
    // With supervision and a new Keyvaro this gives 2, with neither it gives 3. The result stays
    // within 1 to 4, which the index into inTable relies on.
    const int nTable = bSupervision ? (bNew ? 2 : 1) : (bNew ? 4 : 3);
    unsigned int nTimeoutLabel = IDS_ROW_TIMEOUT_SEC;
    // Minutes apply under supervision unless the Keyvaro can take seconds and the user has asked
    // for them; without supervision the label is seconds.
    if (bSupervision &&
        !(config.HasCapability(CKeyvaroConfig::MinSecTimeout) && theSettings().AllocInSeconds))
        nTimeoutLabel = IDS_ROW_TIMEOUT_MIN;

    ChangedListRows rows;
    // The list writes through this pointer, so rows must outlive it; being declared first, it
    // does.
    CChangedList changed(&rows);
    for (const SendRow& row : kRows) {
        if (!row.inTable[nTable - 1])
            continue;
        const unsigned int nLabel = row.nLabel == kTimeoutRow ? nTimeoutLabel : row.nLabel;
        const int nCount = doc.GetObjectCount(row.nKind);
        // Starts the gathering anew for this row, since one CChangedList serves the whole table.
        changed.Reset(false, nCount);
        for (int i = 0; i < nCount; ++i) {
            const CObjSpec spec(row.nKind, i, row.nField);
            // An unmodified object closes the current run. With objects 0, 1 and 3 modified,
            // object 2 parts them into a run of two and a run of one.
            if (doc.IsFieldModified(spec))
                changed.AddItem(spec, nLabel);
            else
                changed.EndRun();
        }
        // Closes a run that reaches the last object, where no unmodified one follows to end it.
        changed.Finish();
    }
    return rows;
}

void CDlgSendAllList::InitDialog()
{
    CWaitCursor wait;
    m_pList->setUpdatesEnabled(false);
    m_pList->clear();
    m_pList->setColumnCount(2);
    m_pList->setHeaderLabels(
        {vm::LoadString(IDS_COLUMN_RESOURCE_TYPE), vm::LoadString(IDS_COLUMN_CHANGED_ITEMS)});
    // Without a document the list keeps its headings and stays empty; the dialog still opens.
    if (m_pDoc) {
        for (const QStringList& row : BuildRows(*m_pDoc))
            m_pList->addTopLevelItem(new QTreeWidgetItem(row));
    }
    // Sized after the rows are in, so that the contents count and not just the headings.
    for (int c = 0; c < 2; ++c)
        m_pList->resizeColumnToContents(c);
    m_pList->setUpdatesEnabled(true);
}

int CDlgSendAllList::DoModal()
{
    InitDialog();
    return exec();
}

bool CDlgSendAllList::Run(const CVelmorantDoc* pDoc, QWidget* parent)
{
    CDlgSendAllList dlg(pDoc, parent);
    return dlg.DoModal() == QDialog::Accepted;
}
