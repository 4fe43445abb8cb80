// The filter pane base: its description, Ctrl+Enter on the field's drop-down button, its help ids,
// and the description in the page header of a grid screen's print.
#include "ui/support/guitest.h"

#include <QtTest>

// The pane stands on the field control; until that is in the tree its cases are skipped.
#if __has_include("screens/filter/cooledit.h")
#include "filterviewcases.h"
#define VM_RUN_CASE(name) filtercases::name()
#else
#define VM_RUN_CASE(name) QSKIP("the field control is not in this tree")
#endif

class TestFilterView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void description_data() { VM_RUN_CASE(description_data); }
    void description() { VM_RUN_CASE(description); }
    void filterGoOpensTheList() { VM_RUN_CASE(filterGoOpensTheList); }
    void helpIdOverTheField() { VM_RUN_CASE(helpIdOverTheField); }
    void printTitleTakesTheDescription() { VM_RUN_CASE(printTitleTakesTheDescription); }
};

VM_GUI_TEST_MAIN(TestFilterView)
#include "tst_filterview.moc"
