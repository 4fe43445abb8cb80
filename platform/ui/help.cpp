/*
 * Turns help ids into pages of the HTML manual and opens them, and runs the mode in which a click
 * picks what to ask about. In that mode an application-wide event filter turns a click into a help
 * id, taken from a command, a hit test or a window property, and queues it for the handler.
 * WinHelp takes an id and a request kind, looks up the topic in the two tables or derives it from
 * the command name, and passes its URL to the opener. The manual is copied out of the resources
 * before a URL is built. The opener and the "already copied" flag are shared by all callers
 * through State().
 */
#include "platform/ui/help.h"

#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "platform/ui/commandset.h"
#include "platform/uiservices.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSaveFile>
#include <QStandardPaths>
#include <QToolButton>
#include <QVariant>
#include <QWhatsThis>
#include <QWidget>
#include <array>
#include <optional>

namespace {

// Dynamic property names under which the ids are kept on the widgets, so that widgets of different
// classes can carry one without a common base class.
const char* const kContextProperty = "vmContextHelpId";
const char* const kWindowProperty = "vmWindowHelpId";
// Prompts 0 to 28 have an anchor of their own on the errors page; from 29 on they share the
// messages page.
constexpr int kValidationErrors = 29;
// The filter panes ask for their screen's help with this added to the screen's help id.
constexpr quint32 kFilterPaneBase = 0x20000000;

// A table row whose id carries no help-id base: row 153 of kDialogs is reached by help id 0x20099.
// Plain character pointers let the tables be constexpr; Find makes the strings.
struct TopicEntry
{
    unsigned int id;
    const char* page;
    const char* anchor;
};

// Screens by the command that shows them (their help id is HID_BASE_RESOURCE + that command).
constexpr std::array kScreens{
    TopicEntry{ID_TRUNK_DEFINITIONS, "trunk-definitions.html", "trunk-definitions"},
    TopicEntry{ID_TRUNK_SUMMARY, "trunk-summary.html", "trunk-summary"},
    TopicEntry{ID_TRUNK_OPTIONS, "trunk-options.html", "trunk-options"},
    TopicEntry{ID_TRUNK_INSPECT, "trunk-inspection.html", "trunk-inspection"},
    TopicEntry{ID_INTERCOM_SETUP, "intercom-setup.html", "intercom-setup"},
    TopicEntry{ID_INTERCOM_STATUS, "intercom-status.html", "intercom-status"},
    TopicEntry{ID_INTERCOM_ALPHAS, "intercom-alphas.html", "intercom-alphas"},
    TopicEntry{ID_INTERCOM_GROUPS, "intercom-groups.html", "intercom-groups"},
    TopicEntry{ID_DIAGNOSTICS_STATUS, "keyvaro-status.html", "keyvaro-status"},
    TopicEntry{ID_DIAGNOSTICS_COMMAND_LINE_PROTOCOL, "command-line.html", "command-line"},
    TopicEntry{ID_DIAGNOSTICS_EXAMINE_MEMORY, "keyvaro-memory.html", "keyvaro-memory"},
    TopicEntry{ID_DIAGNOSTICS_EXAMINE_MEMORY_ANY, "keyvaro-memory.html", "keyvaro-memory"},
    TopicEntry{ID_DIAGNOSTICS_VIEW_LOG_FILE, "keyvaro-log.html", "keyvaro-log"},
};

// Dialogs and property pages by their resource id; the file dialogs by the purpose code their
// callers give as the help id.
constexpr std::array kDialogs{
    TopicEntry{IDR_MAINFRAME, "main-window.html", "main-window"},
    TopicEntry{IDW_TOOLBAR, "main-window.html", "toolbar"},
    TopicEntry{IDW_STATUS_BAR, "main-window.html", "status-bar"},
    TopicEntry{IDW_NAVIGATION_BAR, "main-window.html", "navigation-bar"},
    // The navigation bar's groups by their control ids.
    TopicEntry{32812, "main-window.html", "navigation-bar"},
    TopicEntry{32813, "main-window.html", "navigation-bar"},
    TopicEntry{32814, "main-window.html", "navigation-bar"},
    TopicEntry{32815, "main-window.html", "navigation-bar"},
    TopicEntry{102, "about.html", "about"},
    TopicEntry{103, "file-dialogs.html", "partial-save"},
    TopicEntry{104, "file-dialogs.html", "partial-save-online"},
    TopicEntry{105, "file-dialogs.html", "save"},
    TopicEntry{106, "file-dialogs.html", "save"},
    TopicEntry{107, "file-dialogs.html", "save-online"},
    TopicEntry{108, "file-dialogs.html", "open"},
    TopicEntry{109, "file-dialogs.html", "open"},
    TopicEntry{110, "file-dialogs.html", "merge"},
    TopicEntry{111, "file-dialogs.html", "load-file"},
    TopicEntry{112, "file-dialogs.html", "send-file"},
    TopicEntry{148, "file-description.html", "file-description"},
    TopicEntry{149, "partial-save.html", "groups"},
    TopicEntry{150, "partial-save.html", "alphas"},
    TopicEntry{151, "partial-save.html", "options"},
    TopicEntry{152, "partial-save.html", "trunks"},
    TopicEntry{153, "configuration.html", "general"},
    TopicEntry{154, "partial-save.html", "intercoms"},
    TopicEntry{155, "upload-progress.html", "upload-progress"},
    TopicEntry{156, "pick-intercom-trunk.html", "pick-intercom-trunk"},
    TopicEntry{157, "keyvaro-version.html", "keyvaro-version"},
    TopicEntry{158, "send-progress.html", "send-progress"},
    TopicEntry{160, "send-changes.html", "send-changes"},
    TopicEntry{161, "select-alpha.html", "select-alpha"},
    TopicEntry{162, "clear-changes.html", "clear-changes"},
    TopicEntry{163, "configuration.html", "advanced"},
    TopicEntry{164, "configuration.html", "preferences"},
    TopicEntry{165, "select-configuration.html", "select-configuration"},
    TopicEntry{166, "select-assignment.html", "select-assignment"},
    TopicEntry{167, "select-intercom.html", "select-intercom"},
    TopicEntry{168, "communication-status.html", "communication-status"},
    TopicEntry{169, "exclusive-control.html", "exclusive-control"},
    TopicEntry{170, "communications-error.html", "communications-error"},
    TopicEntry{171, "active-keyvaros.html", "active-keyvaros"},
    TopicEntry{173, "connection-status.html", "connection-status"},
    TopicEntry{180, "snmp-configuration.html", "snmp-configuration"},
    TopicEntry{181, "configuration.html", "directories"},
};

// A linear search in which the first row with the id wins. An empty result lets the caller try
// another table or fall back to the contents.
template <std::size_t N> std::optional<HelpTopic> Find(const std::array<TopicEntry, N>& table, quint32 id)
{
    for (const TopicEntry& e : table) {
        if (e.id == id)
            return HelpTopic{QString::fromLatin1(e.page), QString::fromLatin1(e.anchor)};
    }
    return std::nullopt;
}

// Every command has a section of the commands page named after it: ID_FILE_OPEN is "file-open".
std::optional<HelpTopic> CommandTopic(quint32 nID)
{
    // A command that shows a screen gets the page of that screen, so its menu item and the screen
    // itself open the same topic.
    if (auto screen = Find(kScreens, nID))
        return screen;
    QString name = CommandName(nID);
    if (name.isEmpty())
        return std::nullopt;
    // Drops the three characters of "ID_" before the rest becomes the anchor, so the anchors in
    // commands.html must follow the command names.
    name = name.mid(3).toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    return HelpTopic{QStringLiteral("commands.html"), name};
}

// Prompt 5 gives errors.html with anchor "error-5"; prompt 29 gives the common messages topic.
HelpTopic MessageTopic(quint32 prompt)
{
    if (prompt < kValidationErrors)
        return {QStringLiteral("errors.html"), QStringLiteral("error-%1").arg(prompt)};
    return {QStringLiteral("messages.html"), QStringLiteral("messages")};
}

// State that outlives a single request. A freshly built one holds the default opener, which
// SetUrlOpener uses to restore it.
struct HelpState
{
    CHelp::UrlOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    bool written = false;
};

HelpState& State()
{
    static HelpState state;
    return state;
}

// Writes the manual where a browser can read it; a file is rewritten only when it differs.
QString ManualFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        return {};
    const QString folder = QDir(base).filePath(QStringLiteral("help"));
    HelpState& state = State();
    // The flag spares the comparison of all files on later requests. The test for index.html has
    // them written again if the cache folder was emptied while the program runs.
    if (state.written && QFile::exists(QDir(folder).filePath(QStringLiteral("index.html"))))
        return folder;
    if (!QDir().mkpath(folder))
        return {};
    const QDir source(QStringLiteral(":/vm/help"));
    // Lists plain files only, so a page or image in a subfolder of the resources would not be
    // copied. A failure returns before the flag is set; the next request then tries again and
    // skips the files that already match.
    for (const QString& name : source.entryList(QDir::Files)) {
        QFile in(source.filePath(name));
        if (!in.open(QIODevice::ReadOnly))
            return {};
        const QByteArray data = in.readAll();
        const QString target = QDir(folder).filePath(name);
        QFile existing(target);
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == data)
            continue;
        // Closed before the replacement, because some platforms do not replace a file that is
        // still open.
        existing.close();
        // QSaveFile puts the new content in place only on commit, so a failed write leaves the
        // previous page whole.
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
            return {};
    }
    state.written = true;
    return folder;
}

} // namespace

void SetContextHelpId(QWidget& control, quint32 contextId)
{
    control.setProperty(kContextProperty, contextId);
}

quint32 GetContextHelpId(const QWidget& control)
{
    // An unset property is an invalid QVariant, which reads as 0, the value for "no id".
    return control.property(kContextProperty).toUInt();
}

void SetWindowHelpId(QWidget& window, quint32 helpId)
{
    window.setProperty(kWindowProperty, helpId);
}

quint32 GetWindowHelpId(const QWidget& window)
{
    return window.property(kWindowProperty).toUInt();
}

quint32 ContextHelpIdAt(const QWidget* widget, const QPoint& pos)
{
    const QAction* action = nullptr;
    if (const auto* menu = qobject_cast<const QMenu*>(widget))
        action = menu->actionAt(pos);
    else if (const auto* button = qobject_cast<const QToolButton*>(widget))
        action = button->defaultAction();
    // A command beats the ids of the windows around it: command 0x8005 gives 0x18005.
    if (const unsigned int nID = CCommandSet::CommandIdOf(action); nID != 0)
        return HID_BASE_COMMAND + nID;
    QPoint at = pos;
    // The walk ends after the first widget that is a window, so a dialog does not take over the id
    // of the window that owns it.
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        // The hit test comes before the widget's own id; otherwise a grid with a window id could
        // not answer for its cells.
        if (const auto* hitTest = dynamic_cast<const IHelpHitTest*>(w)) {
            if (const quint32 helpId = hitTest->OnHelpHitTest(at); helpId != 0)
                return helpId;
        }
        if (const quint32 helpId = GetWindowHelpId(*w); helpId != 0)
            return helpId;
        // Keeps the point in the coordinates of the widget visited next, as OnHelpHitTest expects.
        at = w->mapToParent(at);
    }
    return 0;
}

// The window becomes the QObject parent and so deletes this object with itself. The handler is
// called without a check and must not be empty.
CContextHelpMode::CContextHelpMode(QWidget& window, Handler handler)
    : QObject(&window), m_window(window), m_handler(std::move(handler))
{}

// Can run from within the window's own destructor, so neither this nor Leave may use m_window.
CContextHelpMode::~CContextHelpMode()
{
    if (m_bActive)
        Leave();
}

void CContextHelpMode::Enter()
{
    if (m_bActive)
        return;
    m_bActive = true;
    QWhatsThis::enterWhatsThisMode();
    // Installed after the What's This filter, so this one sees the help events first.
    qApp->installEventFilter(this);
}

// Also runs when What's This mode has already ended, hence the check before leaving it. The filter
// is removed first, so that events sent while the mode shuts down do not come back to eventFilter.
void CContextHelpMode::Leave()
{
    m_bActive = false;
    qApp->removeEventFilter(this);
    if (QWhatsThis::inWhatsThisMode())
        QWhatsThis::leaveWhatsThisMode();
}

bool CContextHelpMode::Owns(const QWidget& widget) const
{
    // The menus are windows of their own.
    return widget.window() == &m_window || qobject_cast<const QMenu*>(widget.window());
}

// Sees the events of the whole application while the mode is on. Returning false lets an event
// take its normal way; true consumes it.
bool CContextHelpMode::eventFilter(QObject* watched, QEvent* event)
{
    if (!QWhatsThis::inWhatsThisMode()) {
        // Ended by a key or by someone else.
        Leave();
        return false;
    }
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonRelease) {
        // A menu answers clicks in this mode itself, with the item's What's This text: the item's
        // command is asked about here instead.
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu)
            return false;
        const QAction* action = menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        const unsigned int nID = CCommandSet::CommandIdOf(action);
        // A separator or an item that stands for no command is left to the menu, and the mode goes
        // on.
        if (nID == 0)
            return false;
        Finish(HID_BASE_COMMAND + nID);
        return true;
    }
    if (type != QEvent::QueryWhatsThis && type != QEvent::WhatsThis)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !Owns(*widget))
        return false;
    // For a query, accepting says that there is help here; for the click itself, it marks the
    // request as handled.
    event->accept();
    if (type == QEvent::QueryWhatsThis)
        return true;

    const QPoint pos = static_cast<QHelpEvent*>(event)->pos();
    if (auto* bar = qobject_cast<QMenuBar*>(widget)) {
        // Returns without Finish, so the mode stays on and the next click, on an item of the
        // opened menu, is caught by the mouse release branch above.
        if (QAction* popup = bar->actionAt(pos); popup && popup->menu()) {
            bar->setActiveAction(popup);
            return true;
        }
    }
    const quint32 helpId = ContextHelpIdAt(widget, pos);
    // The walk from a menu stops at the menu, as it is a window, so the main window's id is the
    // fallback here. If that is unset too, the handler gets 0.
    Finish(helpId != 0 ? helpId : GetWindowHelpId(m_window));
    return true;
}

// Closes the open pop-ups, submenus included, and ends the mode before the handler runs. With this
// object as the context of the queued call, the call is dropped if the object is destroyed first.
void CContextHelpMode::Finish(quint32 helpId)
{
    while (QWidget* open = QApplication::activePopupWidget())
        open->close();
    Leave();
    // Once the click is over: the handler may open a message box.
    QMetaObject::invokeMethod(
        this, [this, helpId] { m_handler(helpId); }, Qt::QueuedConnection);
}

HelpTopic CHelp::TopicFor(quint32 helpId)
{
    // Example: 0x20020099 becomes 0x20099. The first test keeps the unsigned subtraction from
    // wrapping, and the other two leave alone an id that would not land in the resource range.
    if (helpId >= kFilterPaneBase && helpId - kFilterPaneBase >= HID_BASE_RESOURCE &&
        helpId - kFilterPaneBase < HID_BASE_PROMPT)
        helpId -= kFilterPaneBase;
    const quint32 high = helpId >> 16;
    const quint32 low = helpId & 0xFFFFu;
    std::optional<HelpTopic> topic;
    // Control 5 of dialog 153 arrives as 0x80990005: high is 0x8099, and without the top bit 0x99,
    // which is 153. Screens are compared with that bit kept, so only command ids from 0x8000 up
    // can match.
    if (high >= 0x8000) {
        // A control of a dialog, or a cell or filter control of a screen: the owner's topic.
        topic = Find(kScreens, high);
        if (!topic)
            topic = Find(kDialogs, high & 0x7FFFu);
    } else if (helpId >= HID_BASE_COMMAND && helpId < HID_BASE_RESOURCE) {
        topic = CommandTopic(low);
    } else if (helpId >= HID_BASE_RESOURCE && helpId < HID_BASE_PROMPT) {
        // Commands and resources share this range; an id found in both tables opens the screen.
        topic = Find(kScreens, low);
        if (!topic)
            topic = Find(kDialogs, low);
    } else if (helpId >= HID_BASE_PROMPT && helpId < HID_BASE_PROMPT + 0x10000) {
        topic = MessageTopic(low);
    }
    // Ids outside the ranges, and ids within them that have no entry or command name, end up here.
    return topic.value_or(ContentsTopic());
}

// The list may repeat a topic: rows 105 and 106 both give "save".
QList<HelpTopic> CHelp::AllTopics()
{
    QList<HelpTopic> topics;
    for (const TopicEntry& e : kScreens)
        topics.append({QString::fromLatin1(e.page), QString::fromLatin1(e.anchor)});
    for (const TopicEntry& e : kDialogs)
        topics.append({QString::fromLatin1(e.page), QString::fromLatin1(e.anchor)});
    // The result is dereferenced unchecked, so each id in AllCommands() must have a name or a
    // screen row.
    for (const CommandDesc& d : AllCommands())
        topics.append(*CommandTopic(d.nID));
    // The bound is inclusive on purpose of coverage: 0 to 28 add the error anchors and 29 adds the
    // messages topic once.
    for (int n = 0; n <= kValidationErrors; ++n)
        topics.append(MessageTopic(n));
    return topics;
}

HelpTopic CHelp::ContentsTopic()
{
    return {QStringLiteral("index.html"), QStringLiteral("contents")};
}

HelpTopic CHelp::UsingHelpTopic()
{
    return {QStringLiteral("using-help.html"), QStringLiteral("using-help")};
}

QString CHelp::PopupText(quint32 dwData, HelpCommand nCmd)
{
    // The casts match the argument types that %lx and %u require. Id 0x20099 with Context gives
    // "Help ID: 20099 - Style: 1".
    return QString::asprintf("Help ID: %lx - Style: %u", static_cast<unsigned long>(dwData),
                             static_cast<unsigned int>(nCmd))
        .left(80);
}

// The two settings work independently: the box can appear without the manual, and it appears for
// Quit too. dwData picks the topic only for the two context requests.
void CHelp::WinHelp(quint32 dwData, HelpCommand nCmd)
{
    const CSettings& settings = theSettings();
    if (settings.PopupHelpID)
        UiServices().MessageBox(PopupText(dwData, nCmd), MsgButtons::Ok, MsgIcon::Exclamation, 0);
    if (!settings.LaunchHelp)
        return;
    HelpTopic topic;
    switch (nCmd) {
    case HelpCommand::Quit:
        return;
    case HelpCommand::Context:
    case HelpCommand::ContextPopup:
        topic = TopicFor(dwData);
        break;
    case HelpCommand::HelpOnHelp:
        topic = UsingHelpTopic();
        break;
    case HelpCommand::Index:
    case HelpCommand::Finder:
        topic = ContentsTopic();
        break;
    }
    const QUrl url = TopicUrl(topic);
    // An empty URL means that the manual could not be written; the opener is then not called, and
    // the user gets the same message as when it fails.
    if (url.isEmpty() || !State().opener(url))
        UiServices().MessageBox(vm::LoadString(IDS_HELP_MANUAL_ERROR), MsgButtons::Ok, MsgIcon::Exclamation,
                                0);
}

QUrl CHelp::TopicUrl(const HelpTopic& topic)
{
    const QString folder = ManualFolder();
    if (folder.isEmpty())
        return {};
    QUrl url = QUrl::fromLocalFile(QDir(folder).filePath(topic.page));
    // Set separately, because a "#" within the local path would be encoded as part of the file
    // name.
    url.setFragment(topic.anchor);
    return url;
}

// An empty function brings back the desktop browser. The stored opener is therefore never empty,
// which WinHelp and OpenUrl rely on when they call it.
void CHelp::SetUrlOpener(UrlOpener opener)
{
    State().opener = opener ? std::move(opener) : HelpState().opener;
}

bool OfferCommandHelp(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        // A window that answers false passes the request on to its parent; the first that answers
        // true ends the walk.
        if (auto* help = dynamic_cast<ICommandHelp*>(w); help && help->OnCommandHelp())
            return true;
    }
    return false;
}

// Uses the opener that WinHelp uses, but looks at no setting and shows no message, so reporting a
// failure is up to the caller.
bool CHelp::OpenUrl(const QUrl& url)
{
    return State().opener(url);
}
