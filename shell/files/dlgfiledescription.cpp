/*
 * Shows which objects a setup file includes, kind by kind, and warns when the file's configuration
 * differs from the one in use. DoModal first runs OnInitDialog, which fills the list, decides on
 * the warning and arranges the grid to suit. Its result tells whether there is a reason to show
 * the dialog at all. The description, file name and flags must therefore be set before DoModal.
 */
#include "shell/files/dlgfiledescription.h"

#include "model/changedlist.h"
#include "model/keyvaroconfig.h"
#include "model/objspec.h"
#include "platform/stringtable.h"
#include "platform/ui/velmorantlistctrl.h"
#include "platform/uiservices.h"
#include "shell/files/dlgtemplate.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <array>

namespace {

// Each entry drives one pass in FillList: kind selects the inclusion bits, and nameId goes along
// with every item added.
struct KindRow
{
    int kind;
    unsigned int nameId;
};

// The kinds in the order the list shows them, with the string of their name.
constexpr std::array kKinds{
    KindRow{OBJ_TRUNK, 2133},    // "Trunks"
    KindRow{OBJ_OPTIONS, 2206},  // "Options"
    KindRow{OBJ_INTERCOM, 2134}, // "Intercoms"
    KindRow{OBJ_GROUP, 2209},    // "Groups"
    KindRow{OBJ_ALPHA, 2136},    // "Alphas"
};

} // namespace

CDlgFileDescription::CDlgFileDescription(QWidget* parent) : CVelmorantDialog(IDD, parent)
{
    setWindowTitle(QStringLiteral("File Description"));
    m_pList = new CVelmorantListCtrl(this);
    m_pList->setObjectName(QStringLiteral("list"));
    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    m_pOk->setObjectName(QStringLiteral("ok"));
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_pCancel->setObjectName(QStringLiteral("cancel"));
    m_pWarningIcon = new QLabel(this);
    m_pWarningIcon->setObjectName(QStringLiteral("warningIcon"));
    m_pWarningIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pWarningText = new QLabel(this);
    m_pWarningText->setObjectName(QStringLiteral("warningText"));
    m_pWarningText->setWordWrap(true);
    m_pWarningText->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    buttons->addStretch();
    m_pGrid = new QGridLayout(this);
    m_pGrid->addWidget(m_pList, 0, 0, 1, 2);
    m_pGrid->addWidget(m_pWarningIcon, 1, 0);
    m_pGrid->addWidget(m_pWarningText, 1, 1);
    m_pGrid->addLayout(buttons, 0, 2, 2, 1);
    m_pGrid->setColumnStretch(1, 1);
    m_pGrid->setRowStretch(0, 1);

    connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// With neither a preview wanted nor a mismatch found, the dialog never appears and the caller gets
// IDOK, as if the user had agreed.
int CDlgFileDescription::DoModal()
{
    if (!OnInitDialog())
        return IDOK;
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CDlgFileDescription::OnInitDialog()
{
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FillList();
    setWindowTitle(vm::FormatMessage(IDS_FILE_DESCRIPTION_CAPTION, {m_strFileName}));

    // Without a configuration given by the caller, the program's own one is the yardstick.
    const CKeyvaroConfig& current = m_pCurrent ? *m_pCurrent : theKeyvaroConfig();
    // The cast limits the comparison to the configuration part of the description, so other
    // contents of the file cannot raise the warning. No description, or a check not asked for,
    // means no warning.
    m_bWarning =
        m_bCheckConfiguration && m_pDesc && !(static_cast<const CKeyvaroConfig&>(*m_pDesc) == current);
    if (m_bWarning) {
        m_pWarningText->setText(vm::LoadString(IDS_FILE_CONFIG_MISMATCH));
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        m_pWarningIcon->setPixmap(
            style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(size));
        m_pWarningText->show();
        m_pWarningIcon->show();
    } else {
        m_pWarningText->hide();
        m_pWarningIcon->hide();
    }
    m_pOk->setFocus();
    // Comes last because the layout depends on m_bWarning and on the column widths that FillList
    // set.
    ArrangeControls();
    return m_bPreview || m_bWarning;
}

void CDlgFileDescription::FillList()
{
    CWaitCursor wait;
    m_pList->LockRedraw();
    m_pList->clear();
    // Columns are added anew on each call, so the old ones must go or a second DoModal would show
    // them twice.
    m_pList->setColumnCount(0);
    m_pList->AddColumn(QStringLiteral("Resource Type"), -1, Qt::AlignLeft);
    m_pList->AddColumn(QStringLiteral("Maximum Count"), -1, Qt::AlignRight);
    m_pList->AddColumn(QStringLiteral("Instances Included"), -1, Qt::AlignHCenter);
    if (m_pDesc) {
        ChangedListRows rows;
        // The collector writes into rows, which is declared first and so outlives it.
        CChangedList changed(&rows);
        for (const KindRow& k : kKinds) {
            const CBitArray* bits = m_pDesc->GetInclusion(k.kind);
            // A kind without inclusion bits counts as zero slots, so the loop adds nothing for it.
            const unsigned count = bits ? bits->GetSize() : 0;
            changed.Reset(true, static_cast<int>(count));
            // Each clear slot ends the current run, so only neighbouring set slots are joined.
            // Bits 1, 1, 0, 1 add slots 0 and 1, end the run, then add slot 3 as the start of
            // another.
            for (unsigned slot = 0; slot < count; ++slot) {
                if (bits->GetBit(slot))
                    changed.AddItem(CObjSpec(k.kind, static_cast<int>(slot), FLD_NONE), k.nameId);
                else
                    changed.EndRun();
            }
            // When the last slot is set, the loop ends without an EndRun, so the open run is
            // closed here before the next kind resets the collector.
            changed.Finish();
        }
        for (const QStringList& row : rows) {
            QTreeWidgetItem* item = m_pList->AddItem(row, 0);
            // The tooltip repeats the cell, so a long text stays readable in a narrow column.
            for (int c = 0; c < row.size(); ++c)
                item->setToolTip(c, row.at(c));
        }
    }
    // Sized only once the rows are in, since the widths are to fit them; ArrangeControls adds
    // these widths up.
    for (int c = 0; c < m_pList->columnCount(); ++c)
        m_pList->AutoSizeColumn(c, false, false, false);
    m_pList->UnlockRedraw();
}

void CDlgFileDescription::ArrangeControls()
{
    // Without a warning the list takes the warning's place as well.
    m_pGrid->removeWidget(m_pList);
    // The list takes one grid row above a warning and both rows without one. It was removed first
    // so that the layout does not hold it twice.
    m_pGrid->addWidget(m_pList, 0, 0, m_bWarning ? 1 : 2, 2);
    // Wide enough for the three columns.
    int width = m_pList->frameWidth() * 2 + 4;
    for (int c = 0; c < m_pList->columnCount(); ++c)
        width += m_pList->GetColumnWidth(c);
    m_pList->setMinimumWidth(width);
    m_pList->setMinimumHeight(m_pList->header()->sizeHint().height() * 7);
    // Icon and text together get at least the width of the list, which keeps the wrapped text from
    // asking for a narrow, tall block.
    m_pWarningText->setMinimumWidth(width - m_pWarningIcon->sizeHint().width());
    resize(sizeHint());
}
