// The prefix editor of the OID dictionary.
#include "app/oids/TEditBaseOIDForm.h"

#include "oid_forms_impl.h"

#include <components/common/active_form.h>
#include <components/common/dialog_buttons.h>
#include <components/common/message_dlg.h>
#include <components/common/sys_text.h>
#include <components/edits/TCOIDEdit.h>

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

// Edits one OID prefix in a small modal dialog. editBaseOidDlg fills the field from its argument
// and runs the form, whose accept refuses to close while the field does not validate, so the
// caller's string is replaced only after a validated OK.
TEditBaseOIDForm::TEditBaseOIDForm(QWidget* parent)
    : QDialog(parent), oid_(new TCOIDEdit(this)), ok_(new QPushButton(toQString("OK"), this)),
      cancel_(new QPushButton(toQString("Отменить"), this))
{
    setObjectName(QStringLiteral("EditBaseOIDForm"));
    setWindowTitle(toQString("Базовый идентификатор"));
    oid_->setObjectName(QStringLiteral("oidedt1"));
    oidforms::setOidHistory(oid_);

    QHBoxLayout* buttons = okCancelRow(this, ok_, cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(oid_);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(360, layout->sizeHint().height());
}

void TEditBaseOIDForm::accept()
{
    if (!oid_->validate()) {
        messageDlg(this, toQString("Поле заполнено некорректно!"), QMessageBox::Critical);
        oid_->setFocus();
        // Returning without the base call keeps the dialog open, with the typed text still there
        // to correct.
        return;
    }
    QDialog::accept();
}

bool editBaseOidDlg(TCString& oid)
{
    TEditBaseOIDForm form(activeOrMainForm());
    form.OidEdit()->setTextValue(oid);
    // On cancel the caller's string stays as it was, and false tells openDictionary to give up.
    if (form.exec() != QDialog::Accepted) {
        return false;
    }
    oid = form.OidEdit()->getTextValue();
    return true;
}
