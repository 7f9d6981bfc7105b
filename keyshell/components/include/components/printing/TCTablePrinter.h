// The table printer: prints a table page by page on its printer, with an optional page header and
// footer, a title on the first page and a table header on the first and, optionally, every further
// page. Its owner supplies the cells of each row through OnGetRow; the printer lays them out across
// the printable width, wraps their texts and breaks pages where a row no longer fits.
#pragma once

#include "components/common/component_types.h"
#include "components/printing/TCCellsList.h"
#include "components/printing/text_font.h"

#include <baselib/TCString.h>

#include <QtCore/QObject>

#include <functional>
#include <memory>

class QPainter;
class QPrinter;

/// The kinds of printed row, as OnGetRow is asked for them.
enum TCCellTypes {
    ctPageHeader = 0,
    ctTitle = 1,
    ctTableHeader = 2,
    ctBody = 3,
    ctPageFooter = 4,
};

/// Adds the cells of one row (AddCell): the printer, the row kind, the body row's number (-1 for
/// the other kinds); setting cancelPrint refuses the row (for a body row: the table is complete).
using TFGetRowEvent = std::function<void(QObject* sender, int cellType, int rowNumber, bool& cancelPrint)>;

class TCTablePrinter : public QObject
{
    Q_OBJECT

public:
    explicit TCTablePrinter(QObject* owner = nullptr);
    ~TCTablePrinter() override;

    // ---- layout (millimetres); margin setters do nothing while a job runs -----------------------
    int TopMargin() const { return topMargin_; }
    void SetTopMargin(int mm);
    int BottomMargin() const { return bottomMargin_; }
    void SetBottomMargin(int mm);
    int LeftMargin() const { return leftMargin_; }
    void SetLeftMargin(int mm);
    int RightMargin() const { return rightMargin_; }
    void SetRightMargin(int mm);
    /// Space inside a cell between frame and text.
    int HorSpace() const { return horSpace_; }
    void SetHorSpace(int mm) { horSpace_ = mm; }
    int VertSpace() const { return vertSpace_; }
    void SetVertSpace(int mm) { vertSpace_ = mm; }

    /// The print job's title.
    const TCString& Title() const { return title_; }
    void SetTitle(const TCString& title) { title_ = title; }
    bool PrintHeader() const { return printHeader_; }
    void SetPrintHeader(bool on) { printHeader_ = on; }
    bool PrintFooter() const { return printFooter_; }
    void SetPrintFooter(bool on) { printFooter_ = on; }
    bool PrintTitle() const { return printTitle_; }
    void SetPrintTitle(bool on) { printTitle_ = on; }
    bool PrintTableHeader() const { return printTableHeader_; }
    /// Switching it off also switches RepeatTableHeader off.
    void SetPrintTableHeader(bool on);
    bool RepeatTableHeader() const { return repeatTableHeader_; }
    void SetRepeatTableHeader(bool on) { repeatTableHeader_ = on; }
    /// Frame colour of table-header and body cells that have none of their own (clNone: none).
    TColor FrameColor() const { return frameColor_; }
    void SetFrameColor(TColor color) { frameColor_ = color; }
    /// The font of cells added through AddCell.
    const TTextFont& PrintFont() const { return printFont_; }
    void SetPrintFont(const TTextFont& font) { printFont_ = font; }

    /// The printer the table goes to (a PDF file when its output file is set).
    QPrinter* Printer() const { return printer_.get(); }
    /// A printer is installed, or the printer writes a PDF file.
    bool GetAvailable() const;
    /// A job of this printer runs.
    bool GetIsPrinting() const { return painter_ != nullptr; }
    int PageNumber() const { return pageNumber_; }
    /// The width rows are laid out in: the page's width between the margins, in device pixels
    /// (set by CalcPageRect).
    int TableWidth() const { return tableWidth_; }

    /// Appends a cell in PrintFont to the row being assembled; the caller may then change it.
    TCPrintedCell* AddCell(const QString& text, int alignment, double fraction, TColor color);
    const TCCellsList& Cells() const { return cells_; }

    /// Prints the whole table: nothing without a printer or while any table printer's job runs.
    void Print();

    // ---- the steps of printing --------------------------------------------------------------
    void BeginDoc();
    void EndDoc();
    void Abort();
    bool NewPage();
    bool PrintPageTitles();
    /// Frees the last row's cells and asks for the row; false when it is refused or nobody supplies
    /// rows.
    bool GetRow(int type, int row);
    /// Prints the assembled row; false when it does not fit on the page. A body row taller than
    /// the room of a page without body rows prints cut at the page's end instead.
    bool PrintRow(int type);
    /// Lays the row's cells out across the table (each cell's width: its share of the table, cells
    /// of share 0 an equal part of what the others leave; never wider than the table in all) and
    /// answers the row's height.
    int CalcRowHeight();
    int CalcCellHeight(TCPrintedCell* cell, int width);
    void PrintCell(TCPrintedCell* cell, int rowHeight);
    void CalcPageRect();
    int MeasureUnitToPixelsHorz(int mm) const;
    int MeasureUnitToPixelsVert(int mm) const;
    /// The paper's size in millimetres.
    double PhisicalWidth() const;
    double PhisicalHeight() const;

    TFGetRowEvent OnGetRow;
    TNotifyEvent OnBeginDoc;
    TNotifyEvent OnAbortDoc;
    TNotifyEvent OnNewPage;
    TNotifyEvent OnEndDoc;

private:
    // Gives each cell of the row its width in pixels; together they never exceed the table.
    void layOutCells();
    // The width a cell's text is drawn in: the cell less the space on either side.
    int textWidth(int cellWidth) const;
    // The height a later page leaves for body rows.
    int nextPageRoom() const;

    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
    TCCellsList cells_;
    TTextFont printFont_;
    TCString title_;
    int topMargin_ = 20;
    int bottomMargin_ = 20;
    int leftMargin_ = 25;
    int rightMargin_ = 20;
    int horSpace_ = 1;
    int vertSpace_ = 1;
    bool printHeader_ = false;
    bool printFooter_ = false;
    bool printTitle_ = false;
    bool printTableHeader_ = false;
    bool repeatTableHeader_ = false;
    TColor frameColor_ = clNone;

    // The run-time state of a job, in device pixels.
    int pageNumber_ = 0;
    int pageLeft_ = 0;
    int pageTop_ = 0;
    int pageRight_ = 0;
    int pageBottom_ = 0;
    int hs_ = 0;
    int vs_ = 0;
    int cursorX_ = 0;
    int cursorY_ = 0;
    int tableWidth_ = 0;
    int rowTop_ = 0;
    int bodyRowsOnPage_ = 0;
    // Height of the table header printed on this page (0 when none).
    int tableHeaderHeight_ = 0;
};
