/*
 * Translates between the message box types of the lower layers and the style bits and button ids
 * of ExtMessageBox. MessageBox builds the style with StyleOf, runs the box and passes the number
 * it returns through ResultOf, which lets through only answers the button set offers. Declined
 * supplies the answer wherever there is no usable one.
 */
#include "shell/files/extuiservices.h"

#include "platform/ui/help.h"
#include "shell/files/extmessagebox.h"

#include <QApplication>
#include <QThread>

unsigned int CExtUiServices::StyleOf(MsgButtons buttons, MsgIcon icon)
{
    // Neither switch has a default: an enumerator added without a case here would give an OK box
    // or one without an icon.
    unsigned int style = MB_OK;
    switch (buttons) {
    case MsgButtons::Ok:
        style = MB_OK;
        break;
    case MsgButtons::OkCancel:
        style = MB_OKCANCEL;
        break;
    case MsgButtons::YesNo:
        style = MB_YESNO;
        break;
    case MsgButtons::YesNoCancel:
        style = MB_YESNOCANCEL;
        break;
    case MsgButtons::RetryCancel:
        style = MB_RETRYCANCEL;
        break;
    case MsgButtons::AbortRetryIgnore:
        style = MB_ABORTRETRYIGNORE;
        break;
    }
    switch (icon) {
    case MsgIcon::None:
        break;
    case MsgIcon::Information:
        style |= MB_ICONINFORMATION;
        break;
    case MsgIcon::Question:
        style |= MB_ICONQUESTION;
        break;
    case MsgIcon::Exclamation:
        style |= MB_ICONEXCLAMATION;
        break;
    case MsgIcon::Stop:
        style |= MB_ICONSTOP;
        break;
    }
    return style;
}

// A set with Cancel gives Cancel. Yes/No falls back to No, Abort/Retry/Ignore to Abort, and a
// plain OK box to its only answer.
MsgResult CExtUiServices::Declined(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok:
        return MsgResult::Ok;
    case MsgButtons::YesNo:
        return MsgResult::No;
    case MsgButtons::AbortRetryIgnore:
        return MsgResult::Abort;
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel:
    case MsgButtons::RetryCancel:
        return MsgResult::Cancel;
    }
    return MsgResult::Cancel;
}

MsgResult CExtUiServices::ResultOf(int nResult, MsgButtons buttons)
{
    // Tells whether the button set contains an answer. For a Yes/No box that returned IDCANCEL,
    // the switch below yields Cancel, which is not offered, so the caller gets No.
    const auto offered = [buttons](MsgResult r) {
        switch (buttons) {
        case MsgButtons::Ok:
            return r == MsgResult::Ok;
        case MsgButtons::OkCancel:
            return r == MsgResult::Ok || r == MsgResult::Cancel;
        case MsgButtons::YesNo:
            return r == MsgResult::Yes || r == MsgResult::No;
        case MsgButtons::YesNoCancel:
            return r == MsgResult::Yes || r == MsgResult::No || r == MsgResult::Cancel;
        case MsgButtons::RetryCancel:
            return r == MsgResult::Retry || r == MsgResult::Cancel;
        case MsgButtons::AbortRetryIgnore:
            return r == MsgResult::Abort || r == MsgResult::Retry || r == MsgResult::Ignore;
        }
        return false;
    };
    MsgResult result = Declined(buttons);
    // Only the low 16 bits are compared, so flags added above them do not hide the button id.
    switch (nResult & 0xFFFF) {
    case IDOK:
        result = MsgResult::Ok;
        break;
    case IDCANCEL:
        result = MsgResult::Cancel;
        break;
    case IDABORT:
        result = MsgResult::Abort;
        break;
    case IDRETRY:
        result = MsgResult::Retry;
        break;
    case IDIGNORE:
        result = MsgResult::Ignore;
        break;
    case IDYES:
        result = MsgResult::Yes;
        break;
    case IDNO:
        result = MsgResult::No;
        break;
    default:
        break;
    }
    return offered(result) ? result : Declined(buttons);
}

MsgResult CExtUiServices::MessageBox(const QString& text, MsgButtons buttons, MsgIcon icon,
                                     unsigned int helpId)
{
    if (!qApp || QThread::currentThread() != qApp->thread()) {
        qWarning("message box asked off the UI thread: %s", qPrintable(text));
        return Declined(buttons);
    }
    // Zero has to stay zero: with the base added, a message without a topic would ask for the help
    // id HID_BASE_PROMPT.
    const unsigned int messageId = helpId != 0 ? HID_BASE_PROMPT + helpId : 0;
    return ResultOf(ExtMessageBox(messageId, StyleOf(buttons, icon), QApplication::activeWindow(), text),
                    buttons);
}
