// The keyboard layout the service library reports, taken from the X display's current XKB group.
#pragma once

#include <QtCore/QString>

/// Gives the service library the current layout of the X display the viewer runs on (its XKB
/// group, by the name its layout gives itself: US English 409, Russian 419, Ukrainian 422, any
/// other unknown) with its Caps Lock state. On another window system (offscreen too) the layout
/// is unknown.
void installKeyboardLayoutProvider();
/// The layout number of an XKB group's name: "English (US)" 409, "Russian" 419, "Ukrainian" 422,
/// each with its variants ("Russian (phonetic)"); 0 for any other name.
int keyboardLayoutOfGroupName(const QString& name);
