/*
 * Provides the two-sided pages on which objects move between an Available and a Chosen view, one
 * base page for lists and one for trees. Buttons, double clicks and drags end in one move routine
 * per page, which transfers the items, sets the partial-save mark through SetChosen and refreshes
 * the counters. CPSDragTracker does the dragging with event filters on the two viewports and knows
 * nothing of the items; the page supplies hooks that allow a drag and carry out the drop. During a
 * move m_bBusy holds back the selection handlers, so the counters are worked out once at the end.
 * The views must exist before the tracker, and the counters and buttons before the first fill.
 */
#include "screens/partialsave/psdragpage.h"

#include "model/fieldids.h"
#include "model/kyobject.h"
#include "model/objspec.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/colorref.h"
#include "platform/ui/listsort.h"
#include "platform/ui/velmoranttreectrl.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScopedValueRollback>
#include <algorithm>

// --- Row colours ------------------------------------------------------------------------------

PartialSaveRowColours PartialSaveRowColoursFor(bool bChanged, bool bSelected, const QPalette& palette)
{
    const CSettings& s = theSettings();
    // Selection wins over the changed state for the background; a changed row that is selected
    // shows the change in its text colour instead. Unselected, it is the other way round: changed
    // background, ordinary text.
    if (bSelected)
        return {palette.color(QPalette::Active, QPalette::Highlight),
                bChanged ? vm::ColorFromColorRef(s.ChangedHighlightText)
                         : palette.color(QPalette::Active, QPalette::HighlightedText)};
    return {bChanged ? vm::ColorFromColorRef(s.ChangedBackground)
                     : palette.color(QPalette::Active, QPalette::Base),
            palette.color(QPalette::Active, QPalette::Text)};
}

void CPSRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The changed flag is stored on column 0 alone and read from there for each cell, so a row is
    // coloured as a whole.
    const bool bChanged = index.siblingAtColumn(0).data(kChangedRole).toBool();
    const bool bSelected = option->state.testFlag(QStyle::State_Selected);
    const PartialSaveRowColours colours = PartialSaveRowColoursFor(bChanged, bSelected, option->palette);
    // The style would paint its own selection over these colours.
    option->state.setFlag(QStyle::State_Selected, false);
    // Both text roles get the same colour, so the result does not depend on which of them the
    // style picks for the cell.
    option->backgroundBrush = QBrush(colours.background);
    option->palette.setColor(QPalette::Text, colours.text);
    option->palette.setColor(QPalette::HighlightedText, colours.text);
}

// --- Drag and drop ----------------------------------------------------------------------------

CPSDragTracker::CPSDragTracker(QAbstractItemView& first, QAbstractItemView& second, Hooks hooks,
                               QObject* parent)
    : QObject(parent), m_pFirst(&first), m_pSecond(&second), m_hooks(std::move(hooks))
{
    // A scroll-area view receives its mouse events on the viewport, so a filter on the view itself
    // would miss them.
    first.viewport()->installEventFilter(this);
    second.viewport()->installEventFilter(this);
}

CPSDragTracker::~CPSDragTracker() = default;

QWidget* CPSDragTracker::GetDragImage() const
{
    return m_pImage.get();
}

QAbstractItemView* CPSDragTracker::ViewOf(QObject* viewport) const
{
    if (m_pFirst && viewport == m_pFirst->viewport())
        return m_pFirst;
    if (m_pSecond && viewport == m_pSecond->viewport())
        return m_pSecond;
    return nullptr;
}

QAbstractItemView* CPSDragTracker::Other(QAbstractItemView* view) const
{
    // A view outside the pair gives null, which IsDropTarget takes as no target.
    if (view == m_pFirst)
        return m_pSecond;
    if (view == m_pSecond)
        return m_pFirst;
    return nullptr;
}

bool CPSDragTracker::IsDropTarget(const QPoint& globalPos) const
{
    // The target can only be the view opposite the source, so dropping back on the source moves
    // nothing. The position is tested in viewport coordinates, which leaves headers and scroll
    // bars out.
    QAbstractItemView* other = Other(m_pSource);
    if (!other || !other->isVisible())
        return false;
    return other->viewport()->rect().contains(other->viewport()->mapFromGlobal(globalPos));
}

void CPSDragTracker::BeginDrag(QAbstractItemView& source, const QPoint& globalPos)
{
    // Ends a drag still in progress, so its cursor and image do not linger once m_pSource is
    // replaced.
    CancelDrag();
    m_pSource = &source;
    // The image: what the view shows of its selected rows.
    QRect area;
    const QModelIndexList selected =
        source.selectionModel() ? source.selectionModel()->selectedIndexes() : QModelIndexList();
    // The united rectangle also covers unselected rows in between: rows at heights 0 to 20 and 40
    // to 60 give an image from 0 to 60. Clipping to the viewport below drops the rows scrolled out
    // of sight.
    for (const QModelIndex& index : selected)
        area = area.united(source.visualRect(index));
    area = area.intersected(source.viewport()->rect());
    // A top-level window, so it can leave the page, and transparent for input, so it does not take
    // the mouse from the views below it.
    m_pImage = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint |
                                                     Qt::WindowTransparentForInput);
    m_pImage->setObjectName(QStringLiteral("dragImage"));
    if (!area.isEmpty())
        m_pImage->setPixmap(source.viewport()->grab(area));
    m_pImage->setWindowOpacity(0.7);
    m_pImage->adjustSize();
    // Placed before it is shown, so it does not flash up elsewhere first.
    DragMove(globalPos);
    m_pImage->show();
}

void CPSDragTracker::DragMove(const QPoint& globalPos)
{
    if (!m_pSource)
        return;
    // Offset by 8 pixels each way, so the image stays clear of the pointer's tip.
    if (m_pImage)
        m_pImage->move(globalPos + QPoint(8, 8));
    // Set on the source even while the pointer is over the other view, because the pressed
    // viewport holds the mouse until the button is released.
    m_pSource->viewport()->setCursor(IsDropTarget(globalPos) ? Qt::ArrowCursor : Qt::ForbiddenCursor);
}

void CPSDragTracker::EndDrag(const QPoint& globalPos)
{
    if (!m_pSource)
        return;
    // Source and target are worked out first: IsDropTarget depends on m_pSource, which CancelDrag
    // clears.
    QAbstractItemView* source = m_pSource;
    QAbstractItemView* target = IsDropTarget(globalPos) ? Other(source) : nullptr;
    // The drag is over before the hook runs, so image and cursor are gone while the items move and
    // the hook may change the views freely.
    CancelDrag();
    if (target && m_hooks.drop)
        m_hooks.drop(*source, *target);
}

void CPSDragTracker::CancelDrag()
{
    if (m_pSource)
        m_pSource->viewport()->unsetCursor();
    m_pSource = nullptr;
    // Resetting also destroys the image window. With no drag in progress the whole call does
    // nothing.
    m_pImage.reset();
}

bool CPSDragTracker::eventFilter(QObject* watched, QEvent* event)
{
    // Only the mouse: the lists' own events while they are being destroyed must not reach ViewOf,
    // which looks at them as lists.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, event);
    QAbstractItemView* view = ViewOf(watched);
    if (!view)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The press is just remembered and still passed on, so the view can select the row before
        // a drag begins.
        if (mouse->button() == Qt::LeftButton) {
            m_pPressed = view;
            m_pressPos = mouse->position().toPoint();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // While dragging, moves are kept from the view, which would otherwise scroll or change its
        // selection.
        if (m_pSource) {
            DragMove(mouse->globalPosition().toPoint());
            return true;
        }
        // A move that did not start with a left press on an item of this view is left to the view,
        // so a press on empty space keeps its ordinary behaviour.
        if (m_pPressed != view || !(mouse->buttons() & Qt::LeftButton) ||
            !view->indexAt(m_pressPos).isValid())
            break;
        // A press on a row: the move drags or does nothing, it never extends the selection.
        if ((mouse->position().toPoint() - m_pressPos).manhattanLength() >=
                QApplication::startDragDistance() &&
            (!m_hooks.canStart || m_hooks.canStart(*view, m_pressPos)))
            BeginDrag(*view, mouse->globalPosition().toPoint());
        // Swallowed below the threshold too. With a start distance of 10, a move from (20,20) to
        // (24,23) measures 4 + 3 = 7: no drag starts, and the view does not see the move either.
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // Forgotten on each left release, with or without a drag, so a later move cannot start
            // one from an old press.
            m_pPressed = nullptr;
            if (m_pSource) {
                EndDrag(mouse->globalPosition().toPoint());
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// --- List pages -------------------------------------------------------------------------------

namespace {

QPushButton* MakeButton(QWidget* parent, const char* name, unsigned int textId)
{
    auto* button = new QPushButton(vm::LoadString(textId), parent);
    button->setObjectName(QString::fromLatin1(name));
    // In a dialog, push buttons are auto-default unless told otherwise; this keeps the Enter key
    // from pressing one of them.
    button->setAutoDefault(false);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Names are shown as they stand, never read as markup or mnemonics.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The lists show a dozen rows and three columns at least.
constexpr int kMinListWidth = 220;
constexpr int kMinListHeight = 240;

enum SelectHow
{
    SELECT_ALL,
    SELECT_NONE,
    SELECT_INVERT,
};

} // namespace

CPSListDragPage::CPSListDragPage(unsigned int nIDTemplate, const QString& caption, CVelmorantDoc& doc,
                                 Layout layout, QWidget* parent)
    : CVelmorantPage(nIDTemplate, caption, parent), m_doc(doc), m_layout(std::move(layout))
{}

CPSListDragPage::~CPSListDragPage() = default;

void CPSListDragPage::OnInitDialog()
{
    // Builds the page in dependency order: lists, then buttons and counters, then the connections
    // and the tracker that refer to them, and the rows last, since filling ends in UpdateCounters.
    auto* grid = new QGridLayout(this);
    m_pAvailable = new CVelmorantListCtrl(this);
    m_pAvailable->setObjectName(QStringLiteral("available"));
    m_pChosen = new CVelmorantListCtrl(this);
    m_pChosen->setObjectName(QStringLiteral("chosen"));
    for (CVelmorantListCtrl* list : {m_pAvailable, m_pChosen}) {
        list->setMinimumSize(kMinListWidth, kMinListHeight);
        list->setRootIsDecorated(false);
        list->setAllColumnsShowFocus(true);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // A press on a selected row keeps the selection, so that all of it can be dragged.
        list->setDragEnabled(true);
        list->setItemDelegate(new CPSRowDelegate(list));
        for (const QString& heading : m_layout.headings)
            list->AddColumn(heading);
        // Filtered on both objects: focus events arrive at the list, mouse presses at its
        // viewport. eventFilter uses them to track the active list.
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
    }
    // The select buttons work on the active list, so one has to be set before the user has touched
    // either.
    m_pActive = m_pAvailable;

    m_pAdd = MakeButton(this, "add", IDS_PS_ADD);
    m_pRemove = MakeButton(this, "remove", IDS_PS_REMOVE);
    m_pSelectAll = MakeButton(this, "selectAll", IDS_PS_SELECT_ALL);
    m_pDeselectAll = MakeButton(this, "deselectAll", IDS_PS_DESELECT_ALL);
    m_pInvert = MakeButton(this, "invertSelection", IDS_PS_INVERT);
    m_pAvailableCount = MakeLabel(this, "availableCount");
    m_pChosenCount = MakeLabel(this, "chosenCount");

    auto* moveButtons = new QVBoxLayout;
    moveButtons->addStretch();
    moveButtons->addWidget(m_pAdd);
    moveButtons->addWidget(m_pRemove);
    moveButtons->addStretch();
    auto* selectButtons = new QHBoxLayout;
    selectButtons->addWidget(m_pSelectAll);
    selectButtons->addWidget(m_pDeselectAll);
    selectButtons->addWidget(m_pInvert);
    selectButtons->addStretch();

    grid->addWidget(MakeLabel(this, "availableHeading", vm::LoadString(IDS_PS_AVAILABLE)), 0, 0);
    grid->addWidget(MakeLabel(this, "chosenHeading", vm::LoadString(IDS_PS_CHOSEN)), 0, 2);
    grid->addWidget(m_pAvailable, 1, 0);
    grid->addLayout(moveButtons, 1, 1);
    grid->addWidget(m_pChosen, 1, 2);
    grid->addWidget(m_pAvailableCount, 2, 0);
    grid->addWidget(m_pChosenCount, 2, 2);
    grid->addLayout(selectButtons, 3, 0, 1, 3);
    // Row 4 is the first free grid row; a derived page can add its own controls there, and the
    // base version adds none.
    AddExtraControls(*grid, 4);

    connect(m_pAdd, &QPushButton::clicked, this, &CPSListDragPage::OnAdd);
    connect(m_pRemove, &QPushButton::clicked, this, &CPSListDragPage::OnRemove);
    connect(m_pSelectAll, &QPushButton::clicked, this, &CPSListDragPage::OnSelectAll);
    connect(m_pDeselectAll, &QPushButton::clicked, this, &CPSListDragPage::OnDeselectAll);
    connect(m_pInvert, &QPushButton::clicked, this, &CPSListDragPage::OnInvertSelection);
    for (CVelmorantListCtrl* list : {m_pAvailable, m_pChosen}) {
        // Code that changes many rows sets m_bBusy and updates the counters itself afterwards;
        // without the check they would be recounted during the change.
        connect(list, &QTreeWidget::itemSelectionChanged, this, [this] {
            if (!m_bBusy)
                UpdateCounters();
        });
        // Moves the whole selection of the list, of which the double-clicked row is normally a
        // part.
        connect(list, &QTreeWidget::itemDoubleClicked, this,
                [this, list] { MoveSelectedRows(list, list == m_pAvailable ? m_pChosen : m_pAvailable); });
    }
    CPSDragTracker::Hooks hooks;
    // The press has already reached the list by now, so the selection to be dragged is settled; a
    // press that left nothing selected starts no drag.
    hooks.canStart = [](QAbstractItemView& view, const QPoint&) {
        return view.selectionModel() && view.selectionModel()->hasSelection();
    };
    hooks.drop = [this](QAbstractItemView& source, QAbstractItemView& target) {
        MoveSelectedRows(static_cast<CVelmorantListCtrl*>(&source),
                         static_cast<CVelmorantListCtrl*>(&target));
    };
    // Created after the page's own filters: Qt calls the filter installed last first, so the
    // tracker sees the mouse before the page. It lets presses through, which is why the active
    // list still follows them.
    m_pDrag = new CPSDragTracker(*m_pAvailable, *m_pChosen, std::move(hooks), this);

    FillLists();
}

void CPSListDragPage::AddExtraControls(QGridLayout&, int) {}

void CPSListDragPage::FillLists()
{
    // Gets both sides from the document in one call, which sorts the objects by their marks. Rows
    // are added without emptying the lists, so this belongs to the building of the page and is not
    // a refresh.
    std::vector<PartialSaveRow> available;
    std::vector<PartialSaveRow> chosen;
    m_doc.FillPartialSaveLists(m_layout.nKind, m_layout.fields, m_layout.nKind2, m_layout.fields2, &available,
                               &chosen);
    const std::pair<CVelmorantListCtrl*, std::vector<PartialSaveRow>*> lists[] = {{m_pAvailable, &available},
                                                                                  {m_pChosen, &chosen}};
    for (const auto& [list, rows] : lists) {
        list->LockRedraw();
        for (const PartialSaveRow& row : *rows) {
            // The row carries its object index as data; SetChosen and IsObjectChanged find the
            // object by it, so it stays correct when the list is sorted.
            QTreeWidgetItem* item = list->AddItem(row.texts, row.data);
            item->setData(0, CPSRowDelegate::kChangedRole, IsObjectChanged(row.data));
        }
        for (int c = 0; c < list->columnCount(); ++c)
            list->AutoSizeColumn(c, false, false, false);
        list->SetSortArrow(0);
        list->UnlockRedraw();
    }
    UpdateCounters();
}

void CPSListDragPage::OnSetActive()
{
    // The first activation has just built the page; later ones show the state as it stands.
    UpdateCounters();
}

int CPSListDragPage::GetSortType(const CVelmorantListCtrl&, int nColumn, bool)
{
    // Column 0 is compared as a number, so 9 comes before 10, which a text comparison would
    // reverse. The other columns share the sort type of the layout.
    return nColumn == 0 ? CListCtrlSortClass::LSDT_INT : m_layout.nTextSortType;
}

QString CPSListDragPage::FormatSelectionCount(int nSelected, int nTotal) const
{
    return vm::FormatMessage(m_layout.nCounterId, {QString::number(nSelected), QString::number(nTotal)});
}

bool CPSListDragPage::IsObjectChanged(int nIndex) const
{
    return m_doc.IsFieldModified(CObjSpec(m_layout.nKind, nIndex, FLD_OBJECT));
}

void CPSListDragPage::SetChosen(int nIndex, bool bChosen)
{
    // An index without an object is passed over. The mark is written to the document at once, not
    // when the sheet closes.
    if (CKYObject* pObject = m_doc.FindObject(CObjSpec(m_layout.nKind, nIndex, FLD_OBJECT)))
        pObject->SetFlags(OBJF_PARTIAL_SAVE, bChosen);
}

void CPSListDragPage::MoveSelectedRows(CVelmorantListCtrl* source, CVelmorantListCtrl* target)
{
    // An empty selection ends here, before the target's own selection is cleared.
    if (!source || !target || source == target || source->selectedItems().isEmpty())
        return;
    source->LockRedraw();
    target->LockRedraw();
    {
        const QScopedValueRollback busy(m_bBusy, true);
        // Leaves just the moved rows selected in the target, so the opposite button can take the
        // same rows straight back.
        target->clearSelection();
        const bool bChosen = target == m_pChosen;
        // The index stays put after a move because deleting the row shifts the next one into its
        // place. With A and B of A, B, C selected, both are taken at index 0; C then moves the
        // index to 1 and ends the loop.
        for (int i = 0; i < source->topLevelItemCount();) {
            QTreeWidgetItem* row = source->topLevelItem(i);
            if (!row->isSelected()) {
                ++i;
                continue;
            }
            // A fresh row is built from texts, index and changed flag; anything else kept on a row
            // would be lost in the move.
            QStringList texts;
            for (int c = 0; c < source->columnCount(); ++c)
                texts.append(row->text(c));
            const qintptr data = CVelmorantListCtrl::GetItemData(*row);
            QTreeWidgetItem* moved = target->AddItem(texts, data);
            moved->setData(0, CPSRowDelegate::kChangedRole, row->data(0, CPSRowDelegate::kChangedRole));
            SetChosen(static_cast<int>(data), bChosen);
            moved->setSelected(true);
            // Deleting a tree widget item also takes it out of its list. It comes last because the
            // flag above is still read from it.
            delete row;
        }
        // Sorted once after the loop, as the moved rows have to find their places among those
        // already there.
        target->SortItems();
        if (QTreeWidgetItem* first = target->topLevelItem(0))
            target->scrollToItem(first);
        target->setFocus();
        // Set directly as well, since setFocus sends no focus event to a list that has the focus
        // already.
        m_pActive = target;
    }
    target->UnlockRedraw();
    source->UnlockRedraw();
    UpdateCounters();
}

void CPSListDragPage::OnAdd()
{
    MoveSelectedRows(m_pAvailable, m_pChosen);
}

void CPSListDragPage::OnRemove()
{
    MoveSelectedRows(m_pChosen, m_pAvailable);
}

void CPSListDragPage::SelectAllRows(int nHow)
{
    // Acts on the list last focused or clicked, not on both. Clicking the select button does not
    // change it, as the filter watches the lists alone.
    CVelmorantListCtrl* list = m_pActive;
    if (!list)
        return;
    {
        const QScopedValueRollback busy(m_bBusy, true);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = list->topLevelItem(i);
            // Each row's new state depends on its own old state at most, so inverting needs no
            // copy of the selection: selected, not, selected becomes not, selected, not.
            row->setSelected(nHow == SELECT_ALL || (nHow == SELECT_INVERT && !row->isSelected()));
        }
    }
    // Gives the focus back to the list after the button took it, so the keyboard goes on working
    // there.
    list->setFocus();
    UpdateCounters();
}

void CPSListDragPage::OnSelectAll()
{
    SelectAllRows(SELECT_ALL);
}

void CPSListDragPage::OnDeselectAll()
{
    SelectAllRows(SELECT_NONE);
}

void CPSListDragPage::OnInvertSelection()
{
    SelectAllRows(SELECT_INVERT);
}

void CPSListDragPage::UpdateCounters()
{
    // Calls before OnInitDialog find no lists and end here. The counters and buttons are created
    // together with them, so one test covers them.
    if (!m_pAvailable)
        return;
    const auto nSelectedAvailable = static_cast<int>(m_pAvailable->selectedItems().size());
    const auto nSelectedChosen = static_cast<int>(m_pChosen->selectedItems().size());
    m_pAvailableCount->setText(FormatSelectionCount(nSelectedAvailable, m_pAvailable->topLevelItemCount()));
    m_pChosenCount->setText(FormatSelectionCount(nSelectedChosen, m_pChosen->topLevelItemCount()));
    m_pAdd->setEnabled(nSelectedAvailable > 0);
    m_pRemove->setEnabled(nSelectedChosen > 0);
}

void CPSListDragPage::SetActiveList(CVelmorantListCtrl* list)
{
    // Null or a foreign list leaves the active one as it was.
    if (list == m_pAvailable || list == m_pChosen)
        m_pActive = list;
}

bool CPSListDragPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
        // The lists are still null or half built while the page is being set up, hence the test of
        // each pointer.
        for (CVelmorantListCtrl* list : {m_pAvailable, m_pChosen}) {
            if (list && (watched == list || watched == list->viewport()))
                SetActiveList(list);
        }
    }
    // The event is just observed and goes on, so focus and selection work as usual.
    return CVelmorantPage::eventFilter(watched, event);
}

// --- Tree pages -------------------------------------------------------------------------------

CPSTreeDragPage::CPSTreeDragPage(unsigned int nIDTemplate, const QString& caption, QWidget* parent)
    : CVelmorantPage(nIDTemplate, caption, parent)
{}

CPSTreeDragPage::~CPSTreeDragPage() = default;

void CPSTreeDragPage::OnInitDialog()
{
    auto* grid = new QGridLayout(this);
    m_pAvailable = new CVelmorantTreeCtrl(this);
    m_pAvailable->setObjectName(QStringLiteral("availableTree"));
    m_pChosen = new CVelmorantTreeCtrl(this);
    m_pChosen->setObjectName(QStringLiteral("chosenTree"));
    for (CVelmorantTreeCtrl* tree : {m_pAvailable, m_pChosen}) {
        tree->setMinimumSize(kMinListWidth, kMinListHeight);
        tree->setHeaderHidden(true);
        // One item moves at a time, together with its subtree; MoveSelectedItem takes the first
        // selected item and relies on this.
        tree->setSelectionMode(QAbstractItemView::SingleSelection);
        // A double click moves the item here, so it must not fold the branch as well.
        tree->setExpandsOnDoubleClick(false);
        tree->installEventFilter(this);
        tree->viewport()->installEventFilter(this);
    }
    m_pActive = m_pAvailable;
    m_pAdd = MakeButton(this, "add", IDS_PS_ADD);
    m_pRemove = MakeButton(this, "remove", IDS_PS_REMOVE);
    m_pAvailableCount = MakeLabel(this, "availableCount");
    m_pChosenCount = MakeLabel(this, "chosenCount");
    auto* moveButtons = new QVBoxLayout;
    moveButtons->addStretch();
    moveButtons->addWidget(m_pAdd);
    moveButtons->addWidget(m_pRemove);
    moveButtons->addStretch();
    grid->addWidget(MakeLabel(this, "availableHeading", vm::LoadString(IDS_PS_AVAILABLE)), 0, 0);
    grid->addWidget(MakeLabel(this, "chosenHeading", vm::LoadString(IDS_PS_CHOSEN)), 0, 2);
    grid->addWidget(m_pAvailable, 1, 0);
    grid->addLayout(moveButtons, 1, 1);
    grid->addWidget(m_pChosen, 1, 2);
    grid->addWidget(m_pAvailableCount, 2, 0);
    grid->addWidget(m_pChosenCount, 2, 2);

    connect(m_pAdd, &QPushButton::clicked, this, &CPSTreeDragPage::OnAdd);
    connect(m_pRemove, &QPushButton::clicked, this, &CPSTreeDragPage::OnRemove);
    for (CVelmorantTreeCtrl* tree : {m_pAvailable, m_pChosen}) {
        connect(tree, &QTreeWidget::itemSelectionChanged, this, [this] {
            if (!m_bBusy)
                UpdateCounters();
        });
        connect(tree, &QTreeWidget::itemDoubleClicked, this, [this, tree](QTreeWidgetItem* item) {
            // Made current first, because MoveSelectedItem works from the selection and not from
            // an item passed to it.
            tree->setCurrentItem(item);
            MoveSelectedItem(tree, tree == m_pAvailable ? m_pChosen : m_pAvailable);
        });
    }
    CPSDragTracker::Hooks hooks;
    hooks.canStart = [](QAbstractItemView& view, const QPoint& pos) {
        // The item under the mouse is the one dragged.
        auto& tree = static_cast<QTreeWidget&>(view);
        QTreeWidgetItem* item = tree.itemAt(pos);
        if (!item)
            return false;
        // Selects the item at the press position, so the later drop moves the one the drag started
        // on. Empty space starts no drag.
        tree.setCurrentItem(item);
        return true;
    };
    hooks.drop = [this](QAbstractItemView& source, QAbstractItemView& target) {
        MoveSelectedItem(static_cast<CVelmorantTreeCtrl*>(&source),
                         static_cast<CVelmorantTreeCtrl*>(&target));
    };
    m_pDrag = new CPSDragTracker(*m_pAvailable, *m_pChosen, std::move(hooks), this);

    {
        // Filling and setting the current items change the selection; the counters wait until both
        // trees are complete. An empty tree has no root and is passed over.
        const QScopedValueRollback busy(m_bBusy, true);
        FillTrees();
        for (CVelmorantTreeCtrl* tree : {m_pAvailable, m_pChosen}) {
            if (QTreeWidgetItem* root = tree->topLevelItem(0)) {
                tree->collapseItem(root);
                tree->setCurrentItem(root);
            }
        }
    }
    UpdateCounters();
}

void CPSTreeDragPage::OnSetActive()
{
    UpdateCounters();
}

quint32 CPSTreeDragPage::ItemData(const QTreeWidgetItem& item)
{
    return item.data(0, kDataRole).toUInt();
}

qint64 CPSTreeDragPage::CountAlphas(const QTreeWidgetItem* item)
{
    if (!item)
        return 0;
    // Adds the item's own count to those of its descendants. An item that merely groups others
    // should carry 0, or its alphas would be counted twice.
    qint64 n = item->data(0, kCountRole).toLongLong();
    for (int i = 0; i < item->childCount(); ++i)
        n += CountAlphas(item->child(i));
    return n;
}

qint64 CPSTreeDragPage::CountAlphas(const QTreeWidget& tree)
{
    qint64 n = 0;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        n += CountAlphas(tree.topLevelItem(i));
    return n;
}

QTreeWidgetItem* CPSTreeDragPage::InsertItem(QTreeWidget& tree, QTreeWidgetItem* parent, const QString& text,
                                             quint32 data, qint64 count)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setData(0, kDataRole, data);
    item->setData(0, kCountRole, count);
    // Without a parent the item goes to the top level, so the siblings are counted there.
    const int nSiblings = parent ? parent->childCount() : tree.topLevelItemCount();
    int nAt = 0;
    for (int i = 0; i < nSiblings; ++i) {
        const QTreeWidgetItem* sibling = parent ? parent->child(i) : tree.topLevelItem(i);
        // The place is after the last sibling with smaller data: among 1, 3, 5 a new 4 lands
        // between 3 and 5. If the siblings stand in text order this is just a provisional place,
        // and SortIntercomItems settles it afterwards.
        if (ItemData(*sibling) < data)
            nAt = i + 1;
    }
    if (parent)
        parent->insertChild(nAt, item);
    else
        tree.insertTopLevelItem(nAt, item);
    return item;
}

QTreeWidgetItem* CPSTreeDragPage::FindItem(const QTreeWidget& tree, int nLevel, quint32 data)
{
    // The address alone is not unique: the root and type PP of intercom 0 share 0.
    std::function<QTreeWidgetItem*(QTreeWidgetItem*, int)> find = [&](QTreeWidgetItem* item,
                                                                      int level) -> QTreeWidgetItem* {
        // At the wanted level the data decides and the search goes no deeper; above it, just the
        // children are tried. Data matching at another level is thus ignored.
        if (level == nLevel)
            return ItemData(*item) == data ? item : nullptr;
        for (int i = 0; i < item->childCount(); ++i) {
            if (QTreeWidgetItem* found = find(item->child(i), level + 1))
                return found;
        }
        return nullptr;
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        if (QTreeWidgetItem* found = find(tree.topLevelItem(i), LEVEL_ROOT))
            return found;
    }
    return nullptr;
}

QTreeWidgetItem* CPSTreeDragPage::CopyItem(CVelmorantTreeCtrl& source, QTreeWidgetItem* item,
                                           CVelmorantTreeCtrl& target, QTreeWidgetItem* targetParent)
{
    const int nLevel = source.GetItemLevel(item);
    const quint32 data = ItemData(*item);
    // An item already in the target is reused, so moving an intercom merges its types with those
    // moved earlier and creates no second intercom.
    QTreeWidgetItem* copy = FindItem(target, nLevel, data);
    if (!copy) {
        copy = InsertItem(target, targetParent, item->text(0), data, item->data(0, kCountRole).toLongLong());
        // Marked on creation alone; the tree decides whether the mark is set or cleared.
        SetChosen(data, nLevel, &target == m_pChosen);
    }
    for (int i = 0; i < item->childCount(); ++i)
        CopyItem(source, item->child(i), target, copy);
    // The copy for the item passed in, not for its last child; the caller makes it the current
    // item.
    return copy;
}

void CPSTreeDragPage::SortIntercomItems(QTreeWidget& tree) const
{
    QTreeWidgetItem* root = tree.topLevelItem(0);
    // Without text sorting the data order that InsertItem keeps is already the right one.
    if (!root || !SortIntercomsByText())
        return;
    // Only the intercoms are reordered: their type items stay in type order.
    QList<QTreeWidgetItem*> expanded;
    // Taking the children out of the tree loses their expanded state, so it is noted first and put
    // back at the end.
    for (int i = 0; i < root->childCount(); ++i) {
        if (root->child(i)->isExpanded())
            expanded.append(root->child(i));
    }
    QList<QTreeWidgetItem*> items = root->takeChildren();
    // Stable, so intercoms whose names differ at most in case keep their present order. The items
    // are moved, not recreated, and pointers to them stay valid.
    std::stable_sort(items.begin(), items.end(), [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return QString::compare(a->text(0), b->text(0), Qt::CaseInsensitive) < 0;
    });
    root->addChildren(items);
    for (QTreeWidgetItem* item : std::as_const(expanded))
        item->setExpanded(true);
}

void CPSTreeDragPage::MoveSelectedItem(CVelmorantTreeCtrl* source, CVelmorantTreeCtrl* target)
{
    if (!source || !target || source == target)
        return;
    const QList<QTreeWidgetItem*> selected = source->selectedItems();
    if (selected.isEmpty())
        return;
    QTreeWidgetItem* item = selected.first();
    QTreeWidgetItem* moved = nullptr;
    {
        const QScopedValueRollback busy(m_bBusy, true);
        // The missing ancestors first, then the item with its subtree.
        QList<QTreeWidgetItem*> ancestors;
        // Prepending puts the root first, so each missing ancestor finds its own parent already in
        // the target.
        for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
            ancestors.prepend(p);
        QTreeWidgetItem* targetParent = nullptr;
        for (QTreeWidgetItem* ancestor : std::as_const(ancestors)) {
            const int nLevel = source->GetItemLevel(ancestor);
            QTreeWidgetItem* copy = FindItem(*target, nLevel, ItemData(*ancestor));
            if (!copy) {
                // Created with count 0: the ancestor is there to hold the branch, and its other
                // children stay in the source.
                copy = InsertItem(*target, targetParent, ancestor->text(0), ItemData(*ancestor), 0);
                SetChosen(ItemData(*ancestor), nLevel, target == m_pChosen);
            }
            targetParent = copy;
        }
        moved = CopyItem(*source, item, *target, targetParent);

        // Read before the delete, which takes the item and its whole subtree out of the source.
        QTreeWidgetItem* parent = item->parent();
        delete item;
        // Climbs and removes each ancestor left without alphas. Moving an intercom's last type
        // removes the intercom too, and the root if nothing else remains; one with 3 alphas left
        // in another type stays and ends the climb.
        while (parent && CountAlphas(parent) == 0) {
            QTreeWidgetItem* up = parent->parent();
            delete parent;
            parent = up;
        }
        // Done before the item is made current, so the tree scrolls to its final place.
        SortIntercomItems(*target);
        if (targetParent)
            targetParent->setExpanded(true);
        target->setCurrentItem(moved);
        target->setFocus();
        m_pActive = target;
    }
    UpdateCounters();
}

void CPSTreeDragPage::OnAdd()
{
    MoveSelectedItem(m_pAvailable, m_pChosen);
}

void CPSTreeDragPage::OnRemove()
{
    MoveSelectedItem(m_pChosen, m_pAvailable);
}

void CPSTreeDragPage::UpdateCounters()
{
    // As on the list page, a call before the trees exist has nothing to count.
    if (!m_pAvailable)
        return;
    m_pAvailableCount->setText(FormatSelectionCount(*m_pAvailable));
    m_pChosenCount->setText(FormatSelectionCount(*m_pChosen));
    // Follows the selection and not the contents, so a tree with items but none selected leaves
    // its button disabled.
    m_pAdd->setEnabled(!m_pAvailable->selectedItems().isEmpty());
    m_pRemove->setEnabled(!m_pChosen->selectedItems().isEmpty());
}

bool CPSTreeDragPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
        for (CVelmorantTreeCtrl* tree : {m_pAvailable, m_pChosen}) {
            // Tree and viewport are both tested, since focus arrives at the one and presses at the
            // other.
            if (tree && (watched == tree || watched == tree->viewport()))
                m_pActive = tree;
        }
    }
    return CVelmorantPage::eventFilter(watched, event);
}
