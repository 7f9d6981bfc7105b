// Colours between the system's form (0x00BBGGRR or a system colour) and QColor.
#pragma once

#include "components/common/component_types.h"

#include <QtGui/QColor>

/// The pale blue background of the rows of key-agreement objects (for key agreement and not for
/// signing) in the lists of certificates and keys.
inline constexpr TColor clKeyAgreementRow = 0xF8EADC;

/// The QColor of a colour; a system colour is looked up in the application's palette.
QColor toQColor(TColor color);
/// The colour 0x00BBGGRR of a QColor (its alpha dropped).
TColor toTColor(const QColor& color);
