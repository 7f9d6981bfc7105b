// The forms' actions.
#include "components/common/actions.h"

#include "components/common/hints.h"
#include "components/common/sys_text.h"

#include <QtGui/QAction>

// Builds actions and separators from system text, with the given owner as their QObject parent,
// which deletes them. A hint is split into tooltip and status text by the functions of hints; a
// null hint leaves both unset.
QAction* newAction(QObject* owner, const char* name, const char* caption, const char* hint)
{
    auto* action = new QAction(toQString(caption), owner);
    action->setObjectName(QString::fromLatin1(name));
    if (hint != nullptr) {
        setActionHint(action, hint);
    }
    return action;
}

void setActionHint(QAction* action, const char* hint)
{
    const QString text = toQString(hint);
    action->setToolTip(shortHint(text));
    action->setStatusTip(longHint(text));
}

QAction* newSeparator(QObject* owner)
{
    auto* separator = new QAction(owner);
    separator->setSeparator(true);
    return separator;
}
