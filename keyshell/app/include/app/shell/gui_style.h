// The viewer's look: Qt's Fusion style under one of the program's named palettes ("Light Ex" among
// them), stored per program in the user's registry ("Software\Velmar\<program>.GUIStyle") and
// applied to every open form.
#pragma once

#include <components/common/component_types.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

class QWidget;

/// The named styles, in registration order.
QStringList guiStyleNames();
/// The active style's name; empty before any named style was applied.
QString activeGuiStyle();
/// The program's file name without folder and extension.
QString guiStyleProgramName();
/// The registry place of the program's style: "Software\Velmar\<program>.GUIStyle".
QString guiStylePlace(const QString& program);

/// loadGuiStyle for this program.
void initGuiStyle(const QString& defaultStyle);
/// Reads the program's stored style (defaultStyle when none) and applies and stores it when it is
/// not empty.
void loadGuiStyle(const QString& defaultStyle, const QString& program);
/// Switches to the named style (an unknown name: an error box, the current style stays, false);
/// stores it when save; then gives every HTML view of the open forms the style's info
/// background.
bool applyGuiStyle(const QString& style, bool save);
/// Stores the active style's name for this program, when a style is active.
void saveGuiStyle();
/// The active style's value of a system colour (a plain colour is answered as it is).
TColor styleColor(TColor colour);
/// When control is an HTML view: its background and text become the style's info background and
/// info text; true. False for any other control.
bool applyStyleBackground(QWidget* control);
/// Back to the toolkit's own palette with no named style active.
void resetGuiStyle();
