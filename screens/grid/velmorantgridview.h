// The base of every grid screen: one grid filling the view, built from the screen's column table,
// rebuilt keeping the selection and focus on their objects, column widths kept in the settings,
// the document's hints routed, context menus from mouse and keyboard, printing, context help and
// Clear Changes. UI thread only.
#pragma once

#include "platform/ui/cmdui.h"
#include "platform/ui/help.h"
#include "screens/grid/velmorantgridctrl.h"
#include "shell/screenview.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class CVelmorantDoc;
class CSettings;
class IScreenHost;
class QPrinter;

// One row of a screen's column table.
struct GridColumnDesc
{
    unsigned int titleId;
    std::uint32_t borders;
    int objectKind;
    int objectField;
    int columnKind; // 0: no column address
    int columnField;
    GridCellClass cellClass;
    GridCompareFunc compare;
};

// A pane that describes the screen's current choice; the page header of a print shows it.
class IScreenDescription
{
public:
    virtual ~IScreenDescription() = default;
    virtual QString GetDescription() const = 0;
};

class CVelmorantGridView : public QWidget,
                           public IScreenView,
                           public ICmdTarget,
                           public IGridOwner,
                           public IHelpHitTest,
                           public ICommandHelp
{
    Q_OBJECT

public:
    static constexpr int kGridControlId = 1003;
    enum class ClearChoice
    {
        SelectedItems,
        AllItems,
    };

    CVelmorantGridView(CVelmorantDoc& doc, CSettings& settings, QWidget* parent = nullptr);
    explicit CVelmorantGridView(const ScreenViewArgs& args);
    ~CVelmorantGridView() override;

    // --- The screens' virtuals ---
    virtual bool IsReadOnly() const { return true; }
    int ResolveObjectIndex(int index) override { return index; }
    virtual void RebuildGrid();
    virtual void FillGrid() = 0;
    virtual unsigned int GetHelpId() const = 0;
    virtual void OnColumnClick(int column, bool bAscending);
    // The screen's context menu for the clicked cell; none in the base.
    virtual void OnGridContextMenu(const GridCellId& cell, const QPoint& globalPos);
    virtual QPoint GetContextMenuPoint(const GridCellId& cell) const;
    int GetSelectedObjectIndex() const override { return -1; }
    virtual void Refresh() = 0;
    virtual void LoadColumnWidths();
    virtual void SaveColumnWidths();
    virtual void ClearSelectedChanges();
    virtual void ClearAllChanges() {}
    virtual bool HasSelectedChanges() const;
    // The document's update: hint and value as the document sends them.
    virtual void OnUpdate(QObject* sender, int hint, qint64 value);
    // Asks which changes to discard, "Selected items" preset or "All items"; nothing for Cancel.
    virtual std::optional<ClearChoice> ChooseClearChanges(bool bSelectedPreset);

    // --- IScreenView ---
    void OnInitialUpdate() override;
    void OnViewLeaving() override;
    bool CancelChanges() override;
    void EndInPlaceEdit() override;
    void SelectGridCell(const CObjSpec& object, const CObjSpec& column, bool bRestoreFocus) override;
    void InvalidateGridView() override;
    bool IsDropMove() const override;

    // --- Commands ---
    bool OnCmdMsg(unsigned int nID) override;
    bool HasCmdHandler(unsigned int nID) override;

    // --- Help ---
    quint32 OnHelpHitTest(const QPoint& pos) const override;
    // Help (F1) with the focus in the screen opens the screen's help.
    bool OnCommandHelp() override;

    // --- Grid owner ---
    void OnGridColumnClick(int column, bool bAscending) override;
    void OnGridRightClick(const GridCellId& cell, const QPoint& globalPos) override;

    CVelmorantGridCtrl* GetGridCtrl() const { return m_pGrid; }
    CVelmorantDoc& GetDocument() const { return m_doc; }
    const QString& GetColumnWidthValueName() const { return m_strColumnWidthValue; }
    int GetDefaultColumnWidth() const { return m_nDefaultColumnWidth; }

    // The column widths as the settings keep them: two bytes per column, high byte first.
    static QByteArray EncodeColumnWidths(const std::vector<int>& widths);
    // The stored widths of the columns a value holds entries for (a trailing odd byte is ignored),
    // each clamped to a usable width; columns beyond are auto-sized.
    static std::vector<int> DecodeColumnWidths(const QByteArray& data, int nColumns);

    // The page header of a print: the window's title and the filter pane's description.
    QString GetPrintTitle() const;
    // Prints the grid onto printer; the number of pages.
    int PrintGrid(QPrinter& printer);

protected:
    // Builds the rows and columns of a screen with a column table: the header row and one fixed
    // column, nObjects rows, and the cells bound as each table row says.
    void FillFromColumnTable(std::span<const GridColumnDesc> table, int nObjects);
    // A screen that remembers its last sort shows it again: the column (0 when none, negative, is
    // remembered) as if its header were clicked, made the sort column first when it was descending,
    // so that the click toggles it to descending.
    void RestoreSort(int column, bool bAscending);
    void SetColumnWidthValueName(const QString& name) { m_strColumnWidthValue = name; }
    void SetHelpIdOffset(int offset) { m_nHelpIdOffset = offset; }
    CSettings& Settings() const { return m_settings; }
    IScreenHost* Host() const { return m_pHost; }
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void ShowKeyboardContextMenu();
    void PrintPreview();
    void PrintWithDialog(bool bDialog);

    CVelmorantDoc& m_doc;
    CSettings& m_settings;
    IScreenHost* m_pHost = nullptr;
    CVelmorantGridCtrl* m_pGrid = nullptr;
    int m_nDefaultColumnWidth = 10;
    QString m_strColumnWidthValue = QStringLiteral("DefaultColumnWidths");
    // The value the present grid's widths came from.
    QString m_strGridWidthValue;
    int m_nHelpIdOffset = 0;
};
