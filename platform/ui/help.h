// Context help: the help ids as the program composes them, the topics of the HTML manual (res/help/)
// they open, and the application's help hook with its help-id box.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <functional>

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

// A place in the manual: a page of res/help/ and an anchor on it.
struct HelpTopic
{
    QString page;
    QString anchor;
    friend bool operator==(const HelpTopic&, const HelpTopic&) = default;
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
};
