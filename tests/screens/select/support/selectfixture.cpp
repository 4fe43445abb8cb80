/*
 * Puts the shared settings and Keyvaro configuration into a known state, fills a document with a
 * few named intercoms and alphas, and lets a test act on a dialog that is about to run modally.
 * BuildSelectFixture resets first and then writes names and alphas over the default setup.
 * WhenShown has to be called before the blocking modal call, because its queued action runs inside
 * that dialog's event loop.
 */
#include "screens/select/support/selectfixture.h"

#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "common/teststate.h"
#include "platform/appstate.h"
#include "platform/settings.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPixmap>
#include <QTimer>

namespace vm::test {

void ResetSetup(CVelmorantDoc& doc, std::uint16_t flags, std::uint32_t capabilities)
{
    // Both globals are replaced whole, so a test that wants other settings must make them after
    // this call.
    theSettings() = CSettings();
    theKeyvaroConfig() = CKeyvaroConfig();
    theKeyvaroConfig().SetFlags(flags);
    theKeyvaroConfig().SetCapabilities(capabilities);
    theKeyvaroConfig().SetNumTrunks(16);
    vm::test::AppState().SetMode(MODE_FILE);
    doc.CreateDefaultSetup();
}

void NameIntercom(CVelmorantDoc& doc, int nIntercom, const QString& name)
{
    for (const int nLength : {4, 6, 8, 16})
        doc.SetIntercomName(false, nLength, name, nIntercom);
}

void BuildSelectFixture(CVelmorantDoc& doc, std::uint16_t flags, std::uint32_t capabilities)
{
    ResetSetup(doc, flags, capabilities);
    NameIntercom(doc, 0, QStringLiteral("ALFA"));
    NameIntercom(doc, 1, QStringLiteral("BETA"));
    NameIntercom(doc, 3, QStringLiteral("DELT"));
    // Indexes count from 0 and the names from 1. Index 9, "MIC10", tells the two sort orders
    // apart: by name it comes before "MIC2", by number after it.
    const std::pair<CAssign, const char*> alphas[] = {
        {Key(0, ASSIGN_PP, 0), "MIC1"}, {Key(0, ASSIGN_PP, 1), "MIC2"}, {Key(0, ASSIGN_PP, 9), "MIC10"},
        {Key(0, ASSIGN_PL, 0), "PL1"},  {Key(0, ASSIGN_UR, 0), "UR1"},  {Key(0, ASSIGN_IFBSL, 0), "IL1"},
        {Key(1, ASSIGN_PP, 0), "BMIC"}, {Key(1, ASSIGN_SL, 2), "SL3"},  {Key(3, ASSIGN_PL, 4), "DPL5"},
    };
    for (const auto& [key, name] : alphas)
        doc.SetAlpha(key, QString::fromLatin1(name));
}

void WhenShown(const QString& name, std::function<void(QDialog&)> act)
{
    // Name and action are captured by value because WhenShown has returned by the time the timer
    // fires.
    QTimer::singleShot(0, qApp, [name, act = std::move(act)] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // With no modal dialog up at that moment the action is dropped, not retried.
        if (!dlg)
            return;
        const QString dir = qEnvironmentVariable("VM_DIALOG_PNG_DIR");
        if (!dir.isEmpty())
            dlg->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
        act(*dlg);
        // Never leave a test waiting on a dialog the action forgot to close.
        if (dlg->isVisible())
            dlg->reject();
    });
}

} // namespace vm::test
