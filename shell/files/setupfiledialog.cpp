/*
 * Runs the program's open or save picker for one request and copies the choice back into it,
 * through the base class that both dialogs share.
 */
#include "shell/files/setupfiledialog.h"

#include "shell/files/dlgfilepicker.h"
#include "shell/files/dlgtemplate.h"

#include <memory>

bool RunSetupFileDialog(SetupFileDialogRequest& request, QWidget* pParent)
{
    std::unique_ptr<CDlgFilePicker> dlg;
    if (request.bOpen)
        dlg =
            std::make_unique<CDlgOpenFile>(request.filter, request.fileName, request.nPurpose, request.title,
                                           request.okCaption, request.defExt, request.flags, pParent);
    else
        dlg = std::make_unique<CDlgSaveFile>(request.fileName, request.defExt, request.nPurpose,
                                             request.title, request.filter);
    if (!request.initialDir.isEmpty())
        dlg->SetInitialDir(request.initialDir);
    // A cancelled dialog leaves the request as the caller filled it.
    if (dlg->DoModal() != IDOK)
        return false;
    request.path = dlg->GetPathName();
    // OK without a path counts as a cancel, and the remaining results are not filled in.
    if (request.path.isEmpty())
        return false;
    request.bPreview = dlg->IsPreviewRequested();
    request.bSaveDirectory = dlg->IsSaveDirectoryChecked();
    request.chosenDir = dlg->GetChosenDirectory();
    return true;
}
