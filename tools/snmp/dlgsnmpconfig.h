// The SNMP Configuration dialog: edits a working copy of the Keyvaro's SNMP agent settings (system
// texts, community strings, valid hosts and trap targets), loads and saves them as SNMP
// configuration files and, while online, applies them to the Keyvaro and reads them back. Closing
// the dialog drops what was not applied. UI thread only.
#pragma once
#include "model/snmpconfig.h"
#include "platform/ui/velmorantdialog.h"

#include <QString>
#include <cstdint>
#include <optional>

class CAppState;
class CKYDataMgr;
class CSettings;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class CDlgSNMPConfig : public CVelmorantDialog
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 180;
    // Text limits of the edits.
    static constexpr int kMaxTextLength = 255;
    static constexpr int kMaxCommunityLength = 64;

    // The working copy starts as settings. The data manager carries Apply's requests; state tells
    // whether the program is online; the settings give and keep the SNMP configuration folder.
    CDlgSNMPConfig(const CSNMPConfig& settings, CKYDataMgr& dataMgr, const CAppState& state,
                   CSettings& appSettings, QWidget* parent = nullptr);

    // Shows the dialog until Cancel, Done or Esc; always IDCANCEL (2).
    int DoModal();

    // The address an edit's text stands for, in host byte order: at least three "." and a valid
    // dotted address other than 255.255.255.255; 0 otherwise.
    static std::uint32_t ParseAddress(const QString& text);
    // Most significant byte first ("10.0.0.1").
    static QString AddressText(std::uint32_t address);

    const CSNMPConfig& GetWorkingCopy() const { return m_config; }

    // What the Load and Save buttons do once a file is chosen (the file dialogs come first).
    void LoadFrom(const QString& path);
    void SaveTo(const QString& path);

    // The buttons' own clicks, for the tests as for the user.
    void OnApply();
    void OnLoad();
    void OnSave();

protected:
    // Enter does not close the dialog; a focused button still takes it.
    void accept() override {}
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct AddressGroup
    {
        QLineEdit* edit = nullptr;
        QListWidget* list = nullptr;
        QPushButton* add = nullptr;
        QPushButton* remove = nullptr;
        std::uint32_t typed = 0;
    };

    void OnInitDialog();
    void BuildControls();
    void OnTextEdited(QLineEdit* edit);
    void OnUseValidHosts(bool checked);
    void OnAddressEdited(AddressGroup& group, bool hosts);
    void OnAddressSelected(AddressGroup& group, bool hosts);
    void OnAdd(AddressGroup& group, bool hosts);
    void OnRemove(AddressGroup& group, bool hosts);
    void FillControls();
    void FillList(AddressGroup& group, bool hosts);
    void SelectTyped(AddressGroup& group, bool hosts);
    void UpdateButtons();
    int AddressCount(bool hosts) const;
    std::uint32_t AddressAt(bool hosts, int index) const;
    int FindAddress(bool hosts, std::uint32_t address) const;
    SNMPFileOrigin FileOrigin() const;

    CSNMPConfig m_config;
    CKYDataMgr& m_dataMgr;
    const CAppState& m_state;
    CSettings& m_settings;
    bool m_bApplying = false;
    bool m_bFilling = false;

    QLineEdit* m_pName = nullptr;
    QLineEdit* m_pLocation = nullptr;
    QLineEdit* m_pContact = nullptr;
    QLineEdit* m_pReadOnly = nullptr;
    QLineEdit* m_pReadWrite = nullptr;
    QLineEdit* m_pTraps = nullptr;
    QCheckBox* m_pUseValidHosts = nullptr;
    AddressGroup m_hosts;
    AddressGroup m_traps;
    QPushButton* m_pLoad = nullptr;
    QPushButton* m_pSave = nullptr;
    QPushButton* m_pApply = nullptr;
    QPushButton* m_pCancel = nullptr;
};
