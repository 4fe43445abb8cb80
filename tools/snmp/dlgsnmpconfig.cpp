/*
 * Edits SNMP settings in a working copy, m_config, and keeps the controls in step with it. User
 * input goes from a handler into m_config, and UpdateButtons then works out the buttons anew; in
 * the other direction, FillControls writes m_config into the controls after a load, a save or an
 * apply. Valid hosts and trap targets share one set of handlers, told apart by a hosts flag that
 * must match the group passed with it. m_bFilling marks changes made by the code itself, so that
 * the address handlers ignore them. OnApply passes m_config to the link through the shared record
 * theSNMPConfig() and then takes that record back as the new working copy.
 */
#include "tools/snmp/dlgsnmpconfig.h"

#include "link/datamgr.h"
#include "link/requests/misctable.h"
#include "model/versioninfo.h"
#include "platform/appstate.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/uiservices.h"
#include "shell/files/dlgfilepicker.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <arpa/inet.h>

namespace {

constexpr int IDCANCEL = 2;

QPushButton* MakeButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// The limit cuts text set by code as well as typed text. A longer value in m_config is shown
// shortened but stays whole there until the user edits that field.
QLineEdit* MakeEdit(const char* name, int maxLength, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(maxLength);
    return edit;
}

// Sorting stays off because a row number doubles as the index of the address in m_config:
// OnAddressSelected hands the current row straight to AddressAt.
QListWidget* MakeList(const char* name, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSortingEnabled(false);
    return list;
}

// The rows of a group box of labelled edits.
QGroupBox* EditGroup(const QString& title, std::initializer_list<std::pair<const char*, QLineEdit*>> rows,
                     QWidget* parent)
{
    // The edits arrive as children of the dialog; adding them to this grid makes the box their
    // parent, which then deletes them.
    auto* box = new QGroupBox(title, parent);
    auto* grid = new QGridLayout(box);
    int row = 0;
    for (const auto& [label, edit] : rows) {
        auto* text = new QLabel(QString::fromLatin1(label), box);
        text->setBuddy(edit);
        grid->addWidget(text, row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    // The edits of both groups start at one line, past the widest label of the dialog.
    grid->setColumnMinimumWidth(0, box->fontMetrics().horizontalAdvance(QStringLiteral("Read-Write: ")) + 8);
    return box;
}

} // namespace

CDlgSNMPConfig::CDlgSNMPConfig(const CSNMPConfig& settings, CKYDataMgr& dataMgr, const CAppState& state,
                               CSettings& appSettings, QWidget* parent)
    : CVelmorantDialog(IDD, parent), m_config(settings), m_dataMgr(dataMgr), m_state(state),
      m_settings(appSettings)
{
    // The controls must exist first, since OnInitDialog fills them through the member pointers.
    BuildControls();
    OnInitDialog();
}

void CDlgSNMPConfig::BuildControls()
{
    setWindowTitle(QStringLiteral("SNMP Configuration"));

    m_pName = MakeEdit("name", kMaxTextLength, this);
    m_pLocation = MakeEdit("location", kMaxTextLength, this);
    m_pContact = MakeEdit("contact", kMaxTextLength, this);
    m_pReadOnly = MakeEdit("readOnlyCommunity", kMaxCommunityLength, this);
    m_pReadWrite = MakeEdit("readWriteCommunity", kMaxCommunityLength, this);
    m_pTraps = MakeEdit("trapCommunity", kMaxCommunityLength, this);

    auto* left = new QVBoxLayout;
    left->addWidget(EditGroup(QStringLiteral("System Information"),
                              {{"Name: ", m_pName}, {"Location: ", m_pLocation}, {"Contact: ", m_pContact}},
                              this));
    left->addWidget(EditGroup(
        QStringLiteral("Community Strings"),
        {{"Read-Only: ", m_pReadOnly}, {"Read-Write: ", m_pReadWrite}, {"Traps: ", m_pTraps}}, this));
    left->addStretch();

    // Builds one address box and stores its widgets in group, where the handlers find them. The
    // optional check box moves the rest down a row: for the hosts it takes row 0, the edit row 1
    // and the list row 2; for the traps the edit is in row 0 and the list in row 1.
    const auto addressGroup = [this](AddressGroup& group, const QString& title, const char* prefix,
                                     QCheckBox* check) {
        auto* box = new QGroupBox(title, this);
        auto* grid = new QGridLayout(box);
        int row = 0;
        if (check)
            grid->addWidget(check, row++, 0, 1, 2);
        group.edit = MakeEdit(prefix, kMaxTextLength, box);
        // Object names are made from the prefix, so "host" gives hostAddress, hostAdd, hostList
        // and hostRemove. They replace the names the Make functions have just set.
        group.edit->setObjectName(QString::fromLatin1(prefix) + QStringLiteral("Address"));
        group.add = MakeButton(QStringLiteral("Add"), "", box);
        group.add->setObjectName(QString::fromLatin1(prefix) + QStringLiteral("Add"));
        group.list = MakeList("", box);
        group.list->setObjectName(QString::fromLatin1(prefix) + QStringLiteral("List"));
        group.remove = MakeButton(QStringLiteral("Remove"), "", box);
        group.remove->setObjectName(QString::fromLatin1(prefix) + QStringLiteral("Remove"));
        grid->addWidget(group.edit, row, 0);
        grid->addWidget(group.add, row++, 1);
        grid->addWidget(group.list, row, 0);
        grid->addWidget(group.remove, row, 1, Qt::AlignTop);
        grid->setColumnStretch(0, 1);
        // Five entries, the most a list holds, fit without a scroll bar.
        group.list->setFixedHeight(group.list->fontMetrics().lineSpacing() * kSNMPMaxAddresses +
                                   2 * group.list->frameWidth() + 4);
        return box;
    };
    m_pUseValidHosts = new QCheckBox(QStringLiteral(" Use list of valid hosts?"), this);
    m_pUseValidHosts->setObjectName(QStringLiteral("useValidHosts"));
    auto* right = new QVBoxLayout;
    right->addWidget(addressGroup(m_hosts, QStringLiteral("Valid Hosts"), "host", m_pUseValidHosts));
    right->addWidget(addressGroup(m_traps, QStringLiteral("Trap Targets"), "trap", nullptr));
    right->addStretch();

    m_pLoad = MakeButton(QStringLiteral("&Load"), "load", this);
    m_pSave = MakeButton(QStringLiteral("&Save"), "save", this);
    m_pApply = MakeButton(QStringLiteral("A&pply"), "apply", this);
    m_pCancel = MakeButton(vm::LoadString(IDS_EMB_CANCEL), "cancel", this);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    for (QPushButton* button : {m_pLoad, m_pSave, m_pApply, m_pCancel})
        bottom->addWidget(button);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    setMinimumWidth(fontMetrics().averageCharWidth() * 100);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(columns);
    outer->addLayout(bottom);

    // textEdited fires for the user's typing and not for setText, so FillControls can write these
    // edits without the text coming back into m_config. The check box's clicked signal is likewise
    // silent on setChecked.
    for (QLineEdit* edit : {m_pName, m_pLocation, m_pContact, m_pReadOnly, m_pReadWrite, m_pTraps})
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { OnTextEdited(edit); });
    connect(m_pUseValidHosts, &QCheckBox::clicked, this, &CDlgSNMPConfig::OnUseValidHosts);
    // The lambdas keep a pointer to a member group, which lives as long as the dialog, and a copy
    // of the flag. The pairing made here, m_hosts with true and m_traps with false, is the one the
    // handlers rely on.
    for (auto [group, hosts] : {std::pair{&m_hosts, true}, std::pair{&m_traps, false}}) {
        // textChanged also fires when code sets the text, so this handler needs the m_bFilling
        // guard. It is used so that pasted, typed and cleared text are all parsed.
        connect(group->edit, &QLineEdit::textChanged, this,
                [this, group, hosts] { OnAddressEdited(*group, hosts); });
        connect(group->list, &QListWidget::itemSelectionChanged, this,
                [this, group, hosts] { OnAddressSelected(*group, hosts); });
        connect(group->add, &QPushButton::clicked, this, [this, group, hosts] { OnAdd(*group, hosts); });
        connect(group->remove, &QPushButton::clicked, this,
                [this, group, hosts] { OnRemove(*group, hosts); });
    }
    connect(m_pLoad, &QPushButton::clicked, this, &CDlgSNMPConfig::OnLoad);
    connect(m_pSave, &QPushButton::clicked, this, &CDlgSNMPConfig::OnSave);
    connect(m_pApply, &QPushButton::clicked, this, &CDlgSNMPConfig::OnApply);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CDlgSNMPConfig::OnInitDialog()
{
    FillControls();
}

int CDlgSNMPConfig::DoModal()
{
    exec();
    return IDCANCEL;
}

// Enter typed in an edit or a list is swallowed here; otherwise QDialog would click its default
// button, which could be Load or Save. With a push button in focus the key goes on to the base
// class.
void CDlgSNMPConfig::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !qobject_cast<QPushButton*>(focusWidget())) {
        event->accept();
        return;
    }
    CVelmorantDialog::keyPressEvent(event);
}

std::uint32_t CDlgSNMPConfig::ParseAddress(const QString& text)
{
    // inet_addr also takes shorter forms and would read "10.1" as 10.0.0.1. Asking for three dots
    // keeps an address that is still being typed from passing as a finished one.
    if (text.count(QLatin1Char('.')) < 3)
        return 0;
    const QByteArray latin = text.toLatin1();
    const in_addr_t value = inet_addr(latin.constData());
    if (value == INADDR_NONE)
        return 0;
    return ntohl(value);
}

QString CDlgSNMPConfig::AddressText(std::uint32_t address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

// The sender decides which setter gets the text. It is stored as typed, without trimming, at each
// keystroke.
void CDlgSNMPConfig::OnTextEdited(QLineEdit* edit)
{
    const QString text = edit->text();
    if (edit == m_pName)
        m_config.SetName(text, true);
    else if (edit == m_pLocation)
        m_config.SetLocation(text, true);
    else if (edit == m_pContact)
        m_config.SetContact(text, true);
    else if (edit == m_pReadOnly)
        m_config.SetReadOnlyCommunity(text, true);
    else if (edit == m_pReadWrite)
        m_config.SetReadWriteCommunity(text, true);
    else if (edit == m_pTraps)
        m_config.SetTrapCommunity(text, true);
    UpdateButtons();
}

// The choice is just recorded. UpdateButtons does not look at it, so the host list can be edited
// whether the box is checked or not.
void CDlgSNMPConfig::OnUseValidHosts(bool checked)
{
    m_config.SetUseValidHosts(checked, true);
    UpdateButtons();
}

// Runs at each change of the text. An unfinished address sets typed to 0, which clears the list
// selection and disables Add and Remove; a finished one that is already listed gets its row
// selected.
void CDlgSNMPConfig::OnAddressEdited(AddressGroup& group, bool hosts)
{
    if (m_bFilling)
        return;
    group.typed = ParseAddress(group.edit->text());
    SelectTyped(group, hosts);
    UpdateButtons();
}

// The opposite path to OnAddressEdited: the selected row sets typed and the edit's text, so Remove
// then acts on that address.
void CDlgSNMPConfig::OnAddressSelected(AddressGroup& group, bool hosts)
{
    if (m_bFilling)
        return;
    const int row = group.list->currentRow();
    // A list keeps its current row when the selection is cleared, so the row number alone does not
    // prove that something is selected.
    if (row < 0 || !group.list->item(row)->isSelected())
        return;
    group.typed = AddressAt(hosts, row);
    // Without the flag, setText would run OnAddressEdited, which would change the selection again
    // while this change is still being handled.
    m_bFilling = true;
    group.edit->setText(AddressText(group.typed));
    m_bFilling = false;
    UpdateButtons();
}

// typed is kept after the add, so FillList selects the new row and UpdateButtons turns Add off and
// Remove on. Focus moves last, because a disabled button cannot take it.
void CDlgSNMPConfig::OnAdd(AddressGroup& group, bool hosts)
{
    if (group.typed != 0 && AddressCount(hosts) < kSNMPMaxAddresses) {
        if (hosts)
            m_config.AddValidHost(group.typed, true);
        else
            m_config.AddTrapTarget(group.typed, true);
    }
    FillList(group, hosts);
    UpdateButtons();
    group.remove->setFocus();
}

// The entry is found by its address and not by the selected row. typed and the edit's text stay,
// so Add is enabled afterwards and pressing it puts the address back, as long as the list has
// room.
void CDlgSNMPConfig::OnRemove(AddressGroup& group, bool hosts)
{
    const int index = FindAddress(hosts, group.typed);
    if (index >= 0) {
        if (hosts)
            m_config.RemoveValidHost(index, true);
        else
            m_config.RemoveTrapTarget(index, true);
    }
    FillList(group, hosts);
    UpdateButtons();
    group.add->setFocus();
}

// Shows m_config as it stands. The text in the two address edits is not part of it and stays;
// FillList just looks up its match in the new lists.
void CDlgSNMPConfig::FillControls()
{
    m_pName->setText(m_config.GetName());
    m_pLocation->setText(m_config.GetLocation());
    m_pContact->setText(m_config.GetContact());
    m_pReadOnly->setText(m_config.GetReadOnlyCommunity());
    m_pReadWrite->setText(m_config.GetReadWriteCommunity());
    m_pTraps->setText(m_config.GetTrapCommunity());
    m_pUseValidHosts->setChecked(m_config.GetUseValidHosts());
    FillList(m_hosts, true);
    FillList(m_traps, false);
    UpdateButtons();
}

// Rebuilds the list in the order of m_config, so that row i is address i. The flag keeps clear()
// from reporting a selection change.
void CDlgSNMPConfig::FillList(AddressGroup& group, bool hosts)
{
    m_bFilling = true;
    group.list->clear();
    for (int i = 0; i < AddressCount(hosts); ++i)
        group.list->addItem(AddressText(AddressAt(hosts, i)));
    // The flag is a plain bool, not a count: SelectTyped sets and drops it itself, so it is called
    // after this guard has ended.
    m_bFilling = false;
    SelectTyped(group, hosts);
}

void CDlgSNMPConfig::SelectTyped(AddressGroup& group, bool hosts)
{
    m_bFilling = true;
    const int index = group.typed != 0 ? FindAddress(hosts, group.typed) : -1;
    group.list->clearSelection();
    if (index >= 0)
        group.list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    m_bFilling = false;
}

void CDlgSNMPConfig::UpdateButtons()
{
    for (auto [group, hosts] : {std::pair{&m_hosts, true}, std::pair{&m_traps, false}}) {
        // Add and Remove are never enabled together: a listed address can be removed, a new one
        // added while there is room. With a full list and a new address both are off.
        const bool listed = group->typed != 0 && FindAddress(hosts, group->typed) >= 0;
        group->add->setEnabled(group->typed != 0 && AddressCount(hosts) < kSNMPMaxAddresses && !listed);
        group->remove->setEnabled(listed);
    }
    // The mode is read at this moment and may change before the click, so OnApply tests it again.
    m_pApply->setEnabled(m_state.GetMode() == MODE_ONLINE && m_config.IsModified() && !m_bApplying);
    m_pCancel->setText(m_config.IsModified() ? vm::LoadString(IDS_EMB_CANCEL)
                                             : vm::LoadString(IDS_SNMP_DONE));
}

int CDlgSNMPConfig::AddressCount(bool hosts) const
{
    return hosts ? m_config.GetValidHostCount() : m_config.GetTrapTargetCount();
}

std::uint32_t CDlgSNMPConfig::AddressAt(bool hosts, int index) const
{
    return hosts ? m_config.GetValidHost(index) : m_config.GetTrapTarget(index);
}

int CDlgSNMPConfig::FindAddress(bool hosts, std::uint32_t address) const
{
    return hosts ? m_config.FindValidHost(address) : m_config.FindTrapTarget(address);
}

SNMPFileOrigin CDlgSNMPConfig::FileOrigin() const
{
    CVersionInfo version;
    version.Load();
    return SNMPFileOrigin{version.GetValue(QStringLiteral("ProductName")),
                          version.GetValue(QStringLiteral("ProductVersion")),
                          CVersionInfo::GetBuildDateText()};
}

// A result of 1 means a file was chosen. The folder is stored before the file is read, so it is
// kept even if the load fails.
void CDlgSNMPConfig::OnLoad()
{
    CDlgOpenFile dlg(IDS_SNMP_LOAD_FILTER, QString(), IDD, IDS_SNMP_LOAD_TITLE, IDS_DLG_BUTTON_OPEN,
                     QStringLiteral("snq"), OFN_FILEMUSTEXIST, this);
    dlg.SetInitialDir(m_settings.SNMPConfigDirectory);
    if (dlg.DoModal() == 1) {
        if (dlg.IsSaveDirectoryChecked())
            m_settings.SetSNMPConfigDirectory(dlg.GetChosenDirectory(), &CProfile::Instance());
        LoadFrom(dlg.GetPathName());
        return;
    }
    FillControls();
}

// Reads straight into m_config. The inner block ends the wait cursor before a message box can
// open, and the controls are filled after a failure too, so they show what m_config then holds.
void CDlgSNMPConfig::LoadFrom(const QString& path)
{
    QString error;
    bool ok = false;
    {
        const CWaitCursor wait;
        ok = ReadSNMPConfigFile(path, m_config, m_state, &error);
    }
    if (!ok)
        UiServices().MessageBox(vm::FormatMessage(IDS_SNMP_LOAD_FAILED, {error}), MsgButtons::Ok,
                                MsgIcon::Stop, IDS_SNMP_LOAD_FAILED);
    FillControls();
}

void CDlgSNMPConfig::OnSave()
{
    CDlgSaveFile dlg(QString(), QStringLiteral("snq"), IDD, IDS_SNMP_SAVE_TITLE, IDS_SNMP_SAVE_FILTER);
    dlg.SetInitialDir(m_settings.SNMPConfigDirectory);
    if (dlg.DoModal() == 1) {
        if (dlg.IsSaveDirectoryChecked())
            m_settings.SetSNMPConfigDirectory(dlg.GetChosenDirectory(), &CProfile::Instance());
        SaveTo(dlg.GetPathName());
        return;
    }
    FillControls();
}

// The file gets the working copy, including edits not yet applied; nothing is sent to the Keyvaro.
void CDlgSNMPConfig::SaveTo(const QString& path)
{
    QString error;
    bool ok = false;
    {
        const CWaitCursor wait;
        ok = WriteSNMPConfigFile(path, m_config, m_state, FileOrigin(), &error);
    }
    if (!ok)
        UiServices().MessageBox(vm::FormatMessage(IDS_SNMP_SAVE_FAILED, {error}), MsgButtons::Ok,
                                MsgIcon::Stop, IDS_SNMP_SAVE_FAILED);
    FillControls();
}

// Writes the settings, reads them back and shows the result. The request names just its kind, so
// the settings reach it through theSNMPConfig().
void CDlgSNMPConfig::OnApply()
{
    // The waits below pump the link's events only, but a second Apply must never start inside one.
    if (m_state.GetMode() != MODE_ONLINE || m_bApplying)
        return;
    m_bApplying = true;
    UpdateButtons();
    // The record of the Keyvaro's settings takes the user's only while they are sent: a write that
    // gets no answer leaves it as the Keyvaro was last known to be, and the edits stay marked here.
    const CSNMPConfig known = theSNMPConfig();
    theSNMPConfig() = m_config;
    if (!m_dataMgr.RunMiscRequestAndWait(MISC_SET_SNMP_CONFIG)) {
        theSNMPConfig() = known;
        // Dropped before the message box, so that Apply can be tried again with the same edits.
        m_bApplying = false;
        UpdateButtons();
        UiServices().MessageBox(vm::LoadString(IDS_SNMP_APPLY_TIMEOUT), MsgButtons::Ok, MsgIcon::Stop,
                                IDS_SNMP_APPLY_TIMEOUT);
        return;
    }
    // The write has been answered by now, so a failed read back warns and the steps below still
    // run.
    if (!m_dataMgr.RunMiscRequestAndWait(MISC_GET_SNMP_CONFIG))
        UiServices().MessageBox(vm::LoadString(IDS_SNMP_RELOAD_TIMEOUT), MsgButtons::Ok, MsgIcon::Exclamation,
                                IDS_SNMP_RELOAD_TIMEOUT);
    m_config = theSNMPConfig();
    // Must come before FillControls, whose UpdateButtons call would otherwise keep Apply disabled.
    m_bApplying = false;
    FillControls();
    m_pCancel->setFocus();
}
