// The integer editor: a 64-bit value typed as decimal or hexadecimal text, with optional bounds, a
// default standing in for any text that is not a clean number, and an optional button that
// switches the radix keeping the value. The text is always empty, a lone sign, or the canonical
// form of a number: every change rewrites it.
#pragma once

#include "components/edits/TCompoundEdit.h"

#include <cstdint>

class QPushButton;

class TCNumberEdit : public TCompoundEdit
{
    Q_OBJECT

public:
    explicit TCNumberEdit(QWidget* owner = nullptr);

    bool UpdateEditRect(TRect& rect) override;
    /// Puts the text into the edit, which then rewrites it in canonical form; true.
    bool setTextValue(const TCString& text) override;
    /// The edit's text as it stands (not trimmed).
    TCString getTextValue() override;

    /// The number in the text: Default for an empty, sign-only or not canonical text (leading
    /// zeros, a "+", a prefix, blanks inside, more than 63 characters). Bounds do not apply.
    std::uint64_t GetValue();
    /// Shows the canonical text of the value (bounds do not apply).
    void SetValue(std::uint64_t value);
    std::uint64_t GetMinValue() const { return min_; }
    void SetMinValue(std::uint64_t value) { min_ = value; }
    std::uint64_t GetMaxValue() const { return max_; }
    void SetMaxValue(std::uint64_t value) { max_ = value; }
    /// Bounds are in force when they differ; setting this does nothing.
    bool GetUseBounds() const { return min_ != max_; }
    void SetUseBounds(bool) {}
    std::uint64_t Default() const { return default_; }
    /// A new default is clamped to the bounds and shown.
    void SetDefault(std::uint64_t value);
    bool GetSDefaultValue() const { return setDefaultValue_; }
    void SetSDefaultValue(bool on) { setDefaultValue_ = on; }
    /// Unsigned rather than signed 64-bit numbers (the text is not rewritten).
    bool GetIsUnsigned() const { return isUnsigned_; }
    void SetIsUnsigned(bool on) { isUnsigned_ = on; }
    bool AllowHex() const { return allowHex_; }
    /// Hexadecimal text; the text is not rewritten (only the radix button converts it).
    void SetAllowHex(bool on);
    bool GetAllowConversion() const { return button_ != nullptr; }
    /// Creates or removes the radix button.
    void SetAllowConversion(bool on);

    /// The canonical text: hexadecimal in upper case, or decimal signed or unsigned; no prefix,
    /// no leading zeros, no "+".
    TCString Val2Text(std::uint64_t value) const;
    /// The value clamped to the bounds in force, compared signed or unsigned as the edit is.
    std::uint64_t CheckBounds(std::uint64_t value) const;
    /// Rewrites a text other than empty or a lone sign in canonical form.
    void ChekValue();
    /// Whether the value lies within the bounds (compared as CheckBounds compares); otherwise,
    /// when asked, the tab page holding the edit comes forward, "Значение поля должно лежать между
    /// <min> и <max>!" is shown and the edit takes the focus.
    bool validate(bool showMessage);

    void UpdateButton();
    void SetupButtonWidth();
    void SetBtnBounds();
    /// Switches the radix, keeping the value.
    void BtnClick();
    QPushButton* Button() const { return button_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::uint64_t value_ = 0;
    std::uint64_t min_ = 0;
    std::uint64_t max_ = 0;
    std::uint64_t default_ = 0;
    bool setDefaultValue_ = false;
    bool isUnsigned_ = false;
    bool allowHex_ = false;
    QPushButton* button_ = nullptr;
};
