// The file-name edit with its open dialog, and the link label: what a click opens, its colours
// with and without hover tracking, and handlers set by the form.
#include <components/common/TUrlLabel.h>
#include <components/common/colors.h>
#include <components/edits/TCFileNameEdit.h>

#include "harness/gui_test.h"
#include "harness/modal_answerer.h"
#include "harness/viewer_answers.h"

#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QUrl>
#include <QtGui/QCursor>
#include <QtGui/QDesktopServices>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <memory>

namespace {

// Drives a file-name edit and a link label on shown forms and checks what a user would see. A
// modal answerer is created before each click that opens a dialog, and it reads or closes that
// dialog from a callback. The link tests divert the desktop's URL opening into a catcher that
// records each address, so the catcher must exist before the first click. Labels come in a small
// fixture form, and their colour is compared after each pointer or click step.
TEST(FileNameEdit, DialogOpensOnTheNameAndGivesTheChosenOne)
{
    const testsupport::TempDir dir;
    const QString chosen = QString::fromStdString(dir.file("chosen.pfx"));
    // The temporary QFile closes at the end of the statement, which leaves an empty file for the
    // dialog to choose.
    QFile(chosen).open(QIODevice::WriteOnly);
    QWidget form;
    form.resize(300, 80);
    auto* edit = new TCFileNameEdit(&form);
    edit->setGeometry(10, 10, 250, 26);
    edit->SetDlgTitle("Выбор файла");
    // Captions and patterns alternate between bars, and semicolons part the patterns. The first
    // pair must reach Qt as "Контейнеры PFX (*.pfx *.p12)".
    edit->SetDlgFilter("Контейнеры PFX|*.pfx;*.p12|Все файлы|*.*");
    edit->SetDlgDefExt("pfx");
    // This file is never created; its folder is what the dialog must open in.
    edit->setText(QString::fromStdString(dir.file("typed.pfx")));
    ASSERT_TRUE(kstest::showAndWait(&form));
    EXPECT_EQ(edit->Button()->objectName(), QStringLiteral("FButton"));
    EXPECT_EQ(edit->Button()->focusPolicy(), Qt::NoFocus);

    // The callback copies the dialog's state into these locals, so the comparisons run after the
    // dialog has closed.
    QString title;
    QStringList filters;
    QString directory;
    kstest::ModalAnswerer pick([&](QWidget* dialog) {
        auto* fd = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(fd, nullptr);
        title = fd->windowTitle();
        filters = fd->nameFilters();
        directory = fd->directory().absolutePath();
        // The user types the name into the dialog's name field and accepts.
        kstest::typeFileName(fd, QStringLiteral("chosen.pfx"));
        // QFileDialog makes accept() protected, while it is public in QDialog, hence the cast.
        static_cast<QDialog*>(fd)->accept();
    });
    kstest::click(edit->Button());
    ASSERT_TRUE(pick.answered());
    EXPECT_EQ(title, QStringLiteral(u"Выбор файла"));
    EXPECT_EQ(filters, QStringList({QStringLiteral(u"Контейнеры PFX (*.pfx *.p12)"),
                                    QStringLiteral(u"Все файлы (*.*)")}));
    EXPECT_EQ(directory, QString::fromStdString(dir.path().string()))
        << "the dialog opens where the name points";
    EXPECT_EQ(edit->text(), chosen);

    // The text is already the chosen name here, so a cancel must keep that and not go back to
    // typed.pfx.
    kstest::ModalAnswerer cancel([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    kstest::click(edit->Button());
    ASSERT_TRUE(cancel.answered());
    EXPECT_EQ(edit->text(), chosen) << "a cancelled dialog leaves the text";
}

// Catches the links the desktop is asked to open.
class LinkCatcher : public QObject
{
    Q_OBJECT

public:
    LinkCatcher()
    {
        // Qt calls the handler by the slot name in the string, so renaming open() means changing
        // both registrations.
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    ~LinkCatcher() override
    {
        // URL handlers are global to the process; one left behind would still name this destroyed
        // object.
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

struct LabelForm
{
    LabelForm()
    {
        form.resize(300, 100);
        label = new TUrlLabel(&form);
        label->setText(QStringLiteral("support@example.com"));
        label->SetPrefix("mailto:");
        label->setGeometry(10, 10, 200, 20);
    }
    QWidget form;
    // Owned by the form as its parent, so it is not deleted here.
    TUrlLabel* label;
};

TEST(UrlLabel, ClickOpensTheLinkAndTurnsPurple)
{
    LinkCatcher links;
    LabelForm f;
    EXPECT_EQ(f.label->FontColor(), clNavy);
    EXPECT_TRUE(f.label->font().underline());
    ASSERT_TRUE(kstest::showAndWait(&f.form));

    kstest::hover(f.label);
    EXPECT_EQ(f.label->FontColor(), clNavy) << "without Animate the pointer is not tracked";
    EXPECT_FALSE(f.label->ContainMouse());

    kstest::click(f.label);
    ASSERT_EQ(links.opened.size(), 1);
    EXPECT_EQ(links.opened.first(), QUrl(QStringLiteral("mailto:support@example.com")));
    EXPECT_EQ(f.label->FontColor(), clPurple);

    // The text has no scheme and the prefix is empty, yet the link must arrive through the http
    // handler with a host, so the label has to supply the scheme.
    LabelForm web;
    web.label->SetPrefix("");
    web.label->setText(QStringLiteral("www.example.com"));
    web.label->dblClick();
    ASSERT_EQ(links.opened.size(), 2);
    EXPECT_EQ(links.opened.last().host(), QStringLiteral("www.example.com"));

    // A click handler set by the form replaces the label's own.
    LabelForm handled;
    int clicks = 0;
    int downs = 0;
    handled.label->OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, handled.label);
        ++clicks;
    };
    handled.label->OnMouseDown = [&](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
        EXPECT_EQ(button, Qt::LeftButton);
        ++downs;
    };
    ASSERT_TRUE(kstest::showAndWait(&handled.form));
    kstest::click(handled.label);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(downs, 1);
    // Still the two links from before: with OnClick set the label opens nothing, and its colour
    // stays that of an unvisited link.
    EXPECT_EQ(links.opened.size(), 2);
    EXPECT_EQ(handled.label->FontColor(), clNavy);
}

TEST(UrlLabel, AnimatedLabelTracksThePointerAndRemembersTheVisit)
{
    LinkCatcher links;
    LabelForm f;
    f.label->SetAnimate(true);
    EXPECT_EQ(f.label->cursor().shape(), Qt::PointingHandCursor);
    ASSERT_TRUE(kstest::showAndWait(&f.form));
    QCursor::setPos(f.label->mapToGlobal(QPoint(5, 5)));
    // Calling the timer's method by hand makes the label look at the pointer now, without waiting
    // for a tick.
    f.label->urlTimer();
    EXPECT_TRUE(f.label->ContainMouse());
    EXPECT_EQ(f.label->FontColor(), clBlue);
    // Three pixels past the right edge: outside the label but still over the 300-pixel form.
    QCursor::setPos(f.label->mapToGlobal(QPoint(f.label->width() + 3, 5)));
    f.label->urlTimer();
    EXPECT_FALSE(f.label->ContainMouse());
    EXPECT_EQ(f.label->FontColor(), clNavy);

    // Set before the click, because the bold font is checked right after the visit.
    f.label->Animation().SetVisitedStyle(fsUnderline | fsBold);
    kstest::click(f.label);
    EXPECT_TRUE(f.label->Visited());
    EXPECT_EQ(links.opened.size(), 1);
    EXPECT_EQ(f.label->FontColor(), clPurple);
    EXPECT_TRUE(f.label->font().bold()) << "the visited style";
    QCursor::setPos(f.label->mapToGlobal(QPoint(5, 5)));
    f.label->urlTimer();
    EXPECT_EQ(f.label->FontColor(), clFuchsia) << "visited, pointer over it";

    f.label->Animation().SetNormalColor(clGreen);
    EXPECT_EQ(f.label->FontColor(), clGreen) << "the normal colour applies at once";
    f.label->SetAnimate(false);
    EXPECT_FALSE(f.label->Animate());
    EXPECT_EQ(f.label->cursor().shape(), Qt::ArrowCursor);
}

} // namespace

#include "file_name_url_test.moc"
