// The forms' actions: made with an object name (what tests and stored settings find them by), a
// caption and a hint "short|long" in the system's text.
#pragma once

class QAction;
class QObject;

/// A new action of owner named name, captioned caption; a hint (when given) as in setActionHint.
QAction* newAction(QObject* owner, const char* name, const char* caption, const char* hint = nullptr);
/// Shows the hint "short|long" on the action: the short part as its tool tip, the long one as its
/// status tip (a hint without "|" is both).
void setActionHint(QAction* action, const char* hint);
/// A new separator action of owner (for the context menus of widgets).
QAction* newSeparator(QObject* owner);
