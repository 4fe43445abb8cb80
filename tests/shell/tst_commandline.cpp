// The command line: switches with their values, the file to open, and whether the splash shows.
#include "shell/commandline.h"
#include "shell/splash.h"
#include "ui/support/guitest.h"

#include <QTest>

namespace {

// "name=value" for every switch, in name order, joined with ";".
QString SwitchText(const CCommandLineInfoEx& info)
{
    // An info without switches leaves the list empty, and joining it gives the empty string that
    // rows such as "nothing" expect. With a set to TRUE and b set to x the result is "a=TRUE;b=x".
    QStringList parts;
    for (auto it = info.Switches().cbegin(); it != info.Switches().cend(); ++it)
        parts.append(it.key() + QLatin1Char('=') + it.value());
    return parts.join(QLatin1Char(';'));
}

// A new info object is filled for each call, so no switch or file name carries over from one row
// to the next.
CCommandLineInfoEx Parse(const QStringList& words)
{
    CCommandLineInfoEx info;
    ParseCommandLine(info, words);
    return info;
}

} // namespace

// Qt Test runs parse() once for each row of parse_data(), so a new case of the grammar needs only
// a new row. The last test calls the splash check with explicit flags, which the table does not
// cover.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void splashWithoutTheCommandLine();
};

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("switches");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("splash");

    // The enumerators become plain int because the "command" column is declared as int, and a
    // row's values must match the column types exactly.
    const int kNew = CCommandLineInfo::FileNew;
    const int kOpen = CCommandLineInfo::FileOpen;
    const int kDde = CCommandLineInfo::FileDDE;

    QTest::newRow("nothing") << QStringList{} << ""
                             << "" << kNew << true;
    // A switch followed by another switch keeps the value TRUE. The x counts twice, as the value
    // of b and as the file, which is why the command is FileOpen.
    QTest::newRow("a, b, x") << QStringList{"-a", "-b", "x"} << "a=TRUE;b=x"
                             << "x" << kOpen << true;
    // Only the word directly after a switch becomes its value, and the first plain word stays the
    // file: y changes neither.
    QTest::newRow("second word is no value") << QStringList{"-a", "x", "y"} << "a=x"
                                             << "x" << kOpen << true;
    // One dash and two dashes name the same switch. The second a has no word after it, so its
    // value goes from x back to TRUE, while the file found earlier stays.
    QTest::newRow("repeated switch starts again") << QStringList{"-a", "x", "--a"} << "a=TRUE"
                                                  << "x" << kOpen << true;
    QTest::newRow("-nologo") << QStringList{"-nologo"} << "nologo=TRUE"
                             << "" << kNew << false;
    QTest::newRow("--nologo") << QStringList{"--nologo"} << "nologo=TRUE"
                              << "" << kNew << false;
    // A switch the program knows takes no value: the word after it is the file to open.
    QTest::newRow("-nologo file") << QStringList{"-nologo", "studio.vmq"} << "nologo=TRUE"
                                  << "studio.vmq" << kOpen << false;
    QTest::newRow("file -nologo") << QStringList{"studio.vmq", "-nologo"} << "nologo=TRUE"
                                  << "studio.vmq" << kOpen << false;
    // Names are stored as typed and compared by case here, so NOLOGO takes x as its value and the
    // splash still shows.
    QTest::newRow("NOLOGO is another switch") << QStringList{"-NOLOGO", "x"} << "NOLOGO=x"
                                              << "x" << kOpen << true;
    QTest::newRow("/nologo is a path") << QStringList{"/nologo"} << ""
                                       << "/nologo" << kOpen << true;
    // After the double dash even a word that begins with a dash is the file, so this one does not
    // hide the splash.
    QTest::newRow("-- ends the switches") << QStringList{"--", "-nologo"} << ""
                                          << "-nologo" << kOpen << true;
    QTest::newRow("lone dash is a word") << QStringList{"-nologo", "-"} << "nologo=TRUE"
                                         << "-" << kOpen << false;
    // Embedding and automation hide the splash in the spellings tried here, unlike nologo and dde,
    // which count in lower case only.
    QTest::newRow("Embedding") << QStringList{"-Embedding"} << "Embedding=TRUE"
                               << "" << kNew << false;
    QTest::newRow("embedding") << QStringList{"--embedding", "studio.vmq"} << "embedding=TRUE"
                               << "studio.vmq" << kOpen << false;
    QTest::newRow("AUTOMATION") << QStringList{"-AUTOMATION"} << "AUTOMATION=TRUE"
                                << "" << kNew << false;
    // The file name is stored as usual, but the command becomes FileDDE instead of FileOpen.
    QTest::newRow("dde") << QStringList{"-dde", "studio.vmq"} << "dde=TRUE"
                         << "studio.vmq" << kDde << false;
    QTest::newRow("DDE is another switch") << QStringList{"-DDE"} << "DDE=TRUE"
                                           << "" << kNew << true;
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, words);
    QFETCH(QString, switches);
    QFETCH(QString, file);
    QFETCH(int, command);
    QFETCH(bool, splash);

    const CCommandLineInfoEx info = Parse(words);
    QCOMPARE(SwitchText(info), switches);
    QCOMPARE(info.m_strFileName, file);
    QCOMPARE(static_cast<int>(info.m_nShellCommand), command);
    QCOMPARE(CSplash::IsWanted(info), splash);
}

void TestCommandLine::splashWithoutTheCommandLine()
{
    // The extra bit is added to the default flags, so the only difference from the check in
    // parse() is that -nologo no longer counts.
    constexpr quint16 kIgnore = CSplash::kDefaultFlags | CSplashWnd::kIgnoreCommandLine;
    QVERIFY(CSplash::IsWanted(Parse({"-nologo"}), kIgnore));
    // Whether a user is in control counts even then.
    QVERIFY(!CSplash::IsWanted(Parse({"-dde"}), kIgnore));
    QVERIFY(!CSplash::IsWanted(Parse({"-Automation"}), kIgnore));
}

VM_GUI_TEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
