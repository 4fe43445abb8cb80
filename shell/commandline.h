// The program's command line: the shell command it asks for (a file to open or none), whether the
// splash may show, and every switch by name with its value. Words starting with "-" or "--" are
// switches; "/" starts a path, as everywhere on this system. QtCore only.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The standard part: what every program reads from its command line.
class CCommandLineInfo
{
public:
    enum ShellCommand
    {
        FileNew,  // no file named: the default setup
        FileOpen, // m_strFileName names the setup file to open
        FileDDE,  // started by another program to take its requests: nothing to open
    };

    virtual ~CCommandLineInfo() = default;

    // Called once per word in order; a switch comes without its leading "-" or "--". bLast marks
    // the final word: the shell command is settled then.
    virtual void ParseParam(const QString& param, bool bFlag, bool bLast);

    bool m_bShowSplash = true;
    // Started by another program ("Embedding", "Automation"; any letter case).
    bool m_bRunEmbedded = false;
    bool m_bRunAutomated = false;
    // A user is in control of the program: off when another program started it ("Embedding",
    // "Automation", "dde").
    bool m_bUserCtrl = true;
    ShellCommand m_nShellCommand = FileNew;
    QString m_strFileName;
};

// Keeps every switch as well: a switch reads "TRUE" unless a plain word follows it, which then is
// its value. The switches the program knows ("nologo", "Embedding", "Automation", "dde") take no
// value, so the word after one of them stays what it is, the file to open.
class CCommandLineInfoEx : public CCommandLineInfo
{
public:
    void ParseParam(const QString& param, bool bFlag, bool bLast) override;

    // Switch names compare with regard to letter case.
    bool HasSwitch(const QString& name) const { return m_switches.contains(name); }
    // The switch's value; empty when the switch was not given.
    QString GetSwitchValue(const QString& name) const { return m_switches.value(name); }
    const QMap<QString, QString>& Switches() const { return m_switches; }

    // Whether the word is a switch the program knows; these take no value.
    static bool IsKnownSwitch(const QString& name);

private:
    QMap<QString, QString> m_switches;
    // The last switch that may still take the next plain word as its value; empty when none.
    QString m_strPendingSwitch;
};

// Splits the words after the program's name into switches and plain words and passes them to
// info.ParseParam in order. "--" on its own ends the switches: every word after it is plain. A
// lone "-" is a plain word.
void ParseCommandLine(CCommandLineInfo& info, const QStringList& words);
