// The keyboard of the X display the tests run on, set as a user sets theirs: its layouts, and the
// group and Caps Lock locked as the user's keys lock them.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kstest {

/// While it lives, the keyboard of the application's X display has the layouts given (as
/// setxkbmap takes them: "us,ru,ua"); lock() then switches its group and Caps Lock. The display's
/// layouts come back at the end, in group 1 with Caps Lock off. On another platform it does
/// nothing and available() is false; on X, a setxkbmap that is missing or fails the test.
class DisplayKeyboard
{
public:
    explicit DisplayKeyboard(const QString& layouts);
    ~DisplayKeyboard();
    DisplayKeyboard(const DisplayKeyboard&) = delete;
    DisplayKeyboard& operator=(const DisplayKeyboard&) = delete;

    /// Whether the application runs on an X display whose layouts were set.
    bool available() const { return available_; }
    /// Locks the group (0 for the first layout) and Caps Lock; true once the display reports that
    /// state.
    bool lock(int group, bool capsLock);

private:
    bool setxkbmap(const QStringList& args);

    QString tool_;
    QStringList restore_;
    bool available_ = false;
};

} // namespace kstest
