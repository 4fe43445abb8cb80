// The program's open and save dialogs: the file dialog with the filter given as one text of
// "name|patterns|" pairs, a "Save Directory" box that asks the caller to keep the folder as the
// default folder of that kind of file, and in the open dialog a "Preview" button that closes the
// dialog like OK but asks the caller to show what the file holds first.
#pragma once

#include <QFileDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QPushButton;

// The flags of the file dialogs.
inline constexpr unsigned int OFN_READONLY = 0x0001;        // "Save Directory" starts ticked
inline constexpr unsigned int OFN_OVERWRITEPROMPT = 0x0002; // asks before replacing a file
inline constexpr unsigned int OFN_HIDEREADONLY = 0x0004;    // no "Save Directory" box (open dialog)
inline constexpr unsigned int OFN_SHOWHELP = 0x0010;        // the "Preview" button
inline constexpr unsigned int OFN_PATHMUSTEXIST = 0x0800;
inline constexpr unsigned int OFN_FILEMUSTEXIST = 0x1000;

// A text parameter: the text as it stands, or the id of a string of the string table.
class CTextOrId
{
public:
    CTextOrId(const QString& text) : m_text(text) {}
    CTextOrId(const char* text) : m_text(QString::fromUtf8(text)) {}
    CTextOrId(unsigned int id);
    CTextOrId(int id) : CTextOrId(static_cast<unsigned int>(id)) {}
    const QString& Text() const { return m_text; }

private:
    QString m_text;
};

class CDlgFilePicker : public QFileDialog
{
    Q_OBJECT

public:
    // The file name box holds at most this many characters; a start folder at least this long
    // is not used.
    static constexpr int kMaxPath = 260;
    static constexpr int kMaxFolder = 256;

    struct FilterEntry
    {
        QString name;
        QString patterns; // "*.snq;*.qzt"
        friend bool operator==(const FilterEntry&, const FilterEntry&) = default;
    };
    // The pairs of a "name|patterns|...||" filter, up to the first empty name; a name without
    // patterns is dropped.
    static QList<FilterEntry> ParseFilter(const QString& filter);
    // The pairs as the file dialog lists them: the name with its patterns in brackets, blank
    // separated.
    static QStringList NameFilters(const QList<FilterEntry>& entries);

    CDlgFilePicker(bool bOpenFileDialog, const CTextOrId& defExt, const CTextOrId& fileName,
                   unsigned int flags, const CTextOrId& filter, QWidget* parent = nullptr);

    // The folder the dialog opens in; ignored when it is kMaxFolder characters or longer.
    void SetInitialDir(const QString& folder);
    // Runs the dialog: IDOK (1) or IDCANCEL (2).
    int DoModal();

    bool IsOpenDialog() const { return m_bOpen; }
    unsigned int GetFlags() const { return m_flags; }
    unsigned int GetHelpId() const { return m_nHelpId; }
    const QString& GetDefExt() const { return m_strDefExt; }
    const QList<FilterEntry>& GetFilterEntries() const { return m_filters; }
    // Set only when the dialog was closed with "Preview".
    bool IsPreviewRequested() const { return m_bPreviewRequested; }
    // "Save Directory" was shown and ticked.
    bool IsSaveDirectoryChecked() const;
    // The chosen file.
    QString GetPathName() const;
    // After the dialog has closed: the folder the user ended in (the chosen file's folder), as
    // the dialog knows it; empty when it cannot be read.
    QString GetChosenDirectory() const;

    QCheckBox* SaveDirectoryBox() const { return m_pSaveDirectory; }
    QPushButton* PreviewButton() const { return m_pPreview; }

protected:
    void SetTitle(const QString& title);
    void SetHelpId(unsigned int nHelpId) { m_nHelpId = nHelpId; }
    // Shows the "Save Directory" box (the save dialog always has it).
    void ShowSaveDirectory();

private:
    void OnPreview();

    bool m_bOpen;
    unsigned int m_flags;
    unsigned int m_nHelpId = 0;
    QString m_strDefExt;
    QString m_strFileName;
    QString m_strTitle;
    QList<FilterEntry> m_filters;
    bool m_bPreviewRequested = false;
    bool m_bPreviewPending = false;
    QCheckBox* m_pSaveDirectory = nullptr;
    QPushButton* m_pPreview = nullptr;
};

class CDlgOpenFile : public CDlgFilePicker
{
    Q_OBJECT

public:
    CDlgOpenFile(const CTextOrId& filter, const CTextOrId& fileName, unsigned int nHelpId,
                 const CTextOrId& title, const CTextOrId& okCaption, const CTextOrId& defExt,
                 unsigned int flags, QWidget* parent = nullptr);
};

class CDlgSaveFile : public CDlgFilePicker
{
    Q_OBJECT

public:
    CDlgSaveFile(const CTextOrId& fileName, const CTextOrId& defExt, unsigned int nHelpId,
                 const CTextOrId& title, const CTextOrId& filter);
};
