// Start-up of the UI tests: a QApplication (run with QT_QPA_PLATFORM=offscreen) with the test
// environment in place, and the home folder moved into the run's temporary folder, so that caches
// such as the written-out help manual never reach the user's files.
#pragma once

#include "common/testenv.h"

#include <QApplication>
#include <QDir>

namespace vm::test {

inline void InitGuiTestEnvironment()
{
    InitTestEnvironment();
    const QString home = QDir(TempDir()).filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(QDir(home).filePath(QStringLiteral(".cache"))));
}

} // namespace vm::test

// A QtTest main for widget tests (QApplication), mirroring VM_TEST_MAIN.
#define VM_GUI_TEST_MAIN(TestClass)                                                                          \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        QApplication app(argc, argv);                                                                        \
        vm::test::InitGuiTestEnvironment();                                                                  \
        TestClass tc;                                                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
