// One cell of a printed table row.
#include "components/printing/TCPrintedCell.h"

TCPrintedCell::TCPrintedCell(const QString& text, int alignment, double fraction, TColor color,
                             const TTextFont& font)
    : text(text), alignment(alignment), color(color), fraction(fraction), font_(font)
{
}
