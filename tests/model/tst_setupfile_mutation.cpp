// A bounded mutation run over a golden setup file: every truncation and seeded random counts,
// record sizes and bytes. Whatever the file holds, the reader ends with a result, leaves the setup
// untouched unless it succeeds, and what it loads saves and loads again.
#include "common/fakeuiservices.h"
#include "common/testenv.h"
#include "model/keyvaroconfig.h"
#include "model/setupfile.h"
#include "model/velmorantdoc.h"
#include "model/versioninfo.h"
#include "platform/bytes.h"
#include "platform/fileerror.h"
#include "platform/settings.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

namespace {

// The bytes travel through a QBuffer in both directions, so this name only goes along as the path
// argument of the read and write calls.
const QString kPath = QStringLiteral("mutated.vmq");
constexpr int kRandomRuns = 1500;
// A fixed seed repeats the same draws, so the run number in a failure message is enough to find a
// mutation again. Adding, dropping or reordering a draw changes the mutations from there on.
constexpr quint32 kSeed = 20260704;

QByteArray Golden()
{
    QFile f(vm::test::FixturePath(QStringLiteral("setupfile/golden-sample-full.vmq")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A fresh setup of the golden file's sizes.
void ResetSetup(CVelmorantDoc& doc)
{
    // The configuration lives outside doc and survives it, so the sizes left by the previous
    // iteration have to be replaced. They are set before CreateDefaultSetup() builds the setup.
    theKeyvaroConfig() = CKeyvaroConfig();
    theKeyvaroConfig().SetNumTrunks(12);
    theKeyvaroConfig().SetNumIntercoms(4);
    theKeyvaroConfig().SetNumGroups(3);
    doc.CreateDefaultSetup();
}

// The state a read may change, cheaply: sizes, records, flags and alphas.
QByteArray Fingerprint(CVelmorantDoc& doc)
{
    QByteArray out = QByteArray::number(theKeyvaroConfig().GetNumTrunks()) + '/' +
                     QByteArray::number(theKeyvaroConfig().GetNumIntercoms()) + '/' +
                     QByteArray::number(theKeyvaroConfig().GetNumGroups()) + '|';
    std::array<unsigned char, 32> rec{};
    for (int kind : {OBJ_TRUNK, OBJ_OPTIONS, OBJ_INTERCOM, OBJ_GROUP}) {
        for (int i = 0; i < doc.GetObjectCount(kind); ++i) {
            CKYObject* obj = doc.FindObject(CObjSpec(kind, i, FLD_OBJECT));
            // Each object is written in three record widths, 72 bytes in all, so that a change
            // visible in only one of them still alters the fingerprint.
            for (std::size_t size : {std::size_t{32}, std::size_t{16}, std::size_t{24}}) {
                obj->WriteRecord(std::span<unsigned char>(rec).first(size), false);
                out += QByteArray(reinterpret_cast<const char*>(rec.data()), static_cast<qsizetype>(size));
            }
            out += QByteArray::number(obj->GetFlags());
        }
    }
    for (const auto& [key, alpha] : doc.GetAlphaMap())
        out += QByteArray::number(key) + alpha.GetName().toUtf8();
    return out;
}

// Runs both readers over one buffer. ReadSetupFile() is called even if the description failed, so
// a caller can compare the two results; it takes the desc that the first call filled in, which
// fixes their order.
SetupFileResult Read(const QByteArray& bytes, CVelmorantDoc& doc, bool bOpen, SetupFileResult* pDescribed)
{
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    CFileDescription desc;
    *pDescribed = ReadSetupFileDescription(buf, desc);
    return ReadSetupFile(buf, desc, doc, kPath, bOpen, false);
}

// The offsets at which a section starts (and the end of the file).
QList<qsizetype> SectionBoundaries(const QByteArray& file)
{
    // Walks from section to section by the counts in the file itself, so it has to be given the
    // unmutated golden bytes. The first entry is the end of the header, the last one the end of
    // the file.
    QList<qsizetype> ends{SETUP_FILE_HEADER_SIZE};
    const auto* p = reinterpret_cast<const unsigned char*>(file.constData());
    qsizetype pos = SETUP_FILE_HEADER_SIZE;
    while (pos < file.size()) {
        // The count and record size are big-endian at offsets 6 and 8 of the section header. After
        // the header comes a bitmap with one bit per entry, then r bytes for each set bit: with n
        // = 12, r = 24 and all bits set, that is 2 + 288 bytes.
        const unsigned n = vm::GetU16BE(p + pos + 6);
        const unsigned r = vm::GetU16BE(p + pos + 8);
        unsigned present = 0;
        // Bits are counted from the low end of each byte, so entry 10 is bit 2 of the second
        // bitmap byte.
        for (unsigned i = 0; i < n; ++i)
            present += (p[pos + SECTION_HEADER_SIZE + i / 8] >> (i % 8)) & 1;
        pos += SECTION_HEADER_SIZE + (n + 7) / 8 + qsizetype{present} * r;
        ends.append(pos);
    }
    return ends;
}

} // namespace

class TestSetupFileMutation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void truncation();
    void randomMutation();
};

void TestSetupFileMutation::initTestCase()
{
    CVersionInfo::SetOverride(QStringLiteral("ProductVersion"), QStringLiteral("9.8.7"));
    CVersionInfo::SetOverride(QString::fromLatin1(CVersionInfo::BUILD_DATE), QStringLiteral("Jul  4 2026"));
    theSettings().IncludeAlphasInSetupFiles = true;
    // A failure here makes Qt Test skip the test functions, so they may rely on a golden file that
    // is not empty.
    QVERIFY(!Golden().isEmpty());
}

void TestSetupFileMutation::cleanupTestCase()
{
    CVersionInfo::ClearOverrides();
}

void TestSetupFileMutation::truncation()
{
    const QByteArray golden = Golden();
    const QList<qsizetype> boundaries = SectionBoundaries(golden);
    // The end of the header plus nine sections. Together with the next check this shows that the
    // walk ended exactly on the last byte of the file.
    QCOMPARE(boundaries.size(), 10);
    QCOMPARE(boundaries.last(), golden.size());

    vm::test::CScopedFakeUi ui;
    for (qsizetype cut = 0; cut <= golden.size(); ++cut) {
        CVelmorantDoc doc;
        ResetSetup(doc);
        const QByteArray before = Fingerprint(doc);
        const bool bOpen = cut % 2 == 0;
        SetupFileResult described = SETUP_FILE_OK;
        const SetupFileResult result = Read(golden.left(cut), doc, bOpen, &described);

        // A file that ends between sections is complete, even one with just the header, as the
        // list begins there. With fewer than 9 bytes it is not taken for a setup file; any other
        // cut falls inside the header or a section.
        const SetupFileResult expected = cut < 9                    ? SETUP_FILE_NOT_SETUP
                                         : boundaries.contains(cut) ? SETUP_FILE_OK
                                                                    : SETUP_FILE_ERROR;
        if (result != expected || described != expected)
            QFAIL(qPrintable(QStringLiteral("cut at %1: read %2, described %3, expected %4")
                                 .arg(cut)
                                 .arg(result)
                                 .arg(described)
                                 .arg(expected)));
        if (result != SETUP_FILE_OK && Fingerprint(doc) != before)
            QFAIL(qPrintable(QStringLiteral("cut at %1 changed the setup").arg(cut)));
        // A message goes with SETUP_FILE_ERROR only; a file that is not a setup is reported by the
        // result alone.
        const int messages = result == SETUP_FILE_ERROR ? 1 : 0;
        if (ui->shown.size() != messages)
            QFAIL(qPrintable(QStringLiteral("cut at %1: %2 messages").arg(cut).arg(ui->shown.size())));
        ui->shown.clear();
    }
}

void TestSetupFileMutation::randomMutation()
{
    const QByteArray golden = Golden();
    const QList<qsizetype> boundaries = SectionBoundaries(golden);
    // Values around the program's record sizes and the buffer's limit, besides random ones.
    const QList<std::uint16_t> special = {0,  1,  7,  8,  9,  15,  16,   17,    23,    24,    25,   31,
                                          32, 33, 39, 40, 41, 999, 1024, 64999, 65000, 65001, 65535};
    QRandomGenerator rng(kSeed);
    const auto value = [&] {
        return rng.bounded(2) ? special.at(static_cast<qsizetype>(rng.bounded(special.size())))
                              : static_cast<std::uint16_t>(rng.bounded(0x10000));
    };

    vm::test::CScopedFakeUi ui;
    for (int run = 0; run < kRandomRuns; ++run) {
        QByteArray bytes = golden;
        // Taking a writable pointer detaches bytes from golden, which stays intact for later runs.
        auto* p = reinterpret_cast<unsigned char*>(bytes.data());
        switch (rng.bounded(3)) {
        case 0: { // a section's id, count or record size
            // The last boundary is the end of the file, not a section start, so it is left out of
            // the draw.
            const qsizetype at = boundaries.at(static_cast<qsizetype>(rng.bounded(boundaries.size() - 1)));
            vm::PutU16BE(p + at + 4 + 2 * rng.bounded(3), value());
            break;
        }
        case 1: // a few bytes after the header: bitmaps, records, section headers
            for (int i = 0, n = 1 + rng.bounded(4); i < n; ++i)
                p[SETUP_FILE_HEADER_SIZE + rng.bounded(bytes.size() - SETUP_FILE_HEADER_SIZE)] =
                    static_cast<unsigned char>(rng.bounded(256));
            break;
        default: // a count or record size, then the file cut anywhere after the header
            vm::PutU16BE(p + boundaries.at(static_cast<qsizetype>(rng.bounded(boundaries.size() - 1))) + 6 +
                             2 * rng.bounded(2),
                         value());
            // Keeps the header and drops at least one byte. The cut may also remove the field just
            // changed.
            bytes.truncate(SETUP_FILE_HEADER_SIZE + rng.bounded(bytes.size() - SETUP_FILE_HEADER_SIZE));
            break;
        }

        CVelmorantDoc doc;
        ResetSetup(doc);
        const QByteArray before = Fingerprint(doc);
        const bool bOpen = rng.bounded(2) == 0;
        SetupFileResult described = SETUP_FILE_OK;
        const SetupFileResult result = Read(bytes, doc, bOpen, &described);
        // No mutation touches the header, so SETUP_FILE_NOT_SETUP would be wrong here.
        if (result != SETUP_FILE_OK && result != SETUP_FILE_ERROR)
            QFAIL(qPrintable(QStringLiteral("run %1: result %2").arg(run).arg(result)));
        if (result != SETUP_FILE_OK && Fingerprint(doc) != before)
            QFAIL(qPrintable(QStringLiteral("run %1: a failed read changed the setup").arg(run)));
        if (result == SETUP_FILE_OK) {
            // What was loaded fits the program's limits and saves and loads again.
            const CKeyvaroConfig& config = theKeyvaroConfig();
            QVERIFY(config.GetNumIntercoms() >= 1 &&
                    config.GetNumIntercoms() <= CKeyvaroConfig::MAX_INTERCOMS);
            QVERIFY(config.GetNumTrunks() >= 1 && config.GetNumTrunks() <= CKeyvaroConfig::MAX_TRUNKS);
            QVERIFY(config.GetNumGroups() <= CKeyvaroConfig::MAX_GROUPS);
            doc.SetAllObjectFlags(OBJF_INCLUDED, true);
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            QCOMPARE(WriteSetupFile(out, doc, kPath, false, false), SETUP_FILE_OK);
            CVelmorantDoc again;
            // This also resets the global sizes that doc was loaded with, so the second load
            // starts from the same state as the first, and doc is not used after it.
            ResetSetup(again);
            SetupFileResult describedAgain = SETUP_FILE_ERROR;
            QCOMPARE(Read(out.data(), again, true, &describedAgain), SETUP_FILE_OK);
            QCOMPARE(describedAgain, SETUP_FILE_OK);
        }
        ui->shown.clear();
    }
}

VM_TEST_MAIN(TestSetupFileMutation)
#include "tst_setupfile_mutation.moc"
