/*
 * Red sits in the lowest byte: 0x00FF8000 splits into red 0x00, green 0x80 and blue 0xFF, and
 * packing reverses the shifts.
 */
#include "platform/ui/colorref.h"

namespace vm {

QColor ColorFromColorRef(COLORREF color)
{
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

COLORREF ColorRefFromColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return static_cast<COLORREF>(rgb.red()) | (static_cast<COLORREF>(rgb.green()) << 8) |
           (static_cast<COLORREF>(rgb.blue()) << 16);
}

} // namespace vm
