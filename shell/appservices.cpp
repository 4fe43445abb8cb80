#include "shell/appservices.h"

#include "platform/hostaddress.h"

#include "model/velmorantdoc.h"
#include "platform/fileerror.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "platform/uiservices.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void ReportOutOfMemory()
{
    UiServices().MessageBox(QStringLiteral("Not enough memory to complete operation!"), MsgButtons::Ok,
                            MsgIcon::Stop, 0);
}

// Read-only as the user sees it: we may not write it, or it carries no write permission at all
// (which a privileged user could otherwise write through).
bool IsReadOnly(const QString& path)
{
    const QFileInfo info(path);
    constexpr auto kAnyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !info.isWritable() || !(info.permissions() & kAnyWrite);
}

// Whether two paths name one file; names that differ only in case do so on some file systems.
bool IsSameFile(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    struct ::stat sa = {};
    struct ::stat sb = {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Errors of link() that mean the file system cannot give a file a second name.
bool IsLinkUnsupported(int err)
{
    switch (err) {
    case EXDEV:
    case EPERM:
    case EOPNOTSUPP:
    case EMLINK:
    case ENOSYS:
        return true;
    default:
        return false;
    }
}

// Makes the backup at a name of its own beside the backup's (a second name of the file, or a copy
// where the file system allows no second name), so that the earlier backup stays until the new
// file is complete. Returns that name in *pPending. The file itself stays where it is.
vm::FileCause PrepareBackup(const QString& path, const QString& backup, QString* pPending)
{
    // An earlier backup that no file can replace (a folder of that name) fails now, before anything
    // is written.
    if (QFileInfo(backup).isDir())
        return vm::CauseFromErrno(EISDIR);
    const QString pending = backup + QStringLiteral(".~%1").arg(::getpid());
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(pending);
    if (::unlink(to.constData()) != 0 && errno != ENOENT)
        return vm::CauseFromErrno(errno);
    if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0) {
        *pPending = pending;
        return vm::FileCause::None;
    }
    if (const int err = errno; !IsLinkUnsupported(err))
        return vm::CauseFromErrno(err);
    QFile source(path);
    // The copy's own error names no cause; errno of its failing call does (a full disk above all).
    errno = 0;
    if (!source.copy(pending))
        return vm::CauseOfFailedWrite(source, errno);
    *pPending = pending;
    return vm::FileCause::None;
}

// The prepared backup takes the backup's name, replacing the earlier one in one step.
vm::FileCause CommitBackup(const QString& pending, const QString& backup)
{
    if (::rename(QFile::encodeName(pending).constData(), QFile::encodeName(backup).constData()) == 0)
        return vm::FileCause::None;
    const int err = errno;
    ::unlink(QFile::encodeName(pending).constData());
    return vm::CauseFromErrno(err);
}

} // namespace

CAppServices::CAppServices(CSettings& settings) : m_settings(settings), m_logWriter(settings) {}

CAppServices::~CAppServices()
{
    if (GetValidationSink() == this)
        InstallValidationSink(nullptr);
}

// --- Setup files -------------------------------------------------------------------------------

SetupFileResult CAppServices::LoadFileDescription(const QString& path, CFileDescription& desc)
{
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        vm::ReportFileException(IDS_FILE_OPEN_ERROR, path, vm::CauseFromDevice(file, errno));
        return SETUP_FILE_ERROR;
    }
    vm::FileCause cause = vm::FileCause::Unknown;
    const SetupFileResult result = ReadSetupFileDescription(file, desc, &cause);
    if (result == SETUP_FILE_ERROR)
        vm::ReportFileException(IDS_FILE_READ_ERROR, path, cause);
    else if (result == SETUP_FILE_NO_MEMORY)
        ReportOutOfMemory();
    return result;
}

SetupFileResult CAppServices::LoadSetupFile(const QString& path, CFileDescription& desc, bool bReplace)
{
    if (!m_pSetupDoc)
        return SETUP_FILE_ERROR;
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        vm::ReportFileException(IDS_FILE_OPEN_ERROR, path, vm::CauseFromDevice(file, errno));
        return SETUP_FILE_ERROR;
    }
    // A merge brings the file's values in as changes still to be saved or sent.
    return ReadSetupFile(file, desc, *m_pSetupDoc, path, bReplace, !bReplace);
}

QString CAppServices::BackupFileName(const QString& path)
{
    // Only the file name has an extension: a "." in a folder's name does not count.
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > nameStart ? path.left(dot) : path;
    return stem + QStringLiteral(".BAK");
}

bool CAppServices::WriteSetupFileWithBackup(const QString& path, bool bClearFlags, bool bPartial)
{
    if (!m_pSetupDoc)
        return false;
    const bool bExists = QFileInfo::exists(path);
    const bool bReadOnly = bExists && IsReadOnly(path);

    // The backup is prepared first and replaces the earlier backup only once the new file has been
    // written: a failed save leaves both the file and its backup as they were.
    QString backup;
    QString pendingBackup;
    if (m_settings.CreateBAKFiles && bExists && !bReadOnly) {
        backup = BackupFileName(path);
        if (!IsSameFile(path, backup)) {
            if (const vm::FileCause cause = PrepareBackup(path, backup, &pendingBackup);
                cause != vm::FileCause::None) {
                const QString text = vm::FileExceptionText(IDS_BACKUP_CREATE_ERROR, backup, cause) +
                                     QLatin1Char('\n') + vm::LoadString(IDS_SAVE_ANYWAY);
                if (UiServices().MessageBox(text, MsgButtons::YesNo, MsgIcon::Stop,
                                            IDS_BACKUP_CREATE_ERROR) != MsgResult::Yes)
                    return false;
            }
        } else {
            const QString text =
                vm::LoadString(IDS_BACKUP_OF_BACKUP) + QLatin1Char('\n') + vm::LoadString(IDS_SAVE_ANYWAY);
            if (UiServices().MessageBox(text, MsgButtons::YesNo, MsgIcon::Question, IDS_BACKUP_OF_BACKUP) !=
                MsgResult::Yes)
                return false;
        }
    }

    if (bReadOnly) {
        vm::ReportFileException(IDS_FILE_WRITE_ERROR, path, vm::FileCause::AccessDenied);
        return false;
    }
    // The new file is written beside the old one and replaces it only when complete (the writer
    // commits it, or discards it on failure). Unbuffered, so that every failed write shows at its
    // own step: a buffered one would first fail in the flush inside commit, which goes unreported.
    QSaveFile file(path);
    errno = 0;
    bool bWritten = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (!bWritten)
        vm::ReportFileException(IDS_FILE_WRITE_ERROR, path, vm::CauseFromDevice(file, errno));
    else
        bWritten = WriteSetupFile(file, *m_pSetupDoc, path, bPartial, bClearFlags) == SETUP_FILE_OK;
    if (pendingBackup.isEmpty())
        return bWritten;
    if (!bWritten) {
        ::unlink(QFile::encodeName(pendingBackup).constData());
        return false;
    }
    // The setup is saved; only its backup is missing, which the user hears of.
    if (const vm::FileCause cause = CommitBackup(pendingBackup, backup); cause != vm::FileCause::None)
        vm::ReportFileException(IDS_BACKUP_CREATE_ERROR, backup, cause);
    return true;
}

// --- Validation errors -------------------------------------------------------------------------

void CAppServices::ReportValidationError(int nError, const QString& text, bool bBeep)
{
    if (nError < 0 || nError >= kErrorCount)
        return;
    m_astrErrorText[static_cast<std::size_t>(nError)] = text;
    m_nLastError = nError;
    if (IsErrorSuppressed(nError)) {
        if (bBeep)
            UiServices().Beep();
        return;
    }
    if (m_pPoster)
        m_pPoster->PostCommand(ID_HELP_ERROR_INFORMATION);
}

QString CAppServices::GetLastValidationError() const
{
    return GetErrorText(m_nLastError);
}

QString CAppServices::GetErrorText(int nError) const
{
    if (nError < 0 || nError >= kErrorCount)
        return {};
    return m_astrErrorText[static_cast<std::size_t>(nError)];
}

bool CAppServices::IsErrorSuppressed(int nError) const
{
    return m_settings.IsErrorSuppressed(nError);
}

void CAppServices::SetErrorSuppressed(int nError, bool bSuppress)
{
    m_settings.SetErrorSuppressed(nError, bSuppress);
}

// --- Host addresses ----------------------------------------------------------------------------

bool CAppServices::ResolveHostAddress(const QString& host, std::uint32_t& address)
{
    return vm::ResolveIPv4(host, address);
}

bool CAppServices::FormatHostAddress(const QString& host, QString& text)
{
    std::uint32_t address = 0;
    if (!ResolveHostAddress(host, address))
        return false;
    text = vm::DottedAddress(address);
    return true;
}

// --- User interface ----------------------------------------------------------------------------

void CAppServices::PumpWaitingMessages()
{
    UiServices().PumpWaitingMessages();
}

bool CAppServices::BrowseForFolder(const QString& title, QString& folder, QWidget* pParent)
{
    const QString chosen =
        QFileDialog::getExistingDirectory(pParent, title, folder, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return false;
    folder = chosen;
    return true;
}
