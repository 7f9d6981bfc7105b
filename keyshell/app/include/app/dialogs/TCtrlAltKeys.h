// The hidden keys of the password dialogs: Ctrl+Alt with a digit, seen by the form before any of
// its fields (a field would otherwise take the digit as typed text).
#pragma once

#include <QtCore/QObject>

#include <functional>

class QWidget;

class TCtrlAltKeys : public QObject
{
    Q_OBJECT
public:
    /// Watches the form and every child widget it has now; handler gets the digit (0 to 9) and
    /// answers whether it used the key.
    TCtrlAltKeys(QWidget* form, std::function<bool(int digit)> handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool(int)> handler_;
};
