// Writes and reads a whole setup with 37,200 alphas (150 of every type on every intercom) and
// compares each with copying the same bytes through QFile in the same run. Usage:
// bench_setupfile [rounds]; prints the best time of the rounds and the ratios.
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
#include <functional>
#include <limits>

namespace {

constexpr int kAlphasPerType = 150;
constexpr int kDefaultRounds = 10;

// The best time of the rounds in milliseconds; false from a round stops the measurement.
double BestOf(int rounds, const std::function<bool()>& work, bool& ok)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < rounds && ok; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ok = work();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    QTemporaryDir dir;
    if (!dir.isValid())
        return EXIT_FAILURE;
    const QString path = dir.filePath(QStringLiteral("bench.vmq"));
    const QString copyPath = dir.filePath(QStringLiteral("copy.vmq"));

    theSettings().IncludeAlphasInSetupFiles = true;
    CVelmorantDoc doc;
    doc.CreateDefaultSetup();
    for (int ic = 0; ic < theKeyvaroConfig().GetNumIntercoms(); ++ic)
        for (int type = 0; type < 8; ++type)
            for (int index = 0; index < kAlphasPerType; ++index)
                doc.SetAlpha(CAssign(static_cast<std::uint8_t>(ic), static_cast<std::uint8_t>(type),
                                     static_cast<std::uint16_t>(index)),
                             QStringLiteral("A%1").arg(index));
    doc.SetAllObjectFlags(OBJF_INCLUDED, true);

    bool ok = true;
    const double write = BestOf(
        rounds,
        [&] {
            QSaveFile f(path);
            return f.open(QIODevice::WriteOnly) &&
                   WriteSetupFile(f, doc, path, false, false) == SETUP_FILE_OK;
        },
        ok);
    QFile written(path);
    const QByteArray bytes = written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    written.close();

    CVelmorantDoc target;
    const double read = BestOf(
        rounds,
        [&] {
            QFile f(path);
            CFileDescription desc;
            return f.open(QIODevice::ReadOnly) && ReadSetupFileDescription(f, desc) == SETUP_FILE_OK &&
                   ReadSetupFile(f, desc, target, path, true, false) == SETUP_FILE_OK &&
                   target.GetAlphaCount() == doc.GetAlphaCount();
        },
        ok);

    const double copyWrite = BestOf(
        rounds,
        [&] {
            QSaveFile f(copyPath);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
        },
        ok);
    const double copyRead = BestOf(
        rounds,
        [&] {
            QFile f(copyPath);
            return f.open(QIODevice::ReadOnly) && f.readAll().size() == bytes.size();
        },
        ok);
    if (!ok) {
        std::fprintf(stderr, "bench_setupfile: a round failed\n");
        return EXIT_FAILURE;
    }

    std::printf("setup file: %lld bytes, %d alphas, best of %d rounds\n",
                static_cast<long long>(bytes.size()), doc.GetAlphaCount(), rounds);
    std::printf("write %.3f ms, QFile copy %.3f ms, ratio %.1f\n", write, copyWrite, write / copyWrite);
    std::printf("read  %.3f ms, QFile copy %.3f ms, ratio %.1f\n", read, copyRead, read / copyRead);
    return EXIT_SUCCESS;
}
