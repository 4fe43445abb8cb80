// Opening and loading a setup file once its path is known: the step File/Open, File/Merge,
// Online/Load File and Online/Send File take after their dialogs, and all that a file named on the
// command line goes through. The mode and the Keyvaro record are put back when the read fails;
// errors are shown by the application services. UI thread only.
#pragma once

#include "shell/history.h"

#include <QString>

class CFileDescription;
class CMainFrame;
class CVelmorantApp;
class QWidget;

// What the operation changes in the main frame.
class ISetupOpenFrame
{
public:
    virtual ~ISetupOpenFrame() = default;
    virtual void ClearHistories(HistoryClear operation) = 0;
    // A replacing open read the file: its full path becomes the setup's file and its name without
    // the extension shows in the caption.
    virtual void SetOpenedFile(const QString& path) = 0;
};

// The main frame's side of the operation.
class CMainFrameOpenTarget final : public ISetupOpenFrame
{
public:
    explicit CMainFrameOpenTarget(CMainFrame& frame) : m_frame(frame) {}
    void ClearHistories(HistoryClear operation) override;
    void SetOpenedFile(const QString& path) override;

private:
    CMainFrame& m_frame;
};

// Reads the chosen file into the setup document under the wait cursor, replacing the setup
// (bReplace) or merging into it; desc comes from the file's description. While ONLINE the data
// manager takes no more requests first, and a replacing open leaves ONLINE. A read empties undo
// and redo (an open also back and forward) and makes an opened file the frame's file; a failed
// read puts the mode and the Keyvaro record back. When the mode is ONLINE afterwards the request
// managers start again; after a failed read the change flags are cleared and the names and alphas
// asked for again. True when the file was read.
bool LoadChosenSetupFile(CVelmorantApp& app, ISetupOpenFrame& frame, const QString& path,
                         CFileDescription& desc, bool bReplace);

// How opening a chosen file ended.
enum class SetupOpenResult
{
    Read,         // the file is in the setup
    ReadFailed,   // reading it failed (shown); mode and Keyvaro record are as they were
    NotSetupFile, // the file is no setup file; nothing was shown
    Unreadable,   // its description could not be read (shown)
    Cancelled,    // the File Description dialog was cancelled
    OutOfMemory,  // shown; the operation ends
};

// The steps after the file dialog: the file's description read under the wait cursor, the File
// Description dialog (shown only for a preview, or for a merge whose file does not match the
// Keyvaro's configuration), then LoadChosenSetupFile. File/Open and the others choose the file
// again after NotSetupFile, Unreadable and Cancelled.
SetupOpenResult OpenChosenSetupFile(CVelmorantApp& app, ISetupOpenFrame& frame, const QString& path,
                                    bool bReplace, bool bPreview, QWidget* pParent);

// Opens the setup file at path, replacing the setup, as File/Open does once the file is chosen.
// A file that cannot be read shows its error, and since there is no file dialog to come back to,
// a file that is no setup file says so; the setup open before stays. True when the file was read.
bool OpenSetupFileByName(CVelmorantApp& app, ISetupOpenFrame& frame, const QString& path, QWidget* pParent);
