// The stored form of an input history.
#include "components/registry/history_store.h"

#include "components/common/sys_text.h"
#include "components/registry/TRegistry.h"
#include "components/registry/TRegistryInfo.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QWidget>

#include <vector>

bool historyHolds(const QString& value)
{
    return !value.isEmpty() && !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')) &&
           fitsSysText(value);
}

TCString historyText(const QStringList& items)
{
    QString text;
    for (const QString& item : items) {
        if (historyHolds(item)) {
            text += item + QStringLiteral("\r\n");
        }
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

namespace {

TCString lastValueName(const TRegistryInfo& place)
{
    return place.ValueName() + "_value";
}

} // namespace

void fillHistoryPlace(TRegistryInfo* place, const QWidget* field)
{
    if (place->Key().isEmpty()) {
        const QWidget* form = field->parentWidget() != nullptr ? field->window() : nullptr;
        if (form != nullptr && !form->objectName().isEmpty()) {
            place->SetKey(TCString("Software\\Velmar\\") + toSysText(form->objectName()));
        } else {
            place->SetKey("Software\\Velmar");
        }
    }
    if (place->ValueName().isEmpty()) {
        place->SetValueName(toSysText(field->objectName()));
    }
}

bool storeHistory(const TRegistryInfo& place, const QStringList& items, const QString* lastValue)
{
    if (place.Key().isEmpty() || place.ValueName().isEmpty()) {
        return false;
    }
    TRegistry reg;
    reg.SetRootKey(mkRootKey(place.RootKey()));
    if (!reg.OpenKey(place.Key().c_str(), true)) {
        return false;
    }
    bool written = regWriteString(&reg, place.ValueName().c_str(), historyText(items).c_str()) == 0;
    if (lastValue != nullptr) {
        written =
            regWriteString(&reg, lastValueName(place).c_str(), toSysText(*lastValue).c_str()) == 0 && written;
    }
    return written;
}

bool loadHistory(const TRegistryInfo& place, int bufferSize, QStringList* items,
                 std::optional<QString>* lastValue)
{
    if (place.Key().isEmpty() || place.ValueName().isEmpty()) {
        return false;
    }
    TRegistry reg;
    reg.SetRootKey(mkRootKey(place.RootKey()));
    if (!reg.OpenKeyReadOnly(place.Key().c_str())) {
        return true;
    }
    bool loaded = readHistory(&reg, place.ValueName().c_str(), bufferSize, items);
    if (lastValue != nullptr) {
        try {
            // One of another type leaves the value as it was.
            *lastValue = toQString(reg.ReadString(lastValueName(place).c_str()));
        } catch (const ERegistryException&) {
            loaded = false;
        }
    }
    return loaded;
}
