// The components' own message dialog: a modal box with an icon, a caption fitting its kind and the
// buttons asked for. (The viewer's message box, which every library message goes through, is
// another.)
#pragma once

#include <QtWidgets/QMessageBox>

/// Shows the text modally over parent and answers the button pressed (Escape or closing the box
/// answers its escape button). The caption follows the icon: "Ошибка", "Предупреждение",
/// "Информация" or "Подтверждение".
QMessageBox::StandardButton messageDlg(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                       QMessageBox::StandardButtons buttons = QMessageBox::Ok);
