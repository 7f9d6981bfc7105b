// Dialog filter texts to Qt's name filters.
#include "components/dialog_filters.h"

// Turns "Text|*.txt;*.log|All|" into "Text (*.txt *.log)" and "All (*)": parts are taken in pairs,
// and a missing or blank pattern becomes "*". An empty filter gives an empty list, not one
// catch-all entry.
QStringList toNameFilters(const QString& filter)
{
    QStringList out;
    if (filter.isEmpty()) {
        return out;
    }
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QString patterns = i + 1 < parts.size() ? parts[i + 1].trimmed() : QString();
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        const QStringList list = patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        out << parts[i].trimmed() + QStringLiteral(" (") +
                   (list.isEmpty() ? QStringLiteral("*") : list.join(QLatin1Char(' '))) + QLatin1Char(')');
    }
    return out;
}
