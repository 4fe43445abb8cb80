/*
 * Joins the history list and the input line to the data manager. A sent line is queued there first
 * and then shown; the reply comes back as a document hint, on which OnUpdate appends the answer
 * and, with Auto NXT on, sends a follow-up by the same path as a typed command. Saving and
 * printing read the lines from the data manager, not from the list. The child widgets exist only
 * after OnInitialUpdate, so the handlers that use them test their pointers first.
 */
#include "tools/console/cmdlineview.h"

#include "link/datamgr.h"
#include "link/message.h"
#include "link/msgtypes.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "platform/uiservices.h"
#include "shell/files/dlgfilepicker.h"
#include "tools/console/cmdlineedit.h"
#include "tools/console/consoleprint.h"
#include "tools/console/multilinelistbox.h"

#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QResizeEvent>
#include <QSaveFile>
#include <QStyle>
#include <QStyleOption>
#include <cerrno>

namespace {

const QString kSection = QStringLiteral("Settings\\Command Line Protocol");
const QString kWrapKey = QStringLiteral("WrapLongLines");
const QString kAutoKey = QStringLiteral("AutoNXT");

} // namespace

// With alphaSize 2, "1A:XYZ" has its colon at 2 and gives "1A:NXT"; "1AB:XYZ" has it at 3 and
// ":XYZ" at 0, so both give "NXT".
QString NextAutoCommand(const QString& lastCommand, int alphaSize)
{
    const qsizetype colon = lastCommand.indexOf(QLatin1Char(':'));
    if (colon >= 1 && colon <= alphaSize)
        return lastCommand.left(colon + 1) + QStringLiteral("NXT");
    return QStringLiteral("NXT");
}

bool AnswerContinues(const QString& answer)
{
    // The empty test must come first, since back() on an empty string is not allowed.
    return !answer.isEmpty() && answer.back() == QLatin1Char('&');
}

CCmdLineView::CCmdLineView(CKYDataMgr& dataMgr, CSettings& settings, CVelmorantDoc& doc, QWidget* parent)
    : QWidget(parent), m_dataMgr(dataMgr), m_settings(settings), m_doc(doc)
{
    setObjectName(QStringLiteral("cmdLineView"));
    setFocusPolicy(Qt::StrongFocus);
    // Without stored values, wrapping starts on and Auto NXT off. Both flags are read here because
    // OnInitialUpdate hands the wrap flag to the list.
    const CProfile& profile = CProfile::Instance();
    m_bWrapLongLines = profile.GetProfileInt(kSection, kWrapKey, 1) != 0;
    m_bAutoNXT = profile.GetProfileInt(kSection, kAutoKey, 0) != 0;
    SetWindowHelpId(*this, HELP_ID);
    // Passing this as the context object ends the connection when the view is destroyed, so the
    // document cannot call into a dead view.
    connect(&m_doc, &CVelmorantDoc::UpdateAllViews, this,
            [this](QObject*, int hint, qint64) { OnUpdate(hint); });
}

CCmdLineView::~CCmdLineView() = default;

// The caller owns the returned widget and must still call OnInitialUpdate, which makes the list
// and the input line.
std::unique_ptr<QWidget> CCmdLineView::Create(const ScreenViewArgs& args)
{
    return std::make_unique<CCmdLineView>(args.dataMgr, args.settings, args.doc);
}

void CCmdLineView::OnInitialUpdate()
{
    // A repeated call makes no second pair of children, it only lays them out again. Both are
    // children of this widget and are deleted with it.
    if (!m_pList) {
        m_pList = new CMultiLineListBox(this);
        m_pList->SetWrap(m_bWrapLongLines);
        m_pList->SetBackground(m_settings.CLPListBackground);
        // The list starts with the history already held, so a reopened screen shows the earlier
        // lines.
        m_pList->SetRows(m_dataMgr.FillCommandHistory());
        connect(m_pList, &CMultiLineListBox::SwitchFocus, this, [this] {
            if (m_pEdit)
                m_pEdit->setFocus();
        });
        connect(m_pList, &CMultiLineListBox::TakeLine, this, &CCmdLineView::OnTakeLine);
        connect(m_pList, &CMultiLineListBox::ContextMenu, this, &CCmdLineView::ShowContextMenu);
        // Selecting a row copies its text to the input line for editing; a negative row, meaning
        // no selection, leaves the input as it is.
        connect(m_pList, &CMultiLineListBox::SelectionChanged, this, [this](int row) {
            if (m_pEdit && row >= 0)
                m_pEdit->SetText(m_pList->Model().Row(row).text);
        });
        m_pList->show();
        m_pList->setFocus();
    }
    if (!m_pEdit) {
        // The limit is what one message can hold, so a line that fits the edit also fits the
        // message data.
        m_pEdit = new CCmdLineEdit(m_settings.CLPEditText, m_settings.CLPEditBackground,
                                   static_cast<int>(CMessage::MaxData), this);
        connect(m_pEdit, &CCmdLineEdit::SendLine, this, &CCmdLineView::OnSendLine);
        connect(m_pEdit, &CCmdLineEdit::SwitchFocus, this, [this] {
            if (m_pList)
                m_pList->setFocus();
        });
        m_pEdit->show();
        // This comes after the list's setFocus, so the input line ends up with the focus.
        m_pEdit->setFocus();
    }
    LayoutChildren();
}

// The input line keeps its height at the bottom and the list takes the rest above the bar. At
// height 500 the list covers 0 to 395, the bar 396 to 402 and the input starts at 403. In a very
// small window the list shrinks to 0 first, then the input line.
void CCmdLineView::LayoutChildren()
{
    const QRect r = rect();
    if (m_pList)
        m_pList->setGeometry(r.left(), r.top(), r.width(),
                             std::max(0, r.height() - INPUT_HEIGHT - BAR_HEIGHT));
    if (m_pEdit)
        m_pEdit->setGeometry(r.left(), std::max(0, r.bottom() + 1 - INPUT_HEIGHT), r.width(),
                             std::min(INPUT_HEIGHT, r.height()));
}

void CCmdLineView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutChildren();
}

void CCmdLineView::paintEvent(QPaintEvent* /*event*/)
{
    // The raised bar between the list and the input line.
    QPainter painter(this);
    // Same sum as the list's height in LayoutChildren; the two must change together or the bar
    // slides under a child.
    const int top = std::max(0, height() - INPUT_HEIGHT - BAR_HEIGHT);
    // The bar reaches one pixel past both sides, so its ends are not seen.
    const QRect bar(-1, top, width() + 2, BAR_HEIGHT);
    painter.fillRect(bar, palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(bar.left(), bar.top(), bar.right(), bar.top());
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(bar.left(), bar.bottom(), bar.right(), bar.bottom());
}

// The view takes the focus only to pass it on, by preference to the input line.
void CCmdLineView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (m_pEdit)
        m_pEdit->setFocus();
    else if (m_pList)
        m_pList->setFocus();
}

quint32 CCmdLineView::OnHelpHitTest(const QPoint& pos) const
{
    // childAt gives the innermost widget, often the viewport inside the list or the edit, so the
    // loop climbs the parents until it meets a known control. The input line, for example, gives
    // 0x80210000 + 1046. The bar gives 0.
    for (QWidget* w = childAt(pos); w && w != this; w = w->parentWidget()) {
        if (w == m_pList)
            return CONTROL_HELP_BASE + CMultiLineListBox::IDC;
        if (w == m_pEdit)
            return CONTROL_HELP_BASE + CCmdLineEdit::IDC;
    }
    return 0;
}

void CCmdLineView::OnSendLine()
{
    if (!m_pList || !m_pEdit)
        return;
    const QString text = m_pEdit->GetText();
    // A shorter text is ignored without a beep and stays in the input line.
    if (text.size() < 2)
        return;
    // Shown only once it is queued: a command the link cannot carry stays in the input line.
    if (!m_dataMgr.SendCommandLine(text)) {
        UiServices().Beep();
        return;
    }
    m_pList->InsertLine(text, m_settings.CLPCommandText);
    // OnUpdate relies on this: an empty input line tells it that the follow-up was queued.
    m_pEdit->clear();
}

// Sends the selected history row again by way of the input line, so the length limit and the queue
// check apply as for a typed command.
void CCmdLineView::OnTakeLine()
{
    if (!m_pList || !m_pEdit)
        return;
    const int row = m_pList->GetCurSel();
    if (row < 0)
        return;
    m_pEdit->SetText(m_pList->Model().Row(row).text);
    OnSendLine();
}

// Auto NXT makes a chain: each follow-up brings another answer and thus another call here, until
// an answer does not end in "&" or the sending fails.
void CCmdLineView::OnUpdate(int hint)
{
    // Other hints are not for the console, and a reply before OnInitialUpdate has no list to go
    // to.
    if (hint != static_cast<int>(MT_COMMAND_LINE) || !m_pList || !m_pEdit)
        return;
    const QString answer = m_dataMgr.GetLastAnswerText();
    m_pList->InsertLine(answer, m_settings.CLPResponseText);
    if (!m_bAutoNXT || !AnswerContinues(answer))
        return;
    // The follow-up goes out as a typed command would; what the user is typing meanwhile is kept.
    const QString draft = m_pEdit->GetText();
    // The command text still known to the data manager supplies the prefix up to the colon, so the
    // follow-up keeps the same address part.
    m_pEdit->SetText(NextAutoCommand(m_dataMgr.GetPendingCommandText(), theKeyvaroConfig().GetAlphaSize()));
    OnSendLine();
    if (m_pEdit->GetText().isEmpty())
        m_pEdit->SetText(draft);
}

std::unique_ptr<QMenu> CCmdLineView::MakeContextMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    // The id travels in the action's data, from where ShowContextMenu reads it back. Entries given
    // no checked value stay plain commands.
    auto add = [&](unsigned int id, unsigned int text, std::optional<bool> checked) {
        QAction* action = menu->addAction(vm::LoadString(text));
        action->setData(id);
        if (checked) {
            action->setCheckable(true);
            action->setChecked(*checked);
        }
    };
    add(ID_CLP_WRAP_LONG_LINES, IDS_CLP_WRAP_LONG_LINES, m_bWrapLongLines);
    add(ID_CLP_AUTO_NXT, IDS_CLP_AUTO_NXT, m_bAutoNXT);
    menu->addSeparator();
    add(ID_CLP_SAVE_HISTORY, IDS_CLP_SAVE_HISTORY, std::nullopt);
    add(ID_CLP_CLEAR_HISTORY, IDS_CLP_CLEAR_HISTORY, std::nullopt);
    return menu;
}

void CCmdLineView::ShowContextMenu(const QPoint& globalPos)
{
    const std::unique_ptr<QMenu> menu = MakeContextMenu();
    // exec returns null when the menu is dismissed, and then nothing runs.
    if (QAction* chosen = menu->exec(globalPos))
        OnContextCommand(chosen->data().toUInt());
}

// Written at each toggle as 1 or 0, which the constructor reads back as nonzero or zero.
void CCmdLineView::WriteFlag(const QString& key, bool value)
{
    CProfile::Instance().WriteProfileInt(kSection, key, value ? 1 : 0);
}

void CCmdLineView::OnContextCommand(unsigned int nID)
{
    switch (nID) {
    case ID_CLP_WRAP_LONG_LINES:
        m_bWrapLongLines = !m_bWrapLongLines;
        WriteFlag(kWrapKey, m_bWrapLongLines);
        if (m_pList) {
            m_pList->SetWrap(m_bWrapLongLines);
            // The rows are loaded again from the data manager after the new wrap mode is set.
            m_pList->SetRows(m_dataMgr.FillCommandHistory());
        }
        break;
    case ID_CLP_AUTO_NXT:
        m_bAutoNXT = !m_bAutoNXT;
        WriteFlag(kAutoKey, m_bAutoNXT);
        break;
    case ID_CLP_SAVE_HISTORY:
        OnSaveHistory();
        break;
    case ID_CLP_CLEAR_HISTORY:
        // The history is cleared with or without a list; the list, if there is one, shows the rows
        // that the call returns.
        if (m_pList)
            m_pList->SetRows(m_dataMgr.ClearCommandHistory());
        else
            m_dataMgr.ClearCommandHistory();
        break;
    default:
        break;
    }
}

QStringList CCmdLineView::HistoryLines() const
{
    QStringList lines;
    const int count = m_dataMgr.GetCommandHistoryCount();
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines.append(m_dataMgr.GetCommandHistoryLine(i));
    return lines;
}

void CCmdLineView::OnSaveHistory()
{
    CDlgSaveFile dlg(QString(), IDS_CLP_SAVE_DEFEXT, HELP_ID, IDS_CLP_SAVE_TITLE, IDS_CLP_SAVE_FILTER);
    dlg.SetInitialDir(m_settings.SetupFileDirectory);
    if (dlg.DoModal() != 1)
        return;
    // The chosen folder becomes the new default only when the user ticked the box for it.
    if (dlg.IsSaveDirectoryChecked())
        m_settings.SetSetupFileDirectory(dlg.GetChosenDirectory(), &CProfile::Instance());
    SaveHistoryTo(dlg.GetPathName());
}

// Builds the whole content in memory and writes it at once. QSaveFile replaces the target only in
// commit, so an early return just drops the temporary file.
vm::FileCause CCmdLineView::WriteHistoryFile(const QString& path, const QStringList& lines)
{
    QSaveFile file(path);
    // errno is zeroed before each file step, so that an old value is not taken for the cause of
    // this failure.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return vm::CauseFromDevice(file, errno);
    QByteArray bytes;
    for (const QString& line : lines) {
        const QString text = line + QStringLiteral("\r\n");
        for (const QChar ch : text) {
            const char16_t unit = ch.unicode();
            // Low byte first: "A" becomes 41 00 in hex. A surrogate pair is two units and is
            // written as such, in order.
            bytes.append(static_cast<char>(unit & 0xFF));
            bytes.append(static_cast<char>(unit >> 8));
        }
    }
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        // The cause is taken before cancelWriting, while the error is still that of the write.
        const vm::FileCause cause = vm::CauseOfFailedWrite(file, errno);
        file.cancelWriting();
        return cause;
    }
    errno = 0;
    if (!file.commit())
        return vm::CauseFromDevice(file, errno);
    return vm::FileCause::None;
}

bool CCmdLineView::SaveHistoryTo(const QString& path)
{
    const vm::FileCause cause = WriteHistoryFile(path, HistoryLines());
    if (cause == vm::FileCause::None)
        return true;
    vm::ReportFileException(IDS_FILE_WRITE_ERROR, path, cause);
    return false;
}

// Lays out the current history afresh for the given device, since line breaks and page count
// depend on its resolution and size.
bool CCmdLineView::PrintTo(QPagedPaintDevice& device)
{
    const QStringList lines = HistoryLines();
    if (lines.isEmpty())
        return false;
    CConsolePrinter printer(device, m_pList ? m_pList->font() : font(), lines);
    int first = 1;
    int last = printer.GetPageCount();
    // Only a QPrinter carries a page range, and fromPage 0 means none was chosen. From 2 with
    // toPage 0 prints page 2 to the last; Print clamps the range.
    if (auto* qprinter = dynamic_cast<QPrinter*>(&device); qprinter && qprinter->fromPage() > 0) {
        first = qprinter->fromPage();
        last = qprinter->toPage() > 0 ? qprinter->toPage() : last;
    }
    return printer.Print(first, last);
}

void CCmdLineView::OnFilePrint()
{
    if (m_dataMgr.GetCommandHistoryCount() < 1)
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dlg(&printer, this);
    dlg.setOption(QAbstractPrintDialog::PrintToFile, false);
    dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
    // The page count is known only after the layout for the chosen printer, so the dialog allows a
    // wide range.
    dlg.setMinMax(1, 65535);
    if (dlg.exec() == QDialog::Accepted)
        PrintTo(printer);
}

void CCmdLineView::OnFilePrintPreview()
{
    if (m_dataMgr.GetCommandHistoryCount() < 1)
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dlg(&printer, this);
    // The preview asks for its pages through this signal, and can ask again when the page setup
    // changes; each request runs the full layout.
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintTo(*p); });
    dlg.exec();
}

bool CCmdLineView::HasCmdHandler(unsigned int nID)
{
    return nID == ID_FILE_PRINT || nID == ID_FILE_PRINT_PREVIEW;
}

bool CCmdLineView::OnCmdMsg(unsigned int nID)
{
    if (nID == ID_FILE_PRINT) {
        OnFilePrint();
        return true;
    }
    if (nID == ID_FILE_PRINT_PREVIEW) {
        OnFilePrintPreview();
        return true;
    }
    return false;
}

bool CCmdLineView::OnUpdateCmdUI(CCmdUI& ui)
{
    if (!HasCmdHandler(ui.m_nID))
        return false;
    // Without a line there is nothing to print; otherwise the command gate decides.
    if (m_dataMgr.GetCommandHistoryCount() < 1)
        ui.Enable(false);
    // True marks the id as handled here, even when it was just disabled.
    return true;
}
