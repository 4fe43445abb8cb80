/*
 * Builds four preference pages over a shared PreferencesContext: OnInitDialog creates the controls
 * and loads them, and OnApply writes them back. The pages use the same settings object, and the
 * advanced page also changes the Keyvaro configuration. Work such as resolving a host, opening the
 * link, browsing or saving goes through callbacks of the context, which may be empty and are
 * tested before use; the settings and configuration pointers are not tested and must be set. Check
 * boxes are matched to settings by array index, so loading and storing must keep the same order.
 */
#include "shell/config/oppages.h"

#include "model/keyvaroconfig.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/uiservices.h"
#include "shell/linkconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QString DottedText(std::uint32_t a)
{
    return QString::asprintf("%u.%u.%u.%u", (a >> 24) & 0xFFu, (a >> 16) & 0xFFu, (a >> 8) & 0xFFu,
                             a & 0xFFu);
}

// The parent widget owns the new box; the returned pointer is only for reading it later. The
// object name lets the box be found from outside the page.
QCheckBox* AddCheck(QVBoxLayout* layout, QWidget* parent, const char* name, const QString& text, bool bOn)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(bOn);
    layout->addWidget(box);
    return box;
}

void ShowInvalidHost()
{
    UiServices().MessageBox(vm::LoadString(IDS_HOST_NAME_INVALID), MsgButtons::Ok, MsgIcon::Exclamation,
                            IDS_HOST_NAME_INVALID);
}

bool Save(const PreferencesContext& c)
{
    // A context without a save callback counts as saved.
    return c.saveSettings ? c.saveSettings() : true;
}

} // namespace

// --- General ------------------------------------------------------------------------------------

COPPageComm::COPPageComm(const PreferencesContext& context, QWidget* parent)
    : CVelmorantPage(IDD, vm::LoadString(IDS_CFG_PAGE_GENERAL), parent), m_context(context)
{}

// The text is tried as it stands and again with a colon added, so a type typed without its final
// colon is still recognised. Surrounding blanks do not matter.
bool COPPageComm::IsNetType(const QString& type)
{
    const QString t = type.trimmed();
    return CLinkConfig::IsNetLinkPort(t) || CLinkConfig::IsNetLinkPort(t + QLatin1Char(':'));
}

// Creates and fills the controls, lays them out, and connects the signals last, so that loading
// stored values does not run the handlers meant for the user's edits.
void COPPageComm::OnInitDialog()
{
    CSettings& s = *m_context.pSettings;

    m_pType = new QComboBox(this);
    m_pType->setObjectName(QStringLiteral("connectionType"));
    m_pType->setEditable(true);
    // A port typed by hand is used as the current text but does not become a row of the list.
    m_pType->setInsertPolicy(QComboBox::NoInsert);
    m_pBaud = new QComboBox(this);
    m_pBaud->setObjectName(QStringLiteral("baudRate"));
    m_pHost = new QLineEdit(this);
    m_pHost->setObjectName(QStringLiteral("hostAddress"));
    m_pName = new QLineEdit(this);
    m_pName->setObjectName(QStringLiteral("connectionName"));
    m_pSearch = new QPushButton(QStringLiteral("..."), this);
    m_pSearch->setObjectName(QStringLiteral("search"));
    // Wide enough for four dots plus 16 pixels, so the caption of three fits without the button
    // taking a normal button's width.
    m_pSearch->setFixedWidth(m_pSearch->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);

    // 1. The baud rates, an unlisted stored rate at the end.
    const std::pair<unsigned int, int> rates[] = {
        {IDS_BAUD_9600, 9600}, {IDS_BAUD_19200, 19200}, {IDS_BAUD_38400, 38400}};
    for (const auto& [nID, rate] : rates)
        m_pBaud->addItem(vm::LoadString(nID), rate);
    // Looked up by the number stored with each row, not by its text. A stored 57600 is not found,
    // becomes the fourth row and is selected at index 3; a rate of zero or less adds no row and
    // leaves nothing selected.
    int baudIndex = m_pBaud->findData(s.BaudRate);
    if (baudIndex < 0 && s.BaudRate > 0) {
        m_pBaud->addItem(QString::number(s.BaudRate), s.BaudRate);
        baudIndex = m_pBaud->count() - 1;
    }
    m_pBaud->setCurrentIndex(baudIndex);
    m_pHost->setText(s.IPAddress);
    m_pName->setText(s.ConnectionName);

    // The connection types: COM1:-COM4:, NET:, the serial devices present, then a stored port
    // that is none of them.
    QStringList types;
    for (unsigned int nID : {IDS_PORT_COM1, IDS_PORT_COM2, IDS_PORT_COM3, IDS_PORT_COM4})
        types.append(vm::LoadString(nID));
    const QString netType = vm::LoadString(IDS_PORT_NET);
    types.append(netType);
    if (m_context.serialDevices) {
        for (const QString& device : m_context.serialDevices()) {
            // A device that the fixed entries already name is not listed twice.
            if (!types.contains(device))
                types.append(device);
        }
    }
    m_pType->addItems(types);
    int typeIndex = -1;
    if (IsNetType(s.ComPort)) {
        // Every spelling of the network type selects the one network row, so a stored variant does
        // not add a second row.
        typeIndex = m_pType->findText(netType, Qt::MatchFixedString);
    } else {
        for (int i = 0; i < m_pType->count() && typeIndex < 0; ++i) {
            if (m_pType->itemText(i).compare(s.ComPort, Qt::CaseInsensitive) == 0)
                typeIndex = i;
        }
    }
    // Keeps a stored port whose device is not plugged in at the moment: it gets a row of its own
    // and stays selected. With an empty port the index stays -1 and no type is chosen.
    if (typeIndex < 0 && !s.ComPort.isEmpty()) {
        m_pType->addItem(s.ComPort);
        typeIndex = m_pType->count() - 1;
    }
    m_pType->setCurrentIndex(typeIndex);
    // No control shows the partner's address, so the page keeps a working copy. Typing a host or a
    // search changes it, and OnApply writes it to the settings.
    m_standbyIP = s.StandbyIP;

    // The link group: the baud controls and the host controls share one place.
    m_pBaudLabel = new QLabel(vm::LoadString(IDS_CFG_BAUD_RATE), this);
    // The buddy makes the label's shortcut key move the focus to the control.
    m_pBaudLabel->setBuddy(m_pBaud);
    m_pHostLabel = new QLabel(vm::LoadString(IDS_CFG_HOST_ADDRESS), this);
    m_pHostLabel->setBuddy(m_pHost);
    m_pNameLabel = new QLabel(vm::LoadString(IDS_CFG_CONNECTION_NAME), this);
    m_pNameLabel->setBuddy(m_pName);
    auto* typeLabel = new QLabel(vm::LoadString(IDS_CFG_CONNECTION_TYPE), this);
    typeLabel->setBuddy(m_pType);

    auto* link = new QGroupBox(vm::LoadString(IDS_CFG_GROUP_COMMUNICATION), this);
    auto* grid = new QGridLayout(link);
    grid->addWidget(typeLabel, 0, 0);
    grid->addWidget(m_pType, 0, 1, 1, 2);
    grid->addWidget(m_pBaudLabel, 1, 0);
    grid->addWidget(m_pBaud, 1, 1, 1, 2);
    grid->addWidget(m_pHostLabel, 2, 0);
    grid->addWidget(m_pHost, 2, 1, 1, 2);
    grid->addWidget(m_pNameLabel, 3, 0);
    grid->addWidget(m_pName, 3, 1);
    grid->addWidget(m_pSearch, 3, 2);
    grid->setColumnStretch(1, 1);

    auto* options = new QGroupBox(vm::LoadString(IDS_CFG_GROUP_OPTIONS), this);
    auto* column = new QVBoxLayout(options);
    // The index of each box is what OnApply goes by; a box inserted in the middle would shift the
    // settings stored there.
    m_apCheck[0] =
        AddCheck(column, options, "autoConnect", vm::LoadString(IDS_CFG_AUTO_CONNECT), s.AutoConnect);
    m_apCheck[1] = AddCheck(column, options, "autoLog", vm::LoadString(IDS_CFG_AUTO_LOG), s.AutoLog == 1);
    m_apCheck[2] =
        AddCheck(column, options, "savePosition", vm::LoadString(IDS_CFG_SAVE_POSITION), s.SavePosition);
    m_apCheck[3] =
        AddCheck(column, options, "confirmExit", vm::LoadString(IDS_CFG_CONFIRM_EXIT), s.ConfirmExit);
    m_apCheck[4] =
        AddCheck(column, options, "createBak", vm::LoadString(IDS_CFG_CREATE_BAK), s.CreateBAKFiles);
    m_apCheck[5] = AddCheck(column, options, "confirmFileName", vm::LoadString(IDS_CFG_CONFIRM_FILE_NAME),
                            s.ConfirmFileName);

    auto* page = new QVBoxLayout(this);
    page->addWidget(link);
    page->addWidget(options);
    page->addStretch(1);

    // 2. and 3. The controls follow the type as it is chosen or typed.
    ShowControlsForType();
    // This signal comes both for a row chosen from the list and for typed text, so the controls
    // change as soon as the text becomes, or stops being, a network type.
    connect(m_pType, &QComboBox::currentTextChanged, this, [this] { ShowControlsForType(); });
    connect(m_pHost, &QLineEdit::textEdited, this, &COPPageComm::OnHostEdited);
    connect(m_pSearch, &QPushButton::clicked, this, &COPPageComm::OnSearch);
}

// Either the baud controls or the host controls are visible, never both. Hiding changes no value,
// so switching the type back and forth loses nothing that was entered.
void COPPageComm::ShowControlsForType()
{
    const bool bNet = IsNetType(m_pType->currentText());
    m_pBaudLabel->setVisible(!bNet);
    m_pBaud->setVisible(!bNet);
    m_pHostLabel->setVisible(bNet);
    m_pHost->setVisible(bNet);
    m_pNameLabel->setVisible(bNet);
    m_pName->setVisible(bNet);
    m_pSearch->setVisible(bNet);
}

// A typed host is a new unit: its partner is not known, and its name is what was typed.
void COPPageComm::OnHostEdited(const QString& text)
{
    // An all-zero address stands for no known partner, the same text the search gives for a unit
    // without one.
    m_standbyIP = QStringLiteral("0.0.0.0");
    m_pName->setText(text);
}

void COPPageComm::OnSearch()
{
    if (!m_context.searchNetwork)
        return;
    // The name goes in as the starting value and comes back as the chosen unit's name; address and
    // partner are only filled in.
    QString host = m_pName->text();
    QString address;
    QString partner;
    // When the search ends without a choice, the fields and the partner stay as they were.
    if (!m_context.searchNetwork(this, host, address, partner))
        return;
    // The host field receives the numeric address and the name field the unit's name. OnApply then
    // finds that the address resolves to itself and keeps this name.
    m_pHost->setText(address);
    m_pName->setText(host);
    m_standbyIP = partner;
}

// Works in steps whose order matters: options, type, host, partner, name, then the link. False
// means that the host or name was not usable, and the user has been told; the options are stored
// by then. A link that fails to open still gives true, with the result kept in m_outcome.
bool COPPageComm::OnApply()
{
    CSettings& s = *m_context.pSettings;
    // 1. The options, stored whatever becomes of the link.
    s.AutoConnect = m_apCheck[0]->isChecked();
    // AutoLog is a number, not a flag: 1 is on and -1 is off. Any other stored value shows as
    // unticked and becomes -1 here.
    s.AutoLog = m_apCheck[1]->isChecked() ? 1 : -1;
    s.SavePosition = m_apCheck[2]->isChecked();
    s.ConfirmExit = m_apCheck[3]->isChecked();
    s.CreateBAKFiles = m_apCheck[4]->isChecked();
    s.ConfirmFileName = m_apCheck[5]->isChecked();

    // 2. One spelling of the network type, so that the link opens what the page showed.
    QString type = m_pType->currentText().trimmed();
    const bool bNet = IsNetType(type);
    if (bNet)
        type = vm::LoadString(IDS_PORT_NET);
    // With no rate selected the link is asked for with 0.
    const int baud = m_pBaud->currentIndex() >= 0 ? m_pBaud->currentData().toInt() : 0;
    QString name = m_pName->text().trimmed();
    // Trimmed before the comparison, so blanks around an unchanged address do not cause it to be
    // resolved again.
    const QString host = m_pHost->text().trimmed();

    // 3. A changed host is resolved; a typed name becomes the connection name.
    if (host != s.IPAddress) {
        std::uint32_t address = 0;
        // Without a resolver a changed host cannot be accepted, so this counts as an invalid host.
        // The stored address is still the old one at this point.
        if (!m_context.resolveHost || !m_context.resolveHost(host, address)) {
            ShowInvalidHost();
            return false;
        }
        const QString dotted = DottedText(address);
        // Tells a name from an address. A typed "unit-a" differs from the dotted result, so it
        // becomes the connection name; a typed dotted address resolves to itself, and the name
        // field is kept.
        if (dotted != host) {
            name = host;
            s.ConnectionName = host;
        }
        // The settings hold the numeric form, and the link below is opened with it.
        s.IPAddress = dotted;
    }
    // 4.
    if (m_standbyIP != s.StandbyIP)
        s.StandbyIP = m_standbyIP;
    // 5.
    if (bNet && name.isEmpty()) {
        // A network link needs a name. A serial type passes with an empty one.
        ShowInvalidHost();
        return false;
    }
    // 6. "NUL:" asks for no link, which is not a failure.
    const bool bOpened =
        m_context.configureComm &&
        m_context.configureComm(type, baud, s.IPAddress, static_cast<std::uint16_t>(s.UDPTxPort),
                                static_cast<std::uint16_t>(s.UDPRxPort));
    if (bOpened)
        m_outcome = LinkOutcome::Opened;
    else
        m_outcome = CLinkConfig::IsNoLinkPort(type) ? LinkOutcome::NoLink : LinkOutcome::Failed;
    // After a failed link the name from the field is not stored. A name typed as the host was
    // stored already, when it was resolved.
    if (m_outcome != LinkOutcome::Failed)
        s.ConnectionName = name;
    return true;
}

// --- Advanced -----------------------------------------------------------------------------------

COPPageAdvanced::COPPageAdvanced(const PreferencesContext& context, QWidget* parent)
    : CVelmorantPage(IDD, vm::LoadString(IDS_CFG_PAGE_ADVANCED), parent), m_context(context)
{}

// The restrictions come from the settings, while the two flags and the name size come from the
// configuration. The counts combine the two.
void COPPageAdvanced::OnInitDialog()
{
    const CSettings& s = *m_context.pSettings;
    const CKeyvaroConfig& config = *m_context.pConfig;

    auto* restrictions = new QGroupBox(vm::LoadString(IDS_CFG_GROUP_RESTRICTIONS), this);
    auto* column = new QVBoxLayout(restrictions);
    m_apRestriction[0] = AddCheck(column, restrictions, "allowClp", vm::LoadString(IDS_CFG_ALLOW_CLP),
                                  s.AllowCommandLineProtocol);
    m_apRestriction[1] =
        AddCheck(column, restrictions, "allowPeek", vm::LoadString(IDS_CFG_ALLOW_PEEK), s.AllowMemoryPeek);
    m_apRestriction[2] =
        AddCheck(column, restrictions, "allowPoke", vm::LoadString(IDS_CFG_ALLOW_POKE), s.AllowMemoryPoke);
    m_apRestriction[3] = AddCheck(column, restrictions, "allowMaintenance",
                                  vm::LoadString(IDS_CFG_ALLOW_MAINTENANCE), s.AllowMaintenanceMode);

    auto* keyvaro = new QGroupBox(vm::LoadString(IDS_CFG_GROUP_KEYVARO), this);
    auto* grid = new QGridLayout(keyvaro);
    m_pNames = new QCheckBox(vm::LoadString(IDS_CFG_LONG_NAMES), keyvaro);
    m_pNames->setObjectName(QStringLiteral("newKeyvaro"));
    m_pNames->setChecked(config.HasFlag(CKeyvaroConfig::NewKeyvaro));
    m_pOptions = new QCheckBox(vm::LoadString(IDS_CFG_ADVANCED_OPTIONS), keyvaro);
    m_pOptions->setObjectName(QStringLiteral("tksupv"));
    m_pOptions->setChecked(config.HasFlag(CKeyvaroConfig::TksupvSupport));

    // The counts shown are those in use: the setting, capped by the Keyvaro's size.
    m_pIntercoms = new QSpinBox(keyvaro);
    m_pIntercoms->setObjectName(QStringLiteral("visibleIntercoms"));
    m_pIntercoms->setRange(CKeyvaroConfig::MIN_INTERCOMS, CKeyvaroConfig::MAX_INTERCOMS);
    // Clamped to the same range as the spin box. Otherwise the box would correct the value itself,
    // and OnApply would take the difference from m_nShownIntercoms for a change by the user.
    m_nShownIntercoms = std::clamp<int>(std::min<int>(s.VisibleIntercoms, config.GetNumIntercoms()),
                                        CKeyvaroConfig::MIN_INTERCOMS, CKeyvaroConfig::MAX_INTERCOMS);
    m_pIntercoms->setValue(m_nShownIntercoms);
    m_pTrunks = new QSpinBox(keyvaro);
    m_pTrunks->setObjectName(QStringLiteral("visibleTrunks"));
    m_pTrunks->setRange(1, 999);
    // A setting of 200 with 48 trunks shows 48; a configuration with no trunks shows 1, the lowest
    // value the box allows.
    m_nShownTrunks = std::clamp<int>(std::min<int>(s.VisibleTrunks, config.GetNumTrunks()), 1, 999);
    m_pTrunks->setValue(m_nShownTrunks);

    m_pAlphaSize = new QComboBox(keyvaro);
    m_pAlphaSize->setObjectName(QStringLiteral("alphaSize"));
    for (int size : {4, 6, 8, 16})
        m_pAlphaSize->addItem(size == 16 ? QStringLiteral("8W") : QString::number(size), size);
    const int sizeIndex = m_pAlphaSize->findData(config.GetAlphaSize());
    // A size that is not in the list selects the first row, which is 4.
    m_pAlphaSize->setCurrentIndex(sizeIndex < 0 ? 0 : sizeIndex);

    auto* intercomsLabel = new QLabel(vm::LoadString(IDS_CFG_VISIBLE_INTERCOMS), keyvaro);
    intercomsLabel->setBuddy(m_pIntercoms);
    auto* trunksLabel = new QLabel(vm::LoadString(IDS_CFG_VISIBLE_TRUNKS), keyvaro);
    trunksLabel->setBuddy(m_pTrunks);
    auto* sizeLabel = new QLabel(vm::LoadString(IDS_CFG_ALPHA_SIZE), keyvaro);
    sizeLabel->setBuddy(m_pAlphaSize);
    grid->addWidget(m_pNames, 0, 0, 1, 2);
    grid->addWidget(m_pOptions, 1, 0, 1, 2);
    grid->addWidget(intercomsLabel, 2, 0);
    grid->addWidget(m_pIntercoms, 2, 1);
    grid->addWidget(trunksLabel, 3, 0);
    grid->addWidget(m_pTrunks, 3, 1);
    grid->addWidget(sizeLabel, 4, 0);
    grid->addWidget(m_pAlphaSize, 4, 1);
    grid->setColumnStretch(0, 1);

    auto* page = new QVBoxLayout(this);
    page->addWidget(restrictions);
    page->addWidget(keyvaro);
    page->addStretch(1);

    // Online the flags are the Keyvaro's own.
    if (m_context.pState && m_context.pState->GetMode() == MODE_ONLINE) {
        // OnApply leaves the flags alone in the online mode as well. Without a mode source the
        // page counts as not online, and both boxes can be changed.
        m_pNames->setEnabled(false);
        m_pOptions->setEnabled(false);
    }
    if (!m_pNames->isChecked())
        OnNamesToggled(false);
    connect(m_pNames, &QCheckBox::toggled, this, &COPPageAdvanced::OnNamesToggled);
}

// Without the flag only the first size, 4, can be used. Ticking the box again enables the list but
// does not bring the earlier size back.
void COPPageAdvanced::OnNamesToggled(bool bOn)
{
    m_pAlphaSize->setEnabled(bOn);
    if (!bOn)
        m_pAlphaSize->setCurrentIndex(0);
}

bool COPPageAdvanced::OnApply()
{
    CSettings& s = *m_context.pSettings;
    CKeyvaroConfig& config = *m_context.pConfig;
    s.AllowCommandLineProtocol = m_apRestriction[0]->isChecked();
    s.AllowMemoryPeek = m_apRestriction[1]->isChecked();
    s.AllowMemoryPoke = m_apRestriction[2]->isChecked();
    s.AllowMaintenanceMode = m_apRestriction[3]->isChecked();
    // The mode is read again here, not remembered from the time the page was built.
    if (!m_context.pState || m_context.pState->GetMode() != MODE_ONLINE) {
        // Starts from the current flags and changes two of them, so the others pass through
        // untouched.
        std::uint16_t flags = config.GetFlags();
        flags = m_pNames->isChecked() ? (flags | CKeyvaroConfig::NewKeyvaro)
                                      : (flags & ~CKeyvaroConfig::NewKeyvaro);
        flags = m_pOptions->isChecked() ? (flags | CKeyvaroConfig::TksupvSupport)
                                        : (flags & ~CKeyvaroConfig::TksupvSupport);
        // An unchanged set is not written back, so the configuration is not touched for nothing.
        if (flags != config.GetFlags())
            config.SetFlags(flags);
    }
    // Only a count the user changed is written: the shown one may be capped by a smaller Keyvaro.
    if (m_pIntercoms->value() != m_nShownIntercoms)
        s.VisibleIntercoms = m_pIntercoms->value();
    // With a setting of 200 and a Keyvaro of 48 trunks the box shows 48. Left alone, the setting
    // stays 200 and serves a larger Keyvaro later; changed to 40, it becomes 40.
    if (m_pTrunks->value() != m_nShownTrunks)
        s.VisibleTrunks = m_pTrunks->value();
    // Reads the number stored with the row. If the names box was unticked, this is 4, because
    // OnNamesToggled moved the selection.
    const int size = m_pAlphaSize->currentData().toInt();
    if (size != config.GetAlphaSize()) {
        // The new size is set before the names and alphas are requested, so that the request
        // already finds it in the configuration.
        config.SetAlphaSize(size);
        if (m_context.requestNamesAndAlphas)
            m_context.requestNamesAndAlphas();
    }
    // Saving comes last, when all settings of the page have been written.
    Save(m_context);
    return true;
}

// --- Preferences --------------------------------------------------------------------------------

COPPagePreferences::COPPagePreferences(const PreferencesContext& context, QWidget* parent)
    : CVelmorantPage(IDD, vm::LoadString(IDS_CFG_PAGE_PREFERENCES), parent), m_context(context)
{}

// Eight boxes, each tied by its index to the same setting in OnApply. Box 7 is created here like
// the rest, but OnSetActive decides whether it can be seen and changed.
void COPPagePreferences::OnInitDialog()
{
    const CSettings& s = *m_context.pSettings;
    auto* column = new QVBoxLayout(this);
    m_apCheck[0] = AddCheck(column, this, "includeAlphas", vm::LoadString(IDS_CFG_INCLUDE_ALPHAS),
                            s.IncludeAlphasInSetupFiles);
    m_apCheck[1] = AddCheck(column, this, "alphasPartialSave", vm::LoadString(IDS_CFG_ALPHAS_PARTIAL_SAVE),
                            s.AllowAlphasInPartialSave);
    m_apCheck[2] = AddCheck(column, this, "sortByNumber", vm::LoadString(IDS_CFG_SORT_BY_NUMBER),
                            s.SortIntercomsByIntercomNumber);
    m_apCheck[3] = AddCheck(column, this, "namelessIntercoms", vm::LoadString(IDS_CFG_NAMELESS_INTERCOMS),
                            s.AllowEntryOfNamelessIntercoms);
    m_apCheck[4] =
        AddCheck(column, this, "resourcesWithoutAlphas", vm::LoadString(IDS_CFG_RESOURCES_WITHOUT_ALPHAS),
                 s.AllowEntryOfResourcesWithoutAlphas);
    m_apCheck[5] =
        AddCheck(column, this, "katakana", vm::LoadString(IDS_CFG_KATAKANA), s.AllowKatakanaAlphas);
    m_apCheck[6] = AddCheck(column, this, "limitKatakana", vm::LoadString(IDS_CFG_LIMIT_KATAKANA),
                            s.LimitKatakanaAlphas);
    m_apCheck[7] =
        AddCheck(column, this, "allocInSeconds", vm::LoadString(IDS_CFG_ALLOC_IN_SECONDS), s.AllocInSeconds);
    column->addStretch(1);
}

// The time-out unit needs a Keyvaro that can count seconds, and can change only while the
// allocation options hold nothing unsent or unsaved (they would be read in the other unit).
void COPPagePreferences::OnSetActive()
{
    // Asked of the configuration each time this runs, so a different Keyvaro can make the box
    // appear or vanish.
    const bool bCan = m_context.pConfig->HasCapability(CKeyvaroConfig::MinSecTimeout);
    m_apCheck[7]->setVisible(bCan);
    // Without an optionsChanged callback nothing counts as changed. While changes are waiting, the
    // box stays visible but greyed and still shows the unit in use.
    m_apCheck[7]->setEnabled(bCan && !(m_context.optionsChanged && m_context.optionsChanged()));
}

bool COPPagePreferences::OnApply()
{
    CSettings& s = *m_context.pSettings;
    s.IncludeAlphasInSetupFiles = m_apCheck[0]->isChecked();
    s.AllowAlphasInPartialSave = m_apCheck[1]->isChecked();
    if (s.SortIntercomsByIntercomNumber != m_apCheck[2]->isChecked())
        s.SortIntercomsByIntercomNumber = m_apCheck[2]->isChecked();
    s.AllowEntryOfNamelessIntercoms = m_apCheck[3]->isChecked();
    s.AllowEntryOfResourcesWithoutAlphas = m_apCheck[4]->isChecked();
    s.AllowKatakanaAlphas = m_apCheck[5]->isChecked();
    s.LimitKatakanaAlphas = m_apCheck[6]->isChecked();
    // A hidden or greyed box keeps the value it was loaded with, so storing it leaves the setting
    // as it was.
    s.AllocInSeconds = m_apCheck[7]->isChecked();
    Save(m_context);
    return true;
}

// --- Directories --------------------------------------------------------------------------------

COPPageDirectories::COPPageDirectories(const PreferencesContext& context, QWidget* parent)
    : CVelmorantPage(IDD, vm::LoadString(IDS_CFG_PAGE_DIRECTORIES), parent), m_context(context)
{}

// The three arrays share one index: 0 for setup files, 1 for logs, 2 for SNMP. OnBrowse and
// OnApply rely on the same order.
void COPPageDirectories::OnInitDialog()
{
    const CSettings& s = *m_context.pSettings;
    const QString captions[3] = {vm::LoadString(IDS_CFG_SETUP_FOLDER), vm::LoadString(IDS_CFG_LOG_FOLDER),
                                 vm::LoadString(IDS_CFG_SNMP_FOLDER)};
    const QString folders[3] = {s.SetupFileDirectory, s.LogFileDirectory, s.SNMPConfigDirectory};
    const char* names[3] = {"setupFolder", "logFolder", "snmpFolder"};
    auto* page = new QVBoxLayout(this);
    for (int i = 0; i < 3; ++i) {
        auto* group = new QGroupBox(captions[i], this);
        auto* row = new QHBoxLayout(group);
        m_apEdit[i] = new QLineEdit(folders[i], group);
        m_apEdit[i]->setObjectName(QLatin1String(names[i]));
        auto* browse = new QPushButton(QStringLiteral("..."), group);
        browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
        row->addWidget(m_apEdit[i], 1);
        row->addWidget(browse);
        page->addWidget(group);
        // The index is captured by value: the click comes long after the loop has ended, when a
        // reference to i would point at nothing.
        connect(browse, &QPushButton::clicked, this, [this, i] { OnBrowse(i); });
    }
    page->addStretch(1);
}

void COPPageDirectories::OnBrowse(int index)
{
    // Same order as the rows built in OnInitDialog.
    static const unsigned int prompts[3] = {IDS_BROWSE_SETUP_DIR, IDS_BROWSE_LOG_DIR, IDS_BROWSE_SNMP_DIR};
    // The folder in the field is handed over as the starting point and replaced by the chosen one.
    // If the user picks none, the field keeps its text, and nothing is stored before OnApply.
    QString folder = m_apEdit[index]->text();
    if (m_context.browseForFolder && m_context.browseForFolder(vm::LoadString(prompts[index]), folder, this))
        m_apEdit[index]->setText(folder);
}

bool COPPageDirectories::OnApply()
{
    // The folders go through the callback with their kind and are not written to the settings
    // here. Without the callback the fields have no effect, but the settings are still saved.
    if (m_context.setFolder) {
        m_context.setFolder(FolderKind::SetupFiles, m_apEdit[0]->text());
        m_context.setFolder(FolderKind::LogFiles, m_apEdit[1]->text());
        m_context.setFolder(FolderKind::SnmpConfig, m_apEdit[2]->text());
    }
    Save(m_context);
    return true;
}
