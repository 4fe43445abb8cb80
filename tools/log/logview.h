// The log viewer's main pane: one day's log file as a scrollable, selectable list of formatted
// lines, with copy, select all, printing and its preview. The day is the log screen's context
// (state word 0, year << 16 | month << 8 | day); records the log writer appends while it is shown are
// counted at once, and painted when the end of the file is on the page. UI thread only.
#pragma once

#include "platform/ui/cmdui.h"
#include "platform/ui/wndtimer.h"
#include "shell/screenview.h"
#include "tools/log/logmodel.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QPoint>
#include <functional>
#include <memory>
#include <optional>

class CContext;
class CSettings;
class CVelmorantDoc;
class IScreenHost;
class QPrinter;

// The view's own commands, sent by its keys.
enum LogViewCommand : unsigned int
{
    ID_LOG_CTRL_HOME = 32834,
    ID_LOG_CTRL_END = 32835,
    ID_LOG_PAGE_DOWN = 32836,
    ID_LOG_PAGE_UP = 32837,
    ID_LOG_SHIFT_LEFT = 32838,
    ID_LOG_SHIFT_RIGHT = 32839,
    ID_LOG_UP = 32840,
    ID_LOG_DOWN = 32841,
    ID_LOG_LEFT = 32842,
    ID_LOG_RIGHT = 32843,
    ID_LOG_HOME = 32844,
    ID_LOG_END = 32845,
    ID_LOG_SHIFT_HOME = 32846,
    ID_LOG_SHIFT_END = 32847,
    ID_LOG_SPACE = 32848,
    ID_LOG_SHIFT_SPACE = 32849,
    ID_LOG_CTRL_SHIFT_END = 32850,
    ID_LOG_CTRL_SHIFT_HOME = 32851,
    ID_LOG_UP_2 = 32852,
    ID_LOG_DOWN_2 = 32853,
    ID_LOG_PAGE_UP_2 = 32854,
    ID_LOG_PAGE_DOWN_2 = 32855,
};

class CLogView final : public QAbstractScrollArea, public IScreenView, public ICmdTarget
{
    Q_OBJECT

public:
    static constexpr quint32 kHelpId = 0x28029;
    // The document's hint after a log record was appended (the log reply's message type).
    static constexpr int kHintLogRecord = 7;
    // The auto-scroll timer's interval and the distance beyond which it pages.
    static constexpr unsigned int kAutoScrollMs = 10;
    static constexpr int kAutoScrollPageDistance = 24;

    CLogView(IScreenHost& host, CVelmorantDoc& doc, const CSettings& settings, QWidget* parent = nullptr);
    ~CLogView() override;

    static std::unique_ptr<QWidget> Create(const ScreenViewArgs& args);

    // Where the first day comes from when the context holds none: the log file written last in
    // this run (the application's by default), and today.
    void SetLastLogFileSource(std::function<QString()> source) { m_lastLogFile = std::move(source); }
    void SetToday(std::function<QDate()> today) { m_today = std::move(today); }
    // Where the initial update reads the display mask shared by every log view (the profile's
    // "LogMask" by default).
    void SetMaskSource(std::function<QString()> source) { m_mask = std::move(source); }

    // IScreenView
    void OnInitialUpdate() override;

    // The document's notice; also called by the frame for hints it routes itself.
    void OnUpdate(QObject* sender, int hint, qint64 value);

    // ICmdTarget
    bool OnCmdMsg(unsigned int nID) override;
    bool HasCmdHandler(unsigned int nID) override;
    bool OnUpdateCmdUI(CCmdUI& ui) override;

    // Prints the records (or the selected ones) with a header on each page; pages fromPage..toPage
    // (0 for all). False when there is no record to print or the printer cannot be painted on.
    bool PrintTo(QPrinter& printer, bool bSelection, int fromPage = 0, int toPage = 0);

    CLogModel& Model() { return m_model; }
    const CLogModel& Model() const { return m_model; }
    qint64 GetTopLine() const { return m_nTop; }
    int GetVisibleLines() const { return m_nVisible; }
    int GetLineHeight() const { return m_nLineHeight; }
    QDate GetDate() const;
    bool IsAutoScrolling() const { return m_timer.IsRunning(); }
    // Reads and formats the lines of the page shown, as painting does (without the painting).
    void PreparePage();
    // The line under a point of the pane.
    qint64 LineAt(int y) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

public:
    // The auto-scroll timer's tick (public so that tests can tick it).
    void OnTimer(unsigned int nIDEvent, qint32 nValue);

private:
    CContext* Context() const;
    void Refresh();
    void UpdateScrollBars();
    void SyncVerticalBar();
    void OnVerticalAction(int action);
    // Moves the top line, moving the picture for a step shorter than the page.
    void SetTopLine(qint64 top);
    void LineUp();
    void LineDown();
    void PageUp();
    void PageDown();
    void ScrollHorizontal(int pos);
    void ExtendSelection(qint64 line);
    void SetSelection(qint64 line);
    void RepaintLines(qint64 first, qint64 last);
    qint64 LastPageLine() const;
    qint64 LastRecord() const;
    bool IsShift() const;
    void MoveCaretTo(qint64 line, bool bShift);
    void CtrlHome();
    void CtrlEnd();
    void ExtendToEdge(bool bAbove);
    void MoveCaretUp(bool bShift);
    void MoveCaretDown(bool bShift);
    void CaretPageUp(bool bShift);
    void CaretPageDown(bool bShift);
    void DragTo(const QPoint& pos, bool bFromTimer);
    void StopDragging();
    void OnEditCopy();
    void OnFilePrint();
    void OnFilePrintPreview();
    void StepDay(int days);
    QPrinter& Printer();

    IScreenHost& m_host;
    CVelmorantDoc& m_doc;
    const CSettings& m_settings;
    CLogModel m_model;
    QFont m_font;
    int m_nLineHeight = 1;
    int m_nAveCharWidth = 1;
    qint64 m_nTop = 0;
    int m_nVisible = 0;
    bool m_bSyncingBars = false;
    bool m_bDragging = false;
    QPoint m_lastMouse;
    CWndTimer m_timer;
    std::function<QString()> m_lastLogFile;
    std::function<QDate()> m_today;
    std::function<QString()> m_mask;
    std::unique_ptr<QPrinter> m_pOwnPrinter;
    // The Shift state of the key being handled; commands from elsewhere read the keyboard.
    std::optional<bool> m_keyShift;
};
