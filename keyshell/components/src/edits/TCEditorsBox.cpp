// The editors box.
#include "components/edits/TCEditorsBox.h"

#include "components/common/colors.h"
#include "components/common/hints.h"
#include "components/common/sys_text.h"
#include "components/edits/TCompoundEdit.h"
#include "components/edits/editor_classes.h"
#include "components/edits/editor_factory.h"

#include <pkicore/objects/profiles/TCXEditsEntry.h>

#include <QtGui/QMouseEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>

#include <algorithm>

namespace {

// Room the box keeps for its vertical scroll bar while it lays the rows out.
constexpr int kScrollRoom = 17;
// Flag of entries whose values no input history may keep (a blocking password, say).
constexpr std::uint32_t kNoHistory = 0x100;
// Marks the labels of date and time pickers, whose clicks toggle the picker's grayed state.
constexpr const char* kPickerLabel = "kvoPickerLabel";

// The text with leading and trailing blanks (every character up to the space) removed.
TCString trimmed(const TCString& text)
{
    TCString t(text);
    t.trim();
    return t;
}

} // namespace

// The scroll area takes ownership of content_, the plain widget that parents the editors and
// labels. With resizing by the area switched off, content_ has just the size that Clear() and
// fitContent() give it.
TCEditorsBox::TCEditorsBox(QWidget* parent) : QScrollArea(parent), content_(new QWidget)
{
    setWidget(content_);
    setWidgetResizable(false);
    content_->resize(0, 0);
}

TCEditorsBox::~TCEditorsBox() = default;

// Text typed so far is written to the old entry before another one takes over, so the old entry
// must still be alive at this call. Passing the current entry again goes the other way:
// setValues() reloads the editors from it, and text not yet stored is overwritten.
void TCEditorsBox::setEntry(TCXEditsEntry* entry)
{
    if (entry == nullptr) {
        getValues();
        entry_ = nullptr;
        Clear();
        return;
    }
    if (entry == entry_) {
        setValues();
        return;
    }
    getValues();
    entry_ = entry;
    createEditors();
}

void TCEditorsBox::createEditors()
{
    // addEditor() can only raise this maximum, so it starts over for each new set of rows.
    widestLabel_ = 0;
    createEditorsInt();
    if (rows_.empty()) {
        fitContent();
        return;
    }
    if (!rowsNeedScrolling()) {
        for (const Row& row : rows_) {
            row.editor->resize(row.editor->width() + kScrollRoom, row.editor->height());
        }
    }
    realignEditors();
    fitContent();
}

// Clear() drops the old rows without storing them, so getValues() has to run first where their
// text matters. The width handed on leaves out the scroll bar's room, because whether the rows
// overflow is known only once they are all laid out.
void TCEditorsBox::createEditorsInt()
{
    Clear();
    if (entry_ == nullptr) {
        return;
    }
    const int width = contentsRect().width() - kScrollRoom;
    if (entry_->isSimple()) {
        addEditor(entry_, width);
        return;
    }
    TCXEditsList* list = entry_->getSubEntries();
    for (int i = 0; i < list->count(); ++i) {
        addEditor(list->at(i), width);
    }
}

// Builds one row: editor, label, entry, then value. A null entry, a type that createCEditor()
// makes nothing for, or a refusal by OnCreateEditor gives null and no row, and the next row takes
// the free place.
TCompoundEdit* TCEditorsBox::addEditor(TCXEditsEntry* entry, int width)
{
    if (entry == nullptr) {
        return nullptr;
    }
    const int type = entry->getValueType();
    const TCString name(entry->c_str());
    TCString caption = entry->longName_nf();
    TCString value = entry->getValue();

    // With contents 317 wide, width is 300 and labelColumn 120: the label gets 118 from x = 2, the
    // editor 178 from x = 120. realignEditors() later moves the editor to 118 + 4 = 122 and, with
    // no scrolling needed, widens it to 317 - 122 - 2 = 193.
    const int labelColumn = width / 3 + 20;
    const TCompoundEdit* last = rows_.empty() ? nullptr : rows_.back().editor.data();
    const int top = last == nullptr ? 2 : last->y() + last->height() + 5;

    TCompoundEdit* editor = createCEditor(content_, type, name);
    if (editor == nullptr) {
        return nullptr;
    }
    editor->setEnabled(!readOnly_);
    editor->setGeometry(labelColumn, top, width - labelColumn - 2, editor->sizeHint().height());
    editor->setVisible(true);
    // The handler runs before the row is added, so a refused editor can be deleted without leaving
    // a pointer in rows_. For the same reason editorByName() does not find the new editor during
    // this call.
    if (OnCreateEditor && !OnCreateEditor(this, editor, type, name, caption, value)) {
        delete editor;
        return nullptr;
    }
    // Label and entry are filled in further down. Until then applyEnabled() treats the null entry
    // as an enabled one.
    rows_.push_back(Row{name, editor, nullptr, nullptr});

    auto* label = new QLabel(content_);
    label->setWordWrap(true);
    // Captions come from the configuration: shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(toQString(caption) + QLatin1Char(':'));
    label->setBuddy(editor);
    const int labelWidth = labelColumn - 2;
    // A wrapped caption may take several lines, so its height has to be asked for at the width the
    // label will really get.
    const int labelHeight = std::max(label->heightForWidth(labelWidth), label->sizeHint().height());
    label->setGeometry(2, top + 2, labelWidth, labelHeight);
    label->setVisible(true);
    // Beside a taller label the editor moves down to the label's last line. With top 2, a label 48
    // high at y = 4 and an editor 24 high, the editor goes to 4 + 48 - 24 - 1 = 27. It ends at 51,
    // so the next row starts at 56, clear of the label.
    if (editor->height() < label->height()) {
        editor->move(editor->x(), label->y() + label->height() - editor->height() - 1);
    }
    rows_.back().label = label;

    setHint(editor, toQString(caption));
    widestLabel_ = std::max(widestLabel_, label->width());

    if (type == xvtStr && !entry->getInputMask().isEmpty()) {
        editor->SetEditMask(entry->getInputMask());
    }

    // Only now does the entry's own state count; the earlier setEnabled() looked at the read-only
    // flag alone, so that OnCreateEditor already met an editor in that state.
    const bool enabled = entry->enabled() && !readOnly_;
    editor->setEnabled(enabled);
    editor->setColor(enabled ? clWindow : clBtnFace);
    rows_.back().entry = entry;
    editor->deselect();

    if (type == xvtStr) {
        const THistorySettings history = historySettings(editor);
        if (history.isHistoryEdit) {
            if ((entry->getFlags() & kNoHistory) != 0) {
                historySetSave(editor, false);
            }
            if (saveValues_) {
                historySetSaveValue(editor, true);
            }
            // The prefix goes in front of the value name the editor already has: prefix "P" and
            // name "N" give "P_N". Equal names under different prefixes thus stay apart.
            if (!historyPrefix_.isEmpty()) {
                historySetValueName(editor, historyPrefix_ + "_" + historySettings(editor).valueName);
            }
        }
    } else if (type == xvtDate || type == xvtTime) {
        pickerSetAutoGrayed(editor, true);
        editor->setTextValue(TCString());
        label->setProperty(kPickerLabel, true);
        label->installEventFilter(this);
        // The handler looks the label up through rows_, so the row must be complete by now. It is
        // connected before the value is set below, so that a grayed state changed by that value
        // can reach the label's colour.
        pickerSetOnGrayed(editor,
                          [this](QObject* sender, bool isGrayed) { uxdtmpckrGrayed(sender, isGrayed); });
    }

    // Going through setEditorsValue() lets OnSetEditorValue adjust the first value as it does
    // later ones. The result is not checked: a value the editor refuses still leaves the row in
    // place.
    setEditorsValue(editor, value);
    return editor;
}

// Lines the editors up behind the widest label and stretches them to the right edge. Only x and
// width change; rows keep their y and height, so the outcome of rowsNeedScrolling(), on which
// clientWidth() depends, cannot change halfway through the loop.
void TCEditorsBox::realignEditors()
{
    const int client = clientWidth();
    for (const Row& row : rows_) {
        if (row.editor == nullptr) {
            continue;
        }
        const int left = std::max(row.editor->x(), widestLabel_ + 4);
        row.editor->setGeometry(left, row.editor->y(), client - left - 2, row.editor->height());
    }
}

// The rows go first, so that a handler called while the widgets are being deleted finds no row for
// them. Only direct children are deleted by hand, since each takes its own children with it.
// entry_ is left as it is.
void TCEditorsBox::Clear()
{
    rows_.clear();
    const QList<QWidget*> children = content_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        delete child;
    }
    content_->resize(0, 0);
}

TCompoundEdit* TCEditorsBox::GetControls(int i) const
{
    return i >= 0 && i < GetEditorCount() ? rows_[static_cast<std::size_t>(i)].editor.data() : nullptr;
}

TCXEditsEntry* TCEditorsBox::entryAt(int i) const
{
    return i >= 0 && i < GetEditorCount() ? rows_[static_cast<std::size_t>(i)].entry : nullptr;
}

TCXEditsEntry* TCEditorsBox::entryOfEditor(const TCompoundEdit* editor) const
{
    const Row* row = rowOf(editor);
    return row != nullptr ? row->entry : nullptr;
}

QLabel* TCEditorsBox::labelOfEditor(const TCompoundEdit* editor) const
{
    const Row* row = rowOf(editor);
    return row != nullptr ? row->label.data() : nullptr;
}

// The first match wins. setValues() and getValues() reach their editors through this lookup, so
// they rely on the names within one entry being distinct.
TCompoundEdit* TCEditorsBox::editorByName(const char* name) const
{
    if (name == nullptr) {
        return nullptr;
    }
    for (const Row& row : rows_) {
        if (row.name.compareIC(name) == 0) {
            return row.editor;
        }
    }
    return nullptr;
}

void TCEditorsBox::focusEditor(const char* name)
{
    if (TCompoundEdit* editor = editorByName(name)) {
        editor->setFocus(Qt::OtherFocusReason);
    }
}

// Does nothing for the last row or an unknown editor. If the next row's editor is null the focus
// stays where it is; rows beyond are not tried.
void TCEditorsBox::focusNext(const TCompoundEdit* editor)
{
    for (std::size_t i = 0; i + 1 < rows_.size(); ++i) {
        if (rows_[i].editor == editor) {
            if (rows_[i + 1].editor != nullptr) {
                rows_[i + 1].editor->setFocus(Qt::OtherFocusReason);
            }
            return;
        }
    }
}

bool TCEditorsBox::setValue(const char* name, const TCString& text)
{
    TCompoundEdit* editor = editorByName(name);
    return editor != nullptr && setEditorsValue(editor, text);
}

bool TCEditorsBox::getValue(const char* name, TCString& text)
{
    TCompoundEdit* editor = editorByName(name);
    return editor != nullptr && getEditorsValue(editor, text);
}

// The handler is given a local copy, so the caller's text stays unchanged whatever is done to the
// value on its way to the editor.
bool TCEditorsBox::setEditorsValue(TCompoundEdit* editor, const TCString& text)
{
    TCString value(text);
    if (OnSetEditorValue) {
        OnSetEditorValue(this, editor, value);
    }
    return editor->setTextValue(value);
}

// Blanks are cut off before the handler sees the text. A false from the handler makes getValues()
// leave the entry's old value alone.
bool TCEditorsBox::getEditorsValue(TCompoundEdit* editor, TCString& text)
{
    text = trimmed(editor->getTextValue());
    return OnGetEditorValue ? OnGetEditorValue(this, editor, text) : true;
}

void TCEditorsBox::setValues()
{
    if (entry_ == nullptr) {
        return;
    }
    if (entry_->isSimple()) {
        setValue(entry_->c_str(), entry_->getValue());
        return;
    }
    TCXEditsList* list = entry_->getSubEntries();
    for (int i = 0; i < list->count(); ++i) {
        TCXEditsEntry* sub = list->at(i);
        if (sub->getValueType() != xvtNone) {
            setValue(sub->c_str(), sub->getValue());
        }
    }
}

// One failure does not stop the loop: if the second of three values fails, the first and third are
// still stored and the result is false. An entry without an editor, such as one OnCreateEditor
// refused, counts as a failure unless its type is xvtNone. With no entry set there is nothing to
// store, which is a success.
bool TCEditorsBox::getValues()
{
    if (entry_ == nullptr) {
        return true;
    }
    TCString text;
    if (entry_->isSimple()) {
        if (!getValue(entry_->c_str(), text)) {
            return false;
        }
        entry_->setValue(text);
        return true;
    }
    bool all = true;
    TCXEditsList* list = entry_->getSubEntries();
    for (int i = 0; i < list->count(); ++i) {
        TCXEditsEntry* sub = list->at(i);
        if (sub->getValueType() == xvtNone) {
            continue;
        }
        if (getValue(sub->c_str(), text)) {
            sub->setValue(text);
        } else {
            all = false;
        }
    }
    return all;
}

// Gives the first row, from the top, that is blank though its entry may not be empty, or null if
// there is none. The editor is read directly, so OnGetEditorValue has no say, and text made of
// blanks alone counts as empty.
TCompoundEdit* TCEditorsBox::haseNotFilled() const
{
    for (const Row& row : rows_) {
        if (row.editor != nullptr && row.entry != nullptr &&
            row.editor->getUCTextValue().trimmed().isEmpty() && !row.entry->canEmpty()) {
            return row.editor;
        }
    }
    return nullptr;
}

// Only the picker's state is toggled here; the label's colour follows through uxdtmpckrGrayed().
void TCEditorsBox::lblClick(QLabel* label)
{
    for (const Row& row : rows_) {
        if (row.label == label && row.editor != nullptr) {
            pickerSetGrayed(row.editor, !pickerGrayed(row.editor));
            return;
        }
    }
}

void TCEditorsBox::uxdtmpckrGrayed(QObject* sender, bool isGrayed)
{
    // For a sender that is no compound edit the cast gives null, which rowOf() answers with null.
    const Row* row = rowOf(qobject_cast<TCompoundEdit*>(sender));
    if (row == nullptr || row->label == nullptr) {
        return;
    }
    QPalette p = row->label->palette();
    p.setColor(QPalette::WindowText, toQColor(isGrayed ? clGray : clBtnText));
    row->label->setPalette(p);
}

// Leaving read-only mode does not enable everything: applyEnabled() asks each entry again, so
// those disabled on their own stay disabled.
void TCEditorsBox::SetReadOnly(bool on)
{
    readOnly_ = on;
    for (const Row& row : rows_) {
        applyEnabled(row);
    }
}

// Computed from the rows' geometry, not from the scroll bar's visibility, which may still lag
// behind while the rows are being laid out.
int TCEditorsBox::clientWidth() const
{
    return contentsRect().width() - (rowsNeedScrolling() ? kScrollRoom : 0);
}

bool TCEditorsBox::eventFilter(QObject* watched, QEvent* event)
{
    // The property is set on labels alone, which is what makes the cast to QLabel below valid.
    if (event->type() == QEvent::MouseButtonRelease && watched->property(kPickerLabel).toBool()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* label = static_cast<QLabel*>(watched);
        // Qt sends the release to the widget that was pressed even if the mouse has left it, so
        // the position is checked: dragging off the label cancels the click.
        if (mouse->button() == Qt::LeftButton && label->rect().contains(mouse->position().toPoint())) {
            lblClick(label);
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void TCEditorsBox::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    if (!rows_.empty()) {
        realignEditors();
        fitContent();
    }
}

const TCEditorsBox::Row* TCEditorsBox::rowOf(const TCompoundEdit* editor) const
{
    if (editor == nullptr) {
        return nullptr;
    }
    for (const Row& row : rows_) {
        if (row.editor == editor) {
            return &row;
        }
    }
    return nullptr;
}

// Labels count too, because a label sits 2 lower than its row's top and can end below the editor.
int TCEditorsBox::rowsBottom() const
{
    int bottom = 0;
    for (const Row& row : rows_) {
        if (row.editor != nullptr) {
            bottom = std::max(bottom, row.editor->y() + row.editor->height());
        }
        if (row.label != nullptr) {
            bottom = std::max(bottom, row.label->y() + row.label->height());
        }
    }
    return bottom;
}

bool TCEditorsBox::rowsNeedScrolling() const
{
    return rowsBottom() > contentsRect().height();
}

void TCEditorsBox::fitContent()
{
    content_->resize(clientWidth(), rows_.empty() ? 0 : rowsBottom() + 2);
}

void TCEditorsBox::applyEnabled(const Row& row)
{
    if (row.editor == nullptr) {
        return;
    }
    const bool enabled = !readOnly_ && (row.entry == nullptr || row.entry->enabled());
    row.editor->setEnabled(enabled);
    row.editor->setColor(enabled ? clWindow : clBtnFace);
}
