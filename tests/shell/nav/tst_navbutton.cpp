/*
 * Sends a press, two moves and a release to a button in a small window and counts the clicked,
 * NavClick and Drag signals that come out. Each data row sets the distance moved and whether
 * dragging is enabled, together with the expected counts and the press point a drag reports.
 */
#include "shell/nav/navbutton.h"

#include "ui/support/guitest.h"

#include <QSignalSpy>
#include <QTest>

// A press released in place clicks; a press moved more than the threshold up or down drags and
// never clicks; a button not enabled for dragging is a plain push button.
class TestNavButton : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pressAndMove_data()
    {
        QTest::addColumn<bool>("dragEnabled");
        QTest::addColumn<int>("dy");
        QTest::addColumn<int>("clicks");    // clicked, as a push button
        QTest::addColumn<int>("navClicks"); // NavClick
        QTest::addColumn<int>("drags");
        QTest::addColumn<int>("pressY"); // the press point the drag reports, from a press at y 10
        QTest::newRow("in place") << true << 0 << 1 << 1 << 0 << -1;
        // Exactly the threshold still counts as a click; a drag needs at least one pixel more.
        QTest::newRow("within the threshold") << true << CNavButton::kDragThreshold << 1 << 1 << 0 << -1;
        // The reported press point is shifted by the threshold, so a drag starts from zero and
        // does not jump. With a threshold of 5, a move from 10 to 18 reports 15 and so counts as 3
        // pixels.
        QTest::newRow("down") << true << 8 << 0 << 0 << 1 << 10 + CNavButton::kDragThreshold;
        QTest::newRow("up") << true << -8 << 0 << 0 << 1 << 10 - CNavButton::kDragThreshold;
        // Without dragging the plain clicked signal still comes, but NavClick does not.
        QTest::newRow("not enabled, moved") << false << 3 << 1 << 0 << 0 << -1;
    }
    void pressAndMove()
    {
        QFETCH(bool, dragEnabled);
        QFETCH(int, dy);
        QFETCH(int, clicks);
        QFETCH(int, navClicks);
        QFETCH(int, drags);
        QFETCH(int, pressY);
        QWidget window;
        window.resize(200, 100);
        // The window is the parent and deletes the button.
        auto* button = new CNavButton(QStringLiteral("Trunk"), &window);
        button->setGeometry(10, 30, 120, 24);
        button->SetDragEnabled(dragEnabled);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);

        QSignalSpy clicked(button, &QPushButton::clicked);
        QSignalSpy navClicked(button, &CNavButton::NavClick);
        QSignalSpy dragged(button, &CNavButton::Drag);
        const QPoint press(20, 10);
        QTest::mousePress(button, Qt::LeftButton, {}, press);
        // The half-way move stays within the threshold in the drag rows (4 of 8 pixels), so one
        // Drag is expected and not two.
        QTest::mouseMove(button, press + QPoint(0, dy / 2));
        QTest::mouseMove(button, press + QPoint(0, dy));
        QTest::mouseRelease(button, Qt::LeftButton, {}, press + QPoint(0, dy));
        QCOMPARE(clicked.count(), clicks);
        QCOMPARE(navClicked.count(), navClicks);
        QCOMPARE(dragged.count(), drags);
        // Rows without a drag have no arguments to read, so their pressY of -1 is never compared.
        if (drags > 0) {
            QCOMPARE(dragged.first().at(0).toPoint(), press + QPoint(0, dy));
            QCOMPARE(dragged.first().at(1).toPoint().y(), pressY);
        }
        // The release has to clear the drag and pressed states and bring back the hand cursor,
        // whichever way the press ended.
        QVERIFY(!button->IsDragging());
        QVERIFY(!button->isDown());
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    }
};

VM_GUI_TEST_MAIN(TestNavButton)
#include "tst_navbutton.moc"
