// The confirming buttons of a dialog: OK and cancel in a row at the dialog's bottom right.
#pragma once

class QDialog;
class QHBoxLayout;
class QPushButton;

/// Makes ok the dialog's default button, has ok accept the dialog and cancel reject it, and answers
/// a new row holding ok and then cancel at its right end, for the caller's layout to take.
QHBoxLayout* okCancelRow(QDialog* dialog, QPushButton* ok, QPushButton* cancel);
