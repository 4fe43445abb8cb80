#include "screens/filter/cooledit.h"

#include "ui/support/guitest.h"

#include <QAbstractItemView>
#include <QMainWindow>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <functional>
#include <memory>

namespace {

// One notification as the owner saw it, with the field's value and text at that moment.
struct Note
{
    int code = 0;
    QString text;
    quint32 value = 0;
    bool operator==(const Note&) const = default;
};

// A field in a shown, active window, recording its notifications. Tests set the field up before
// Create, as its owners do.
class Fixture
{
public:
    Fixture() : edit(new CCoolEdit)
    {
        window.resize(420, 240);
        QObject::connect(edit, &CCoolEdit::Command, edit, [this](int nId, int nCode) {
            ids.append(nId);
            notes.append({nCode, edit->GetValueText(), edit->GetValue()});
        });
    }

    void Create(QSize size = {300, 20}, QPoint at = {10, 10})
    {
        edit->Create(QRect(at, size), &window, 1004);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

    // A hexadecimal number field, expanded and editable, as the memory examiner sets one up.
    void CreateNumber(quint32 nMin = 0, quint32 nMax = 0xFFFFFFFFu)
    {
        edit->m_nMode = CEM_NUMBER;
        edit->m_bNumeric = true;
        edit->m_bHex = true;
        edit->m_bEditable = true;
        edit->m_bSpin = true;
        edit->m_bExpanded = true;
        edit->m_strExpandedCaption = QStringLiteral("Address");
        edit->m_nMin = nMin;
        edit->m_nMax = nMax;
        Create();
    }

    void Click(int nPart) { QTest::mouseClick(edit, Qt::LeftButton, {}, Centre(nPart)); }
    QPoint Centre(int nPart) const { return edit->GetPartRect(nPart).center(); }
    void StartEditing()
    {
        Click(CEP_VALUE);
        QVERIFY(edit->IsEditing());
    }
    QList<int> Codes() const
    {
        QList<int> codes;
        for (const Note& n : notes)
            codes.append(n.code);
        return codes;
    }

    // Declared first, so that the notifications of the field's last focus loss still land.
    QList<Note> notes;
    QList<int> ids;
    QWidget window;
    CCoolEdit* edit; // owned by the window once created
};

QFontMetrics Metrics()
{
    return QFontMetrics(QApplication::font());
}

} // namespace

class TestCoolEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layout_data();
    void layout();
    void valueWidthFitsTheText();
    void hitTest();
    void setValueClampsAndNotifiesInOrder();
    void refusals();
    void steps_data();
    void steps();
    void stepWhileEditingTakesThePlaceValue();
    void digitRoll_data();
    void digitRoll();
    void editingKeys();
    void escRevertsEnterCommits();
    void commitShowsTheStoredValue();
    void focusLossCommits();
    void autoRepeatTickedByHand();
    void expandAndCollapse();
    void listSelection();
    void listPopup();
    void listPopupStaysInsideTheMainWindow();
    void dateMode();
    void tooltips_data();
    void tooltips();
    void tooltipOverridesAreCut();
    void paintsButtonsAndCaret();
};

// Each row: a set-up of the field, its size, and the expected rectangles of the caption, value,
// drop-down and upper and lower spin buttons.
using Setup = std::function<void(CCoolEdit&)>;
Q_DECLARE_METATYPE(Setup)

void TestCoolEdit::layout_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QRect>>("rects");
    const QFontMetrics fm = Metrics();
    const int cap = fm.horizontalAdvance(QStringLiteral("Trunks")) + 10;
    const int val = fm.horizontalAdvance(QStringLiteral("1-16")) + 10;
    const Setup all = [](CCoolEdit& e) {
        e.m_strCollapsedCaption = e.m_strExpandedCaption = QStringLiteral("Trunks");
        e.m_bDropDown = true;
        e.m_bSpin = true;
        e.SetValueText(QStringLiteral("1-16"));
    };
    QTest::newRow("default order, height 20") << all << QSize(300, 20)
                                              << QList<QRect>{{0, 0, cap, 20},
                                                              {cap, 0, val, 20},
                                                              {cap + val, 0, 11, 20},
                                                              {cap + val + 11, 0, 11, 10},
                                                              {cap + val + 11, 10, 11, 10}};
    // Low fields keep usable buttons; an odd height gives the lower button the extra pixel.
    QTest::newRow("low field, buttons 9 + 1") << all << QSize(300, 14)
                                              << QList<QRect>{{0, 0, cap, 14},
                                                              {cap, 0, val, 14},
                                                              {cap + val, 0, 10, 14},
                                                              {cap + val + 10, 0, 10, 7},
                                                              {cap + val + 10, 7, 10, 7}};
    QTest::newRow("odd height") << all << QSize(300, 21)
                                << QList<QRect>{{0, 0, cap, 21},
                                                {cap, 0, val, 21},
                                                {cap + val, 0, 11, 21},
                                                {cap + val + 11, 0, 11, 10},
                                                {cap + val + 11, 10, 11, 11}};
    QTest::newRow("fixed widths, nothing shown")
        << Setup([](CCoolEdit& e) {
               e.m_nCaptionWidth = 50;
               e.m_nValueWidth = 70;
               e.m_nDropDownWidth = 20;
               e.m_nSpinWidth = 15;
           })
        << QSize(300, 20)
        << QList<QRect>{{0, 0, 50, 20}, {50, 0, 70, 20}, {120, 0, 0, 20}, {120, 0, 0, 10}, {120, 10, 0, 10}};
    QTest::newRow("fixed button widths")
        << Setup([](CCoolEdit& e) {
               e.m_nCaptionWidth = 50;
               e.m_nValueWidth = 70;
               e.m_nDropDownWidth = 20;
               e.m_nSpinWidth = 15;
               e.m_bDropDown = e.m_bSpin = true;
           })
        << QSize(300, 20)
        << QList<QRect>{
               {0, 0, 50, 20}, {50, 0, 70, 20}, {120, 0, 20, 20}, {140, 0, 15, 10}, {140, 10, 15, 10}};
    QTest::newRow("empty captions without arrows take no room")
        << Setup([](CCoolEdit& e) { e.m_nValueWidth = 40; }) << QSize(300, 20)
        << QList<QRect>{{0, 0, 0, 20}, {0, 0, 40, 20}, {40, 0, 0, 20}, {40, 0, 0, 10}, {40, 10, 0, 10}};
    QTest::newRow("arrows make room in the caption")
        << Setup([](CCoolEdit& e) {
               e.m_bExpandArrow = e.m_bCollapseArrow = true;
               e.m_nValueWidth = 40;
           })
        << QSize(300, 20)
        << QList<QRect>{{0, 0, 24, 20}, {24, 0, 40, 20}, {64, 0, 0, 20}, {64, 0, 0, 10}, {64, 10, 0, 10}};
    // The filter panes' order with the value stretched: the buttons stand against the right edge.
    QTest::newRow("stretched value, buttons at the right") << Setup([all](CCoolEdit& e) {
        all(e);
        e.m_nPartOrder = {CEP_EXPAND, CEP_VALUE, CEP_PREV, CEP_DROPDOWN};
        e.m_nStretchPart = CEP_VALUE;
    }) << QSize(300, 20)
                                                           << QList<QRect>{{0, 0, cap, 20},
                                                                           {cap, 0, 278 - cap, 20},
                                                                           {289, 0, 11, 20},
                                                                           {278, 0, 11, 10},
                                                                           {278, 10, 11, 10}};
    QTest::newRow("stretched last part reaches the right edge")
        << Setup([all](CCoolEdit& e) {
               all(e);
               e.m_nStretchPart = CEP_NEXT;
           })
        << QSize(300, 20)
        << QList<QRect>{{0, 0, cap, 20},
                        {cap, 0, val, 20},
                        {cap + val, 0, 11, 20},
                        {cap + val + 11, 0, 289 - cap - val, 10},
                        {cap + val + 11, 10, 289 - cap - val, 10}};
    QTest::newRow("stretched caption") << Setup([all](CCoolEdit& e) {
        all(e);
        e.m_nStretchPart = CEP_EXPAND;
    }) << QSize(200, 20)
                                       << QList<QRect>{{0, 0, 178 - val, 20},
                                                       {178 - val, 0, val, 20},
                                                       {178, 0, 11, 20},
                                                       {189, 0, 11, 10},
                                                       {189, 10, 11, 10}};
}

void TestCoolEdit::layout()
{
    QFETCH(Setup, setup);
    QFETCH(QSize, size);
    QFETCH(QList<QRect>, rects);
    Fixture f;
    setup(*f.edit);
    f.Create(size);
    QList<QRect> got;
    for (int part = CEP_EXPAND; part <= CEP_NEXT; ++part)
        got.append(f.edit->GetPartRect(part));
    QCOMPARE(got, rects);
    // The default anchor: the lower spin button's bottom-right corner.
    const QRect lower = rects.at(4);
    QCOMPARE(f.edit->GetPopupAnchor(), QPoint(lower.x() + lower.width(), lower.y() + lower.height()));
    QCOMPARE(f.edit->GetPartRect(CEP_POPUP), QRect());
    QCOMPARE(f.edit->GetPartRect(9), QRect());
}

void TestCoolEdit::valueWidthFitsTheText()
{
    const QFontMetrics fm = Metrics();
    Fixture f;
    // Settings changed before the window exists do not lay out.
    f.edit->SetValueText(QStringLiteral("a wide value"));
    QCOMPARE(f.edit->GetPartRect(CEP_VALUE), QRect());
    f.Create();
    const int wide = fm.horizontalAdvance(QStringLiteral("a wide value")) + 10;
    QCOMPARE(f.edit->GetPartRect(CEP_VALUE).width(), wide);
    // The default never narrows.
    f.edit->SetValueText(QStringLiteral("x"));
    QCOMPARE(f.edit->GetPartRect(CEP_VALUE).width(), wide);
    // Fitting exactly follows the text, down to nothing for no text.
    f.edit->m_nValueWidth = -1;
    f.edit->SetValueText(QStringLiteral("x"));
    QCOMPARE(f.edit->GetPartRect(CEP_VALUE).width(), fm.horizontalAdvance(QStringLiteral("x")) + 10);
    f.edit->SetValueText(QString());
    QCOMPARE(f.edit->GetPartRect(CEP_VALUE).width(), 0);
    // A caption set afterwards makes room and moves the value along.
    f.edit->SetCaption(QStringLiteral("Intercoms"));
    QCOMPARE(f.edit->GetPartRect(CEP_EXPAND).width(), fm.horizontalAdvance(QStringLiteral("Intercoms")) + 10);
    QCOMPARE(f.edit->GetPartRect(CEP_VALUE).x(), f.edit->GetPartRect(CEP_EXPAND).width());
    // Anchors at another corner follow later layouts; unknown parts or corners change nothing.
    f.edit->SetPopupAnchor(CEP_EXPAND, CEC_BOTTOMLEFT, CEC_TOPLEFT);
    QCOMPARE(f.edit->GetPopupAnchor(), QPoint(0, 20));
    f.edit->SetPopupAnchor(0, CEC_TOPLEFT, CEC_TOPLEFT);
    f.edit->SetPopupAnchor(CEP_VALUE, 4, CEC_TOPLEFT);
    f.edit->resize(300, 30);
    QCOMPARE(f.edit->GetPopupAnchor(), QPoint(0, 30));
    // A new font lays the field out again, and reaches the drop-down list.
    f.edit->SetListMode(false);
    QFont big = f.edit->font();
    big.setPointSize(big.pointSize() * 2);
    f.edit->setFont(big);
    QCOMPARE(f.edit->GetPartRect(CEP_EXPAND).width(),
             QFontMetrics(big).horizontalAdvance(QStringLiteral("Intercoms")) + 10);
    QCOMPARE(f.edit->GetPopupList()->font(), big);
}

void TestCoolEdit::hitTest()
{
    Fixture f;
    f.edit->m_nCaptionWidth = 40;
    f.edit->m_nValueWidth = 60;
    f.edit->m_bDropDown = true;
    f.edit->m_bSpin = true;
    f.Create({200, 20});
    // Collapsed: the caption only.
    QCOMPARE(f.edit->HitTest({0, 0}), int(CEP_EXPAND));
    QCOMPARE(f.edit->HitTest({39, 19}), int(CEP_EXPAND));
    QCOMPARE(f.edit->HitTest({40, 5}), int(CEP_NONE));
    QCOMPARE(f.edit->HitTest({105, 5}), int(CEP_NONE));
    f.edit->m_bExpanded = true;
    QCOMPARE(f.edit->HitTest({40, 5}), int(CEP_VALUE));
    QCOMPARE(f.edit->HitTest({100, 5}), int(CEP_DROPDOWN));
    QCOMPARE(f.edit->HitTest({111, 9}), int(CEP_PREV));
    QCOMPARE(f.edit->HitTest({111, 10}), int(CEP_NEXT));
    QCOMPARE(f.edit->HitTest({122, 10}), int(CEP_NONE));
    QCOMPARE(f.edit->HitTest({-1, 5}), int(CEP_NONE));
    // Hidden buttons are not hit where their rectangles would be.
    f.edit->m_bDropDown = false;
    f.edit->m_bSpin = false;
    QCOMPARE(f.edit->HitTest({100, 5}), int(CEP_NONE));
    QCOMPARE(f.edit->HitTest({111, 15}), int(CEP_NONE));
    QCOMPARE(f.edit->OnToolHitTest({100, 5}), -1);
    QCOMPARE(f.edit->OnToolHitTest({41, 7}), (7 << 16) | 41);
}

void TestCoolEdit::setValueClampsAndNotifiesInOrder()
{
    Fixture f;
    f.CreateNumber(0x100, 0x200);
    QVERIFY(f.edit->SetValue(0x1234));
    QCOMPARE(f.edit->GetValue(), 0x200u);
    QCOMPARE(f.edit->GetValueText(), QStringLiteral("00000200"));
    // The new number goes out first, with the old text; then the text.
    QCOMPARE(f.notes,
             (QList<Note>{{CBN_SELENDOK, QString(), 0x200}, {EN_CHANGE, QStringLiteral("00000200"), 0x200}}));
    f.notes.clear();
    QVERIFY(f.edit->SetValue(0x200));
    QVERIFY(f.edit->SetValue(0xFFFFFFFF));
    QVERIFY(f.notes.isEmpty());
    QVERIFY(f.edit->SetValue(0));
    QCOMPARE(f.edit->GetValueText(), QStringLiteral("00000100"));
    QCOMPARE(f.Codes(), (QList<int>{CBN_SELENDOK, EN_CHANGE}));
    QCOMPARE(f.ids, (QList<int>{1004, 1004, 1004, 1004}));
    // The value text fits the number as it grows.
    QCOMPARE(f.edit->GetPartRect(CEP_VALUE).width(),
             Metrics().horizontalAdvance(QStringLiteral("00000100")) + 10);
}

void TestCoolEdit::refusals()
{
    Fixture f;
    f.Create();
    // A text field takes texts, not numbers.
    QVERIFY(!f.edit->SetValue(5));
    QVERIFY(f.edit->SetValueText(QStringLiteral("text")));
    QCOMPARE(f.Codes(), QList<int>{EN_CHANGE});
    f.edit->StepUp();
    f.edit->StepDown();
    QCOMPARE(f.notes.size(), 1);
    // A number field takes numbers only, and none while its range is upside down.
    f.notes.clear();
    f.edit->m_bHex = true;
    QVERIFY(!f.edit->SetValueText(QStringLiteral("other")));
    QCOMPARE(f.edit->GetValueText(), QStringLiteral("text"));
    f.edit->m_nMin = 10;
    f.edit->m_nMax = 9;
    QVERIFY(!f.edit->SetValue(9));
    f.edit->StepUp();
    QVERIFY(f.notes.isEmpty());
}

void TestCoolEdit::steps_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<quint32>("min");
    QTest::addColumn<quint32>("max");
    QTest::addColumn<qint32>("step");
    QTest::addColumn<quint32>("start");
    QTest::addColumn<bool>("up");
    QTest::addColumn<quint32>("result");
    QTest::addColumn<bool>("notified");
    const quint32 top = 0xFFFFFFFFu;
    // The upper button increments a number.
    QTest::newRow("number up") << int(CEM_NUMBER) << 0u << top << 1 << 5u << true << 6u << true;
    QTest::newRow("number down") << int(CEM_NUMBER) << 0u << top << 1 << 5u << false << 4u << true;
    QTest::newRow("number step 16") << int(CEM_NUMBER) << 0u << top << 16 << 0x20u << false << 0x10u << true;
    // Steps past either end stop there instead of wrapping round.
    QTest::newRow("down at 0 stays") << int(CEM_NUMBER) << 0u << top << 1 << 0u << false << 0u << false;
    QTest::newRow("down past 0 stops at 0")
        << int(CEM_NUMBER) << 0u << top << 16 << 5u << false << 0u << true;
    QTest::newRow("up at the top stays") << int(CEM_NUMBER) << 0u << top << 1 << top << true << top << false;
    QTest::newRow("up past the top stops there")
        << int(CEM_NUMBER) << 0u << top << 0x20 << 0xFFFFFFF0u << true << top << true;
    QTest::newRow("up across the sign bit")
        << int(CEM_NUMBER) << 0u << top << 1 << 0x7FFFFFFFu << true << 0x80000000u << true;
    QTest::newRow("down to the minimum")
        << int(CEM_NUMBER) << 0x100u << 0x200u << 0x40 << 0x120u << false << 0x100u << true;
    QTest::newRow("up to the maximum")
        << int(CEM_NUMBER) << 0x100u << 0x200u << 0x40 << 0x1F0u << true << 0x200u << true;
    QTest::newRow("negative step") << int(CEM_NUMBER) << 0u << top << -1 << 0u << true << 0u << false;
    // The upper button selects the previous item of a list; beyond either end nothing happens.
    QTest::newRow("list up") << int(CEM_LIST) << 0u << 0u << 1 << 2u << true << 1u << true;
    QTest::newRow("list down") << int(CEM_LIST) << 0u << 0u << 1 << 2u << false << 3u << true;
    QTest::newRow("list up at the first") << int(CEM_LIST) << 0u << 0u << 1 << 0u << true << 0u << false;
    QTest::newRow("list down at the last") << int(CEM_LIST) << 0u << 0u << 1 << 4u << false << 4u << false;
    QTest::newRow("list step 2") << int(CEM_LIST) << 0u << 0u << 2 << 1u << false << 3u << true;
    QTest::newRow("list step past the end") << int(CEM_LIST) << 0u << 0u << 2 << 3u << false << 3u << false;
    QTest::newRow("list huge step") << int(CEM_LIST) << 0u << 0u << std::numeric_limits<qint32>::max() << 3u
                                    << true << 3u << false;
}

void TestCoolEdit::steps()
{
    QFETCH(int, mode);
    QFETCH(quint32, min);
    QFETCH(quint32, max);
    QFETCH(qint32, step);
    QFETCH(quint32, start);
    QFETCH(bool, up);
    QFETCH(quint32, result);
    QFETCH(bool, notified);
    Fixture f;
    if (mode == CEM_LIST) {
        f.edit->SetListMode(true);
        for (int i = 0; i < 5; ++i)
            f.edit->GetPopupList()->AddItem(QStringLiteral("Item %1").arg(i), 100 + i);
        f.Create();
        f.edit->SetCurSel(int(start));
    } else {
        f.CreateNumber(min, max);
        f.edit->SetValue(start);
    }
    f.edit->m_nStep = step;
    f.notes.clear();
    up ? f.edit->StepUp() : f.edit->StepDown();
    QCOMPARE(f.edit->GetValue(), result);
    if (mode == CEM_LIST) {
        QCOMPARE(f.edit->GetValueText(), QStringLiteral("Item %1").arg(result));
        QCOMPARE(f.edit->GetCurSelData(), qint32(100 + result));
        QCOMPARE(f.notes.isEmpty(), !notified);
    } else {
        QCOMPARE(f.Codes(), (notified ? QList<int>{CBN_SELENDOK, EN_CHANGE} : QList<int>{}));
    }
}

void TestCoolEdit::stepWhileEditingTakesThePlaceValue()
{
    Fixture f;
    f.CreateNumber();
    f.edit->SetValue(0x12345678);
    f.StartEditing();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(f.edit, Qt::Key_Right);
    QCOMPARE(f.edit->GetCaretIndex(), 5);
    // Three characters from the caret to the end: the digit counts 0x100.
    f.edit->StepUp();
    QCOMPARE(f.edit->GetValue(), 0x12345778u);
    QCOMPARE(f.edit->GetValueText(), QStringLiteral("12345778"));
    QVERIFY(f.edit->IsEditing());
    QCOMPARE(f.edit->GetCaretIndex(), 5);
    QTest::keyClick(f.edit, Qt::Key_Home);
    f.edit->StepUp();
    QCOMPARE(f.edit->GetValue(), 0x22345778u);
    // Far beyond the range it stops at the top.
    f.edit->SetValue(0xF0000000);
    f.edit->StepUp();
    QCOMPARE(f.edit->GetValue(), 0xFFFFFFFFu);
}

void TestCoolEdit::digitRoll_data()
{
    QTest::addColumn<bool>("hex");
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("up");
    QTest::addColumn<bool>("swapped");
    QTest::addColumn<QString>("text");
    // Fields start at 0x0000009f, shown as "0000009f", or 159, shown as "0000000159".
    QTest::newRow("f up is 0, no carry") << true << 7 << true << false << "00000090";
    QTest::newRow("9 up is a") << true << 6 << true << false << "000000af";
    QTest::newRow("0 down is f") << true << 0 << false << false << "f000009f";
    QTest::newRow("f down is e") << true << 7 << false << false << "0000009e";
    QTest::newRow("swapped: up key rolls down") << true << 7 << true << true << "0000009e";
    QTest::newRow("decimal 9 up is 0") << false << 9 << true << false << "0000000150";
    QTest::newRow("decimal 0 down is 9") << false << 0 << false << false << "9000000159";
    QTest::newRow("decimal 5 up") << false << 8 << true << false << "0000000169";
}

void TestCoolEdit::digitRoll()
{
    QFETCH(bool, hex);
    QFETCH(int, caret);
    QFETCH(bool, up);
    QFETCH(bool, swapped);
    QFETCH(QString, text);
    Fixture f;
    f.CreateNumber();
    f.edit->m_bHex = hex;
    f.edit->m_bSpinSwapped = swapped;
    f.edit->SetValue(0x9f);
    f.StartEditing();
    QTest::keyClick(f.edit, Qt::Key_Home);
    for (int i = 0; i < caret; ++i)
        QTest::keyClick(f.edit, Qt::Key_Right);
    f.notes.clear();
    QTest::keyClick(f.edit, up ? Qt::Key_Up : Qt::Key_Down);
    QCOMPARE(f.edit->GetValueText(), text);
    QCOMPARE(f.edit->GetCaretIndex(), caret);
    // A roll changes neither the value nor tells anyone.
    QCOMPARE(f.edit->GetValue(), 0x9fu);
    QVERIFY(f.notes.isEmpty());

    // A press on the spin button rolls the same way while a number is edited.
    QTest::keyClick(f.edit, up ? Qt::Key_Down : Qt::Key_Up);
    QTest::mouseClick(f.edit, Qt::LeftButton, {}, f.Centre(up ? CEP_PREV : CEP_NEXT));
    QCOMPARE(f.edit->GetValueText(), text);
    QVERIFY(f.edit->IsEditing());
    QVERIFY(f.notes.isEmpty());
}

void TestCoolEdit::editingKeys()
{
    Fixture f;
    f.CreateNumber();
    f.edit->SetValue(0x12345678);
    f.notes.clear();
    f.StartEditing();
    QCOMPARE(f.edit->GetPressedPart(), int(CEP_VALUE));
    QCOMPARE(f.edit->GetCaretIndex(), 0);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(f.edit, Qt::Key_Right);
    // Backspace at 3 deletes the third character, keeps eight characters and leaves the caret at 2.
    QTest::keyClick(f.edit, Qt::Key_Backspace);
    QCOMPARE(f.edit->GetValueText(), QStringLiteral("1245678 "));
    QCOMPARE(f.edit->GetCaretIndex(), 2);
    // Delete takes the character under the caret.
    QTest::keyClick(f.edit, Qt::Key_Delete);
    QCOMPARE(f.edit->GetValueText(), QStringLiteral("125678  "));
    QCOMPARE(f.edit->GetCaretIndex(), 2);
    // End goes to the first trailing blank; Right never passes the text.
    QTest::keyClick(f.edit, Qt::Key_End);
    QCOMPARE(f.edit->GetCaretIndex(), 6);
    QTest::keyClick(f.edit, Qt::Key_Right);
    QCOMPARE(f.edit->GetCaretIndex(), 6);
    QTest::keyClick(f.edit, Qt::Key_Home);
    QCOMPARE(f.edit->GetCaretIndex(), 0);
    QTest::keyClick(f.edit, Qt::Key_Left);
    QCOMPARE(f.edit->GetCaretIndex(), 0);
    QTest::keyClick(f.edit, Qt::Key_Backspace);
    QCOMPARE(f.edit->GetValueText(), QStringLiteral("125678  "));
    // Typing overwrites, folds capitals, refuses what is no hex digit and stops at the last place.
    QTest::keyClicks(f.edit, QStringLiteral("AbxG-9"));
    QCOMPARE(f.edit->GetValueText(), QStringLiteral("ab9678  "));
    QCOMPARE(f.edit->GetCaretIndex(), 3);
    QTest::keyClicks(f.edit, QStringLiteral("cdef0123"));
    QCOMPARE(f.edit->GetValueText(), QStringLiteral("ab9cdef3"));
    QCOMPARE(f.edit->GetCaretIndex(), 7);
    QTest::keyClick(f.edit, Qt::Key_End);
    QCOMPARE(f.edit->GetCaretIndex(), 7);
    // Typing changes neither the value nor tells anyone.
    QCOMPARE(f.edit->GetValue(), 0x12345678u);
    QVERIFY(f.notes.isEmpty());
    QVERIFY(f.edit->IsEditing());
    // Over the value being edited the mouse shows the text cursor.
    QTest::mouseMove(f.edit, f.Centre(CEP_VALUE));
    QCOMPARE(f.edit->cursor().shape(), Qt::IBeamCursor);
    QTest::mouseMove(f.edit, f.Centre(CEP_EXPAND));
    QCOMPARE(f.edit->cursor().shape(), Qt::ArrowCursor);
    // The caret keeps its place from one edit to the next.
    QTest::keyClick(f.edit, Qt::Key_Escape);
    f.StartEditing();
    QCOMPARE(f.edit->GetCaretIndex(), 7);

    // A decimal field takes decimal digits only.
    QTest::keyClick(f.edit, Qt::Key_Escape);
    f.edit->m_bHex = false;
    f.StartEditing();
    QTest::keyClick(f.edit, Qt::Key_Home);
    QTest::keyClicks(f.edit, QStringLiteral("a7"));
    QCOMPARE(f.edit->GetValueText().left(2), QStringLiteral("72"));
}

void TestCoolEdit::escRevertsEnterCommits()
{
    Fixture f;
    f.CreateNumber();
    f.edit->SetValue(0x1000);
    f.notes.clear();
    f.StartEditing();
    QTest::keyClick(f.edit, Qt::Key_Home);
    QTest::keyClicks(f.edit, QStringLiteral("ff"));
    QCOMPARE(f.edit->GetValueText(), QStringLiteral("ff001000"));
    // Esc drops what was typed and tells the owner the text is back.
    QTest::keyClick(f.edit, Qt::Key_Escape);
    QVERIFY(!f.edit->IsEditing());
    QCOMPARE(f.edit->GetValueText(), QStringLiteral("00001000"));
    QCOMPARE(f.edit->GetValue(), 0x1000u);
    QCOMPARE(f.notes, (QList<Note>{{EN_CHANGE, QStringLiteral("00001000"), 0x1000}}));
    QCOMPARE(f.edit->GetPressedPart(), int(CEP_NONE));
    // The field hands the focus back once the edit ends.
    QVERIFY(!f.edit->hasFocus());
    QVERIFY(f.window.hasFocus());

    // Enter commits: the new value, then its text.
    f.notes.clear();
    f.StartEditing();
    QTest::keyClick(f.edit, Qt::Key_Home);
    QTest::keyClicks(f.edit, QStringLiteral("ab"));
    QTest::keyClick(f.edit, Qt::Key_Return);
    QVERIFY(!f.edit->IsEditing());
    QCOMPARE(f.edit->GetValue(), 0xab001000u);
    QCOMPARE(f.notes, (QList<Note>{{CBN_SELENDOK, QStringLiteral("ab001000"), 0xab001000u},
                                   {EN_CHANGE, QStringLiteral("ab001000"), 0xab001000u}}));
    // Enter on an unchanged number sends nothing.
    f.notes.clear();
    f.StartEditing();
    QTest::keyClick(f.edit, Qt::Key_Enter);
    QVERIFY(f.notes.isEmpty());
}

void TestCoolEdit::commitShowsTheStoredValue()
{
    Fixture f;
    f.CreateNumber(0x100, 0x200);
    f.edit->SetValue(0x200);
    f.notes.clear();
    // Typed beyond the range, the number is clamped to the value it already had: the text must not
    // go on showing the number typed.
    f.StartEditing();
    QTest::keyClick(f.edit, Qt::Key_Home);
    QTest::keyClicks(f.edit, QStringLiteral("ff"));
    QTest::keyClick(f.edit, Qt::Key_Return);
    QCOMPARE(f.edit->GetValue(), 0x200u);
    QCOMPARE(f.edit->GetValueText(), QStringLiteral("00000200"));
    QCOMPARE(f.Codes(), QList<int>{EN_CHANGE});
    // Only blanks left: the value stays and is shown again.
    f.notes.clear();
    f.StartEditing();
    QTest::keyClick(f.edit, Qt::Key_Home);
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(f.edit, Qt::Key_Delete);
    QCOMPARE(f.edit->GetValueText(), QStringLiteral("        "));
    QTest::keyClick(f.edit, Qt::Key_Return);
    QCOMPARE(f.edit->GetValue(), 0x200u);
    QCOMPARE(f.edit->GetValueText(), QStringLiteral("00000200"));
    // A number cut short by a deletion reads up to the blank.
    f.notes.clear();
    f.StartEditing();
    QTest::keyClick(f.edit, Qt::Key_Home);
    QTest::keyClick(f.edit, Qt::Key_Delete);
    QCOMPARE(f.edit->GetValueText(), QStringLiteral("0000200 "));
    QTest::keyClick(f.edit, Qt::Key_Return);
    QCOMPARE(f.edit->GetValue(), 0x200u);
    QCOMPARE(f.edit->GetValueText(), QStringLiteral("00000200"));
}

void TestCoolEdit::focusLossCommits()
{
    Fixture f;
    auto* other = new QWidget(&f.window);
    other->setFocusPolicy(Qt::StrongFocus);
    other->setGeometry(0, 100, 50, 20);
    f.CreateNumber();
    f.edit->SetValue(1);
    f.StartEditing();
    QTest::keyClick(f.edit, Qt::Key_Home);
    QTest::keyClick(f.edit, Qt::Key_7);
    f.notes.clear();
    other->setFocus();
    QVERIFY(!f.edit->IsEditing());
    QCOMPARE(f.edit->GetValue(), 0x70000001u);
    QCOMPARE(f.Codes(), (QList<int>{CBN_SELENDOK, EN_CHANGE}));
    // A click beside the parts ends an edit the same way.
    f.StartEditing();
    QTest::keyClick(f.edit, Qt::Key_Home);
    QTest::keyClick(f.edit, Qt::Key_1);
    QTest::mouseClick(f.edit, Qt::LeftButton, {}, QPoint(295, 10));
    QVERIFY(!f.edit->IsEditing());
    QCOMPARE(f.edit->GetValue(), 0x10000001u);
}

void TestCoolEdit::autoRepeatTickedByHand()
{
    Fixture f;
    f.CreateNumber();
    f.edit->SetValue(10);
    const QTimer& timer = f.edit->GetRepeatTimer();
    const QPoint upper = f.Centre(CEP_PREV);
    // One step at the press, the next after the first delay, then one every repeat interval.
    QTest::mousePress(f.edit, Qt::LeftButton, {}, upper);
    QCOMPARE(f.edit->GetValue(), 11u);
    QVERIFY(timer.isActive());
    QCOMPARE(timer.interval(), 500);
    f.edit->OnTimer(CCoolEdit::kRepeatTimerId);
    QCOMPARE(f.edit->GetValue(), 12u);
    QCOMPARE(timer.interval(), 100);
    f.edit->OnTimer(CCoolEdit::kRepeatTimerId);
    QCOMPARE(f.edit->GetValue(), 13u);
    // Off the button the timer runs on without stepping; back on, stepping resumes.
    QTest::mouseMove(f.edit, QPoint(2, 2));
    f.edit->OnTimer(CCoolEdit::kRepeatTimerId);
    QCOMPARE(f.edit->GetValue(), 13u);
    QVERIFY(timer.isActive());
    QTest::mouseMove(f.edit, upper);
    f.edit->OnTimer(CCoolEdit::kRepeatTimerId);
    QCOMPARE(f.edit->GetValue(), 14u);
    // Other timers are not the repeat timer.
    f.edit->OnTimer(2);
    QCOMPARE(f.edit->GetValue(), 14u);
    QTest::mouseRelease(f.edit, Qt::LeftButton, {}, upper);
    QVERIFY(!timer.isActive());
    f.edit->OnTimer(CCoolEdit::kRepeatTimerId);
    QCOMPARE(f.edit->GetValue(), 14u);
    QVERIFY(!timer.isActive());

    // With the buttons swapped the upper one decrements, also when repeating.
    f.edit->m_bSpinSwapped = true;
    QTest::mousePress(f.edit, Qt::LeftButton, {}, upper);
    QCOMPARE(f.edit->GetValue(), 13u);
    f.edit->OnTimer(CCoolEdit::kRepeatTimerId);
    QCOMPARE(f.edit->GetValue(), 12u);
    // Losing the focus releases the button and stops repeating.
    auto* other = new QWidget(&f.window);
    other->setFocusPolicy(Qt::StrongFocus);
    other->show();
    other->setFocus();
    QVERIFY(!timer.isActive());
    f.edit->OnTimer(CCoolEdit::kRepeatTimerId);
    QCOMPARE(f.edit->GetValue(), 12u);
    QCOMPARE(f.edit->GetPressedPart(), int(CEP_NONE));
    QTest::mouseRelease(f.edit, Qt::LeftButton, {}, upper);
    QCOMPARE(f.edit->GetValue(), 12u);
}

void TestCoolEdit::expandAndCollapse()
{
    Fixture f;
    f.edit->m_strCollapsedCaption = QStringLiteral("More");
    f.edit->m_strExpandedCaption = QStringLiteral("Less");
    f.edit->SetValueText(QStringLiteral("value"));
    f.Create();
    // Neither allowed: a click on the caption does nothing, and its tip is empty.
    f.Click(CEP_EXPAND);
    QVERIFY(!f.edit->m_bExpanded);
    QVERIFY(f.edit->GetToolTipText(f.edit->OnToolHitTest(f.Centre(CEP_EXPAND))).isEmpty());
    f.edit->m_bCanExpand = true;
    f.Click(CEP_EXPAND);
    QVERIFY(f.edit->m_bExpanded);
    QCOMPARE(f.edit->HitTest(f.Centre(CEP_VALUE)), int(CEP_VALUE));
    f.Click(CEP_EXPAND);
    QVERIFY(f.edit->m_bExpanded);
    QCOMPARE(f.edit->accessibleName(), QStringLiteral("Less"));
    QCOMPARE(f.edit->accessibleDescription(), QStringLiteral("value"));
    f.edit->m_bCanCollapse = true;
    f.Click(CEP_EXPAND);
    QVERIFY(!f.edit->m_bExpanded);
    // Assistive tools read what the field shows.
    QCOMPARE(f.edit->accessibleName(), QStringLiteral("More"));
    QVERIFY(f.edit->accessibleDescription().isEmpty());
    QCOMPARE(f.edit->HitTest(f.Centre(CEP_VALUE)), int(CEP_NONE));
    // A press that leaves the part before coming up does not count.
    QTest::mousePress(f.edit, Qt::LeftButton, {}, f.Centre(CEP_EXPAND));
    QCOMPARE(f.edit->GetPressedPart(), int(CEP_EXPAND));
    QTest::mouseRelease(f.edit, Qt::LeftButton, {}, QPoint(299, 10));
    QVERIFY(!f.edit->m_bExpanded);
    QCOMPARE(f.edit->GetPressedPart(), int(CEP_NONE));
    // The focus goes back to the owner after a click.
    QVERIFY(!f.edit->hasFocus());
}

void TestCoolEdit::listSelection()
{
    Fixture f;
    f.edit->SetListMode(false);
    QCOMPARE(f.edit->m_nMode, int(CEM_LIST));
    QVERIFY(f.edit->m_bDropDown && !f.edit->m_bSpin && !f.edit->m_bEditable);
    QCOMPARE(f.edit->GetCurSelData(), -1);
    f.edit->SelectItemByData(7);
    QVERIFY(f.notes.isEmpty());
    CPopupList* list = f.edit->GetPopupList();
    QVERIFY(list);
    list->AddItem(QStringLiteral("All trunks"), 10);
    list->AddItem(QStringLiteral("Trunk 1"), 20);
    list->AddItem(QStringLiteral("Trunk 2"), 30);
    f.Create();
    f.edit->SelectItemByData(30);
    QCOMPARE(f.edit->GetCurSel(), 2);
    QCOMPARE(f.edit->GetCurSelData(), 30);
    QCOMPARE(f.notes, (QList<Note>{{CBN_SELENDOK, QString(), 2}, {EN_CHANGE, QStringLiteral("Trunk 2"), 2}}));
    // No item carries the data: the first is chosen.
    f.notes.clear();
    f.edit->SelectItemByData(99);
    QCOMPARE(f.edit->GetCurSel(), 0);
    QCOMPARE(f.edit->GetValueText(), QStringLiteral("All trunks"));
    QCOMPARE(f.Codes(), (QList<int>{CBN_SELENDOK, EN_CHANGE}));
    // The same index again only sets the text once more.
    f.notes.clear();
    f.edit->SetCurSel(0);
    QCOMPARE(f.Codes(), QList<int>{EN_CHANGE});
}

void TestCoolEdit::listPopup()
{
    Fixture f;
    f.edit->SetListMode(true);
    f.edit->m_bExpanded = true;
    f.edit->m_strExpandedCaption = QStringLiteral("Trunks");
    CPopupList* list = f.edit->GetPopupList();
    list->AddItem(QStringLiteral("Only"), 1);
    f.Create();
    // A list of one item does not open.
    f.Click(CEP_DROPDOWN);
    QVERIFY(!f.edit->IsPopupOpen());
    QVERIFY(!list->isVisible());

    // By default it hangs from the lower spin button's bottom-right corner, right-aligned.
    list->AddItem(QStringLiteral("Trunk 1"), 2);
    f.Click(CEP_DROPDOWN);
    QVERIFY(f.edit->IsPopupOpen());
    const QRect lower = f.edit->GetPartRect(CEP_NEXT);
    QCOMPARE(list->geometry().topRight() + QPoint(1, 0),
             f.edit->mapToGlobal(QPoint(lower.x() + lower.width(), lower.y() + lower.height())));
    QCOMPARE(list->height(), 2 * list->GetItemHeight() + 2 * list->frameWidth());
    QTRY_VERIFY(!list->verticalScrollBar()->isVisible());
    QTest::keyPress(list, Qt::Key_Escape);
    // A press beside the open list closes it; one on the drop-down button does not open it again.
    const auto outside = [&](QPoint inField) {
        f.Click(CEP_DROPDOWN);
        QVERIFY(f.edit->IsPopupOpen());
        QTest::mousePress(list, Qt::LeftButton, {}, list->mapFromGlobal(f.edit->mapToGlobal(inField)));
        QTest::mouseRelease(f.edit, Qt::LeftButton, {}, inField);
    };
    outside(QPoint(f.edit->GetPartRect(CEP_VALUE).x() + 2, 2));
    QVERIFY(!f.edit->IsPopupOpen());
    outside(f.Centre(CEP_DROPDOWN));
    QVERIFY(!f.edit->IsPopupOpen());
    QVERIFY(!list->isVisible());

    for (int i = 2; i < 30; ++i)
        list->AddItem(QStringLiteral("Trunk %1").arg(i), i + 1);
    f.edit->SetCurSel(27);
    f.Click(CEP_DROPDOWN);
    QVERIFY(f.edit->IsPopupOpen());
    QVERIFY(list->isVisible() && list->isEnabled());
    QCOMPARE(QApplication::activePopupWidget(), list);
    // 25 rows, a scroll bar, the current item selected and in view.
    const int frame = list->frameWidth();
    QCOMPARE(list->height(), 25 * list->GetItemHeight() + 2 * frame);
    QCOMPARE(list->width(), list->GetColumnFitWidth() + 2 * frame +
                                list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list));
    QTRY_VERIFY(list->verticalScrollBar()->isVisible());
    QCOMPARE(list->currentItem(), list->topLevelItem(27));
    QVERIFY(list->visualItemRect(list->topLevelItem(27)).intersects(list->viewport()->rect()));
    QCOMPARE(f.edit->HitTest(f.edit->mapFromGlobal(list->geometry().center())), int(CEP_POPUP));
    QCOMPARE(f.edit->GetPartRect(CEP_POPUP), list->frameGeometry());

    // Enter chooses the selected item.
    f.notes.clear();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyPress(list, Qt::Key_Return);
    QVERIFY(!f.edit->IsPopupOpen());
    QVERIFY(!list->isVisible() && !list->isEnabled());
    QCOMPARE(f.edit->GetCurSel(), 28);
    QCOMPARE(f.Codes(), (QList<int>{CBN_SELENDOK, EN_CHANGE}));
    // Esc closes without a choice.
    f.notes.clear();
    f.Click(CEP_DROPDOWN);
    QVERIFY(f.edit->IsPopupOpen());
    QTest::keyPress(list, Qt::Key_Escape);
    QVERIFY(!f.edit->IsPopupOpen());
    QVERIFY(f.notes.isEmpty());
    // A click on an item chooses it.
    f.Click(CEP_DROPDOWN);
    QTreeWidgetItem* item = list->topLevelItem(list->indexOfTopLevelItem(list->itemAt(QPoint(5, 5))));
    QVERIFY(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    QVERIFY(!f.edit->IsPopupOpen());
    QCOMPARE(f.edit->GetValueText(), item->text(0));
    // A press dragged over the rows chooses the row it is released on.
    f.Click(CEP_DROPDOWN);
    QTreeWidgetItem* from = list->itemAt(QPoint(5, 5));
    QTreeWidgetItem* to = list->itemBelow(list->itemBelow(from));
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(from).center());
    QTest::mouseMove(list->viewport(), list->visualItemRect(to).center());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(to).center());
    QVERIFY(!f.edit->IsPopupOpen());
    QCOMPARE(f.edit->GetValueText(), to->text(0));
    // Closed from outside, the field knows.
    f.Click(CEP_DROPDOWN);
    list->close();
    QVERIFY(!f.edit->IsPopupOpen());
    // A fixed popup width sets the column to fit inside it.
    f.edit->m_nPopupWidth = 150;
    f.Click(CEP_DROPDOWN);
    QCOMPARE(list->columnWidth(0), 150 - 2 * frame);
    QTest::keyPress(list, Qt::Key_Escape);
}

void TestCoolEdit::listPopupStaysInsideTheMainWindow()
{
    QMainWindow main;
    main.setGeometry(100, 100, 400, 300);
    auto* central = new QWidget;
    main.setCentralWidget(central);
    auto* edit = new CCoolEdit;
    edit->SetListMode(true);
    edit->m_bExpanded = true;
    for (int i = 0; i < 30; ++i)
        edit->GetPopupList()->AddItem(QStringLiteral("Item %1").arg(i), i);
    main.show();
    edit->Create(QRect(10, 250, 200, 20), central, 1004);
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->GetPartRect(CEP_DROPDOWN).center());
    CPopupList* list = edit->GetPopupList();
    QVERIFY(edit->IsPopupOpen());
    const QRect frame = main.frameGeometry();
    // Opened near the bottom, it is moved up to end at the main window's bottom.
    QCOMPARE(list->geometry().y() + list->geometry().height(), frame.y() + frame.height());
    QTest::keyPress(list, Qt::Key_Escape);
    QVERIFY(!edit->IsPopupOpen());
    // Anchored above the main window's top, it is moved down to start there.
    while (list->GetItemCount() > 5)
        delete list->topLevelItem(list->GetItemCount() - 1);
    edit->move(10, 0);
    edit->SetPopupAnchor(CEP_EXPAND, CEC_TOPLEFT, CEC_BOTTOMLEFT);
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->GetPartRect(CEP_DROPDOWN).center());
    QVERIFY(edit->IsPopupOpen());
    QCOMPARE(list->geometry().y(), frame.y());
    QTest::keyPress(list, Qt::Key_Escape);

    // A field in a dialog of the main window keeps its list within the main window.
    QWidget dialog(&main, Qt::Dialog);
    dialog.setGeometry(150, 350, 300, 200);
    auto* inDialog = new CCoolEdit;
    inDialog->SetListMode(true);
    inDialog->m_bExpanded = true;
    for (int i = 0; i < 5; ++i)
        inDialog->GetPopupList()->AddItem(QStringLiteral("Item %1").arg(i), i);
    inDialog->Create(QRect(10, 150, 200, 20), &dialog, 1005);
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTest::mouseClick(inDialog, Qt::LeftButton, {}, inDialog->GetPartRect(CEP_DROPDOWN).center());
    QVERIFY(inDialog->IsPopupOpen());
    const QRect inMain = inDialog->GetPopupList()->geometry();
    QCOMPARE(inMain.y() + inMain.height(), frame.y() + frame.height());
    QTest::keyPress(inDialog->GetPopupList(), Qt::Key_Escape);
}

void TestCoolEdit::dateMode()
{
    Fixture f;
    f.edit->SetDateMode();
    f.edit->m_bExpanded = true;
    QVERIFY(f.edit->m_bDropDown && f.edit->m_bSpin);
    CPopupMonthCal* calendar = f.edit->GetPopupCalendar();
    QVERIFY(calendar);
    calendar->setSelectedDate(QDate(2024, 2, 28));
    f.Create();
    f.notes.clear();
    QCOMPARE(f.edit->GetDate(), QDateTime(QDate(2024, 2, 28), QTime(0, 0)));
    // The lower button goes a day on, the upper one a day back.
    f.edit->StepDown();
    QCOMPARE(f.edit->GetDate().date(), QDate(2024, 2, 29));
    const QString shown = QLocale().toString(QDate(2024, 2, 29), QLocale::ShortFormat);
    QCOMPARE(f.notes, (QList<Note>{{EN_CHANGE, shown, f.edit->GetValue()},
                                   {CEN_DATECHANGE, shown, f.edit->GetValue()}}));
    f.edit->m_nStep = 7;
    f.Click(CEP_PREV);
    QCOMPARE(f.edit->GetDate().date(), QDate(2024, 2, 22));
    // The calendar opens from the drop-down button and stays open while a date is chosen.
    f.notes.clear();
    f.Click(CEP_DROPDOWN);
    QVERIFY(f.edit->IsPopupOpen());
    QVERIFY(calendar->isVisible());
    QCOMPARE(f.edit->HitTest(f.edit->mapFromGlobal(calendar->geometry().center())), int(CEP_CALENDAR));
    calendar->setSelectedDate(QDate(2024, 3, 1));
    QVERIFY(f.edit->IsPopupOpen());
    QCOMPARE(f.edit->GetValueText(), QLocale().toString(QDate(2024, 3, 1), QLocale::ShortFormat));
    QCOMPARE(f.Codes(), (QList<int>{EN_CHANGE, CEN_DATECHANGE}));
    // Enter or Esc on the days closes it.
    auto* days = calendar->findChild<QAbstractItemView*>();
    QVERIFY(days);
    QCOMPARE(QApplication::focusWidget(), days);
    QTest::keyPress(days, Qt::Key_Return);
    QVERIFY(!f.edit->IsPopupOpen());
    QVERIFY(!calendar->isVisible());
    f.Click(CEP_DROPDOWN);
    QVERIFY(f.edit->IsPopupOpen());
    QTest::keyPress(days, Qt::Key_Escape);
    QVERIFY(!f.edit->IsPopupOpen());
    QCOMPARE(f.edit->GetDate().date(), QDate(2024, 3, 1));
}

void TestCoolEdit::tooltips_data()
{
    QTest::addColumn<bool>("number");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<bool>("swapped");
    QTest::addColumn<int>("part");
    QTest::addColumn<QString>("text");
    QTest::newRow("caption, can collapse")
        << false << false << false << int(CEP_EXPAND) << "Click here to collapse.";
    QTest::newRow("value, editable") << true << true << false << int(CEP_VALUE) << "Click here to edit.";
    QTest::newRow("value of a list") << false << false << false << int(CEP_VALUE) << "The current selection.";
    QTest::newRow("value of a number") << true << false << false << int(CEP_VALUE) << "The current value.";
    QTest::newRow("drop-down") << false << false << false << int(CEP_DROPDOWN)
                               << "Click here to select from a list.";
    QTest::newRow("upper, list") << false << false << false << int(CEP_PREV)
                                 << "Click here to select the previous list item.";
    QTest::newRow("lower, list") << false << false << false << int(CEP_NEXT)
                                 << "Click here to select the next list item.";
    QTest::newRow("upper, number") << true << false << false << int(CEP_PREV)
                                   << "Click here to increment the current value.";
    QTest::newRow("lower, number") << true << false << false << int(CEP_NEXT)
                                   << "Click here to decrement the current value.";
    QTest::newRow("upper, number, swapped")
        << true << false << true << int(CEP_PREV) << "Click here to decrement the current value.";
    QTest::newRow("lower, list, swapped")
        << false << false << true << int(CEP_NEXT) << "Click here to select the previous list item.";
    QTest::newRow("nothing") << false << false << false << int(CEP_NONE) << "";
}

void TestCoolEdit::tooltips()
{
    QFETCH(bool, number);
    QFETCH(bool, editable);
    QFETCH(bool, swapped);
    QFETCH(int, part);
    QFETCH(QString, text);
    Fixture f;
    f.edit->m_strExpandedCaption = QStringLiteral("Caption");
    f.edit->m_bExpanded = true;
    f.edit->m_bCanCollapse = true;
    f.edit->m_bDropDown = f.edit->m_bSpin = true;
    f.edit->m_bHex = number;
    f.edit->m_bEditable = editable;
    f.edit->m_bSpinSwapped = swapped;
    f.edit->m_nValueWidth = 50;
    f.Create();
    const QPoint at = part == CEP_NONE ? QPoint(299, 5) : f.Centre(part);
    const int id = f.edit->OnToolHitTest(at);
    QCOMPARE(id < 0, part == CEP_NONE);
    QCOMPARE(f.edit->GetToolTipText(id < 0 ? int((at.y() << 16) | at.x()) : id), text);
    // The tip the mouse brings up is the same text.
    QHelpEvent help(QEvent::ToolTip, at, f.edit->mapToGlobal(at));
    QApplication::sendEvent(f.edit, &help);
    QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), text);
    QToolTip::hideText();
}

void TestCoolEdit::tooltipOverridesAreCut()
{
    Fixture f;
    f.edit->m_bExpanded = true;
    f.edit->m_bDropDown = f.edit->m_bSpin = true;
    f.edit->m_nValueWidth = 50;
    f.edit->m_strTips[CCoolEdit::TIP_DROPDOWN] = QStringLiteral("Pick a trunk.");
    f.edit->m_strTips[CCoolEdit::TIP_PREV] = QString(300, QLatin1Char('x'));
    f.edit->m_strTips[CCoolEdit::TIP_EXPAND] = QStringLiteral("Shown for a collapsed caption only.");
    f.Create();
    QCOMPARE(f.edit->GetToolTipText(f.edit->OnToolHitTest(f.Centre(CEP_DROPDOWN))),
             QStringLiteral("Pick a trunk."));
    QCOMPARE(f.edit->GetToolTipText(f.edit->OnToolHitTest(f.Centre(CEP_PREV))),
             QString(CCoolEdit::kMaxTipText, QLatin1Char('x')));
    // An override replaces even an empty text; with the buttons swapped it goes with its action.
    f.edit->m_bSpinSwapped = true;
    QCOMPARE(f.edit->GetToolTipText(f.edit->OnToolHitTest(f.Centre(CEP_NEXT))).size(),
             CCoolEdit::kMaxTipText);
    f.edit->m_strExpandedCaption = QStringLiteral("Caption");
    f.edit->RecalcLayout();
    QVERIFY(f.edit->GetToolTipText(f.edit->OnToolHitTest(f.Centre(CEP_EXPAND))).isEmpty());
    f.edit->m_bExpanded = false;
    QCOMPARE(f.edit->GetToolTipText(f.edit->OnToolHitTest(f.Centre(CEP_EXPAND))),
             QStringLiteral("Shown for a collapsed caption only."));
}

void TestCoolEdit::paintsButtonsAndCaret()
{
    Fixture f;
    f.CreateNumber();
    f.edit->m_clrArrow = QColor(255, 0, 0);
    f.edit->SetValue(0x1234);
    const auto pixel = [&](QPoint at) { return QColor(f.edit->grab().toImage().pixel(at)); };
    // The arrows' tips and bases: the up arrow's tip one pixel above the centre, its base below.
    const QRect upper = f.edit->GetPartRect(CEP_PREV);
    const QPoint c((upper.x() + upper.x() + upper.width()) / 2, upper.height() / 2);
    QCOMPARE(pixel(c + QPoint(0, -1)), QColor(255, 0, 0));
    QCOMPARE(pixel(c + QPoint(2, 1)), QColor(255, 0, 0));
    QCOMPARE(pixel(c + QPoint(1, -1)), QColor(f.edit->m_clrButton.rgb()));
    // Raised: light edge top-left, dark edge bottom-right.
    QCOMPARE(pixel(upper.topLeft()), QColor(f.edit->m_clrLight.rgb()));
    QCOMPARE(pixel(QPoint(upper.x() + upper.width() - 1, upper.height() - 1)),
             QColor(f.edit->m_clrDark.rgb()));
    // A flat field draws no buttons until the mouse is over it, a part is pressed, or it is edited.
    f.edit->m_bFlat = true;
    QCOMPARE(pixel(c + QPoint(0, -1)), QColor(f.edit->m_clrBack.rgb()));
    // Moves to where the mouse already is are dropped: start from a point of this test's own.
    QTest::mouseMove(f.edit, QPoint(297, 3));
    QTest::mouseMove(f.edit, f.Centre(CEP_EXPAND));
    QCOMPARE(f.edit->GetHotPart(), int(CEP_EXPAND));
    QCOMPARE(pixel(c + QPoint(0, -1)), QColor(255, 0, 0));
    QTest::mouseMove(f.edit, QPoint(299, 5));
    QCOMPARE(pixel(c + QPoint(0, -1)), QColor(f.edit->m_clrBack.rgb()));
    QTest::mouseMove(f.edit, f.Centre(CEP_NEXT));
    QCOMPARE(pixel(c + QPoint(0, -1)), QColor(255, 0, 0));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f.edit, &leave);
    QCOMPARE(f.edit->GetHotPart(), int(CEP_NONE));
    QCOMPARE(pixel(c + QPoint(0, -1)), QColor(f.edit->m_clrBack.rgb()));
    // While editing, the value is sunken and shows a block caret over the first character.
    f.StartEditing();
    const QRect value = f.edit->GetPartRect(CEP_VALUE);
    QCOMPARE(pixel(value.topLeft()), QColor(f.edit->m_clrDark.rgb()));
    const QFontMetrics fm(f.edit->font());
    const int caretTop = (value.height() - fm.height()) / 2;
    QCOMPARE(pixel(QPoint(value.x() + 5, caretTop + fm.height() - 1)), QColor(f.edit->m_clrEditText.rgb()));
    QCOMPARE(pixel(c + QPoint(0, -1)), QColor(255, 0, 0));
}

VM_GUI_TEST_MAIN(TestCoolEdit)
#include "tst_cooledit.moc"
