/*
 * Lays out an information icon, a selectable text label and a centred OK button in the style of a
 * message box; SetVersionText supplies the text after construction.
 */
#include "tools/status/dlgkyversion.h"

#include "platform/stringtable.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

CDlgKYVersion::CDlgKYVersion(unsigned int nIDTemplate, QWidget* parent)
    : CVelmorantDialog(nIDTemplate, parent), m_pVersion(new QLabel(this))
{
    setObjectName(QStringLiteral("keyvaroVersionDialog"));
    setWindowTitle(vm::LoadString(IDS_KYVERSION_CAPTION));

    auto* icon = new QLabel(this);
    // The style gives the icon size, so the icon matches the platform's own message boxes.
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    // The firmware's own text, never read as markup; two lines high.
    m_pVersion->setObjectName(QStringLiteral("versionText"));
    m_pVersion->setTextFormat(Qt::PlainText);
    m_pVersion->setWordWrap(true);
    m_pVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Measured with the label's own font: at least 56 average characters wide and two lines high.
    // Longer text wraps.
    const QFontMetrics metrics(m_pVersion->font());
    m_pVersion->setMinimumSize(metrics.averageCharWidth() * 56, metrics.lineSpacing() * 2);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setCenterButtons(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0);
    layout->addWidget(m_pVersion, 0, 1);
    layout->addWidget(buttons, 1, 0, 1, 2);
}

// The text is kept apart from the label, so GetVersionText returns just what was given here.
void CDlgKYVersion::SetVersionText(const QString& text)
{
    m_strVersion = text;
    m_pVersion->setText(text);
}
