/*
 * Builds a small modal-style dialog whose three labels are filled once, in the constructor, from
 * the program's version information and build date. The getters read the text back from those
 * labels, so they return exactly what is on display.
 */
#include "shell/aboutdlg.h"

#include "model/versioninfo.h"
#include "platform/stringtable.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace {

// The values that exist, separated by a blank.
QString JoinPresent(const QStringList& parts)
{
    // Empty values are dropped before joining, so a missing one leaves no stray blank: a name with
    // no version gives just the name.
    QStringList present;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            present.append(part);
    }
    return present.join(QLatin1Char(' '));
}
} // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : CVelmorantDialog(IDD, parent), m_pVersion(new QLabel(this)), m_pLegal(new QLabel(this)),
      m_pBuild(new QLabel(this))
{
    setWindowTitle(QStringLiteral("About Velmorant"));
    m_pVersion->setObjectName(QStringLiteral("versionLine"));
    m_pLegal->setObjectName(QStringLiteral("legalLine"));
    m_pBuild->setObjectName(QStringLiteral("buildLine"));

    CVersionInfo version;
    // The values are read after Load, and the labels keep the resulting text, so the version
    // object can go when the constructor ends.
    version.Load();
    m_pVersion->setText(JoinPresent({version.GetValue(QStringLiteral("ProductName")),
                                     version.GetValue(QStringLiteral("ProductVersion"))}));
    m_pLegal->setText(JoinPresent({version.GetValue(QStringLiteral("LegalCopyright")),
                                   version.GetValue(QStringLiteral("CompanyName"))}));
    m_pBuild->setText(vm::LoadString(IDS_BUILD_DATE) + CVersionInfo::GetBuildDateText());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Makes Enter press OK.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);

    // Passing the dialog as parent installs the layout on it; the order of the calls below is the
    // order from top to bottom.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pVersion);
    layout->addWidget(m_pLegal);
    layout->addWidget(m_pBuild);
    layout->addWidget(buttons);
}

QString CAboutDlg::GetVersionLine() const
{
    return m_pVersion->text();
}

QString CAboutDlg::GetLegalLine() const
{
    return m_pLegal->text();
}

QString CAboutDlg::GetBuildLine() const
{
    return m_pBuild->text();
}
