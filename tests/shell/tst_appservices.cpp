/*
 * Drives CAppServices against real files and a fake user interface: saving with a .BAK copy,
 * loading, reporting and suppressing validation errors, and turning host names into addresses.
 * CScopedFakeUi hands out prepared answers and records message boxes, beeps and pumps, so a test
 * can tell what the user would have met. ServicesFixture ties settings, a default document and the
 * services together for the save and load tests. Those tests start from an emptied folder and
 * mostly end by comparing its whole listing, which also catches stray files left by a save.
 * Validation errors travel from the services to a poster as a command id, while number and text
 * stay in the services until cleared.
 */
#include "common/fakeuiservices.h"
#include "common/testenv.h"
#include "model/group.h"
#include "model/keyvaroconfig.h"
#include "model/kyobject.h"
#include "model/setupfile.h"
#include "model/validation.h"
#include "model/velmorantdoc.h"
#include "platform/fileerror.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "shell/appservices.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

namespace {

// Must not begin with "Velmorant": IsSetupFile tells a freshly saved setup from this old content
// by that prefix alone.
const QByteArray kOldContent = "the previous setup";

// A fresh folder of the test run's temporary folder.
QString NewFolder(const QString& name)
{
    QDir dir(vm::test::TempDir());
    // The rows of a data-driven test share one folder name, so files of the previous row have to
    // go first. A setup.BAK left by the "setup.vmq" row would otherwise turn up in the listing of
    // "backups off".
    QDir(dir.filePath(name)).removeRecursively();
    dir.mkpath(name);
    return dir.filePath(name);
}

// WriteOnly truncates, so an existing file is replaced and not overwritten in part. A short write
// counts as failure, and the file is closed when f goes out of scope, before the caller looks at
// it.
bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that can't be opened and an empty one both give an empty array, so a comparison with
// non-empty content also proves that the file exists.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Checks the leading bytes only. It shows that the new format has replaced kOldContent, not that
// the setup is complete.
bool IsSetupFile(const QString& path)
{
    return ReadBytes(path).startsWith("Velmorant");
}

// Every entry of the folder and its subfolders, relative to it, hidden ones included.
QStringList Entries(const QString& folder)
{
    QStringList names;
    const QDir dir(folder);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        names.append(info.fileName());
        // A link to a folder is listed but not entered, which keeps a link pointing back up the
        // tree from recursing without end.
        if (info.isDir() && !info.isSymLink()) {
            for (const QString& inner : Entries(info.filePath()))
                names.append(info.fileName() + QLatin1Char('/') + inner);
        }
    }
    // Sorted after the inner names are added, because callers compare with a sorted list. The
    // comparison goes by character code: "setup.BAK" comes before "setup.vmq", since 'B' is below
    // 'v'.
    names.sort();
    return names;
}

// Stores command ids in posting order instead of running them, so a test can see that Error
// Information was asked for without a main window. The services get a plain pointer to it through
// SetFrameCommandPoster.
class CRecordingPoster final : public IFrameCommandPoster
{
public:
    void PostCommand(unsigned int commandId) override { posted.append(commandId); }
    QList<unsigned int> posted;
};

// The services over a default setup, with settings of their own.
struct ServicesFixture
{
    // The members are built before this body runs, so the document gets its default setup first
    // and is then handed over by address. A test that needs another document calls
    // SetSetupDocument again.
    ServicesFixture()
    {
        doc.CreateDefaultSetup();
        services.SetSetupDocument(&doc);
    }

    // Declaration order matters: services takes a reference to settings and points to doc, so it
    // is declared last and destroyed first, while both still exist.
    CSettings settings;
    CVelmorantDoc doc{vm::test::AppState()};
    CAppServices services{settings};
};

// A failed or impossible backup is put to the user as its reason, a line break and then the
// save-anyway question. Both backup tests build the expected text here.
QString SaveAnywayQuestion(const QString& first)
{
    return first + QLatin1Char('\n') + vm::LoadString(IDS_SAVE_ANYWAY);
}

} // namespace

// Qt Test runs each private slot as a test, and one with a partner ending in _data runs once per
// row which that partner adds.
class TestAppServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void backupFileName_data();
    void backupFileName();
    void saveMakesBackup_data();
    void saveMakesBackup();
    void saveOverBackupAsks_data();
    void saveOverBackupAsks();
    void saveOverSameFileAsks();
    void readOnlyTargetFails();
    void failedBackupAsks_data();
    void failedBackupAsks();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void saveIntoMissingFolderFails();
    void loadFileDescription();
    void loadSetupFileReplacesOrMerges();
    void loadWithoutDocument();
    void validationErrorShown();
    void suppressedValidationError_data();
    void suppressedValidationError();
    void validationErrorOutOfRange();
    void validationSinkInstalled();
    void suppressionBits();
    void resolveHostAddress_data();
    void resolveHostAddress();
    void formatHostAddress();
    void pumpForwards();
};

void TestAppServices::backupFileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("backup");
    QTest::newRow("extension") << "/data/setup.vmq"
                               << "/data/setup.BAK";
    QTest::newRow("no extension") << "/data/setup"
                                  << "/data/setup.BAK";
    // The dot belongs to the folder, so cutting at the last dot of the whole path would give
    // "/data/my.BAK".
    QTest::newRow("dotted folder") << "/data/my.folder/setup"
                                   << "/data/my.folder/setup.BAK";
    QTest::newRow("dotted folder and extension") << "/data/my.folder/setup.vmq"
                                                 << "/data/my.folder/setup.BAK";
    // Only the last extension is exchanged: "a.b.vmq" keeps "a.b".
    QTest::newRow("two dots") << "/data/a.b.vmq"
                              << "/data/a.b.BAK";
    // A dot that starts the name doesn't begin an extension, so .BAK is appended and the name
    // isn't replaced by it.
    QTest::newRow("leading dot only") << "/data/.setup"
                                      << "/data/.setup.BAK";
    // Here the result equals the input. A save to such a path can't have a backup beside it, the
    // case that saveOverBackupAsks covers.
    QTest::newRow("already a backup") << "/data/old.BAK"
                                      << "/data/old.BAK";
    QTest::newRow("relative name") << "setup.vmq"
                                   << "setup.BAK";
}

void TestAppServices::backupFileName()
{
    QFETCH(QString, path);
    QFETCH(QString, backup);
    QCOMPARE(CAppServices::BackupFileName(path), backup);
}

// The target and backup columns are relative to the test folder. The backup column is both the
// name that must appear and, with olderBackup set, the name that is filled beforehand.
void TestAppServices::saveMakesBackup_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("createBAKFiles");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("olderBackup");
    QTest::addColumn<QString>("backup"); // empty: none is made

    QTest::newRow("setup.vmq") << "setup.vmq" << true << true << false << "setup.BAK";
    QTest::newRow("without extension") << "setup" << true << true << false << "setup.BAK";
    QTest::newRow("dotted folder") << "my.folder/setup" << true << true << false << "my.folder/setup.BAK";
    QTest::newRow("older backup replaced") << "setup.vmq" << true << true << true << "setup.BAK";
    // Another file where names keep their case.
    QTest::newRow("lower-case .bak") << "old.bak" << true << true << false << "old.BAK";
    QTest::newRow("backups off") << "setup.vmq" << false << true << false << "";
    // With nothing at the target there is no old content to keep, so no backup may appear although
    // backups are switched on.
    QTest::newRow("new file") << "setup.vmq" << true << false << false << "";
}

// Sets up the folder as the row describes, saves once, and then checks three things: no message
// box, the new setup at the target, and the old bytes in the backup if one is due. The final
// listing rules out anything else.
void TestAppServices::saveMakesBackup()
{
    QFETCH(QString, target);
    QFETCH(bool, createBAKFiles);
    QFETCH(bool, exists);
    QFETCH(bool, olderBackup);
    QFETCH(QString, backup);

    vm::test::CScopedFakeUi ui;
    ServicesFixture f;
    f.settings.CreateBAKFiles = createBAKFiles;
    const QString folder = NewFolder(QStringLiteral("save"));
    // QFileInfo::path() gives "." for a bare name, which makes mkpath do nothing;
    // "my.folder/setup" gives "my.folder", which has to exist before the old file can be written.
    QDir(folder).mkpath(QFileInfo(target).path());
    const QString path = folder + QLatin1Char('/') + target;
    if (exists)
        QVERIFY(WriteBytes(path, kOldContent));
    if (olderBackup)
        QVERIFY(WriteBytes(folder + QLatin1Char('/') + backup, "an older backup"));

    QVERIFY(f.services.WriteSetupFileWithBackup(path, true, false));
    QCOMPARE(ui->Texts(), QStringList());
    QVERIFY(IsSetupFile(path));

    QStringList expected{target};
    if (!backup.isEmpty()) {
        // The backup must hold the content from just before this save. In the "older backup
        // replaced" row, this shows that "an older backup" is gone.
        QCOMPARE(ReadBytes(folder + QLatin1Char('/') + backup), kOldContent);
        expected.append(backup);
    }
    const QString subfolder = QFileInfo(target).path();
    // Entries lists a subfolder as an entry of its own. For "my.folder/setup" the expected list is
    // therefore "my.folder", "my.folder/setup" and "my.folder/setup.BAK".
    if (subfolder != QLatin1String("."))
        expected.append(subfolder);
    expected.sort();
    // An exact comparison, so a temporary file left behind by the save would fail the test too.
    QCOMPARE(Entries(folder), expected);
}

void TestAppServices::saveOverBackupAsks_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
}

// Saving onto a .BAK file leaves no name for a backup, so the services ask first. The return value
// must follow the answer: No leaves the old bytes alone and counts as not saved, Yes writes the
// setup without a backup.
void TestAppServices::saveOverBackupAsks()
{
    QFETCH(bool, yes);

    vm::test::CScopedFakeUi ui;
    // The answer is queued before the save because the box is answered from this list while
    // WriteSetupFileWithBackup is still running.
    ui->answers = {yes ? MsgResult::Yes : MsgResult::No};
    ServicesFixture f;
    const QString folder = NewFolder(QStringLiteral("bak"));
    const QString path = folder + QStringLiteral("/old.BAK");
    QVERIFY(WriteBytes(path, kOldContent));

    QCOMPARE(f.services.WriteSetupFileWithBackup(path, true, false), yes);
    QCOMPARE(ui->shown.size(), 1);
    QCOMPARE(ui->shown[0].text,
             SaveAnywayQuestion(QStringLiteral("Can't create backup file for file with .BAK extension.")));
    QCOMPARE(ui->shown[0].buttons, MsgButtons::YesNo);
    QCOMPARE(ui->shown[0].icon, MsgIcon::Question);
    QCOMPARE(ui->shown[0].helpId, 2157u);
    if (!yes)
        QCOMPARE(ReadBytes(path), kOldContent);
    else
        QVERIFY(IsSetupFile(path));
    // Holds for both answers: neither a backup under another name nor a temporary file may remain.
    QCOMPARE(Entries(folder), QStringList{QStringLiteral("old.BAK")});
}

void TestAppServices::saveOverSameFileAsks()
{
    // The backup name already names the target itself (as names differing in case do on some file
    // systems): deleting "the old backup" would delete the setup.
    vm::test::CScopedFakeUi ui;
    ui->answers = {MsgResult::No};
    ServicesFixture f;
    const QString folder = NewFolder(QStringLiteral("same"));
    const QString path = folder + QStringLiteral("/setup.vmq");
    QVERIFY(WriteBytes(path, kOldContent));
    // The link stands in for a file system that ignores case: both names lead to one file, yet the
    // paths differ as strings, so comparing the names would not notice it.
    QVERIFY(QFile::link(path, folder + QStringLiteral("/setup.BAK")));

    QVERIFY(!f.services.WriteSetupFileWithBackup(path, true, false));
    QCOMPARE(ui->shown.size(), 1);
    QCOMPARE(ui->shown[0].helpId, 2157u);
    // Reads the target itself, which must still hold its bytes after the No.
    QCOMPARE(ReadBytes(path), kOldContent);
    // Asks about the link and not the file it leads to, so a link that was deleted or replaced by
    // a regular file would show up.
    QVERIFY(QFileInfo(folder + QStringLiteral("/setup.BAK")).isSymLink());
}

// A target without write permission must refuse the save with an error and no question. The folder
// stays writable, so renaming a new file over the old one could succeed; the test demands that the
// permission of the file itself counts.
void TestAppServices::readOnlyTargetFails()
{
    vm::test::CScopedFakeUi ui;
    ServicesFixture f;
    const QString folder = NewFolder(QStringLiteral("readonly"));
    const QString path = folder + QStringLiteral("/setup.vmq");
    QVERIFY(WriteBytes(path, kOldContent));
    QVERIFY(QFile::setPermissions(path,
                                  QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));

    QVERIFY(!f.services.WriteSetupFileWithBackup(path, true, false));
    QCOMPARE(ui->shown.size(), 1);
    QCOMPARE(ui->shown[0].text, vm::FileExceptionText(2151, path, vm::FileCause::AccessDenied));
    QCOMPARE(ui->shown[0].buttons, MsgButtons::Ok);
    QCOMPARE(ui->shown[0].icon, MsgIcon::Stop);
    QCOMPARE(ui->shown[0].helpId, 2151u);
    QCOMPARE(ReadBytes(path), kOldContent);
    // No setup.BAK either: a save that is refused leaves no trace in the folder.
    QCOMPARE(Entries(folder), QStringList{QStringLiteral("setup.vmq")});
}

void TestAppServices::failedBackupAsks_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
}

// Makes the backup step fail while the target itself can be written. The user is asked whether to
// save anyway, and the return value must equal the answer, as in saveOverBackupAsks, but with the
// Stop icon and the file error as the reason.
void TestAppServices::failedBackupAsks()
{
    QFETCH(bool, yes);

    vm::test::CScopedFakeUi ui;
    ui->answers = {yes ? MsgResult::Yes : MsgResult::No};
    ServicesFixture f;
    const QString folder = NewFolder(QStringLiteral("badbackup"));
    const QString path = folder + QStringLiteral("/setup.vmq");
    const QString backup = folder + QStringLiteral("/setup.BAK");
    QVERIFY(WriteBytes(path, kOldContent));
    // A folder where the backup should go can be neither deleted nor replaced.
    QVERIFY(QDir(folder).mkdir(QStringLiteral("setup.BAK")));
    // Keeps the folder from being empty, since an empty one could be removed or replaced. Its
    // content is read again at the end to show that nothing was deleted in the attempt.
    QVERIFY(WriteBytes(backup + QStringLiteral("/keep"), "kept"));

    QCOMPARE(f.services.WriteSetupFileWithBackup(path, true, false), yes);
    QCOMPARE(ui->shown.size(), 1);
    QCOMPARE(ui->shown[0].text,
             SaveAnywayQuestion(vm::FileExceptionText(2155, backup, vm::FileCause::AccessDenied)));
    QVERIFY(ui->shown[0].text.startsWith(QStringLiteral("Could not create backup file:\n") + backup));
    QCOMPARE(ui->shown[0].buttons, MsgButtons::YesNo);
    QCOMPARE(ui->shown[0].icon, MsgIcon::Stop);
    QCOMPARE(ui->shown[0].helpId, 2155u);
    if (!yes)
        QCOMPARE(ReadBytes(path), kOldContent);
    else
        QVERIFY(IsSetupFile(path));
    QCOMPARE(ReadBytes(backup + QStringLiteral("/keep")), QByteArray("kept"));
}

void TestAppServices::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<bool>("createBAKFiles");
    QTest::addColumn<bool>("olderBackup");
    QTest::newRow("with backup") << true << false;
    QTest::newRow("with backup, an older one kept") << true << true;
    QTest::newRow("without backup") << false << false;
}

// Lets a save run out of room halfway, using the process's file size limit in place of a full
// disk. The old setup, and an older backup if there is one, must survive byte for byte.
void TestAppServices::failedWriteKeepsOldFile()
{
    QFETCH(bool, createBAKFiles);
    QFETCH(bool, olderBackup);

    vm::test::CScopedFakeUi ui;
    ServicesFixture f;
    f.settings.CreateBAKFiles = createBAKFiles;
    const QString folder = NewFolder(QStringLiteral("midway"));
    const QByteArray olderContent("an older backup");
    if (olderBackup)
        QVERIFY(WriteBytes(folder + QStringLiteral("/setup.BAK"), olderContent));
    const QString path = folder + QStringLiteral("/setup.vmq");
    // The sample goes into a folder of its own, beside and not inside "midway", so that it can't
    // appear in the listing checked at the end. It is saved from the same document to learn the
    // size the real save will need.
    const QString sample = NewFolder(QStringLiteral("midway-sample")) + QStringLiteral("/sample.vmq");
    QVERIFY(f.services.WriteSetupFileWithBackup(sample, true, false));
    const qint64 fullSize = QFileInfo(sample).size();
    // Keeps the halved limit above zero and below the full size: 3 bytes would still give a limit
    // of 1.
    QVERIFY(fullSize > 2);
    // Has to come before the limit is lowered, or the preparation itself could be cut short.
    QVERIFY(WriteBytes(path, kOldContent));

    // The file system takes only half of the new file.
    rlimit old{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write returns an error instead, and the services can report it.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Lowers the soft limit only. The hard limit stays as it was, so the old value can be put back
    // without special rights.
    small.rlim_cur = static_cast<rlim_t>(fullSize / 2);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    // The result is kept and checked after the limit is restored. A failing QVERIFY returns from
    // the test at once and would leave the small limit on for the tests that follow.
    const bool written = f.services.WriteSetupFileWithBackup(path, true, false);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!written);
    QCOMPARE(ui->shown.size(), 1);
    QCOMPARE(ui->shown[0].text, vm::FileExceptionText(IDS_FILE_WRITE_ERROR, path, vm::FileCause::DiskFull));
    QCOMPARE(ReadBytes(path), kOldContent);
    QStringList expected{QStringLiteral("setup.vmq")};
    // A failed save makes no backup: the one from before, if any, stays as it was.
    if (olderBackup) {
        QCOMPARE(ReadBytes(folder + QStringLiteral("/setup.BAK")), olderContent);
        // Prepending keeps the list in the sorted order of Entries.
        expected.prepend(QStringLiteral("setup.BAK"));
    }
    QCOMPARE(Entries(folder), expected);
}

// The parent folder doesn't exist, so the target can't be created. The save must report a write
// error and must not make the "absent" folder on its own, hence the empty listing.
void TestAppServices::saveIntoMissingFolderFails()
{
    vm::test::CScopedFakeUi ui;
    ServicesFixture f;
    const QString folder = NewFolder(QStringLiteral("missing"));
    const QString path = folder + QStringLiteral("/absent/setup.vmq");

    QVERIFY(!f.services.WriteSetupFileWithBackup(path, true, false));
    QCOMPARE(ui->shown.size(), 1);
    QVERIFY(ui->shown[0].text.startsWith(QStringLiteral("Could not write to file:\n") + path +
                                         QLatin1Char('\n')));
    QCOMPARE(ui->shown[0].helpId, 2151u);
    QCOMPARE(Entries(folder), QStringList());
}

// Goes through the three results in turn: a file that can't be opened or is cut off gives
// SETUP_FILE_ERROR with a message, foreign content gives SETUP_FILE_NOT_SETUP without one, and a
// saved setup gives SETUP_FILE_OK. The same desc is used throughout, so a failed attempt must not
// spoil the next.
void TestAppServices::loadFileDescription()
{
    vm::test::CScopedFakeUi ui;
    ServicesFixture f;
    const QString folder = NewFolder(QStringLiteral("describe"));
    CFileDescription desc;

    const QString missing = folder + QStringLiteral("/missing.vmq");
    QCOMPARE(f.services.LoadFileDescription(missing, desc), SETUP_FILE_ERROR);
    QCOMPARE(ui->Texts(), QStringList{QStringLiteral("Could not open file:\n") + missing +
                                      QStringLiteral("\nThe file was not found.")});
    QCOMPARE(ui->shown[0].icon, MsgIcon::Stop);
    QCOMPARE(ui->shown[0].helpId, 2153u);
    // Emptied so that the following checks, which compare the whole list of texts, see the boxes
    // of their own step only.
    ui->shown.clear();

    const QString text = folder + QStringLiteral("/notes.vmq");
    QVERIFY(WriteBytes(text, "just some notes, no setup"));
    QCOMPARE(f.services.LoadFileDescription(text, desc), SETUP_FILE_NOT_SETUP);
    QCOMPARE(ui->Texts(), QStringList());

    const QString cut = vm::test::FixturePath(QStringLiteral("setupfile/truncated-section-header.vmq"));
    QCOMPARE(f.services.LoadFileDescription(cut, desc), SETUP_FILE_ERROR);
    QCOMPARE(ui->Texts(), QStringList{vm::FileExceptionText(2152, cut, vm::FileCause::Unknown)});
    QCOMPARE(ui->shown[0].helpId, 2152u);
    ui->shown.clear();

    const QString saved = folder + QStringLiteral("/saved.vmq");
    QVERIFY(f.services.WriteSetupFileWithBackup(saved, true, false));
    QCOMPARE(f.services.LoadFileDescription(saved, desc), SETUP_FILE_OK);
    QCOMPARE(ui->Texts(), QStringList());
}

// Saves a setup with a recognisable group name, then loads it into a new document twice, once
// replacing and once merging. Both bring the name in; they differ in whether the group counts as
// modified.
void TestAppServices::loadSetupFileReplacesOrMerges()
{
    vm::test::CScopedFakeUi ui;
    ServicesFixture f;
    const QString folder = NewFolder(QStringLiteral("load"));
    const QString path = folder + QStringLiteral("/studio.vmq");
    QVERIFY(f.doc.GetGroup(0)->SetName(QStringLiteral("Studio"), false));
    f.doc.SetAllObjectFlags(OBJF_INCLUDED, true);
    QVERIFY(f.services.WriteSetupFileWithBackup(path, true, false));

    for (const bool bReplace : {true, false}) {
        // A document of its own for each pass. If the merge ran on the one already replaced, the
        // name would be there beforehand and prove nothing.
        CVelmorantDoc other(vm::test::AppState());
        other.CreateDefaultSetup();
        f.services.SetSetupDocument(&other);
        QCOMPARE(f.services.GetSetupDocument(), &other);
        CFileDescription desc;
        QCOMPARE(f.services.LoadFileDescription(path, desc), SETUP_FILE_OK);
        QCOMPARE(f.services.LoadSetupFile(path, desc, bReplace), SETUP_FILE_OK);
        // Names come back padded with blanks to 12 characters: "Studio" has 6, so 6 blanks follow.
        QCOMPARE(other.GetGroup(0)->GetName(), QStringLiteral("Studio      "));
        // A merge brings the file's values in as pending changes.
        QCOMPARE(other.GetGroup(0)->IsModified(), !bReplace);
    }
    QCOMPARE(ui->Texts(), QStringList());

    CVelmorantDoc other(vm::test::AppState());
    other.CreateDefaultSetup();
    // The documents of the loop no longer exist, so the services need a live one before the next
    // load.
    f.services.SetSetupDocument(&other);
    CFileDescription desc;
    const QString missing = folder + QStringLiteral("/gone.vmq");
    QCOMPARE(f.services.LoadSetupFile(missing, desc, true), SETUP_FILE_ERROR);
    QCOMPARE(ui->Texts(), QStringList{vm::FileExceptionText(2153, missing, vm::FileCause::FileNotFound)});
}

// Without a document there is nothing to load into or save from. Both calls must fail, and the
// save must do so before it creates x.vmq.
void TestAppServices::loadWithoutDocument()
{
    vm::test::CScopedFakeUi ui;
    CSettings settings;
    CAppServices services(settings);
    QCOMPARE(services.GetSetupDocument(), nullptr);
    const QString folder = NewFolder(QStringLiteral("nodoc"));
    CFileDescription desc;
    QCOMPARE(services.LoadSetupFile(folder + QStringLiteral("/x.vmq"), desc, true), SETUP_FILE_ERROR);
    QVERIFY(!services.WriteSetupFileWithBackup(folder + QStringLiteral("/x.vmq"), true, false));
    QCOMPARE(Entries(folder), QStringList());
}

void TestAppServices::validationErrorShown()
{
    vm::test::CScopedFakeUi ui;
    CSettings settings;
    CAppServices services(settings);
    CRecordingPoster poster;
    services.SetFrameCommandPoster(&poster);
    // -1 stands for no error yet, because 0 is itself a valid error number, as suppressionBits
    // shows.
    QCOMPARE(services.GetLastErrorNumber(), -1);
    QCOMPARE(services.GetLastValidationError(), QString());

    // Although a beep is allowed by the last argument, none may sound here: an error that isn't
    // suppressed is announced through the posted command instead.
    services.ReportValidationError(5, QStringLiteral("name in use"), true);
    QCOMPARE(poster.posted, QList<unsigned int>{ID_HELP_ERROR_INFORMATION});
    QCOMPARE(services.GetLastErrorNumber(), 5);
    QCOMPARE(services.GetLastValidationError(), QStringLiteral("name in use"));
    QCOMPARE(ui->beeps, 0);

    // Error Information has shown it: the text stays stored, nothing is waiting.
    services.ClearLastError();
    QCOMPARE(services.GetLastValidationError(), QString());
    QCOMPARE(services.GetErrorText(5), QStringLiteral("name in use"));

    // 28 is the highest number accepted. A new report after clearing must post once more and wait
    // again.
    services.ReportValidationError(28, QStringLiteral("no ports"), true);
    QCOMPARE(poster.posted.size(), 2);
    QCOMPARE(services.GetLastValidationError(), QStringLiteral("no ports"));
}

void TestAppServices::suppressedValidationError_data()
{
    QTest::addColumn<bool>("beep");
    QTest::newRow("beep") << true;
    QTest::newRow("quiet") << false;
}

// A suppressed error posts no command and shows no box; it beeps only if the caller asked for it.
// Number and text are kept all the same.
void TestAppServices::suppressedValidationError()
{
    QFETCH(bool, beep);

    vm::test::CScopedFakeUi ui;
    CSettings settings;
    CAppServices services(settings);
    CRecordingPoster poster;
    services.SetFrameCommandPoster(&poster);
    services.SetErrorSuppressed(7, true);

    services.ReportValidationError(7, QStringLiteral("not defined"), beep);
    QCOMPARE(ui->beeps, beep ? 1 : 0);
    QCOMPARE(poster.posted, QList<unsigned int>());
    QCOMPARE(ui->shown.size(), 0);
    // Still waiting: Help/Error Information shows it on demand.
    QCOMPARE(services.GetLastErrorNumber(), 7);
    QCOMPARE(services.GetLastValidationError(), QStringLiteral("not defined"));
}

void TestAppServices::validationErrorOutOfRange()
{
    vm::test::CScopedFakeUi ui;
    CSettings settings;
    CAppServices services(settings);
    CRecordingPoster poster;
    services.SetFrameCommandPoster(&poster);
    // A valid error comes first, so that the ignored reports have something they could wrongly
    // overwrite.
    services.ReportValidationError(3, QStringLiteral("too long"), true);

    // -1 and 29 lie just outside the valid range of 0 to 28, and 1000 lies far beyond it.
    for (const int nError : {-1, 29, 1000}) {
        services.ReportValidationError(nError, QStringLiteral("ignored"), true);
        QCOMPARE(services.GetErrorText(nError), QString());
    }
    // The single post is that of error 3; the three ignored reports add none.
    QCOMPARE(poster.posted.size(), 1);
    QCOMPARE(services.GetLastErrorNumber(), 3);
    QCOMPARE(services.GetLastValidationError(), QStringLiteral("too long"));
    QCOMPARE(ui->beeps, 0);
}

void TestAppServices::validationSinkInstalled()
{
    vm::test::CScopedFakeUi ui;
    CSettings settings;
    {
        // The inner scope ends the life of the services before the sink is read. Their destructor
        // has to withdraw the pointer, or later reports would reach a destroyed object.
        CAppServices services(settings);
        InstallValidationSink(&services);
        CRecordingPoster poster;
        services.SetFrameCommandPoster(&poster);
        ::ReportValidationError(VERR_GROUP_NAME_TOO_LONG);
        // The global function takes just the number; the text is looked up in the string table and
        // must arrive with it.
        QCOMPARE(services.GetLastErrorNumber(), int(VERR_GROUP_NAME_TOO_LONG));
        QCOMPARE(services.GetLastValidationError(), vm::LoadString(IDS_GROUP_NAME_TOO_LONG));
        QCOMPARE(poster.posted.size(), 1);
    }
    // Gone with its owner.
    QCOMPARE(GetValidationSink(), nullptr);
}

void TestAppServices::suppressionBits()
{
    CSettings settings;
    CAppServices services(settings);
    services.SetErrorSuppressed(0, true);
    // Error n is bit n % 8 of byte n / 8. Error 0 gives 01 in the first byte; error 28 is bit 4 of
    // byte 3, which gives 10 there, hence the bytes 01 00 00 10 below.
    services.SetErrorSuppressed(28, true);
    // Numbers outside 0 to 28 must be dropped. 29 would still fit into the four bytes and turn the
    // last one into 30.
    services.SetErrorSuppressed(29, true);
    services.SetErrorSuppressed(-1, true);
    QVERIFY(services.IsErrorSuppressed(0));
    QVERIFY(services.IsErrorSuppressed(28));
    QVERIFY(!services.IsErrorSuppressed(1));
    QVERIFY(!services.IsErrorSuppressed(29));
    QVERIFY(!services.IsErrorSuppressed(-1));
    // The bits are the setting's own, saved with it.
    QCOMPARE(settings.SuppressedErrorsBytes(), vm::test::FromHex("01 00 00 10"));
    // Cleared through the services and read from the settings, which shows that the services keep
    // no copy of their own.
    services.SetErrorSuppressed(0, false);
    QVERIFY(!settings.IsErrorSuppressed(0));
}

void TestAppServices::resolveHostAddress_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("resolved");
    QTest::addColumn<quint32>("address");
    // The first part of the address is the highest byte: 127 is 0x7F and goes on top, 5 ends up in
    // the lowest byte.
    QTest::newRow("dotted") << "127.0.0.5" << true << quint32(0x7F000005);
    // 200 sets the top bit, so a signed step on the way to the number would show here.
    QTest::newRow("dotted, top byte high") << "200.1.2.3" << true << quint32(0xC8010203);
    // Resolved with address 0 means that the exact value isn't fixed; the test then checks the top
    // byte only.
    QTest::newRow("name") << "localhost" << true << quint32(0);
    // The .invalid domain is reserved for names that don't resolve, so no real host can make this
    // row fail.
    QTest::newRow("unknown name") << "nohost.invalid" << false << quint32(0);
    QTest::newRow("empty") << "" << false << quint32(0);
    QTest::newRow("blank inside") << "127.0.0.5 x" << false << quint32(0);
    QTest::newRow("not ASCII") << "h\u00f6st.invalid" << false << quint32(0);
}

void TestAppServices::resolveHostAddress()
{
    QFETCH(QString, host);
    QFETCH(bool, resolved);
    QFETCH(quint32, address);

    // A recognisable start value: on failure the output must keep it, and not be set to 0 for
    // instance.
    std::uint32_t result = 0xDEADBEEF;
    QCOMPARE(CAppServices::ResolveHostAddress(host, result), resolved);
    if (!resolved)
        QCOMPARE(result, 0xDEADBEEFu);
    else if (address != 0)
        QCOMPARE(result, address);
    else
        QCOMPARE(result >> 24, 127u); // a loopback address, whichever the host table names
}

void TestAppServices::formatHostAddress()
{
    QString text = QStringLiteral("unchanged");
    QVERIFY(CAppServices::FormatHostAddress(QStringLiteral("200.1.2.3"), text));
    QCOMPARE(text, QStringLiteral("200.1.2.3"));
    QVERIFY(CAppServices::FormatHostAddress(QStringLiteral("localhost"), text));
    QVERIFY(text.startsWith(QStringLiteral("127.")));
    // Reset because the successful calls have changed the text; the failing call must leave it as
    // it is.
    text = QStringLiteral("unchanged");
    QVERIFY(!CAppServices::FormatHostAddress(QStringLiteral("nohost.invalid"), text));
    QCOMPARE(text, QStringLiteral("unchanged"));
}

// The call is static and needs no services object: it goes through the user interface installed at
// the time, here the fake one, which counts it.
void TestAppServices::pumpForwards()
{
    vm::test::CScopedFakeUi ui;
    CAppServices::PumpWaitingMessages();
    QCOMPARE(ui->pumps, 1);
}

VM_TEST_MAIN(TestAppServices)
#include "tst_appservices.moc"
