// Edit mask translation, character by character.
#include "components/edits/edit_masks.h"

#include <QtCore/QStringList>

namespace {

// Characters Qt's input masks read as directives; as literals they take a "\" before them.
bool qtSpecial(QChar c)
{
    return QStringLiteral("AaNnXx90DdHhBb#><!\\[]{};").contains(c);
}

void putLiteral(QString& out, QChar c)
{
    if (qtSpecial(c)) {
        out += QLatin1Char('\\');
    }
    out += c;
}

} // namespace

QString toInputMask(const QString& editMask)
{
    QString out;
    qsizetype i = 0;
    for (; i < editMask.size(); ++i) {
        const QChar c = editMask[i];
        if (c == QLatin1Char(';')) {
            break;
        }
        if (c == QLatin1Char('\\')) {
            if (i + 1 < editMask.size()) {
                putLiteral(out, editMask[++i]);
            }
            continue;
        }
        if (c == QLatin1Char('<') && i + 1 < editMask.size() && editMask[i + 1] == QLatin1Char('>')) {
            out += QLatin1Char('!');
            ++i;
            continue;
        }
        switch (c.unicode()) {
        case 'L':
            out += QLatin1Char('A');
            break;
        case 'l':
            out += QLatin1Char('a');
            break;
        case 'A':
            out += QLatin1Char('N');
            break;
        case 'a':
            out += QLatin1Char('n');
            break;
        case 'C':
            out += QLatin1Char('X');
            break;
        case 'c':
            out += QLatin1Char('x');
            break;
        case '0':
            out += QLatin1Char('9');
            break;
        case '9':
            out += QLatin1Char('0');
            break;
        case '#':
        case '>':
        case '<':
            out += c;
            break;
        case '!':
            // Leading blanks for missing optional characters: Qt's masks have no such choice.
            break;
        case '_':
            out += QLatin1Char(' ');
            break;
        default:
            putLiteral(out, c);
            break;
        }
    }
    if (out.isEmpty()) {
        return out;
    }
    // The fields after the mask: whether literals are kept, then the blank character.
    QChar blank = QLatin1Char('_');
    const QStringList fields = editMask.mid(i).split(QLatin1Char(';'));
    if (fields.size() >= 3 && !fields[2].isEmpty()) {
        blank = fields[2][0];
    }
    return out + QLatin1Char(';') + blank;
}
