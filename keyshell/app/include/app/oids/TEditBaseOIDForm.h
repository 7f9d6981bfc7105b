// The prefix editor of the OID dictionary, "Базовый идентификатор": one object-identifier edit
// sharing its history with the object editor's, "OK" and "Отменить".
#pragma once

#include <baselib/TCString.h>

#include <QtWidgets/QDialog>

class QPushButton;
class TCOIDEdit;

class TEditBaseOIDForm : public QDialog
{
    Q_OBJECT

public:
    explicit TEditBaseOIDForm(QWidget* parent = nullptr);

    TCOIDEdit* OidEdit() const { return oid_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    /// Closes with OK only when the edit holds a valid OID; otherwise the error "Поле заполнено
    /// некорректно!" and the edit takes the focus.
    void accept() override;

private:
    TCOIDEdit* oid_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

/// Runs the prefix editor over the active window with oid (in/out); on OK oid receives the new
/// identifier (trimmed) and the answer is true.
bool editBaseOidDlg(TCString& oid);
