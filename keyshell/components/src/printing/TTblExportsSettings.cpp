// The fonts, colours and title of a list view's export and printout.
#include "components/printing/TTblExportsSettings.h"

#include "components/printing/TCTablePrinter.h"

namespace {

// Keeps the looks of an export and passes on to the table printer those the printout shares, so
// such a setter has to update both its own field and the printer.
constexpr int kTitlePointSize = 16;

} // namespace

TTblExportsSettings::TTblExportsSettings(TCTablePrinter* printer) : printer_(printer)
{
    bodyFont_.color = clBlack;
    headerFont_.color = clWhite;
    titleFont_.font.setFamily(QStringLiteral("Times New Roman"));
    titleFont_.font.setPointSize(kTitlePointSize);
    titleFont_.color = clBlue;
    // The setters have not run yet, so the printer gets its starting font and frame colour here.
    printer_->SetPrintFont(bodyFont_);
    printer_->SetFrameColor(borderColor_);
}

void TTblExportsSettings::SetBodyFont(const TTextFont& font)
{
    bodyFont_ = font;
    printer_->SetPrintFont(font);
}

void TTblExportsSettings::SetBorderColor(TColor color)
{
    borderColor_ = color;
    printer_->SetFrameColor(color);
}

void TTblExportsSettings::SetExportTitle(const TCString& title)
{
    exportTitle_ = title;
    printer_->SetPrintTitle(!title.isEmpty());
}
