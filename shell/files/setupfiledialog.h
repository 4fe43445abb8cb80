// The file dialog of the setup-file commands as one call: what the command asks for going in, what
// the user chose coming out. The main frame runs its dialogs through a replaceable function of this
// form, so that tests can answer them without a window.
#pragma once

#include <QString>
#include <functional>

class QWidget;

struct SetupFileDialogRequest
{
    // In.
    bool bOpen = true;         // an open dialog, else a save dialog
    unsigned int nPurpose = 0; // what the dialog is for; also its help id
    QString title;
    QString okCaption; // the open dialog's OK button
    QString filter;    // "name|patterns|...||"
    QString defExt;
    QString fileName;   // the save dialog's starting name
    QString initialDir; // empty: the dialog's own choice
    unsigned int flags = 0;

    // Out, on OK.
    QString path;
    bool bPreview = false;       // closed with "Preview"
    bool bSaveDirectory = false; // "Save Directory" was ticked
    QString chosenDir;           // the folder the user ended in
};

// Runs the dialog; true on OK with the choice filled in.
using SetupFileDialogRunner = std::function<bool(SetupFileDialogRequest& request, QWidget* pParent)>;

// The program's own open and save dialogs.
bool RunSetupFileDialog(SetupFileDialogRequest& request, QWidget* pParent);
