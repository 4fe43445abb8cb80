// What the lower layers ask of the user interface: message boxes, the wait cursor, the beep and the
// message pump. The shell installs the real implementation at start-up; tests install fakes.
#pragma once

#include <QString>
#include <memory>

// Buttons and icon of a message box, as the program's messages choose them.
enum class MsgButtons
{
    Ok,
    OkCancel,
    YesNo,
    YesNoCancel,
    RetryCancel,
    AbortRetryIgnore,
};

enum class MsgIcon
{
    None,
    Information,
    Question,
    Exclamation,
    Stop,
};

enum class MsgResult
{
    Ok,
    Cancel,
    Yes,
    No,
    Retry,
    Abort,
    Ignore,
};

class IUiServices
{
public:
    virtual ~IUiServices() = default;
    // Shows a modal message; helpId is the context help id of the message (0 = none).
    virtual MsgResult MessageBox(const QString& text, MsgButtons buttons, MsgIcon icon,
                                 unsigned int helpId) = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    virtual void Beep() = 0;
    // Dispatches the events waiting on the UI thread (synchronous waits pump with it).
    virtual void PumpWaitingMessages() = 0;
};

// The installed services; a quiet default (first button's answer, no output) until one is installed.
IUiServices& UiServices();
void SetUiServices(std::unique_ptr<IUiServices> services);

// Holds the wait cursor for a scope.
class CWaitCursor
{
public:
    CWaitCursor() { UiServices().BeginWaitCursor(); }
    ~CWaitCursor() { UiServices().EndWaitCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};
