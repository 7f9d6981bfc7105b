// The components' message dialog over QMessageBox.
#include "components/common/message_dlg.h"

#include "components/common/sys_text.h"

namespace {

// Shows a modal message box whose caption follows from its icon, and returns the button that
// closed it. Icons other than the three named get the information caption.
QString captionOf(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Critical:
        return toQString("Ошибка");
    case QMessageBox::Warning:
        return toQString("Предупреждение");
    case QMessageBox::Question:
        return toQString("Подтверждение");
    default:
        return toQString("Информация");
    }
}

} // namespace

QMessageBox::StandardButton messageDlg(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                       QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, captionOf(icon), text, buttons, parent);
    box.setObjectName(QStringLiteral("MessageDlg"));
    // Text that contains markup, such as a name in angle brackets, is shown as written instead of
    // being interpreted.
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
