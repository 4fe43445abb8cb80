/*
 * Keeps the user's preferences in one object and moves them between memory and the profile.
 * LoadSettings reads each section, puts the checked numbers back to a usable value when they are
 * out of range, and sends the three folders through the same setters that other code can call. A
 * folder given to a setter is made absolute and resolved before it is kept, while an empty one
 * stays empty. SaveSettings writes the values and finishes with one Sync. Constructing the object
 * sets defaults only, so stored values take effect once LoadSettings has run on the object that
 * theSettings returns.
 */
#include "platform/settings.h"

#include "platform/profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <climits>

namespace {

// LoadSettings, SaveSettings and the folder setters share these section names. Changing one makes
// values already stored under the old name read as missing, so they fall back to their defaults.
// Note that kPrefs and kColors are separate sections, one under Settings and one under
// Preferences.
const QString kComm = QStringLiteral("Settings\\Communication");
const QString kFiles = QStringLiteral("Settings\\Files and Directories");
const QString kStartup = QStringLiteral("Settings\\Startup and Shutdown");
const QString kWinApp = QStringLiteral("Windows\\Application");
const QString kConfig = QStringLiteral("Settings\\Configuration");
const QString kRestrict = QStringLiteral("Settings\\Restrictions");
const QString kPrefs = QStringLiteral("Settings\\Preferences");
const QString kColors = QStringLiteral("Preferences\\Colors");
const QString kNavBars = QStringLiteral("Windows\\NavBars");

// Flags are stored as integers: any non-zero number reads as true, though SaveSettings only writes
// 0 or 1.
bool ReadFlag(const CProfile& p, const QString& section, const char* key, bool bDefault)
{
    return p.GetProfileInt(section, QLatin1String(key), bDefault ? 1 : 0) != 0;
}

// The profile stores signed integers, so the colour is cast to int for the default and back again
// for the result. The bits survive both casts. Red is the lowest byte: 0x00FFFF has red 255, green
// 255 and blue 0, which is yellow.
COLORREF ReadColor(const CProfile& p, const char* key, COLORREF def)
{
    return static_cast<COLORREF>(p.GetProfileInt(kColors, QLatin1String(key), static_cast<int>(def)));
}

// A relative folder is taken from the default base folder (never from the process's current
// folder); "." and ".." are resolved. Empty when the result is longer than a path may be.
QString Canonical(const QString& folder)
{
    // An empty folder means none is set. Without this test it would be joined to the base folder
    // and come back as the base folder itself.
    if (folder.isEmpty())
        return folder;
    // With the base folder "/opt/app", the input "Logs/" becomes "/opt/app/Logs/" here, while
    // "/var/log" is used as it is.
    const QString absolute =
        QDir::isRelativePath(folder) ? CSettings::DefaultBaseFolder() + QLatin1Char('/') + folder : folder;
    // cleanPath drops a trailing "/" except on the root, so one that the caller passed is put
    // back: "/data/../logs/" gives "/logs" and then "/logs/". The second endsWith test keeps the
    // root from becoming "//".
    QString clean = QDir::cleanPath(absolute);
    if (folder.endsWith(QLatin1Char('/')) && !clean.endsWith(QLatin1Char('/')))
        clean += QLatin1Char('/');
    // The comparison is strict because PATH_MAX includes the terminating null of a C path.
    return clean.size() < PATH_MAX ? clean : QString();
}

// Setups and SNMP files: no trailing "/" except on the root.
QString WithoutTrailingSlash(QString folder)
{
    // The size test stops at one character, so "/data//" becomes "/data" but "//" becomes "/" and
    // not an empty string.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return Canonical(folder);
}

// The log writer joins the folder and the file name directly, so the folder ends with "/".
QString WithTrailingSlash(QString folder)
{
    // An empty folder is skipped, since adding "/" to it would turn "no folder" into the root. The
    // slash goes on before Canonical, which preserves it and counts it in the length check.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return Canonical(folder);
}

// A folder that cannot be used falls back to the default one rather than to none.
QString OrDefault(const QString& folder, const QString& normalised, const QString& fallback)
{
    // Only text that was given and then rejected gets the fallback. An empty folder normalises to
    // empty and is returned as such, so a folder can be cleared on purpose.
    return !folder.isEmpty() && normalised.isEmpty() ? fallback : normalised;
}

// A UDP port outside 0-65535 is not one that can be opened: the default, not a wrapped value.
int ReadPort(const CProfile& p, const char* key, int nDefault)
{
    const int port = p.GetProfileInt(kComm, QLatin1String(key), nDefault);
    // Both ends are accepted, so 0 and 65535 are kept, while 70000 or -1 gives nDefault.
    return port >= 0 && port <= 0xFFFF ? port : nDefault;
}

// Builds a fresh CSettings and reads one folder from it through the member pointer, so the default
// paths are spelled out only in the constructor. The constructor must therefore not call this
// function or a folder setter, or the two would call each other without end.
QString DefaultFolder(const QString CSettings::*member)
{
    const CSettings defaults;
    return defaults.*member;
}

} // namespace

// Sets just the folders, whose defaults depend on where the program runs; the other members take
// their defaults from the class. The log folder ends with "/" and the other two do not, matching
// what the setters produce.
CSettings::CSettings()
{
    const QString base = DefaultBaseFolder();
    SetupFileDirectory = base + QStringLiteral("/Setups");
    LogFileDirectory = base + QStringLiteral("/Logs/");
    SNMPConfigDirectory = base + QStringLiteral("/SNMP");
}

// Works out the folder anew at each call and does not create it. The empty test covers a call made
// before the application object exists, when Qt has no program path to give; the user's data
// folder is then the answer.
QString CSettings::DefaultBaseFolder()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const QFileInfo info(programDir);
    if (!programDir.isEmpty() && info.isDir() && info.isWritable())
        return programDir;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// The defaults given here repeat those in the class and must be kept in step with them. A missing
// key puts its member back to that default rather than leaving the current value, so loading twice
// from the same profile gives the same result.
void CSettings::LoadSettings(const CProfile& p)
{
    const int baud = p.GetProfileInt(kComm, QStringLiteral("BaudRate"), 38400);
    // Only these three rates are accepted; a stored 4800, for example, becomes 38400.
    BaudRate = (baud == 9600 || baud == 19200 || baud == 38400) ? baud : 38400;
    ComPort = p.GetProfileString(kComm, QStringLiteral("ComPort"), QStringLiteral("COM1:"));
    IPAddress = p.GetProfileString(kComm, QStringLiteral("IPAddress"));
    ConnectionName = p.GetProfileString(kComm, QStringLiteral("ConnectionName"));
    StandbyIP = p.GetProfileString(kComm, QStringLiteral("StandbyIP"));
    UDPTxPort = ReadPort(p, "UDPTxPort", 5000);
    UDPRxPort = ReadPort(p, "UDPRxPort", 5001);

    // The folders go through the setters so that a path edited by hand in the store is normalised
    // too. No profile is passed, so loading writes nothing back. A key stored as an empty string
    // stays empty; the default is for a missing key.
    SetSetupFileDirectory(p.GetProfileString(kFiles, QStringLiteral("SetupFileDirectory"),
                                             DefaultFolder(&CSettings::SetupFileDirectory)));
    SetLogFileDirectory(p.GetProfileString(kFiles, QStringLiteral("LogFileDirectory"),
                                           DefaultFolder(&CSettings::LogFileDirectory)));
    SetSNMPConfigDirectory(p.GetProfileString(kFiles, QStringLiteral("SNMPConfigDirectory"),
                                              DefaultFolder(&CSettings::SNMPConfigDirectory)));
    ConfirmFileName = ReadFlag(p, kFiles, "ConfirmFileName", true);
    CreateBAKFiles = ReadFlag(p, kFiles, "CreateBAKFiles", true);

    AutoConnect = ReadFlag(p, kStartup, "AutoConnect", true);
    ConfirmExit = ReadFlag(p, kStartup, "ConfirmExit", true);
    const int autoLog = p.GetProfileInt(kStartup, QStringLiteral("AutoLog"), -1);
    // The three accepted values are -1, 0 and 1; any other reads as -1.
    AutoLog = (autoLog >= -1 && autoLog <= 1) ? autoLog : -1;

    SavePosition = ReadFlag(p, kWinApp, "SavePosition", true);
    // The four edges are taken as stored, without a range check, and -1 stands in for a missing
    // one.
    Top = p.GetProfileInt(kWinApp, QStringLiteral("Top"), -1);
    Bottom = p.GetProfileInt(kWinApp, QStringLiteral("Bottom"), -1);
    Left = p.GetProfileInt(kWinApp, QStringLiteral("Left"), -1);
    Right = p.GetProfileInt(kWinApp, QStringLiteral("Right"), -1);
    Maximized = ReadFlag(p, kWinApp, "Maximized", false);

    VisibleIntercoms = p.GetProfileInt(kConfig, QStringLiteral("VisibleIntercoms"), 21);
    VisibleTrunks = p.GetProfileInt(kConfig, QStringLiteral("VisibleTrunks"), 999);
    // A count out of range goes to the default, not to the nearest limit: 40 intercoms become 21,
    // not 31.
    if (VisibleIntercoms < 1 || VisibleIntercoms > 31)
        VisibleIntercoms = 21;
    if (VisibleTrunks < 1 || VisibleTrunks > 999)
        VisibleTrunks = 999;

    AllowCommandLineProtocol = ReadFlag(p, kRestrict, "AllowCommandLineProtocol", false);
    AllowDragDrop = ReadFlag(p, kRestrict, "AllowDragDrop", false);
    AllowMaintenanceMode = ReadFlag(p, kRestrict, "AllowMaintenanceMode", false);
    AllowMemoryPeek = ReadFlag(p, kRestrict, "AllowMemoryPeek", false);
    AllowMemoryPoke = ReadFlag(p, kRestrict, "AllowMemoryPoke", false);
    EnableAlphaPalette = ReadFlag(p, kRestrict, "EnableAlphaPalette", false);

    IncludeAlphasInSetupFiles = ReadFlag(p, kPrefs, "IncludeAlphasInSetupFiles", false);
    AllowAlphasInPartialSave = ReadFlag(p, kPrefs, "AllowAlphasInPartialSave", false);
    SortIntercomsByIntercomNumber = ReadFlag(p, kPrefs, "SortIntercomsByIntercomNumber", false);
    AllowEntryOfNamelessIntercoms = ReadFlag(p, kPrefs, "AllowEntryOfNamelessIntercoms", false);
    AllowEntryOfResourcesWithoutAlphas = ReadFlag(p, kPrefs, "AllowEntryOfResourcesWithoutAlphas", false);
    AllowKatakanaAlphas = ReadFlag(p, kPrefs, "AllowKatakanaAlphas", false);
    LimitKatakanaAlphas = ReadFlag(p, kPrefs, "LimitKatakanaAlphas", false);
    AllocInSeconds = ReadFlag(p, kPrefs, "AllocInSeconds", false);
    PopupHelpID = ReadFlag(p, kPrefs, "PopupHelpID", false);
    LaunchHelp = ReadFlag(p, kPrefs, "LaunchHelp", true);

    QByteArray suppressed;
    // Cleared before the read, so that a missing or non-binary value leaves no error suppressed
    // instead of keeping the bits from before.
    m_suppressed.fill(false);
    if (p.GetProfileBinary(kConfig, QStringLiteral("SuppressedErrors"), suppressed))
        SetSuppressedErrorsBytes(suppressed);

    CLPCommandText = ReadColor(p, "CLPCommandText", 0x00FFFF);
    CLPResponseText = ReadColor(p, "CLPResponseText", 0xFFFF00);
    CLPListBackground = ReadColor(p, "CLPListBackground", 0x000000);
    CLPEditBackground = ReadColor(p, "CLPEditBackground", 0x000000);
    CLPEditText = ReadColor(p, "CLPEditText", 0xFFFFFF);
    ReadOnlyBackground = ReadColor(p, "ReadOnlyBackground", 0xF2F2F2);
    ChangedBackground = ReadColor(p, "ChangedBackground", 0xC0FFFF);
    ChangedHighlightText = ReadColor(p, "ChangedHighlightText", 0x00FFFF);
    InspectOn = ReadColor(p, "InspectOn", 0xE0FFE0);
    InspectOff = ReadColor(p, "InspectOff", 0xECECFF);
    InspectWait = ReadColor(p, "InspectWait", 0xFFFFE0);

    NavBarWidth = p.GetProfileInt(kNavBars, QStringLiteral("Width"), 160);
    // Widths from 1 to 159 are raised to 160. Zero lies outside the test and is kept as 0.
    if (NavBarWidth >= 1 && NavBarWidth <= 159)
        NavBarWidth = 160;
    NavBarVisible = ReadFlag(p, kNavBars, "Visible", true);
}

// The window's edges, Maximized and the two NavBars values are loaded by LoadSettings but not
// written here. The results of the single writes are not looked at, so one failure does not stop
// the rest; the return value is that of the closing Sync.
bool CSettings::SaveSettings(CProfile& p) const
{
    auto flag = [&p](const QString& section, const char* key, bool b) {
        p.WriteProfileInt(section, QLatin1String(key), b ? 1 : 0);
    };
    auto color = [&p](const char* key, COLORREF c) {
        p.WriteProfileInt(kColors, QLatin1String(key), static_cast<int>(c));
    };
    p.WriteProfileInt(kComm, QStringLiteral("BaudRate"), BaudRate);
    p.WriteProfileString(kComm, QStringLiteral("ComPort"), ComPort);
    p.WriteProfileString(kComm, QStringLiteral("IPAddress"), IPAddress);
    p.WriteProfileString(kComm, QStringLiteral("ConnectionName"), ConnectionName);
    p.WriteProfileString(kComm, QStringLiteral("StandbyIP"), StandbyIP);
    // The cast keeps the low 16 bits, so the number stored is always between 0 and 65535.
    p.WriteProfileInt(kComm, QStringLiteral("UDPTxPort"), static_cast<std::uint16_t>(UDPTxPort));
    p.WriteProfileInt(kComm, QStringLiteral("UDPRxPort"), static_cast<std::uint16_t>(UDPRxPort));
    p.WriteProfileString(kFiles, QStringLiteral("SetupFileDirectory"), SetupFileDirectory);
    p.WriteProfileString(kFiles, QStringLiteral("LogFileDirectory"), LogFileDirectory);
    p.WriteProfileString(kFiles, QStringLiteral("SNMPConfigDirectory"), SNMPConfigDirectory);
    flag(kFiles, "ConfirmFileName", ConfirmFileName);
    flag(kFiles, "CreateBAKFiles", CreateBAKFiles);
    flag(kStartup, "AutoConnect", AutoConnect);
    flag(kStartup, "ConfirmExit", ConfirmExit);
    p.WriteProfileInt(kStartup, QStringLiteral("AutoLog"), AutoLog);
    flag(kWinApp, "SavePosition", SavePosition);
    p.WriteProfileInt(kConfig, QStringLiteral("VisibleIntercoms"), VisibleIntercoms);
    p.WriteProfileInt(kConfig, QStringLiteral("VisibleTrunks"), VisibleTrunks);
    flag(kPrefs, "IncludeAlphasInSetupFiles", IncludeAlphasInSetupFiles);
    flag(kPrefs, "AllowAlphasInPartialSave", AllowAlphasInPartialSave);
    flag(kPrefs, "SortIntercomsByIntercomNumber", SortIntercomsByIntercomNumber);
    flag(kRestrict, "AllowCommandLineProtocol", AllowCommandLineProtocol);
    flag(kRestrict, "AllowDragDrop", AllowDragDrop);
    flag(kRestrict, "AllowMaintenanceMode", AllowMaintenanceMode);
    flag(kRestrict, "AllowMemoryPeek", AllowMemoryPeek);
    flag(kRestrict, "AllowMemoryPoke", AllowMemoryPoke);
    flag(kRestrict, "EnableAlphaPalette", EnableAlphaPalette);
    flag(kPrefs, "AllowEntryOfNamelessIntercoms", AllowEntryOfNamelessIntercoms);
    flag(kPrefs, "AllowEntryOfResourcesWithoutAlphas", AllowEntryOfResourcesWithoutAlphas);
    flag(kPrefs, "PopupHelpID", PopupHelpID);
    flag(kPrefs, "LaunchHelp", LaunchHelp);
    flag(kPrefs, "AllowKatakanaAlphas", AllowKatakanaAlphas);
    flag(kPrefs, "LimitKatakanaAlphas", LimitKatakanaAlphas);
    flag(kPrefs, "AllocInSeconds", AllocInSeconds);
    p.WriteProfileBinary(kConfig, QStringLiteral("SuppressedErrors"), SuppressedErrorsBytes());
    color("CLPCommandText", CLPCommandText);
    color("CLPResponseText", CLPResponseText);
    color("CLPListBackground", CLPListBackground);
    color("CLPEditBackground", CLPEditBackground);
    color("CLPEditText", CLPEditText);
    color("ReadOnlyBackground", ReadOnlyBackground);
    color("ChangedBackground", ChangedBackground);
    color("ChangedHighlightText", ChangedHighlightText);
    color("InspectOn", InspectOn);
    color("InspectOff", InspectOff);
    color("InspectWait", InspectWait);
    return p.Sync();
}

// The member is updated first and the profile gets the normalised text, so memory and store agree.
// The write does not call Sync here. The same holds for the two setters below.
void CSettings::SetSetupFileDirectory(const QString& folder, CProfile* profile)
{
    SetupFileDirectory =
        OrDefault(folder, WithoutTrailingSlash(folder), DefaultFolder(&CSettings::SetupFileDirectory));
    if (profile)
        profile->WriteProfileString(kFiles, QStringLiteral("SetupFileDirectory"), SetupFileDirectory);
}

// Differs from the other two setters in the slash: "/var/log" is kept as "/var/log/".
void CSettings::SetLogFileDirectory(const QString& folder, CProfile* profile)
{
    LogFileDirectory =
        OrDefault(folder, WithTrailingSlash(folder), DefaultFolder(&CSettings::LogFileDirectory));
    if (profile)
        profile->WriteProfileString(kFiles, QStringLiteral("LogFileDirectory"), LogFileDirectory);
}

void CSettings::SetSNMPConfigDirectory(const QString& folder, CProfile* profile)
{
    SNMPConfigDirectory =
        OrDefault(folder, WithoutTrailingSlash(folder), DefaultFolder(&CSettings::SNMPConfigDirectory));
    if (profile)
        profile->WriteProfileString(kFiles, QStringLiteral("SNMPConfigDirectory"), SNMPConfigDirectory);
}

// A number outside 0-28 counts as not suppressed. The range tests come first so that the array is
// never indexed with it.
bool CSettings::IsErrorSuppressed(int nError) const
{
    return nError >= 0 && nError < kErrorCount && m_suppressed[static_cast<std::size_t>(nError)];
}

// A number out of range is ignored without any report.
void CSettings::SetErrorSuppressed(int nError, bool bSuppress)
{
    if (nError >= 0 && nError < kErrorCount)
        m_suppressed[static_cast<std::size_t>(nError)] = bSuppress;
}

// Error n goes to bit n % 8 of byte n / 8: error 10 sets bit 2 of byte 1, which is 0x04. Bits 29
// to 31 have no error and stay 0. SetSuppressedErrorsBytes reads the same layout, so the two must
// change together.
QByteArray CSettings::SuppressedErrorsBytes() const
{
    QByteArray bytes(4, '\0');
    for (int n = 0; n < kErrorCount; ++n) {
        if (m_suppressed[static_cast<std::size_t>(n)])
            bytes[n / 8] = static_cast<char>(bytes[n / 8] | (1 << (n % 8)));
    }
    return bytes;
}

void CSettings::SetSuppressedErrorsBytes(const QByteArray& data)
{
    m_suppressed.fill(false);
    // Accepts data of any length: one byte sets errors 0-7 and leaves the rest cleared, while five
    // bytes would give 40 bits and are cut to 29.
    const int nBits = std::min<int>(kErrorCount, static_cast<int>(data.size()) * 8);
    for (int n = 0; n < nBits; ++n)
        m_suppressed[static_cast<std::size_t>(n)] = (static_cast<unsigned char>(data[n / 8]) >> (n % 8)) & 1;
}

// Created at the first call and shared from then on. Its default folders are worked out at that
// moment, so the application object should exist by then.
CSettings& theSettings()
{
    static CSettings settings;
    return settings;
}
