// The user's preferences: every value with its default and range check, loaded from and saved to
// the profile. Read all over the program on the UI thread; written only by the UI thread.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

class CProfile;

// Windows colour values, 0x00BBGGRR.
using COLORREF = std::uint32_t;

class CSettings
{
public:
    static constexpr int kErrorCount = 29; // validation errors 0-28

    CSettings();

    // Reads every value of the block (the Keyvaro configuration record is loaded by its owner).
    void LoadSettings(const CProfile& profile);
    // Writes every value back; false when the store reports an error.
    bool SaveSettings(CProfile& profile) const;

    // Normalise a folder and store it; with a profile, also write it at once. A relative folder is
    // taken from DefaultBaseFolder(); one too long for a path becomes the default folder.
    void SetSetupFileDirectory(const QString& folder, CProfile* profile = nullptr);
    void SetLogFileDirectory(const QString& folder, CProfile* profile = nullptr);
    void SetSNMPConfigDirectory(const QString& folder, CProfile* profile = nullptr);

    bool IsErrorSuppressed(int nError) const;
    void SetErrorSuppressed(int nError, bool bSuppress);
    // The 4 bytes that hold the 29 bits, least significant bit first.
    QByteArray SuppressedErrorsBytes() const;
    void SetSuppressedErrorsBytes(const QByteArray& data);

    // The folder beside the program where writable, else the user's data folder.
    static QString DefaultBaseFolder();

    // Settings\Communication
    int BaudRate = 38400;
    QString ComPort = QStringLiteral("COM1:");
    QString IPAddress;
    QString ConnectionName;
    QString StandbyIP;
    int UDPTxPort = 5000;
    int UDPRxPort = 5001;
    // Settings\Files and Directories
    QString SetupFileDirectory;
    QString LogFileDirectory;
    QString SNMPConfigDirectory;
    bool ConfirmFileName = true;
    bool CreateBAKFiles = true;
    // Settings\Startup and Shutdown
    bool AutoConnect = true;
    bool ConfirmExit = true;
    int AutoLog = -1;
    // Windows\Application
    bool SavePosition = true;
    int Top = -1;
    int Bottom = -1;
    int Left = -1;
    int Right = -1;
    // The window was closed maximised; Top to Right keep the rectangle it has when not maximised.
    bool Maximized = false;
    // Settings\Configuration
    int VisibleIntercoms = 21;
    int VisibleTrunks = 999;
    // Settings\Restrictions
    bool AllowCommandLineProtocol = false;
    bool AllowDragDrop = false;
    bool AllowMaintenanceMode = false;
    bool AllowMemoryPeek = false;
    bool AllowMemoryPoke = false;
    bool EnableAlphaPalette = false;
    // Settings\Preferences
    bool IncludeAlphasInSetupFiles = false;
    bool AllowAlphasInPartialSave = false;
    bool SortIntercomsByIntercomNumber = false;
    bool AllowEntryOfNamelessIntercoms = false;
    bool AllowEntryOfResourcesWithoutAlphas = false;
    bool AllowKatakanaAlphas = false;
    bool LimitKatakanaAlphas = false;
    bool AllocInSeconds = false;
    bool PopupHelpID = false;
    bool LaunchHelp = true;
    // Preferences\Colors
    COLORREF CLPCommandText = 0x00FFFF;
    COLORREF CLPResponseText = 0xFFFF00;
    COLORREF CLPListBackground = 0x000000;
    COLORREF CLPEditBackground = 0x000000;
    COLORREF CLPEditText = 0xFFFFFF;
    COLORREF ReadOnlyBackground = 0xF2F2F2;
    COLORREF ChangedBackground = 0xC0FFFF;
    COLORREF ChangedHighlightText = 0x00FFFF;
    COLORREF InspectOn = 0xE0FFE0;
    COLORREF InspectOff = 0xECECFF;
    COLORREF InspectWait = 0xFFFFE0;
    // Windows\NavBars
    int NavBarWidth = 160;
    bool NavBarVisible = true;

private:
    std::array<bool, kErrorCount> m_suppressed{};
};

// The settings of the process.
CSettings& theSettings();
