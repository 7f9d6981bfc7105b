// The progress window's texts and bar, and the viewer's named styles: start-up, storage per
// program, the chooser and the HTML views' background.
#include "app/dialogs/TCProgressForm.h"
#include "app/dialogs/TSelectVSFForm.h"
#include "app/shell/gui_style.h"
#include "app/shell/reg_paths.h"

#include "harness/gui_test.h"
#include "harness/modal_answerer.h"

#include <components/common/colors.h>
#include <components/common/sys_text.h>
#include <testsupport/config_home.h>

#include <QtGui/QMovie>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Reads the registry value directly, without the style code's own state, so a test can tell the
// saved style from the active one.
QString storedStyle(const QString& program)
{
    // The buffer must start zeroed: readRegPathString leaves it untouched when the key itself is
    // missing, and the zeros then read as an empty name.
    char buffer[256] = {};
    readRegPathString(toSysText(guiStylePlace(program)).c_str(), buffer, sizeof buffer, "");
    return toQString(buffer);
}

// A fresh registry and the toolkit's own look again at the end.
class GuiStyle : public ::testing::Test
{
protected:
    // The style belongs to the whole application, so one left on would leak into the next test.
    // This runs before home_ is destroyed, while the temporary registry is still in place.
    void TearDown() override { resetGuiStyle(); }
    testsupport::ConfigHomeScope home_;
};

} // namespace

TEST(ProgressForm, TextsAreSavedAndRestoredFirstInFirstOut)
{
    TCProgressForm form(nullptr);
    EXPECT_TRUE(form.isHidden());
    EXPECT_TRUE(form.hideOnDeactivate());
    EXPECT_TRUE(form.movie()->isValid());

    form.setProgress(QStringLiteral("first"), 0, kProgressText, 0);
    EXPECT_FALSE(form.isHidden());
    // Saving queues the text on show before the new one replaces it: this call stores "first" and
    // the next stores "second", while "third" is shown.
    form.setProgress(QStringLiteral("second"), 0, kProgressSaveText | kProgressText, 0);
    form.setProgress(QStringLiteral("third"), 0, kProgressSaveText | kProgressText, 0);
    EXPECT_EQ(QStringLiteral("third"), form.CAnimText->text());
    EXPECT_EQ(QStringList({QStringLiteral("first"), QStringLiteral("second")}), form.savedTexts());
    // A restore takes from the front of the queue, so "first" comes back before "second". "third"
    // was never saved and is lost here.
    form.setProgress(QString(), 0, kProgressRestoreText, 0);
    EXPECT_EQ(QStringLiteral("first"), form.CAnimText->text());
    form.setProgress(QString(), 0, kProgressRestoreText, 0);
    EXPECT_EQ(QStringLiteral("second"), form.CAnimText->text());
    // Nothing saved any more: the text stays.
    form.setProgress(QString(), 0, kProgressRestoreText, 0);
    EXPECT_EQ(QStringLiteral("second"), form.CAnimText->text());

    // A call with no flags at all hides the window.
    form.setProgress(QString(), 0, 0, 0);
    EXPECT_TRUE(form.isHidden());
}

TEST(ProgressForm, BarPositionMaximumAndTextHeight)
{
    TCProgressForm form(nullptr);
    EXPECT_TRUE(form.ProgressBar1->isHidden());
    // The arguments are text, position, flags and maximum, so this shows the bar at 3 of 10.
    form.setProgress(QStringLiteral("Чтение"), 3, kProgressPosition | kProgressMaximum, 10);
    EXPECT_FALSE(form.ProgressBar1->isHidden());
    EXPECT_EQ(10, form.ProgressBar1->maximum());
    EXPECT_EQ(3, form.ProgressBar1->value());
    // Kept to show that hiding the bar also makes the window shrink, rather than leaving a gap.
    const int withBar = form.height();
    form.setProgress(QString(), 0, kProgressHideBar, 0);
    EXPECT_TRUE(form.ProgressBar1->isHidden());
    EXPECT_LT(form.height(), withBar);

    // A long text makes the label and the window higher; the text is never read as markup.
    const int oneLine = form.CAnimText->height();
    // 12 characters of markup and 400 of words have to wrap over more than three lines. Plain text
    // format keeps the tags as visible characters.
    const QString longText = QStringLiteral("<b>bold</b> ") + QStringLiteral("word ").repeated(80);
    form.showProgressText(longText);
    EXPECT_GT(form.CAnimText->height(), oneLine * 3);
    EXPECT_EQ(Qt::PlainText, form.CAnimText->textFormat());
    // The label's top offset counts twice because the panel keeps the same margin below the label
    // as above it.
    EXPECT_EQ(2 * form.CAnimText->y() + form.CAnimText->height(), form.Panel1->height());

    form.showProgressText(toQString("\nЧтение контейнера с носителя..."));
    EXPECT_EQ(QMovie::Running, form.movie()->state());
    EXPECT_TRUE(kstest::showAndWait(&form));
    EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("progress")));
    // Deactivation has to stop the animation as well as hide the form, so that no movie runs
    // behind a hidden window.
    form.FormDeactivate();
    EXPECT_TRUE(form.isHidden());
    EXPECT_NE(QMovie::Running, form.movie()->state());
}

TEST_F(GuiStyle, StartsInLightExAndKeepsTheStoredStylePerProgram)
{
    EXPECT_EQ(guiStyleProgramName(), QStringLiteral("keyshell_tests"));
    // The part after the last dot is the value name, so each program has its own key with a
    // GUIStyle value in it.
    EXPECT_EQ(QStringLiteral("Software\\Velmar\\keyshell_tests.GUIStyle"),
              guiStylePlace(guiStyleProgramName()));
    EXPECT_TRUE(guiStyleNames().contains(QStringLiteral("Light Ex")));

    // With nothing stored yet, the given default is applied and also written to the store, as the
    // next two checks show.
    initGuiStyle(QStringLiteral("Light Ex"));
    EXPECT_EQ(QStringLiteral("Light Ex"), activeGuiStyle());
    EXPECT_EQ(QStringLiteral("Light Ex"), storedStyle(guiStyleProgramName()));
    EXPECT_EQ(QStringLiteral("fusion"), QApplication::style()->name().toLower());

    // A stored style wins over the default; another program's store is its own.
    ASSERT_TRUE(applyGuiStyle(QStringLiteral("Graphite"), true));
    // The reset drops the active style but not the stored one. The following call must therefore
    // find "Graphite" in the store and ignore the "Light Ex" it is given.
    resetGuiStyle();
    initGuiStyle(QStringLiteral("Light Ex"));
    EXPECT_EQ(QStringLiteral("Graphite"), activeGuiStyle());
    // An empty default with nothing stored changes nothing: the active style stays, and no value
    // is written for "other".
    loadGuiStyle(QString(), QStringLiteral("other"));
    EXPECT_EQ(QStringLiteral("Graphite"), activeGuiStyle());
    EXPECT_EQ(QString(), storedStyle(QStringLiteral("other")));

    // A stored name the viewer does not know: its error, and the current style stays.
    writeRegPathString(toSysText(guiStylePlace(QStringLiteral("other"))).c_str(), "No Such Style");
    // The error is a modal dialog and would block the test, so the answerer presses its button
    // while loadGuiStyle is still running.
    kstest::ModalAnswerer script(
        [](QWidget* d) { d->findChild<QPushButton*>(QStringLiteral("btn2"))->click(); });
    // The default passed here is no fallback for an unknown stored name: "Graphite" stays active,
    // not "Light Ex".
    loadGuiStyle(QStringLiteral("Light Ex"), QStringLiteral("other"));
    EXPECT_EQ(1, script.seen());
    EXPECT_EQ(QStringLiteral("Graphite"), activeGuiStyle());
}

TEST_F(GuiStyle, HtmlViewsTakeTheInfoBackground)
{
    QWidget form;
    auto* view = new QTextBrowser(&form);
    auto* label = new QLabel(&form);
    form.show();
    // With false as second argument the style is applied but not stored, which the last check of
    // this test confirms.
    ASSERT_TRUE(applyGuiStyle(QStringLiteral("Light Ex"), false));
    // Kept from the first style, so that the later inequality proves the view was recoloured by
    // the change and did not just keep its old background.
    const QColor info = toQColor(styleColor(clInfoBk));
    EXPECT_EQ(QApplication::palette().color(QPalette::ToolTipBase), info);
    EXPECT_EQ(info, view->palette().color(QPalette::Base));
    ASSERT_TRUE(applyGuiStyle(QStringLiteral("Graphite"), false));
    EXPECT_EQ(toQColor(styleColor(clInfoBk)), view->palette().color(QPalette::Base));
    EXPECT_NE(info, view->palette().color(QPalette::Base));
    // The result tells whether the widget is a kind that takes the background: a plain label is
    // refused, a text browser accepted.
    EXPECT_FALSE(applyStyleBackground(label));
    EXPECT_TRUE(applyStyleBackground(view));
    EXPECT_EQ(QString(), storedStyle(guiStyleProgramName()));
}

TEST_F(GuiStyle, ChooserListsEveryStyleAppliesAndCancels)
{
    ASSERT_TRUE(applyGuiStyle(QStringLiteral("Light Ex"), false));
    showStyleChooser();
    TSelectVSFForm* chooser = TSelectVSFForm::instance();
    ASSERT_NE(nullptr, chooser);
    // A second request while the chooser is open must reuse the same window, not make another.
    showStyleChooser();
    EXPECT_EQ(chooser, TSelectVSFForm::instance());
    EXPECT_EQ(toQString("Выбор стиля"), chooser->windowTitle());
    ASSERT_TRUE(kstest::showAndWait(chooser));
    EXPECT_EQ(0, chooser->y());

    // Every registered style is offered, sorted, the active one selected.
    QStringList rows;
    for (int i = 0; i < chooser->ListView1->topLevelItemCount(); ++i) {
        rows.append(chooser->ListView1->topLevelItem(i)->text(0));
    }
    // Comparing with a sorted copy checks two things at once: no style is missing from the list,
    // and the rows are in order.
    QStringList sorted = guiStyleNames();
    sorted.sort();
    EXPECT_EQ(sorted, rows);
    EXPECT_EQ(QStringLiteral("Light Ex"), chooser->ListView1->currentItem()->text(0));
    EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("style-chooser")));

    // Taking element 0 relies on "Silver" being a registered style; without it the result list
    // would be empty.
    chooser->ListView1->setCurrentItem(
        chooser->ListView1->findItems(QStringLiteral("Silver"), Qt::MatchExactly)[0]);
    EXPECT_TRUE(chooser->Button1->isEnabled());
    // This button applies the selected row at once and stores it, while the chooser stays open.
    chooser->Button1->click();
    EXPECT_EQ(QStringLiteral("Silver"), activeGuiStyle());
    EXPECT_EQ(QStringLiteral("Silver"), chooser->appliedStyle());
    EXPECT_EQ(QStringLiteral("Silver"), storedStyle(guiStyleProgramName()));

    // Brings back the style that was active when the chooser opened, not the one applied last.
    chooser->Button3->click();
    EXPECT_EQ(QStringLiteral("Light Ex"), activeGuiStyle());
    chooser->Button2->click();
    // Lets the work queued by the closing click finish before the instance is checked.
    QApplication::processEvents();
    EXPECT_EQ(nullptr, TSelectVSFForm::instance());
    // The opening style was applied without storing and the store held "Silver" since, so undoing
    // the choice has to write the store as well.
    EXPECT_EQ(QStringLiteral("Light Ex"), storedStyle(guiStyleProgramName()));
}
