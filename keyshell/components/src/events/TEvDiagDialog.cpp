// The debug-settings dialog.
#include "components/events/TEvDiagDialog.h"

#include "components/common/sys_text.h"
#include "components/edits/TCFlagsBox.h"
#include "components/edits/TCheckBoxes.h"

#include <baselib/TCStringList.h>
#include <baselib/journal.h>

#include <QtGui/QScreen>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <cstdint>

namespace {

// Builds a dialog for choosing debug categories and diagnostic outputs. The two boxes hold the
// only state: the setters tick them and the getters read them back, with no copy kept here. The
// caller sets the mask and options before running the dialog and applies them afterwards.
// Rejecting does not restore the old ticks, so the dialog's result must be checked before the
// getters are trusted.
constexpr int kCategoryRows = 5;
constexpr int kFieldWidth = 300;
constexpr int kOutputsHeight = 72;

} // namespace

TEvDiagDialog::TEvDiagDialog(QWidget* owner)
    : QDialog(owner), categories_(new TCFlagsBox(this)), outputs_(new TCheckBoxes(this))
{
    setWindowTitle(toQString("Параметры вывода отладочной информации"));
    setObjectName(QStringLiteral("EvDiagDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(toQString("Категория:"), this);
    label->setBuddy(categories_);
    layout->addWidget(label);
    categories_->SetSortType(stData);
    categories_->SetRowsVisible(kCategoryRows);
    categories_->setMinimumWidth(kFieldWidth);
    // Without a descriptor list the category box simply stays empty.
    if (const TCStringList* descriptors = getDbgMaskDesctiptors()) {
        for (int i = 0; i < descriptors->count(); ++i) {
            const TCString* d = descriptors->at(i);
            // The descriptor's object pointer carries the category bit as a plain number and is
            // never dereferenced here.
            const auto bit = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(d->objectPtr()));
            categories_->AddItem(d->c_str(), bit, true);
        }
    }
    layout->addWidget(categories_);

    outputs_->setTitle(toQString("Вывод диагностики"));
    outputs_->setMinimumHeight(kOutputsHeight);
    outputs_->resize(kFieldWidth, kOutputsHeight);
    outputs_->SetStrings({toQString("На экран "), toQString("В файл журнала")});
    layout->addWidget(outputs_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* apply = buttons->addButton(toQString("Применить"), QDialogButtonBox::AcceptRole);
    apply->setDefault(true);
    buttons->addButton(toQString("Отменить"), QDialogButtonBox::RejectRole);
    // The button box only emits signals; without these connections neither button would close the
    // dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Ties the window to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

std::uint64_t TEvDiagDialog::Mask() const
{
    return categories_->GetChecked();
}

void TEvDiagDialog::SetMask(std::uint64_t mask)
{
    categories_->SetChecked(mask);
}

unsigned TEvDiagDialog::Options() const
{
    return outputs_->GetChecked();
}

void TEvDiagDialog::SetOptions(unsigned options)
{
    outputs_->SetChecked(options);
}

void TEvDiagDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (const QScreen* s = screen()) {
        // The frame rectangle includes the title bar, and move() also places the frame's corner,
        // so the two agree. A 400 by 300 frame on a 1920 by 1040 area at the origin goes to 760,
        // 370.
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}
