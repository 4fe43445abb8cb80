/*
 * Turns the program's words into a start-up request in two passes: ParseCommandLine sorts them
 * into switches and plain words, then hands them one by one to the virtual ParseParam. The
 * extended class records each switch first and then passes the word on to the base class. The call
 * marked as last settles the shell command and the splash, so with no words at all the defaults
 * stand.
 */
#include "shell/commandline.h"

#include <utility>
#include <vector>

namespace {

const QString kTrue = QStringLiteral("TRUE");

bool IsEmbedding(const QString& name)
{
    return name.compare(QLatin1String("Embedding"), Qt::CaseInsensitive) == 0;
}

bool IsAutomation(const QString& name)
{
    return name.compare(QLatin1String("Automation"), Qt::CaseInsensitive) == 0;
}

bool IsDde(const QString& name)
{
    // Compared exactly, unlike the two names above: "DDE" is not recognised.
    return name == QLatin1String("dde");
}

} // namespace

void CCommandLineInfo::ParseParam(const QString& param, bool bFlag, bool bLast)
{
    if (bFlag) {
        if (IsEmbedding(param)) {
            m_bRunEmbedded = true;
            m_bUserCtrl = false;
        } else if (IsAutomation(param)) {
            m_bRunAutomated = true;
            m_bUserCtrl = false;
        } else if (IsDde(param)) {
            m_nShellCommand = FileDDE;
            m_bUserCtrl = false;
        }
    } else if (m_strFileName.isEmpty()) {
        // The first plain word names the file; later ones have no use here.
        m_strFileName = param;
    }
    if (bLast) {
        // Only FileNew is turned into FileOpen, so "-dde" followed by a file name stays FileDDE.
        if (m_nShellCommand == FileNew && !m_strFileName.isEmpty())
            m_nShellCommand = FileOpen;
        m_bShowSplash = !m_bRunEmbedded && !m_bRunAutomated;
    }
}

bool CCommandLineInfoEx::IsKnownSwitch(const QString& name)
{
    return name == QLatin1String("nologo") || IsEmbedding(name) || IsAutomation(name) || IsDde(name);
}

void CCommandLineInfoEx::ParseParam(const QString& param, bool bFlag, bool bLast)
{
    if (bFlag) {
        m_switches.insert(param, kTrue);
        // Each switch replaces the pending one: in "-a -b x" the value x goes to b, and a stays
        // "TRUE".
        m_strPendingSwitch = IsKnownSwitch(param) ? QString() : param;
    } else if (!m_strPendingSwitch.isEmpty()) {
        m_switches.insert(m_strPendingSwitch, param);
        m_strPendingSwitch.clear();
    }
    CCommandLineInfo::ParseParam(param, bFlag, bLast);
}

void ParseCommandLine(CCommandLineInfo& info, const QStringList& words)
{
    // Collected first because the last flag must fall on a real parameter: in "a b --" it falls on
    // b, since the closing "--" yields none.
    std::vector<std::pair<QString, bool>> params;
    params.reserve(static_cast<std::size_t>(words.size()));
    bool bSwitches = true;
    for (const QString& word : words) {
        if (bSwitches && word == QLatin1String("--")) {
            // Tested before the single dash, which would otherwise leave "-name" of "--name".
            bSwitches = false;
        } else if (bSwitches && word.size() > 2 && word.startsWith(QLatin1String("--"))) {
            params.emplace_back(word.mid(2), true);
        } else if (bSwitches && word.size() > 1 && word.startsWith(QLatin1Char('-'))) {
            params.emplace_back(word.mid(1), true);
        } else {
            params.emplace_back(word, false);
        }
    }
    for (std::size_t i = 0; i < params.size(); ++i)
        info.ParseParam(params[i].first, params[i].second, i + 1 == params.size());
}
