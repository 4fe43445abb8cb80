/*
 * Turns an errno value or the error state of a Qt file into a FileCause, and that into text for
 * the user. A saved errno is asked first because it is finer than QFileDevice's error, which
 * serves as the fallback. Failed writes have their own entry, CauseOfFailedWrite, since they can
 * leave no error behind. ReportFileException joins prompt, path and cause and shows them.
 */
#include "platform/fileerror.h"

#include "platform/stringtable.h"
#include "platform/uiservices.h"

#include <QFileInfo>
#include <cerrno>

namespace vm {

// Codes that mean the same to the user share a cause: a read-only file system (EROFS) and a
// directory in place of a file (EISDIR) both count as denied access. Codes not listed give
// Unknown, which CauseOfFailedWrite relies on to go on searching.
FileCause CauseFromErrno(int err)
{
    switch (err) {
    case 0:
        return FileCause::None;
    case ENOENT:
        return FileCause::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return FileCause::BadPath;
    case EMFILE:
    case ENFILE:
        return FileCause::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return FileCause::AccessDenied;
    case EBADF:
        return FileCause::InvalidFile;
    case ETXTBSY:
    case EBUSY:
        return FileCause::SharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FileCause::DiskFull;
    case EIO:
        return FileCause::Generic;
    default:
        return FileCause::Unknown;
    }
}

FileCause CauseFromDevice(const QFileDevice& file, int savedErrno)
{
    // A non-zero errno settles the matter, even an unlisted one that gives Unknown; file.error()
    // is then not looked at. Pass 0 to have Qt's error decide.
    if (savedErrno != 0)
        return CauseFromErrno(savedErrno);
    switch (file.error()) {
    case QFileDevice::NoError:
        return FileCause::None;
    case QFileDevice::PermissionsError:
        return FileCause::AccessDenied;
    case QFileDevice::ResourceError:
        return FileCause::DiskFull;
    case QFileDevice::OpenError:
        // OpenError does not say why the open failed, so the disk is asked: a file that exists
        // must have been refused, a missing one was not found.
        return QFileInfo::exists(file.fileName()) ? FileCause::AccessDenied : FileCause::FileNotFound;
    case QFileDevice::ReadError:
    case QFileDevice::WriteError:
    case QFileDevice::FatalError:
    case QFileDevice::AbortError:
    case QFileDevice::TimeOutError:
    case QFileDevice::PositionError:
    case QFileDevice::ResizeError:
    case QFileDevice::RemoveError:
    case QFileDevice::RenameError:
    case QFileDevice::CopyError:
        return FileCause::Generic;
    case QFileDevice::UnspecifiedError:
        return FileCause::Unknown;
    }
    return FileCause::Unknown;
}

FileCause CauseOfFailedWrite(const QFileDevice& file, int savedErrno)
{
    // An unlisted errno does not end the search here, unlike in CauseFromDevice: with EINVAL and a
    // WriteError on the file, the result is Generic, not Unknown.
    if (savedErrno != 0)
        if (const FileCause cause = CauseFromErrno(savedErrno); cause != FileCause::Unknown)
            return cause;
    if (file.error() == QFileDevice::NoError)
        return FileCause::DiskFull;
    // savedErrno is left out on purpose: it is 0 or unlisted by now, and an unlisted value would
    // only bring back Unknown.
    return CauseFromDevice(file);
}

QString FileCauseText(FileCause cause)
{
    switch (cause) {
    case FileCause::None:
        return LoadString(IDS_FILE_CAUSE_NONE);
    case FileCause::Generic:
        return LoadString(IDS_FILE_CAUSE_GENERIC);
    case FileCause::FileNotFound:
        return LoadString(IDS_FILE_CAUSE_NOT_FOUND);
    case FileCause::BadPath:
        return LoadString(IDS_FILE_CAUSE_BAD_PATH);
    case FileCause::AccessDenied:
        return LoadString(IDS_FILE_CAUSE_ACCESS_DENIED);
    case FileCause::InvalidFile:
        return LoadString(IDS_FILE_CAUSE_INVALID_FILE);
    case FileCause::TooManyOpenFiles:
        return LoadString(IDS_FILE_CAUSE_TOO_MANY_OPEN);
    case FileCause::SharingViolation:
        return LoadString(IDS_FILE_CAUSE_SHARING_VIOLATION);
    case FileCause::DiskFull:
        return LoadString(IDS_FILE_CAUSE_DISK_FULL);
    case FileCause::Unknown:
        return LoadString(IDS_FILE_CAUSE_UNKNOWN);
    }
    return LoadString(IDS_FILE_CAUSE_UNKNOWN);
}

QString FileExceptionText(unsigned int nIDPrompt, const QString& path, FileCause cause)
{
    // The cause is appended after formatting, so its text is never taken for part of the pattern.
    return FormatMessage(nIDPrompt, {path}) + QLatin1Char('\n') + FileCauseText(cause);
}

void ReportFileException(unsigned int nIDPrompt, const QString& path, FileCause cause)
{
    UiServices().MessageBox(FileExceptionText(nIDPrompt, path, cause), MsgButtons::Ok, MsgIcon::Stop,
                            nIDPrompt);
}

} // namespace vm
