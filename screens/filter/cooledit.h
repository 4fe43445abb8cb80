// The compact, self-drawn field of the filter panes, the navigation bar, the log viewer's day chooser
// and the memory examiner's address field. One row shows up to four parts: a caption that can expand
// and collapse the field, the value, a drop-down button and a pair of spin buttons. It holds plain
// text, a choice from a drop-down list, a 32-bit number typed digit by digit, or a date chosen from a
// drop-down calendar.
//
// The owner writes the public settings directly after constructing the field, calls RecalcLayout
// after each change of a layout setting, and then calls Create. The field tells its owner about
// changes through the Command signal, emitted synchronously with the field's control id.
#pragma once

#include <QCalendarWidget>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <array>

class CCoolEdit;
class QPainter;

// Modes.
enum CoolEditMode : int
{
    CEM_TEXT = 0,   // plain value text
    CEM_LIST = 1,   // the text of the item chosen from the drop-down list
    CEM_NUMBER = 2, // a number shown as hexadecimal digits, typed digit by digit
    CEM_DATE = 3,   // the date chosen from the drop-down calendar
};

// Parts, as the hit test answers them and as the part order, the stretch part and the popup anchor
// name them.
enum CoolEditPart : int
{
    CEP_NONE = 0,
    CEP_EXPAND = 1,   // the caption (expand / collapse)
    CEP_VALUE = 2,    // the value
    CEP_DROPDOWN = 3, // the drop-down button
    CEP_PREV = 4,     // the upper spin button
    CEP_NEXT = 5,     // the lower spin button
    CEP_POPUP = 6,    // inside the open drop-down list
    CEP_CALENDAR = 7, // inside the open drop-down calendar
};

// Notification codes of the Command signal.
enum CoolEditNotification : int
{
    CBN_SELENDOK = 9,        // a new list index or number, before the EN_CHANGE of the same change
    EN_CHANGE = 0x0300,      // the value text was set
    CEN_DATECHANGE = 0xFD13, // a date was chosen in the calendar or stepped with the spin buttons
};

// Corners of a part (popup anchor) and popup alignments.
enum CoolEditCorner : int
{
    CEC_TOPLEFT = 0,
    CEC_TOPRIGHT = 1,
    CEC_BOTTOMLEFT = 2,
    CEC_BOTTOMRIGHT = 3,
};

// Arrow directions.
enum CoolEditArrow : int
{
    CEA_LEFT = 0,
    CEA_RIGHT = 1,
    CEA_UP = 2,
    CEA_DOWN = 3,
};

// The drop-down list: one column of items, each with its text and 32-bit data. A click or Enter on
// an item chooses it; Esc, or the loss of the focus, closes it without a choice.
class CPopupList : public QTreeWidget
{
    Q_OBJECT

public:
    explicit CPopupList(CCoolEdit* owner);

    // Appends an item; returns its index.
    int AddItem(const QString& text, qint32 data);
    int GetItemCount() const { return topLevelItemCount(); }
    QString GetItemText(int nItem) const;
    qint32 GetItemData(int nItem) const;
    void DeleteAllItems() { clear(); }
    // The width that fits the widest item, and the height of item 0.
    int GetColumnFitWidth() const { return sizeHintForColumn(0); }
    int GetItemHeight() const { return sizeHintForRow(0); }

Q_SIGNALS:
    // An item was chosen (its index), or -1: closed without a choice.
    void ItemClicked(int nItem);
    // The list lost the focus or was closed from outside.
    void KillFocus();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    CCoolEdit* m_owner;
};

// The drop-down calendar. Enter or Esc closes it; so does the loss of the focus.
class CPopupMonthCal : public QCalendarWidget
{
    Q_OBJECT

public:
    explicit CPopupMonthCal(CCoolEdit* owner);

Q_SIGNALS:
    void Closed();
    void KillFocus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class CCoolEdit : public QWidget
{
    Q_OBJECT

public:
    // Tooltip override slots.
    enum TipText : int
    {
        TIP_EXPAND,
        TIP_COLLAPSE,
        TIP_VALUE_EDITABLE,
        TIP_VALUE_FIXED,
        TIP_DROPDOWN,
        TIP_PREV,
        TIP_NEXT,
        TIP_POPUP,
        TIP_COUNT,
    };
    // Tip texts are cut to this many characters.
    static constexpr int kMaxTipText = 79;
    // The repeat timer's id, as OnTimer is ticked with it.
    static constexpr int kRepeatTimerId = 1;

    explicit CCoolEdit(QWidget* parent = nullptr);
    ~CCoolEdit() override;

    // Places the field over rect in parent, shows it, gives it its control id and lays it out.
    virtual bool Create(const QRect& rect, QWidget* parent, int nId);
    int GetDlgCtrlID() const { return m_nId; }

    // Recomputes the part rectangles and the popup anchor; nothing before Create. Does not repaint.
    void RecalcLayout();
    // Both captions; lays out again when the caption width is automatic.
    void SetCaption(const QString& text);
    // Only in a field that is neither numeric nor hexadecimal: stores the text and sends EN_CHANGE.
    bool SetValueText(const QString& text);
    // Only in a numeric or hexadecimal field with minimum <= maximum: clamps the value into the
    // range; a new value is stored and sent as CBN_SELENDOK, then the text rewritten (EN_CHANGE).
    bool SetValue(quint32 nValue);
    void SetListMode(bool bSpinButtons);
    void SetDateMode();
    // A new index is stored and sent as CBN_SELENDOK; the value text always becomes the item's.
    void SetCurSel(int nIndex);
    // The first item carrying data, item 0 when none does; nothing with an empty list.
    void SelectItemByData(qint32 nData);
    // The current item's data, -1 with an empty list.
    qint32 GetCurSelData() const;
    int GetCurSel() const { return m_nValue; }
    // The calendar's date at midnight.
    QDateTime GetDate() const;
    // Anchors the popups at a corner of part 1 to 5; other numbers change nothing.
    void SetPopupAnchor(int nPart, int nCorner, int nAlignment);
    QPoint GetPopupAnchor() const { return m_ptPopupAnchor; }
    // Parts 1 to 5 in client coordinates; the list (6) and the calendar (7) on the screen.
    QRect GetPartRect(int nPart) const;
    int HitTest(const QPoint& point) const;
    // The upper and the lower spin button's actions.
    void StepUp();
    void StepDown();
    // -1 where no part is; otherwise a tool id packing the point as (y << 16) | x.
    int OnToolHitTest(const QPoint& point) const;
    // The tip text of the tool at the point a tool id packs.
    QString GetToolTipText(int nToolId) const;
    // A press outside an open popup closes it; one on the drop-down button must not open it again.
    bool IsOverDropDown(const QPointF& globalPos) const;
    // The repeat timer's tick (also ticked by hand in the tests).
    void OnTimer(int nIDEvent);

    CPopupList* GetPopupList() const { return m_pList; }
    CPopupMonthCal* GetPopupCalendar() const { return m_pCalendar; }
    const QTimer& GetRepeatTimer() const { return m_repeatTimer; }
    const QString& GetValueText() const { return m_strValue; }
    quint32 GetValue() const { return static_cast<quint32>(m_nValue); }
    int GetCaretIndex() const { return m_nCaretIndex; }
    int GetHotPart() const { return m_nHotPart; }
    int GetPressedPart() const { return m_nPressedPart; }
    bool IsEditing() const { return m_bEditing; }
    bool IsPopupOpen() const { return m_bPopupOpen; }

    QSize sizeHint() const override;

    // Settings, written by the owner (layout settings followed by RecalcLayout).
    int m_nMode = CEM_TEXT;
    bool m_bEditable = false;
    bool m_bCanExpand = false;
    bool m_bCanCollapse = false;
    bool m_bExpandArrow = false;
    bool m_bCollapseArrow = false;
    bool m_bDropDown = false;
    bool m_bSpin = false;
    bool m_bFlat = false;
    // Only an expanded field shows and hit-tests its value and buttons.
    bool m_bExpanded = false;
    bool m_bSpinSwapped = false;
    bool m_bNumeric = false;
    bool m_bHex = false;
    int m_nDropDownDirection = CEA_DOWN; // above 3: no arrow
    std::array<int, 4> m_nPartOrder{CEP_EXPAND, CEP_VALUE, CEP_DROPDOWN, CEP_PREV};
    // -1 fits the text; the value's -2 fits it but never narrower than before; 0 or more is fixed.
    int m_nCaptionWidth = -1;
    int m_nValueWidth = -2;
    int m_nDropDownWidth = -1;
    int m_nSpinWidth = -1;
    int m_nPopupWidth = -1;
    int m_nStretchPart = CEP_NONE;
    QString m_strCollapsedCaption;
    QString m_strExpandedCaption;
    std::array<QString, TIP_COUNT> m_strTips;
    quint32 m_nMin = 0;
    quint32 m_nMax = 0xFFFFFFFFu;
    qint32 m_nStep = 1;
    unsigned m_nFirstRepeatDelay = 500;
    unsigned m_nRepeatInterval = 100;

    QColor m_clrBack;
    QColor m_clrText;
    QColor m_clrTextBack;
    QColor m_clrLight;
    QColor m_clrDark;
    QColor m_clrEditBack;
    QColor m_clrEditText;
    QColor m_clrEditTextBack;
    QColor m_clrButton;
    QColor m_clrArrow;

Q_SIGNALS:
    // A notification to the owner: the field's control id and the code.
    void Command(int nId, int nCode);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Notify(int nCode);
    void UpdateAccessibleText();
    bool IsNumber() const { return m_bNumeric || m_bHex; }
    QString FormatValue(quint32 nValue) const;
    void RelayoutForValue();
    void Step(bool bUp);
    void SpinAction(int nPart, bool bRoll);
    void RollDigit(bool bUp);
    void StartEditing();
    void EndEditing();
    void CommitNumber();
    void RevertNumber();
    void HandleChar(const QString& text);
    bool HandleEditKey(int nKey);
    void PlaceCaret();
    QRect CaretRect() const;
    void OpenPopup();
    void PlacePopup(QWidget& popup, QSize size);
    void OnPopupClicked(int nItem);
    void OnPopupKillFocus();
    void OnCalendarSelection();
    void GiveFocusToParent();
    void StopRepeat();
    QString TipOfPart(int nPart) const;

    void DrawPart3d(QPainter& painter, const QRect& rect, bool bSunken) const;
    void DrawArrow(QPainter& painter, QPoint at, int nDirection) const;
    void DrawText(QPainter& painter, const QRect& rect, const QString& text, const QColor& color,
                  const QColor& back) const;

    int m_nId = 0;
    bool m_bCreated = false;
    bool m_bMouseTracking = false;
    bool m_bButtonPressed = false;
    bool m_bEditing = false;
    bool m_bPopupOpen = false;
    std::array<QRect, 5> m_rcParts{};
    QString m_strValue;
    qint32 m_nValue = -1;
    int m_nHotPart = CEP_NONE;
    int m_nPressedPart = CEP_NONE;
    int m_nCaretIndex = 0;
    QPoint m_ptMouse;
    QPoint m_ptPopupAnchor;
    int m_nPopupAlign = CEC_TOPRIGHT;
    int m_nAnchorPart = CEP_NEXT;
    int m_nAnchorCorner = CEC_BOTTOMRIGHT;
    QTimer m_repeatTimer;
    CPopupList* m_pList = nullptr;         // child window, owned through Qt
    CPopupMonthCal* m_pCalendar = nullptr; // child window, owned through Qt
};
