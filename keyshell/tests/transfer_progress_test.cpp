// Transfers with the registration service while the window stays alive: the event loop runs on
// during a slow exchange, the progress window says what runs, input to other windows is held back,
// and the progress window's Cancel ends a stalled exchange at once with nothing stored.
#include <app/dialogs/TCProgressForm.h>
#include <app/ra/TKvoCspHTTPClient.h>

#include <baselib/TCStringList.h>
#include <components/common/sys_text.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <testsupport/journal_recorder.h>

#include "harness/gui_test.h"
#include "harness/ra_standin.h"
#include "harness/test_pki.h"
#include "harness/viewer_answers.h"

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using kstest::pendingIds;
using kstest::RaReply;
using kstest::RaRequest;
using kstest::RaStandIn;
using kstest::shownProgressWindow;

// A slow service: the status reply waits until the GUI thread's timer has ticked often enough,
// which it can only do while the transfer leaves the event loop running (at most kWaitMs, so a
// loop held by the transfer shows as too few ticks, not as a hang). Meanwhile a click on another
// window must not reach it.
TEST(TransferProgress, TheEventLoopRunsAndThePanelShowsWhatRunsDuringASlowTransfer)
{
    constexpr int kTicksWanted = 20;
    constexpr int kWaitMs = 5000;
    std::atomic<int> ticks{0};
    std::atomic<int> ticksAtReply{-1};
    RaStandIn service([&](const RaRequest&) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (ticks < kTicksWanted && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ticksAtReply = ticks.load();
        RaReply reply;
        reply.reason = "0x00000000";
        reply.body = {'0', 'x', '1', '0', '0', '8', ':', 'o', 'k'};
        return reply;
    });

    QPushButton other(QStringLiteral("other"));
    ASSERT_TRUE(kstest::showAndWait(&other));
    int otherClicks = 0;
    QObject::connect(&other, &QPushButton::clicked, [&] { ++otherClicks; });
    // A command of the other window reached by its key: actions take shortcuts, not widgets.
    QAction command(&other);
    command.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    command.setShortcutContext(Qt::ApplicationShortcut);
    other.addAction(&command);
    int commands = 0;
    QObject::connect(&command, &QAction::triggered, [&] { ++commands; });

    QStringList texts;
    bool clickedOther = false;
    qint64 maxGapMs = 0;
    QElapsedTimer clock;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        maxGapMs = std::max(maxGapMs, clock.restart());
        ++ticks;
        if (TCProgressForm* window = shownProgressWindow()) {
            if (!texts.contains(window->CAnimText->text())) {
                texts << window->CAnimText->text();
            }
            if (!clickedOther) {
                clickedOther = true;
                QApplication::setActiveWindow(&other);
                kstest::click(&other);
                QTest::keyClick(&other, Qt::Key_R, Qt::ControlModifier);
            }
        }
    });

    TKvoHTTPClient client(service.address().c_str());
    std::uint32_t objectStatus = 0;
    TCString text;
    clock.start();
    timer.start();
    const KvoStatus st = client.queryObjectStatus(8, "A1B2", &objectStatus, &text);
    timer.stop();

    EXPECT_EQ(st, 0u);
    EXPECT_EQ(objectStatus, 0x1008u);
    EXPECT_GE(ticksAtReply.load(), kTicksWanted) << "the event loop stood still during the transfer";
    ::testing::Test::RecordProperty("max_tick_gap_ms", static_cast<int>(maxGapMs));
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].contains(toQString("Запрос статуса запроса на сертификат, id:A1B2")))
        << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains(QString::fromStdString(service.address()))) << texts[0].toStdString();
    EXPECT_TRUE(clickedOther);
    EXPECT_EQ(otherClicks, 0) << "a click on another window reached it during the transfer";
    EXPECT_EQ(commands, 0) << "a shortcut ran a command during the transfer";
    EXPECT_EQ(shownProgressWindow(), nullptr) << "the progress window goes with the transfer";
    QApplication::setActiveWindow(&other);
    kstest::click(&other);
    QTest::keyClick(&other, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(otherClicks, 1) << "input reaches the window again after the transfer";
    EXPECT_EQ(commands, 1);
}

// An import whose CA certificate never comes: Cancel on the progress window ends the stalled fetch
// with the cancelled status (not the transfer's time-out), and the certificate already fetched is
// not stored without its issuer.
TEST(TransferProgress, CancelEndsAStalledImportAndStoresNothing)
{
    kstest::TestCa ca("Slow CA");
    ASSERT_NE(ca.root, nullptr);
    kstest::IssuingService issuing(ca);
    RaStandIn service(issuing.handler());

    auto owner = kstest::newContext(false);
    TKvo509Req req;
    ASSERT_EQ(req.generate(owner.get(), kstest::nameOf("Patient Owner"), nullptr, false), 0);
    TKvoCspHTTPClient client(owner.get(), service.address().c_str());
    client.setRootApproval([](TKvo509&) { return true; });
    ASSERT_EQ(client.sendContainerRequests(0), 0u);

    // The status and the owner's certificate come; the fetch of the CA's certificate stalls.
    int fetches = 0;
    service.setHandler([&](const RaRequest& r) {
        if (r.param("mode") == "getObject" && ++fetches == 2) {
            RaReply stall;
            stall.stall = true;
            return stall;
        }
        return issuing.answer(r);
    });
    client.setTransferLimits(20000, TKvoHTTPClient::kDefaultMaxBody);
    const std::vector<std::string> before = pendingIds(*owner);
    ASSERT_EQ(before.size(), 1u);

    QString cancelledText;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        TCProgressForm* window = shownProgressWindow();
        if (window == nullptr || service.requests().size() < 4 || !cancelledText.isEmpty()) {
            return;
        }
        cancelledText = window->CAnimText->text();
        ASSERT_TRUE(window->btnCancel->isVisible());
        EXPECT_EQ(window->btnCancel->text(), toQString("Отменить"));
        kstest::click(window->btnCancel);
    });
    const testsupport::JournalRecorder journal;
    timer.start();
    const KvoStatus st = client.importIssuedCertificates(kImportQueryStatus);
    timer.stop();

    // The time-out would have given 0xC0800026.
    EXPECT_EQ(st, KVO_E_CANCELLED);
    EXPECT_TRUE(cancelledText.startsWith(toQString("Получение сертификата, id:")))
        << cancelledText.toStdString();
    EXPECT_TRUE(journal.has(KVO_E_CANCELLED, "прерван пользователем"));
    EXPECT_EQ(owner->getSelfCrt(), nullptr) << "nothing of the chain is stored";
    EXPECT_EQ(owner->getRootCACrt(), nullptr);
    EXPECT_EQ(pendingIds(*owner), before) << "the request still waits for its certificate";
    EXPECT_EQ(shownProgressWindow(), nullptr);

    // The client goes on serving: the next import gets the chain.
    service.setHandler(issuing.handler());
    EXPECT_EQ(client.importIssuedCertificates(kImportQueryStatus), 0u);
    EXPECT_NE(owner->getSelfCrt(), nullptr);
}

} // namespace
