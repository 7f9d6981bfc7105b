// The file-name edit.
#include "components/edits/TCFileNameEdit.h"

#include "components/common/dialog_filters.h"
#include "components/common/sys_text.h"

#include <QtWidgets/QFileDialog>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

namespace {

// At a box width of 200 this leaves the text a right edge of 200 - 20 - 1 = 179.
constexpr int kButtonWidth = 20;

} // namespace

TCFileNameEdit::TCFileNameEdit(QWidget* owner)
    : TCompoundEdit(owner), button_(makeDropDownButton(kButtonWidth))
{
    button_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    connect(button_, &QToolButton::clicked, this, &TCFileNameEdit::BtnClick);
}

bool TCFileNameEdit::UpdateEditRect(TRect& rect)
{
    rect.Right = width() - button_->width() - 1;
    return true;
}

void TCFileNameEdit::BtnClick()
{
    QFileDialog dialog(this);
    // One dialog on every platform, the same one the tests answer.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(toQString(dlgTitle_));
    // AnyFile also accepts a name that does not exist yet, so the result need not be an existing
    // file.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!dlgFilter_.isEmpty()) {
        dialog.setNameFilters(toNameFilters(toQString(dlgFilter_)));
    }
    dialog.setDefaultSuffix(toQString(dlgDefExt_));
    const QString name = text().trimmed();
    // The dialog opens with the current name chosen; blanks around it are ignored.
    if (!name.isEmpty()) {
        dialog.selectFile(name);
    }
    // Cancelling leaves the text as it was.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        setText(dialog.selectedFiles().constFirst());
    }
}

// Both the button's place and the text's right edge depend on the new width, so both are set again
// after the base class has handled the resize.
void TCFileNameEdit::resizeEvent(QResizeEvent* event)
{
    TCompoundEdit::resizeEvent(event);
    placeDropDownButton(button_);
    SetEditRect();
}
