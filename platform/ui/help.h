// Context help: the help ids as the program composes them, the topics of the HTML manual (res/help/)
// they open, and the application's help hook with its help-id box.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <functional>

class QPoint;
class QWidget;

// What a help request asks for; the numbers are the ones the help-id box shows as the style.
enum class HelpCommand : unsigned int
{
    Context = 1,
    Quit = 2,
    Index = 3,
    HelpOnHelp = 4,
    ContextPopup = 8,
    Finder = 11,
};

// Bases of the help ids of a command, of a window or dialog (by its resource id) and of a message.
inline constexpr quint32 HID_BASE_COMMAND = 0x10000;
inline constexpr quint32 HID_BASE_RESOURCE = 0x20000;
inline constexpr quint32 HID_BASE_PROMPT = 0x30000;

// F1 in a dialog.
constexpr quint32 DialogHelpId(unsigned int nIDTemplate)
{
    return HID_BASE_RESOURCE + nIDTemplate;
}

// Popup help on a control of a dialog (or of a property page).
constexpr quint32 DialogControlHelpId(unsigned int dialogHelpId, quint32 contextId)
{
    return ((dialogHelpId | 0x8000u) << 16) + (contextId & 0xFFFFu);
}

// Popup help on the tab of a property page.
constexpr quint32 PageTabHelpId(unsigned int pageHelpId)
{
    return HID_BASE_RESOURCE | pageHelpId;
}

// The context id of a control (0: none), which its dialog turns into the control's popup help id.
void SetContextHelpId(QWidget& control, quint32 contextId);
quint32 GetContextHelpId(const QWidget& control);

// Resource ids of the main window and its bars, whose help ids (DialogHelpId) open their sections of
// the main window's page.
inline constexpr unsigned int IDR_MAINFRAME = 128;
inline constexpr unsigned int IDW_TOOLBAR = 0xE800;
inline constexpr unsigned int IDW_STATUS_BAR = 0xE801;
inline constexpr unsigned int IDW_NAVIGATION_BAR = 0xE805;

// The help id of a window or pane (0: none): a click on it in context-help mode asks for it unless
// something inside it has a closer one.
void SetWindowHelpId(QWidget& window, quint32 helpId);
quint32 GetWindowHelpId(const QWidget& window);

// A window that tells context help what lies at a point of it (a grid: the cell's help id there).
class IHelpHitTest
{
public:
    virtual ~IHelpHitTest() = default;
    // The help id at pos (in the window's coordinates); 0 leaves it to the window help ids.
    virtual quint32 OnHelpHitTest(const QPoint& pos) const = 0;
};

// A window that opens its own help when the user asks for help (F1) while it or a child of it has
// the focus: a grid screen opens the screen's help.
class ICommandHelp
{
public:
    virtual ~ICommandHelp() = default;
    // True when the window opened its help.
    virtual bool OnCommandHelp() = 0;
};

// Offers the help request to widget and then to each of its parents up to its window; true when one
// of them opened its help.
bool OfferCommandHelp(QWidget* widget);

// The help id a click at pos (in widget's coordinates) asks for in context-help mode: the command of
// a tool button or of a menu item, else the first answer from widget up to its window of a hit test
// or a window help id; 0 when there is none.
quint32 ContextHelpIdAt(const QWidget* widget, const QPoint& pos);

// A place in the manual: a page of res/help/ and an anchor on it.
struct HelpTopic
{
    QString page;
    QString anchor;
    friend bool operator==(const HelpTopic&, const HelpTopic&) = default;
};

// Context-help mode (Shift+F1) of a main window: the What's This cursor until the next click, which
// asks for the help of what was clicked (ContextHelpIdAt, else the window's own help id). A click on
// the menu bar opens its menu, so that an item of it can be asked about; Esc ends the mode.
class CContextHelpMode : public QObject
{
public:
    using Handler = std::function<void(quint32 helpId)>;
    CContextHelpMode(QWidget& window, Handler handler);
    ~CContextHelpMode() override;

    void Enter();
    bool IsActive() const { return m_bActive; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Leave();
    void Finish(quint32 helpId);
    bool Owns(const QWidget& widget) const;

    QWidget& m_window;
    Handler m_handler;
    bool m_bActive = false;
};

class CHelp
{
public:
    // The topic a help id opens: commands, screens (also their cells and filter controls), dialogs
    // (also their controls), messages and validation errors; anything else opens the contents.
    static HelpTopic TopicFor(quint32 helpId);
    // Every topic TopicFor can give, besides the contents, using-help and main-window topics.
    static QList<HelpTopic> AllTopics();
    static HelpTopic ContentsTopic();
    static HelpTopic UsingHelpTopic();

    // "Help ID: %lx - Style: %u" of a request, at most 80 characters.
    static QString PopupText(quint32 dwData, HelpCommand nCmd);

    // The application's help hook: with the PopupHelpID setting the help-id box comes first; only
    // with the LaunchHelp setting the manual opens, at the topic of the request.
    static void WinHelp(quint32 dwData, HelpCommand nCmd);

    // The address of a topic in the manual, written out of the resources into the user's cache
    // folder; empty when the manual cannot be written there.
    static QUrl TopicUrl(const HelpTopic& topic);

    // Opens an address in the desktop's browser; tests install their own.
    using UrlOpener = std::function<bool(const QUrl&)>;
    static void SetUrlOpener(UrlOpener opener);
    // Opens the address with the installed opener; false when it could not be opened.
    static bool OpenUrl(const QUrl& url);
};
