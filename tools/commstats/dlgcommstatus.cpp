/*
 * Shows the link's communication counters in a modeless window that a timer keeps up to date. Show
 * creates the window, or brings the open one to the front, and g_instance remembers it until it is
 * destroyed. The constructor, the timer and the reset button all go through FillValues, which
 * copies the counters from the link and adds the separately kept count of lost connections.
 */
#include "tools/commstats/dlgcommstatus.h"

#include "link/devicecomm.h"
#include "platform/stringtable.h"
#include "platform/ui/velmorantlistctrl.h"
#include "tools/commstats/lostconnections.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {

// A QPointer turns null by itself when the dialog is deleted, for instance along with its parent.
QPointer<CDlgCommStatus> g_instance;

// The index is the row number. FillValues writes counter n into row n, so the labels must keep the
// order of CommCounters, with the disconnects at ROW_DISCONNECTS.
constexpr std::array<unsigned int, CDlgCommStatus::ROW_COUNT> kLabels{
    IDS_COMMSTATS_TX_OK,   IDS_COMMSTATS_RX_OK,       IDS_COMMSTATS_TIMEOUTS, IDS_COMMSTATS_OVERFLOW,
    IDS_COMMSTATS_FRAMING, IDS_COMMSTATS_CHECKSUM,    IDS_COMMSTATS_MISC,     IDS_COMMSTATS_NAKS,
    IDS_COMMSTATS_CTRL,    IDS_COMMSTATS_DISCONNECTS,
};

} // namespace

CDlgCommStatus* CDlgCommStatus::Show(CDEVICEComm& link, QWidget* parent)
{
    // An open window keeps the link and parent it was built with; the arguments matter only when a
    // new one is created.
    if (g_instance) {
        g_instance->showNormal();
        g_instance->raise();
        g_instance->activateWindow();
        return g_instance;
    }
    auto* dlg = new CDlgCommStatus(link, parent);
    g_instance = dlg;
    dlg->show();
    return dlg;
}

CDlgCommStatus* CDlgCommStatus::Instance()
{
    return g_instance;
}

CDlgCommStatus::CDlgCommStatus(CDEVICEComm& link, QWidget* parent)
    : CVelmorantDialog(IDD, parent), m_link(link)
{
    // Closing deletes the dialog, so it must be created with new, and callers must not keep the
    // pointer past that.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    // A window of its own beside the main window, even with the main window as its parent.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(vm::LoadString(IDS_COMMSTATS_TITLE));

    m_pList = new CVelmorantListCtrl(this);
    m_pList->AddColumn(vm::LoadString(IDS_COMMSTATS_PARAMETER));
    m_pList->AddColumn(vm::LoadString(IDS_COMMSTATS_VALUE), -1, Qt::AlignRight);
    m_pList->setRootIsDecorated(false);
    m_pList->setSelectionMode(QAbstractItemView::NoSelection);
    m_pList->setFocusPolicy(Qt::NoFocus);
    for (int row = 0; row < ROW_COUNT; ++row)
        m_pList->AddItem(
            QStringList{vm::LoadString(kLabels[static_cast<std::size_t>(row)]), QStringLiteral("0")}, row);

    m_pReset = new QPushButton(vm::LoadString(IDS_COMMSTATS_RESET), this);
    // Focus then does not make this the default button, so Enter keeps meaning OK and does not
    // clear the counters.
    m_pReset->setAutoDefault(false);
    auto* ok = new QPushButton(vm::LoadString(IDS_COMMSTATS_OK), this);
    ok->setDefault(true);
    connect(m_pReset, &QPushButton::clicked, this, &CDlgCommStatus::OnReset);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pReset);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pList, 1);
    layout->addLayout(buttons);

    FillValues();
    // The widest value the columns are sized for, so that growing counts are not cut off.
    m_pList->topLevelItem(0)->setText(1, QString::number(0xFFFFFFFFu));
    m_pList->AutoSizeColumn(0, false, false, false);
    m_pList->AutoSizeColumn(1, false, false, false);
    // Puts the real count back over the 4294967295 that row 0 held for measuring.
    FillValues();

    // Every row without a scroll bar.
    const int rowHeight = m_pList->sizeHintForRow(0);
    const int header = m_pList->header()->sizeHint().height();
    const int frame = 2 * m_pList->frameWidth();
    // Takes the height of row 0 for every row, then adds the header, both frame edges and two
    // spare pixels.
    m_pList->setMinimumHeight(header + ROW_COUNT * rowHeight + frame + 2);
    m_pList->setMinimumWidth(m_pList->GetColumnWidth(0) + m_pList->GetColumnWidth(1) + frame + 4);

    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(REFRESH_MS);
    connect(m_pTimer, &QTimer::timeout, this, &CDlgCommStatus::OnTick);
    m_pTimer->start();
}

CDlgCommStatus::~CDlgCommStatus()
{
    // Clears the pointer before the base destructors run, so Instance() does not hand out a
    // half-destroyed dialog.
    if (g_instance == this)
        g_instance = nullptr;
}

void CDlgCommStatus::PlaceAt(const QRect& anchor)
{
    // Until the window is visible its frame size is not known, so the size hint stands in.
    const QSize size = frameGeometry().size().isValid() && isVisible() ? frameGeometry().size() : sizeHint();
    // Aligns the right edges. QRect::right() is left + width - 1, hence the + 1: an anchor from 0
    // with width 800 and a dialog 300 wide give x = 500, which covers 500 to 799.
    move(anchor.right() + 1 - size.width(), anchor.top());
}

QString CDlgCommStatus::GetLabel(int row) const
{
    // topLevelItem returns null for a row out of range, which yields an empty string here.
    const QTreeWidgetItem* item = m_pList->topLevelItem(row);
    return item ? item->text(0) : QString();
}

QString CDlgCommStatus::GetValue(int row) const
{
    const QTreeWidgetItem* item = m_pList->topLevelItem(row);
    return item ? item->text(1) : QString();
}

void CDlgCommStatus::OnTick()
{
    FillValues();
}

void CDlgCommStatus::StopTimer()
{
    m_pTimer->stop();
}

void CDlgCommStatus::OnReset()
{
    // The rows come from two sources, so both are reset; refilling at once spares the user the
    // wait for the next tick.
    m_link.ResetCommCounters();
    vm::ResetLostConnectionCount();
    FillValues();
}

void CDlgCommStatus::done(int result)
{
    // accept and reject both end here. Deletion on close is deferred to the event loop, so the
    // object is still valid for the call after this one.
    QDialog::done(result);
    close();
}

void CDlgCommStatus::FillValues()
{
    // One copy of all nine, so that the rows belong to the same moment.
    const CommCounters counters = m_link.GetCommCounters();
    for (int row = 0; row < COMM_COUNTER_COUNT; ++row)
        m_pList->topLevelItem(row)->setText(1, QString::number(counters[static_cast<std::size_t>(row)]));
    // Read separately from the copy above, so this row may be slightly newer than the others.
    m_pList->topLevelItem(ROW_DISCONNECTS)->setText(1, QString::number(vm::GetLostConnectionCount()));
}
