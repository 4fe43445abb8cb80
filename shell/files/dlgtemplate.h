// The program's message box as a layout in dialog units: which controls it has, where they sit,
// which button is the default and what each way of closing it answers. Pure computation: the
// measuring of texts is handed in, so the layout can be checked without a window.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <optional>
#include <vector>

// --- Style word -------------------------------------------------------------------------------------

// Button types (the low 4 bits).
inline constexpr unsigned int MB_OK = 0x0;
inline constexpr unsigned int MB_OKCANCEL = 0x1;
inline constexpr unsigned int MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned int MB_YESNOCANCEL = 0x3;
inline constexpr unsigned int MB_YESNO = 0x4;
inline constexpr unsigned int MB_RETRYCANCEL = 0x5;
inline constexpr unsigned int EMB_CONTINUEABORT = 0x8;
inline constexpr unsigned int MB_TYPEMASK = 0xF;
// Icons (bits 4-7).
inline constexpr unsigned int MB_ICONHAND = 0x10;
inline constexpr unsigned int MB_ICONSTOP = MB_ICONHAND;
inline constexpr unsigned int MB_ICONQUESTION = 0x20;
inline constexpr unsigned int MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned int MB_ICONASTERISK = 0x40;
inline constexpr unsigned int MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr unsigned int MB_ICONMASK = 0xF0;
// The default button (bits 8-11): its number from 0.
inline constexpr unsigned int MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned int MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned int MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned int MB_DEFBUTTON4 = 0x300;
inline constexpr unsigned int MB_DEFMASK = 0xF00;
inline constexpr unsigned int MB_SYSTEMMODAL = 0x1000;
inline constexpr unsigned int MB_HELP = 0x4000;
// The program's own flags.
inline constexpr unsigned int EMB_DONTASKAGAIN = 0x01000000;
inline constexpr unsigned int EMB_DONTTELLAGAIN = 0x02000000;
inline constexpr unsigned int EMB_YESTOALL = 0x04000000;
inline constexpr unsigned int EMB_NOTOALL = 0x08000000;
inline constexpr unsigned int EMB_ENGLISHLABELS = 0x10000000;
inline constexpr unsigned int EMB_CHECKED = 0x20000000;
inline constexpr unsigned int EMB_NOBEEP = 0x80000000;

// --- Results and control ids ---------------------------------------------------------------------

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCONTINUE = 11;
inline constexpr int IDYESTOALL = 12;
inline constexpr int IDNOTOALL = 13;
inline constexpr int IDHELP_BUTTON = 300;
inline constexpr int IDC_EMB_ICON = 1000;
inline constexpr int IDC_EMB_TEXT = 1001;
inline constexpr int IDC_EMB_CHECK = 5555;

// --- Labels ----------------------------------------------------------------------------------------

enum class EmbLabel
{
    Ok,
    Cancel,
    Ignore,
    Retry,
    Abort,
    Help,
    Yes,
    No,
    Continue,
    AskCheck,
    TellCheck,
    YesToAll,
    NoToAll,
    Count,
};

// The box's labels, from the string table (a missing string falls back to the built-in English
// text) or, with bEnglish, the built-in texts; each at most 100 characters.
struct CEmbLabels
{
    static constexpr int kMaxLabel = 100;
    static CEmbLabels Load(bool bEnglish);
    const QString& operator[](EmbLabel label) const { return texts[static_cast<std::size_t>(label)]; }
    std::array<QString, static_cast<std::size_t>(EmbLabel::Count)> texts;
};

// --- Template ----------------------------------------------------------------------------------------

enum class DlgItemKind
{
    Icon,
    Text,
    PushButton,
    DefPushButton,
    CheckBox,
};

struct DlgItem
{
    // An item's text is cut at this length, as the fixed item buffer holds no more.
    static constexpr int kMaxText = 1023;

    DlgItemKind kind = DlgItemKind::Text;
    int id = 0;
    QRect rect; // dialog units
    QString text;
};

// The header and items of a dialog laid out in dialog units.
class CDlgTemplate
{
public:
    static constexpr int kMaxItems = 20;

    virtual ~CDlgTemplate() = default;

    // Adds an item with its text cut to DlgItem::kMaxText; false (nothing added) once the template
    // holds kMaxItems.
    bool AddItem(DlgItemKind kind, int id, const QRect& rect, const QString& text);
    const std::vector<DlgItem>& Items() const { return m_items; }
    // The item with the id; null when none.
    const DlgItem* Find(int id) const;

    QSize size;                // dialog units
    bool bSystemModal = false; // the box stays above every window of the program

private:
    std::vector<DlgItem> m_items;
};

// How the host measures texts in pixels with the message font.
class IEmbMeasurer
{
public:
    virtual ~IEmbMeasurer() = default;
    // The size of the text broken into lines no wider than nMaxWidth (a word longer than a line
    // is broken inside).
    virtual QSize MeasureWrapped(const QString& text, int nMaxWidth) const = 0;
    // The width of the text on one line, "&" counted as a character.
    virtual int MeasureLine(const QString& text) const = 0;
};

// The host's metrics in pixels: the dialog base units of the message font, the screen width and
// the message icon's size.
struct EmbMetrics
{
    int baseX = 8;
    int baseY = 16;
    int screenWidth = 1024;
    QSize iconSize{32, 32};
};

// The box that BuildMessageBoxTemplate lays out, and what its ways of closing answer.
struct CEmbLayout
{
    CDlgTemplate tmpl;
    QString caption;
    unsigned int nIcon = 0;   // MB_ICON... value, 0 none
    std::vector<int> buttons; // ids, left to right (Help last)
    int defaultId = IDOK;     // the default button, which gets the focus
    // The check box, when shown: its result bit (EMB_DONTASKAGAIN or EMB_DONTTELLAGAIN).
    unsigned int checkBit = 0;
    bool bChecked = false; // the check box starts ticked
    bool bHasCancel = false;
    bool bOkOnly = false;
    bool bBeep = true;
    // The system's own box stands in (a stop or exclamation icon in a system-modal box).
    bool bSystemBox = false;

    // Esc, Close and the Cancel button: 2 with a Cancel button, 1 in an OK-only box, otherwise
    // nothing (the box stays open). Never carries the check box bit.
    std::optional<int> CancelResult() const
    {
        return bHasCancel ? std::optional(IDCANCEL) : bOkOnly ? std::optional(IDOK) : std::nullopt;
    }
    // Close is offered only where Esc closes the box.
    bool CloseEnabled() const { return bHasCancel || bOkOnly; }
    // The answer of a click on button id: Cancel takes the cancel path, Help and the check box do
    // not close the box (nullopt), any other button ends with its id plus the check box bit when
    // ticked.
    std::optional<int> ClickResult(int id, bool bTicked) const;
};

// The minimum height of a box, in dialog units.
inline constexpr int kEmbMinHeight = 40;

// The box's caption: the application title, "Error" when the string table lacks it.
QString EmbCaption();

// Lays out the box for the style and text (cut to DlgItem::kMaxText) with the labels.
CEmbLayout BuildMessageBoxTemplate(unsigned int style, const QString& text, const QString& caption,
                                   const CEmbLabels& labels, const EmbMetrics& metrics,
                                   const IEmbMeasurer& measurer);

// Dialog units to pixels with the base units (rounded as the system's dialog mapping does).
QRect MapDialogRect(const QRect& dlu, int baseX, int baseY);
QSize MapDialogSize(const QSize& dlu, int baseX, int baseY);
