// Diagnostics/Keyvaro Version: the Keyvaro's firmware version text beside an information icon, with
// OK. UI thread only.
#pragma once

#include "platform/ui/velmorantdialog.h"

#include <QString>

class QLabel;

class CDlgKYVersion final : public CVelmorantDialog
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 157;
    static constexpr int IDC_VERSION = 1002;

    explicit CDlgKYVersion(unsigned int nIDTemplate = IDD, QWidget* parent = nullptr);

    // Shown as it stands; set before the dialog shows.
    void SetVersionText(const QString& text);
    QString GetVersionText() const { return m_strVersion; }
    QLabel* VersionLabel() const { return m_pVersion; }

private:
    QString m_strVersion;
    QLabel* m_pVersion;
};
