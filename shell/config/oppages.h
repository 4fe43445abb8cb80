// The four pages of the Configuration sheet. Each copies its settings when it is built, shows them,
// and writes back in its apply what the page governs.
#pragma once

#include "shell/config/preferencessheet.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// General: the link, the start-up options and the file options.
class COPPageComm : public CVelmorantPage
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 153;
    COPPageComm(const PreferencesContext& context, QWidget* parent = nullptr);

    void OnInitDialog() override;
    bool OnApply() override;

    LinkOutcome GetLinkOutcome() const { return m_outcome; }
    // "NET" and "NET:" in any case name the network link.
    static bool IsNetType(const QString& type);

    QComboBox* TypeCombo() const { return m_pType; }
    QComboBox* BaudCombo() const { return m_pBaud; }
    QLineEdit* HostEdit() const { return m_pHost; }
    QLineEdit* NameEdit() const { return m_pName; }

private:
    void ShowControlsForType();
    void OnHostEdited(const QString& text);
    void OnSearch();

    PreferencesContext m_context;
    QComboBox* m_pType = nullptr;
    QComboBox* m_pBaud = nullptr;
    QLineEdit* m_pHost = nullptr;
    QLineEdit* m_pName = nullptr;
    QPushButton* m_pSearch = nullptr;
    QLabel* m_pBaudLabel = nullptr;
    QLabel* m_pHostLabel = nullptr;
    QLabel* m_pNameLabel = nullptr;
    QCheckBox* m_apCheck[6] = {};
    QString m_standbyIP;
    LinkOutcome m_outcome = LinkOutcome::NotApplied;
};

// Advanced: restrictions, the Keyvaro configuration's name-length and advanced-option flags, the
// visible counts and the alpha size.
class COPPageAdvanced : public CVelmorantPage
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 163;
    COPPageAdvanced(const PreferencesContext& context, QWidget* parent = nullptr);

    void OnInitDialog() override;
    bool OnApply() override;

    QCheckBox* NamesCheck() const { return m_pNames; }
    QCheckBox* OptionsCheck() const { return m_pOptions; }
    QSpinBox* IntercomsSpin() const { return m_pIntercoms; }
    QSpinBox* TrunksSpin() const { return m_pTrunks; }
    QComboBox* AlphaSizeCombo() const { return m_pAlphaSize; }

private:
    void OnNamesToggled(bool bOn);

    PreferencesContext m_context;
    QCheckBox* m_apRestriction[4] = {};
    QCheckBox* m_pNames = nullptr;
    QCheckBox* m_pOptions = nullptr;
    QSpinBox* m_pIntercoms = nullptr;
    QSpinBox* m_pTrunks = nullptr;
    QComboBox* m_pAlphaSize = nullptr;
    int m_nShownIntercoms = 0;
    int m_nShownTrunks = 0;
};

class COPPagePreferences : public CVelmorantPage
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 164;
    COPPagePreferences(const PreferencesContext& context, QWidget* parent = nullptr);

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnApply() override;

    QCheckBox* Check(int index) const { return m_apCheck[index]; }

private:
    PreferencesContext m_context;
    QCheckBox* m_apCheck[8] = {};
};

class COPPageDirectories : public CVelmorantPage
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 181;
    COPPageDirectories(const PreferencesContext& context, QWidget* parent = nullptr);

    void OnInitDialog() override;
    bool OnApply() override;

    QLineEdit* FolderEdit(int index) const { return m_apEdit[index]; }

private:
    void OnBrowse(int index);

    PreferencesContext m_context;
    QLineEdit* m_apEdit[3] = {};
};
