// The event-log view: rows by kind and limit, chains of views over the service library's log and
// display outputs (journalled from another thread too), views that go away or hide, the text
// protocol, the pop-up menus and the debug-settings dialog.
#include <components/common/colors.h>
#include <components/common/sys_text.h>
#include <components/edits/TCFlagsBox.h>
#include <components/edits/TCheckBoxes.h>
#include <components/events/TEvDiagDialog.h>
#include <components/events/TEventView.h>
#include <components/printing/TCTablePrinter.h>

#include "harness/gui_test.h"
#include "harness/modal_answerer.h"

#include <baselib/TCStringList.h>
#include <baselib/journal.h>
#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPalette>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyleOptionViewItem>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Lines that reached the output installed before the views (from any thread).
struct Recorded
{
    // Guards both vectors. Journaling threads append here while the test's thread may be reading,
    // so the helpers that touch the vectors take this lock first.
    std::mutex lock;
    // Each entry pairs the event code with its text, in arrival order, so a test can check both
    // how often and with what text an event came through.
    std::vector<std::pair<std::int32_t, std::string>> lines;
    std::vector<std::string> texts;
};

// The recording outputs are installed as plain function pointers and cannot carry state, so they
// reach the shared record through this function. The local static is built on first use, and the
// language makes that construction thread-safe even if a worker gets here first.
Recorded& recorded()
{
    static Recorded r;
    return r;
}

// Stands for the log output that was in place before any view. A null text is stored as an empty
// string, because building a std::string from a null pointer is undefined; the line is still
// counted.
void recordLog(std::int32_t code, const char* text)
{
    const std::lock_guard<std::mutex> lock(recorded().lock);
    recorded().lines.emplace_back(code, text != nullptr ? text : "");
}

// Display counterpart of recordLog, kept in a separate list so that a test can tell which of the
// two chains delivered a text.
std::int32_t recordDisplay(const char* text)
{
    const std::lock_guard<std::mutex> lock(recorded().lock);
    recorded().texts.emplace_back(text != nullptr ? text : "");
    return 0;
}

// Puts the service library's outputs, debug mask and descriptions back as they were; the
// recording outputs are installed as the ones the views find.
class EventViewTest : public ::testing::Test
{
protected:
    // The current outputs, mask and level are read before the recorders go in; in the other order
    // TearDown would restore the recorders themselves. The record is static and outlives a single
    // test, so it is emptied here, or counts such as logLines() would include lines of the
    // previous test.
    void SetUp() override
    {
        savedLog_ = csGetLogOutFunc();
        savedDisplay_ = csGetDisplayFunc();
        savedMask_ = csGetDbgOutMask();
        savedLevel_ = csGetDebugDisplayLevel();
        csSetLogOutFunc(&recordLog);
        csSetDisplayFunc(&recordDisplay);
        const std::lock_guard<std::mutex> lock(recorded().lock);
        recorded().lines.clear();
        recorded().texts.clear();
    }
    // Runs after the test body, so views held in the body's local variables are already destroyed
    // and have left the chains when the saved outputs return.
    void TearDown() override
    {
        csSetLogOutFunc(savedLog_);
        csSetDisplayFunc(savedDisplay_);
        csSetDbgOutMask(savedMask_);
        csSetDebugDisplayLevel(savedLevel_);
        // Loading a file name that does not exist leaves no debug-mask descriptions behind.
        // Without this the descriptions loaded by the newer-menu test would stay, and the
        // older-menu test, which relies on there being none, could build the other menu.
        loadDbgDescriptors((std::string(KVO_TEST_DATA) + "/no-such-descriptors.ini").c_str());
    }

    // A fresh view keeps a single row by default, so the helper raises the limit to let tests
    // count rows. With evNone the view is asked for no refresh of its own, and rows queued by
    // other threads wait until the test turns the event loop.
    static std::unique_ptr<TEventView> newView(int keep = 100)
    {
        auto view = std::make_unique<TEventView>();
        view->SetEventCount(keep);
        view->SetRefreshMode(evNone);
        return view;
    }
    static std::size_t logLines()
    {
        const std::lock_guard<std::mutex> lock(recorded().lock);
        return recorded().lines.size();
    }
    // Column 1 holds the event text; column 0 holds the time and column 2 the code. The row index
    // must exist, as topLevelItem() gives null beyond the end.
    static QString text(const TEventView& view, int row) { return view.topLevelItem(row)->text(1); }

    TLogOutFunc savedLog_ = nullptr;
    TDisplayFunc savedDisplay_ = nullptr;
    int savedMask_ = 0;
    int savedLevel_ = 0;
};

TEST_F(EventViewTest, KeepsTheNewestRows)
{
    struct Row
    {
        const char* name;
        int keep;
        bool bottom;
        int added;
        int rows;
        const char* first;
    };
    // While rows are being added the list settles at one more than the limit. With limit 3 and e0
    // to e5 added, e2 to e5 remain: four rows, with e5 first when new rows go on top and e2 first
    // when they go to the bottom. Limit 0 leaves one row, e2.
    const Row rows[] = {
        {"limit 0 keeps the newest only", 0, false, 3, 1, "e2"},
        {"limit 3 settles at four rows", 3, false, 6, 4, "e5"},
        {"new rows at the bottom", 3, true, 6, 4, "e2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto view = newView(row.keep);
        view->SetDirection(row.bottom);
        for (int i = 0; i < row.added; ++i) {
            view->addText(("e" + std::to_string(i)).c_str(), 0x20000000 + i);
        }
        EXPECT_EQ(row.rows, view->topLevelItemCount());
        EXPECT_EQ(QString::fromLatin1(row.first), text(*view, 0));
        EXPECT_EQ(view->topLevelItem(row.bottom ? row.rows - 1 : 0), view->currentItem())
            << "the new row is focused";
    }
    // A lower limit keeps the newest rows, wherever new rows go.
    for (const bool bottom : {false, true}) {
        SCOPED_TRACE(bottom ? "lowered, new rows at the bottom" : "lowered, new rows at the top");
        auto view = newView(10);
        view->SetDirection(bottom);
        for (int i = 0; i < 5; ++i) {
            view->addText(("n" + std::to_string(i)).c_str(), 1);
        }
        // Lowering the limit trims to exactly the limit, unlike adding, which settles one above
        // it. Of n0 to n4 the two newest, n3 and n4, stay, and their order on screen follows the
        // direction.
        view->SetEventCount(2);
        ASSERT_EQ(2, view->topLevelItemCount());
        EXPECT_EQ(QStringLiteral("n3"), text(*view, bottom ? 0 : 1));
        EXPECT_EQ(QStringLiteral("n4"), text(*view, bottom ? 1 : 0));
        view->SetDirection(!bottom);
        EXPECT_EQ(0, view->topLevelItemCount()) << "a new direction clears the list";
    }
}

// Threads journaling without pause: the window's event loop keeps turning (a timer keeps firing,
// within a bound a loaded machine keeps), no more lines wait than the view keeps, and once the flood
// ends the last line shows within seconds. The bounds are wide: only a window that stays inside
// the lines for the whole flood and the backlog after it misses them.
TEST_F(EventViewTest, AFloodFromOtherThreadsLeavesTheWindowAnswering)
{
    // The flood is 3 times 300000 lines for each refresh mode against a view that keeps 50, so
    // nearly all of them have to be dropped rather than queued.
    constexpr int kKeep = 50;
    constexpr int kThreads = 3;
    constexpr int kLinesEach = 300000;
    constexpr qint64 kLongestGapMs = 5000;
    constexpr qint64 kLastLineMs = 15000;
    for (const TEventViewerRefreshMode mode : {evNone, evProcessMessages}) {
        SCOPED_TRACE(mode == evNone ? "no refresh" : "messages processed");
        auto view = newView(kKeep);
        view->SetRefreshMode(mode);
        TEventView* const v = view.get();

        std::atomic<int> finished{0};
        std::atomic<std::size_t> mostWaiting{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < kThreads; ++t) {
            workers.emplace_back([&, t] {
                for (int i = 0; i < kLinesEach; ++i) {
                    // Calls the view directly from the worker, not through the library's log
                    // chain, so what is measured is the view's own queue.
                    v->showLogEvent(0x20000001, ("w" + std::to_string(t) + " " + std::to_string(i)).c_str());
                    // Samples the queue length once in 256 lines, which gives 1172 samples per
                    // worker, so that asking for the count does not slow the flood down much.
                    if (i % 256 == 0) {
                        const std::size_t waiting = v->PendingCount();
                        std::size_t most = mostWaiting.load();
                        // Raises the shared maximum without a lock. A failed exchange reloads the
                        // current maximum into most, so the loop ends either when this sample is
                        // stored or when another worker has stored one at least as large. The body
                        // is empty because the condition does all the work.
                        while (waiting > most && !mostWaiting.compare_exchange_weak(most, waiting)) {
                        }
                    }
                }
                ++finished;
            });
        }

        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 longestGap = 0;
        QTimer beat;
        beat.setInterval(10);
        // The timer fires from the processEvents() calls below, so the time between two firings
        // shows how long one turn of the event loop was held up by handling lines.
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestGap = std::max(longestGap, now - last);
            last = now;
        });
        beat.start();
        // No exec() loop runs in a test, so events are turned by hand until each worker has
        // counted itself finished. Joining the workers straight away would stop the event loop for
        // the whole flood and the gap would measure the test, not the view.
        while (finished.load() < kThreads) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        for (std::thread& w : workers) {
            w.join();
        }
        // The last line, sent once the flood is over.
        std::thread([v] { v->showLogEvent(0x20000002, "the last line"); }).join();
        // Taken after the last line has been sent and its thread joined, so the 15 second bound
        // covers the backlog alone and not the flood.
        const qint64 floodEnded = clock.elapsed();
        // New rows go on top here, so the newest line is looked for in row 0. The count is checked
        // first because an empty list has no row 0.
        const auto lastShown = [v] {
            return v->topLevelItemCount() > 0 &&
                   v->topLevelItem(0)->text(1) == QStringLiteral("the last line");
        };
        while (!lastShown() && clock.elapsed() - floodEnded < kLastLineMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        beat.stop();
        EXPECT_TRUE(lastShown()) << "the last line shows once the flood ends";
        EXPECT_LT(clock.elapsed() - floodEnded, kLastLineMs);
        EXPECT_LT(longestGap, kLongestGapMs) << "the event loop kept turning";
        // The queue may hold one line more than the limit, 51 for a limit of 50, just as the list
        // of rows does.
        EXPECT_LE(mostWaiting.load(), static_cast<std::size_t>(kKeep + 1)) << "lines waiting stay bounded";
        EXPECT_LE(v->topLevelItemCount(), kKeep + 1);
        EXPECT_EQ(0u, v->PendingCount());
    }
}

TEST_F(EventViewTest, KindsColoursAndLastTexts)
{
    auto view = newView();
    struct Row
    {
        const char* name;
        std::int32_t code;
        TEventKind kind;
        const char* codeText;
        TColor colour;
    };
    // Codes with the top bit set do not fit a signed 32-bit literal, hence the casts from
    // unsigned. A zero code is a message and shows as "-"; the others show as eight upper-case hex
    // digits. The warning 0x80000005 counts as an event and takes the event colour, while
    // 0xC0800024 is an error.
    const Row rows[] = {
        {"message", 0, ekMessage, "-", clBlack},
        {"event", 0x20000001, ekEvent, "20000001", clNavy},
        {"warning", static_cast<std::int32_t>(0x80000005u), ekEvent, "80000005", clNavy},
        {"error", static_cast<std::int32_t>(0xC0800024u), ekError, "C0800024", clMaroon},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view->addText(row.name, row.code);
        const QTreeWidgetItem* item = view->topLevelItem(0);
        EXPECT_EQ(row.kind, TEventView::kindOf(row.code));
        EXPECT_EQ(QString::fromLatin1(row.name), item->text(1));
        EXPECT_EQ(QString::fromLatin1(row.codeText), item->text(2));
        EXPECT_EQ(8, item->text(0).size()) << "hh:mm:ss";
        QStyleOptionViewItem option;
        // Lets the view fill a drawing option without painting anything, so the colour can be read
        // straight from the option's palette.
        view->CustomDrawItem(item, option);
        EXPECT_EQ(toQColor(row.colour), option.palette.color(QPalette::Text));
    }
    // The last error text carries a heading with the code in hex and then the text on a new line.
    // The warning came after the event and is of the same kind, yet the last event text is still
    // "event": a warning does not replace it.
    EXPECT_EQ(toQString("Ошибка № C0800024.\nerror"), toQString(view->getLastErrorText()));
    EXPECT_EQ("event", std::string(view->getLastEventText().c_str()));

    // Kinds not shown are dropped.
    view->SetShowMesages(false);
    view->SetShowErrors(false);
    view->addText("debug text", 0);
    view->addText("failure", static_cast<std::int32_t>(0xC0000001u));
    view->addText("journal line", 7);
    EXPECT_EQ(5, view->topLevelItemCount());
    EXPECT_EQ(QStringLiteral("journal line"), text(*view, 0));

    // A form's drawing replaces the colours by kind.
    view->OnAdvancedCustomDrawItem = [](TEventView*, const QTreeWidgetItem*, QStyleOptionViewItem& option) {
        option.palette.setColor(QPalette::Text, Qt::green);
    };
    QStyleOptionViewItem option;
    view->CustomDrawItem(view->topLevelItem(0), option);
    EXPECT_EQ(QColor(Qt::green), option.palette.color(QPalette::Text));
}

// The kinds' colours read on a dark style's paper (navy events and maroon errors vanished on it),
// lightened only so far: on the light paper above they stay as they are.
TEST_F(EventViewTest, KindsColoursReadOnADarkPalette)
{
    // Declared before the views so that it outlasts them: each view is created, shown and drawn
    // while the dark palette is in force.
    const kstest::DarkPaletteScope dark;
    const struct
    {
        const char* name;
        std::int32_t code;
        bool colorItems;
    } rows[] = {
        {"message", 0, false},
        {"event", 0x20000001, false},
        {"error", static_cast<std::int32_t>(0xC0800024u), false},
        {"failure by code", static_cast<std::int32_t>(0xC0000001u), true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto view = newView();
        view->SetColorItems(r.colorItems);
        view->addText(r.name, r.code);
        view->resize(500, 120);
        ASSERT_TRUE(kstest::showAndWait(view.get()));
        QTreeWidgetItem* item = view->topLevelItem(0);
        // Adding a row makes it the current one. Selection and current item are cleared so that a
        // highlight does not change the paper or the ink being measured.
        view->clearSelection();
        view->setCurrentItem(nullptr);
        // Narrows the row's rectangle to column 1, so that the time and the code do not count as
        // ink. QRect's right edge is inclusive, hence the minus one: a column starting at 100 and
        // 200 wide ends at 299.
        QRect cell = view->visualItemRect(item);
        cell.setLeft(view->header()->sectionViewportPosition(1));
        cell.setRight(cell.left() + view->header()->sectionSize(1) - 1);
        const QImage drawn = view->viewport()->grab(cell).toImage();
        // The paper colour is taken near the right edge at mid-height, which the short texts in
        // this wide column do not reach. A pixel that hit a letter would make ink and paper look
        // alike.
        const QColor paper = drawn.pixelColor(drawn.width() - 3, drawn.height() / 2);
        EXPECT_GE(kstest::inkContrast(drawn, paper), 4.5) << "on " << paper.name().toStdString();
    }
}

TEST_F(EventViewTest, EventTextsAreCutAndKeptOnOneLine)
{
    auto view = newView();
    // 10000 characters come out as 8191, and the code column is still filled for a cut text. Line
    // breaks are removed rather than turned into blanks, so "first" and "second" run together in
    // the second case.
    const std::string huge(10000, 'a');
    view->addText(huge.c_str(), 1);
    EXPECT_EQ(8191, text(*view, 0).size());
    EXPECT_EQ(QStringLiteral("00000001"), view->topLevelItem(0)->text(2));
    view->addText("first\nsecond\n", 2);
    EXPECT_EQ(QStringLiteral("firstsecond"), text(*view, 0));
    EXPECT_EQ(QStringLiteral("00000002"), view->topLevelItem(0)->text(2));
}

TEST_F(EventViewTest, TwoChainedViewsShowAWorkerThreadsEventOnceEach)
{
    auto first = newView();
    auto second = newView();
    first->SetrtlLoggin(true);
    second->SetrtlLoggin(true);
    EXPECT_EQ(&TEventView::eventViewLogOut, csGetLogOutFunc());

    // The event passes through both views on the worker's thread, but their rows are made on the
    // thread that owns them. The worker is joined first, so by the time processEvents() runs both
    // deliveries are already waiting.
    std::thread worker([] { csLogFmtText(0x20000003, "from worker %d", 7); });
    worker.join();
    QCoreApplication::processEvents();
    ASSERT_EQ(1, first->topLevelItemCount());
    ASSERT_EQ(1, second->topLevelItemCount());
    EXPECT_EQ(QStringLiteral("from worker 7"), text(*first, 0));
    EXPECT_EQ(QStringLiteral("from worker 7"), text(*second, 0));
    EXPECT_EQ(QStringLiteral("20000003"), first->topLevelItem(0)->text(2));
    ASSERT_EQ(1u, logLines()) << "the output found before the views gets it once";
    EXPECT_EQ("from worker 7", recorded().lines[0].second);

    // On the views' own thread the rows are there at once.
    csLogFmtText(0x20000004, "from the GUI thread");
    EXPECT_EQ(2, first->topLevelItemCount());
    EXPECT_EQ(2, second->topLevelItemCount());
    EXPECT_EQ(2u, logLines());

    // The debug display chain is apart from the log chain.
    first->SetrtlDbgMessaging(true);
    // Sent at the current display level so that it is let through. Only the first view joined the
    // display chain, so it goes from two rows to three while the second stays at two. A debug line
    // has no code and shows "-".
    csDisplayDebugText("debug line", csGetDebugDisplayLevel());
    EXPECT_EQ(3, first->topLevelItemCount());
    EXPECT_EQ(2, second->topLevelItemCount());
    EXPECT_EQ(QStringLiteral("debug line"), text(*first, 0));
    EXPECT_EQ(QStringLiteral("-"), first->topLevelItem(0)->text(2));
    ASSERT_EQ(1u, recorded().texts.size());
    first->SetrtlDbgMessaging(false);
    EXPECT_EQ(&recordDisplay, csGetDisplayFunc());

    // Switching the views off puts the earlier output back once the last one leaves.
    second->SetrtlLoggin(false);
    EXPECT_EQ(&TEventView::eventViewLogOut, csGetLogOutFunc());
    csLogFmtText(0x20000005, "only the first");
    EXPECT_EQ(4, first->topLevelItemCount());
    EXPECT_EQ(2, second->topLevelItemCount());
    first->SetrtlLoggin(false);
    EXPECT_EQ(&recordLog, csGetLogOutFunc());
    EXPECT_EQ(3u, logLines());
}

TEST_F(EventViewTest, ViewsThatLeaveNeverComeBackToAChain)
{
    auto a = newView();
    auto b = newView();
    auto c = newView();
    a->SetrtlLoggin(true);
    b->SetrtlLoggin(true);
    c->SetrtlLoggin(true);
    // The middle view switching off leaves the others their input.
    b->SetrtlLoggin(false);
    csLogFmtText(0x20000001, "one");
    EXPECT_EQ(1, a->topLevelItemCount());
    EXPECT_EQ(0, b->topLevelItemCount());
    EXPECT_EQ(1, c->topLevelItemCount());

    // The first and the last registered views go: the one left still gets every event, and so
    // does the output found before them, once.
    a.reset();
    csLogFmtText(0x20000001, "two");
    c.reset();
    // By now a and c are gone and b had left earlier, so the chain starts again from nothing. The
    // view gets just "three", one row, while the recorder has "one", "two" and "three" once each.
    b->SetrtlLoggin(true);
    csLogFmtText(0x20000001, "three");
    EXPECT_EQ(1, b->topLevelItemCount());
    EXPECT_EQ(3u, logLines());
    // The last view is destroyed without being switched off first, and that alone must put
    // recordLog back. The following event is then the recorder's fourth line.
    b.reset();
    EXPECT_EQ(&recordLog, csGetLogOutFunc());
    csLogFmtText(0x20000001, "four");
    EXPECT_EQ(4u, logLines());
}

TEST_F(EventViewTest, AHiddenViewShowsNothingButPassesOn)
{
    // The form itself is never shown, so neither view is on screen. What separates them is the
    // explicit hide(): a view merely waiting for its form to appear still collects rows.
    QWidget form;
    auto* shown = new TEventView(&form);
    shown->SetEventCount(10);
    auto* hidden = new TEventView(&form);
    hidden->SetEventCount(10);
    hidden->hide();
    shown->SetrtlLoggin(true);
    hidden->SetrtlLoggin(true);
    csLogFmtText(0x20000001, "seen");
    EXPECT_EQ(1, shown->topLevelItemCount());
    EXPECT_EQ(0, hidden->topLevelItemCount());
    EXPECT_EQ(1u, logLines()) << "a hidden view does not keep the event from the other outputs";
    hidden->SetrtlLoggin(false);
    shown->SetrtlLoggin(false);
}

TEST_F(EventViewTest, TextProtocol)
{
    const testsupport::TempDir dir;
    auto view = newView();
    view->addText("older", 0);
    view->addText("newer", 0x20000002);
    const std::string path = dir.file("view.dbg.txt");
    const QString name = QString::fromStdString(path);
    // Opening the protocol first writes the rows already in the list, oldest first although the
    // list shows the newest on top. It returns 0 on success and creates the file readable and
    // writable by its owner alone.
    ASSERT_EQ(0, view->enableLoggin(&name));
    EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
              std::filesystem::status(path).permissions());
    view->addText("позже", 0x20000003);
    view->disableLoggin();
    view->addText("after closing", 1);

    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Three lines: the two rows written at opening and the one added while the protocol was open.
    // The row added after disableLoggin() must not be there.
    ASSERT_EQ(3, lines.size());
    // Rows written at opening have a blank after the last bar, and a missing code is padded to the
    // code column. A row added later has no such blank, as the third check shows.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" |    - | older"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" | 20000002 | newer"))) << "oldest first";
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" | 20000003 |") + toQString("позже")))
        << "a later row at once, in UTF-8";
    // The first blank stands at index 8, right after the eight characters of hh:mm:ss.
    EXPECT_EQ(8, lines[2].indexOf(QLatin1Char(' ')));

    // A protocol never goes through a symbolic link; a folder that is not there gives -1.
    const std::string target = dir.file("target.txt");
    std::filesystem::create_symlink(target, dir.file("link.txt"));
    const QString link = QString::fromStdString(dir.file("link.txt"));
    EXPECT_EQ(-1, view->enableLoggin(&link));
    EXPECT_FALSE(std::filesystem::exists(target));
    const QString missing = QString::fromStdString(dir.file("no/folder/x.txt"));
    EXPECT_EQ(-1, view->enableLoggin(&missing));
    EXPECT_FALSE(view->isLogging());
    EXPECT_EQ(-1, view->flushCurrentEvents());
}

// Lines from one sender as the protocol holds them: "hh:mm:ss | code |<sender> <n> <padding>"
// (a row written when the protocol opens has a blank before the text).
// Every line must be whole (one sender, its number, the full padding) and each sender's numbers
// must run 0, 1, 2... without a gap.
struct ProtocolSenders
{
    // Numbers by sender, kept in the order the lines stand in the file; comparing such a list with
    // upTo() therefore finds lost, repeated and swapped lines alike.
    std::map<std::string, std::vector<int>> numbers;
    // Lines that do not match the full pattern, for example two lines written into each other or
    // one cut short.
    std::vector<std::string> torn;
};

ProtocolSenders readProtocolSenders(const QString& name, const std::string& padding)
{
    ProtocolSenders out;
    QFile file(name);
    // A file that cannot be opened is reported as a torn line, so a caller that checks for torn
    // lines fails instead of taking an empty result for a good one.
    if (!file.open(QIODevice::ReadOnly)) {
        out.torn.emplace_back("no protocol");
        return out;
    }
    // The padding goes into the pattern as it is, so it must not hold characters with a meaning in
    // regular expressions; the caller uses a run of x. The optional blank accepts both rows
    // written at opening and rows added later.
    const std::regex whole("^\\d\\d:\\d\\d:\\d\\d \\| 20000001 \\| ?(\\w+) (\\d+) " + padding + "$");
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The line break at the end of the file leaves an empty last piece after the split, which
        // is not a torn line.
        if (line.isEmpty()) {
            continue;
        }
        std::smatch m;
        const std::string text = line.toStdString();
        if (!std::regex_match(text, m, whole)) {
            out.torn.push_back(text);
            continue;
        }
        out.numbers[m[1].str()].push_back(std::stoi(m[2].str()));
    }
    return out;
}

// The complete run a sender should have left: upTo(3) gives 0, 1, 2, and upTo(0) an empty list.
std::vector<int> upTo(int n)
{
    std::vector<int> all(static_cast<std::size_t>(n));
    std::iota(all.begin(), all.end(), 0);
    return all;
}

// The view keeps its default single row, yet its protocol gets every line it accepts: from
// workers journaling in bursts (through the chain and straight to the view) while the view's own
// thread journals too, whole and in each sender's order; also lines that waited for the view's
// thread when the protocol was opened.
TEST_F(EventViewTest, TheProtocolGetsEveryLineFromEveryThread)
{
    constexpr int kWorkers = 3;
    constexpr int kLinesEach = 400;
    const std::string padding(200, 'x');
    const testsupport::TempDir dir;
    auto view = std::make_unique<TEventView>();
    view->SetRefreshMode(evNone);
    ASSERT_EQ(0, view->EventCount());
    TEventView* const v = view.get();
    const QString name = QString::fromStdString(dir.file("burst.dbg.txt"));
    // The protocol is opened before the view joins the chain and before the workers start, so
    // there is no line that could come too early for it.
    ASSERT_EQ(0, view->enableLoggin(&name));
    view->SetrtlLoggin(true);

    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kWorkers; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kLinesEach; ++i) {
                const std::string line = "w" + std::to_string(t) + " " + std::to_string(i) + " " + padding;
                // Worker 0 goes straight to the view and the others through the log chain, so both
                // ways in compete for the same protocol file.
                if (t == 0) {
                    v->showLogEvent(0x20000001, line.c_str());
                } else {
                    csLogFmtText(0x20000001, "%s", line.c_str());
                }
            }
            ++finished;
        });
    }
    // Numbers the lines of the view's own thread. How many there will be depends on how long the
    // workers run, so the final value is what the file is compared with later.
    int own = 0;
    while (finished.load() < kWorkers) {
        csLogFmtText(0x20000001, "gui %d %s", own++, padding.c_str());
        QCoreApplication::processEvents();
    }
    for (std::thread& w : workers) {
        w.join();
    }
    // Twenty more lines once the workers are done. They also make sure the "gui" sender exists in
    // the file even if the loop above never ran.
    for (int i = 0; i < 20; ++i) {
        csLogFmtText(0x20000001, "gui %d %s", own++, padding.c_str());
    }
    QCoreApplication::processEvents();
    view->SetrtlLoggin(false);
    EXPECT_LE(view->topLevelItemCount(), 1) << "the rows stay as few as the view keeps";
    view->disableLoggin();

    const ProtocolSenders burst = readProtocolSenders(name, padding);
    // The text after << is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(burst.torn.empty()) << burst.torn.front();
    // Three workers and the view's own thread make four senders. This stops the test before at()
    // would throw for a missing one.
    ASSERT_EQ(static_cast<std::size_t>(kWorkers + 1), burst.numbers.size());
    for (int t = 0; t < kWorkers; ++t) {
        EXPECT_EQ(upTo(kLinesEach), burst.numbers.at("w" + std::to_string(t))) << "worker " << t;
    }
    EXPECT_EQ(upTo(own), burst.numbers.at("gui")) << "the view's own thread";

    // Lines a worker sent while the protocol was closed, still waiting for the view's thread when
    // it opens, follow the rows into it; nothing the view's thread then makes of them comes twice.
    auto waiting = newView(5);
    waiting->addText(("row 0 " + padding).c_str(), 0x20000001);
    std::thread([&] {
        for (int i = 1; i < 4; ++i) {
            waiting->showLogEvent(0x20000001, ("row " + std::to_string(i) + " " + padding).c_str());
        }
    }).join();
    // No events have been processed since the worker ran, so its three lines are still waiting.
    // Without this check the test could pass without ever opening a protocol over a non-empty
    // queue.
    ASSERT_EQ(3u, waiting->PendingCount());
    const QString later = QString::fromStdString(dir.file("later.dbg.txt"));
    ASSERT_EQ(0, waiting->enableLoggin(&later));
    // Turns the waiting lines into rows, four in all. They were already written when the protocol
    // opened, so they must not be written again here.
    QCoreApplication::processEvents();
    EXPECT_EQ(4, waiting->topLevelItemCount());
    waiting->addText(("row 4 " + padding).c_str(), 0x20000001);
    waiting->disableLoggin();
    const ProtocolSenders opened = readProtocolSenders(later, padding);
    EXPECT_TRUE(opened.torn.empty()) << opened.torn.front();
    ASSERT_EQ(1u, opened.numbers.count("row"));
    EXPECT_EQ(upTo(5), opened.numbers.at("row"));
}

TEST_F(EventViewTest, DefaultProtocolLiesInTheStateFolder)
{
    const QString name = TEventView::getDefDbgFileName();
    EXPECT_TRUE(name.endsWith(QStringLiteral("/keyshell_tests.dbg.txt"))) << name.toStdString();
    // A set and non-empty ALLUSERSPROFILE decides the folder; otherwise the name lies below
    // XDG_STATE_HOME in "kvo". Asking a second time must give the same name, as the menu opens and
    // the tests clean up by it.
    if (const char* all = std::getenv("ALLUSERSPROFILE"); all != nullptr && *all != '\0') {
        EXPECT_TRUE(name.startsWith(QString::fromLocal8Bit(all)));
    } else {
        EXPECT_TRUE(
            name.startsWith(QString::fromLocal8Bit(std::getenv("XDG_STATE_HOME")) + QStringLiteral("/kvo/")));
    }
    EXPECT_EQ(name, TEventView::getDefDbgFileName());
}

TEST_F(EventViewTest, OlderMenuSwitchesDiagnosticsAndTheProtocol)
{
    auto view = newView();
    view->SetNewStyePopup(true);
    // Loaded() settles which menu the view gets. With no descriptions loaded the request for the
    // newer style is withdrawn and the older five-entry menu is built.
    view->Loaded();
    EXPECT_FALSE(view->NewStyePopup()) << "kept only with described debug-mask bits";
    QStringList texts;
    for (QAction* a : view->PopupMenu()->actions()) {
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    EXPECT_EQ((QStringList{toQString("Очистить"), toQString("Диагностика"), QStringLiteral("-"),
                           toQString("Текстовый протокол"), toQString("Копировать")}),
              texts);
    // The protocol item follows the diagnostics item: disabled at first, enabled while debug
    // messages are taken in, disabled again once they are switched off.
    EXPECT_FALSE(view->ProtocolAction()->isEnabled());
    view->DiagnosticsAction()->trigger();
    EXPECT_TRUE(view->RtlDbgMessaging());
    EXPECT_TRUE(view->DiagnosticsAction()->isChecked());
    EXPECT_TRUE(view->ProtocolAction()->isEnabled());
    EXPECT_EQ(&TEventView::eventViewDisplayOut, csGetDisplayFunc());
    view->DiagnosticsAction()->trigger();
    EXPECT_FALSE(view->RtlDbgMessaging());
    EXPECT_FALSE(view->ProtocolAction()->isEnabled());
    EXPECT_EQ(&recordDisplay, csGetDisplayFunc());

    // Clear and copy.
    view->addText("to copy", 0x20000009);
    view->topLevelItem(0)->setSelected(true);
    // The menu's copy puts the code before the text, while Ctrl+C copies the text of the row
    // alone.
    view->CopyToClipboardClick();
    EXPECT_EQ(QStringLiteral("20000009 to copy"), QGuiApplication::clipboard()->text());
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QStringLiteral("to copy"), QGuiApplication::clipboard()->text());
    view->ClearItemClick();
    EXPECT_EQ(0, view->topLevelItemCount());
}

// Opens the view's own menu with a right click on its rows and clicks the item.
void clickMenuItem(TEventView* view, QAction* item)
{
    kstest::click(view->viewport(), QPoint(20, 20), Qt::RightButton);
    QMenu* menu = view->PopupMenu();
    ASSERT_TRUE(menu->isVisible()) << "a right click opens the menu";
    kstest::click(menu, menu->actionGeometry(item).center());
    ASSERT_FALSE(menu->isVisible());
}

TEST_F(EventViewTest, ProtocolItemShowsWhetherTheProtocolIsOpen)
{
    QWidget form;
    form.resize(400, 200);
    auto* view = new TEventView(&form);
    view->setGeometry(0, 0, 400, 200);
    view->SetRefreshMode(evNone);
    view->Loaded();
    ASSERT_TRUE(kstest::showAndWait(&form));
    // Diagnostics has to be switched on first, because the protocol item is disabled until then
    // and a click on it would do nothing.
    clickMenuItem(view, view->DiagnosticsAction());
    ASSERT_TRUE(view->RtlDbgMessaging());
    ASSERT_TRUE(view->ProtocolAction()->isEnabled());

    // A folder where the default protocol would lie: the file cannot be opened.
    const QString name = TEventView::getDefDbgFileName();
    // The name must be free: a file left by an earlier run would make mkpath() fail, and the
    // failed opening could not be staged.
    ASSERT_FALSE(QFile::exists(name));
    ASSERT_TRUE(QDir().mkpath(name));
    clickMenuItem(view, view->ProtocolAction());
    EXPECT_FALSE(view->isLogging());
    // A checkable action flips its mark on the click itself, before anyone knows whether the file
    // opened, so the view has to take the mark back after a failure.
    EXPECT_FALSE(view->ProtocolAction()->isChecked()) << "no protocol, no check mark";
    // Removes the folder that stood in the way; its parent folders stay, and the next click can
    // create the file there.
    ASSERT_TRUE(QDir().rmdir(name));

    clickMenuItem(view, view->ProtocolAction());
    EXPECT_TRUE(view->isLogging());
    EXPECT_TRUE(view->ProtocolAction()->isChecked());
    clickMenuItem(view, view->ProtocolAction());
    EXPECT_FALSE(view->isLogging());
    EXPECT_FALSE(view->ProtocolAction()->isChecked());
    // The default name is shared by the whole test program, so the file is removed to leave the
    // name free for the next run.
    QFile::remove(name);
    view->SetrtlDbgMessaging(false);
}

TEST_F(EventViewTest, EventsShownFromAnotherThreadReachTheViewOnItsOwnThread)
{
    struct Row
    {
        const char* name;
        // The same call is made first from a worker and then from the view's own thread, so the
        // two results differ by the thread alone.
        std::function<void(TEventView*)> show;
        const char* code;
    };
    const Row rows[] = {
        {"log event", [](TEventView* v) { v->showLogEvent(0x20000007, "from a worker"); }, "20000007"},
        {"debug event", [](TEventView* v) { v->showDbgEvent("from a worker"); }, "-"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto view = newView();
        std::thread worker([&] { row.show(view.get()); });
        worker.join();
        // Not flaky: the worker has been joined but no events have been processed, so a row
        // present now would have been made on the worker's thread.
        EXPECT_EQ(0, view->topLevelItemCount()) << "the worker changed nothing of the view";
        QCoreApplication::processEvents();
        ASSERT_EQ(1, view->topLevelItemCount());
        EXPECT_EQ(QStringLiteral("from a worker"), text(*view, 0));
        EXPECT_EQ(QString::fromLatin1(row.code), view->topLevelItem(0)->text(2));
        // On the view's own thread the row is there at once.
        row.show(view.get());
        EXPECT_EQ(2, view->topLevelItemCount());
    }
}

TEST_F(EventViewTest, NewerMenuOpensTheDebugSettings)
{
    // Must come before Loaded(), which keeps the newer menu only when there are descriptions. The
    // mask set next is the one the dialog is expected to open with.
    loadDbgDescriptors((std::string(KVO_TEST_DATA) + "/dbgDescriptors.ini").c_str());
    ASSERT_EQ(3, getDbgMaskDesctiptors()->count());
    csSetDbgOutMask(0x1);
    QWidget form;
    form.resize(600, 300);
    auto* view = new TEventView(&form);
    view->setGeometry(0, 0, 600, 300);
    view->SetEventCount(20);
    view->SetNewStyePopup(true);
    view->Loaded();
    EXPECT_TRUE(view->NewStyePopup());
    QStringList texts;
    for (QAction* a : view->PopupMenu()->actions()) {
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    EXPECT_EQ((QStringList{toQString("Очистить"), QStringLiteral("-"), toQString("Диагностика..."),
                           QStringLiteral("-"), toQString("Копировать")}),
              texts);
    EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::Key_C), view->PopupMenu()->actions().last()->shortcut());

    view->addText("Контейнер открыт", 0x20000001);
    view->addText("Предупреждение", static_cast<std::int32_t>(0x80000005u));
    view->addText("Ошибка чтения", static_cast<std::int32_t>(0xC0800024u));
    view->addText("Отладка", 0);
    ASSERT_TRUE(kstest::showAndWait(&form));
    EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("event-view")));

    std::vector<std::pair<unsigned, unsigned>> changes;
    view->OnDbgParsChanged = [&changes](QObject*, unsigned mask, unsigned options) {
        changes.emplace_back(mask, options);
    };
    bool saved = false;
    // Created before the menu item is called, because that call opens a modal dialog and comes
    // back only after it is closed; the answer has to be ready by then. An ASSERT in this function
    // leaves the function and not the test, hence the checks after the call.
    kstest::ModalAnswerer answer([&](QWidget* dialog) {
        auto* diag = qobject_cast<TEvDiagDialog*>(dialog);
        ASSERT_NE(nullptr, diag);
        EXPECT_EQ(toQString("Параметры вывода отладочной информации"), diag->windowTitle());
        EXPECT_EQ(0x1u, diag->Mask());
        ASSERT_EQ(3, diag->Categories()->List()->topLevelItemCount());
        EXPECT_EQ(toQString("Ключи и контейнеры"), diag->Categories()->List()->topLevelItem(0)->text(0));
        ASSERT_EQ(2, diag->Outputs()->GetButtonCount());
        // Adds bit 8 to the mask 0x1 the dialog started with. Output 1 is checked as well, and it
        // comes back as flag 0x2, that is, one shifted left by the index of the box.
        diag->SetMask(0x101);
        diag->Outputs()->SetIsChecked(1, true);
        saved = kstest::saveScreenshot(QStringLiteral("diag-dialog"));
        diag->accept();
    });
    view->EnableDebugItemClick();
    EXPECT_TRUE(answer.answered());
    EXPECT_TRUE(saved);
    EXPECT_EQ(0x101, csGetDbgOutMask());
    EXPECT_EQ(0x2u, view->GetRTLDbgFlags());
    ASSERT_EQ(1u, changes.size());
    EXPECT_EQ(0x101u, changes[0].first);
    EXPECT_EQ(0x2u, changes[0].second);

    // Accepting without touching anything must not report a change, so the list still holds the
    // single entry from the first dialog.
    kstest::ModalAnswerer unchanged([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->accept(); });
    view->EnableDebugItemClick();
    EXPECT_EQ(1u, changes.size()) << "nothing changed, nothing reported";
}

TEST_F(EventViewTest, SavesItsRowsAsHtml)
{
    const testsupport::TempDir dir;
    auto view = newView();
    view->addText("<saved>", 1);
    // The extension given is replaced: events.txt is asked for and events.Htm is written. The
    // angle brackets must be escaped, or a browser would take the text for a tag.
    view->saveToFile(QString::fromStdString(dir.file("events.txt")));
    QFile file(QString::fromStdString(dir.file("events.Htm")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("&lt;saved&gt;"));
}

// A cell holding a NUL: the HTML page, the copies and the protocol leave it out (a reader of any
// of them as a C string would stop there), and keep the rest of the text.
TEST_F(EventViewTest, ExportsLeaveANulOut)
{
    const testsupport::TempDir dir;
    auto view = newView();
    view->addText("cell", 1);
    // Put into the cell directly, since addText() takes a C string and could not carry a NUL. The
    // length 13 counts the NUL (2 + 1 + 4 + 1 + 5); without it the conversion would stop after
    // "be".
    view->topLevelItem(0)->setText(1, QString::fromLatin1("be\0fore|after", 13));
    view->setCurrentItem(view->topLevelItem(0));

    view->saveToFile(QString::fromStdString(dir.file("events.Htm")));
    QFile page(QString::fromStdString(dir.file("events.Htm")));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    EXPECT_FALSE(html.contains('\0'));
    EXPECT_TRUE(html.contains("before|after"));

    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    // sendEvent() delivers the key at once and straight to the view, so the clipboard can be read
    // on the next line and the view needs neither focus nor a window on screen.
    QCoreApplication::sendEvent(view.get(), &copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before|after"));
    view->CopyToClipboardClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("00000001 before|after"));
    // Copying a selection is a separate path from the two copies above, so it is checked on its
    // own with multiple selection on.
    view->SetMultiSelect(true);
    view->topLevelItem(0)->setSelected(true);
    view->copySelectionToClipboard();
    EXPECT_FALSE(QGuiApplication::clipboard()->text().contains(QChar::Null));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("before|after")));

    const QString pdf = kstest::printPath(QStringLiteral("event-view-nul"));
    // A PDF left by an earlier run is removed first, otherwise the text read below could come from
    // the old file when printing produced nothing.
    QFile::remove(pdf);
    view->Printer()->Printer()->setOutputFileName(pdf);
    view->Print("events");
    const QString printed = kstest::pdfText(pdf);
    EXPECT_FALSE(printed.contains(QChar::Null));
    EXPECT_TRUE(printed.contains(QStringLiteral("before|after"))) << printed.toStdString();

    const QString name = QString::fromStdString(dir.file("view.dbg.txt"));
    // The row is already in the list, so it is written while the protocol opens. Closing it before
    // reading makes sure the whole line is in the file.
    ASSERT_EQ(0, view->enableLoggin(&name));
    view->disableLoggin();
    QFile protocol(name);
    ASSERT_TRUE(protocol.open(QIODevice::ReadOnly));
    const QByteArray lines = protocol.readAll();
    EXPECT_FALSE(lines.contains('\0'));
    EXPECT_TRUE(lines.contains("before|after"));
}

} // namespace
