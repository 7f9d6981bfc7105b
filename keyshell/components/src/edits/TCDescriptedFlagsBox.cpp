// The flags box filled from a flags-box descriptor.
#include "components/edits/TCDescriptedFlagsBox.h"

#include "components/common/sys_text.h"

#include <pkicore/objects/profiles/TCFlagsBoxDescriptor.h>

#include <cinttypes>
#include <cstdint>
#include <optional>

namespace {

// A number as the text value of a flag word may be written: blanks first, then a decimal number
// with an optional sign, or a hexadecimal one after "0x", "0X" or "$", nothing after it. Nothing
// for any other text and for a number past 64 bits.
std::optional<std::uint64_t> readNumber(const char* text)
{
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    bool negative = false;
    if (*text == '-' || *text == '+') {
        negative = *text == '-';
        ++text;
    }
    unsigned radix = 10;
    if (*text == '$') {
        radix = 16;
        ++text;
    } else if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        radix = 16;
        text += 2;
    }
    if (*text == '\0') {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (; *text != '\0'; ++text) {
        const char c = *text;
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (radix == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (radix == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        if (value > (UINT64_MAX - digit) / radix) {
            return std::nullopt;
        }
        value = value * radix + digit;
    }
    if (radix == 10 && value > (negative ? std::uint64_t{1} << 63 : UINT64_MAX >> 1)) {
        return std::nullopt;
    }
    return negative ? ~value + 1 : value;
}

} // namespace

TCDescriptedFlagsBox::TCDescriptedFlagsBox(QWidget* owner) : TCFlagsBox(owner) {}

void TCDescriptedFlagsBox::SetName(const TCString& name)
{
    name_ = name;
    setObjectName(toQString(name));
    const TCFlagsBoxDescriptor* descriptor = findFBFields(name.c_str());
    if (descriptor == nullptr) {
        return;
    }
    const auto& fields = descriptor->values();
    for (int i = 0; i < fields.getCount(); ++i) {
        const TCFBoxField* field = fields.at(i);
        AddItem(field->caption.c_str(), field->mask, true);
    }
}

bool TCDescriptedFlagsBox::setTextValue(const TCString& text)
{
    if (text.isEmpty()) {
        uncheckAll();
        return false;
    }
    std::uint64_t mask = 0;
    if (convertValue_) {
        mask = fbFlagsByText(name_.c_str(), text.c_str(), ListType() == clsCheckboxes);
    } else if (const std::optional<std::uint64_t> number = readNumber(text.c_str())) {
        mask = *number;
    } else {
        uncheckAll();
        return false;
    }
    // In single selection a mask that names no item leaves nothing chosen, not the old choice.
    uncheckAll();
    SetChecked(mask);
    return true;
}

TCString TCDescriptedFlagsBox::getTextValue()
{
    if (!anyChecked()) {
        return TCString();
    }
    const std::uint64_t mask = GetChecked();
    if (convertValue_) {
        return fbTextByFlag(name_.c_str(), mask, ListType() == clsCheckboxes);
    }
    TCString text;
    text.printf("0x%" PRIX64, mask);
    return text;
}

bool TCDescriptedFlagsBox::anyChecked() const
{
    for (int i = 0; i < List()->topLevelItemCount(); ++i) {
        if (List()->isItemChecked(List()->topLevelItem(i))) {
            return true;
        }
    }
    return false;
}

void TCDescriptedFlagsBox::uncheckAll()
{
    List()->ClearChecked();
    UpdateText();
}
