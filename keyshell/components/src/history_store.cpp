// The stored form of an input history.
#include "components/history_store.h"

#include "components/TRegistry.h"
#include "components/TRegistryInfo.h"
#include "components/sys_text.h"

#include <QtCore/QRegularExpression>

#include <vector>

TCString historyText(const QStringList& items)
{
    QString text;
    for (const QString& item : items) {
        text += item + QStringLiteral("\r\n");
    }
    return toSysText(text);
}

bool readHistory(TRegistry* reg, const char* name, int bufferSize, QStringList* items)
{
    if (reg == nullptr || bufferSize < 1) {
        return false;
    }
    std::vector<char> buffer(static_cast<std::size_t>(bufferSize));
    if (regReadString(reg, name, buffer.data(), bufferSize, nullptr) != 0) {
        return false;
    }
    QString text = toQString(buffer.data());
    // The stored size counts the terminator: a longer value was cut inside a line, and half an
    // item is no item of the history.
    if (reg->GetDataSize(name) > bufferSize) {
        const qsizetype lastBreak =
            qMax(text.lastIndexOf(QLatin1Char('\n')), text.lastIndexOf(QLatin1Char('\r')));
        text.truncate(lastBreak + 1);
    }
    *items = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
    return true;
}

void cutHistory(QStringList* items, int limit)
{
    while (items->size() > qMax(limit, 0)) {
        items->removeLast();
    }
}
