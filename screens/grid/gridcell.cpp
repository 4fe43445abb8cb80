/*
 * Works out what a grid cell shows and how it reacts to typing, without keeping any state. A cell
 * carries only its binding; the caller passes the resolved object index, and text and change state
 * are then read from the document. The background is chosen from that state, the settings and the
 * text already read. The yes/no and baud-rate functions turn a typed character into a new value or
 * text and leave storing it to the caller.
 */
#include "screens/grid/gridcell.h"

#include "model/velmorantdoc.h"

#include <QApplication>
#include <QPalette>
#include <limits>

namespace {

COLORREF RefFromColor(const QColor& c)
{
    return RGBRef(c.red(), c.green(), c.blue());
}

// Kind and field come from the binding, but its stored index is dropped for the resolved one, so
// text and change state are asked of the same object.
CObjSpec Resolved(const CObjSpec& spec, int objectIndex)
{
    return CObjSpec(spec.m_nKind, objectIndex, spec.m_nField);
}

} // namespace

void CVelmorantGridCell::SetBorder3D(bool bSunken)
{
    // The colours are copied from the palette now; after a palette change the cell keeps the old
    // ones until this is called again.
    const QPalette pal = QApplication::palette();
    const COLORREF dark = RefFromColor(pal.color(QPalette::Shadow));
    const COLORREF light = RefFromColor(pal.color(QPalette::Light));
    const COLORREF first = bSunken ? dark : light;
    const COLORREF second = bSunken ? light : dark;
    borderColors = {first, first, second, second};
}

QColor ColorFromRef(COLORREF ref)
{
    // Undoes RGBRef: 0x0080FF gives red 255, green 128, blue 0.
    return QColor(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF),
                  static_cast<int>((ref >> 16) & 0xFF));
}

QString ReadCellText(const CVelmorantDoc& doc, const CVelmorantGridCell& cell, int objectIndex)
{
    if (cell.object.m_nKind == 0)
        return cell.label;
    const CObjSpec object = Resolved(cell.object, objectIndex);
    if (cell.column.m_nKind != 0) {
        CObjSpec column = cell.column;
        // A trunk's field value serves as the index of the resource: if the field holds 12, the
        // column's kind and field are read at index 12. Other object kinds read index 0.
        column.m_nIndex = object.m_nKind == OBJ_TRUNK ? static_cast<int>(doc.GetTrunkFieldValue(object)) : 0;
        return doc.GetCellText(column);
    }
    return doc.GetCellText(object);
}

bool IsCellChanged(const CVelmorantDoc& doc, const CVelmorantGridCell& cell, int objectIndex)
{
    return cell.object.m_nKind != 0 && doc.IsFieldModified(Resolved(cell.object, objectIndex));
}

std::optional<QColor> CellBackground(const CVelmorantDoc& doc, const CSettings& settings,
                                     const CVelmorantGridCell& cell, int objectIndex, const QString& text)
{
    // Inspect cells skip the read-only and changed colours altogether; a mark with another text
    // falls through to the cell's own background.
    if (cell.cls == GridCellClass::Inspect) {
        const int field = cell.object.m_nField;
        if (field >= FLD_INSPECT_MARKS && field <= FLD_INSPECT_MARKS_LAST) {
            if (text == QLatin1String("Y"))
                return ColorFromRef(settings.InspectOn);
            if (text == QLatin1String("-"))
                return ColorFromRef(settings.InspectOff);
            if (text == QLatin1String("*"))
                return ColorFromRef(settings.InspectWait);
        } else if (field == FLD_INSPECT_TRUNK_A && cell.object.m_nKind == OBJ_TRUNK &&
                   doc.IsTrunkInMaintenance(objectIndex)) {
            return ColorFromRef(settings.InspectOff);
        }
    } else {
        if (cell.readOnly)
            return ColorFromRef(settings.ReadOnlyBackground);
        if (IsCellChanged(doc, cell, objectIndex))
            return ColorFromRef(settings.ChangedBackground);
    }
    if (cell.background)
        return ColorFromRef(*cell.background);
    return std::nullopt;
}

std::optional<bool> BoolCellKey(QChar ch, bool bCurrent)
{
    if (ch == QLatin1Char(' ') || ch == QLatin1Char('\r'))
        return !bCurrent;
    if (ch.isNull())
        return std::nullopt;
    if (QStringLiteral("-0nN").contains(ch))
        return false;
    if (QStringLiteral("+1yY").contains(ch))
        return true;
    return std::nullopt;
}

std::optional<bool> BoolCellText(const QString& text)
{
    if (text.isEmpty())
        return false;
    if (text.size() != 1)
        return std::nullopt;
    const QChar ch = text.at(0);
    // Space and Enter would toggle in BoolCellKey, and a toggle needs the current value, which is
    // not known here. With them excluded, the false passed below cannot affect the result.
    if (ch == QLatin1Char(' ') || ch == QLatin1Char('\r'))
        return std::nullopt;
    return BoolCellKey(ch, false);
}

bool BoolCellValue(const QString& documentText)
{
    // Expects the document's number, not the shown letter: "Y" has no digits and would count as 0.
    return ParseDecimalInt(documentText) != 0;
}

QString BoolCellShown(bool bValue)
{
    return bValue ? QStringLiteral("Y") : QStringLiteral("-");
}

std::optional<QString> BaudCellKey(QChar ch, const QString& text)
{
    // Space steps 2, 1, 0, 2 and "-" steps 0, 1, 2, 0. Index 3 is reached only by "2"; from there
    // Space gives 2 and "-" gives 0. From -1, "-" gives 0 while Space gives -2, which the range
    // check rejects.
    const int index = BaudRateFromText(text);
    int next = 0;
    switch (ch.unicode()) {
    case ' ':
    case '+':
        next = index == 0 ? 2 : index - 1;
        break;
    case '-':
        next = index >= 2 ? 0 : index + 1;
        break;
    case '2':
        next = 3;
        break;
    case '3':
        next = 1;
        break;
    case '7':
        next = 0;
        break;
    case '9':
        next = 2;
        break;
    default:
        return std::nullopt;
    }
    // A cell that named no rate would step to an index without one: leave it alone.
    if (next < 0 || next > 3)
        return std::nullopt;
    return BaudRateText(next);
}

std::int64_t ParseDecimalInt(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Below this bound, value * 10 + 9 still fits into 64 bits. Once the value reaches it, further
    // digits are dropped: nineteen nines give eighteen. The negation at the end cannot overflow
    // either.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / 10 - 9;
    std::int64_t value = 0;
    // isDigit also accepts the digits of other scripts, for which subtracting '0' gives no digit
    // value; the test against 128 stops at them.
    for (; i < n && text.at(i).isDigit() && text.at(i).unicode() < 128; ++i) {
        if (value < kMax)
            value = value * 10 + (text.at(i).unicode() - '0');
    }
    return negative ? -value : value;
}
