// Hints of controls: "short|long", the short part shown as the tool tip, the long one in a status
// line. A hint without "|" is both.
#pragma once

#include <QtCore/QString>

class QWidget;

/// The part before the first "|", or the whole hint.
QString shortHint(const QString& hint);
/// The part after the first "|", or the whole hint.
QString longHint(const QString& hint);
/// Shows the hint on the widget: the short part as its tool tip (as plain text), the long one as
/// its status tip.
void setHint(QWidget* widget, const QString& hint);
/// A tool tip that shows the text as it is: a text Qt would take for rich text (markup, images
/// loaded from files) comes back escaped.
QString plainToolTip(const QString& text);
