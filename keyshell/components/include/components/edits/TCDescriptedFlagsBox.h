// The flags box of enumerations, sets and flag words: named after a flags-box descriptor, it
// takes its items from the descriptor's fields, and its text value is either the names of the
// checked fields or the checked mask in hexadecimal.
#pragma once

#include "components/edits/TCFlagsBox.h"

#include <baselib/TCString.h>

class TCDescriptedFlagsBox : public TCFlagsBox
{
    Q_OBJECT

public:
    explicit TCDescriptedFlagsBox(QWidget* owner = nullptr);

    /// True: the text value is the field names of the descriptor; false: the mask as "0x..." text.
    bool ConvertValue() const { return convertValue_; }
    void SetConvertValue(bool on) { convertValue_ = on; }

    /// Names the box; when a descriptor of that name is registered, one enabled item is added per
    /// field in the descriptor's order (caption as text, mask as value). An unknown name adds
    /// nothing.
    void SetName(const TCString& name);
    const TCString& Name() const { return name_; }

    /// An empty text unchecks every item and answers false. With ConvertValue the mask of the
    /// named fields is checked (a comma-separated list with check boxes, one name in single
    /// selection); without it the text is a 64-bit number (decimal with an optional sign, or
    /// hexadecimal after "0x" or "$"): one that does not read unchecks every item and answers false.
    bool setTextValue(const TCString& text) override;
    /// Empty when no item is checked; otherwise the names of the checked fields (ConvertValue), or
    /// "0x" and the checked mask in upper-case hexadecimal without leading zeros.
    TCString getTextValue() override;

    /// Whether any item is checked.
    bool anyChecked() const;

private:
    void uncheckAll();

    TCString name_;
    bool convertValue_ = false;
};
