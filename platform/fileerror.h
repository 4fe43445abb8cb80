// File-error reports: the program's prompt with the file name, a line break and the cause.
#pragma once

#include <vm_string_ids.h> // the prompts: IDS_FILE_WRITE_ERROR and the like

#include <QFileDevice>
#include <QString>

namespace vm {

// The kinds of failure a file operation reports.
enum class FileCause
{
    None,
    Generic,
    FileNotFound,
    BadPath,
    TooManyOpenFiles,
    AccessDenied,
    InvalidFile,
    SharingViolation,
    DiskFull,
    Unknown,
};

FileCause CauseFromErrno(int err);
// The cause of a failed QFile/QSaveFile operation (errno is consulted where Qt is vague).
FileCause CauseFromDevice(const QFileDevice& file, int savedErrno = 0);
// The cause of a failed write; savedErrno is errno just after it (cleared before it). A write that
// stores only part of its bytes sets no error on a Qt file, and on a file that only happens when
// the disk (or the file-size limit) is full.
FileCause CauseOfFailedWrite(const QFileDevice& file, int savedErrno);
QString FileCauseText(FileCause cause);

// The whole text of the report: prompt with %1 = path, a line break, the cause text.
QString FileExceptionText(unsigned int nIDPrompt, const QString& path, FileCause cause);
// Shows the report in a message box with the stop icon and the prompt as help id.
void ReportFileException(unsigned int nIDPrompt, const QString& path, FileCause cause);

} // namespace vm
