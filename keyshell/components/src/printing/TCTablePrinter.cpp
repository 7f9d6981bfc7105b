// The table printer.
#include "components/printing/TCTablePrinter.h"

#include "components/common/colors.h"
#include "components/common/sys_text.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>

#include <algorithm>
#include <cmath>

namespace {

// Resolution assumed when the printer tells none.
constexpr int kDefaultDpi = 300;
constexpr double kMmPerInch = 25.4;

// One job at a time in the process, as with the one system printer.
bool jobRunning = false;

int qtAlignment(int alignment)
{
    switch (alignment) {
    case caRight:
        return Qt::AlignRight;
    case caCenter:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

} // namespace

TCTablePrinter::TCTablePrinter(QObject* owner)
    : QObject(owner), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
}

TCTablePrinter::~TCTablePrinter()
{
    if (painter_ != nullptr) {
        Abort();
    }
}

void TCTablePrinter::SetTopMargin(int mm)
{
    if (!GetIsPrinting()) {
        topMargin_ = mm;
    }
}

void TCTablePrinter::SetBottomMargin(int mm)
{
    if (!GetIsPrinting()) {
        bottomMargin_ = mm;
    }
}

void TCTablePrinter::SetLeftMargin(int mm)
{
    if (!GetIsPrinting()) {
        leftMargin_ = mm;
    }
}

void TCTablePrinter::SetRightMargin(int mm)
{
    if (!GetIsPrinting()) {
        rightMargin_ = mm;
    }
}

void TCTablePrinter::SetPrintTableHeader(bool on)
{
    printTableHeader_ = on;
    if (!on) {
        repeatTableHeader_ = false;
    }
}

bool TCTablePrinter::GetAvailable() const
{
    return printer_->outputFormat() == QPrinter::PdfFormat ||
           !QPrinterInfo::availablePrinterNames().isEmpty();
}

TCPrintedCell* TCTablePrinter::AddCell(const QString& text, int alignment, double fraction, TColor color)
{
    return cells_.AddCell(text, alignment, fraction, color, printFont_);
}

void TCTablePrinter::Print()
{
    if (!GetAvailable() || jobRunning) {
        return;
    }
    pageNumber_ = 0;
    int row = 0;
    printer_->setDocName(toQString(title_));
    BeginDoc();
    if (!GetIsPrinting()) {
        return;
    }
    // Each page either prints a body row (a row too tall for an empty page prints cut) or ends the
    // job, so the job always ends once the supplier refuses a row.
    while (NewPage()) {
        bool nextPage = false;
        while (!nextPage) {
            if (!GetRow(ctBody, row)) {
                EndDoc();
                return;
            }
            if (PrintRow(ctBody)) {
                ++row;
            } else {
                nextPage = true;
            }
        }
    }
    EndDoc();
}

void TCTablePrinter::BeginDoc()
{
    if (OnBeginDoc) {
        OnBeginDoc(this);
    }
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(printer_.get())) {
        return;
    }
    painter->setFont(printFont_.font);
    painter_ = std::move(painter);
    jobRunning = true;
}

void TCTablePrinter::EndDoc()
{
    if (OnEndDoc) {
        OnEndDoc(this);
    }
    if (painter_ != nullptr) {
        painter_->end();
        painter_.reset();
        jobRunning = false;
    }
    cells_.FreeAll();
}

void TCTablePrinter::Abort()
{
    if (OnAbortDoc) {
        OnAbortDoc(this);
    }
    if (painter_ != nullptr) {
        printer_->abort();
        painter_->end();
        painter_.reset();
        jobRunning = false;
    }
    cells_.FreeAll();
}

bool TCTablePrinter::NewPage()
{
    ++pageNumber_;
    if (OnNewPage) {
        OnNewPage(this);
    }
    CalcPageRect();
    if (pageNumber_ > 1 && !printer_->newPage()) {
        return false;
    }
    bodyRowsOnPage_ = 0;
    tableHeaderHeight_ = 0;
    return PrintPageTitles();
}

bool TCTablePrinter::PrintPageTitles()
{
    if (printHeader_ && !(GetRow(ctPageHeader, -1) && PrintRow(ctPageHeader))) {
        return false;
    }
    if (printFooter_ && !(GetRow(ctPageFooter, -1) && PrintRow(ctPageFooter))) {
        return false;
    }
    if (pageNumber_ == 1) {
        if (printTitle_ && !(GetRow(ctTitle, -1) && PrintRow(ctTitle))) {
            return false;
        }
        if (printTableHeader_ && !(GetRow(ctTableHeader, -1) && PrintRow(ctTableHeader))) {
            return false;
        }
    } else if (repeatTableHeader_ && !(GetRow(ctTableHeader, -1) && PrintRow(ctTableHeader))) {
        return false;
    }
    return true;
}

bool TCTablePrinter::GetRow(int type, int row)
{
    cells_.FreeAll();
    if (!OnGetRow) {
        return false;
    }
    bool cancel = false;
    OnGetRow(this, type, row, cancel);
    return !cancel;
}

bool TCTablePrinter::PrintRow(int type)
{
    if (cells_.Count() == 0 || painter_ == nullptr) {
        return true;
    }
    const int h = CalcRowHeight();
    bool cut = false;
    if (type == ctPageHeader) {
        rowTop_ = pageTop_ - h;
    } else if (type == ctPageFooter) {
        rowTop_ = pageBottom_;
    } else {
        rowTop_ = cursorY_;
        cursorY_ += h;
        if (cursorY_ > pageBottom_) {
            // The first body row of a page that does not fit moves on when the next page has more
            // room for it (page 1 loses the title's room, and the table header's unless it is
            // repeated). Where no page has more room, it never fits: it is printed cut at the
            // page's end rather than asked for on page after page.
            if (type != ctBody || bodyRowsOnPage_ > 0 || pageBottom_ - rowTop_ < nextPageRoom()) {
                return false;
            }
            cut = true;
            cursorY_ = pageBottom_;
        }
    }
    if (type == ctTableHeader) {
        tableHeaderHeight_ = h;
    }
    if (cut) {
        painter_->save();
        painter_->setClipRect(QRect(pageLeft_, rowTop_, tableWidth_, pageBottom_ - rowTop_));
    }
    cursorX_ = pageLeft_;
    for (int i = 0; i < cells_.Count(); ++i) {
        TCPrintedCell* cell = cells_.At(i);
        if ((type == ctTableHeader || type == ctBody) && cell->frameColor == clNone) {
            cell->frameColor = frameColor_;
        }
        if (cell->width > 0) {
            PrintCell(cell, h);
        }
        cursorX_ += cell->width;
    }
    if (cut) {
        painter_->restore();
    }
    if (type == ctBody) {
        ++bodyRowsOnPage_;
    }
    return true;
}

int TCTablePrinter::nextPageRoom() const
{
    // Later pages carry no title, and the table header only when it is repeated.
    return pageBottom_ - pageTop_ - (repeatTableHeader_ ? tableHeaderHeight_ : 0);
}

void TCTablePrinter::layOutCells()
{
    const int n = cells_.Count();
    // Cells with a share split what the table leaves after two spaces a cell, rounded where the
    // shares add up (so rounding adds no pixel); cells of share 0 split what those leave equally
    // (the whole table when no cell has a share). A row never grows past the table: shares adding
    // up to more than the whole lose the excess at the right.
    const int room = tableWidth_ - n * 2 * hs_;
    double shares = 0;
    int zeros = 0;
    int taken = 0;
    for (int i = 0; i < n; ++i) {
        TCPrintedCell* cell = cells_.At(i);
        if (cell->fraction <= 0) {
            ++zeros;
            continue;
        }
        const long before = std::lround(shares * room);
        shares += cell->fraction;
        cell->width = static_cast<int>(std::lround(shares * room) - before) + 2 * hs_;
        taken += cell->width;
    }
    const int left = std::max(0, tableWidth_ - taken);
    int x = 0;
    for (int i = 0; i < n; ++i) {
        TCPrintedCell* cell = cells_.At(i);
        if (cell->fraction <= 0) {
            cell->width = left / zeros;
        }
        cell->width = std::clamp(cell->width, 0, std::max(0, tableWidth_ - x));
        x += cell->width;
    }
}

int TCTablePrinter::CalcRowHeight()
{
    const int n = cells_.Count();
    if (n == 0) {
        return 0;
    }
    layOutCells();
    int highest = 0;
    for (int i = 0; i < n; ++i) {
        TCPrintedCell* cell = cells_.At(i);
        highest = std::max(highest, CalcCellHeight(cell, cell->width));
    }
    return highest + 2 * vs_;
}

int TCTablePrinter::CalcCellHeight(TCPrintedCell* cell, int width)
{
    // Measured in the width the text is drawn in (the cell less the spaces on either side), so a
    // wrapped text is never taller than the room it gets.
    const QFontMetrics metrics(cell->Font().font, printer_.get());
    const QRect room(0, 0, textWidth(width), 1);
    return metrics.boundingRect(room, Qt::TextWordWrap | qtAlignment(cell->alignment), cell->text).height();
}

void TCTablePrinter::PrintCell(TCPrintedCell* cell, int rowHeight)
{
    // The frame spans the cell's own width, so the row's frames end where the table ends; the
    // text keeps the horizontal space from the frame on both sides.
    const QRect textRect(cursorX_ + hs_, rowTop_ + vs_, textWidth(cell->width), rowHeight - 2 * vs_);
    const QRect frameRect(cursorX_, rowTop_, cell->width, rowHeight);
    const QColor background = toQColor(cell->color);
    QPen pen(cell->frameColor == clNone ? background : toQColor(cell->frameColor));
    pen.setStyle(cell->penStyle);
    pen.setWidth(cell->penWidth);
    painter_->setPen(pen);
    painter_->setBrush(background);
    painter_->drawRect(frameRect);
    painter_->setFont(cell->Font().font);
    painter_->setPen(toQColor(cell->Font().color));
    painter_->drawText(textRect, Qt::TextWordWrap | Qt::AlignTop | qtAlignment(cell->alignment), cell->text);
}

int TCTablePrinter::textWidth(int cellWidth) const
{
    return std::max(1, cellWidth - 2 * hs_);
}

void TCTablePrinter::CalcPageRect()
{
    const QRectF paper = printer_->paperRect(QPrinter::Millimeter);
    const QRectF page = printer_->pageRect(QPrinter::Millimeter);
    const double offX = (paper.width() - page.width()) / 2;
    const double offY = (paper.height() - page.height()) / 2;
    const int left = static_cast<int>(std::lround(leftMargin_ - offX));
    const int right = static_cast<int>(std::lround(rightMargin_ - offX));
    const int top = static_cast<int>(std::lround(topMargin_ - offY));
    const int bottom = static_cast<int>(std::lround(bottomMargin_ - offY));
    pageLeft_ = MeasureUnitToPixelsHorz(left);
    pageRight_ = printer_->width() - MeasureUnitToPixelsHorz(right);
    pageTop_ = MeasureUnitToPixelsVert(top);
    pageBottom_ = printer_->height() - MeasureUnitToPixelsVert(bottom);
    hs_ = MeasureUnitToPixelsHorz(horSpace_);
    vs_ = MeasureUnitToPixelsVert(vertSpace_);
    cursorX_ = pageLeft_;
    cursorY_ = pageTop_;
    tableWidth_ = pageRight_ - pageLeft_;
}

int TCTablePrinter::MeasureUnitToPixelsHorz(int mm) const
{
    const int dpi = printer_->logicalDpiX() > 0 ? printer_->logicalDpiX() : kDefaultDpi;
    return static_cast<int>(std::lround(dpi * mm / kMmPerInch));
}

int TCTablePrinter::MeasureUnitToPixelsVert(int mm) const
{
    const int dpi = printer_->logicalDpiY() > 0 ? printer_->logicalDpiY() : kDefaultDpi;
    return static_cast<int>(std::lround(dpi * mm / kMmPerInch));
}

double TCTablePrinter::PhisicalWidth() const
{
    return printer_->paperRect(QPrinter::Millimeter).width();
}

double TCTablePrinter::PhisicalHeight() const
{
    return printer_->paperRect(QPrinter::Millimeter).height();
}
