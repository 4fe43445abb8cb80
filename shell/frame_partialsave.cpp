// File/Partial Save: the partial-save sheet chooses the objects, the file dialog the file, and
// the writer writes what was chosen.
#include "shell/mainframe.h"

#include "link/datamgr.h"
#include "model/assign.h"
#include "model/hints.h"
#include "model/intercom.h"
#include "model/kyobject.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/uiservices.h"
#include "screens/partialsave/partialsavesheet.h"
#include "shell/files/dlgfilepicker.h"
#include "shell/velmorantapp.h"

#include <QDialog>
#include <QFileInfo>

namespace {

// The file dialog's purposes (its help) for a partial save in FILE mode and while ONLINE.
constexpr unsigned int kPurposePartialSave = 103;
constexpr unsigned int kPurposePartialSaveOnline = 104;

// The marks the writer goes by: exactly what carries the partial-save mark, on every intercom's
// type words (also beyond the visible intercoms, where an old mark must not write alphas).
void MarkPartialSelection(CVelmorantDoc& doc)
{
    doc.SetAllObjectFlags(OBJF_INCLUDED, false);
    for (int i = 0; i < doc.GetObjectCount(OBJ_INTERCOM); ++i) {
        if (CIntercom* pIntercom = doc.GetIntercom(i))
            for (int nType = 0; nType < CAssign::NUM_TYPES; ++nType)
                pIntercom->SetTypeFlag(nType, OBJF_INCLUDED, false);
    }
    doc.MarkAllObjects(OBJF_PARTIAL_SAVE, OBJF_INCLUDED);
}

} // namespace

bool CMainFrame::HasSetupFileName() const
{
    // The title is a full path once the setup has a file.
    return m_strFileTitle != vm::LoadString(IDS_UNTITLED);
}

void CMainFrame::OnFilePartialSave()
{
    m_dataMgr.PauseLink();
    CPartialSaveSheet sheet(m_doc, this);
    if (sheet.DoModal() == QDialog::Accepted)
        SavePartialSetupFile();
    m_dataMgr.ResumeLink();
    Q_EMIT m_doc.UpdateAllViews(nullptr, HINT_REFRESH, 0);
}

bool CMainFrame::SavePartialSetupFile()
{
    const bool bOnline = m_app.GetMode() == MODE_ONLINE;
    const bool bFileMode = m_app.GetMode() == MODE_FILE;
    const unsigned int nTitle = bOnline ? IDS_DLG_TITLE_PARTIAL_SAVE_ONLINE : IDS_DLG_TITLE_PARTIAL_SAVE;
    const unsigned int nPurpose = bOnline ? kPurposePartialSaveOnline : kPurposePartialSave;
    CSettings& settings = m_app.Settings();

    // Only a partial file is saved over its own path without the file dialog: a whole setup's
    // file would otherwise be replaced by a part of it.
    QString path;
    if (bFileMode && HasSetupFileName() && m_doc.IsPartialFile()) {
        MsgResult answer = MsgResult::Yes;
        if (settings.ConfirmFileName)
            answer = UiServices().MessageBox(vm::FormatMessage(IDS_CONFIRM_SAVE_FILE_NAME, {m_strFileTitle}),
                                             MsgButtons::YesNoCancel, MsgIcon::Question, IDS_CONFIRM_SAVE_FILE_NAME);
        if (answer == MsgResult::Cancel)
            return false;
        if (answer == MsgResult::Yes)
            path = m_strFileTitle;
    }
    if (path.isEmpty()) {
        CDlgSaveFile dialog(HasSetupFileName() ? m_strFileTitle : QString(), QStringLiteral("vmq"), nPurpose,
                            nTitle, IDS_SETUP_SAVE_FILTER);
        dialog.setParent(this, dialog.windowFlags());
        dialog.setObjectName(QStringLiteral("partialSaveFile"));
        dialog.SetInitialDir(settings.SetupFileDirectory);
        if (dialog.DoModal() != 1)
            return false;
        path = dialog.GetPathName();
        if (path.isEmpty())
            return false;
        if (dialog.IsSaveDirectoryChecked())
            settings.SetSetupFileDirectory(QFileInfo(path).absolutePath());
    }

    m_history.ClearHistories(HistoryClear::Save);
    MarkPartialSelection(m_doc);
    // While ONLINE the changes stay pending: they are still to be sent to the Keyvaro.
    UiServices().BeginWaitCursor();
    const bool bWritten = m_app.Services().WriteSetupFileWithBackup(path, !bOnline, true);
    UiServices().EndWaitCursor();
    if (!bWritten)
        return false;
    // Only a setup of FILE mode is the file's setup from now on.
    if (bFileMode && path != m_strFileTitle) {
        m_strFileTitle = path;
        UpdateTitle(QFileInfo(path).completeBaseName());
    }
    return true;
}
