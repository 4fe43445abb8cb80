// Help/Error Information: the validation error waiting in the error store, shown in the program's
// message box with a check box that suppresses the error from then on (the SuppressedErrors
// setting), and with the error's help topic behind F1.
#pragma once

class CAppServices;
class QWidget;

class CErrorInformation
{
public:
    // Not owned; it must outlive this object.
    explicit CErrorInformation(CAppServices& services) : m_services(services) {}

    // Shows the waiting error in a box owned by pOwner and stores the check box's state as the
    // error's suppressed bit; the error is no longer waiting afterwards. False when nothing was
    // shown: a box of this command is open already, or no error text is waiting.
    bool Show(QWidget* pOwner);
    bool IsOpen() const { return m_bOpen; }

    // The box of error nError: its icon and check box, ticked when the error is suppressed.
    static unsigned int StyleFor(int nError, bool bSuppressed);
    // The help id of the box of error nError.
    static unsigned int HelpIdFor(int nError);

private:
    CAppServices& m_services;
    bool m_bOpen = false;
};
