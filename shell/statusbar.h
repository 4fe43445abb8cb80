// The main window's status bar: nine panes (the message pane, the log, mode and link indicators and
// the link's four activity lamps), panes sized to their texts, and lamps that light for one tick
// of their own timer when the link reports a read or a write. UI thread only.
#pragma once

#include <QImage>
#include <QStatusBar>
#include <QString>
#include <QTimer>
#include <QtGlobal>
#include <array>
#include <chrono>

class CCmdUI;
class CZdrStatusPane;
class QPainter;

// Ids of the indicator panes. The frame's update pass decides their states by these ids.
enum StatusIndicatorId : unsigned int
{
    ID_INDICATOR_LOG = 59152,
    ID_INDICATOR_MODE = 59153,
    ID_INDICATOR_LINK = 59154,
    ID_INDICATOR_LAMPS = 59155,
};

class CZdrStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    // The panes in their order on the bar; the others are separators.
    enum PaneIndex : int
    {
        PANE_MESSAGE = 0,
        PANE_LOG = 2,
        PANE_MODE = 4,
        PANE_LINK = 5,
        PANE_LAMPS = 7,
        PANE_COUNT = 9,
    };

    // Pane styles, combined as bits. A disabled pane shows no text; the stretching pane takes the
    // room the others leave, its width being its minimum.
    enum PaneStyle : unsigned int
    {
        SBPS_NORMAL = 0,
        SBPS_NOBORDERS = 0x1,
        SBPS_POPOUT = 0x2,
        SBPS_DISABLED = 0x4,
        SBPS_STRETCH = 0x8,
    };

    // The id of a pane that is not an indicator.
    static constexpr unsigned int ID_SEPARATOR = 0;
    // Help ids of the panes: this base plus the pane's id.
    static constexpr quint32 HID_BASE_PANE = 0x50000;

    static constexpr std::chrono::milliseconds kLampInterval{250};
    static constexpr int kMinimumHeight = 23;
    static constexpr int kLampPaneWidth = 31;
    // The lamp picture: a transmit lamp and a receive lamp side by side.
    static constexpr int kLampPictureWidth = 27;
    static constexpr int kLampPictureHeight = 13;

    // Builds the nine panes. lampInterval is how long a lamp stays lit (tests shorten it).
    explicit CZdrStatusBar(QWidget* parent = nullptr, std::chrono::milliseconds lampInterval = kLampInterval);
    ~CZdrStatusBar() override;

    // Lamp 1 transmit, 2 receive, 3 transmit error, 4 receive error.
    bool GetLamp1() const { return m_bLamp[0]; }
    bool GetLamp2() const { return m_bLamp[1]; }
    bool GetLamp3() const { return m_bLamp[2]; }
    bool GetLamp4() const { return m_bLamp[3]; }
    // On: lit, and its timer started unless it runs already (so a lamp lit again goes out at the
    // next tick of the running timer). Off: out, and its timer killed.
    void SetLamp1(bool bOn) { SetLamp(1, bOn); }
    void SetLamp2(bool bOn) { SetLamp(2, bOn); }
    void SetLamp3(bool bOn) { SetLamp(3, bOn); }
    void SetLamp4(bool bOn) { SetLamp(4, bOn); }
    void SetLamp(int nLamp, bool bOn);
    // Stores the state of lamp 1-4 and redraws the lamps; false when it did not change.
    bool SetLampState(int nLamp, bool bOn);
    // Draws the lamp picture centred in paneRect (the lamp pane's rectangle).
    void DrawLamps(QPainter& painter, const QRect& paneRect) const;
    // Where the current picture starts in the strip of lamp images.
    int GetLampPictureX() const;

    // The frame's handler of UWM_COMM_ACTIVITY: nFlags is the notice's COMM_ACTIVITY_ bits (0 write,
    // 1 read, 2 failed write, 3 failed read), nResult its COMM_ status. A read time-out and any
    // other flags light nothing.
    void OnCommActivity(int nFlags, int nResult);
    // A tick of lamp timer nIDEvent (the lamp's number, 1-4): the lamp goes out.
    void OnTimer(unsigned int nIDEvent);
    // The id of lamp nLamp's running timer (the lamp's number), 0 when none runs.
    unsigned int GetLampTimerId(int nLamp) const;

    // Sets the pane's id, style and text width. False for a pane that does not exist.
    bool SetPaneInfo(int nIndex, unsigned int nID, unsigned int nStyle, int nWidth);
    // Sets the pane's id and style and makes it as wide as the text (string nStringID); the
    // text itself is not shown. False for a pane that does not exist.
    bool SetPaneInfoText(int nIndex, unsigned int nID, unsigned int nStyle, unsigned int nStringID);
    bool SetPaneInfoText(int nIndex, unsigned int nID, unsigned int nStyle, const QString& text);
    // Shows text in the pane and makes the pane as wide as the text; with bGrowOnly a pane that
    // is already wide enough keeps its width. False when the pane shows that text already (or
    // does not exist).
    bool SetPaneTextFit(int nIndex, const QString& text, bool bGrowOnly);
    // The width of text on one line in the bar's font.
    int MeasurePaneText(const QString& text) const;

    // Shows text in the pane without changing its width.
    bool SetPaneText(int nIndex, const QString& text);
    QString GetPaneText(int nIndex) const;
    bool SetPaneStyle(int nIndex, unsigned int nStyle);
    unsigned int GetPaneStyle(int nIndex) const;
    // The width of the pane's text area (its borders come on top).
    int GetPaneWidth(int nIndex) const;
    unsigned int GetItemID(int nIndex) const;
    // The index of the first pane with id nID, -1 when none has it.
    int CommandToIndex(unsigned int nID) const;
    // The pane's rectangle in the bar's coordinates.
    QRect GetItemRect(int nIndex) const;
    // Applies the decision of the frame's update pass for an indicator: Enable to the disabled
    // style, SetText to the text. False when no pane has ui's id.
    bool UpdatePane(const CCmdUI& ui);
    // The help id at pos (bar coordinates): HID_BASE_PANE plus the id of the pane there.
    quint32 HitTestHelp(const QPoint& pos) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    CZdrStatusPane* Pane(int nIndex) const;
    void BuildLampStrip();

    std::array<bool, 4> m_bLamp{};
    std::array<QTimer, 4> m_lampTimers;
    QImage m_lampStrip;
    std::array<CZdrStatusPane*, PANE_COUNT> m_panes{}; // children of the bar
};
