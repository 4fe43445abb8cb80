// The network search: sends one search request, lists every unit that answers (one row per
// sender, by host name), shows the selected unit's details and hands the chosen active unit's
// host name, address and partner address back to the caller.
#pragma once

#include "link/catalogue/discovermsgs.h"
#include "link/discovery/udplistener.h"
#include "platform/ui/velmorantdialog.h"

#include <QString>
#include <cstdint>
#include <map>

class QDialogButtonBox;
class QLineEdit;
class QListWidget;

// Where the search listens and where its request goes (IPv4, host order); the program's
// defaults are the search ports and the broadcast address.
struct SearchTarget
{
    std::uint32_t listenAddress = 0;
    std::uint16_t listenPort = kDiscoverReplyPort;
    std::uint32_t requestAddress = kDiscoverBroadcastAddress;
    std::uint16_t requestPort = kDiscoverRequestPort;
};

class CDlgSearchForKY : public CVelmorantDialog
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 171;

    CDlgSearchForKY(const QString& hostName, const SearchTarget& target, QWidget* parent = nullptr);
    ~CDlgSearchForKY() override;

    // Starts the listener; the first showing does it too, then sends the request. False when the
    // socket could not be bound (the list then stays empty).
    bool StartListening();
    std::uint16_t GetListenPort() const { return m_listener.GetPort(); }
    // Before the dialog is shown: where the request goes.
    void SetRequestTarget(std::uint32_t address, std::uint16_t port);
    // Sends the search request; false when it could not be sent.
    bool Broadcast();

    // After OK.
    QString GetHostName() const { return m_hostName; }
    QString GetAddress() const { return m_address; }
    QString GetPartnerAddress() const { return m_partner; }

    QListWidget* UnitList() const { return m_pUnits; }
    QListWidget* DetailList() const { return m_pDetails; }
    QLineEdit* HostNameEdit() const { return m_pHostEdit; }
    bool IsOkEnabled() const;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnDatagram(quint32 sender, const QByteArray& datagram);
    void OnUnitSelected();

    SearchTarget m_target;
    QString m_hostName;
    QString m_address;
    QString m_partner;
    CUdpListener m_listener;
    std::map<std::uint32_t, KYDiscoverReply> m_replies;
    QListWidget* m_pUnits;
    QListWidget* m_pDetails;
    QLineEdit* m_pHostEdit;
    QDialogButtonBox* m_pButtons;
    bool m_bStarted = false;
};
