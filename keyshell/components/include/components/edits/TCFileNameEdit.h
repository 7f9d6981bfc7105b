// The file-name editor of the compound edit family: an edit with a browse button that opens the
// file-open dialog on the name typed and puts the chosen file's name in.
#pragma once

#include "components/edits/TCompoundEdit.h"

#include <baselib/TCString.h>

class QToolButton;

class TCFileNameEdit : public TCompoundEdit
{
    Q_OBJECT

public:
    explicit TCFileNameEdit(QWidget* owner = nullptr);

    bool UpdateEditRect(TRect& rect) override;

    /// The dialog's title, its filter ("description|patterns|..."), and the extension added to a
    /// name typed without one (system text).
    const TCString& DlgTitle() const { return dlgTitle_; }
    void SetDlgTitle(const TCString& title) { dlgTitle_ = title; }
    const TCString& DlgFilter() const { return dlgFilter_; }
    void SetDlgFilter(const TCString& filter) { dlgFilter_ = filter; }
    const TCString& DlgDefExt() const { return dlgDefExt_; }
    void SetDlgDefExt(const TCString& ext) { dlgDefExt_ = ext; }

    /// Runs the file-open dialog on the edit's text; accepted, the chosen name becomes the text.
    void BtnClick();
    QToolButton* Button() const { return button_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* button_;
    TCString dlgTitle_;
    TCString dlgFilter_;
    TCString dlgDefExt_;
};
