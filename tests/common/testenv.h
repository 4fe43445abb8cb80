// Test start-up: every test executable runs with its own settings file and folders.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTest>
#include <span>

namespace vm::test {

// Points the profile at a fresh INI file in a temporary folder, turns on QStandardPaths' test
// mode and names the application. Call before anything reads a setting.
void InitTestEnvironment();

// The temporary folder of this test run (removed at exit).
QString TempDir();

// The path of a file in tests/fixtures.
QString FixturePath(const QString& name);

// "0A 1b ff" or "0a1bff" to bytes; spaces are ignored.
QByteArray FromHex(const char* hex);
QString ToHex(const QByteArray& bytes);

// Between the spans of bytes the program reads and writes and the byte arrays tests compare.
QByteArray Bytes(std::span<const unsigned char> data);
std::span<const unsigned char> Span(const QByteArray& bytes);

} // namespace vm::test

// A QtTest main with the test environment in place (QCoreApplication).
#define VM_TEST_MAIN(TestClass)                                                                              \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        QCoreApplication app(argc, argv);                                                                    \
        vm::test::InitTestEnvironment();                                                                     \
        TestClass tc;                                                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
