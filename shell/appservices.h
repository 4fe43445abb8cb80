// Small services of the application that the frame, the screens, the dialogs and the link use:
// setup files with their error reports and ".BAK" copies, the daily log files, the store of
// validation errors behind Help/Error Information, host addresses for the UDP link, the one setup
// document, the message pump of synchronous waits and the folder browser. The application object
// owns one; everything runs on the UI thread.
#pragma once

#include "model/setupfile.h"
#include "model/validation.h"
#include "platform/settings.h"
#include "shell/logwriter.h"

#include <QString>
#include <array>
#include <cstdint>

class CFileDescription;
class CVelmorantDoc;
class QWidget;

// The main frame's queue of commands; the frame installs itself so that the error store can ask
// it to show a validation error once the edit that broke the rule has returned.
class IFrameCommandPoster
{
public:
    virtual ~IFrameCommandPoster() = default;
    // Queues the command; it runs through the frame's routing after the caller has returned.
    virtual void PostCommand(unsigned int commandId) = 0;
};

class CAppServices final : public IValidationSink
{
public:
    static constexpr int kErrorCount = CSettings::kErrorCount; // validation errors 0-28

    explicit CAppServices(CSettings& settings);
    // Uninstalls itself where it is still the installed validation sink.
    ~CAppServices() override;
    CAppServices(const CAppServices&) = delete;
    CAppServices& operator=(const CAppServices&) = delete;

    // --- The one setup document ------------------------------------------------------------------

    // Installed by the shell once the document exists; not owned.
    void SetSetupDocument(CVelmorantDoc* pDoc) { m_pSetupDoc = pDoc; }
    CVelmorantDoc* GetSetupDocument() const { return m_pSetupDoc; }

    // --- Setup files ---------------------------------------------------------------------------

    // Fills desc from the file. SETUP_FILE_OK for a setup file, SETUP_FILE_NOT_SETUP (nothing
    // shown) for another file; SETUP_FILE_ERROR and SETUP_FILE_NO_MEMORY after showing the error.
    SetupFileResult LoadFileDescription(const QString& path, CFileDescription& desc);
    // Reads the file into the setup document: replacing the setup (bReplace) or merging into it,
    // the merged values then being pending changes. desc comes from LoadFileDescription of the
    // same file. Errors are shown; without a document the result is SETUP_FILE_ERROR.
    SetupFileResult LoadSetupFile(const QString& path, CFileDescription& desc, bool bReplace);
    // Writes the setup document to path, keeping the existing file as its ".BAK" copy when the
    // CreateBAKFiles setting asks for it. The new file replaces the old one, and the copy the
    // earlier backup, only once the new file has been written completely, so a failed save leaves
    // the old file and its backup as they were. False after a
    // failure (shown) or when the user declines to save without a backup.
    bool WriteSetupFileWithBackup(const QString& path, bool bClearFlags, bool bPartial);
    // The backup's path: the file name up to its last "." (not a leading one) and ".BAK".
    static QString BackupFileName(const QString& path);

    // --- Log files -----------------------------------------------------------------------------

    // Appends one record to its day's log file; false when it was not written (the first failure
    // of the run is shown).
    bool WriteLogRecord(const QString& record) { return m_logWriter.WriteLogRecord(record); }
    // The log file most recently opened for writing (the log viewer opens it).
    const QString& GetLastLogFile() const { return m_logWriter.GetLastLogFile(); }

    // --- Validation errors ---------------------------------------------------------------------

    // Keeps the text under nError as the error waiting to be shown; a suppressed error only beeps
    // (when bBeep), any other asks the frame for ID_HELP_ERROR_INFORMATION. Numbers outside 0-28
    // are ignored.
    void ReportValidationError(int nError, const QString& text, bool bBeep) override;
    // The text of the waiting error; empty when none is waiting.
    QString GetLastValidationError() const;
    // The number of the waiting error, -1 when none (the command gate enables Error Information
    // for 0 and above).
    int GetLastErrorNumber() const { return m_nLastError; }
    // Error Information calls it once it has shown the error.
    void ClearLastError() { m_nLastError = -1; }
    QString GetErrorText(int nError) const;
    // One bit of the SuppressedErrors setting; numbers outside 0-28 read false and change nothing.
    bool IsErrorSuppressed(int nError) const;
    void SetErrorSuppressed(int nError, bool bSuppress);
    // Installed by the main frame; not owned. Without one a report is only stored.
    void SetFrameCommandPoster(IFrameCommandPoster* pPoster) { m_pPoster = pPoster; }

    // --- Host addresses ------------------------------------------------------------------------

    // A dotted IPv4 address, else a host name resolved to its first IPv4 address; host byte order
    // (127.0.0.1 is 0x7F000001). False when neither works; address is then unchanged.
    static bool ResolveHostAddress(const QString& host, std::uint32_t& address);
    // The same resolution, written as "%d.%d.%d.%d"; false (text unchanged) when unresolved.
    static bool FormatHostAddress(const QString& host, QString& text);

    // --- User interface ------------------------------------------------------------------------

    // Delivers the events waiting on the UI thread, user input excepted (synchronous waits).
    static void PumpWaitingMessages();
    // The folder browser, opening at folder; on OK the chosen folder replaces it and the result is
    // true.
    static bool BrowseForFolder(const QString& title, QString& folder, QWidget* pParent = nullptr);

private:
    CSettings& m_settings;
    CLogWriter m_logWriter;
    CVelmorantDoc* m_pSetupDoc = nullptr;
    IFrameCommandPoster* m_pPoster = nullptr;
    std::array<QString, kErrorCount> m_astrErrorText;
    int m_nLastError = -1;
};
