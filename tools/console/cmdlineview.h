// The command-line console screen: the history list above, the input line below. A command typed
// and sent with Enter goes to the Keyvaro and shows in the list; each answer is appended as it comes
// (the reply's hint). The history belongs to the data manager, so it outlives the view. UI thread.
#pragma once

#include "platform/fileerror.h"
#include "platform/ui/cmdui.h"
#include "platform/ui/help.h"
#include "shell/screenview.h"

#include <QWidget>
#include <memory>

class CCmdLineEdit;
class CKYDataMgr;
class CMultiLineListBox;
class CSettings;
class CVelmorantDoc;
class QMenu;
class QPagedPaintDevice;

// The follow-up of an answer that ends in "&": the last command up to its first ":" followed by
// "NXT" when that ":" is at position 1 to alphaSize, else "NXT" alone.
QString NextAutoCommand(const QString& lastCommand, int alphaSize);
// Whether an answer asks for its continuation (its last character is "&").
bool AnswerContinues(const QString& answer);

class CCmdLineView final : public QWidget, public IScreenView, public ICmdTarget, public IHelpHitTest
{
    Q_OBJECT

public:
    // The context menu's commands.
    static constexpr unsigned int IDR_CONTEXT_MENU = 137;
    static constexpr unsigned int ID_CLP_WRAP_LONG_LINES = 32913;
    static constexpr unsigned int ID_CLP_AUTO_NXT = 32914;
    static constexpr unsigned int ID_CLP_SAVE_HISTORY = 32915;
    static constexpr unsigned int ID_CLP_CLEAR_HISTORY = 32916;
    // The screen's help id and the base of its controls' help ids.
    static constexpr quint32 HELP_ID = 0x28021;
    static constexpr quint32 CONTROL_HELP_BASE = 0x80210000;
    // The band between the list and the input line, and the input line's height.
    static constexpr int INPUT_HEIGHT = 97;
    static constexpr int BAR_HEIGHT = 7;

    CCmdLineView(CKYDataMgr& dataMgr, CSettings& settings, CVelmorantDoc& doc, QWidget* parent = nullptr);
    ~CCmdLineView() override;

    // The screen table's factory.
    static std::unique_ptr<QWidget> Create(const ScreenViewArgs& args);

    // IScreenView
    void OnInitialUpdate() override;

    // ICmdTarget: printing and its preview, enabled while the history holds a line.
    bool OnCmdMsg(unsigned int nID) override;
    bool HasCmdHandler(unsigned int nID) override;
    bool OnUpdateCmdUI(CCmdUI& ui) override;

    // IHelpHitTest: the control under the point.
    quint32 OnHelpHitTest(const QPoint& pos) const override;

    // Sends the input line's text (2 characters at least) and shows it in the history.
    void OnSendLine();
    // A reply's hint: the answer of MT_COMMAND_LINE is appended; Auto NXT may send the follow-up.
    void OnUpdate(int hint);
    // The context menu's commands.
    void OnContextCommand(unsigned int nID);
    // The context menu as it opens, its items checked as the flags are.
    std::unique_ptr<QMenu> MakeContextMenu();

    // Save history: asks for the file, then SaveHistoryTo.
    void OnSaveHistory();
    // Writes the history to path as UTF-16LE without byte-order mark, each line ending in CR LF,
    // through a temporary file; a failure is reported with the file-write message and leaves any
    // older file as it was. False on failure.
    bool SaveHistoryTo(const QString& path);
    static vm::FileCause WriteHistoryFile(const QString& path, const QStringList& lines);

    // Prints every page of the history on device; false without history or when it cannot print.
    bool PrintTo(QPagedPaintDevice& device);

    bool GetWrapLongLines() const { return m_bWrapLongLines; }
    bool GetAutoNXT() const { return m_bAutoNXT; }
    CMultiLineListBox* List() const { return m_pList; }
    CCmdLineEdit* Edit() const { return m_pEdit; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void LayoutChildren();
    void ShowContextMenu(const QPoint& globalPos);
    void OnTakeLine();
    void OnFilePrint();
    void OnFilePrintPreview();
    QStringList HistoryLines() const;
    void WriteFlag(const QString& key, bool value);

    CKYDataMgr& m_dataMgr;
    CSettings& m_settings;
    CVelmorantDoc& m_doc;
    CMultiLineListBox* m_pList = nullptr;
    CCmdLineEdit* m_pEdit = nullptr;
    bool m_bWrapLongLines = true;
    bool m_bAutoNXT = false;
};
