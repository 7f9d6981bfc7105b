// Dialog filter texts to Qt's name filters.
#include "components/common/dialog_filters.h"

namespace {

// The patterns of a text, split at ';' and blanks.
QStringList patternsOf(QString text)
{
    text.replace(QLatin1Char(';'), QLatin1Char(' '));
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Whether the description already ends with its own patterns in parentheses, as in
// "Сертификаты (*.crt)": Qt reads the patterns from there, and adding them again would show them
// twice.
bool endsWithPatterns(const QString& description, const QStringList& patterns)
{
    if (!description.endsWith(QLatin1Char(')'))) {
        return false;
    }
    const qsizetype open = description.lastIndexOf(QLatin1Char('('));
    if (open < 0) {
        return false;
    }
    QStringList shown = patternsOf(description.mid(open + 1, description.size() - open - 2));
    QStringList given = patterns;
    shown.sort(Qt::CaseInsensitive);
    given.sort(Qt::CaseInsensitive);
    return !shown.isEmpty() &&
           shown.join(QLatin1Char(' ')).compare(given.join(QLatin1Char(' ')), Qt::CaseInsensitive) == 0;
}

} // namespace

QStringList toNameFilters(const QString& filter)
{
    QStringList out;
    if (filter.isEmpty()) {
        return out;
    }
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QStringList list = patternsOf(i + 1 < parts.size() ? parts[i + 1].trimmed() : QString());
        if (list.isEmpty()) {
            list << QStringLiteral("*");
        }
        if (endsWithPatterns(description, list)) {
            out << description;
        } else {
            out << description + QStringLiteral(" (") + list.join(QLatin1Char(' ')) + QLatin1Char(')');
        }
    }
    return out;
}
