// The password entry dialog: one masked field under the password policy, the keyboard layout in
// its hint.
#pragma once

#include <QtWidgets/QDialog>

#include <cstddef>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class TGetPasswordForm : public QDialog
{
    Q_OBJECT
public:
    /// bufferSize: the room of the buffer the password goes into (limits the field).
    explicit TGetPasswordForm(QWidget* owner, std::size_t bufferSize = 33);
    ~TGetPasswordForm() override;

    QLineEdit* PasswordEdit;
    QPushButton* Button1;
    QPushButton* Button2;
    QTimer* Timer1;

    /// On OK: the password as system text into out (size bytes); false when it holds characters
    /// outside code page 1251 (the user was told).
    bool takePassword(char* out, std::size_t size);

private:
    void PasswordEditChange();
    void Timer1Timer();
    void putDefaultPassword();
};

/// Asks for a password; 0 with it in password (size bytes, system text), non-zero when cancelled.
int getPasswordDlg(char* password, std::size_t size, const QString& title, QWidget* owner);
