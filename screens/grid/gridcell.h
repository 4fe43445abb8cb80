// The cells of the grid screens: each one is bound to one field of one setup object and holds no
// text of its own (the text comes from the document whenever it is shown), the key rules of the
// yes/no and baud-rate cells, the cell colours and the sort compare functions of the column tables.
#pragma once

#include "model/objspec.h"
#include "platform/settings.h"

#include <QColor>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class CVelmorantDoc;

// Border flags of a cell.
enum GridBorder : std::uint32_t
{
    GCB_LEFT = 1,
    GCB_RIGHT = 2,
    GCB_TOP = 4,
    GCB_BOTTOM = 8,
};

// What kind of cell a column is made of.
enum class GridCellClass : std::uint8_t
{
    Default,  // CVelmorantGridCell: text edited in place
    Bool,     // CBoolGridCell: "Y" or "-", set by keys
    BaudRate, // CBaudRateGridCell: the four rates, stepped by keys
    Inspect,  // CInspectGridCell: request marks coloured by their state
};

// One cell of the dense cell vector: its binding, its borders and its editing rules. No text.
struct CVelmorantGridCell
{
    CObjSpec object{0, 0, FLD_OBJECT};
    // Selects what of a referenced resource the cell shows; kind 0 = none.
    CObjSpec column{0, 0, FLD_OBJECT};
    std::uint32_t borders = 0;
    // Left, top, right, bottom.
    std::array<COLORREF, 4> borderColors{};
    GridCellClass cls = GridCellClass::Default;
    bool readOnly = false;
    bool upperCase = true;
    bool numeric = false;
    bool hexadecimal = false;
    // The in-place editor's maximum length; 0 = none.
    std::uint32_t textLimit = 0;
    // The fixed text of a cell bound to no object (the labels of a form-like screen).
    QString label;
    // A background of the cell's own instead of the grid's; the state colours still come first.
    std::optional<COLORREF> background;
    // The text is centred instead of left-aligned.
    bool centred = false;

    // Sunken gives left and top the dark shadow and right and bottom the highlight; raised the reverse.
    void SetBorder3D(bool bSunken);
};

// COLORREF keeps red in the low byte.
constexpr COLORREF RGBRef(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
QColor ColorFromRef(COLORREF ref);

// The text of a cell as the document gives it: through the column address when it has a kind (a
// trunk's field names the resource whose text is shown), else the object address. objectIndex is
// the object index after the view resolved it.
QString ReadCellText(const CVelmorantDoc& doc, const CVelmorantGridCell& cell, int objectIndex);

// Whether the field the cell shows holds an unsent change.
bool IsCellChanged(const CVelmorantDoc& doc, const CVelmorantGridCell& cell, int objectIndex);

// The background of a non-fixed cell, or nothing for its own (the grid's) colour: read-only before
// changed; inspection marks by their state.
std::optional<QColor> CellBackground(const CVelmorantDoc& doc, const CSettings& settings,
                                     const CVelmorantGridCell& cell, int objectIndex, const QString& text);

// --- Yes/no cells ---

// The value a typed character gives a yes/no cell showing bCurrent: "-0nN" false, "+1yY" true,
// Space or Enter toggles; nothing for any other character.
std::optional<bool> BoolCellKey(QChar ch, bool bCurrent);
// The value an entered text gives: empty false, one character by the key sets; else nothing.
std::optional<bool> BoolCellText(const QString& text);
// The value of the document's text: a decimal integer other than 0.
bool BoolCellValue(const QString& documentText);
// What a yes/no cell shows.
QString BoolCellShown(bool bValue);

// --- Baud-rate cells ---

// The text a typed character gives a baud-rate cell showing text: Space or "+" the previous of the
// rates 0-2 (0 wraps to 2), "-" the next (2 and above wrap to 0), "2", "3", "7" and "9" a rate by
// its leading digit; nothing for any other character. A text that names no rate starts at -1.
std::optional<QString> BaudCellKey(QChar ch, const QString& text);

// --- Sorting ---

// What a compare function sees of a cell.
struct GridSortKey
{
    QString text;
    int objectIndex = 0;
};
// Sort data d is -1 ascending, +1 descending; the grid orders a before b when the result is below 0
// ascending, above 0 descending.
using GridCompareFunc = int (*)(const GridSortKey& a, const GridSortKey& b, int d);

// A decimal integer with leading blanks and a sign; no digits gives 0; saturates instead of wrapping.
std::int64_t ParseDecimalInt(const QString& text);
