/*
 * Runs a search for units on the network and lets the user pick one. The first showing starts the
 * listener and sends one request; replies arrive through a queued signal, are decoded and kept in
 * m_replies by sender address, and add a row to the unit list. Selecting a row looks its reply up
 * again, fills the details and sets the result strings. OK is enabled only for a unit in the
 * active state, and accept takes the host name from the edit field.
 */
#include "shell/config/dlgsearchforky.h"

#include "platform/stringtable.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The highest byte is printed first, which suits addresses held in host order.
QString DottedText(std::uint32_t a)
{
    return QString::asprintf("%u.%u.%u.%u", (a >> 24) & 0xFFu, (a >> 16) & 0xFFu, (a >> 8) & 0xFFu,
                             a & 0xFFu);
}

} // namespace

CDlgSearchForKY::CDlgSearchForKY(const QString& hostName, const SearchTarget& target, QWidget* parent)
    : CVelmorantDialog(IDD, parent), m_target(target), m_hostName(hostName), m_pUnits(new QListWidget(this)),
      m_pDetails(new QListWidget(this)), m_pHostEdit(new QLineEdit(hostName, this)),
      m_pButtons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setObjectName(QStringLiteral("searchForKY"));
    setWindowTitle(vm::LoadString(IDS_SEARCH_TITLE));
    m_pUnits->setObjectName(QStringLiteral("units"));
    m_pDetails->setObjectName(QStringLiteral("details"));
    m_pHostEdit->setObjectName(QStringLiteral("hostName"));
    m_pDetails->setSelectionMode(QAbstractItemView::NoSelection);
    m_pDetails->setFocusPolicy(Qt::NoFocus);

    auto* description = new QGroupBox(vm::LoadString(IDS_SEARCH_DESCRIPTION), this);
    auto* inner = new QVBoxLayout(description);
    inner->addWidget(m_pDetails, 1);
    inner->addWidget(m_pHostEdit);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(m_pUnits, 2);
    row->addWidget(description, 3);
    layout->addLayout(row, 1);
    layout->addWidget(m_pButtons);
    resize(560, 280);

    // Nothing is selected yet; OnUnitSelected turns the button on.
    m_pButtons->button(QDialogButtonBox::Ok)->setEnabled(false);
    connect(m_pButtons, &QDialogButtonBox::accepted, this, &CDlgSearchForKY::accept);
    connect(m_pButtons, &QDialogButtonBox::rejected, this, &CDlgSearchForKY::reject);
    // By its selection: the focus alone makes the first row current, but chooses nothing.
    connect(m_pUnits, &QListWidget::itemSelectionChanged, this, &CDlgSearchForKY::OnUnitSelected);
    // Queued: the listener's thread only hands the datagrams over.
    connect(&m_listener, &CUdpListener::DatagramReceived, this, &CDlgSearchForKY::OnDatagram,
            Qt::QueuedConnection);
}

CDlgSearchForKY::~CDlgSearchForKY()
{
    // Stopped in the destructor's body, while all members still exist, so the listener does not
    // run on while the replies and the list are being torn down.
    m_listener.Stop();
}

bool CDlgSearchForKY::StartListening()
{
    // A second call keeps the running listener and its port. A caller may therefore start it
    // before the dialog is shown, and showEvent goes on to send the request.
    if (m_listener.IsRunning())
        return true;
    return m_listener.Start(m_target.listenAddress, m_target.listenPort);
}

void CDlgSearchForKY::SetRequestTarget(std::uint32_t address, std::uint16_t port)
{
    m_target.requestAddress = address;
    m_target.requestPort = port;
}

bool CDlgSearchForKY::Broadcast()
{
    return BroadcastDiscover(m_target.requestAddress, m_target.requestPort);
}

bool CDlgSearchForKY::IsOkEnabled() const
{
    return m_pButtons->button(QDialogButtonBox::Ok)->isEnabled();
}

void CDlgSearchForKY::showEvent(QShowEvent* event)
{
    CVelmorantDialog::showEvent(event);
    // A dialog can be shown more than once, for example after being hidden; the flag keeps that
    // from sending a second request. The listener is started before the request goes out,
    // otherwise a quick reply could be missed.
    if (m_bStarted)
        return;
    m_bStarted = true;
    // A search is one request; failures leave the list empty.
    if (StartListening())
        Broadcast();
}

void CDlgSearchForKY::OnDatagram(quint32 sender, const QByteArray& datagram)
{
    // A datagram that does not decode is dropped without a message, since other traffic may reach
    // the port.
    KYDiscoverReply reply;
    if (!DecodeDiscoverDatagram(datagram, reply))
        return;
    // One row per sender; its first reply stays.
    if (!m_replies.emplace(sender, reply).second)
        return;
    auto* item = new QListWidgetItem(style()->standardIcon(QStyle::SP_ComputerIcon), reply.HostName);
    // The row carries the sender's address as its key into m_replies. The host name would not do,
    // as two units may report the same one.
    item->setData(Qt::UserRole, QVariant::fromValue<quint32>(sender));
    m_pUnits->addItem(item);
}

void CDlgSearchForKY::OnUnitSelected()
{
    m_pDetails->clear();
    const QList<QListWidgetItem*> selected = m_pUnits->selectedItems();
    QListWidgetItem* item = selected.isEmpty() ? nullptr : selected.front();
    // Both an empty selection and an unknown key end up as end(), so one test below handles the
    // two cases.
    const auto found = item ? m_replies.find(item->data(Qt::UserRole).value<quint32>()) : m_replies.end();
    if (found == m_replies.end()) {
        m_pButtons->button(QDialogButtonBox::Ok)->setEnabled(false);
        return;
    }
    const std::uint32_t sender = found->first;
    const KYDiscoverReply& r = found->second;
    QStringList lines;
    lines << vm::LoadString(r.DeviceType == 1 ? IDS_SEARCH_DEVICE_VR7400 : IDS_SEARCH_DEVICE_UNKNOWN);
    lines << vm::LoadString(IDS_SEARCH_IP_ADDRESS).arg(DottedText(sender));
    // 1 is active, 0 is standby, and any other value is shown as unknown.
    lines << vm::LoadString(r.State == 1   ? IDS_SEARCH_ACTIVE
                            : r.State == 0 ? IDS_SEARCH_STANDBY
                                           : IDS_SEARCH_STATE_UNKNOWN);
    lines << vm::LoadString(IDS_SEARCH_CONNECTIONS).arg(r.AvailableConnections).arg(r.TotalConnections);
    lines << (r.PartnerAddress != 0 ? vm::LoadString(IDS_SEARCH_PARTNER).arg(DottedText(r.PartnerAddress))
                                    : vm::LoadString(IDS_SEARCH_NO_PARTNER));
    lines << vm::LoadString(IDS_SEARCH_HOST_NAME).arg(r.HostName);
    m_pDetails->addItems(lines);

    m_address = DottedText(sender);
    m_partner = DottedText(r.PartnerAddress);
    m_hostName = r.HostName;
    m_pHostEdit->setText(r.HostName);
    m_pHostEdit->setEnabled(true);
    m_pHostEdit->show();
    // A standby unit or one of unknown state can be looked at but not chosen.
    m_pButtons->button(QDialogButtonBox::Ok)->setEnabled(r.State == 1);
}

void CDlgSearchForKY::accept()
{
    // accept can be called without the button, so the state is tested here too.
    if (!IsOkEnabled())
        return;
    // The user may have edited the name; the address and partner stay those of the selected unit.
    m_hostName = m_pHostEdit->text();
    CVelmorantDialog::accept();
}
