// The settings keep colours as Windows colour values (0x00BBGGRR); the widgets paint with QColor.
#pragma once

#include "platform/settings.h"

#include <QColor>

namespace vm {

// The top byte of a colour value is ignored; the colour is opaque.
QColor ColorFromColorRef(COLORREF color);
// The colour's red, green and blue as 0x00BBGGRR (its alpha is dropped).
COLORREF ColorRefFromColor(const QColor& color);

} // namespace vm
