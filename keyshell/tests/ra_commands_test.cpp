// The registration-service commands of the main window as a user meets them when the service
// fails: the status box and the result view say, in the system's words, which server failed and
// why; a transfer shows its task in the progress window's caption; and closing the main window
// while a transfer hangs ends the transfer and closes the window.
#include "app/dialogs/TCProgressForm.h"
#include "app/dialogs/TLogGrabViewForm.h"
#include "app/dialogs/TMessageViewForm.h"
#include "app/frames/TKvoViewCtxForm.h"
#include "app/frames/TViewPrivatesFrameEx.h"
#include "app/ra/TKvoCaConfig.h"
#include "app/ra/TKvoCspHTTPClient.h"

#include "harness/gui_test.h"
#include "harness/modal_answerer.h"
#include "harness/owner_container.h"
#include "harness/ra_standin.h"
#include "harness/test_pki.h"
#include "harness/viewer_answers.h"

#include <components/common/sys_text.h>

#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/kvo_init.h>
#include <pkicore/objects/requests/TKvo509Req.h>

#include <testsupport/config_home.h>
#include <testsupport/temp_dir.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

using kstest::RaReply;
using kstest::RaRequest;
using kstest::RaStandIn;
using kstest::shownProgressWindow;

// A word of the transport library's own English texts ("Failed to connect to ...", "Operation
// timed out after ...", "Couldn't connect to server", "Empty reply from server").
bool hasLibraryEnglish(const QString& text)
{
    static const QRegularExpression english(
        QStringLiteral("\\b(Failed|failed|Couldn't|timed out|Timeout|Operation|Empty reply|server|port)\\b"));
    return english.match(text).hasMatch();
}

class RaCommands : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(0u, Kvo_Initalize()); }

    void SetUp() override
    {
        savedAddress_ = kvoCaConfig().registrationAddress();
        ini_ = dir_.file("keyshell.ini");
        TViewPrivatesFrameEx::setProgramIniFile(ini_.c_str());
        const auto owner = kstest::newContext(false);
        ASSERT_NE(nullptr, owner);
        TKvo509Req req;
        ASSERT_EQ(0u, req.generate(owner.get(), kstest::nameOf("Waiting Owner"), nullptr, false));
        path_ = dir_.file("owner.pfx");
        ASSERT_EQ(0u, kstest::saveContainer(*owner, path_, "password1"));
    }

    void TearDown() override
    {
        TViewPrivatesFrameEx::setProgramIniFile(nullptr);
        kvoCaConfig().setRegistrationAddress(savedAddress_.c_str());
    }

    // The main window with its service at address over the owner's container, opened as at
    // start-up, and the request's page opened by a click on its tab.
    std::unique_ptr<TKvoViewCtxForm> openWindow(const std::string& address)
    {
        std::ofstream(ini_) << "[]\r\nhttpRA=" << address << "\r\n";
        auto window = std::make_unique<TKvoViewCtxForm>();
        window->resize(1270, 700);
        EXPECT_TRUE(kstest::showAndWait(window.get()));
        TViewPrivatesFrameEx* frame = window->frame();
        EXPECT_TRUE(frame->hasRaClient());
        {
            kstest::ModalAnswerer open(kstest::answerContainerDialog(path_, "password1"));
            EXPECT_EQ(0u, frame->openContainer());
            EXPECT_EQ(1, open.seen());
        }
        QTabBar* tabs = frame->pgc1->tabBar();
        for (int i = 0; i < tabs->count(); ++i) {
            if (frame->pgc1->isTabVisible(i) && tabs->tabText(i).startsWith(QStringLiteral(u"Запрос"))) {
                kstest::click(tabs, tabs->tabRect(i).center());
                break;
            }
        }
        EXPECT_TRUE(frame->actCheckStatus->isVisible()) << "the request's page is shown";
        return window;
    }

    // The tool-bar button of the command.
    static QToolButton* toolButton(TViewPrivatesFrameEx* frame, QAction* command)
    {
        auto* button = qobject_cast<QToolButton*>(frame->tlb1->widgetForAction(command));
        EXPECT_NE(nullptr, button);
        return button;
    }

    testsupport::ConfigHomeScope home_;
    testsupport::TempDir dir_;
    std::string ini_;
    std::string savedAddress_;
    std::string path_;
};

// The status request and the fetch of the certificate against a service that fails in three ways:
// the box and the result view name the server and the cause in Russian, where the transport
// library's English text ("Failed to connect to 127.0.0.1 port ...", "Operation timed out ...")
// stood, and the status box said no more than that the operation failed.
TEST_F(RaCommands, FailuresNameTheServerAndTheCause)
{
    kstest::RefusedPort closed;
    RaStandIn silent([](const RaRequest&) {
        RaReply stall;
        stall.stall = true;
        return stall;
    });
    RaStandIn unavailable([](const RaRequest&) {
        RaReply r;
        r.code = 503;
        r.reason = "Service Unavailable";
        return r;
    });
    const struct
    {
        const char* name;
        std::string address;
        QString cause;
    } rows[] = {
        {"a closed port", "http://127.0.0.1:" + std::to_string(closed.port()) + "/ra",
         QStringLiteral(u"сервер не принимает соединения")},
        {"a server that never answers", silent.address(), QStringLiteral(u"не ответил за 300 мс")},
        {"an HTTP error status", unavailable.address(), QStringLiteral(u"код HTTP 503 (Служба недоступна)")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto window = openWindow(row.address);
        TViewPrivatesFrameEx* frame = window->frame();
        frame->raClient()->setTransferLimits(300, TKvoHTTPClient::kDefaultMaxBody);
        const QString server = QString::fromStdString(row.address);

        // The status box comes through the library's message hook.
        QString box;
        {
            const kstest::MessageHookRecorder messages;
            kstest::click(toolButton(frame, frame->btnCheckStatus));
            ASSERT_EQ(1u, messages.messages().size());
            EXPECT_TRUE(messages.messages()[0].isError);
            box = toQString(messages.messages()[0].text.c_str());
        }
        EXPECT_TRUE(box.startsWith(QStringLiteral(u"Получение статуса запроса на сертификат ключа")))
            << box.toStdString();
        EXPECT_TRUE(box.contains(server)) << box.toStdString();
        EXPECT_TRUE(box.contains(row.cause)) << box.toStdString();
        EXPECT_FALSE(hasLibraryEnglish(box)) << box.toStdString();

        QString result;
        kstest::ModalAnswerer import([&](QWidget* d) {
            auto* view = qobject_cast<TLogGrabViewForm*>(d);
            ASSERT_NE(nullptr, view) << d->metaObject()->className();
            result = view->plainText();
        });
        // With a service the button is a drop-down whose own click fetches through the service.
        kstest::click(toolButton(frame, frame->btnImportCert), QPoint(8, 8));
        ASSERT_EQ(1, import.seen());
        EXPECT_TRUE(result.contains(server)) << "[" << result.toStdString() << "]";
        EXPECT_TRUE(result.contains(row.cause)) << result.toStdString();
        EXPECT_FALSE(hasLibraryEnglish(result)) << result.toStdString();
        window->close();
    }
}

// Closing the main window through the window system while a command's transfer hangs: the
// transfer ends at once, as its "Отменить" would end it, and the window closes; the box or the
// result view the cancelled command then opens does not keep it open. The close was held back for
// good: the window stayed open until the transfer's own time-out, and after it, too. Meanwhile
// the progress window's caption names the task it shows (it had none).
TEST_F(RaCommands, ClosingTheMainWindowDuringATransferCancelsItAndCloses)
{
    RaStandIn silent([](const RaRequest&) {
        RaReply stall;
        stall.stall = true;
        return stall;
    });
    // The viewer's own boxes, as the program shows them.
    const TShowMessageFunc previousHook = bxlGetShowMessageFunc();
    installMessageHook();
    const struct
    {
        const char* name;
        QAction* TViewPrivatesFrameEx::*button;
        QString task;
    } rows[] = {
        {"the status request (its box)", &TViewPrivatesFrameEx::btnCheckStatus,
         QStringLiteral(u"Запрос статуса запроса на сертификат")},
        {"the fetch (its result view)", &TViewPrivatesFrameEx::btnImportCert,
         QStringLiteral(u"Запрос статуса запроса на сертификат")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto window = openWindow(silent.address());
        TViewPrivatesFrameEx* frame = window->frame();
        // Far longer than the bound below: waiting the transfer out is no way to close.
        frame->raClient()->setTransferLimits(60000, TKvoHTTPClient::kDefaultMaxBody);
        const std::size_t before = silent.requests().size();

        QString caption;
        bool closeSent = false;
        QElapsedTimer sinceClose;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            TCProgressForm* progress = shownProgressWindow();
            if (closeSent || progress == nullptr || silent.requests().size() == before) {
                return;
            }
            caption = progress->windowTitle();
            closeSent = true;
            sinceClose.start();
            kstest::closeThroughWindowSystem(window.get());
        });
        timer.start();
        kstest::click(toolButton(frame, frame->*row.button), QPoint(8, 8));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, kstest::kUiWaitMs))
            << "the window stayed open";
        timer.stop();
        ASSERT_TRUE(closeSent) << "no transfer was under way";
        EXPECT_LT(sinceClose.elapsed(), 5000);
        EXPECT_EQ(nullptr, shownProgressWindow());
        EXPECT_EQ(nullptr, QApplication::activeModalWidget());
        EXPECT_TRUE(caption.startsWith(row.task)) << caption.toStdString();
    }
    bxlSetShowMessageFunc(previousHook, nullptr);
}

} // namespace
