// The check control: one optional value of a presence word, a check box saying whether the value
// is given and beside it an editor made by the editor factory for the value's type; and the
// functions that set, read and grey out every check control of a container from one such word.
#pragma once

#include "components/common/component_types.h"

#include <baselib/TCString.h>

#include <QtWidgets/QFrame>

#include <cstddef>
#include <cstdint>

class QCheckBox;
class TCBoolBox;
class TCFlagsBox;
class TCFileNameEdit;
class TCNumberEdit;
class TCompoundEdit;
class TCompoundHistoryEdit;
class TUXDatetimeEditor;
class TUXDateTimePicker;

class TCCheckControl : public QFrame
{
    Q_OBJECT

public:
    /// A text editor without history beside an unchecked box.
    explicit TCCheckControl(QWidget* parent = nullptr);
    ~TCCheckControl() override;

    /// The component name; a new editor is named "ed_" + name.
    const TCString& Name() const { return name_; }
    void SetName(const TCString& name);
    /// The check box's caption; setting it sets LabelWidth to the caption's width + 21.
    const TCString& Caption() const { return caption_; }
    void SetCaption(const TCString& caption);
    int LabelWidth() const { return labelWidth_; }
    void SetLabelWidth(int width);
    /// The bit or bits of the presence word this control owns.
    std::uint32_t Flag() const { return flag_; }
    void SetFlag(std::uint32_t flag) { flag_ = flag; }
    bool Checked() const;
    /// Sets the check box and enables the editor accordingly.
    void SetChecked(bool on);
    /// The editor's value type (1, text, at first).
    int Type() const { return type_; }
    /// Nothing for 0 or the current type; otherwise a new editor of the type replaces the old one
    /// (none for undef).
    void SetType(int type);
    /// The editor's text value; "" without an editor.
    TCString Text() const;
    void SetText(const TCString& text);
    /// A checked value may not be empty.
    bool MustBeFilled() const { return mustBeFilled_; }
    void SetMustBeFilled(bool on) { mustBeFilled_ = on; }
    /// The editor stays disabled; clearing it leaves the editor as it is until the box changes.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on);

    /// The editor's colour follows b; it is enabled when b and not ReadOnly.
    void enableEdit(bool on);
    /// Enables the check box; disabling it also greys the box (indeterminate) and the editor.
    void enable(bool on);
    /// enable() when all of Flag is in the word.
    void Gray(std::uint32_t flags);
    /// Checked: the word takes Flag's bits; unchecked: loses them.
    void getChecked(std::uint32_t& flags) const;
    /// Checked exactly when all of Flag is in the word.
    void setChecked(std::uint32_t flags);

    /// Puts a number into the editor by type (text: decimal text; bool: checked when not 0;
    /// int: the value; date, time and date-time: the time value; enum and set: the checked mask),
    /// then Flag := flag; false, nothing changed, for another type.
    bool setNumValue(long number, std::uint32_t flag);
    /// Puts the text into the editor; Flag := flag; true.
    bool setStrValue(const TCString& text, std::uint32_t flag);
    /// Unchecked: the word loses Flag, number 0, true. Disabled control: true, nothing changed.
    /// Otherwise the word takes Flag and the number is read by type (bool, enum, set: the low 32
    /// bits of the checked mask; int; date, time and date-time: the time value); false for another
    /// type, else isFilled().
    bool getNumValue(long& number, std::uint32_t& flags);
    /// The same for text: at most size - 1 characters and a terminator go into buffer (nothing for
    /// size 0).
    bool getStrValue(char* buffer, std::size_t size, std::uint32_t& flags);
    /// True without MustBeFilled, while unchecked or hidden; otherwise the editor's filled-field
    /// check with its message, under name or the caption.
    bool isFilled(const char* name = nullptr);

    TCompoundEdit* Editor() const { return editor_; }
    QCheckBox* CheckBox() const { return check_; }
    TCNumberEdit* asNumberEdit() const;
    TCBoolBox* asBoolEdit() const;
    TCFileNameEdit* asFileNameEdit() const;
    TUXDatetimeEditor* asUXDatetimeEdit() const;
    TCompoundHistoryEdit* asTextEdit() const;
    TCFlagsBox* asFlagsBox() const;
    TUXDateTimePicker* asUXDateTimePicker() const;

    /// Called by the form once the control's name and type are set: a text editor keeps its history
    /// under the editors' key in the value Name + "_ed".
    void Loaded();
    /// Frees the editor.
    void freeEdit();

    TNotifyEvent OnChkClick;

private:
    void checkedClick();
    void placeEditor(TCompoundEdit* editor);

    QCheckBox* check_;
    TCompoundEdit* editor_ = nullptr;
    TCString name_;
    TCString caption_;
    int labelWidth_ = 15;
    std::uint32_t flag_ = 0;
    int type_ = 1;
    bool mustBeFilled_ = true;
    bool readOnly_ = false;
};

/// Every check control among the container's children greys by the word; recursive: the other
/// children are searched the same way.
void ccGrayControls(QWidget* container, std::uint32_t flags, bool recursive);
/// Every check control directly in the container adds or removes its bits.
void ccGetChecked(QWidget* container, std::uint32_t& flags);
/// Every check control directly in the container takes its state from the word.
void ccSetChecked(QWidget* container, std::uint32_t flags);
