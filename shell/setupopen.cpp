/*
 * Takes a setup file from its path into the setup document. OpenSetupFileByName makes the path
 * absolute and calls OpenChosenSetupFile, which reads the description, lets the dialog confirm it
 * and hands both to LoadChosenSetupFile. That last step saves the mode and the global Keyvaro
 * record before it changes anything, so it can undo a failed read. The results go back up as enum
 * values.
 */
#include "shell/setupopen.h"

#include "link/datamgr.h"
#include "model/keyvaroconfig.h"
#include "model/objspec.h"
#include "model/velmorantdoc.h"
#include "platform/stringtable.h"
#include "platform/uiservices.h"
#include "shell/files/dlgfiledescription.h"
#include "shell/files/dlgtemplate.h"
#include "shell/mainframe.h"
#include "shell/velmorantapp.h"

#include <QDir>
#include <QFileInfo>

void CMainFrameOpenTarget::ClearHistories(HistoryClear operation)
{
    m_frame.GetHistory().ClearHistories(operation);
}

void CMainFrameOpenTarget::SetOpenedFile(const QString& path)
{
    m_frame.SetFileTitle(path, true);
}

bool LoadChosenSetupFile(CVelmorantApp& app, ISetupOpenFrame& frame, const QString& path,
                         CFileDescription& desc, bool bReplace)
{
    CKYDataMgr& dataMgr = app.DataMgr();
    // Held by value: the failure branch below copies it back over the global record.
    const CKeyvaroConfig savedConfig = theKeyvaroConfig();
    const AppMode savedMode = app.GetMode();
    if (savedMode == MODE_ONLINE) {
        dataMgr.DisableRequests();
        if (bReplace)
            app.SetMode(MODE_FILE);
    }

    SetupFileResult result = SETUP_FILE_ERROR;
    {
        CWaitCursor wait;
        result = app.Services().LoadSetupFile(path, desc, bReplace);
    }
    const bool bRead = result == SETUP_FILE_OK;
    if (bRead) {
        // The histories are cleared by how the load began: a replacing open is FileOpen in any
        // mode, a merge is OnlineLoadFile when it started ONLINE and FileMerge otherwise.
        HistoryClear operation = HistoryClear::FileOpen;
        if (!bReplace)
            operation = savedMode == MODE_ONLINE ? HistoryClear::OnlineLoadFile : HistoryClear::FileMerge;
        frame.ClearHistories(operation);
        if (bReplace)
            frame.SetOpenedFile(path);
    } else {
        // This must come before the mode test below. A failed replacing open that started ONLINE
        // was switched to MODE_FILE above; back in ONLINE, it gets its request managers restarted.
        app.SetMode(savedMode);
        theKeyvaroConfig() = savedConfig;
    }

    // The current mode counts here, not savedMode: requests stay disabled when a replacing open
    // has left ONLINE.
    if (app.GetMode() == MODE_ONLINE) {
        dataMgr.ResetRequestManagers();
        if (!bRead) {
            if (CVelmorantDoc* pDoc = app.Services().GetSetupDocument()) {
                for (const int nKind : {OBJ_TRUNK, OBJ_OPTIONS, OBJ_INTERCOM, OBJ_GROUP})
                    pDoc->ClearModified(nKind);
            }
            dataMgr.RequestNamesAndAlphas();
        }
    }
    return bRead;
}

SetupOpenResult OpenChosenSetupFile(CVelmorantApp& app, ISetupOpenFrame& frame, const QString& path,
                                    bool bReplace, bool bPreview, QWidget* pParent)
{
    CFileDescription desc;
    SetupFileResult result = SETUP_FILE_ERROR;
    {
        // The inner scope ends the wait cursor before the dialog opens.
        CWaitCursor wait;
        result = app.Services().LoadFileDescription(path, desc);
    }
    switch (result) {
    case SETUP_FILE_OK:
        break;
    case SETUP_FILE_NOT_SETUP:
        return SetupOpenResult::NotSetupFile;
    case SETUP_FILE_NO_MEMORY:
        return SetupOpenResult::OutOfMemory;
    default:
        return SetupOpenResult::Unreadable;
    }

    CDlgFileDescription dlg(pParent);
    dlg.SetFileName(QFileInfo(path).fileName());
    dlg.SetFileDescription(&desc);
    // Only a merge has the configuration compared.
    dlg.SetCheckConfiguration(!bReplace);
    dlg.SetPreview(bPreview);
    if (dlg.DoModal() != IDOK)
        return SetupOpenResult::Cancelled;
    return LoadChosenSetupFile(app, frame, path, desc, bReplace) ? SetupOpenResult::Read
                                                                 : SetupOpenResult::ReadFailed;
}

bool OpenSetupFileByName(CVelmorantApp& app, ISetupOpenFrame& frame, const QString& path, QWidget* pParent)
{
    // The file title is a full path, whatever folder the program was started in.
    const QString fullPath = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const SetupOpenResult result = OpenChosenSetupFile(app, frame, fullPath, true, false, pParent);
    if (result == SetupOpenResult::NotSetupFile)
        UiServices().MessageBox(vm::LoadString(IDS_NOT_SETUP_FILE).arg(fullPath), MsgButtons::Ok,
                                MsgIcon::Exclamation, IDS_NOT_SETUP_FILE);
    return result == SetupOpenResult::Read;
}
