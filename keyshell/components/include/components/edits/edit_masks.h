// Edit masks of the masked edits ("mask;keep literals;blank", mask characters L l A a C c 0 9 # for
// letters, letters or digits, any characters, digits and signs, required in upper case and optional
// in lower case; > < <> for case; \ before a literal; _ for a blank) as Qt input masks.
#pragma once

#include <QtCore/QString>

/// The Qt input mask of an edit mask; empty for an empty mask. The blank character (default "_")
/// follows after ";"; the field that keeps literals has no counterpart (Qt's text always holds
/// them).
QString toInputMask(const QString& editMask);
