// One cell of a printed table row: its text, alignment, colours, frame pen, share of the table
// width and font.
#pragma once

#include "components/common/component_types.h"
#include "components/printing/text_font.h"

#include <QtCore/QString>

/// "No colour": a cell frame without a colour of its own.
inline constexpr TColor clNone = 0x1FFFFFFF;

/// Alignment of a cell's text.
enum TCCellAlignment {
    caLeft = 0,
    caRight = 1,
    caCenter = 2,
};

class TCPrintedCell
{
public:
    /// A cell with the text, alignment (0 left, 1 right, 2 centre), share of the table width (0: an
    /// equal share), background colour and a copy of the font.
    TCPrintedCell(const QString& text, int alignment, double fraction, TColor color, const TTextFont& font);

    /// Copies the font into the cell.
    void SetFont(const TTextFont& font) { font_ = font; }
    const TTextFont& Font() const { return font_; }

    QString text;
    int alignment;
    TColor color;
    TColor frameColor = clNone;
    Qt::PenStyle penStyle = Qt::SolidLine;
    int penWidth = 1;
    double fraction;
    /// Device pixels, worked out per row; -1 until then.
    int width = -1;

private:
    TTextFont font_;
};
