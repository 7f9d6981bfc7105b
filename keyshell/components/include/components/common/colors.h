// Colours between the system's form (0x00BBGGRR or a system colour) and QColor.
#pragma once

#include "components/common/component_types.h"

#include <QtGui/QColor>

/// The pale blue background of the rows of key-agreement objects (for key agreement and not for
/// signing) in the lists of certificates and keys.
inline constexpr TColor clKeyAgreementRow = 0xF8EADC;
/// The text of those rows: their background is the same pale blue in every style, so is the ink
/// that reads on it (a light style's text would vanish there).
inline constexpr TColor clKeyAgreementRowText = clBlack;

/// The QColor of a colour; a system colour is looked up in the application's palette.
QColor toQColor(TColor color);
/// The colour 0x00BBGGRR of a QColor (its alpha dropped).
TColor toTColor(const QColor& color);

/// The contrast of two colours as the accessibility guidelines measure it: 1 for the same
/// luminance, 21 for black on white.
double contrastRatio(const QColor& a, const QColor& b);
/// ink where it reads on paper (a contrast of at least 4.5); otherwise ink mixed with white on a
/// dark paper, with black on a light one, only so far that it reads, so its hue stays.
QColor readableInk(const QColor& ink, const QColor& paper);
