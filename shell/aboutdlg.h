// The About box: the product name and version, the legal line and the build date of the running
// program.
#pragma once

#include "platform/ui/velmorantdialog.h"

class QLabel;

class CAboutDlg final : public CVelmorantDialog
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 102;

    explicit CAboutDlg(QWidget* parent = nullptr);

    // The three lines as shown.
    QString GetVersionLine() const;
    QString GetLegalLine() const;
    QString GetBuildLine() const;

private:
    QLabel* m_pVersion;
    QLabel* m_pLegal;
    QLabel* m_pBuild;
};
