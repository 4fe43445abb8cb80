/*
 * Checks the setup file format end to end: a CVelmorantDoc is written to bytes, the bytes are
 * described and read back, and the outcome is compared with golden fixtures, with an earlier
 * fingerprint of the setup or with single expected values. Save and Load run the writer and the
 * two-pass reader over memory buffers, while other tests use real files, a device that fails at a
 * set point or a process file size limit. The configuration, the settings and the app state are
 * globals shared by the tests and the documents, so init resets them before each test row. Where a
 * test picks its own sizes, it does so before it builds the default setup.
 */
#include "common/fakeuiservices.h"
#include "common/testenv.h"
#include "model/filesigtable.h"
#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "model/setupfile.h"
#include "model/velmorantdoc.h"
#include "model/versioninfo.h"
#include "platform/appstate.h"
#include "platform/bytes.h"
#include "platform/fileerror.h"
#include "platform/settings.h"
#include "platform/stringtable.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <vm_version.h>

using DocCheck = std::function<void(CVelmorantDoc&, const CFileDescription&)>;
// Test data columns hold their values as QVariant, so Qt's meta type system has to know the
// function type before addColumn<DocCheck> and QFETCH can carry it. The macro must stand at global
// scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(DocCheck)

namespace {

// Serves as the path to report while the data itself sits in a buffer or a fake device;
// failedReadLeavesSetup expects it in the message text.
const QString kMemPath = QStringLiteral("memory.vmq");

// The sizes go into the global configuration and not into a document, so they hold for the
// documents of the whole test row. The arguments are narrowed to 16 bits and must lie between 0
// and 65535.
void SetSizes(int nTrunks, int nIntercoms, int nGroups)
{
    CKeyvaroConfig& config = theKeyvaroConfig();
    config.SetNumTrunks(static_cast<std::uint16_t>(nTrunks));
    config.SetNumIntercoms(static_cast<std::uint16_t>(nIntercoms));
    config.SetNumGroups(static_cast<std::uint16_t>(nGroups));
}

// A file that cannot be opened gives the same empty array as an empty file; a caller that must
// notice a missing fixture checks for that first, as goldenSaves does.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Fixture(const char* name)
{
    return ReadFile(vm::test::FixturePath(QStringLiteral("setupfile/") + QLatin1String(name)));
}

// Returns whatever bytes reached the buffer, even when the writer failed, so a caller that cares
// about the outcome passes pResult. With bClear set, a successful save also drops the modified
// marks, which writeFailure checks through the writer directly.
QByteArray Save(CVelmorantDoc& doc, bool bPartial, SetupFileResult* pResult = nullptr, bool bClear = false)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    const SetupFileResult result = WriteSetupFile(buf, doc, kMemPath, bPartial, bClear);
    if (pResult)
        *pResult = result;
    return buf.data();
}

// Describes and then reads the bytes, as the file services do; desc gets the description.
SetupFileResult Load(const QByteArray& bytes, CVelmorantDoc& doc, bool bOpen, const QString& path = kMemPath,
                     CFileDescription* pDesc = nullptr, SetupFileResult* pDescResult = nullptr)
{
    // QBuffer needs a non-const array, hence the copy of the const input. It is declared before
    // buf because the buffer keeps a pointer to it.
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    CFileDescription local;
    CFileDescription& desc = pDesc ? *pDesc : local;
    // The description comes first because ReadSetupFile takes it as input. A failure here does not
    // stop the second pass: the function returns what ReadSetupFile says, and the first result is
    // seen only through pDescResult. Nothing seeks back in between, so ReadSetupFile has to find
    // its own place in the device.
    const SetupFileResult described = ReadSetupFileDescription(buf, desc);
    if (pDescResult)
        *pDescResult = described;
    return ReadSetupFile(buf, desc, doc, path, bOpen, false);
}

// Everything a read could change: sizes, records, flags, type words, alphas, names, partial flag.
QByteArray Fingerprint(CVelmorantDoc& doc)
{
    // Two fingerprints are equal only if each part is equal, and separators keep neighbouring
    // numbers apart: without them, sizes 1 and 12 would read the same as 11 and 2.
    QByteArray out;
    const CKeyvaroConfig& config = theKeyvaroConfig();
    out += QByteArray::number(config.GetNumTrunks()) + '/' + QByteArray::number(config.GetNumIntercoms()) +
           '/' + QByteArray::number(config.GetNumGroups()) + '/' + QByteArray::number(config.GetFlags()) +
           '/' + QByteArray::number(config.GetCapabilities()) + '|';
    // One 32-byte buffer serves each record size used below. The lambda hands WriteRecord just the
    // first size bytes and copies them out before the next call, so size must not exceed 32.
    std::array<unsigned char, 32> rec{};
    const auto add = [&](CKYObject* obj, std::size_t size) {
        obj->WriteRecord(std::span<unsigned char>(rec).first(size), false);
        out += QByteArray(reinterpret_cast<const char*>(rec.data()), static_cast<qsizetype>(size));
    };
    // The kinds and indexes run in a fixed order, so equal setups give equal bytes. Intercoms and
    // groups are recorded at a second size as well, and the eight type words of an intercom are
    // added on their own, which makes a changed alpha mark visible.
    for (int kind : {OBJ_TRUNK, OBJ_OPTIONS, OBJ_INTERCOM, OBJ_GROUP}) {
        for (int i = 0; i < doc.GetObjectCount(kind); ++i) {
            CKYObject* obj = doc.FindObject(CObjSpec(kind, i, FLD_OBJECT));
            out += QByteArray::number(obj->GetFlags()) + ':';
            add(obj, 32);
            if (kind == OBJ_INTERCOM) {
                add(obj, 16);
                for (int type = 0; type < 8; ++type)
                    out += QByteArray::number(static_cast<CIntercom*>(obj)->GetTypeFlags(type)) + ',';
            }
            if (kind == OBJ_GROUP)
                add(obj, 24);
        }
    }
    for (const auto& [key, alpha] : doc.GetAlphaMap())
        out += QByteArray::number(key) + '=' + alpha.GetName().toUtf8() + ';';
    for (const QByteArray& name : doc.GetFileSignatureNames())
        out += name + ';';
    out += doc.IsPartialFile() ? "P" : "F";
    return out;
}

// The sample setup that tests/fixtures/setupfile/make_fixtures.py writes as golden files.
void BuildSample(CVelmorantDoc& doc)
{
    // The sizes must be in place before the default setup is built: trunk 11, intercom 3 and group
    // 2, which are filled in below, are the last of 12, 4 and 3.
    SetSizes(12, 4, 3);
    doc.CreateDefaultSetup();
    CTrunk* t0 = doc.GetTrunk(0);
    t0->SetEnd(true, CAssign(0, 0, 5), false);
    t0->SetEnd(false, CAssign(1, 1, 2), false);
    t0->SetCascadable(1);
    doc.GetTrunk(3)->SetFixed(1);
    doc.GetTrunk(3)->SetFixedAssignment(true, CAssign(2, 2, 7), false);
    doc.GetTrunk(11)->SetEnd(true, CAssign(3, 7, 998), false);
    CIntercom* i0 = doc.GetIntercom(0);
    // An intercom keeps a separate name for each of these sizes. The one of size 16 reads back as
    // eight characters, so the six-character name set last returns with two blanks at its end, as
    // the merge in roundTrip expects.
    i0->SetName(4, QStringLiteral("AB"), false);
    i0->SetName(6, QStringLiteral("ABCDEF"), false);
    i0->SetName(8, QStringLiteral("Studio 1"), false);
    i0->SetName(16, QStringLiteral("St\u00fcdio"), false);
    i0->SetBaudRate(2);
    i0->SetComPort(5);
    CIntercom* i3 = doc.GetIntercom(3);
    i3->SetName(4, QStringLiteral("ZZZZ"), false);
    i3->SetBaudRate(-1);
    i3->SetComPort(-1);
    doc.GetGroup(2)->SetName(QStringLiteral("News"), false);
    doc.GetGroup(2)->SetMembers(5);
    COptions* opt = doc.GetOptions();
    opt->SetAllocationTimeout(3);
    opt->SetAutoClearAllocations(1);
    opt->SetWaitForTalkKeyMode(1);
    // The alphas go in from the highest key to the lowest, while a saved file holds them in
    // ascending order. Intercom 3, type 7, index 998 is the top corner of this setup, since the
    // tests use types 0 to 7 and indexes 0 to 998. The omega lies outside Latin-1, so it shows
    // whether wide text survives.
    doc.SetAlpha(CAssign(3, 7, 998), QStringLiteral("LAST"));
    doc.SetAlpha(CAssign(1, 2, 10), QStringLiteral("IFB \u03a9"));
    doc.SetAlpha(CAssign(0, 0, 0), QStringLiteral("MIC1"));
}

void MarkSamplePartial(CVelmorantDoc& doc)
{
    // Clearing comes first, so that the marks set below are the whole selection, whatever the
    // document held before.
    doc.SetAllObjectFlags(OBJF_INCLUDED, false);
    doc.GetTrunk(3)->SetFlags(OBJF_INCLUDED, true);
    doc.GetIntercom(0)->SetFlags(OBJF_INCLUDED, true);
    doc.GetGroup(2)->SetFlags(OBJF_INCLUDED, true);
    // Alpha marks are kept per intercom and type, apart from the mark of the intercom itself:
    // intercom 3 is not included, yet its IFBSL alpha is saved. Together with the PP alpha of
    // intercom 0 that makes two of the three sample alphas, the number that the description test
    // expects.
    doc.GetIntercom(0)->SetTypeFlag(ASSIGN_PP, OBJF_INCLUDED, true);
    doc.GetIntercom(3)->SetTypeFlag(ASSIGN_IFBSL, OBJF_INCLUDED, true);
}

// The offset of the first byte where two byte arrays differ, or -1.
qsizetype FirstDifference(const QByteArray& a, const QByteArray& b)
{
    // If one array is the beginning of the other, the result is the shorter length: 10 and 12
    // bytes that agree in the first 10 give 10, not -1. Comparing the result with -1 therefore
    // covers the sizes too.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i])
            return i;
    return a.size() == b.size() ? -1 : n;
}

// The keys of the alphas that the intercoms list, in intercom, type and list order.
QList<std::uint32_t> ListedKeys(const CVelmorantDoc& doc)
{
    // Goes through the lists of the intercoms instead of the document's alpha map, because a list
    // could hold a key twice or out of order where a lookup by key would still succeed.
    QList<std::uint32_t> keys;
    for (int ic = 0; ic < doc.GetObjectCount(OBJ_INTERCOM); ++ic)
        for (int type = 0; type < CAssign::NUM_TYPES; ++type)
            for (const CAlpha* pAlpha : doc.GetIntercom(ic)->GetAlphas(type))
                keys.append(pAlpha->GetKey().GetKey());
    return keys;
}

// The keys of the alpha records of one section of a file, in file order.
QList<std::uint32_t> AlphaKeysOfSection(const QByteArray& file, std::uint16_t id)
{
    QList<std::uint32_t> keys;
    const auto* p = reinterpret_cast<const unsigned char*>(file.constData());
    // After the file header come sections, each made of a section header, a presence bitmap and
    // the records. The big-endian words at offsets 4, 6 and 8 of the section header are its id,
    // its slot count and its record size.
    qsizetype pos = SETUP_FILE_HEADER_SIZE;
    // Expects a complete, well-formed file, such as one that Save has just produced: the size is
    // checked for the section header only, not for the bitmap and records that follow it.
    while (pos + SECTION_HEADER_SIZE <= file.size()) {
        const std::uint16_t sid = vm::GetU16BE(p + pos + 4);
        const std::uint16_t n = vm::GetU16BE(p + pos + 6);
        const std::uint16_t r = vm::GetU16BE(p + pos + 8);
        pos += SECTION_HEADER_SIZE;
        // One bit per slot, rounded up to whole bytes, lowest bit first: 12 slots take 2 bytes,
        // and slot 9 is bit 1 of the second byte.
        const qsizetype bitmap = (n + 7) / 8;
        int present = 0;
        for (unsigned i = 0; i < n; ++i)
            present += (p[pos + i / 8] >> (i % 8)) & 1;
        pos += bitmap;
        // Records exist for the set bits alone and follow each other without gaps, so the loop
        // counts present records, not slots. An alpha record begins with its four-byte key.
        if (sid == id)
            for (int i = 0; i < present; ++i)
                keys.append(vm::GetU32BE(p + pos + qsizetype{i} * r));
        // Sections with other ids are stepped over in the same way. The product is formed as
        // qsizetype because a 16-bit count times a 16-bit size can exceed an int.
        pos += qsizetype{present} * r;
    }
    return keys;
}

// Where the records of the section id end in a file; -1 when the file has no such section.
qsizetype SectionEnd(const QByteArray& file, std::uint16_t id)
{
    // Walks the same layout as AlphaKeysOfSection and stops at the first section with the id. The
    // offset returned is one past the last record, so taking a few bytes off it lands inside that
    // record, provided the section holds one.
    const auto* p = reinterpret_cast<const unsigned char*>(file.constData());
    qsizetype pos = SETUP_FILE_HEADER_SIZE;
    while (pos + SECTION_HEADER_SIZE <= file.size()) {
        const std::uint16_t sid = vm::GetU16BE(p + pos + 4);
        const std::uint16_t n = vm::GetU16BE(p + pos + 6);
        const std::uint16_t r = vm::GetU16BE(p + pos + 8);
        pos += SECTION_HEADER_SIZE;
        int present = 0;
        for (unsigned i = 0; i < n; ++i)
            present += (p[pos + i / 8] >> (i % 8)) & 1;
        pos += (n + 7) / 8 + qsizetype{present} * r;
        if (sid == id)
            return pos;
    }
    return -1;
}

// Accepts limit bytes, then every write fails.
class CFailingDevice final : public QIODevice
{
public:
    // The device opens itself, since a QIODevice takes no writes before it is open; a test can
    // hand it straight to WriteSetupFile.
    explicit CFailingDevice(qint64 limit) : m_limit(limit) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 len) override
    {
        // The limit is checked for each write as a whole: with 256 bytes taken and a limit of 300,
        // a write of 100 bytes returns -1, none of it counts and m_written stays 256.
        if (m_written + len > m_limit)
            return -1;
        m_written += len;
        return len;
    }

private:
    qint64 m_limit;
    qint64 m_written = 0;
};

} // namespace

// QTest calls the private slots in the order of their declaration. A slot ending in _data fills
// the table for the test of the same name, which then runs once per row; initTestCase, init and
// cleanupTestCase are hooks that QTest knows by name.
class TestSetupFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void header_data();
    void header();
    void goldenSaves_data();
    void goldenSaves();
    void roundTrip_data();
    void roundTrip();
    void badFiles_data();
    void badFiles();
    void failedReadLeavesSetup_data();
    void failedReadLeavesSetup();
    void openTakesOnlyCounts();
    void readMarks();
    void description();
    void skipAndScan();
    void alphasAscendingAndBeyondVisible();
    void alphaCountLimit();
    void writeFailure_data();
    void writeFailure();
    void saveFileCommit();
    void diskFullDuringSave_data();
    void diskFullDuringSave();
    void versionInfo();
    void fileSigTable();
};

// The product version and the build date are part of the header text, so both are pinned here;
// otherwise no saved file could match its golden fixture byte for byte.
void TestSetupFile::initTestCase()
{
    CVersionInfo::SetOverride(QStringLiteral("ProductVersion"), QStringLiteral("9.8.7"));
    CVersionInfo::SetOverride(QString::fromLatin1(CVersionInfo::BUILD_DATE), QStringLiteral("Jul  4 2026"));
}

// Runs before every row and not just every test, so sizes, settings or a mode left behind by one
// row cannot reach the next. It also means a test has to set its own sizes and alpha setting each
// time.
void TestSetupFile::init()
{
    theKeyvaroConfig() = CKeyvaroConfig();
    theSettings() = CSettings();
    theAppState().SetMode(MODE_FILE);
}

void TestSetupFile::cleanupTestCase()
{
    CVersionInfo::ClearOverrides();
}

void TestSetupFile::header_data()
{
    QTest::addColumn<bool>("partial");
    QTest::addColumn<QByteArray>("golden");
    QTest::newRow("whole") << false << Fixture("golden-sample-full.vmq");
    QTest::newRow("partial") << true << Fixture("golden-sample-partial.vmq");
}

void TestSetupFile::header()
{
    QFETCH(bool, partial);
    QFETCH(QByteArray, golden);
    // The header is built from the pinned version texts, so it can be compared with the first
    // bytes of a golden file.
    const QByteArray h = MakeSetupFileHeader(partial);
    QCOMPARE(h, golden.left(SETUP_FILE_HEADER_SIZE));
    const QByteArray text = "Velmorant setup file\r\nCreated with 9.8.7\r\nBuild Date:  Jul  4 2026\r\n";
    // The text takes 22 + 20 + 26 = 68 bytes with its line ends, so the 0x1A byte stands at offset
    // 68 and the six marker bytes at 69 to 74. The last six bytes, from offset 250, tell a partial
    // file from a whole one and bring the header to 256 bytes.
    QCOMPARE(h.at(text.size()), '\x1A');
    QCOMPARE(h.mid(text.size() + 1, 6), QByteArray("ZDRZDR"));
    QCOMPARE(h.mid(250), QByteArray(partial ? "-P-EOH" : "-F-EOH"));

    QByteArray copy = golden;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    QString readText;
    // Starts with the opposite of the expected value, so a reader that left it untouched would
    // fail the comparison below.
    bool bPartial = !partial;
    QCOMPARE(ReadSetupFileHeader(buf, &readText, &bPartial), SETUP_FILE_OK);
    QCOMPARE(readText, QString::fromLatin1(text));
    QCOMPARE(bPartial, partial);
    // The reader must stop exactly behind the header, because the first section header is read
    // from that position.
    QCOMPARE(buf.pos(), SETUP_FILE_HEADER_SIZE);
}

void TestSetupFile::goldenSaves_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("partial");
    QTest::addColumn<QByteArray>("golden");
    // The part of the setup name before the dash picks the document and the part after it the
    // marks. The name default-none matches no marking step, so that row makes a whole save of a
    // setup in which the test has marked nothing.
    QTest::newRow("default setup, whole save")
        << "default-all" << false << Fixture("golden-default-full.vmq");
    QTest::newRow("nothing marked") << "default-none" << false << Fixture("golden-nothing.vmq");
    QTest::newRow("sample, whole save") << "sample-all" << false << Fixture("golden-sample-full.vmq");
    QTest::newRow("sample, partial save") << "sample-partial" << true << Fixture("golden-sample-partial.vmq");
}

void TestSetupFile::goldenSaves()
{
    QFETCH(QString, setup);
    QFETCH(bool, partial);
    QFETCH(QByteArray, golden);
    // Fixture gives an empty array for a missing file; this stops the test there instead of at a
    // confusing size mismatch.
    QVERIFY(!golden.isEmpty());
    vm::test::CScopedFakeUi ui;
    CVelmorantDoc doc;
    theSettings().IncludeAlphasInSetupFiles = true;
    if (setup.startsWith(QLatin1String("sample")))
        BuildSample(doc);
    else
        doc.CreateDefaultSetup();
    if (setup.endsWith(QLatin1String("-all")))
        doc.SetAllObjectFlags(OBJF_INCLUDED, true);
    if (setup == QLatin1String("sample-partial"))
        MarkSamplePartial(doc);

    // Attached after the setup is built, so the single signal expected below comes from the save
    // and not from the preparation.
    QSignalSpy spy(&doc, &CVelmorantDoc::UpdateAllViews);
    SetupFileResult result = SETUP_FILE_ERROR;
    const QByteArray saved = Save(doc, partial, &result);
    QCOMPARE(result, SETUP_FILE_OK);
    QCOMPARE(saved.size(), golden.size());
    // Reports the offset of the first differing byte on failure, which is easier to trace to a
    // section than a dump of both files.
    QCOMPARE(FirstDifference(saved, golden), qsizetype{-1});
    QCOMPARE(doc.IsPartialFile(), partial);
    // All nine signatures are recorded on each save, even when nothing is marked. Position 5 is
    // the section id of the signatures themselves, and the 15-character name is padded to 32
    // bytes.
    QCOMPARE(doc.GetFileSignatureNames().size(), 9);
    QCOMPARE(doc.GetFileSignatureNames().at(5), QByteArray("File Signatures").leftJustified(32, ' '));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(1).toInt(), HINT_REFRESH);
    QVERIFY(ui->shown.isEmpty());
}

void TestSetupFile::roundTrip_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("whole save") << "whole";
    QTest::newRow("partial save") << "partial";
    QTest::newRow("merge into a smaller setup") << "merge";
}

void TestSetupFile::roundTrip()
{
    QFETCH(QString, kind);
    vm::test::CScopedFakeUi ui;
    theSettings().IncludeAlphasInSetupFiles = true;
    const bool bPartial = kind == QLatin1String("partial");

    CVelmorantDoc source;
    BuildSample(source);
    if (bPartial)
        MarkSamplePartial(source);
    else
        source.SetAllObjectFlags(OBJF_INCLUDED, true);
    QByteArray first = Save(source, bPartial);

    // The sizes are global, so shrinking them here also governs the document called loaded further
    // down; source is not used again after its save.
    if (kind == QLatin1String("merge")) {
        // Merge the sample into 8 trunks, 2 intercoms and 2 groups; its own save starts the trip.
        SetSizes(8, 2, 2);
        CVelmorantDoc smaller;
        smaller.CreateDefaultSetup();
        QCOMPARE(Load(first, smaller, false), SETUP_FILE_OK);
        QCOMPARE(theKeyvaroConfig().GetNumTrunks(), 8);
        QCOMPARE(smaller.GetTrunk(3)->GetFixedAssignment(true), CAssign(2, 2, 7));
        QCOMPARE(smaller.GetIntercom(0)->GetName(16), QStringLiteral("St\u00fcdio  "));
        // The IFBSL alpha of intercom 3 has no intercom here.
        QCOMPARE(smaller.GetAlphaCount(), 2);
        smaller.SetAllObjectFlags(OBJF_INCLUDED, true);
        // From here on the merged setup is the reference, since a save of it cannot equal the
        // larger sample file.
        first = Save(smaller, false);
    }

    CVelmorantDoc loaded;
    loaded.CreateDefaultSetup();
    QCOMPARE(Load(first, loaded, true), SETUP_FILE_OK);
    QCOMPARE(loaded.IsPartialFile(), bPartial);
    // Reading a whole file clears the include marks, so they must be set again or the second save
    // would lack the objects. After a partial file they are left alone: the marks restored by the
    // read are what the second save depends on.
    if (!bPartial)
        loaded.SetAllObjectFlags(OBJF_INCLUDED, true);
    const QByteArray second = Save(loaded, bPartial);
    QCOMPARE(FirstDifference(first, second), qsizetype{-1});
    QVERIFY(ui->shown.isEmpty());
}

void TestSetupFile::badFiles_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("result");
    QTest::addColumn<DocCheck>("check");

    // The numbers in the result column are SetupFileResult values: 1 for files that load, 2 for
    // files that are cut short and 5 for one that is no setup file. Files that load are merged,
    // not opened, so the document keeps its 12 trunks, 4 intercoms and 3 groups.
    const DocCheck none = [](CVelmorantDoc&, const CFileDescription&) {};
    // The checks below capture this helper by value. They run later, in badFiles, when the locals
    // of this function are gone, so a capture by reference would dangle.
    const auto name4 = [](CVelmorantDoc& doc, int i) { return doc.GetIntercom(i)->GetName(4); };

    QTest::newRow("unknown section id")
        << "unknown-section.vmq" << false << 1 << DocCheck([=](CVelmorantDoc& doc, const CFileDescription&) {
               QCOMPARE(doc.GetTrunk(2)->GetEnd(true), CAssign(1, 0, 1));
               QCOMPARE(name4(doc, 1), QStringLiteral("UNKN"));
           });
    // A trunk section with this record size is passed over and leaves no trace in the description,
    // while the intercom name that loads shows that reading went on at the right place.
    QTest::newRow("record size 16") << "recsize-16.vmq" << false << 1
                                    << DocCheck([=](CVelmorantDoc& doc, const CFileDescription& desc) {
                                           QVERIFY(doc.GetTrunk(0)->GetEnd(true).IsNone());
                                           QVERIFY(!doc.GetTrunk(0)->HasFlags(OBJF_INCLUDED));
                                           QCOMPARE(desc.Trunks.GetSize(), 0u);
                                           QCOMPARE(name4(doc, 0), QStringLiteral("R16 "));
                                       });
    QTest::newRow("record size 65535")
        << "recsize-65535.vmq" << false << 1 << DocCheck([=](CVelmorantDoc& doc, const CFileDescription&) {
               QVERIFY(doc.GetTrunk(1)->GetEnd(true).IsNone());
               QCOMPARE(name4(doc, 0), QStringLiteral("BIG "));
           });
    // The trunks load although their records are longer than usual. Trunk 5 proves that the reader
    // steps by the 40 bytes given in the file, since a shorter step would take its data from
    // inside the record of trunk 4.
    QTest::newRow("record size 40") << "recsize-40.vmq" << false << 1
                                    << DocCheck([=](CVelmorantDoc& doc, const CFileDescription&) {
                                           QCOMPARE(doc.GetTrunk(4)->GetEnd(true), CAssign(2, 1, 9));
                                           QCOMPARE(doc.GetTrunk(4)->GetFixed(), 1);
                                           QCOMPARE(doc.GetTrunk(5)->GetEnd(false), CAssign(3, 0, 0));
                                           QCOMPARE(name4(doc, 0), QStringLiteral("R40 "));
                                       });
    // Intercoms and groups may appear both in a plain and in a wide section, but the description
    // has one count and one bitmap for each kind. Group 4 is described although the document with
    // its 3 groups has no place for it.
    QTest::newRow("twin sections disagree")
        << "twins-disagree.vmq" << false << 1
        << DocCheck([=](CVelmorantDoc& doc, const CFileDescription& desc) {
               QCOMPARE(desc.GetNumIntercoms(), 4);
               QCOMPARE(desc.Intercoms.CountSet(), 4u);
               QCOMPARE(desc.GetNumGroups(), 5);
               QCOMPARE(desc.Groups.GetSize(), 5u);
               QVERIFY(desc.Groups.GetBit(1) && desc.Groups.GetBit(4));
               QCOMPARE(name4(doc, 3), QStringLiteral("IC3 "));
               QCOMPARE(doc.GetIntercom(1)->GetName(16), QStringLiteral("Wide1   "));
               QCOMPARE(doc.GetIntercom(2)->GetName(16), QStringLiteral("        "));
               QCOMPARE(doc.GetGroup(1)->GetName(), QStringLiteral("WideGroup   "));
               QCOMPARE(doc.GetGroup(1)->GetMembers(), 3u);
           });
    QTest::newRow("cut inside a record") << "truncated-records.vmq" << false << 2 << none;
    QTest::newRow("cut inside a record, open") << "truncated-records.vmq" << true << 2 << none;
    QTest::newRow("cut inside a bitmap") << "truncated-bitmap.vmq" << true << 2 << none;
    QTest::newRow("cut inside the header") << "truncated-header.vmq" << true << 2 << none;
    QTest::newRow("cut inside a section header") << "truncated-section-header.vmq" << false << 2 << none;
    QTest::newRow("skipped records past the end") << "skip-past-end.vmq" << false << 2 << none;
    QTest::newRow("not a setup file") << "bad-signature.vmq" << true << 5 << none;
    QTest::newRow("alpha keys out of range")
        << "alpha-types.vmq" << false << 1 << DocCheck([](CVelmorantDoc& doc, const CFileDescription&) {
               QCOMPARE(doc.GetAlphaCount(), 2);
               QCOMPARE(doc.GetAlpha(CAssign(0, 0, 1).GetKey())->GetName(), QStringLiteral("K0      "));
               QCOMPARE(doc.GetAlpha(CAssign(3, 7, 998).GetKey())->GetName(), QStringLiteral("K7      "));
               QVERIFY(doc.IsAlphaCategoryIncluded(3, ASSIGN_IFBSL) == false); // whole file: marks cleared
           });
    // A count of 3, say, needs one bitmap byte and leaves 5 bits over. If these counted as
    // records, the reader would skip too far; the group name loaded from a later section shows
    // that it did not.
    QTest::newRow("bitmap bits beyond the count")
        << "bitmap-beyond-n.vmq" << false << 1 << DocCheck([=](CVelmorantDoc& doc, const CFileDescription&) {
               QCOMPARE(name4(doc, 2), QStringLiteral("BM2 "));
               QCOMPARE(name4(doc, 3), QStringLiteral("    "));
               QCOMPARE(doc.GetGroup(1)->GetName(), QStringLiteral("After       "));
           });
    // Trunk 11 is the last one that fits. The intercom name shows that the records of the other 28
    // slots were passed over correctly.
    QTest::newRow("40 trunks into 12")
        << "trunks-40.vmq" << false << 1 << DocCheck([=](CVelmorantDoc& doc, const CFileDescription& desc) {
               QCOMPARE(desc.GetNumTrunks(), 40);
               QCOMPARE(doc.GetObjectCount(OBJ_TRUNK), 12);
               QCOMPARE(doc.GetTrunk(11)->GetEnd(true), CAssign(0, 0, 11));
               QCOMPARE(name4(doc, 2), QStringLiteral("T40 "));
           });
    // Looking alphas up by key would hide a repeated or misplaced entry, so the intercom lists are
    // compared as well: each key once, in ascending order.
    QTest::newRow("alphas out of order and repeated")
        << "alpha-order.vmq" << false << 1 << DocCheck([](CVelmorantDoc& doc, const CFileDescription&) {
               QCOMPARE(doc.GetAlphaCount(), 2);
               QCOMPARE(doc.GetAlpha(CAssign(0, 0, 2).GetKey())->GetName(), QStringLiteral("FIRST   "));
               QCOMPARE(doc.GetAlpha(CAssign(2, 0, 5).GetKey())->GetName(), QStringLiteral("LATER   "));
               QVERIFY(doc.GetAlpha(CAssign(1, 0, 0).GetKey()) == nullptr);
               QCOMPARE(ListedKeys(doc),
                        (QList<std::uint32_t>{CAssign(0, 0, 2).GetKey(), CAssign(2, 0, 5).GetKey()}));
           });
    // The omega cannot be stored as Latin-1, so its presence shows that the name came from the
    // wide section.
    QTest::newRow("alpha in both sections")
        << "twin-alpha.vmq" << false << 1 << DocCheck([](CVelmorantDoc& doc, const CFileDescription&) {
               QCOMPARE(doc.GetAlpha(CAssign(0, 1, 3).GetKey())->GetName(), QStringLiteral("ABC\u03a9    "));
           });
}

void TestSetupFile::badFiles()
{
    QFETCH(QString, fixture);
    QFETCH(bool, open);
    QFETCH(int, result);
    QFETCH(DocCheck, check);

    vm::test::CScopedFakeUi ui;
    SetSizes(12, 4, 3);
    CVelmorantDoc doc;
    doc.CreateDefaultSetup();
    // Taken before the read, so that a file which is refused can be shown to have changed nothing.
    const QByteArray before = Fingerprint(doc);

    const QString path = vm::test::FixturePath(QStringLiteral("setupfile/") + fixture);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    CFileDescription desc;
    // Both passes run on the same open file and have to agree on the result, also for files that
    // are cut or foreign.
    QCOMPARE(int(ReadSetupFileDescription(file, desc)), result);
    QCOMPARE(int(ReadSetupFile(file, desc, doc, path, open, false)), result);

    // Although both calls fail, a single message is expected. A file that is not a setup file
    // yields its own result code and no message at all.
    if (result == SETUP_FILE_ERROR)
        QCOMPARE(ui->Texts(),
                 QStringList{vm::FileExceptionText(IDS_FILE_READ_ERROR, path, vm::FileCause::Unknown)});
    else
        QCOMPARE(ui->Texts(), QStringList());
    if (result != SETUP_FILE_OK)
        QCOMPARE(Fingerprint(doc), before);
    // Comes last because a failed QCOMPARE inside the lambda leaves the lambda only, not this
    // function.
    check(doc, desc);
}

void TestSetupFile::failedReadLeavesSetup_data()
{
    QTest::addColumn<bool>("open");
    // The section whose records the cut falls in; 0 for a cut before the file's last byte.
    QTest::addColumn<int>("section");
    QTest::newRow("open") << true << 0;
    QTest::newRow("merge") << false << 0;
    QTest::newRow("open, cut in the alphas") << true << int(SECT_ALPHAS);
    QTest::newRow("merge, cut in the wide alphas") << false << int(SECT_WIDE_ALPHAS);
}

void TestSetupFile::failedReadLeavesSetup()
{
    QFETCH(bool, open);
    QFETCH(int, section);
    vm::test::CScopedFakeUi ui;
    theSettings().IncludeAlphasInSetupFiles = true;
    CVelmorantDoc doc;
    BuildSample(doc);
    doc.SetAllObjectFlags(OBJF_INCLUDED, true);
    const QByteArray good = Save(doc, false);
    // This flag is set after the save, so the file does not hold it. It can survive only if the
    // failed read leaves or restores the document's own state, not if the state is rebuilt from
    // the file.
    doc.GetTrunk(5)->SetFlags(OBJF_PARTIAL_SAVE, true);
    const QByteArray before = Fingerprint(doc);

    // The whole sample cut just before its last byte, or inside the last record of a section:
    // every section before the cut is sound.
    const qsizetype keep =
        section == 0 ? good.size() - 1 : SectionEnd(good, static_cast<std::uint16_t>(section)) - 3;
    // Also catches a section that was not found, since SectionEnd then gives -1 and keep becomes
    // -4.
    QVERIFY(keep > SETUP_FILE_HEADER_SIZE);
    QSignalSpy spy(&doc, &CVelmorantDoc::UpdateAllViews);
    QCOMPARE(Load(good.left(keep), doc, open), SETUP_FILE_ERROR);
    QCOMPARE(Fingerprint(doc), before);
    QCOMPARE(ui->shown.size(), 1);
    QCOMPARE(ui->shown.at(0).icon, MsgIcon::Stop);
    QVERIFY(ui->shown.at(0).text.startsWith(QStringLiteral("Could not read from file:\nmemory.vmq\n")));
    // The views are told even though the read failed, first with a refresh and then with the file
    // loaded hint.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(1).toInt(), HINT_REFRESH);
    QCOMPARE(spy.at(1).at(1).toInt(), HINT_FILE_LOADED);
}

void TestSetupFile::openTakesOnlyCounts()
{
    vm::test::CScopedFakeUi ui;
    CKeyvaroConfig& config = theKeyvaroConfig();
    // Flags, capabilities, alpha size and port range get values of their own here, so that an open
    // which copied the whole configuration from the description would overwrite them and be
    // noticed.
    config.SetFlags(CKeyvaroConfig::NewKeyvaro | CKeyvaroConfig::UnicodeSupport);
    config.SetCapabilities(CKeyvaroConfig::IFBSLSupport | CKeyvaroConfig::SNMPSupport);
    config.SetAlphaSize(16);
    config.SetComPortRange(2, 9);
    // A copy and not a reference, because it must keep the bits from before the load for the
    // comparison below.
    const CBitArray capBits = config.GetCapabilityBits();
    CVelmorantDoc doc;
    doc.CreateDefaultSetup();

    // The description carries the default configuration besides the file's counts.
    QCOMPARE(Load(Fixture("golden-sample-full.vmq"), doc, true), SETUP_FILE_OK);
    QCOMPARE(config.GetNumTrunks(), 12);
    QCOMPARE(config.GetNumIntercoms(), 4);
    QCOMPARE(config.GetNumGroups(), 3);
    QCOMPARE(config.GetFlags(), CKeyvaroConfig::NewKeyvaro | CKeyvaroConfig::UnicodeSupport);
    QCOMPARE(config.GetCapabilities(), CKeyvaroConfig::IFBSLSupport | CKeyvaroConfig::SNMPSupport);
    QCOMPARE(config.GetAlphaSize(), 16);
    QCOMPARE(config.GetFirstComPort(), 2);
    QCOMPARE(config.GetLastComPort(), 9);
    QVERIFY(config.GetCapabilityBits() == capBits);
    QCOMPARE(doc.GetObjectCount(OBJ_TRUNK), 12);
    QCOMPARE(doc.GetAlphaCount(), 3);
}

void TestSetupFile::readMarks()
{
    vm::test::CScopedFakeUi ui;
    SetSizes(12, 4, 3);
    CVelmorantDoc doc;
    doc.CreateDefaultSetup();

    // A partial file keeps the marks of what it holds; a merge does not make the setup partial.
    QCOMPARE(Load(Fixture("partial-group.vmq"), doc, false), SETUP_FILE_OK);
    QVERIFY(doc.GetGroup(1)->HasFlags(OBJF_INCLUDED));
    QVERIFY(!doc.GetGroup(0)->HasFlags(OBJF_INCLUDED));
    QVERIFY(!doc.IsPartialFile());
    QCOMPARE(Load(Fixture("partial-group.vmq"), doc, true), SETUP_FILE_OK);
    QVERIFY(doc.IsPartialFile());
    // The same partial file opened in online mode does not make the setup partial, so the flag
    // depends on the mode as well as on the file.
    theAppState().SetMode(MODE_ONLINE);
    QCOMPARE(Load(Fixture("partial-group.vmq"), doc, true), SETUP_FILE_OK);
    QVERIFY(!doc.IsPartialFile());
    theAppState().SetMode(MODE_FILE);

    // A whole file clears every mark again, the alpha words of intercoms beyond the visible ones too.
    theSettings().VisibleIntercoms = 2;
    QCOMPARE(Load(Fixture("golden-sample-full.vmq"), doc, true), SETUP_FILE_OK);
    QVERIFY(!doc.IsPartialFile());
    QVERIFY(!doc.GetTrunk(0)->HasFlags(OBJF_INCLUDED));
    QVERIFY(!doc.IsAlphaCategoryIncluded(3, ASSIGN_IFBSL));
    QVERIFY(!doc.GetTrunk(0)->IsModified());

    // Read from a partial file, the alphas of an intercom beyond the visible ones are marked.
    QCOMPARE(Load(Fixture("golden-sample-partial.vmq"), doc, true), SETUP_FILE_OK);
    QVERIFY(doc.IsAlphaCategoryIncluded(3, ASSIGN_IFBSL));
    QVERIFY(doc.IsAlphaCategoryIncluded(0, ASSIGN_PP));
    QVERIFY(!doc.IsAlphaCategoryIncluded(1, ASSIGN_IFB));

    // bMarkModified marks what was read.
    QByteArray bytes = Fixture("unknown-section.vmq");
    // Load passes false for bMarkModified, so the two passes are called directly here with true as
    // the last argument.
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    CFileDescription desc;
    QCOMPARE(ReadSetupFileDescription(buf, desc), SETUP_FILE_OK);
    QCOMPARE(ReadSetupFile(buf, desc, doc, kMemPath, false, true), SETUP_FILE_OK);
    QVERIFY(doc.GetTrunk(2)->IsModified());
    QVERIFY(!doc.GetTrunk(1)->IsModified());
}

void TestSetupFile::description()
{
    CFileDescription desc;
    QByteArray full = Fixture("golden-sample-full.vmq");
    QBuffer buf(&full);
    buf.open(QIODevice::ReadOnly);
    QCOMPARE(ReadSetupFileDescription(buf, desc), SETUP_FILE_OK);
    QCOMPARE(desc.GetNumTrunks(), 12);
    QCOMPARE(desc.GetNumIntercoms(), 4);
    QCOMPARE(desc.GetNumGroups(), 3);
    QCOMPARE(desc.GetNumAlphas(), 3);
    // A whole save marks each of the 12 trunks as present, whether or not it differs from the
    // default.
    QCOMPARE(desc.Trunks.CountSet(), 12u);
    QCOMPARE(desc.Options.GetSize(), 1u);
    QVERIFY(desc.Options.GetBit(0));
    // The signature bitmap has room for 1024 ids. The nine known sections use ids 0 to 8, hence
    // nine set bits with 8 as the last.
    QCOMPARE(desc.FileSigIds.GetSize(), 1024u);
    QCOMPARE(desc.FileSigIds.CountSet(), 9u);
    QCOMPARE(desc.FileSigIds.FindLastSet(), 8);

    // Reused for another file, the description tells of that file alone.
    QByteArray partial = Fixture("golden-sample-partial.vmq");
    QBuffer buf2(&partial);
    buf2.open(QIODevice::ReadOnly);
    QCOMPARE(ReadSetupFileDescription(buf2, desc), SETUP_FILE_OK);
    QCOMPARE(desc.Trunks.CountSet(), 1u);
    QVERIFY(desc.Trunks.GetBit(3));
    QCOMPARE(desc.Options.CountSet(), 0u);
    QCOMPARE(desc.GetNumAlphas(), 2);
    QCOMPARE(desc.Alphas.CountSet(), 2u);

    // The file header takes 256 bytes, so 44 bytes of the first section are left.
    QByteArray cut = full.left(300);
    QBuffer buf3(&cut);
    buf3.open(QIODevice::ReadOnly);
    // Starts as None, so that Unknown below can come only from the failed read.
    vm::FileCause cause = vm::FileCause::None;
    QCOMPARE(ReadSetupFileDescription(buf3, desc, &cause), SETUP_FILE_ERROR);
    QCOMPARE(cause, vm::FileCause::Unknown);
}

void TestSetupFile::skipAndScan()
{
    QByteArray bytes = Fixture("unknown-section.vmq");
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    QCOMPARE(ReadSetupFileHeader(buf), SETUP_FILE_OK);
    SectionHeader h;
    QCOMPARE(ReadSectionHeader(buf, h), SectionHeaderRead::Read);
    CBitArray bits;
    // Scanning fills the bitmap and also moves past the records, so the next call finds the header
    // of the following section without a seek.
    QVERIFY(ScanSection(h.count, buf, h.recordSize, bits));
    QCOMPARE(bits.GetSize(), 12u);
    QVERIFY(bits.GetBit(2));
    QCOMPARE(ReadSectionHeader(buf, h), SectionHeaderRead::Read);
    QCOMPARE(h.id, 12);
    const qint64 at = buf.pos();
    // The return value is the number of records skipped. The position moves by 2 bitmap bytes and
    // two records of 20 bytes, 42 bytes in all.
    QCOMPARE(SkipSection(buf, h.count, h.recordSize), qint64{2});
    QCOMPARE(buf.pos(), at + 2 + 2 * 20);
    QCOMPARE(ReadSectionHeader(buf, h), SectionHeaderRead::Read);
    QCOMPARE(h.id, SECT_INTERCOMS);
    QVERIFY(SkipSection(buf, h.count, h.recordSize) == 1);
    QCOMPARE(ReadSectionHeader(buf, h), SectionHeaderRead::End);

    // A section header cut short is no end of the file.
    QByteArray cut = QByteArray("XXXX\0\1", 6);
    QBuffer buf2(&cut);
    buf2.open(QIODevice::ReadOnly);
    QCOMPARE(ReadSectionHeader(buf2, h), SectionHeaderRead::Failed);
}

void TestSetupFile::alphasAscendingAndBeyondVisible()
{
    vm::test::CScopedFakeUi ui;
    theSettings().IncludeAlphasInSetupFiles = true;
    theSettings().VisibleIntercoms = 21;
    CVelmorantDoc doc;
    doc.CreateDefaultSetup();
    // The keys are neither sorted nor confined to the visible intercoms: 25 and 30 lie beyond the
    // 21 visible ones and must be saved all the same.
    const QList<CAssign> keys = {CAssign(25, 1, 4), CAssign(3, 0, 998), CAssign(0, 7, 0),
                                 CAssign(30, 0, 0), CAssign(3, 0, 2),   CAssign(0, 0, 500)};
    for (const CAssign& key : keys)
        doc.SetAlpha(key, QStringLiteral("N%1").arg(key.GetIndex()));
    doc.SetAllObjectFlags(OBJF_INCLUDED, true);
    const QByteArray saved = Save(doc, false);

    for (std::uint16_t id : {SECT_ALPHAS, SECT_WIDE_ALPHAS}) {
        const QList<std::uint32_t> written = AlphaKeysOfSection(saved, id);
        QCOMPARE(written.size(), keys.size());
        // Sorted order alone would accept equal neighbours, so a second check rules out keys
        // written twice.
        QVERIFY(std::is_sorted(written.cbegin(), written.cend()));
        QVERIFY(std::adjacent_find(written.cbegin(), written.cend()) == written.cend());
    }

    CVelmorantDoc loaded;
    loaded.CreateDefaultSetup();
    QCOMPARE(Load(saved, loaded, true), SETUP_FILE_OK);
    QVERIFY(loaded.GetAlpha(CAssign(25, 1, 4).GetKey()));
    QVERIFY(loaded.GetAlpha(CAssign(30, 0, 0).GetKey()));

    // Without the setting a whole save holds no alphas.
    theSettings().IncludeAlphasInSetupFiles = false;
    QVERIFY(AlphaKeysOfSection(Save(doc, false), SECT_ALPHAS).isEmpty());
}

void TestSetupFile::alphaCountLimit()
{
    vm::test::CScopedFakeUi ui;
    CVelmorantDoc doc;
    doc.CreateDefaultSetup();
    int n = 0;
    // An intercom takes 8 * 999 = 7992 alphas here, so eight of them hold 63936 and the last 1600
    // go to intercom 8. Each loop tests n, because leaving the innermost one at 65536 must end the
    // outer ones too.
    for (int ic = 0; ic < 31 && n <= 0xFFFF; ++ic)
        for (int type = 0; type < 8 && n <= 0xFFFF; ++type)
            for (int index = 0; index < 999 && n <= 0xFFFF; ++index, ++n)
                doc.SetAlpha(CAssign(static_cast<std::uint8_t>(ic), static_cast<std::uint8_t>(type),
                                     static_cast<std::uint16_t>(index)),
                             QStringLiteral("A"));
    QCOMPARE(doc.GetAlphaCount(), 0x10000);
    doc.SetAllObjectFlags(OBJF_INCLUDED, true);

    // 65536 alphas to write: refused, and the previous file stays.
    theSettings().IncludeAlphasInSetupFiles = true;
    const QString path = QDir(vm::test::TempDir()).filePath(QStringLiteral("many.vmq"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("previous");
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, which is why
    // the refused save leaves the old content in place.
    QSaveFile save(path);
    QVERIFY(save.open(QIODevice::WriteOnly));
    QCOMPARE(WriteSetupFile(save, doc, path, false, false), SETUP_FILE_ERROR);
    QCOMPARE(ui->Texts(), QStringList{QStringLiteral("Could not write to file:\n") + path +
                                      QLatin1Char('\n') + vm::LoadString(IDS_TOO_MANY_ALPHAS)});
    QCOMPARE(ReadFile(path), QByteArray("previous"));

    // Without alphas the same setup saves; the alpha sections then count only what they hold.
    ui->shown.clear();
    theSettings().IncludeAlphasInSetupFiles = false;
    SetupFileResult result = SETUP_FILE_ERROR;
    const QByteArray saved = Save(doc, false, &result);
    QCOMPARE(result, SETUP_FILE_OK);
    // The reference setup has no alphas either. A bitmap for all 65536 slots alone would add 8192
    // bytes.
    QCOMPARE(saved.size(), Fixture("golden-default-full.vmq").size());

    // A partial save of fewer than 65536 of them numbers the slots over the alphas written.
    for (int type = 0; type < 8; ++type)
        doc.GetIntercom(0)->SetTypeFlag(type, OBJF_INCLUDED, type == 0);
    for (int ic = 1; ic < 31; ++ic)
        for (int type = 0; type < 8; ++type)
            doc.GetIntercom(ic)->SetTypeFlag(type, OBJF_INCLUDED, false);
    const QByteArray partial = Save(doc, true, &result);
    QCOMPARE(result, SETUP_FILE_OK);
    QCOMPARE(AlphaKeysOfSection(partial, SECT_WIDE_ALPHAS).size(), 999);
    CVelmorantDoc loaded;
    loaded.CreateDefaultSetup();
    QCOMPARE(Load(partial, loaded, true), SETUP_FILE_OK);
    QCOMPARE(loaded.GetAlphaCount(), 999);
    QVERIFY(ui->shown.isEmpty());
}

void TestSetupFile::writeFailure_data()
{
    QTest::addColumn<qint64>("limit");
    // Each limit breaks the save off at another stage; the writer must report the same error
    // whichever write is refused.
    QTest::newRow("nothing written") << qint64{0};
    QTest::newRow("inside the header") << qint64{100};
    QTest::newRow("inside the trunks") << qint64{300};
    QTest::newRow("inside the file signatures") << qint64{1000};
    QTest::newRow("inside the last section") << qint64{1700};
}

void TestSetupFile::writeFailure()
{
    QFETCH(qint64, limit);
    vm::test::CScopedFakeUi ui;
    theSettings().IncludeAlphasInSetupFiles = true;
    CVelmorantDoc doc;
    BuildSample(doc);
    doc.SetAllObjectFlags(OBJF_INCLUDED, true);
    // Modified marks are set by hand so that both outcomes can be seen: the failing save has to
    // keep them, and the later save with bClear has to remove them.
    doc.GetTrunk(0)->SetAllModified();
    doc.GetIntercom(0)->SetAllModified();
    doc.GetGroup(2)->SetAllModified();

    CFailingDevice device(limit);
    QCOMPARE(WriteSetupFile(device, doc, kMemPath, false, true), SETUP_FILE_ERROR);
    QCOMPARE(ui->Texts(),
             QStringList{vm::FileExceptionText(IDS_FILE_WRITE_ERROR, kMemPath, vm::FileCause::Unknown)});
    // Nothing counts as saved.
    QVERIFY(doc.GetTrunk(0)->IsModified());
    QVERIFY(doc.GetIntercom(0)->IsModified());
    QVERIFY(doc.GetGroup(2)->IsModified());

    // One mebibyte is far more than the sample needs, so the same call now succeeds. It starts
    // from the marks that the failed attempt left.
    CFailingDevice roomy(1 << 20);
    QCOMPARE(WriteSetupFile(roomy, doc, kMemPath, false, true), SETUP_FILE_OK);
    QVERIFY(!doc.GetTrunk(0)->IsModified());
    QVERIFY(!doc.GetIntercom(0)->IsModified());
    QVERIFY(!doc.GetIntercom(0)->HasFlags(OBJF_MODIFIED));
    QVERIFY(!doc.GetGroup(2)->IsModified());
}

void TestSetupFile::saveFileCommit()
{
    vm::test::CScopedFakeUi ui;
    CVelmorantDoc doc;
    doc.CreateDefaultSetup();
    doc.SetAllObjectFlags(OBJF_INCLUDED, true);
    const QString path = QDir(vm::test::TempDir()).filePath(QStringLiteral("commit.vmq"));
    QSaveFile save(path);
    QVERIFY(save.open(QIODevice::WriteOnly));
    QCOMPARE(WriteSetupFile(save, doc, path, false, false), SETUP_FILE_OK);
    // WriteSetupFile commits a QSaveFile itself, and the commit closes it; the caller has nothing
    // left to do before the file is read back.
    QVERIFY(!save.isOpen());
    QCOMPARE(ReadFile(path), Fixture("golden-default-full.vmq"));

    // A save file that could not be opened (no such folder) is reported, nothing written.
    const QString bad = QDir(vm::test::TempDir()).filePath(QStringLiteral("no-such-dir/x.vmq"));
    QSaveFile failing(bad);
    QVERIFY(!failing.open(QIODevice::WriteOnly));
    QCOMPARE(WriteSetupFile(failing, doc, bad, false, false), SETUP_FILE_ERROR);
    QCOMPARE(ui->shown.size(), 1);
    QVERIFY(ui->shown.at(0).text.startsWith(QStringLiteral("Could not write to file:\n") + bad));
    QCOMPARE(ui->shown.at(0).helpId, IDS_FILE_WRITE_ERROR);
}

void TestSetupFile::diskFullDuringSave_data()
{
    QTest::addColumn<bool>("unbuffered");
    QTest::addColumn<qint64>("limit");
    QTest::newRow("unbuffered, inside the header") << true << qint64{100};
    QTest::newRow("unbuffered, inside the sections") << true << qint64{1000};
    // With this limit the header fits exactly, and the first byte of the first section is the one
    // that fails.
    QTest::newRow("unbuffered, at a section boundary") << true << qint64{SETUP_FILE_HEADER_SIZE};
    // With buffering, Qt can hold the data back until it flushes, so the error may come up as late
    // as the commit instead of at the write that caused it.
    QTest::newRow("buffered, inside the header") << false << qint64{100};
    QTest::newRow("buffered, inside the sections") << false << qint64{1000};
}

// A file system that takes only part of the file: the report names the full disk, and the
// previous file stays as it was.
void TestSetupFile::diskFullDuringSave()
{
    QFETCH(bool, unbuffered);
    QFETCH(qint64, limit);
    vm::test::CScopedFakeUi ui;
    theSettings().IncludeAlphasInSetupFiles = true;
    CVelmorantDoc doc;
    BuildSample(doc);
    doc.SetAllObjectFlags(OBJF_INCLUDED, true);
    // A folder of its own, so that the listing at the end shows this test's files alone. It may
    // exist from an earlier row, which mkpath accepts.
    const QDir dir(QDir(vm::test::TempDir()).filePath(QStringLiteral("full")));
    QVERIFY(dir.mkpath(QStringLiteral(".")));
    const QString path = dir.filePath(QStringLiteral("full.vmq"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("previous");
    }

    rlimit old{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
    // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. Ignored, it
    // lets the write fail with an error instead, so this has to precede the lower limit.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
    // without privileges.
    small.rlim_cur = static_cast<rlim_t>(limit);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    // Starts as OK, so a save file that could not even be opened fails the comparison below and is
    // not taken for the expected write error. No check macro is used until the limit is restored,
    // since a failing one would return and leave the process limited.
    SetupFileResult result = SETUP_FILE_OK;
    {
        // The inner scope destroys the save file, and with it its temporary file, before the
        // folder is listed.
        QSaveFile save(path);
        if (save.open(unbuffered ? QIODevice::WriteOnly | QIODevice::Unbuffered : QIODevice::WriteOnly))
            result = WriteSetupFile(save, doc, path, false, false);
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(result, SETUP_FILE_ERROR);
    QCOMPARE(ui->Texts(),
             QStringList{vm::FileExceptionText(IDS_FILE_WRITE_ERROR, path, vm::FileCause::DiskFull)});
    QCOMPARE(ReadFile(path), QByteArray("previous"));
    // Hidden files are listed too, so a temporary file left behind would show up whatever its
    // name.
    QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("full.vmq")});
}

void TestSetupFile::versionInfo()
{
    CVersionInfo info;
    QVERIFY(!info.IsLoaded());
    // The override for this value is already in place, yet nothing is returned until Load has been
    // called.
    QCOMPARE(info.GetValue(QStringLiteral("ProductVersion")), QString());
    QVERIFY(info.Load());
    QCOMPARE(info.GetTranslation(), 0x040904B0u);
    QCOMPARE(info.GetValue(QStringLiteral("ProductVersion")), QStringLiteral("9.8.7"));
    QCOMPARE(CVersionInfo::GetBuildDateText(), QStringLiteral("Jul  4 2026"));
    QCOMPARE(info.GetValue(QStringLiteral("NoSuchValue")), QString());

    // Overrides are looked up at each call, so the object loaded above gives the built-in values
    // as soon as they are cleared.
    CVersionInfo::ClearOverrides();
    QCOMPARE(info.GetValue(QStringLiteral("ProductVersion")), QString::fromLatin1(vm::version::kText));
    QCOMPARE(info.GetValue(QStringLiteral("ProductName")), QStringLiteral("Velmorant"));
    const QString date = CVersionInfo::GetBuildDateText();
    QCOMPARE(date.size(), 11);
    // A one-digit day is padded with a blank to keep the text at 11 characters; simplified()
    // reduces the double blank to one, as the format expects.
    QVERIFY(QDate::fromString(date.simplified(), QStringLiteral("MMM d yyyy")).isValid());
    // Puts the pinned version and date back, because the golden files depend on them in whatever
    // test runs next.
    initTestCase();
}

void TestSetupFile::fileSigTable()
{
    const CFileSigTable& table = theFileSigTable();
    QVERIFY(!table.Find(9));
    QCOMPARE(table.Find(SECT_WIDE_ALPHAS)->nRecordSize, std::size_t{40});
    // The position in this list is the section id, so the entries of the table may come in a
    // different order.
    const QStringList names = {"Trunks",
                               "Intercoms",
                               "Groups",
                               "Options",
                               "Alphas",
                               "File Signatures",
                               "UNICODE Intercom Names",
                               "UNICODE Group Names",
                               "UNICODE Alphas"};
    for (const FileSigEntry& entry : table.Entries()) {
        QCOMPARE(vm::LoadString(entry.nameId), names.at(entry.id));
        const QByteArray rec = CFileSigTable::SignatureRecord(entry);
        QCOMPARE(rec.size(), 32);
        QVERIFY(rec.startsWith(names.at(entry.id).toLatin1()));
    }
}

// The test class is defined in this source file, so its moc output has to be included below, after
// the class definition.
VM_TEST_MAIN(TestSetupFile)
#include "tst_setupfile.moc"
