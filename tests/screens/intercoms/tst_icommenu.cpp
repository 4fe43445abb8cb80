// The intercom menu as data: the table in the resources, the reader's refusals, the command ids that
// bounded ports and baud rates give, and the QMenu the model becomes.
#include "screens/intercoms/support/icomfixture.h"
#include "ui/support/guitest.h"

#include "platform/ui/commands.h"

#include <QAction>
#include <QMenu>
#include <QtTest>

// The checks follow the menu from text to widget: the loaded table, the tables Parse turns down,
// the two functions that make command ids from numbers, and last the QMenu built from an edited
// model. Each test fills its own CPopupMenu, so edits in one cannot reach another and the tests
// may run in any order. The ids tie the parts together, since the model's edits find an item by id
// and the finished actions carry the same id as their data.
class TestIcomMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The whole menu before a screen trims it.
    void tableInTheResources()
    {
        CPopupMenu menu;
        QString error;
        QVERIFY2(CPopupMenu::Load(QStringLiteral("menu133.txt"), menu, &error), qPrintable(error));
        QCOMPARE(icomtest::MenuTexts(menu.Items()).join(QLatin1Char('|')),
                 QStringLiteral("Selected Intercom:|-|Select &baud rate|Select COM &port|-|&Clear changes|"
                                "&Clear communication errors|&Clear trunk allocations|-|View trunk "
                                "&definitions|View trunk &summary|View intercom s&etup|View intercom "
                                "s&tatus|View &alphas"));
        // The pop-up's order runs against the baud index: the first item is 9600, which is index
        // 2, and the last is 76800, which is index 0.
        QCOMPARE(menu.Ids(0),
                 (std::vector<unsigned int>{ID_POPUP_BAUD_9600, ID_POPUP_BAUD_38400, ID_POPUP_BAUD_76800}));
        const std::vector<unsigned int> ports = menu.Ids(1);
        QCOMPARE(ports.size(), std::size_t(32));
        // The port ids must follow each other without a gap, because code elsewhere adds an offset
        // to ID_POPUP_COM_PORT_NONE. Offset 0 is "no port" and offset k is COMk, so 32 items end
        // at COM31.
        for (std::size_t k = 0; k < ports.size(); ++k)
            QCOMPARE(ports[k], unsigned(ID_POPUP_COM_PORT_NONE + k));
        QCOMPARE(menu.Find(ID_POPUP_COM_PORT_NONE + 31)->text, QStringLiteral("COM31"));
        // Separators and pop-ups take a place in this list too: "&Clear changes" is at 5, behind
        // the title, a separator, two pop-ups and another separator.
        QCOMPARE(menu.Ids().at(5), unsigned(ID_EDIT_CANCEL_CHANGES));
    }

    void refusedTables_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("error");
        QTest::newRow("no pop-up") << "ID_POPUP_VIEW_ALPHAS\tView"
                                   << "line 1: an item outside a pop-up";
        QTest::newRow("unclosed") << "POPUP\tA\nSEPARATOR"
                                  << "line 2: no complete pop-up";
        QTest::newRow("stray END") << "END"
                                   << "line 1: END without a pop-up";
        QTest::newRow("unknown command") << "POPUP\tA\nID_NOTHING\tx\nEND"
                                         << "line 2: unknown command ID_NOTHING";
        QTest::newRow("item without text") << "POPUP\tA\nID_POPUP_VIEW_ALPHAS\nEND"
                                           << "line 2: an item needs one text";
        // 70000 is above 65535, the largest 16-bit value, and is refused with the same words as an
        // unknown name.
        QTest::newRow("id beyond 16 bits") << "POPUP\tA\n70000\tx\nEND"
                                           << "line 2: unknown command 70000";
    }

    void refusedTables()
    {
        QFETCH(QString, source);
        QFETCH(QString, error);
        CPopupMenu menu;
        QString why;
        QVERIFY(!CPopupMenu::Parse(source, menu, &why));
        QCOMPARE(why, error);
    }

    // Only ports -1..30 and rates 0..2 name an item: a value past them would be another command's id.
    void boundedCommandIds_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<unsigned int>("portId");
        QTest::addColumn<int>("baud");
        QTest::addColumn<unsigned int>("baudId");
        QTest::newRow("none, 76.8K") << -1 << unsigned(ID_POPUP_COM_PORT_NONE) << 0
                                     << unsigned(ID_POPUP_BAUD_76800);
        QTest::newRow("first, 9600") << 0 << unsigned(ID_POPUP_COM_PORT_NONE + 1) << 2
                                     << unsigned(ID_POPUP_BAUD_9600);
        // Port 30 is the upper bound: 30 + 1 gives offset 31, the last item of the pop-up. Port 31
        // would give offset 32, past it, so the next row expects 0.
        QTest::newRow("last") << 30 << unsigned(ID_POPUP_COM_PORT_NONE + 31) << 1
                              << unsigned(ID_POPUP_BAUD_38400);
        QTest::newRow("past the ends") << 31 << 0u << 3 << 0u;
        QTest::newRow("below") << -2 << 0u << -1 << 0u;
        // 254 and 255 are what -2 and -1 become when a signed byte is read as unsigned. Port 254
        // must not wrap to an id, and neither may rate 255.
        QTest::newRow("a stray byte") << 254 << 0u << 255 << 0u;
    }

    void boundedCommandIds()
    {
        QFETCH(int, port);
        QFETCH(unsigned int, portId);
        QFETCH(int, baud);
        QFETCH(unsigned int, baudId);
        QCOMPARE(ComPortCommand(port), portId);
        QCOMPARE(BaudRateCommand(baud), baudId);
        QVERIFY(ComPortCommand(port) != ID_VIEW_NAVIGATION_BAR);
    }

    // What the screens trim and mark shows on the QMenu; the ids travel in the actions.
    void becomesAQMenu()
    {
        CPopupMenu menu;
        QVERIFY(CPopupMenu::Load(QStringLiteral("menu133.txt"), menu, nullptr));
        // MenuTextOf doubles the ampersand, as QMenu would take a single one for a shortcut mark
        // and show "RD".
        QVERIFY(menu.SetItemText(ID_POPUP_SELECTED_INTERCOM,
                                 MenuTextOf(QStringLiteral("Selected intercom: R&D"))));
        QVERIFY(menu.EnableItem(ID_POPUP_SELECTED_INTERCOM, false));
        QVERIFY(menu.CheckItem(ID_POPUP_COM_PORT_NONE + 3, true));
        QVERIFY(menu.RemoveItem(ID_POPUP_COM_PORT_NONE + 5));
        QVERIFY(menu.SetDefaultItem(ID_POPUP_VIEW_TRUNK_SUMMARY));
        // Zero is also what the id functions return for a value out of bounds, so an edit with it
        // has to report failure and leave the menu as it is.
        QVERIFY(!menu.RemoveItem(0));
        QVERIFY(!menu.CheckItem(0, true));
        const std::unique_ptr<QMenu> qmenu = menu.CreateMenu(nullptr);
        const QList<QAction*> actions = qmenu->actions();
        // The port was removed inside the pop-up, so the top level keeps its 14 entries,
        // separators included.
        QCOMPARE(actions.size(), 14);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("Selected intercom: R&&D"));
        QVERIFY(!actions.at(0)->isEnabled());
        QVERIFY(actions.at(1)->isSeparator());
        QMenu* ports = actions.at(3)->menu();
        QVERIFY(ports);
        // One of 32 ports is gone. COM3 lies before the gap and stays at index 3, while COM6 moves
        // up to index 5, where COM5 was.
        QCOMPARE(ports->actions().size(), 31);
        QVERIFY(ports->actions().at(3)->isChecked());
        QCOMPARE(ports->actions().at(3)->data().toUInt(), unsigned(ID_POPUP_COM_PORT_NONE + 3));
        QCOMPARE(ports->actions().at(5)->text(), QStringLiteral("COM6"));
        QCOMPARE(qmenu->defaultAction()->data().toUInt(), unsigned(ID_POPUP_VIEW_TRUNK_SUMMARY));
        QVERIFY(qmenu->defaultAction()->font().bold());
    }
};

VM_GUI_TEST_MAIN(TestIcomMenu)
#include "tst_icommenu.moc"
