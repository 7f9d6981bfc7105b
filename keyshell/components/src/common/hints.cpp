// Short and long parts of hints.
#include "components/common/hints.h"

#include <QtGui/QTextDocument>
#include <QtWidgets/QWidget>

// Splits a hint at its first bar: "Open|Open a file" gives "Open" as tooltip and "Open a file" as
// status text, while a hint without a bar serves as both. Tooltip text that looks like markup is
// escaped to show literally.
QString shortHint(const QString& hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

QString longHint(const QString& hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

void setHint(QWidget* widget, const QString& hint)
{
    if (widget != nullptr) {
        widget->setToolTip(plainToolTip(shortHint(hint)));
        widget->setStatusTip(longHint(hint));
    }
}

QString plainToolTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}
