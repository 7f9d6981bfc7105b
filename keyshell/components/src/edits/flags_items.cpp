// Flags-box list items: data word and sub-item texts.
#include "components/edits/flags_items.h"

#include "components/common/sys_text.h"

#include <QtWidgets/QTreeWidgetItem>

#include <limits>

namespace {

// Keeps a flags-box row's data in its tree item: an int of flag bits under Qt::UserRole in column
// 0, and sub-item texts from column 1 on, so sub-item n sits in column n + 1. Numbers are stored
// as hexadecimal text and parsed again on reading. The parser gives 0 for text it rejects, so a
// caller cannot tell that from a stored zero.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}

} // namespace

int fbxGetItemFlags(const QTreeWidgetItem* item)
{
    return item != nullptr ? item->data(0, Qt::UserRole).toInt() : 0;
}

void fbxSetItemFlags(QTreeWidgetItem* item, int bits, bool on)
{
    if (item != nullptr) {
        const int flags = fbxGetItemFlags(item);
        // Bits outside the given ones keep their state: flags 5 with bits 4 switched off leave 1.
        item->setData(0, Qt::UserRole, on ? (flags | bits) : (flags & ~bits));
    }
}

void fbxSetSbItemValue(QTreeWidgetItem* item, const TCString& text, int index)
{
    if (item == nullptr || index < 0) {
        return;
    }
    // Columns that do not exist yet come into being empty.
    item->setText(index + 1, toQString(text));
}

void fbxSetSbItemValue(QTreeWidgetItem* item, std::uint64_t value, int index)
{
    TCString text;
    text.printf("0x%llX", static_cast<unsigned long long>(value));
    fbxSetSbItemValue(item, text, index);
}

std::uint64_t fbxGetSbItemValue(const QTreeWidgetItem* item, int index)
{
    // Sub-item 0 needs at least two columns, hence the extra one in the check.
    if (item == nullptr || index < 0 || item->columnCount() <= index + 1) {
        return 0;
    }
    return fbxValueOfText(item->text(index + 1));
}

std::uint64_t fbxValueOfText(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' ')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    unsigned radix = 10;
    if (i < text.size() && text[i] == QLatin1Char('$')) {
        radix = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == QLatin1Char('0') &&
               (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        radix = 16;
        i += 2;
    }
    if (i >= text.size()) {
        return 0;
    }
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = hexDigit(text[i]);
        // One bad character voids the whole text instead of ending the number: "1A" without a
        // prefix gives 0, and so does "12 " with its trailing blank.
        if (d < 0 || static_cast<unsigned>(d) >= radix) {
            return 0;
        }
        // Tested before multiplying, since unsigned overflow would wrap unnoticed. In decimal,
        // 1844674407370955161 may still take a 5 but not a 6.
        if (value > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(d)) / radix) {
            return 0;
        }
        value = value * radix + static_cast<unsigned>(d);
    }
    if (radix == 10) {
        // A decimal number is a signed 64-bit one.
        const auto limit =
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
        if (value > limit) {
            return 0;
        }
    }
    // Negation wraps modulo 2^64, so "-1" comes back as 0xFFFFFFFFFFFFFFFF.
    return negative ? 0 - value : value;
}
