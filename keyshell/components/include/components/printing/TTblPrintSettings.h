// The print layout of a list view: every setting is the table printer's own, read and written
// there.
#pragma once

#include <baselib/TCString.h>

class TCTablePrinter;

class TTblPrintSettings
{
public:
    explicit TTblPrintSettings(TCTablePrinter* printer) : printer_(printer) {}

    int TopMargin() const;
    void SetTopMargin(int mm);
    int BottomMargin() const;
    void SetBottomMargin(int mm);
    int LeftMargin() const;
    void SetLeftMargin(int mm);
    int RightMargin() const;
    void SetRightMargin(int mm);
    int HorSpace() const;
    void SetHorSpace(int mm);
    int VertSpace() const;
    void SetVertSpace(int mm);
    /// The printer's job title.
    TCString JobTitle() const;
    void SetJobTitle(const TCString& title);
    bool PrintHeader() const;
    void SetPrintHeader(bool on);
    bool PrintFooter() const;
    void SetPrintFooter(bool on);
    bool RepeatTableHeader() const;
    void SetRepeatTableHeader(bool on);
    bool PrintTitle() const;
    void SetPrintTitle(bool on);
    bool PrintTableHeader() const;
    void SetPrintTableHeader(bool on);

private:
    TCTablePrinter* printer_;
};
