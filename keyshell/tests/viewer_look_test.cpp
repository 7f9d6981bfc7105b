// What a user sees of the viewer's windows: the pictures of the commands, the captions the window
// system shows, where dialogs are placed, which page the tab bar marks, how disabled commands and
// the tool bar look, the program's own version, the result view's text without a caret, and pages,
// rows and links that read in every style.
#include "app/dialogs/TLogGrabViewForm.h"
#include "app/dialogs/TNAboutForm.h"
#include "app/dialogs/TNctxLoadPaswordPrompt.h"
#include "app/dialogs/TSelectVSFForm.h"
#include "app/frames/TCtxListsViewFrame.h"
#include "app/frames/TKvoViewCtxForm.h"
#include "app/frames/TViewPrivatesFrameEx.h"
#include "app/objectviews/TCViewKvo509BaseForm.h"
#include "app/objectviews/TChainViewForm.h"
#include "app/objectviews/THTMLViewer.h"
#include "app/shell/TCLogGrabber.h"
#include "app/shell/gui_style.h"

#include "harness/gui_test.h"
#include "harness/modal_answerer.h"
#include "harness/owner_container.h"
#include "harness/test_pki.h"
#include "harness/window_frames.h"

#include <components/common/TResImageList.h>
#include <components/common/TUrlLabel.h>
#include <components/common/colors.h>
#include <components/common/strip_pictures.h>
#include <components/common/sys_text.h>
#include <components/edits/THistoryEdit.h>
#include <components/lists/TCAdvancedListView.h>
#include <components/registry/TCRevFormStorage.h>
#include <components/registry/TRegistry.h>

#include <baselib/TCString.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCSBaseKeysList.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/x509/TCXCertsChain.h>

#include <testsupport/config_home.h>
#include <testsupport/temp_dir.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtGui/QAction>
#include <QtGui/QScreen>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextTable>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

kstest::TestCa& testCa()
{
    static kstest::TestCa ca("Look CA");
    return ca;
}

QImage imageOf(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

QToolButton* buttonOf(QToolBar* bar, QAction* button)
{
    return qobject_cast<QToolButton*>(bar->widgetForAction(button));
}

// Clicks the tab of that caption on the tab widget's bar, as a user does.
void clickTab(QTabWidget* tabs, const QString& caption)
{
    QTabBar* bar = tabs->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        if (bar->tabText(i) == caption) {
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
            return;
        }
    }
    ADD_FAILURE() << "no tab " << caption.toStdString();
}

// Pixels darker than the disabled grey of the light styles: text and outlines of an enabled look.
int darkPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += qGray(image.pixel(x, y)) < 110 ? 1 : 0;
        }
    }
    return n;
}

// Every command shows the picture its name gives in the strip the frame takes them from (the
// pictures were one off: "Печать" showed the cross of "Выход", "Удалить" the printer, "Выход" the
// plus of "Новый"), in the menus and on the tool bar alike.
TEST(ViewerLook, CommandsShowTheNamedPicturesOfTheStrip)
{
    // The header of named pictures is written with the strips: each strip holds as many pictures
    // as its header says.
    const struct
    {
        const char* strip;
        int count;
    } strips[] = {
        {"BMP_keyStateImageList", strips::keyStateImageList::kCount},
        {"BMP_RootCaMainToolBar", strips::RootCaMainToolBar::kCount},
        {"BMP_RootCaMainToolBar_bl", strips::RootCaMainToolBar::kCount},
        {"BMP_RootCaMainToolBar_gr", strips::RootCaMainToolBar::kCount},
        {"BMP_RootCaMainPageControl", strips::RootCaMainPageControl::kCount},
        {"BMP_SelReceiverToolbar", strips::SelReceiverToolbar::kCount},
        {"BMP_SelReceiverToolbar_bl", strips::SelReceiverToolbar::kCount},
        {"BMP_EventImageList", strips::EventImageList::kCount},
        {"BMP_LogWindowToolBar", strips::LogWindowToolBar::kCount},
        {"BMP_LogWindowToolBar_bl", strips::LogWindowToolBar::kCount},
        {"BMP_ObjListEditorToolBar", strips::ObjListEditorToolBar::kCount},
        {"BMP_ObjListEditorToolBar_bl", strips::ObjListEditorToolBar::kCount},
    };
    for (const auto& s : strips) {
        TResImageList images;
        EXPECT_TRUE(images.LoadFromResource(TCString(s.strip))) << s.strip;
        EXPECT_EQ(images.Count(), s.count) << s.strip;
    }

    namespace bar = strips::RootCaMainToolBar;
    TResImageList strip;
    ASSERT_TRUE(strip.LoadFromResource(TCString("BMP_RootCaMainToolBar_bl")));
    TKvoViewCtxForm window;
    TViewPrivatesFrameEx* frame = window.frame();
    const struct
    {
        const char* name;
        QAction* action;
        int picture;
    } rows[] = {
        {"Открыть", frame->actLoad, bar::kOpen},
        {"Сохранить как", frame->actSave, bar::kSave},
        {"Выход", frame->actClose, bar::kClose},
        {"Печать", frame->PrintAction, bar::kPrint},
        {"Удалить", frame->actDelete, bar::kDelete},
        {"Статус запроса", frame->actCheckStatus, bar::kRequestStatus},
        {"Сменить ключи", frame->actChgKeys, bar::kChangeKeys},
        {"Блокировать", frame->actLockCert, bar::kBlock},
        {"Сохранить сертификат", frame->actExportX509, bar::kSaveCertificate},
        {"Получить сертификат (button)", frame->btnImportCert, bar::kFetchCertificate},
        {"Печать (button)", frame->btnPrintAction, bar::kPrint},
        {"Удалить (button)", frame->btnDeleteAction, bar::kDelete},
        {"Выход (button)", frame->btnClose, bar::kClose},
        {"Открыть (button)", frame->btnLoad, bar::kOpen},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NE(r.action, nullptr);
        EXPECT_EQ(imageOf(r.action->icon().pixmap(16, 16)), imageOf(strip.Pixmap(r.picture)));
    }
}

// The captions of the main window and of the container dialog, as the window system has them: the
// program runs on a virtual display and its windows' names are read there. Qt's display name
// would append " — Модуль работы с ключевым контейнером" to each of them.
TEST(ViewerLook, WindowSystemShowsTheCaptionsAsGiven)
{
    const QString xvfb = kstest::requiredTool(QStringLiteral("Xvfb"), "xvfb");
    const QString xwininfo = kstest::requiredTool(QStringLiteral("xwininfo"), "x11-utils");
    ASSERT_FALSE(xvfb.isEmpty() || xwininfo.isEmpty());
    // The server picks a display no other server holds and writes its number to its standard
    // output: a number chosen here from the lock files could be taken by a server that another
    // test program starts at the same moment. It does not reset when its last client leaves: the
    // viewer, connecting just after the readiness probe left, would meet a server in its reset.
    QProcess server;
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                        QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray announced;
    QElapsedTimer clock;
    clock.start();
    while (!announced.contains('\n') && clock.elapsed() < 10000 && server.state() == QProcess::Running) {
        server.waitForReadyRead(200);
        announced += server.readAllStandardOutput();
    }
    bool numbered = false;
    const int number = announced.trimmed().toInt(&numbered);
    ASSERT_TRUE(numbered) << "the virtual display gave no number: " << announced.toStdString();
    const QString display = QStringLiteral(":%1").arg(number);
    const testsupport::TempDir dir;
    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(dir.path().string()));
    viewer.setProcessEnvironment(env);

    const auto run = [&](const QString& program, const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    // The names of the program's top-level windows, as the display holds them.
    const auto names = [&]() {
        QStringList found;
        const QString tree = run(xwininfo, {QStringLiteral("-root"), QStringLiteral("-children")});
        static const QRegularExpression line(
            QStringLiteral("^\\s+0x[0-9a-f]+ \"(.*)\": \\(\"keyshell\" \"keyshell\"\\)"),
            QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(tree); it.hasNext();) {
            found << it.next().captured(1).trimmed();
        }
        return found;
    };
    // The server answers once it has written its number.
    ASSERT_FALSE(run(xwininfo, {QStringLiteral("-root")}).isEmpty());
    clock.restart();
    viewer.start(QStringLiteral(KEYSHELL_PROGRAM), {});
    ASSERT_TRUE(viewer.waitForStarted());
    QStringList shown;
    while (clock.elapsed() < 30000 && viewer.state() == QProcess::Running) {
        shown = names();
        if (!shown.filter(QStringLiteral(u"Загрузка контейнера")).isEmpty()) {
            break;
        }
        QTest::qWait(200);
    }
    const bool ended = viewer.state() != QProcess::Running;
    viewer.kill();
    viewer.waitForFinished();
    server.terminate();
    server.waitForFinished();
    const std::string seen = shown.join(u'|').toStdString() +
                             (ended ? " (the viewer ended with " + std::to_string(viewer.exitCode()) + ": " +
                                          viewer.readAllStandardError().toStdString() + ")"
                                    : std::string());
    EXPECT_TRUE(shown.contains(QStringLiteral(u"Работа с ключевым контейнером"))) << seen;
    EXPECT_TRUE(shown.contains(QStringLiteral(u"Загрузка контейнера"))) << seen;
    for (const QString& s : shown) {
        EXPECT_FALSE(s.contains(QStringLiteral(u"Модуль работы"))) << s.toStdString();
    }
}

// "Сменить ключи" with no key due turns to the tree's active keys: the tab bar marks "Подробно"
// with it, so that a click on "Кратко" brings the summary back. On the tree page the tool-bar
// button reads what its command reads ("Сменить ключ" for the selected active key).
TEST(ViewerLook, TabBarFollowsThePageShownAndButtonsTheirCommandsCaptions)
{
    const testsupport::ConfigHomeScope home;
    auto owner = kstest::certifiedOwner(testCa(), "Look Owner", true);
    ASSERT_NE(owner, nullptr);
    TKvoViewCtxForm window;
    window.resize(1270, 700);
    ASSERT_TRUE(kstest::showAndWait(&window));
    TViewPrivatesFrameEx* frame = window.frame();
    frame->setContainer(owner.get(), false);
    ASSERT_TRUE(frame->actChgKeys->isVisible());
    QToolButton* changeButton = buttonOf(frame->tlb1, frame->btnChgKeys);
    ASSERT_NE(changeButton, nullptr);
    EXPECT_EQ(changeButton->text(), QStringLiteral(u"Сменить ключи"));

    kstest::ModalAnswerer noKeysDue;
    QTest::mouseClick(changeButton, Qt::LeftButton);
    EXPECT_TRUE(noKeysDue.answered());
    EXPECT_EQ(noKeysDue.title(), QStringLiteral(u"Смена ключей"));
    EXPECT_EQ(window.pgc1->currentWidget(), window.ts2);
    EXPECT_EQ(window.pgc1->tabBar()->currentIndex(), window.pgc1->indexOf(window.ts2))
        << "the tab bar marks the page shown";
    EXPECT_TRUE(window.listsFrame()->detailPage());

    // The group "Действующие" is selected; the key below it is the user's next choice.
    QTest::keyClick(window.listsFrame()->tv1, Qt::Key_Down);
    ASSERT_TRUE(window.listsFrame()->activeKeySelected());
    EXPECT_EQ(frame->actChgKeys->text(), QStringLiteral(u"Сменить ключ"));
    EXPECT_EQ(changeButton->text(), frame->actChgKeys->text());
    EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("look-tree-change-key")));

    clickTab(window.pgc1, QStringLiteral(u"Кратко"));
    EXPECT_EQ(window.pgc1->currentWidget(), window.ts1);
    EXPECT_FALSE(window.listsFrame()->detailPage());
    EXPECT_EQ(changeButton->text(), QStringLiteral(u"Сменить ключи"));
    window.close();
}

// Before a container is open: no empty tabs, the whole tool bar on a window 1270 pixels wide (no
// button behind the extension arrow), and the disabled commands drawn apart from enabled ones in
// the program's default style.
TEST(ViewerLook, ToolBarAndPagesBeforeAContainerIsOpen)
{
    const testsupport::ConfigHomeScope home;
    applyGuiStyle(QStringLiteral("Light Ex"), false);
    {
        TKvoViewCtxForm window;
        window.resize(1270, 700);
        ASSERT_TRUE(kstest::showAndWait(&window));
        TViewPrivatesFrameEx* frame = window.frame();
        EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("look-before-open")));

        QTabWidget* pages = frame->pgc1;
        for (int i = 0; pages->isVisible() && i < pages->count(); ++i) {
            EXPECT_FALSE(pages->isTabVisible(i) && pages->tabText(i).isEmpty()) << "empty tab " << i;
        }

        // The most the summary page shows at once: a container with pending requests, a
        // registration service, a certificate that may be blocked.
        for (QAction* command : {frame->actCheckStatus, frame->actChgKeys, frame->actLockCert}) {
            command->setVisible(true);
        }
        frame->btnImportCert->setVisible(true);
        QTest::qWait(20);
        auto* extension = frame->tlb1->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        EXPECT_TRUE(extension == nullptr || !extension->isVisible()) << "a button is behind the arrow";
        QToolButton* print = buttonOf(frame->tlb1, frame->btnPrintAction);
        ASSERT_NE(print, nullptr);
        EXPECT_TRUE(print->isVisible());
        EXPECT_TRUE(frame->tlb1->rect().contains(print->geometry())) << "Печать lies on the tool bar";
        EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("look-tool-bar-full")));
        // Buttons as wide as their caption and picture: a fixed wide button pushed "Печать" to
        // the edge here, and past it with a slightly larger font.
        for (QAction* item : frame->tlb1->actions()) {
            QToolButton* b = item->isSeparator() ? nullptr : buttonOf(frame->tlb1, item);
            if (b != nullptr && b->isVisible()) {
                EXPECT_LE(b->width(), b->sizeHint().width()) << b->text().toStdString();
            }
        }
        // With a registration service two of the buttons grow a drop-down arrow: room for them.
        EXPECT_LT(print->geometry().right(), 1270 - 80) << "room to spare";

        // The same button, disabled and enabled: the disabled one shows no dark text or outline.
        ASSERT_FALSE(print->isEnabled());
        const int disabledDark = darkPixels(print->grab().toImage());
        frame->PrintAction->setEnabled(true);
        const int enabledDark = darkPixels(print->grab().toImage());
        EXPECT_GT(enabledDark, 40);
        EXPECT_LT(disabledDark, enabledDark / 4)
            << "disabled " << disabledDark << ", enabled " << enabledDark;
        window.close();
    }
    resetGuiStyle();
}

// The container dialog over repeated starts: a long path typed and cancelled leaves it as wide as
// it was, the user leaves it somewhere, and every later start puts it where it was left. A place
// partly off the screen comes back whole on the screen, and stays there (it crept up by the frame's
// height at each start).
TEST(ViewerLook, ContainerDialogComesBackWhereItWasLeftAndOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QString longPath =
        QStringLiteral("/home/user/") + QString(70, QLatin1Char('k')) + QStringLiteral(".pfx");
    const struct
    {
        const char* name;
        QPoint left; // where the user leaves the dialog, from the screen's top left corner
        bool offScreen;
    } cases[] = {
        {"inside the screen", QPoint(40, 60), false},
        {"hanging off the bottom right", QPoint(screen.width() - 120, screen.height() - 40), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::ConfigHomeScope home;
        std::vector<QRect> shown;
        std::vector<QRect> frames;
        QRect left;
        QString key;
        for (int start = 0; start < 4; ++start) {
            kstest::ModalAnswerer answer([&](QWidget* dialog) {
                auto* prompt = qobject_cast<TNctxLoadPaswordPrompt*>(dialog);
                ASSERT_NE(prompt, nullptr);
                shown.push_back(prompt->geometry());
                key = prompt->frmst1->StorageKey();
                frames.push_back(prompt->frameGeometry());
                if (start == 0) {
                    prompt->Edit1->setEditText(longPath);
                    prompt->move(screen.topLeft() + c.left);
                    QTest::qWait(20);
                    left = prompt->geometry();
                }
                QTest::mouseClick(prompt->Button2, Qt::LeftButton);
            });
            TCString path;
            char password[33] = {};
            unsigned flags = 0;
            EXPECT_FALSE(containerPromptDlg(QStringLiteral(u"Загрузка контейнера"), path, password,
                                            sizeof password, &flags, nullptr, nullptr, nullptr));
            ASSERT_TRUE(answer.answered());
        }
        ASSERT_EQ(shown.size(), 4u);
        EXPECT_EQ(shown[1].size(), left.size())
            << "a long path typed and cancelled leaves the dialog as it was";
        for (int start = 1; start < 4; ++start) {
            SCOPED_TRACE(start);
            EXPECT_TRUE(screen.contains(frames[start])) << "never off the screen";
            EXPECT_EQ(shown[start], shown[1]) << "each start restores what the one before saved";
        }
        if (!c.offScreen) {
            EXPECT_EQ(shown[1].topLeft(), left.topLeft()) << "where the user left it";
        }
        // What is kept is one rectangle, the client area's: position and size alike.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly(toSysText(key).c_str()));
        EXPECT_EQ(QRect(reg.ReadInteger("Left"), reg.ReadInteger("Top"), reg.ReadInteger("Width"),
                        reg.ReadInteger("Height")),
                  shown[3]);
    }
}

// The style chooser opens whole in the top right corner of the screen, and its current row (the
// active style) is drawn: highlighted, with its name.
TEST(ViewerLook, StyleChooserOpensOnTheScreenWithItsCurrentRowDrawn)
{
    const testsupport::ConfigHomeScope home;
    applyGuiStyle(QStringLiteral("Light Ex"), false);
    showStyleChooser();
    QPointer<TSelectVSFForm> chooser = TSelectVSFForm::instance();
    ASSERT_FALSE(chooser.isNull());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
    const QRect screen = chooser->screen()->availableGeometry();
    const QRect frame = chooser->frameGeometry();
    EXPECT_TRUE(screen.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_EQ(frame.right(), screen.right());
    EXPECT_EQ(frame.top(), screen.top());

    QTreeWidgetItem* current = chooser->ListView1->currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(0), QStringLiteral("Light Ex"));
    EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("look-style-chooser")));
    const QImage row = chooser->ListView1->viewport()
                           ->grab(chooser->ListView1->visualItemRect(current))
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
    const QColor highlight = chooser->ListView1->palette().color(QPalette::Highlight);
    int highlighted = 0;
    int text = 0;
    for (int y = 0; y < row.height(); ++y) {
        for (int x = 0; x < row.width(); ++x) {
            const QColor px(row.pixel(x, y));
            // The style may shade the highlight a little.
            const bool near = std::abs(px.red() - highlight.red()) < 24 &&
                              std::abs(px.green() - highlight.green()) < 24 &&
                              std::abs(px.blue() - highlight.blue()) < 24;
            highlighted += near ? 1 : 0;
            text += qGray(px.rgb()) > 200 ? 1 : 0;
        }
    }
    EXPECT_GT(highlighted, row.width() * row.height() / 3) << "the current row is highlighted";
    EXPECT_GT(text, 10) << "and shows its name";
    chooser->close();
    QTest::qWait(10);
    EXPECT_TRUE(chooser.isNull());
    resetGuiStyle();
}

// Each run of the view's page that shows text, with its colour (its own, else the view's text
// colour) against what lies under it (its own background, its table cell's, else the view's).
// The runs whose contrast is below least, as "text: ink on paper".
QStringList pale(const THTMLViewer& view, double least)
{
    QStringList found;
    QTextDocument* document = view.document();
    const QColor ink = view.palette().color(QPalette::Text);
    const QColor paper = view.palette().color(QPalette::Base);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.text().trimmed().isEmpty()) {
                continue;
            }
            const QTextCharFormat format = fragment.charFormat();
            const QColor fg = format.foreground().style() != Qt::NoBrush ? format.foreground().color() : ink;
            QColor bg = paper;
            QTextCursor at(document);
            at.setPosition(fragment.position());
            if (format.background().style() != Qt::NoBrush) {
                bg = format.background().color();
            } else if (QTextTable* table = at.currentTable();
                       table != nullptr && table->cellAt(at).format().background().style() != Qt::NoBrush) {
                bg = table->cellAt(at).format().background().color();
            } else if (block.blockFormat().background().style() != Qt::NoBrush) {
                bg = block.blockFormat().background().color();
            }
            if (contrastRatio(fg, bg) < least) {
                found << fragment.text().left(30) + QStringLiteral(": ") + fg.name() +
                             QStringLiteral(" on ") + bg.name();
            }
        }
    }
    return found;
}

// A certificate's pages under each style chosen in the style chooser, clicked as a user does: the
// view's text against its background, and every coloured run of the page against what lies under
// it, reads. "Graphite" drew the navy names, maroon warnings and the previous style's dark text on
// a dark grey page.
TEST(ViewerLook, ObjectPagesReadUnderEveryStyle)
{
    const testsupport::ConfigHomeScope home;
    applyGuiStyle(QStringLiteral("Light Ex"), false);
    auto owner = kstest::certifiedOwner(testCa(), "Look Reader", false);
    ASSERT_NE(owner, nullptr);
    TCViewKvo509BaseForm form;
    form.setViewObject(owner->getSelfCrt());
    ASSERT_TRUE(kstest::showAndWait(&form));
    const QList<THTMLViewer*> views = form.findChildren<THTMLViewer*>();
    ASSERT_GE(views.size(), 2) << "the certificate's page and its issuer's";

    showStyleChooser();
    QPointer<TSelectVSFForm> chooser = TSelectVSFForm::instance();
    ASSERT_FALSE(chooser.isNull());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
    QTreeWidget* list = chooser->ListView1;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        const QString style = item->text(0);
        SCOPED_TRACE(style.toStdString());
        kstest::click(list->viewport(), list->visualItemRect(item).center());
        kstest::click(chooser->Button1);
        ASSERT_EQ(activeGuiStyle(), style);
        for (THTMLViewer* view : views) {
            if (view->page().length() == 0) {
                continue;
            }
            const QPalette p = view->palette();
            EXPECT_GE(contrastRatio(p.color(QPalette::Text), p.color(QPalette::Base)), 4.5)
                << p.color(QPalette::Text).name().toStdString() << " on "
                << p.color(QPalette::Base).name().toStdString();
            const QStringList runs = pale(*view, 3.0);
            EXPECT_TRUE(runs.isEmpty()) << runs.size() << " runs, among them "
                                        << runs.mid(0, 4).join(QStringLiteral(" | ")).toStdString();
        }
        EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("look-object-") + style.toLower().remove(u' ')));
    }
    chooser->close();
    form.close();
    resetGuiStyle();
}

// The toolkit's own palette again when a test that applies styles ends, however it ends.
struct StyleScope
{
    StyleScope() = default;
    StyleScope(const StyleScope&) = delete;
    StyleScope& operator=(const StyleScope&) = delete;
    ~StyleScope() { resetGuiStyle(); }
};

// A row of the tree as drawn: its text beside the picture, and the paper at the row's far end.
struct DrawnRow
{
    QImage text;
    QColor paper;
};

DrawnRow drawnRow(QTreeWidget* tree, QTreeWidgetItem* item)
{
    // The first column's cell: a list's other columns keep the list's own paper.
    QRect rect = tree->visualItemRect(item);
    rect.setRight(std::min(rect.right(),
                           tree->header()->sectionViewportPosition(0) + tree->header()->sectionSize(0) - 1));
    const QImage row = tree->viewport()->grab(rect).toImage().convertToFormat(QImage::Format_RGB32);
    // The picture and its margins lie before the text; only the text's ink is weighed.
    const int picture = tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree) + 8;
    const int textWidth = tree->fontMetrics().horizontalAdvance(item->text(0)) + 4;
    return {row.copy(picture, 0, std::min(textWidth, row.width() - picture), row.height()),
            row.pixelColor(row.width() - 3, row.height() / 2)};
}

// Every kind of row the container tree shows reads in every style, against what lies under it: the
// roots and groups, certificates and requests, the keys in force, next and previous, for signing
// and for key agreement. "Graphite" wrote the key-agreement rows in its light text on their pale
// blue. A selected row shows the style's selection, whose colours each style pairs itself (the
// toolkit's own standard style puts white on a blue at 3.6), held to the guidelines' measure for
// large or emphasised text.
TEST(ViewerLook, TreeRowsReadUnderEveryStyle)
{
    const testsupport::ConfigHomeScope home;
    const StyleScope styles;
    auto owner = kstest::certifiedOwner(testCa(), "Look Rows", true);
    ASSERT_NE(owner, nullptr);
    // A request for the next keys, which it brings.
    TKvo509Req request;
    ASSERT_EQ(0, request.generate(owner.get(), kstest::nameOf("Look Rows"), nullptr, false));
    TKvoViewCtxForm window;
    window.resize(1270, 800);
    ASSERT_TRUE(kstest::showAndWait(&window));
    window.frame()->setContainer(owner.get(), false);
    clickTab(window.pgc1, QStringLiteral(u"Подробно"));
    QTreeWidget* tree = window.listsFrame()->tv1;
    tree->expandAll();

    std::vector<QTreeWidgetItem*> rows;
    QStringList groups;
    int keyAgreementRows = 0;
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
        rows.push_back(*it);
        if ((*it)->parent() != nullptr && (*it)->parent()->parent() == nullptr) {
            groups << (*it)->text(0);
        }
        keyAgreementRows += (*it)->background(0).style() != Qt::NoBrush ? 1 : 0;
    }
    ASSERT_EQ(groups, (QStringList{QStringLiteral(u"Сертификаты"), QStringLiteral(u"Запросы"),
                                   QStringLiteral(u"Действующие"), QStringLiteral(u"Очередные"),
                                   QStringLiteral(u"Предыдущие")}))
        << "a container with every kind of row";
    ASSERT_GE(keyAgreementRows, 2) << "the key-agreement certificate and the key it certifies";

    for (const QString& style : guiStyleNames()) {
        SCOPED_TRACE(style.toStdString());
        ASSERT_TRUE(applyGuiStyle(style, false));
        tree->clearSelection();
        QTest::qWait(20);
        for (QTreeWidgetItem* item : rows) {
            SCOPED_TRACE(item->text(0).toStdString());
            const DrawnRow row = drawnRow(tree, item);
            EXPECT_GE(kstest::inkContrast(row.text, row.paper), 4.5)
                << "on " << row.paper.name().toStdString();
        }
        // Each row selected in turn, from the first down by the arrow key, as the user walks it.
        kstest::click(tree->viewport(), tree->visualItemRect(rows.front()).center());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i > 0) {
                QTest::keyClick(tree, Qt::Key_Down);
            }
            ASSERT_EQ(tree->currentItem(), rows[i]);
            SCOPED_TRACE(rows[i]->text(0).toStdString() + " selected");
            const DrawnRow row = drawnRow(tree, rows[i]);
            EXPECT_GE(kstest::inkContrast(row.text, row.paper), 3.0)
                << "on " << row.paper.name().toStdString();
        }
        tree->clearSelection();
        EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("look-tree-") + style.toLower().remove(u' ')));
    }
    window.close();
}

// The key-agreement certificate of a chain in the chain view's list reads in every style, as in
// the container tree: the same pale blue under "Graphite"'s light text did not.
TEST(ViewerLook, ChainListRowsReadUnderEveryStyle)
{
    const testsupport::ConfigHomeScope home;
    const StyleScope styles;
    auto owner = kstest::certifiedOwner(testCa(), "Look Chain", true);
    ASSERT_NE(owner, nullptr);
    TCXCertsChain chain;
    const TCSBaseKeysList* certificates = owner->container()->list(4);
    for (int i = 0; i < certificates->getCount(); ++i) {
        TKvo509* c = certificates->asX509(i);
        if (c != nullptr && (c->getFlags() & kvoRfKeyAgreement) != 0 && (c->getFlags() & kvoRfSign) == 0) {
            chain.addCert(c, true);
        }
    }
    ASSERT_EQ(chain.getCount(), 1) << "the owner's key-agreement certificate";
    chain.addCert(testCa().root.get(), true);
    TChainViewForm form(&chain);
    ASSERT_TRUE(kstest::showAndWait(&form));
    TCAdvancedListView* list = form.lv1;
    ASSERT_EQ(list->topLevelItemCount(), 2);
    for (const QString& style : guiStyleNames()) {
        SCOPED_TRACE(style.toStdString());
        ASSERT_TRUE(applyGuiStyle(style, false));
        list->clearSelection();
        QTest::qWait(20);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            SCOPED_TRACE(item->text(0).toStdString());
            const DrawnRow row = drawnRow(list, item);
            EXPECT_GE(kstest::inkContrast(row.text, row.paper), 4.5)
                << "on " << row.paper.name().toStdString();
        }
    }
    form.close();
}

// The About box's links read in every style: navy on "Graphite"'s dark grey did not.
TEST(ViewerLook, AboutBoxLinksReadUnderEveryStyle)
{
    const testsupport::ConfigHomeScope home;
    const StyleScope styles;
    TNAboutForm form(nullptr, viewerModuleTable());
    form.setTexts(TCString("Продукт"), TCString("Название"), TCString("Разработчик"));
    ASSERT_TRUE(kstest::showAndWait(&form));
    for (const QString& style : guiStyleNames()) {
        SCOPED_TRACE(style.toStdString());
        ASSERT_TRUE(applyGuiStyle(style, false));
        QTest::qWait(20);
        for (TUrlLabel* link : {form.webLabel, form.mailLabel}) {
            SCOPED_TRACE(link->text().toStdString());
            const QImage drawn = link->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QColor paper = form.palette().color(QPalette::Window);
            EXPECT_GE(kstest::inkContrast(drawn, paper), 4.5) << "on " << paper.name().toStdString();
            EXPECT_EQ(link->FontColor(), clNavy) << "the link's colour stays as set";
        }
    }
    form.close();
}

// The style chooser opened from the main window's menu, where the window system frames windows
// and reports a new window's frame only after showing it (as a desktop's window manager does;
// the tests' virtual display gets a stand-in for one): its title bar lies on the screen, in the
// top right corner. The chooser put its client area there and its title bar above the screen.
TEST(ViewerLook, StyleChooserOpensWithItsTitleBarOnTheScreen)
{
    const testsupport::ConfigHomeScope home;
    const kstest::WindowFrames frames(QMargins(4, 24, 4, 4));
    TKvoViewCtxForm window;
    window.resize(900, 600);
    ASSERT_TRUE(kstest::showAndWait(&window));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !window.windowHandle()->frameMargins().isNull(); }, kstest::kUiWaitMs));

    // "Просмотр", then "Стиль... ", clicked.
    QAction* chooserItem = window.frame()->N31;
    QMenu* menu = nullptr;
    for (QAction* top : window.menuBar()->actions()) {
        if (top->menu() != nullptr && top->menu()->actions().contains(chooserItem)) {
            menu = top->menu();
            kstest::click(window.menuBar(), window.menuBar()->actionGeometry(top).center());
        }
    }
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, kstest::kUiWaitMs));
    kstest::click(menu, menu->actionGeometry(chooserItem).center());

    QPointer<TSelectVSFForm> chooser = TSelectVSFForm::instance();
    ASSERT_FALSE(chooser.isNull());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chooser->windowHandle()->frameMargins().isNull(); },
                                kstest::kUiWaitMs));
    const QRect screen = chooser->screen()->availableGeometry();
    // The window's own record of its frame: the widget's follows only the window's next move.
    const QRect frame = chooser->windowHandle()->frameGeometry();
    EXPECT_TRUE(screen.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_EQ(frame.top(), screen.top()) << "the title bar at the screen's top";
    EXPECT_EQ(frame.right(), screen.right());
    chooser->close();
    window.close();
}

// The result view's text is a record: no caret shows in it, even once it is clicked.
TEST(ViewerLook, ResultViewShowsNoCaret)
{
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0); // a caret that is shown stays shown
    TCLogGrabber grabber;
    grabber.stop(false);
    int inked = -1;
    kstest::ModalAnswerer answer([&](QWidget* dialog) {
        auto* form = qobject_cast<TLogGrabViewForm*>(dialog);
        ASSERT_NE(form, nullptr);
        QWidget* text = form->re1->viewport();
        QTest::mouseClick(text, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        QTest::qWait(50);
        ASSERT_TRUE(form->re1->hasFocus());
        const QImage image = text->grab().toImage();
        const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
        inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                inked += image.pixel(x, y) != background ? 1 : 0;
            }
        }
    });
    logGrabViewDlg(grabber, 0x10, nullptr, nullptr);
    QApplication::setCursorFlashTime(flash);
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(inked, 0) << "an empty record shows nothing, no caret either";
}

// The About box's first row is the program's own version, from the record the program carries as
// the libraries do (it read "Нет данных!"), with the numbers of the system's build.
TEST(ViewerLook, AboutBoxShowsTheProgramsVersion)
{
    TNAboutForm form(nullptr, viewerModuleTable());
    form.fillVersions(TCString(KEYSHELL_PROGRAM));
    ASSERT_GE(form.ListView1->topLevelItemCount(), 2);
    const QTreeWidgetItem* program = form.ListView1->topLevelItem(0);
    EXPECT_EQ(program->text(0), QStringLiteral(u"Версия программы"));
    const TCString library =
        TNAboutForm::versionText(TNAboutForm::modulePath(TCString("/nonexistent/"), "libbaselib.so"));
    EXPECT_EQ(program->text(1), toQString(library)) << "the program's numbers are the build's";
    EXPECT_NE(program->text(1), QStringLiteral(u"Нет данных!"));
    EXPECT_EQ(form.txt2->text(), program->text(1));
}

} // namespace
