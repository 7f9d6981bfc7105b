// One cell of a printed table row.
#include "components/printing/TCPrintedCell.h"

TCPrintedCell::TCPrintedCell(const QString& text, int alignment, double fraction, TColor color,
                             const TTextFont& font)
    : text(QString(text).remove(QChar::Null)), alignment(alignment), color(color), fraction(fraction),
      font_(font)
{
    // A NUL is left out: printed, it would split the text around a gap.
}
