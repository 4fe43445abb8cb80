// The cases of the filter pane base, as functions the test's slots call.
#pragma once

#include "common/teststate.h"
#include "platform/ui/commands.h"
#include "screens/filter/velmorantfilterview.h"
#include "screens/grid/gridtestscreen.h"

#include <QMainWindow>
#include <QVBoxLayout>
#include <QtTest>

namespace filtercases {

// An expanded pane is described by caption and value with a blank between them, a collapsed one by
// its caption alone; the first row sets a value to show that it is left out. When either half is
// empty, the blank goes too.
inline void description_data()
{
    QTest::addColumn<bool>("expanded");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("collapsed") << false << "Trunks"
                               << "12"
                               << "Trunks";
    QTest::newRow("expanded") << true << "Trunk"
                              << "12"
                              << "Trunk 12";
    QTest::newRow("expanded, no value") << true << "Trunk"
                                        << ""
                                        << "Trunk";
    QTest::newRow("expanded, no caption") << true << ""
                                          << "12"
                                          << "12";
}

inline void description()
{
    QFETCH(bool, expanded);
    QFETCH(QString, caption);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    CVelmorantFilterView pane;
    pane.Field().m_bExpanded = expanded;
    pane.SetCaption(caption);
    pane.Field().SetValueText(value);
    QCOMPARE(pane.GetDescription(), expected);
}

inline void filterGoOpensTheList()
{
    CVelmorantFilterView pane;
    pane.resize(300, 24);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    QVERIFY(pane.HasCmdHandler(ID_FILTER_GO));
    // No drop-down button: nothing opens.
    QVERIFY(pane.OnCmdMsg(ID_FILTER_GO));
    // The command counts as handled even though nothing opened, so its result does not tell
    // whether the list is showing.
    QVERIFY(!pane.Field().IsPopupOpen());
    pane.Field().m_bExpanded = true;
    pane.Field().SetListMode(false);
    pane.Field().GetPopupList()->AddItem(QStringLiteral("One"), 1);
    // Two items are needed: the field does not open a list of one.
    pane.Field().GetPopupList()->AddItem(QStringLiteral("Two"), 2);
    // Lays the parts out again after the direct change to m_bExpanded, so that the drop-down
    // button has the rectangle checked next.
    pane.Field().RecalcLayout();
    QVERIFY(!pane.Field().GetPartRect(CEP_DROPDOWN).isEmpty());
    QVERIFY(pane.OnCmdMsg(ID_FILTER_GO));
    QVERIFY(pane.Field().IsPopupOpen());
}

inline void helpIdOverTheField()
{
    CVelmorantFilterView pane;
    pane.resize(300, 24);
    pane.show();
    QCOMPARE(pane.OnHelpHitTest(QPoint(5, 5)), quint32(CVelmorantFilterView::kFieldId));
    // The same point gives 0 once the field is hidden, so the help id belongs to the visible field
    // and not to the pane around it.
    pane.Field().hide();
    QCOMPARE(pane.OnHelpHitTest(QPoint(5, 5)), 0u);
}

inline void printTitleTakesTheDescription()
{
    // The document and settings are declared before the frame, so they outlive the view, which the
    // frame deletes along with its other children.
    CVelmorantDoc doc(vm::test::AppState());
    QVERIFY(doc.CreateDefaultSetup());
    CSettings settings;
    QMainWindow frame;
    frame.setWindowTitle(QStringLiteral("Velmorant - setup.vmq"));
    auto* central = new QWidget(&frame);
    auto* layout = new QVBoxLayout(central);
    auto* pane = new CVelmorantFilterView(nullptr, central);
    auto* view = new gridtest::CTestGridScreen(doc, settings);
    layout->addWidget(pane);
    layout->addWidget(view);
    frame.setCentralWidget(central);
    view->OnInitialUpdate();
    pane->Field().m_bExpanded = true;
    pane->SetCaption(QStringLiteral("Trunk"));
    pane->Field().SetValueText(QStringLiteral("7"));
    // The title is the window title, a separator and the pane's description.
    QCOMPARE(view->GetPrintTitle(), QStringLiteral("Velmorant - setup.vmq - Trunk 7"));
    pane->Field().m_bExpanded = false;
    // Collapsed and without a caption, the pane has an empty description although the value 7 is
    // still set. The separator must then disappear as well.
    pane->SetCaption(QString());
    QCOMPARE(view->GetPrintTitle(), QStringLiteral("Velmorant - setup.vmq"));
}

} // namespace filtercases
