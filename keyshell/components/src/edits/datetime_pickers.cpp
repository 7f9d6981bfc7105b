// The date and time editors' formats and pickers.
#include "components/edits/datetime_pickers.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtWidgets/QDateTimeEdit>

// Supplies the formats, limits and text reading that the date and time editors share. Both formats
// start from the locale's short form and are widened to a four-digit year and to seconds, so a
// value written with them can be read back in full by readLocalDateTime.
QString localDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // Without this test yyyy would itself be doubled; M/d/yy becomes M/d/yyyy.
    if (!format.contains(QStringLiteral("yyyy"))) {
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    }
    return format;
}

QString localTimeFormat()
{
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1Char('s'))) {
        const qsizetype minutes = format.indexOf(QStringLiteral("mm"));
        if (minutes >= 0) {
            // Placed right behind the minutes, so that a day-half mark stays last: h:mm AP becomes
            // h:mm:ss AP.
            format.insert(minutes + 2, QStringLiteral(":ss"));
        } else {
            format = QStringLiteral("HH:mm:ss");
        }
    }
    return format;
}

QDate pickerMinimumDate()
{
    return QDate(1752, 9, 14);
}

QDate pickerMaximumDate()
{
    return QDate(9999, 12, 31);
}

void setUtcPicker(QDateTimeEdit* picker)
{
    picker->setTimeSpec(Qt::UTC);
    // The range as universal time too: the default range moved to UTC would start a day early.
    picker->setDateTimeRange(QDateTime(pickerMinimumDate(), QTime(0, 0), Qt::UTC),
                             QDateTime(pickerMaximumDate(), QTime(23, 59, 59, 999), Qt::UTC));
}

bool readLocalDateTime(const QString& text, QDate* date, QTime* time)
{
    const QLocale locale;
    const QString dateFormat = localDateFormat();
    const QString timeFormat = localTimeFormat();
    // A date format may hold spaces itself, as d. M. yyyy does, so each space is tried as the
    // border until both sides read as valid.
    for (qsizetype space = text.indexOf(QLatin1Char(' ')); space >= 0;
         space = text.indexOf(QLatin1Char(' '), space + 1)) {
        const QDate d = locale.toDate(text.left(space).trimmed(), dateFormat);
        const QTime t = locale.toTime(text.mid(space + 1).trimmed(), timeFormat);
        if (d.isValid() && t.isValid()) {
            *date = d;
            *time = t;
            return true;
        }
    }
    return false;
}
