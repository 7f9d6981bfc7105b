// The fonts, colours and title a list view's HTML export and printout use; the body font, border
// colour and title also set the table printer's font, frame colour and title row.
#pragma once

#include "components/common/component_types.h"
#include "components/printing/text_font.h"

#include <baselib/TCString.h>

class TCTablePrinter;

class TTblExportsSettings
{
public:
    explicit TTblExportsSettings(TCTablePrinter* printer);

    /// Black; also the printer's font.
    const TTextFont& BodyFont() const { return bodyFont_; }
    void SetBodyFont(const TTextFont& font);
    /// Black; also the printer's frame colour.
    TColor BorderColor() const { return borderColor_; }
    void SetBorderColor(TColor color);
    /// Navy.
    TColor HeaderColor() const { return headerColor_; }
    void SetHeaderColor(TColor color) { headerColor_ = color; }
    /// White.
    TColor BodyColor() const { return bodyColor_; }
    void SetBodyColor(TColor color) { bodyColor_ = color; }
    /// White.
    const TTextFont& HeaderFont() const { return headerFont_; }
    void SetHeaderFont(const TTextFont& font) { headerFont_ = font; }
    /// Blue "Times New Roman" of size 16.
    const TTextFont& TitleFont() const { return titleFont_; }
    void SetTitleFont(const TTextFont& font) { titleFont_ = font; }
    /// The title; the printer prints its title row when it is not empty.
    const TCString& ExportTitle() const { return exportTitle_; }
    void SetExportTitle(const TCString& title);

private:
    TCTablePrinter* printer_;
    TTextFont bodyFont_;
    TColor borderColor_ = clBlack;
    TColor headerColor_ = clNavy;
    TColor bodyColor_ = clWhite;
    TTextFont headerFont_;
    TTextFont titleFont_;
    TCString exportTitle_;
};
