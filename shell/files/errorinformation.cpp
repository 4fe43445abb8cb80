/*
 * Shows the stored validation error in a message box and carries the state of its check box back
 * into the error's suppressed bit. Show reads number and text, gets the box's style and help id
 * from the two static helpers, and clears the store only after the box has closed.
 */
#include "shell/files/errorinformation.h"

#include "platform/ui/help.h"
#include "shell/appservices.h"
#include "shell/files/extmessagebox.h"

#include <QScopedValueRollback>

namespace {
// The one error that cannot be suppressed.
constexpr int kUnsuppressibleError = 28;
} // namespace

unsigned int CErrorInformation::StyleFor(int nError, bool bSuppressed)
{
    unsigned int style = MB_OK;
    switch (nError) {
    case kUnsuppressibleError:
        return style | MB_ICONSTOP;
    case 8:
    case 13:
    case 23:
    case 26:
        style |= MB_ICONEXCLAMATION | EMB_DONTASKAGAIN;
        break;
    default:
        style |= MB_ICONSTOP | EMB_DONTTELLAGAIN;
        break;
    }
    return bSuppressed ? style | EMB_CHECKED : style;
}

unsigned int CErrorInformation::HelpIdFor(int nError)
{
    return HID_BASE_PROMPT + static_cast<unsigned int>(nError);
}

bool CErrorInformation::Show(QWidget* pOwner)
{
    if (m_bOpen)
        return false;
    const int nError = m_services.GetLastErrorNumber();
    const QString text = m_services.GetLastValidationError();
    if (text.isEmpty())
        return false;
    int result = 0;
    {
        // The box runs its own event loop, so Show can be entered again meanwhile and must then
        // stop at the guard above.
        const QScopedValueRollback open(m_bOpen, true);
        result = ExtMessageBox(HelpIdFor(nError), StyleFor(nError, m_services.IsErrorSuppressed(nError)),
                               pOwner, text);
    }
    const unsigned int ticked = static_cast<unsigned int>(result) & (EMB_DONTASKAGAIN | EMB_DONTTELLAGAIN);
    // Written both ways, so unticking a box that opened ticked lifts the suppression.
    m_services.SetErrorSuppressed(nError, ticked != 0);
    m_services.ClearLastError();
    return true;
}
