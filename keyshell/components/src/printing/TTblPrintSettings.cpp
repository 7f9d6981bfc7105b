// The print layout of a list view, kept in its table printer.
#include "components/printing/TTblPrintSettings.h"

#include "components/printing/TCTablePrinter.h"

// Forwards every getter and setter to the table printer and keeps no copy, so a change made on the
// printer directly shows here too.
int TTblPrintSettings::TopMargin() const
{
    return printer_->TopMargin();
}

void TTblPrintSettings::SetTopMargin(int mm)
{
    // Has no effect while a job is printing, as with the other three margins.
    printer_->SetTopMargin(mm);
}

int TTblPrintSettings::BottomMargin() const
{
    return printer_->BottomMargin();
}

void TTblPrintSettings::SetBottomMargin(int mm)
{
    printer_->SetBottomMargin(mm);
}

int TTblPrintSettings::LeftMargin() const
{
    return printer_->LeftMargin();
}

void TTblPrintSettings::SetLeftMargin(int mm)
{
    printer_->SetLeftMargin(mm);
}

int TTblPrintSettings::RightMargin() const
{
    return printer_->RightMargin();
}

void TTblPrintSettings::SetRightMargin(int mm)
{
    printer_->SetRightMargin(mm);
}

int TTblPrintSettings::HorSpace() const
{
    return printer_->HorSpace();
}

void TTblPrintSettings::SetHorSpace(int mm)
{
    // In millimetres, turned into pixels as each page starts: at 300 dpi, 5 mm give 59 pixels on
    // either side, so text wraps 118 pixels narrower than its cell.
    printer_->SetHorSpace(mm);
}

int TTblPrintSettings::VertSpace() const
{
    return printer_->VertSpace();
}

void TTblPrintSettings::SetVertSpace(int mm)
{
    printer_->SetVertSpace(mm);
}

TCString TTblPrintSettings::JobTitle() const
{
    return printer_->Title();
}

void TTblPrintSettings::SetJobTitle(const TCString& title)
{
    printer_->SetTitle(title);
}

bool TTblPrintSettings::PrintHeader() const
{
    return printer_->PrintHeader();
}

void TTblPrintSettings::SetPrintHeader(bool on)
{
    printer_->SetPrintHeader(on);
}

bool TTblPrintSettings::PrintFooter() const
{
    return printer_->PrintFooter();
}

void TTblPrintSettings::SetPrintFooter(bool on)
{
    printer_->SetPrintFooter(on);
}

bool TTblPrintSettings::RepeatTableHeader() const
{
    return printer_->RepeatTableHeader();
}

void TTblPrintSettings::SetRepeatTableHeader(bool on)
{
    // Counts from page 2 on; the first page goes by PrintTableHeader alone.
    printer_->SetRepeatTableHeader(on);
}

bool TTblPrintSettings::PrintTitle() const
{
    return printer_->PrintTitle();
}

void TTblPrintSettings::SetPrintTitle(bool on)
{
    printer_->SetPrintTitle(on);
}

bool TTblPrintSettings::PrintTableHeader() const
{
    return printer_->PrintTableHeader();
}

void TTblPrintSettings::SetPrintTableHeader(bool on)
{
    // Turning the header off also clears its repeating, and turning it on again does not bring
    // that back.
    printer_->SetPrintTableHeader(on);
}
