// The stored form of an input history.
#include "components/registry/history_store.h"

#include "components/common/sys_text.h"
#include "components/registry/TRegistry.h"
#include "components/registry/TRegistryInfo.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QWidget>

#include <vector>

namespace {

// Characters an item takes in the stored text: the item (one byte a character in code page 1251)
// and its CR LF.
qsizetype storedLength(const QString& item)
{
    return item.size() + 2;
}

} // namespace

bool historyHolds(const QString& value, int bufferSize)
{
    return !value.isEmpty() && storedLength(value) <= bufferSize - 1 && !value.contains(QLatin1Char('\r')) &&
           !value.contains(QLatin1Char('\n')) && fitsSysText(value);
}

QStringList fittingHistory(const QStringList& items, int bufferSize)
{
    QStringList out;
    qsizetype used = 0;
    for (const QString& item : items) {
        // One item too long for the field costs that item only, not the history after it.
        if (storedLength(item) > bufferSize - 1) {
            continue;
        }
        if (used + storedLength(item) > bufferSize - 1) {
            break;
        }
        used += storedLength(item);
        out << item;
    }
    return out;
}

TCString historyText(const QStringList& items, int bufferSize)
{
    QStringList held;
    for (const QString& item : items) {
        if (historyHolds(item, bufferSize)) {
            held << item;
        }
    }
    QString text;
    for (const QString& item : fittingHistory(held, bufferSize)) {
        text += item + QStringLiteral("\r\n");
    }
    return toSysText(text);
}

bool readHistory(TRegistry* reg, const char* name, int bufferSize, QStringList* items)
{
    if (reg == nullptr || bufferSize < 1) {
        return false;
    }
    // The whole value, however long it was written: the field's bound is applied to its items, so
    // that a value longer than the field takes, even one whose newest line alone is, still gives
    // the items that fit instead of a line cut in half, or none.
    const int stored = reg->GetDataSize(name);
    std::vector<char> buffer(static_cast<std::size_t>(qMax(stored, 1)));
    if (stored < 1 || regReadString(reg, name, buffer.data(), stored, nullptr) != 0) {
        return false;
    }
    const QString text = toQString(buffer.data());
    *items = fittingHistory(text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts),
                            bufferSize);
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

bool storeHistory(const TRegistryInfo& place, const QStringList& items, int bufferSize,
                  const QString* lastValue)
{
    if (place.Key().isEmpty() || place.ValueName().isEmpty()) {
        return false;
    }
    TRegistry reg;
    reg.SetRootKey(mkRootKey(place.RootKey()));
    if (!reg.OpenKey(place.Key().c_str(), true)) {
        return false;
    }
    bool written =
        regWriteString(&reg, place.ValueName().c_str(), historyText(items, bufferSize).c_str()) == 0;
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
