// The UI services of the lower layers on Qt Widgets: message boxes, the wait cursor, the beep and the
// message pump of synchronous waits. All of it belongs to the UI thread.
#pragma once

#include "platform/uiservices.h"

class CUiServicesQt final : public IUiServices
{
public:
    CUiServicesQt() = default;
    ~CUiServicesQt() override;
    CUiServicesQt(const CUiServicesQt&) = delete;
    CUiServicesQt& operator=(const CUiServicesQt&) = delete;

    // A modal box over the active window, first button default. F1 in a box with a help id opens the
    // help of that message. Asked from another thread, it shows nothing and answers as if declined.
    MsgResult MessageBox(const QString& text, MsgButtons buttons, MsgIcon icon, unsigned int helpId) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void Beep() override;
    // Delivers the events waiting on the UI thread except user input: no key press or click, and so
    // no command, runs inside a synchronous wait.
    void PumpWaitingMessages() override;

private:
    int m_waitDepth = 0;
};

// True while PumpWaitingMessages delivers events (the command gate holds commands meanwhile).
bool IsPumpingMessages();
