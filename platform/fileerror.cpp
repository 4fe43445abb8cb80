#include "platform/fileerror.h"

#include "platform/stringtable.h"
#include "platform/uiservices.h"

#include <QFileInfo>
#include <cerrno>

namespace vm {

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
    if (savedErrno != 0)
        if (const FileCause cause = CauseFromErrno(savedErrno); cause != FileCause::Unknown)
            return cause;
    if (file.error() == QFileDevice::NoError)
        return FileCause::DiskFull;
    return CauseFromDevice(file);
}

QString FileCauseText(FileCause cause)
{
    switch (cause) {
    case FileCause::None:
        return LoadString(2141);
    case FileCause::Generic:
        return LoadString(2142);
    case FileCause::FileNotFound:
        return LoadString(2143);
    case FileCause::BadPath:
        return LoadString(2144);
    case FileCause::AccessDenied:
        return LoadString(2145);
    case FileCause::InvalidFile:
        return LoadString(2146);
    case FileCause::TooManyOpenFiles:
        return LoadString(2147);
    case FileCause::SharingViolation:
        return LoadString(2148);
    case FileCause::DiskFull:
        return LoadString(2149);
    case FileCause::Unknown:
        return LoadString(2150);
    }
    return LoadString(2150);
}

QString FileExceptionText(unsigned int nIDPrompt, const QString& path, FileCause cause)
{
    return FormatMessage(nIDPrompt, {path}) + QLatin1Char('\n') + FileCauseText(cause);
}

void ReportFileException(unsigned int nIDPrompt, const QString& path, FileCause cause)
{
    UiServices().MessageBox(FileExceptionText(nIDPrompt, path, cause), MsgButtons::Ok, MsgIcon::Stop,
                            nIDPrompt);
}

} // namespace vm
