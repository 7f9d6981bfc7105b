// Colours between the system's form (0x00BBGGRR or a system colour) and QColor.
#pragma once

#include "components/component_types.h"

#include <QtGui/QColor>

/// The QColor of a colour; a system colour is looked up in the application's palette.
QColor toQColor(TColor color);
/// The colour 0x00BBGGRR of a QColor (its alpha dropped).
TColor toTColor(const QColor& color);
