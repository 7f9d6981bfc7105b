// The cells of the table row being printed, owned by the list.
#pragma once

#include "components/printing/TCPrintedCell.h"

#include <memory>
#include <vector>

class TCCellsList
{
public:
    TCCellsList() = default;
    TCCellsList(const TCCellsList&) = delete;
    TCCellsList& operator=(const TCCellsList&) = delete;

    int Count() const { return static_cast<int>(cells_.size()); }
    /// Cell i; null out of range.
    TCPrintedCell* At(int i) const;
    /// Makes a cell and appends it; the list owns it.
    TCPrintedCell* AddCell(const QString& text, int alignment, double fraction, TColor color,
                           const TTextFont& font);
    /// Frees every cell.
    void FreeAll() { cells_.clear(); }

private:
    std::vector<std::unique_ptr<TCPrintedCell>> cells_;
};
