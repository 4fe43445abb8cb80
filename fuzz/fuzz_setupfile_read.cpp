// Feeds arbitrary bytes to the setup-file reader: the description, then a merge into a small setup
// and an open. The reader and the description agree on every file; a read that fails leaves the
// setup as it was; whatever loads saves (alphas included) and loads again into the same setup.
#include "model/keyvaroconfig.h"
#include "model/setupfile.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "platform/uiservices.h"

#include <QBuffer>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// Stands in for the real user interface so that a run never waits: message boxes return Ok at once
// and the rest does nothing.
class CSilentUi final : public IUiServices
{
public:
    MsgResult MessageBox(const QString&, MsgButtons, MsgIcon, unsigned int) override { return MsgResult::Ok; }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void Beep() override {}
    void PumpWaitingMessages() override {}
};

// Traps instead of using assert, so the check also holds in builds that define NDEBUG and a
// failure ends the process where the fuzzer sees it.
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The configuration is one global object that an earlier read may have changed, so it is put back
// to fixed counts before the default setup is created.
void ResetSetup(CVelmorantDoc& doc)
{
    CKeyvaroConfig& config = theKeyvaroConfig();
    config = CKeyvaroConfig();
    config.SetNumTrunks(12);
    config.SetNumIntercoms(4);
    config.SetNumGroups(3);
    doc.CreateDefaultSetup();
}

// The setup's sizes, records and alphas; with flags also each object's flags.
QByteArray Fingerprint(CVelmorantDoc& doc, bool bFlags = true)
{
    // The counts come from the global configuration, not from doc, so a fingerprint must be taken
    // before ResetSetup runs for another document.
    QByteArray out = QByteArray::number(theKeyvaroConfig().GetNumTrunks()) + '/' +
                     QByteArray::number(theKeyvaroConfig().GetNumIntercoms()) + '/' +
                     QByteArray::number(theKeyvaroConfig().GetNumGroups()) + '|';
    std::array<unsigned char, 32> rec{};
    for (int kind : {OBJ_TRUNK, OBJ_OPTIONS, OBJ_INTERCOM, OBJ_GROUP}) {
        for (int i = 0; i < doc.GetObjectCount(kind); ++i) {
            CKYObject* obj = doc.FindObject(CObjSpec(kind, i, FLD_OBJECT));
            // Each object is written at three record sizes, so a difference visible in only one of
            // them still shows. No size may exceed the 32 bytes of rec.
            for (std::size_t size : {std::size_t{32}, std::size_t{16}, std::size_t{24}}) {
                obj->WriteRecord(std::span<unsigned char>(rec).first(size), false);
                out += QByteArray(reinterpret_cast<const char*>(rec.data()), static_cast<qsizetype>(size));
            }
            if (bFlags)
                out += QByteArray::number(obj->GetFlags());
        }
    }
    for (const auto& [key, alpha] : doc.GetAlphaMap())
        out += QByteArray::number(key) + alpha.GetName().toUtf8();
    return out;
}

// Takes the bytes by value because QBuffer works on a QByteArray it does not own; this copy
// outlives the buffer.
SetupFileResult Read(QByteArray bytes, CVelmorantDoc& doc, bool bOpen)
{
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    CFileDescription desc;
    const SetupFileResult described = ReadSetupFileDescription(buf, desc);
    Check(described == SETUP_FILE_OK || described == SETUP_FILE_ERROR || described == SETUP_FILE_NOT_SETUP);
    const SetupFileResult result = ReadSetupFile(buf, desc, doc, QStringLiteral("fuzz.vmq"), bOpen, false);
    // Failures must match too: a file the description calls SETUP_FILE_NOT_SETUP may not come back
    // from the reader as SETUP_FILE_ERROR.
    Check(result == described);
    return result;
}

void ReadOnce(const QByteArray& input, bool bOpen)
{
    CVelmorantDoc doc;
    ResetSetup(doc);
    const QByteArray before = Fingerprint(doc);
    if (Read(input, doc, bOpen) != SETUP_FILE_OK) {
        Check(Fingerprint(doc) == before);
        return;
    }
    const CKeyvaroConfig& config = theKeyvaroConfig();
    Check(config.GetNumIntercoms() >= 1 && config.GetNumIntercoms() <= CKeyvaroConfig::MAX_INTERCOMS);
    Check(config.GetNumTrunks() >= 1 && config.GetNumTrunks() <= CKeyvaroConfig::MAX_TRUNKS);
    Check(config.GetNumGroups() <= CKeyvaroConfig::MAX_GROUPS);

    // Taken before ResetSetup(again) overwrites the global counts. Flags are left out because the
    // next steps set OBJF_INCLUDED on this document, while the second one starts afresh.
    const QByteArray loaded = Fingerprint(doc, false);
    theSettings().IncludeAlphasInSetupFiles = true;
    doc.SetAllObjectFlags(OBJF_INCLUDED, true);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    Check(WriteSetupFile(out, doc, QStringLiteral("fuzz.vmq"), false, false) == SETUP_FILE_OK);
    CVelmorantDoc again;
    ResetSetup(again);
    // The second read always opens, even when the first one merged.
    Check(Read(out.data(), again, true) == SETUP_FILE_OK);
    Check(Fingerprint(again, false) == loaded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool installed = [] {
        SetUiServices(std::make_unique<CSilentUi>());
        return true;
    }();
    (void)installed;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Each call builds and resets its own document, so the open starts from the same setup as the
    // merge before it.
    ReadOnce(input, false);
    ReadOnce(input, true);
    return 0;
}
