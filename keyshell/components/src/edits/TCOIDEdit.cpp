// The object-identifier edit.
#include "components/edits/TCOIDEdit.h"

#include <QtGui/QKeyEvent>

TCOIDEdit::TCOIDEdit(QWidget* owner) : TCompoundHistoryEdit(owner) {}

bool TCOIDEdit::validate()
{
    const QString value = getUCTextValue().trimmed();
    return !value.isEmpty() && !value.startsWith(QLatin1Char('.')) && !value.endsWith(QLatin1Char('.'));
}

void TCOIDEdit::keyPressEvent(QKeyEvent* event)
{
    // Only keys that type a character are filtered: editing keys (Delete, arrows) and shortcuts
    // (copy, paste) stay. Backspace types one.
    const QString typed = event->text();
    const bool control = (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
    if (!typed.isEmpty() && !control) {
        const char16_t c = typed.front().unicode();
        const bool printable = c >= u' ' && c != u'\x7f';
        const bool allowed = (c >= u'0' && c <= u'9') || c == u'.';
        if ((printable || c == u'\b') && !allowed) {
            event->accept();
            return;
        }
    }
    TCompoundHistoryEdit::keyPressEvent(event);
}
