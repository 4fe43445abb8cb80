// The UI services of the running program: every message of the lower layers opens in the
// program's own message box; the wait cursor, the beep and the message pump are those of the
// Qt Widgets services.
#pragma once

#include "platform/ui/uiservicesqt.h"

class CExtUiServices final : public IUiServices
{
public:
    // A modal box over the active window, first button default, with the message's help on F1
    // (the manual's contents when it has none). Asked from another thread, it shows nothing and
    // answers as if declined.
    MsgResult MessageBox(const QString& text, MsgButtons buttons, MsgIcon icon, unsigned int helpId) override;
    void BeginWaitCursor() override { m_qt.BeginWaitCursor(); }
    void EndWaitCursor() override { m_qt.EndWaitCursor(); }
    void Beep() override { m_qt.Beep(); }
    void PumpWaitingMessages() override { m_qt.PumpWaitingMessages(); }

    // The message box style of the buttons and icon.
    static unsigned int StyleOf(MsgButtons buttons, MsgIcon icon);
    // The answer of a box's result; declined for one the buttons do not give.
    static MsgResult ResultOf(int nResult, MsgButtons buttons);
    // The answer when the user could not be asked.
    static MsgResult Declined(MsgButtons buttons);

private:
    CUiServicesQt m_qt;
};
