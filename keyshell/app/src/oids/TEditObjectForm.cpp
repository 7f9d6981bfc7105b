// The object editor of the OID dictionary.
#include "app/oids/TEditObjectForm.h"

#include "app/oids/TKvoOIDsList.h"
#include "oid_forms_impl.h"

#include <components/common/active_form.h>
#include <components/common/colors.h>
#include <components/common/dialog_buttons.h>
#include <components/common/message_dlg.h>
#include <components/common/sys_text.h>
#include <components/edits/TCOIDEdit.h>
#include <components/edits/THistoryEdit.h>

#include <QtGui/QKeyEvent>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// The value types the editor offers, in the order of their numbers 0 to 6.
const char* const kTypeCaptions[] = {"Отсутствует", "Строка",       "Логическое",     "Целое",
                                     "Дата",        "Дата и время", "Бинарные данные"};
// Counted from the array, so the buttons follow the captions: seven captions give the ids 0 to 6.
// A new caption must go at the position equal to its type number.
constexpr int kTypeCount = static_cast<int>(sizeof kTypeCaptions / sizeof kTypeCaptions[0]);

// Accepts the Latin letters only. QChar::isLetter would also let Cyrillic and other letters
// through, which a short name must not contain.
bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

bool isShortNameChar(QChar c)
{
    return isAsciiLetter(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') ||
           c == QLatin1Char('-');
}

// The field shows its value but takes no input: greyed with the button face.
void setReadOnlyLook(QWidget* field)
{
    QPalette p = field->palette();
    p.setColor(QPalette::Base, toQColor(clBtnFace));
    field->setPalette(p);
}

// The fields share one history key and differ by value name, so two fields given the same name
// would mix their histories.
void setHistory(THistoryEdit* edit, const char* valueName)
{
    edit->SetMaxHistCount(oidforms::kHistoryItems);
    edit->RegInfo().SetKey(TCString(oidforms::kHistoryKey));
    edit->RegInfo().SetValueName(TCString(valueName));
    edit->SetSaveHistory(true);
}

// Both check and accept read the names through this, so the text that is verified is the text that
// is stored.
QString trimmedText(const THistoryEdit* edit)
{
    return edit->currentText().trimmed();
}

} // namespace

// Edits one node of the dictionary, which stays owned by the caller. showNode loads the node into
// the fields, check compares them with the rest of the dictionary, and accept writes them back.
// The type buttons must be built before showNode, because SetValueType looks them up by id.
TEditObjectForm::TEditObjectForm(TKvoOIDsList& dictionary, TKvoOIDNode* node, bool editable, QWidget* parent)
    : QDialog(parent), dictionary_(dictionary), node_(node), editable_(editable), oid_(new TCOIDEdit(this)),
      shortName_(new THistoryEdit(this)), longName_(new THistoryEdit(this)),
      critical_(new QCheckBox(toQString("Критичное расширение"), this)),
      typeBox_(new QGroupBox(toQString("Тип значения"), this)), types_(new QButtonGroup(this)),
      ok_(new QPushButton(toQString("OK"), this)), cancel_(new QPushButton(toQString("Отменить"), this))
{
    nameParts();
    setupHistories();
    buildTypeGroup();
    showNode();
    buildLayout();
}

void TEditObjectForm::nameParts()
{
    setObjectName(QStringLiteral("EditObjectForm"));
    setWindowTitle(toQString("Параметры объекта"));
    oid_->setObjectName(QStringLiteral("oidedt1"));
    shortName_->setObjectName(QStringLiteral("hedt2"));
    longName_->setObjectName(QStringLiteral("hedt3"));
    critical_->setObjectName(QStringLiteral("chk1"));
    typeBox_->setObjectName(QStringLiteral("rg1"));
}

// The OID and the names keep their input histories; the short name's keys are watched.
void TEditObjectForm::setupHistories()
{
    oidforms::setOidHistory(oid_);
    setHistory(shortName_, "hedt2");
    setHistory(longName_, "hedt3");
    // The key events go to the combo box's inner line edit, so eventFilter has to be installed
    // there and not on the combo box.
    shortName_->lineEdit()->installEventFilter(this);
}

// One radio button per value type, four to a column.
void TEditObjectForm::buildTypeGroup()
{
    auto* typeLayout = new QGridLayout(typeBox_);
    for (int i = 0; i < kTypeCount; ++i) {
        auto* b = new QRadioButton(toQString(kTypeCaptions[i]), typeBox_);
        // The button's id is the value type's number, which lets ValueType and SetValueType
        // convert without a table.
        types_->addButton(b, i);
        // Fills column by column: button 5 goes to row 1 of column 1, so the seven types take a
        // column of four and one of three.
        typeLayout->addWidget(b, i % 4, i / 4);
    }
}

// The node's values; without editing the OID and the short name are read-only and greyed.
void TEditObjectForm::showNode()
{
    if (node_ != nullptr) {
        oid_->setTextValue(node_->oid());
        shortName_->setEditText(toQString(node_->shortName()));
        longName_->setEditText(toQString(node_->longName()));
        critical_->setChecked(node_->critical());
        SetValueType(node_->valueType());
    }
    // The long name, the criticality and the value type stay open in this mode; check and accept
    // follow the same division.
    if (!editable_) {
        oid_->setReadOnly(true);
        oid_->setColor(clBtnFace);
        oid_->Button()->setEnabled(false);
        shortName_->lineEdit()->setReadOnly(true);
        setReadOnlyLook(shortName_->lineEdit());
        setReadOnlyLook(shortName_);
    }
}

// The fields' rows over the criticality, the value types and the buttons.
void TEditObjectForm::buildLayout()
{
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(toQString("OID"), this), 0, 0);
    fields->addWidget(oid_, 0, 1);
    fields->addWidget(new QLabel(toQString("Короткое имя"), this), 1, 0);
    fields->addWidget(shortName_, 1, 1);
    fields->addWidget(new QLabel(toQString("Длинное имя"), this), 2, 0);
    fields->addWidget(longName_, 2, 1);
    fields->setColumnStretch(1, 1);
    QHBoxLayout* buttons = okCancelRow(this, ok_, cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(critical_);
    layout->addWidget(typeBox_);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(440, layout->sizeHint().height());
}

// Returns -1 when no button is checked, as after SetValueType was given a type without a button.
int TEditObjectForm::ValueType() const
{
    return types_->checkedId();
}

void TEditObjectForm::SetValueType(int type)
{
    QAbstractButton* b = types_->button(type);
    if (b != nullptr) {
        b->setChecked(true);
        return;
    }
    // A type the editor does not offer: no item is chosen, and the node keeps its type.
    types_->setExclusive(false);
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // for this loop and restored after it.
    for (QAbstractButton* other : types_->buttons()) {
        other->setChecked(false);
    }
    types_->setExclusive(true);
}

// Filters typing in the short name; returning true swallows the key. Text that arrives without key
// presses, such as a paste from the context menu, does not pass here, so check tests the whole
// name again.
bool TEditObjectForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == shortName_->lineEdit() && event->type() == QEvent::KeyPress && editable_) {
        // A short name is written into the extension format and is the object's element name: only
        // letters, digits, "_" and "-" are typed, and it begins with a letter.
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Backspace, Enter and Ctrl combinations yield control characters, and arrows yield no
        // text at all; these go on to the field so that editing and shortcuts keep working.
        if (text.size() == 1 && text[0] >= QLatin1Char(' ') && text[0] != QChar(0x7F)) {
            const QLineEdit* edit = shortName_->lineEdit();
            // Typing replaces the selection, so a selection from position 0 counts as the start.
            // With "ab" in the field, "1" is accepted at the end, but refused before the "a" or
            // with everything selected.
            const bool atStart =
                edit->hasSelectedText() ? edit->selectionStart() == 0 : edit->cursorPosition() == 0;
            if (!isShortNameChar(text[0]) || (atStart && !isAsciiLetter(text[0]))) {
                return true;
            }
        } else if (text.size() > 1) {
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TEditObjectForm::fail(QWidget* field, const QString& text)
{
    messageDlg(this, text, QMessageBox::Critical);
    field->setFocus();
}

// Verifies the fields in order and stops at the first failure. The OID and the short name come
// from the node when they are locked, and their format is then not tested, but all three values
// are still looked up in the dictionary.
bool TEditObjectForm::check()
{
    TCString oid = editable_ ? oid_->getTextValue() : node_->oid();
    oid.trim();
    const TCString shortName = editable_ ? toSysText(trimmedText(shortName_)) : node_->shortName();
    const TCString longName = toSysText(trimmedText(longName_));
    if (editable_) {
        if (!oid_->validate()) {
            fail(oid_, toQString("Поле заполнено некорректно!"));
            return false;
        }
        if (shortName.isEmpty()) {
            fail(shortName_, toQString("Поле необходимо заполнить!"));
            return false;
        }
        // Reading the first character relies on the empty test above. It is a byte of the system
        // text, so a Cyrillic letter falls outside the ASCII ranges and is refused.
        if (!isAsciiLetter(QLatin1Char(shortName[0]))) {
            fail(shortName_, toQString("Значение поля должно начинаться с буквы!"));
            return false;
        }
        if (!TKvoOIDNode::isValidShortName(shortName.c_str())) {
            fail(shortName_,
                 toQString("Короткое имя может содержать только латинские буквы, цифры, \"_\" и \"-\"!"));
            return false;
        }
    }
    if (longName.isEmpty()) {
        fail(longName_, toQString("Поле необходимо заполнить!"));
        return false;
    }
    if (!TKvoOIDNode::isValidLongName(longName.c_str())) {
        fail(longName_,
             toQString(
                 "Длинное имя не может содержать символы \"\\\", \":\", \",\", \"=\" и переводы строки!"));
        return false;
    }
    const TKvoOIDNode* other = dictionary_.findByOid(oid.c_str());
    // The node being edited is already in the dictionary and finds itself, so only a different
    // node counts as a clash; a new node is not there yet.
    if (other != nullptr && other != node_) {
        TCString text;
        text.printf("OID \"%s\" уже принадлежит объекту \"%s\"!", oid.c_str(), other->shortName().c_str());
        fail(oid_, toQString(text));
        return false;
    }
    other = dictionary_.findByShortName(shortName.c_str());
    if (other != nullptr && other != node_) {
        TCString text;
        text.printf("Короткое имя \"%s\" уже принадлежит объекту с OID \"%s\"!", shortName.c_str(),
                    other->oid().c_str());
        fail(shortName_, toQString(text));
        return false;
    }
    other = dictionary_.findByLongName(longName.c_str());
    // Unlike the OID and the short name, a long name may be repeated if the user agrees.
    if (other != nullptr && other != node_) {
        TCString text;
        text.printf("Длинное имя \"%s\" уже принадлежит объекту \"%s\"!\nПродолжить все равно?",
                    longName.c_str(), other->shortName().c_str());
        if (messageDlg(this, toQString(text), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes) {
            shortName_->setFocus();
            return false;
        }
    }
    return true;
}

// The node is written only after every check has passed, so a cancelled or refused dialog leaves
// it unchanged. The locked fields are not written back.
void TEditObjectForm::accept()
{
    if (node_ == nullptr || !check()) {
        return;
    }
    if (editable_) {
        node_->setOid(oid_->getTextValue().c_str());
        node_->setShortName(toSysText(trimmedText(shortName_)).c_str());
    }
    node_->setLongName(toSysText(trimmedText(longName_)).c_str());
    node_->setCritical(critical_->isChecked());
    // With no button checked the value is -1 and must not be cast to a type; the node's own type
    // is kept.
    if (ValueType() >= 0) {
        node_->setValueType(static_cast<TCEditsEntryType>(ValueType()));
    }
    QDialog::accept();
}

// Returns true once the node holds the new values. Nothing is saved here: the caller adds the node
// to the dictionary or saves it, and undoes the change itself if that fails.
bool editOidObjectDlg(TKvoOIDsList& dictionary, TKvoOIDNode* node, bool editable)
{
    if (node == nullptr) {
        return false;
    }
    TEditObjectForm form(dictionary, node, editable, activeOrMainForm());
    return form.exec() == QDialog::Accepted;
}
