// Asked before a file is opened or a new setup is made while the current Keyvaro configuration
// differs from the default one: which configuration to use, and whether the current one becomes
// the new default.
#pragma once

#include "platform/ui/velmorantdialog.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

class CDlgConfirmSize : public CVelmorantDialog
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 165;
    static constexpr int kUseDefault = 0;
    static constexpr int kUseCurrent = 1;

    explicit CDlgConfirmSize(QWidget* parent = nullptr);

    // IDOK (1) or IDCANCEL (2); the choices are taken on OK only.
    int DoModal();
    // kUseDefault or kUseCurrent.
    int GetConfiguration() const { return m_nConfiguration; }
    bool GetMakeCurrentDefault() const { return m_bMakeCurrentDefault; }

    QRadioButton* DefaultButton() const { return m_pDefault; }
    QRadioButton* CurrentButton() const { return m_pCurrent; }
    QCheckBox* MakeDefaultBox() const { return m_pMakeDefault; }
    QPushButton* OkButton() const { return m_pOk; }

    void accept() override;

private:
    void UpdateMakeDefault();

    int m_nConfiguration = kUseCurrent;
    bool m_bMakeCurrentDefault = false;
    QLabel* m_pText;
    QRadioButton* m_pDefault;
    QRadioButton* m_pCurrent;
    QCheckBox* m_pMakeDefault;
    QPushButton* m_pOk;
};
