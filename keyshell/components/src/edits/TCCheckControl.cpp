// The check control and the functions over the check controls of a container.
#include "components/edits/TCCheckControl.h"

#include "components/common/sys_text.h"
#include "components/edits/TCFlagsBox.h"
#include "components/edits/TCNumberEdit.h"
#include "components/edits/TCompoundEdit.h"
#include "components/edits/editor_classes.h"
#include "components/edits/editor_factory.h"

#include <pkicore/objects/profiles/TCXEditsEntry.h>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

// Pairs a presence box with a value editor of a selectable type, and ties both to the bits of
// flag_ in a caller's flag word. Setting a value stores its bits; reading sets them when the box
// is checked and clears them when it is not, so the word tells which values are present. The
// editor can be used only while the box is checked and the control is not read-only. The cc
// functions at the end apply one flag word to the check controls in a container.
constexpr int kControlHeight = 21;
// Room of the check mark beside the caption.
constexpr int kCheckRoom = 21;
// Name suffix of the value a check control's text editor keeps its history in.
constexpr const char* kHistorySuffix = "_ed";

// The presence box. A click checks a grey box, as it does an unchecked one, and unchecks a checked
// one: the grey state is the program's to set, never a step the user clicks through.
class PresenceBox : public QCheckBox
{
public:
    explicit PresenceBox(QWidget* parent) : QCheckBox(parent) {}

protected:
    // Qt calls this for a user's click; the inherited version would step through the grey state
    // once the box is tristate.
    void nextCheckState() override
    {
        setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
};

} // namespace

TCCheckControl::TCCheckControl(QWidget* parent) : QFrame(parent), check_(new PresenceBox(this))
{
    setFrameShape(QFrame::NoFrame);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    check_->setFixedWidth(labelWidth_);
    check_->setChecked(false);
    layout->addWidget(check_);
    // clicked is sent for user clicks and not for setCheckState, so SetChecked has to enable the
    // editor itself.
    connect(check_, &QCheckBox::clicked, this, &TCCheckControl::checkedClick);
    placeEditor(createCEditor(this, xvtStr, TCString()));
    // The box starts unchecked, so the editor starts disabled: nothing can be typed where the
    // value would not be read.
    enableEdit(false);
    resize(width(), kControlHeight);
}

TCCheckControl::~TCCheckControl() = default;

// Set the name before SetType and Loaded: both build names from it, and neither is redone when it
// changes.
void TCCheckControl::SetName(const TCString& name)
{
    name_ = name;
    setObjectName(toQString(name));
}

// Fits the box to the caption, which replaces any width set before; a special width must be set
// after the caption.
void TCCheckControl::SetCaption(const TCString& caption)
{
    caption_ = caption;
    check_->setText(toQString(caption));
    SetLabelWidth(check_->fontMetrics().horizontalAdvance(check_->text()) + kCheckRoom);
}

void TCCheckControl::SetLabelWidth(int width)
{
    labelWidth_ = width;
    check_->setFixedWidth(std::max(0, width));
}

// A grey box counts as unchecked, so a greyed value reads as absent.
bool TCCheckControl::Checked() const
{
    return check_->checkState() == Qt::Checked;
}

// Does not call OnChkClick, which is kept for user clicks.
void TCCheckControl::SetChecked(bool on)
{
    check_->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    enableEdit(on);
}

// Changing the type deletes the old editor together with its content, and pointers got from the
// as... methods become invalid. The new editor takes its enabled state from the box.
void TCCheckControl::SetType(int type)
{
    if (type == xvtNone || type == type_) {
        return;
    }
    type_ = type;
    freeEdit();
    placeEditor(createCEditor(this, type, TCString("ed_") + name_));
    enableEdit(Checked());
}

TCString TCCheckControl::Text() const
{
    return editor_ != nullptr ? editor_->getTextValue() : TCString();
}

void TCCheckControl::SetText(const TCString& text)
{
    if (editor_ != nullptr) {
        editor_->setTextValue(text);
    }
}

// Switching it off only clears the mark: the editor becomes usable again at the next enableEdit,
// as after a click or SetChecked.
void TCCheckControl::SetReadOnly(bool on)
{
    readOnly_ = on;
    if (on && editor_ != nullptr) {
        editor_->setEnabled(false);
    }
}

void TCCheckControl::enableEdit(bool on)
{
    if (editor_ == nullptr) {
        return;
    }
    // The colour follows the box alone, so a read-only value that is present still has the window
    // colour.
    editor_->setColor(on ? clWindow : clBtnFace);
    editor_->setEnabled(on && !readOnly_);
}

void TCCheckControl::enable(bool on)
{
    check_->setEnabled(on);
    // Enabled again, a grey box stays grey (the value counts as absent) until the user clicks it.
    if (!on) {
        // Without tristate the box would not be put into its grey state by a click rule alone; it
        // is set before the state that needs it. The former check state is not remembered.
        check_->setTristate(true);
        check_->setCheckState(Qt::PartiallyChecked);
        if (editor_ != nullptr) {
            editor_->setEnabled(false);
        }
    }
}

void TCCheckControl::Gray(std::uint32_t flags)
{
    // All bits of flag_ must be present: with flag_ 6 and flags 2 the test gives 2, not 6, and the
    // control is greyed.
    enable((flags & flag_) == flag_);
}

void TCCheckControl::getChecked(std::uint32_t& flags) const
{
    if (Checked()) {
        flags |= flag_;
    } else {
        // Only this control's bits are touched, so several controls can fill one word in turn.
        flags &= ~flag_;
    }
}

void TCCheckControl::setChecked(std::uint32_t flags)
{
    SetChecked((flags & flag_) == flag_);
}

// Puts the number into whichever editor the type calls for: decimal text, a boolean, a number, a
// time or a set of bits. The box is left alone; the caller checks it through setChecked.
bool TCCheckControl::setNumValue(long number, std::uint32_t flag)
{
    if (editor_ == nullptr) {
        return false;
    }
    switch (type_) {
    case xvtStr: {
        TCString text;
        text.printf("%ld", number);
        editor_->setTextValue(text);
        break;
    }
    case xvtBool:
        if (TCBoolBox* box = asBoolEdit()) {
            box->SetChecked(number != 0 ? 1 : 0);
        }
        break;
    case xvtInt:
        if (TCNumberEdit* edit = asNumberEdit()) {
            edit->SetValue(static_cast<std::uint64_t>(number));
        }
        break;
    case xvtDate:
    case xvtTime:
    case xvtDateTime:
        setEditorTime(editor_, number);
        break;
    case xvtEnum:
    case xvtSet:
        if (TCFlagsBox* box = asFlagsBox()) {
            box->SetChecked(static_cast<std::uint32_t>(number));
        }
        break;
    default:
        return false;
    }
    // Reached only for a known type, so a refused number leaves the earlier bits in place.
    flag_ = flag;
    return true;
}

bool TCCheckControl::setStrValue(const TCString& text, std::uint32_t flag)
{
    SetText(text);
    flag_ = flag;
    return true;
}

// Reads the number and reports its presence in flags. The result is about validity, not presence:
// an unchecked box gives 0, cleared bits and true, while false means a required value is empty or
// the type has no number.
bool TCCheckControl::getNumValue(long& number, std::uint32_t& flags)
{
    if (!Checked()) {
        flags &= ~flag_;
        number = 0;
        return true;
    }
    // Checked but disabled: number and flags keep what the caller passed in.
    if (!isEnabled()) {
        return true;
    }
    flags |= flag_;
    switch (type_) {
    case xvtBool:
    case xvtEnum:
    case xvtSet:
        if (TCFlagsBox* box = asFlagsBox()) {
            number = static_cast<long>(static_cast<std::uint32_t>(box->GetChecked()));
        }
        break;
    case xvtInt:
        if (TCNumberEdit* edit = asNumberEdit()) {
            number = static_cast<long>(edit->GetValue());
        }
        break;
    case xvtDate:
    case xvtTime:
    case xvtDateTime:
        getEditorTime(editor_, number);
        break;
    // Text has no number to give and must be read with getStrValue; the bits have already been set
    // by then.
    default:
        return false;
    }
    return isFilled();
}

// Follows the same presence rules as getNumValue. A null buffer or zero size skips the copy but
// still updates the flags and tests the filling.
bool TCCheckControl::getStrValue(char* buffer, std::size_t size, std::uint32_t& flags)
{
    if (!Checked()) {
        flags &= ~flag_;
        if (buffer != nullptr && size > 0) {
            buffer[0] = '\0';
        }
        return true;
    }
    if (!isEnabled()) {
        return true;
    }
    flags |= flag_;
    if (buffer != nullptr && size > 0) {
        const TCString text = Text();
        // Keeps room for the NUL: a buffer of 8 takes at most 7 bytes, and longer text is cut
        // without changing the result.
        const std::size_t n = std::min<std::size_t>(text.length(), size - 1);
        std::memcpy(buffer, text.c_str(), n);
        buffer[n] = '\0';
    }
    return isFilled();
}

bool TCCheckControl::isFilled(const char* name)
{
    // Only a required, present value can fail. isHidden looks at this control itself, so one on a
    // page that is not showing is still tested.
    if (!mustBeFilled_ || !Checked() || isHidden() || editor_ == nullptr) {
        return true;
    }
    return editor_->isFilled(true, name != nullptr ? name : caption_.c_str());
}

TCNumberEdit* TCCheckControl::asNumberEdit() const
{
    return qobject_cast<TCNumberEdit*>(editor_);
}

TCBoolBox* TCCheckControl::asBoolEdit() const
{
    return qobject_cast<TCBoolBox*>(editor_);
}

TCFileNameEdit* TCCheckControl::asFileNameEdit() const
{
    // The leading :: is needed: the method's own name would otherwise hide the free function.
    return ::asFileNameEdit(editor_);
}

TUXDatetimeEditor* TCCheckControl::asUXDatetimeEdit() const
{
    return asDatetimeEditor(editor_);
}

TCompoundHistoryEdit* TCCheckControl::asTextEdit() const
{
    return asHistoryEdit(editor_);
}

TCFlagsBox* TCCheckControl::asFlagsBox() const
{
    return qobject_cast<TCFlagsBox*>(editor_);
}

TUXDateTimePicker* TCCheckControl::asUXDateTimePicker() const
{
    return asDateTimePicker(editor_);
}

// Gives the text editor its history place once the name and type are known: a control named "cn"
// uses the value "cn_ed". The 0 leaves the editor's capacity as it is.
void TCCheckControl::Loaded()
{
    if (type_ == xvtStr && historySettings(editor_).isHistoryEdit) {
        historyKeep(editor_, kEditorsHistoryKey, name_ + kHistorySuffix, 0, true);
    }
}

void TCCheckControl::freeEdit()
{
    // Deleting the widget also takes it out of the layout, so the next editor takes its place
    // beside the box.
    delete editor_;
    editor_ = nullptr;
}

void TCCheckControl::checkedClick()
{
    // The editor is brought into line first, so the handler finds box and editor agreeing.
    enableEdit(Checked());
    if (OnChkClick) {
        OnChkClick(this);
    }
}

void TCCheckControl::placeEditor(TCompoundEdit* editor)
{
    editor_ = editor;
    // A factory that gives no editor leaves the control with its box alone; the other methods test
    // for null for this reason.
    if (editor_ == nullptr) {
        return;
    }
    layout()->addWidget(editor_);
    editor_->setVisible(true);
}

// Greys or enables each control by its own bits. With recursive set it goes down into other
// widgets, but never into a check control, whose children are its own box and editor.
void ccGrayControls(QWidget* container, std::uint32_t flags, bool recursive)
{
    if (container == nullptr) {
        return;
    }
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* control = qobject_cast<TCCheckControl*>(child)) {
            control->Gray(flags);
        } else if (recursive) {
            ccGrayControls(child, flags, true);
        }
    }
}

// Looks at direct children only and adds to the caller's word: bits that belong to no control
// stay, so the word must be initialised. Where two controls share bits, the later child decides.
void ccGetChecked(QWidget* container, std::uint32_t& flags)
{
    if (container == nullptr) {
        return;
    }
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* control = qobject_cast<TCCheckControl*>(child)) {
            control->getChecked(flags);
        }
    }
}

// Direct children only, as in ccGetChecked; each control is checked when all of its bits are in
// the word, and its editor is enabled or disabled with it.
void ccSetChecked(QWidget* container, std::uint32_t flags)
{
    if (container == nullptr) {
        return;
    }
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* control = qobject_cast<TCCheckControl*>(child)) {
            control->setChecked(flags);
        }
    }
}
