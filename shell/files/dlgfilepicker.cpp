/*
 * Extends Qt's own file dialog into the program's open and save dialogs and reports how the user
 * left it. The constructor turns the flag word into dialog options, offers the given name and
 * filters, and adds F1 help, the folder check box and the preview button to the dialog's widgets.
 * A run starts by clearing the preview state, and the getters are read after it. The open and save
 * classes pass their arguments on and set help id and title afterwards.
 */
#include "shell/files/dlgfilepicker.h"

#include "platform/stringtable.h"
#include "platform/ui/help.h"
#include "shell/files/dlgtemplate.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>

CTextOrId::CTextOrId(unsigned int id) : m_text(vm::LoadString(id)) {}

// The text is split at every bar and read two parts at a time, so a last name without a partner is
// ignored. "Text|*.txt||" splits into "Text", "*.txt" and two empty parts: the first pair becomes
// an entry and the empty name ends the loop.
QList<CDlgFilePicker::FilterEntry> CDlgFilePicker::ParseFilter(const QString& filter)
{
    QList<FilterEntry> entries;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts.at(i).isEmpty())
            break;
        if (parts.at(i + 1).isEmpty())
            continue;
        entries.append({parts.at(i), parts.at(i + 1)});
    }
    return entries;
}

// Brackets already at the end of a name are replaced, so the patterns come from the entry alone:
// "Setup (*.snq)" with "*.snq;*.qzt" becomes "Setup (*.snq *.qzt)".
QStringList CDlgFilePicker::NameFilters(const QList<FilterEntry>& entries)
{
    // The dialog takes the patterns from the brackets at the end of a name, blank separated.
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    QStringList filters;
    for (const FilterEntry& e : entries) {
        QString name = e.name;
        name.remove(trailingPatterns);
        const QStringList patterns = e.patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        filters.append(name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')).trimmed() +
                       QLatin1Char(')'));
    }
    return filters;
}

CDlgFilePicker::CDlgFilePicker(bool bOpenFileDialog, const CTextOrId& defExt, const CTextOrId& fileName,
                               unsigned int flags, const CTextOrId& filter, QWidget* parent)
    : QFileDialog(parent), m_bOpen(bOpenFileDialog), m_flags(flags), m_strDefExt(defExt.Text()),
      m_strFileName(fileName.Text().left(kMaxPath)), m_filters(ParseFilter(filter.Text()))
{
    // The widgets looked up below exist only in Qt's own dialog; a native one would have no
    // layout, name box or button box to extend.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(m_bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    setFileMode(m_bOpen && (flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    setOption(QFileDialog::DontConfirmOverwrite, (flags & OFN_OVERWRITEPROMPT) == 0);
    if (!m_strDefExt.isEmpty())
        setDefaultSuffix(m_strDefExt);
    if (!m_filters.isEmpty())
        setNameFilters(NameFilters(m_filters));
    if (!m_strFileName.isEmpty()) {
        selectFile(m_strFileName);
        // The dialog judges a name only against a folder it has read: once the start folder is
        // read, the given name is offered again so that OK takes it.
        if (auto* model = findChild<QFileSystemModel*>()) {
            connect(model, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
                if (QDir(loaded) != directory())
                    return;
                auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                const QString name = edit ? edit->text() : QString();
                // Offered again only while the box still holds the given name, so text the user
                // has typed meanwhile stays.
                if (!name.isEmpty() && name == QFileInfo(m_strFileName).fileName()) {
                    // Setting the text the box already has would emit no change signal, and the
                    // name would not be judged again; clearing first makes it a change.
                    edit->clear();
                    edit->setText(name);
                }
            });
        }
    }
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WidgetWithChildrenShortcut);
    connect(help, &QShortcut::activated, this, [this] {
        // The id is read at the key press, as the derived constructors set it only after this one
        // has run; 0 means no help.
        if (m_nHelpId != 0)
            CHelp::WinHelp(DialogHelpId(m_nHelpId), HelpCommand::Context);
    });

    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (grid) {
        // Under the file type, where the dialog's own check box would be.
        m_pSaveDirectory = new QCheckBox(QStringLiteral("Save Directory"), this);
        m_pSaveDirectory->setObjectName(QStringLiteral("saveDirectory"));
        m_pSaveDirectory->setChecked((flags & OFN_READONLY) != 0);
        grid->addWidget(m_pSaveDirectory, grid->rowCount(), 1);
        // A save dialog hides the box here whatever its flags; CDlgSaveFile shows it later through
        // ShowSaveDirectory.
        m_pSaveDirectory->setVisible(m_bOpen && (flags & OFN_HIDEREADONLY) == 0);
    }
    if (buttons && (flags & OFN_SHOWHELP)) {
        // Preview closes the dialog as OK does, after the same checks of the name; it sits
        // between OK and Cancel.
        m_pPreview = new QPushButton(QStringLiteral("Preview"), this);
        m_pPreview->setObjectName(QStringLiteral("preview"));
        m_pPreview->setAutoDefault(false);
        buttons->addButton(m_pPreview, QDialogButtonBox::AcceptRole);
        // The button box emits clicked before accepted, so OnPreview has set both flags by the
        // time the dialog checks the name.
        connect(buttons, &QDialogButtonBox::clicked, this, [this](QAbstractButton* b) {
            if (b == m_pPreview)
                OnPreview();
        });
        // Runs after the dialog's own check of the name: a preview that did not close the dialog is
        // no preview.
        connect(buttons, &QDialogButtonBox::accepted, this, [this] {
            if (m_bPreviewPending && isVisible())
                m_bPreviewRequested = false;
            m_bPreviewPending = false;
        });
    }
}

void CDlgFilePicker::OnPreview()
{
    m_bPreviewRequested = true;
    m_bPreviewPending = true;
}

void CDlgFilePicker::SetInitialDir(const QString& folder)
{
    if (!folder.isEmpty() && folder.size() < kMaxFolder)
        setDirectory(folder);
}

int CDlgFilePicker::DoModal()
{
    // Clearing both flags lets one object run again without a preview answer left from the run
    // before.
    m_bPreviewRequested = false;
    m_bPreviewPending = false;
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CDlgFilePicker::IsSaveDirectoryChecked() const
{
    // isHidden tells whether the box itself was hidden; isVisible would be false for any child
    // once the dialog has closed, which is when the answer is wanted.
    return m_pSaveDirectory && !m_pSaveDirectory->isHidden() && m_pSaveDirectory->isChecked();
}

QString CDlgFilePicker::GetPathName() const
{
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

QString CDlgFilePicker::GetChosenDirectory() const
{
    QString folder;
    const QString path = GetPathName();
    if (!path.isEmpty() && result() == QDialog::Accepted)
        folder = QFileInfo(path).absolutePath();
    else
        folder = directory().absolutePath();
    const QFileInfo info(folder);
    return info.isDir() ? info.absoluteFilePath() : QString();
}

void CDlgFilePicker::SetTitle(const QString& title)
{
    m_strTitle = title;
    setWindowTitle(title);
}

void CDlgFilePicker::ShowSaveDirectory()
{
    if (m_pSaveDirectory) {
        m_pSaveDirectory->setEnabled(true);
        m_pSaveDirectory->setVisible(true);
    }
}

CDlgOpenFile::CDlgOpenFile(const CTextOrId& filter, const CTextOrId& fileName, unsigned int nHelpId,
                           const CTextOrId& title, const CTextOrId& okCaption, const CTextOrId& defExt,
                           unsigned int flags, QWidget* parent)
    : CDlgFilePicker(true, defExt, fileName, flags, filter, parent)
{
    SetHelpId(nHelpId);
    SetTitle(title.Text());
    if (!okCaption.Text().isEmpty())
        setLabelText(QFileDialog::Accept, okCaption.Text());
}

// Asks before replacing a file. The box must be shown after the base constructor, which hides it
// for every save dialog; as OFN_READONLY is not passed, it starts unticked.
CDlgSaveFile::CDlgSaveFile(const CTextOrId& fileName, const CTextOrId& defExt, unsigned int nHelpId,
                           const CTextOrId& title, const CTextOrId& filter)
    : CDlgFilePicker(false, defExt, fileName, OFN_OVERWRITEPROMPT, filter, nullptr)
{
    SetHelpId(nHelpId);
    SetTitle(title.Text());
    ShowSaveDirectory();
}
