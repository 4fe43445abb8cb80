// The base of the program's dialogs: F1 opens the dialog's help, Shift+F1 and the context-help mode
// (the caption's "?" where the window manager offers it) show the popup help of a control.
#pragma once

#include <QDialog>

class CVelmorantDialog : public QDialog
{
    Q_OBJECT

public:
    // nIDTemplate is the dialog's resource id, which is also its help id.
    explicit CVelmorantDialog(unsigned int nIDTemplate, QWidget* parent = nullptr);

    unsigned int GetHelpId() const { return m_nIDHelp; }

    // Lets the user click the control to get help on (as the caption's "?" does).
    void EnterContextHelpMode();

    // The popup help id for a control asked about (0: the dialog's own help instead): the dialog's
    // help id and the control's context id, as DialogControlHelpId composes them.
    virtual quint32 PopupHelpIdFor(QWidget* control, const QPoint& posInDialog) const;

protected:
    // F1: the dialog's help.
    virtual void OnHelp();
    // Help on a control: its popup help, or the dialog's help when it has none.
    void ContextHelpFor(QWidget* control, const QPoint& posInDialog);
    // The nearest widget from control up to this dialog that has a context id (nullptr: none).
    QWidget* ControlWithContextId(QWidget* control) const;

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    unsigned int m_nIDHelp;
};
