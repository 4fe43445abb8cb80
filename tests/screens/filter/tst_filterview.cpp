// The filter pane base: its description, Ctrl+Enter on the field's drop-down button, its help ids,
// and the description in the page header of a grid screen's print.
#include "filterviewcases.h"
#include "ui/support/guitest.h"

#include <QtTest>

class TestFilterView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void description_data() { filtercases::description_data(); }
    void description() { filtercases::description(); }
    void filterGoOpensTheList() { filtercases::filterGoOpensTheList(); }
    void helpIdOverTheField() { filtercases::helpIdOverTheField(); }
    void printTitleTakesTheDescription() { filtercases::printTitleTakesTheDescription(); }
};

VM_GUI_TEST_MAIN(TestFilterView)
#include "tst_filterview.moc"
