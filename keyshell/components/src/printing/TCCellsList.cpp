// The cells of the row being printed.
#include "components/printing/TCCellsList.h"

// Builds the row cell by cell and hands out plain pointers to cells the list itself owns; an index
// out of range gives null.
TCPrintedCell* TCCellsList::At(int i) const
{
    return i >= 0 && i < Count() ? cells_[static_cast<std::size_t>(i)].get() : nullptr;
}

TCPrintedCell* TCCellsList::AddCell(const QString& text, int alignment, double fraction, TColor color,
                                    const TTextFont& font)
{
    cells_.push_back(std::make_unique<TCPrintedCell>(text, alignment, fraction, color, font));
    return cells_.back().get();
}
