// Writes and reads a whole setup with 37,200 alphas (150 of every type on every intercom) the way
// the program saves and opens a file, and compares that with writing and reading the same bytes
// raw (QSaveFile, QFile) in the same run. Each run times both, back to back; the median of the
// runs' ratios is the result. Usage: bench_setupfile [runs]. Exits non-zero when the write+read
// ratio is above its goal.
#include "model/keyvaroconfig.h"
#include "model/setupfile.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kAlphasPerType = 150;
constexpr int kDefaultRuns = 11;
constexpr double kGoal = 3.0;

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The program's save: the writer on an unbuffered QSaveFile, which it commits.
bool SaveSetup(CVelmorantDoc& doc, const QString& path)
{
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
           WriteSetupFile(f, doc, path, false, false) == SETUP_FILE_OK;
}

// The program's open: the file's description, then the setup rebuilt from the file.
bool OpenSetup(CVelmorantDoc& doc, const QString& path, int nAlphas)
{
    QFile f(path);
    CFileDescription desc;
    return f.open(QIODevice::ReadOnly) && ReadSetupFileDescription(f, desc) == SETUP_FILE_OK &&
           ReadSetupFile(f, desc, doc, path, true, false) == SETUP_FILE_OK && doc.GetAlphaCount() == nAlphas;
}

bool CopyOut(const QByteArray& bytes, const QString& path)
{
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && f.write(bytes) == bytes.size() &&
           f.commit();
}

bool CopyIn(const QString& path, qsizetype nSize)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll().size() == nSize;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    QTemporaryDir dir;
    if (!dir.isValid())
        return EXIT_FAILURE;
    const QString path = dir.filePath(QStringLiteral("bench.vmq"));
    const QString copyPath = dir.filePath(QStringLiteral("copy.vmq"));

    theSettings().IncludeAlphasInSetupFiles = true;
    CAppState state;
    CVelmorantDoc doc(state);
    doc.CreateDefaultSetup();
    for (int ic = 0; ic < theKeyvaroConfig().GetNumIntercoms(); ++ic)
        for (int type = 0; type < 8; ++type)
            for (int index = 0; index < kAlphasPerType; ++index)
                doc.SetAlpha(CAssign(static_cast<std::uint8_t>(ic), static_cast<std::uint8_t>(type),
                                     static_cast<std::uint16_t>(index)),
                             QStringLiteral("A%1").arg(index));
    doc.SetAllObjectFlags(OBJF_INCLUDED, true);
    const int nAlphas = doc.GetAlphaCount();

    if (!SaveSetup(doc, path)) {
        std::fprintf(stderr, "bench_setupfile: the setup could not be saved\n");
        return EXIT_FAILURE;
    }
    QFile written(path);
    const QByteArray bytes = written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    written.close();

    CVelmorantDoc target(state);
    std::vector<double> writes, reads, copyWrites, copyReads, ratios;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        bool ok = SaveSetup(doc, path);
        const double write = MillisecondsSince(start);
        start = Clock::now();
        ok = ok && OpenSetup(target, path, nAlphas);
        const double read = MillisecondsSince(start);
        start = Clock::now();
        ok = ok && CopyOut(bytes, copyPath);
        const double copyWrite = MillisecondsSince(start);
        start = Clock::now();
        ok = ok && CopyIn(copyPath, bytes.size());
        const double copyRead = MillisecondsSince(start);
        if (!ok) {
            std::fprintf(stderr, "bench_setupfile: run %d failed\n", i + 1);
            return EXIT_FAILURE;
        }
        writes.push_back(write);
        reads.push_back(read);
        copyWrites.push_back(copyWrite);
        copyReads.push_back(copyRead);
        ratios.push_back((write + read) / (copyWrite + copyRead));
    }

    const double ratio = Median(ratios);
    std::printf("setup file: %lld bytes, %d alphas, median of %d runs\n",
                static_cast<long long>(bytes.size()), nAlphas, runs);
    std::printf("write %.3f ms, raw write %.3f ms\n", Median(writes), Median(copyWrites));
    std::printf("read  %.3f ms, raw read  %.3f ms\n", Median(reads), Median(copyReads));
    std::printf("write+read ratio %.2f (goal <= %.1f): %s\n", ratio, kGoal,
                ratio <= kGoal ? "met" : "MISSED");
    return ratio <= kGoal ? EXIT_SUCCESS : EXIT_FAILURE;
}
