// The request parameters editor driven as the user drives it: values typed into the editors box,
// the tree, the checks and their messages, the name and locality rules, the key kinds, the new
// password and the hidden keys; and the maker running it as its editor.
#include "app/requests/TCRequestParamMaker.h"
#include "app/requests/TEditUserParmsForm.h"
#include "app/requests/TFPropFrame.h"

#include "harness/gui_test.h"
#include "harness/modal_answerer.h"
#include "harness/passwords.h"

#include <components/common/sys_text.h>
#include <components/edits/TCEditorsBox.h>
#include <components/edits/TCheckBoxes.h>
#include <components/edits/TCompoundEdit.h>
#include <components/edits/TCompoundHistoryEdit.h>
#include <components/edits/editor_classes.h>

#include <pkiapi/kvo_init.h>
#include <pkicore/objects/profiles/TCXProfileDescriptor.h>
#include <pkicore/objects/x509/TCX509Entry.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>
#include <testsupport/config_home.h>

#include <QtCore/QRegularExpression>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using kstest::ModalAnswerer;

namespace {

// The histories test expects this name inside a value name, "CN.pf_test", so a change here has to
// be made there too.
constexpr const char* kProfileName = "pf_test";
// These four captions are compared with the text of the tree's items as a whole, so they have to
// equal what the form shows letter for letter. The first two are the top level groups; the other
// two are extensions that sit below the second group.
constexpr const char* kSubjectNode = "Параметры владельца";
constexpr const char* kExtensionsNode = "Дополнения X.509";
constexpr const char* kDirectoryNode = "Персональные данные";
constexpr const char* kAltNameNode = "Альтернативное имя владельца";

QString q(const char* text)
{
    return toQString(text);
}

// A profile of the test's own: the subject template and the editable extensions as given.
std::unique_ptr<TCXProfileDescriptor> makeProfile(const char* subject, const char* extensions,
                                                  unsigned flags = pfMayBeForSign | pfMayBeForKeyAgreement)
{
    // The profile carries the subject template as a comma separated list such as "CN,SN,GN". The
    // order of that list matters: the name test relies on it to decide which editor comes first.
    auto p = std::make_unique<TCXProfileDescriptor>(kProfileName, "Тестовый", "тестового", 7, subject);
    p->flags = flags;
    // Null leaves the profile without editable extensions. Otherwise the text has one extension
    // per line, with its fields after the colon separated by commas.
    if (extensions != nullptr) {
        // A non-fatal check, because the ASSERT macros return without a value and cannot stand in
        // a function that returns the profile.
        EXPECT_TRUE(p->editedExts.parse(extensions));
    }
    return p;
}

// Every attribute of the subject gets a value, so that only the value under test can fail.
void fillSubject(TCRequestParamMaker& maker)
{
    // The list belongs to the maker, so the values set here are the ones the editor later shows
    // and checks. The qualified call picks the at of the base list, whose entries take a value.
    TCX509NameList& names = maker.nameList();
    for (int i = 0; i < names.count(); ++i) {
        names.TCXEditsList::at(i)->setValue(TCString("Значення"));
    }
}

// The result points into the maker's own list and must not outlive the maker. Most callers
// dereference it at once, so the name has to be part of the profile's subject template.
TCXEditsEntry* subjectEntry(TCRequestParamMaker& maker, const char* name)
{
    return maker.nameList().findByName(name, false);
}

// The editor is found by the entry's name inside the form's editors box, and null comes back when
// the form has no such box. For an extension's entry the tests first select its node in the tree,
// then ask for the editor.
TCompoundEdit* editorOf(QWidget* form, const char* name)
{
    auto* box = ModalAnswerer::child<TCEditorsBox>(form, "CEditorsBox1");
    return box != nullptr ? box->editorByName(name) : nullptr;
}

// The search goes through all levels, because the extension nodes are children of a group. When
// nothing matches, value(0) gives null instead of failing on an empty list; clickNode checks for
// that.
QTreeWidgetItem* nodeOf(QWidget* form, const char* caption)
{
    auto* tree = ModalAnswerer::child<QTreeWidget>(form, "tv1");
    const QList<QTreeWidgetItem*> found = tree->findItems(q(caption), Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

// Clicks the node's row as the user would.
void clickNode(QWidget* form, QTreeWidgetItem* node)
{
    auto* tree = ModalAnswerer::child<QTreeWidget>(form, "tv1");
    // A failed assertion leaves only this helper, and the test that called it goes on. The same
    // holds for typeInto.
    ASSERT_NE(nullptr, node);
    // The rectangle of an item is given in the coordinates of the viewport, so the click goes to
    // the viewport and not to the tree itself. The node has to be laid out, with its parents
    // expanded, for the rectangle to mean anything.
    kstest::click(tree->viewport(), tree->visualItemRect(node).center());
}

// Replaces the editor's text by typing it.
void typeInto(QWidget* editor, const QString& text)
{
    ASSERT_NE(nullptr, editor);
    // The mouse reason is used because a line edit reached by Tab would select its contents by
    // itself; here the selection is made explicitly by the next key.
    editor->setFocus(Qt::MouseFocusReason);
    // Select all and delete empties the editor first, so the typed text replaces a value that
    // fillSubject or an earlier step has put there.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    for (const QChar c : text) {
        // The char overload of keyClick maps ASCII characters to key codes. A Cyrillic letter has
        // no such code, so it is sent as the text of an event with an unknown key, which is the
        // part a line edit inserts.
        if (c.unicode() < 0x80) {
            QTest::keyClick(editor, static_cast<char>(c.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

// Button1 is the form's OK. The scripts make this the last act of a step, since accepting either
// closes the form or brings up a message box, and the box is the business of the next step.
void pressOk(QWidget* form)
{
    ModalAnswerer::later(ModalAnswerer::child<QPushButton>(form, "Button1"));
}

// Button2 is the form's Cancel, after which editUserParamsDlg returns false. Scripts use it to get
// out of a form that a refused value has kept open.
void pressCancel(QWidget* form)
{
    ModalAnswerer::later(ModalAnswerer::child<QPushButton>(form, "Button2"));
}

// Dismisses a message box by its button "btn2". The box appears on top of the editor, so after
// this the script has the form in front of it again.
void answerOk(QWidget* box)
{
    ModalAnswerer::later(ModalAnswerer::child<QPushButton>(box, "btn2"));
}

// A fresh registry, the viewer's password policy and the system's objects for each test.
class RequestEditor : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, not before each one; zero means success.
    static void SetUpTestSuite() { ASSERT_EQ(0u, Kvo_Initalize()); }

    // Shows the form and makes it the active window, so that focus moves as with a user.
    static void showActive(QWidget* form)
    {
        // The form is shown first and activated afterwards, and the wait is needed because the
        // window system grants activation asynchronously. Without it the first clicks and keys
        // could arrive before the focus does.
        ASSERT_TRUE(kstest::showAndWait(form));
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }

private:
    // Members are destroyed in reverse order, so the password policy is put away before the
    // configuration home it was declared after.
    testsupport::ConfigHomeScope home_;
    // The tests depend on these three values: seven characters are too few for the minimum of 8,
    // the password field takes at most 32, and the test data key is expected to enter the third
    // value as the password.
    kstest::PasswordPolicyScope policy_{8, 32, "12345678"};
};

} // namespace

// Each row gets its own maker, so a refused value cannot reach the next row, while the profile is
// shared. A refused row passes through three windows: the form, the message box and the form
// again. An accepted one closes at the first OK.
TEST_F(RequestEditor, BadValuesAreRefusedWithTheirMessagesAndTheFormStaysOnTheEntry)
{
    const auto profile = makeProfile(
        "CN,O", "subjectDirectoryAttributes:EDRPOU_Code?~str,DRFOU_Code?~str\nsubjectAltName:email?~str");
    // The rows separate checks that could hide each other. "1234567" has 7 characters and fails on
    // length; "1234567A" has the required 8, passes the length check and fails on the letter;
    // "12345678" passes both.
    struct Row
    {
        const char* entry;
        const char* node;
        // The addresses fail in different ways: one has no at sign, one has two, and one is well
        // formed apart from a brace, which has a message of its own naming the character.
        const char* value;
        const char* message; // null: accepted
    } rows[] = {
        {"EDRPOU_Code", kDirectoryNode, "1234567",
         "Значение параметра \"EDRPOU_Code\" должно быть длиной 8 символов!"},
        {"EDRPOU_Code", kDirectoryNode, "1234567A",
         "Значение параметра \"EDRPOU_Code\" должно состоять только из цифр!"},
        {"EDRPOU_Code", kDirectoryNode, "12345678", nullptr},
        {"DRFOU_Code", kDirectoryNode, "12345678901",
         "Значение параметра \"DRFOU_Code\" должно быть длиной 10 символов!"},
        {"DRFOU_Code", kDirectoryNode, "1234567890", nullptr},
        {"email", kAltNameNode, "user.example.org", "Значение параметра \"email\" заполнено не корретно!"},
        {"email", kAltNameNode, "us@er@example.org", "Значение параметра \"email\" заполнено не корретно!"},
        {"email", kAltNameNode, "user{@example.org",
         "Значение параметра \"email\" не может содержать символ '{'!"},
        {"email", kAltNameNode, "user@example.org", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.entry) + " = " + r.value);
        TCRequestParamMaker maker(profile.get(), nullptr);
        fillSubject(maker);
        bool onEntry = false;
        // The script has to exist before the dialog is run, because editUserParamsDlg does not
        // return until the form is closed. Its steps are taken in order, one for each modal window
        // that comes up.
        ModalAnswerer script({[&](QWidget* form) {
                                  clickNode(form, nodeOf(form, r.node));
                                  typeInto(editorOf(form, r.entry), QString::fromLatin1(r.value));
                                  pressOk(form);
                              },
                              [&](QWidget* box) { answerOk(box); },
                              [&](QWidget* form) {
                                  // The form is still open on the failing entry's node and editor.
                                  auto* tree = ModalAnswerer::child<QTreeWidget>(form, "tv1");
                                  // Both conditions count: the tree must stand on the node of the
                                  // failing entry, and the focus inside the form must be in that
                                  // entry's editor, so the user can correct the value at once.
                                  onEntry = tree->currentItem() == nodeOf(form, r.node) &&
                                            form->focusWidget() == editorOf(form, r.entry);
                                  pressCancel(form);
                              }});
        const bool ok = editUserParamsDlg(maker, nullptr, "Проверка");
        if (r.message == nullptr) {
            EXPECT_TRUE(ok);
            // One window means that neither a message box nor a second round of the form appeared;
            // the remaining steps of the script stay unused.
            EXPECT_EQ(1, script.seen());
            // The value is read from the maker and not from the editor, which proves that OK has
            // carried it over.
            EXPECT_STREQ(r.value, maker.editExtensions().findByName(r.entry, true)->getValue().c_str());
            continue;
        }
        EXPECT_FALSE(ok);
        // This assertion is fatal because the next lines index the recorded windows. Index 0 is
        // the form, 1 the message box, 2 the form after the refusal.
        ASSERT_EQ(3, script.seen());
        EXPECT_EQ(q("Ошибка"), script.titles()[1]);
        EXPECT_EQ(q(r.message), script.texts()[1]);
        EXPECT_TRUE(onEntry);
    }
}

// The values are set straight on the maker's entries and the form is only accepted, so the test
// covers the required check at OK and not typing. "O" stays empty in all rows; what differs is
// whether something else may stand in for it.
TEST_F(RequestEditor, RequiredValuesAndTheirAlternatives)
{
    const auto profile = makeProfile("CN,O", "subjectAltName:email?~str");
    struct Row
    {
        const char* name;
        const char* cn;
        // A comma separated list of names, or null for none. With "email,unknownName" and an empty
        // email the message lists the caption of "O" followed by the list as given. With
        // "unknownName,email" and a filled email the form is accepted, so an unknown name in front
        // does not end the search.
        const char* alternatives; // of "O", which is left empty
        const char* email;
        const char* message; // null: accepted
    } rows[] = {
        {"an empty common name", "", nullptr, "",
         "Параметр \"Полное имя\" должен быть обязательно заполнен!"},
        {"an empty organisation", "Ім'я", nullptr, "",
         "Параметр \"Организация\" должен быть обязательно заполнен!"},
        {"neither it nor its alternatives", "Ім'я", "email,unknownName", "",
         "Один из параметров: \"Организация,email,unknownName\", должен быть обязательно заполнен!"},
        {"an alternative filled", "Ім'я", "unknownName,email", "a@b.c", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TCRequestParamMaker maker(profile.get(), nullptr);
        subjectEntry(maker, "CN")->setValue(TCString(r.cn));
        if (r.alternatives != nullptr) {
            subjectEntry(maker, "O")->setAltList(TCString(r.alternatives));
        }
        maker.editExtensions().findByName("email", true)->setValue(TCString(r.email));
        // The two steps cover the form and a possible message box. In a refused row the form is
        // still open after the box and the script has no further step, which is why the number of
        // windows is checked below only from below.
        ModalAnswerer script({[&](QWidget* form) { pressOk(form); }, [&](QWidget* box) { answerOk(box); }});
        const bool ok = editUserParamsDlg(maker, nullptr, nullptr);
        EXPECT_EQ(r.message == nullptr, ok);
        if (r.message != nullptr) {
            ASSERT_GE(script.seen(), 2);
            EXPECT_EQ(q(r.message), script.texts()[1]);
        }
    }
}

// The form is built directly and shown without running it as a dialog, so the test can click from
// node to node itself. The checks are set off by leaving a node; OK is not pressed here.
TEST_F(RequestEditor, LeavingANodeChecksItsEditorsAndAPartlyFilledMaskKeepsTheNode)
{
    const auto profile = makeProfile("CN", "subjectDirectoryAttributes:EDRPOU_Code?~str");
    TCRequestParamMaker maker(profile.get(), nullptr);
    fillSubject(maker);
    // The mask has eight digit places with an underscore for an empty one. It is set before the
    // form is built, so that the form finds it on the entry.
    maker.editExtensions().findByName("EDRPOU_Code", true)->setInputMask("99999999;1;_");
    TEditUserParmsForm form(nullptr, maker, false);
    showActive(&form);
    const char* node = kDirectoryNode;
    clickNode(&form, nodeOf(&form, node));
    typeInto(editorOf(&form, "EDRPOU_Code"), QStringLiteral("123"));
    {
        // The answerer lives only in this block, so its count covers this one attempt to leave the
        // node, and the next attempt gets a new one.
        ModalAnswerer script([&](QWidget* box) { answerOk(box); });
        clickNode(&form, nodeOf(&form, kSubjectNode));
        // Waiting runs the event loop, which gives anything queued by the click time to finish,
        // including the return of the tree to the old node.
        QTest::qWait(50);
        ASSERT_EQ(1, script.seen());
        EXPECT_EQ(q("Параметр \"EDRPOU_Code\" должен быть либо заполнен полностью, либо оставаться пустым!"),
                  script.texts()[0]);
    }
    EXPECT_EQ(nodeOf(&form, node), form.tv1->currentItem());
    // The editor's text still contains underscores for the unfilled places, so these are removed
    // before the comparison: three digits typed leave five places blank.
    EXPECT_EQ(QStringLiteral("123"), editorOf(&form, "EDRPOU_Code")->text().remove(QLatin1Char('_')))
        << "what was typed stays for the user to finish";

    // A full code of a letter fails the digits check when the node is left; a good one passes.
    typeInto(editorOf(&form, "EDRPOU_Code"), QStringLiteral("1234567"));
    {
        ModalAnswerer script([&](QWidget* box) { answerOk(box); });
        clickNode(&form, nodeOf(&form, kSubjectNode));
        QTest::qWait(50);
        // Seven digits leave one of the eight places blank. Only the number of messages is checked
        // here, not their text.
        EXPECT_EQ(1, script.seen());
    }
    typeInto(editorOf(&form, "EDRPOU_Code"), QStringLiteral("12345678"));
    // An answerer without steps serves as a counter: a message box on leaving the node would show
    // up as a seen window. It is created after the typing and before the click.
    const ModalAnswerer none;
    clickNode(&form, nodeOf(&form, kSubjectNode));
    QTest::qWait(50);
    EXPECT_EQ(0, none.seen());
    EXPECT_EQ(nodeOf(&form, kSubjectNode), form.tv1->currentItem());
    // OK has not been pressed, yet the entry already has the code: leaving a node that passes its
    // checks writes the editors' values into the maker.
    EXPECT_STREQ("12345678", maker.editExtensions().findByName("EDRPOU_Code", true)->getValue().c_str());
}

// Which field derives from which depends on the order of the names in the subject template. With
// CN in front, the full name is split into surname and given names; with SN and GN in front, CN is
// put together from them.
TEST_F(RequestEditor, NameComposedOrSplitByTheOrderOfTheEditors)
{
    struct Row
    {
        const char* name;
        const char* subject;
        // Set, it adds kCanEmpty to the surname's flags, and then the common name is kept whole:
        // "Леся Українка" leaves both SN and GN empty.
        bool surnameMayBeEmpty;
        // Pairs that a row does not give are null by the rules of aggregate initialisation, and
        // the typing loop stops at the first of them.
        const char* typed[3][2]; // editor, text; typed in this order, each left with Tab
        const char* cn;
        const char* sn;
        const char* gn;
    } rows[] = {
        {"common name first: split at the first blank",
         "CN,SN,GN",
         false,
         {{"CN", "Шевченко Тарас Григорович"}},
         "Шевченко Тарас Григорович",
         "Шевченко",
         "Тарас Григорович"},
        {"one word: the surname only", "CN,SN,GN", false, {{"CN", "Кобзар"}}, "Кобзар", "Кобзар", ""},
        {"surname first: composed",
         "SN,GN,CN",
         false,
         {{"SN", "Франко"}, {"GN", "Іван"}},
         "Франко Іван",
         "Франко",
         "Іван"},
        {"surname alone composes nothing", "SN,GN,CN", false, {{"SN", "Франко"}}, "", "Франко", ""},
        {"a surname that may stay empty: no split",
         "CN,SN,GN",
         true,
         {{"CN", "Леся Українка"}},
         "Леся Українка",
         "",
         ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto profile = makeProfile(r.subject, nullptr);
        TCRequestParamMaker maker(profile.get(), nullptr);
        if (r.surnameMayBeEmpty) {
            TCXEditsEntry* sn = subjectEntry(maker, "SN");
            // The flag is added to those already present, so the entry keeps its other properties,
            // and this happens before the form reads the entry.
            sn->setFlags(sn->getFlags() | TCXEditsEntry::kCanEmpty);
        }
        {
            TEditUserParmsForm form(nullptr, maker, false);
            showActive(&form);
            for (const auto& t : r.typed) {
                if (t[0] == nullptr) {
                    break;
                }
                TCompoundEdit* editor = editorOf(&form, t[0]);
                typeInto(editor, q(t[1]));
                // Tab moves the focus on, and leaving an editor is what sets off the composing or
                // splitting. For SN "Франко" and then GN "Іван" the result is CN "Франко Іван",
                // while the surname alone leaves CN empty.
                QTest::keyClick(editor, Qt::Key_Tab);
            }
            // Copies the texts of the editors into the maker's entries. The form is gone when the
            // results are compared, so without this call they would not reflect what the editors
            // last showed.
            form.CEditorsBox1->getValues();
        }
        EXPECT_STREQ(r.cn, subjectEntry(maker, "CN")->getValue().c_str());
        EXPECT_STREQ(r.sn, subjectEntry(maker, "SN")->getValue().c_str());
        EXPECT_STREQ(r.gn, subjectEntry(maker, "GN")->getValue().c_str());
    }
}

TEST_F(RequestEditor, TheCapitalEmptiesAndLocksTheRegion)
{
    const auto profile = makeProfile("CN,L,ST", nullptr);
    TCRequestParamMaker maker(profile.get(), nullptr);
    subjectEntry(maker, "CN")->setValue(TCString("Власник"));
    // A region is filled in beforehand, so that its disappearance can be told from a field that
    // was empty all along.
    subjectEntry(maker, "ST")->setValue(TCString("Київська"));
    TCXEditsEntry* st = subjectEntry(maker, "ST");
    bool locked = false;
    bool unlocked = false;
    ModalAnswerer script([&](QWidget* form) {
        TCompoundEdit* region = editorOf(form, "ST");
        typeInto(editorOf(form, "L"), q("Київ"));
        // Three things are tested together: the editor is disabled, its text is gone, and the
        // entry behind it is disabled as well. The focus has not left the city's editor, so the
        // form reacts to the typing itself.
        locked = !region->isEnabled() && region->text().isEmpty() && !st->enabled();
        typeInto(editorOf(form, "L"), q("Львів"));
        // Another city gives the region back to the user; only the enabled state is checked, not
        // the text.
        unlocked = region->isEnabled() && st->enabled();
        // The capital is typed once more so that OK is pressed in the locked state, with the
        // region empty.
        typeInto(editorOf(form, "L"), q("Київ"));
        // The region stays empty: the required check passes it while it is locked.
        pressOk(form);
    });
    EXPECT_TRUE(editUserParamsDlg(maker, nullptr, nullptr));
    EXPECT_EQ(1, script.seen()) << "no message for the empty region";
    EXPECT_TRUE(locked);
    EXPECT_TRUE(unlocked);
    EXPECT_STREQ("", st->getValue().c_str());
    EXPECT_FALSE(st->enabled());
}

// The first form is only built, to look at the limits of the password fields and the state of OK.
// The second runs as a dialog with a password buffer, and the third has none.
TEST_F(RequestEditor, NewPasswordWithConfirmationAndTheHiddenKeys)
{
    const auto profile = makeProfile("CN,SN,GN,O,L,ST", "subjectAltName:email?~str");
    ASSERT_TRUE(profile->presetExts.parse("keyUsage?set:digitalSignature"));
    TCRequestParamMaker maker(profile.get(), nullptr);
    fillSubject(maker);
    maker.setMode(rgmShowModes);
    {
        TEditUserParmsForm form(nullptr, maker, true);
        EXPECT_EQ(32, form.PasswordEdit->maxLength());
        EXPECT_EQ(QLineEdit::Password, form.PasswordConfirm->echoMode());
        // Seven characters once trimmed are too few.
        kstest::expectNewPasswordRules(form.PasswordEdit, form.PasswordConfirm, form.Button1,
                                       {{" abcdefg ", " abcdefg ", false}});
    }

    // A password with blanks at either end is refused as it stands: cut, it would not be the one
    // the user typed. The buffer stays untouched until a good one is accepted.
    char password[kMakerPasswordSize] = "untouched";
    bool saved = false;
    // The first step enters a password of 13 characters with a blank at both ends, which is long
    // enough for OK to be pressed but refused by the check behind it. The third enters the same
    // password without the blanks, 11 characters.
    ModalAnswerer script(
        {[&](QWidget* form) {
             typeInto(ModalAnswerer::child<QLineEdit>(form, "PasswordEdit"), q(" Пароль-2468 "));
             typeInto(ModalAnswerer::child<QLineEdit>(form, "PasswordConfirm"), q(" Пароль-2468 "));
             pressOk(form);
         },
         [&](QWidget* box) { answerOk(box); },
         [&](QWidget* form) {
             typeInto(ModalAnswerer::child<QLineEdit>(form, "PasswordEdit"), q("Пароль-2468"));
             typeInto(ModalAnswerer::child<QLineEdit>(form, "PasswordConfirm"), q("Пароль-2468"));
             // The picture is taken while both fields are filled and before OK closes the form;
             // the result is checked only after the dialog has ended.
             saved = kstest::saveScreenshot(QStringLiteral("request-editor"));
             pressOk(form);
         }});
    EXPECT_TRUE(editUserParamsDlg(maker, password, "Генерация ключей"));
    ASSERT_EQ(3, script.seen());
    EXPECT_EQ(q("Генерация ключей"), script.titles()[0]);
    EXPECT_EQ(q("Пароль не может начинаться или заканчиваться пробелом!"), script.texts()[1]);
    EXPECT_STREQ("Пароль-2468", password);
    EXPECT_TRUE(saved);

    // Without a buffer the group is hidden and OK needs no password.
    TEditUserParmsForm plain(nullptr, maker, false);
    // This form is not shown, so isVisible would be false for its children in any case.
    // isVisibleTo tells whether the group would appear if the form were shown.
    EXPECT_FALSE(plain.grpBox1->isVisibleTo(&plain));
    EXPECT_TRUE(plain.Button1->isEnabled());
}

TEST_F(RequestEditor, TestDataKeyFillsTheNamesAndPasswords)
{
    const auto profile = makeProfile("CN,O", "velmarExtUserID?~str:");
    TCRequestParamMaker maker(profile.get(), nullptr);
    // "O" gets a value here because an empty one would be refused at OK. CN is left empty on
    // purpose, as the key is expected to fill it.
    subjectEntry(maker, "O")->setValue(TCString("Організація"));
    char password[kMakerPasswordSize] = {};
    ModalAnswerer script([&](QWidget* form) {
        // The key combination goes to an ordinary editor, but its effect reaches beyond that
        // field: the common name, the user identifier and the password are all filled by it.
        QTest::keyClick(editorOf(form, "O"), Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
        pressOk(form);
    });
    ASSERT_TRUE(editUserParamsDlg(maker, password, nullptr));
    const QRegularExpression name(QStringLiteral("^TestUser \\d{12}$"));
    const QRegularExpression id(QStringLiteral("^TestUser\\d{12}$"));
    const QString cn = toQString(subjectEntry(maker, "CN")->getValue());
    EXPECT_TRUE(name.match(cn).hasMatch()) << cn.toStdString();
    const QString uid = toQString(maker.editExtensions().findByName("velmarExtUserID", true)->getValue());
    EXPECT_TRUE(id.match(uid).hasMatch()) << uid.toStdString();
    // "TestUser " with its blank is 9 characters long and "TestUser" 8, so both calls leave just
    // the twelve digits.
    EXPECT_EQ(cn.mid(9), uid.mid(8)) << "one time stamp for both";
    EXPECT_STREQ("12345678", password);
}

// The first part runs the form once per row and compares the mode word and the extensions that OK
// leaves in the maker. The second part shows that OK is refused when neither the profile nor the
// user gives a kind of key.
TEST_F(RequestEditor, KeyKindsAndModeBits)
{
    constexpr const char* kBothKinds =
        "keyUsage?set:digitalSignature,keyAgreement\nextendedKeyUsage?set:tempCertificate";
    struct Row
    {
        const char* name;
        unsigned mode;
        unsigned profileFlags;
        // An index into the check boxes, which follow the order of the bits in boxesEnabled:
        // clearing box 2 takes away key agreement.
        int uncheck; // box the user clears, -1 none
        // One bit per box, from the lowest: start certificate, signature keys, key agreement. So
        // 0x6 means that only the start certificate is locked, and 0x1 that only it may be
        // changed.
        unsigned boxesEnabled;
        unsigned modeAfter;
        bool temporary;
        // Expected only when signature keys, key agreement keys and the start certificate are all
        // chosen and it is not a key change; taking away one of the three is enough to lose the
        // purpose.
        bool genKA;
    } rows[] = {
        {"boxes hidden: signature keys", 0, 0x600, -1, 0x7, rgmSignKeys, true, false},
        {"all three: the key-agreement purpose", rgmShowModes, 0x600, -1, 0x7,
         rgmShowModes | rgmSignKeys | rgmKAKeys | rgmStartCert, true, true},
        {"key change: kinds locked, no purpose", rgmShowModes | rgmKeyChange, 0x600, -1, 0x1,
         rgmShowModes | rgmKeyChange | rgmSignKeys | rgmKAKeys | rgmStartCert, true, false},
        {"start certificate cleared", rgmShowModes | rgmStartCleared, 0x600, -1, 0x7,
         rgmShowModes | rgmStartCleared | rgmSignKeys | rgmKAKeys, false, false},
        {"start certificate locked by the profile", rgmShowModes, 0x600 | pfSFDisabled, -1, 0x6,
         rgmShowModes | rgmStartLocked | rgmSignKeys | rgmKAKeys | rgmStartCert, true, true},
        {"the user clears key agreement", rgmShowModes, 0x600, 2, 0x7,
         rgmShowModes | rgmSignKeys | rgmStartCert, true, false},
        {"key agreement not offered by the profile", rgmShowModes, pfMayBeForSign, -1, 0x3,
         rgmShowModes | rgmSignKeys | rgmKAKeys | rgmStartCert, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto profile = makeProfile("CN", nullptr, r.profileFlags);
        ASSERT_TRUE(profile->presetExts.parse(kBothKinds));
        TCRequestParamMaker maker(profile.get(), nullptr);
        fillSubject(maker);
        maker.setMode(r.mode);
        unsigned enabled = 0;
        bool shown = false;
        ModalAnswerer script([&](QWidget* form) {
            auto* boxes = ModalAnswerer::child<TCheckBoxes>(form, "chckbxs1");
            shown = boxes->isVisible();
            // The boxes are read before the click and before OK, while the form still shows the
            // state it opened with.
            enabled = boxes->GetEnabledFlag();
            if (r.uncheck >= 0) {
                kstest::click(boxes->GetButtons(r.uncheck));
            }
            pressOk(form);
        });
        ASSERT_TRUE(editUserParamsDlg(maker, nullptr, nullptr));
        EXPECT_EQ((r.mode & rgmShowModes) != 0, shown);
        // With the boxes hidden their enabled state has no meaning for the user, so the 0x7 in the
        // first row is not compared.
        if (shown) {
            EXPECT_EQ(r.boxesEnabled, enabled);
        }
        EXPECT_EQ(r.modeAfter, maker.mode());
        // The full list is searched by a path of extension and field, separated by a backslash.
        // Null means that the purpose is absent.
        EXPECT_EQ(r.temporary,
                  maker.fullExtensions().findByPath("extendedKeyUsage\\tempCertificate") != nullptr);
        EXPECT_EQ(r.genKA, maker.fullExtensions().findByPath("extendedKeyUsage\\genKAKeys") != nullptr);
    }

    // No kind of key at all: the box names the problem and the form stays open.
    const auto profile = makeProfile("CN", nullptr);
    // This profile has no preset key usage, so none of the key kinds is on when the form opens,
    // and OK is refused. The third step cancels the form that has stayed open.
    TCRequestParamMaker maker(profile.get(), nullptr);
    fillSubject(maker);
    maker.setMode(rgmShowModes);
    ModalAnswerer script({[&](QWidget* form) { pressOk(form); }, [&](QWidget* box) { answerOk(box); },
                          [&](QWidget* form) { pressCancel(form); }});
    EXPECT_FALSE(editUserParamsDlg(maker, nullptr, nullptr));
    ASSERT_EQ(3, script.seen());
    EXPECT_EQ(q("Не задан режим генерации"), script.titles()[1]);
    EXPECT_EQ(q("Необходимо задать хотя бы один из режимов формрования ключей!"), script.texts()[1]);
}

TEST_F(RequestEditor, TheMakerRunsTheEditorAndEscapeCancels)
{
    const auto profile = makeProfile("CN", "subjectAltName:email?~str");
    TCRequestParamMaker maker(profile.get(), nullptr);
    fillSubject(maker);
    {
        // Esc is sent to an editor inside the form, and the form has to close all the same. No
        // dialogs are installed in this test, so the maker runs its own editor.
        ModalAnswerer script([&](QWidget* form) { QTest::keyClick(editorOf(form, "CN"), Qt::Key_Escape); });
        EXPECT_EQ(KVO_E_CANCELLED, maker.prepareRequestExtensions(0, nullptr, nullptr));
        ASSERT_EQ(1, script.seen());
        // No caption was passed, so the window has to carry the maker's title.
        EXPECT_EQ(toQString(maker.title()), script.titles()[0]);
    }
    ModalAnswerer script([&](QWidget* form) {
        auto* tree = ModalAnswerer::child<QTreeWidget>(form, "tv1");
        EXPECT_EQ(2, tree->topLevelItemCount());
        EXPECT_EQ(q(kSubjectNode), tree->topLevelItem(0)->text(0));
        EXPECT_EQ(q(kExtensionsNode), tree->topLevelItem(1)->text(0));
        // The group passes the selection to its first extension.
        clickNode(form, tree->topLevelItem(1));
        typeInto(editorOf(form, "email"), QStringLiteral("owner@example.org"));
        pressOk(form);
    });
    EXPECT_EQ(0u, maker.prepareRequestExtensions(0, nullptr, nullptr));
    EXPECT_EQ(1, script.seen());
    // The address typed into the form has to end up as a real certificate extension in the maker's
    // result, not only as a value in its editable list.
    EXPECT_NE(nullptr, maker.x509Extensions().byNid(kvo::ossl::kNidSubjectAltName));
}

// Esc while a field's history list is open closes the list, not the editor: what was typed stays
// and the request is made with it. The form's own Esc (key preview) closes it once the list is shut.
TEST_F(RequestEditor, EscapeOnAnOpenHistoryListClosesOnlyTheList)
{
    const auto profile = makeProfile("CN", "subjectAltName:email?~str");
    TCRequestParamMaker maker(profile.get(), nullptr);
    fillSubject(maker);
    bool stayed = false;
    QString kept;
    ModalAnswerer script([&](QWidget* form) {
        // editorOf gives the common base type; the cast checks that the field really is one with a
        // history and gives access to its button and list.
        auto* cn = qobject_cast<TCompoundHistoryEdit*>(editorOf(form, "CN"));
        ASSERT_NE(nullptr, cn);
        typeInto(cn, QStringLiteral("Typed Name"));
        kstest::click(cn->Button());
        ASSERT_TRUE(cn->GetDroppedDown());
        ASSERT_NE(nullptr, QApplication::activePopupWidget());
        // The key is sent to the window of the open popup, not to the edit field, so it takes the
        // way of a real key press while a popup holds the keyboard.
        QTest::keyClick(QApplication::activePopupWidget()->windowHandle(), Qt::Key_Escape);
        stayed = form->isVisible() && !cn->GetDroppedDown();
        kept = cn->text();
        pressOk(form);
    });
    EXPECT_EQ(0u, maker.prepareRequestExtensions(0, nullptr, nullptr));
    EXPECT_TRUE(stayed) << "the editor stays open, its list closed";
    EXPECT_EQ(QStringLiteral("Typed Name"), kept);
    EXPECT_STREQ("Typed Name", subjectEntry(maker, "CN")->getValue().c_str());

    ModalAnswerer cancel([&](QWidget* form) {
        auto* cn = qobject_cast<TCompoundHistoryEdit*>(editorOf(form, "CN"));
        ASSERT_NE(nullptr, cn);
        kstest::click(cn->Button());
        QTest::keyClick(QApplication::activePopupWidget()->windowHandle(), Qt::Key_Escape);
        // The second Esc finds the list closed and goes to the field itself, so now it cancels the
        // whole form.
        QTest::keyClick(cn, Qt::Key_Escape);
    });
    EXPECT_EQ(KVO_E_CANCELLED, maker.prepareRequestExtensions(0, nullptr, nullptr));
    EXPECT_EQ(1, cancel.seen());
}

TEST_F(RequestEditor, HistoriesPerProfileAndPropertyFrames)
{
    // These two are static because the member functions of a local class cannot use the automatic
    // variables of the function around it. They keep their values between runs, hence the reset
    // before use.
    static bool accepting = false;
    static int placedTimes = 0;
    struct Frame : TFPropFrame
    {
        explicit Frame(QWidget* owner) : TFPropFrame(owner) { setWindowTitle(QStringLiteral("Extra")); }
        void placed(TCRequestParamMaker&) override { ++placedTimes; }
        bool accepts(TCRequestParamMaker&) override { return accepting; }
    };
    accepting = false;
    placedTimes = 0;
    registerPropFrame("testFrame", [](QWidget* owner) -> TFPropFrame* { return new Frame(owner); });
    struct Unregister
    {
        // The registry is shared by the whole process. Removing the frame in a destructor also
        // covers a test that is left early by a fatal assertion; the form is destroyed first, as
        // it lives in an inner block.
        ~Unregister() { unregisterPropFrame("testFrame"); }
    } const unregister;
    auto profile = makeProfile("CN,O", nullptr);
    // The list is separated by commas, and the blank after one must not become part of the name.
    // The second name is not registered.
    profile->reqPropsEditors = "testFrame, unknownFrame";
    TCRequestParamMaker maker(profile.get(), nullptr);
    fillSubject(maker);
    {
        TEditUserParmsForm form(nullptr, maker, false);
        // The common name keeps a separate history for each profile, so the profile's name is
        // appended to it; the organisation uses one history for all profiles.
        EXPECT_EQ("CN.pf_test", std::string(historySettings(editorOf(&form, "CN")).valueName.c_str()));
        EXPECT_EQ("O", std::string(historySettings(editorOf(&form, "O")).valueName.c_str()));
        ASSERT_EQ(2, form.pgc1->count()) << "one page per registered frame, unknown names skipped";
        EXPECT_EQ(QStringLiteral("Extra"), form.pgc1->tabText(1));
        EXPECT_EQ(1, placedTimes);
        accepting = false;
        // accept is called directly on a form that has not been run, so a result of 0 means that
        // the call has not finished the dialog.
        form.accept();
        EXPECT_EQ(0, form.result()) << "a frame that refuses keeps the form open";
        accepting = true;
        form.accept();
        EXPECT_EQ(QDialog::Accepted, form.result());
    }
}

TEST_F(RequestEditor, ExtensionEditingDeletesOnlyWhatTheUserAdded)
{
    const auto profile = makeProfile("CN", "subjectAltName:email?~str\nvelmarExtUserID?~str:");
    TCRequestParamMaker maker(profile.get(), nullptr);
    fillSubject(maker);
    TCXEditsEntry* added = maker.editExtensions().findByName("velmarExtUserID", false);
    ASSERT_NE(nullptr, added);
    // This flag is what lets the form delete the entry. It is set before the form is built and
    // added to the flags already there.
    added->setFlags(added->getFlags() | TCX509Entry::kNoStandard);
    TEditUserParmsForm form(nullptr, maker, false);
    showActive(&form);
    EXPECT_FALSE(form.extensionEditing()) << "off from the start";
    EXPECT_FALSE(form.actAdd->isVisible());
    EXPECT_FALSE(form.pnl2->isVisible());
    EXPECT_EQ(Qt::NoContextMenu, form.tv1->contextMenuPolicy());
    form.setExtensionEditing(true);
    EXPECT_TRUE(form.actAdd->isVisible());
    EXPECT_TRUE(form.pnl2->isVisible());
    EXPECT_EQ(Qt::CustomContextMenu, form.tv1->contextMenuPolicy());

    const int before = maker.editExtensions().count();
    clickNode(&form, nodeOf(&form, kAltNameNode));
    EXPECT_FALSE(form.actDelete->isEnabled()) << "a standard extension stays";
    // Triggering a disabled action has no effect, so the number of entries must stay as it was.
    form.actDelete->trigger();
    EXPECT_EQ(before, maker.editExtensions().count());

    // The node is looked for by the entry's long name, trimmed as the tree shows it. This must
    // happen before the deletion, as the pointer to the entry is not to be used afterwards.
    QTreeWidgetItem* node =
        form.tv1->findItems(toQString(added->longName()).trimmed(), Qt::MatchExactly | Qt::MatchRecursive)
            .value(0);
    clickNode(&form, node);
    EXPECT_TRUE(form.actDelete->isEnabled());
    form.actDelete->trigger();
    EXPECT_EQ(before - 1, maker.editExtensions().count());
    EXPECT_EQ(nullptr, maker.editExtensions().findByName("velmarExtUserID", false));
    // Of the two extensions under the group, the standard one is left, so the tree has followed
    // the maker's list.
    EXPECT_EQ(1, form.tv1->topLevelItem(1)->childCount());
}
