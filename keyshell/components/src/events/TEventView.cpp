// The event-log view and the chains of views over the service library's outputs.
#include "components/events/TEventView.h"

#include "components/common/active_form.h"
#include "components/common/colors.h"
#include "components/common/sys_text.h"
#include "components/events/TEvDiagDialog.h"

#include <baselib/TCStringList.h>
#include <baselib/journal.h>
#include <baselib/status_codes.h>
#include <baselib/udate.h>
#include <platform/log_files.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaMethod>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Longest event text a row keeps.
constexpr std::size_t kMaxEventText = 8191;
// Waits for the chains when switching a view on or off, and when an output passes an event on:
// after these a switch is not made and an event is dropped, never handled without the lock.
constexpr auto kSwitchWait = 10000ms;
constexpr auto kEventWait = 3000ms;
// Wait for the rows of a view that guards them.
constexpr auto kRowsWait = 3000ms;
// Rows made from queued events in one turn of the event loop: the window answers between slices.
constexpr int kDrainSlice = 64;
constexpr int kTimeWidth = 80;
constexpr int kTextWidth = 400;
constexpr int kCodeWidth = 70;
constexpr int kTimeColumn = 0;
constexpr int kCodeColumn = 2;
// Item data: the status code; the kind (image index).
constexpr int kCodeRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1;
constexpr std::uint32_t kSeverityBit = 0x80000000u;

// The views receiving one output, oldest first, and the outputs that were installed before them
// (each gets every event once, in the order they were found).
struct Chain
{
    std::vector<TEventView*> views;
    std::vector<TLogOutFunc> logOutputs;
    std::vector<TDisplayFunc> displayOutputs;
};

struct Chains
{
    TWaitLock lock;
    Chain log;
    Chain display;
};

Chains& chains()
{
    // Outputs may be called while the process ends: the chains are never destroyed.
    static Chains* const c = new Chains;
    return *c;
}

// Leaves a chain; the chain's outputs stay with the views left. When the last view leaves and its
// output is still installed, the output found before the first view is installed again.
void leaveChain(Chain& chain, TEventView* view, bool display)
{
    chain.views.erase(std::remove(chain.views.begin(), chain.views.end(), view), chain.views.end());
    if (!chain.views.empty()) {
        return;
    }
    if (display) {
        if (csGetDisplayFunc() == &TEventView::eventViewDisplayOut) {
            csSetDisplayFunc(chain.displayOutputs.empty() ? nullptr : chain.displayOutputs.front());
        }
        chain.displayOutputs.clear();
    } else {
        if (csGetLogOutFunc() == &TEventView::eventViewLogOut) {
            csSetLogOutFunc(chain.logOutputs.empty() ? nullptr : chain.logOutputs.front());
        }
        chain.logOutputs.clear();
    }
}

std::string cutEventText(const char* text)
{
    std::string out;
    for (const char* p = text != nullptr ? text : ""; *p != '\0' && out.size() < kMaxEventText; ++p) {
        if (*p != '\n') {
            out += *p;
        }
    }
    return out;
}

QString timeOfDay(std::time_t time)
{
    char text[16];
    utime2str(static_cast<long>(time), text);
    return toQString(text);
}

QIcon kindIcon(const QWidget* widget, TEventKind kind)
{
    switch (kind) {
    case ekError:
        return widget->style()->standardIcon(QStyle::SP_MessageBoxCritical);
    case ekEvent:
        return widget->style()->standardIcon(QStyle::SP_MessageBoxWarning);
    default:
        return widget->style()->standardIcon(QStyle::SP_MessageBoxInformation);
    }
}

// A protocol line: "time | code |text", the text as received, in UTF-8.
QByteArray protocolLine(std::time_t time, std::int32_t code, const char* text)
{
    char code8[16];
    std::snprintf(code8, sizeof code8, "%08X", static_cast<unsigned>(code));
    return (timeOfDay(time) + QStringLiteral(" | ") + QString::fromLatin1(code8) + QStringLiteral(" |") +
            toQString(text != nullptr ? text : "") + QLatin1Char('\n'))
        .toUtf8();
}

// The row's event text as the copies and the protocol take it: without a NUL, which a reader of
// the text as a C string would stop at.
QString rowText(const QTreeWidgetItem* item)
{
    return item->text(1).remove(QChar::Null);
}

} // namespace

TEventView::TEventView(QWidget* parent) : TCAdvancedListView(parent)
{
    AddColumn(toQString("Время"), kTimeWidth);
    AddColumn(toQString("Событие"), kTextWidth);
    AddColumn(toQString("Код"), kCodeWidth);
    header()->setSectionResizeMode(kTimeColumn, QHeaderView::Fixed);
    header()->setSectionResizeMode(kCodeColumn, QHeaderView::Fixed);
    header()->setSectionsClickable(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

TEventView::~TEventView()
{
    {
        // No timeout here: a view that is gone must never be reached from a chain again.
        Chains& c = chains();
        const std::lock_guard<TWaitLock> lock(c.lock);
        if (rtlLoggin_) {
            leaveChain(c.log, this, false);
        }
        if (rtlDbgMessaging_) {
            leaveChain(c.display, this, true);
        }
    }
    disableLoggin();
}

// ---- the outputs ------------------------------------------------------------------------------

void TEventView::eventViewLogOut(std::int32_t code, const char* text)
{
    Chains& c = chains();
    std::unique_lock<TWaitLock> lock(c.lock, std::defer_lock);
    if (!lock.try_lock_for(kEventWait)) {
        return;
    }
    const std::time_t now = static_cast<std::time_t>(u_time(false));
    std::vector<QPointer<TEventView>> here;
    for (auto it = c.log.views.rbegin(); it != c.log.views.rend(); ++it) {
        if ((*it)->enqueue(now, code, text)) {
            here.emplace_back(*it);
        }
    }
    const std::vector<TLogOutFunc> outputs = c.log.logOutputs;
    lock.unlock();
    for (const TLogOutFunc out : outputs) {
        out(code, text);
    }
    for (const QPointer<TEventView>& view : here) {
        if (view != nullptr) {
            view->drainPending();
        }
    }
}

std::int32_t TEventView::eventViewDisplayOut(const char* text)
{
    Chains& c = chains();
    std::unique_lock<TWaitLock> lock(c.lock, std::defer_lock);
    if (!lock.try_lock_for(kEventWait)) {
        return 0;
    }
    const std::time_t now = static_cast<std::time_t>(u_time(false));
    std::vector<QPointer<TEventView>> here;
    for (auto it = c.display.views.rbegin(); it != c.display.views.rend(); ++it) {
        if ((*it)->enqueue(now, 0, text)) {
            here.emplace_back(*it);
        }
    }
    const std::vector<TDisplayFunc> outputs = c.display.displayOutputs;
    lock.unlock();
    for (const TDisplayFunc out : outputs) {
        out(text);
    }
    for (const QPointer<TEventView>& view : here) {
        if (view != nullptr) {
            view->drainPending();
        }
    }
    return 0;
}

bool TEventView::enqueue(std::time_t time, std::int32_t code, const char* text)
{
    const bool here = QThread::currentThread() == thread();
    // An event of a kind the view does not show takes no place among those waiting.
    if (!shows(kindOf(code))) {
        return here;
    }
    // The protocol gets the line now, on the sending thread: the line may never become a row. The
    // view's thread does not wait for the file on behalf of the others.
    const std::lock_guard<std::mutex> file(protocolMutex_);
    const bool hidden = hiddenByForm_.load();
    const bool filed = hidden || writeProtocolLineLocked(time, code, text);
    const std::lock_guard<std::mutex> lock(pendingMutex_);
    pending_.push_back(Pending{time, code, text != nullptr ? text : "", filed});
    // The view keeps EventCount + 1 rows: an older waiting line would be pushed out as soon as it
    // was shown, so it goes now. This bounds what threads journaling without pause can pile up.
    const auto keep = static_cast<std::size_t>(std::max(eventCount_.load(), 0)) + 1;
    while (pending_.size() > keep) {
        pending_.pop_front();
    }
    if (!here) {
        scheduleDrainLocked();
    }
    return here;
}

void TEventView::scheduleDrainLocked()
{
    if (drainScheduled_) {
        return;
    }
    drainScheduled_ = true;
    // The view is alive: it leaves the chains (under their lock, held by a queuing output) before
    // it goes, and a call queued to a destroyed object is dropped.
    // The call carries nothing of the view's: what the sending threads left is read under
    // pendingMutex_ on the view's thread.
    static const QMetaMethod drain =
        staticMetaObject.method(staticMetaObject.indexOfMethod("drainScheduledRows()"));
    drain.invoke(this, Qt::QueuedConnection);
}

void TEventView::drainScheduledRows()
{
    {
        const std::lock_guard<std::mutex> lock(pendingMutex_);
        drainScheduled_ = false;
    }
    drainPending();
}

std::size_t TEventView::PendingCount() const
{
    const std::lock_guard<std::mutex> lock(pendingMutex_);
    return pending_.size();
}

void TEventView::drainPending()
{
    // Adding a row may process pending events, which may call this again: the outer call goes on
    // taking the rows in order.
    if (draining_) {
        return;
    }
    draining_ = true;
    // A view hidden by its form shows nothing; the event has reached the other outputs anyway.
    const bool hidden = isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide);
    for (int taken = 0; taken < kDrainSlice; ++taken) {
        Pending event;
        {
            const std::lock_guard<std::mutex> lock(pendingMutex_);
            if (pending_.empty()) {
                break;
            }
            event = std::move(pending_.front());
            pending_.pop_front();
        }
        if (!hidden) {
            // The protocol had the line when it arrived.
            addRow(event.time, event.code, event.text.c_str(), false);
        }
    }
    draining_ = false;
    // The rest waits for the next turn of the event loop, after the input and timers before it.
    const std::lock_guard<std::mutex> lock(pendingMutex_);
    if (!pending_.empty()) {
        scheduleDrainLocked();
    }
}

void TEventView::showLogEvent(std::int32_t code, const char* text)
{
    // From another thread the row is queued to the view's own thread, as the journal's are.
    if (enqueue(static_cast<std::time_t>(u_time(false)), code, text)) {
        drainPending();
    }
}

void TEventView::showDbgEvent(const char* text)
{
    showLogEvent(0, text);
}

void TEventView::SetrtlLoggin(bool on)
{
    if (on == rtlLoggin_) {
        return;
    }
    Chains& c = chains();
    std::unique_lock<TWaitLock> lock(c.lock, std::defer_lock);
    if (!lock.try_lock_for(kSwitchWait)) {
        return;
    }
    rtlLoggin_ = on;
    if (!on) {
        leaveChain(c.log, this, false);
        return;
    }
    const TLogOutFunc current = csGetLogOutFunc();
    if (current != nullptr && current != &eventViewLogOut &&
        std::find(c.log.logOutputs.begin(), c.log.logOutputs.end(), current) == c.log.logOutputs.end()) {
        c.log.logOutputs.push_back(current);
    }
    csSetLogOutFunc(&eventViewLogOut);
    c.log.views.push_back(this);
}

void TEventView::SetrtlDbgMessaging(bool on)
{
    if (on == rtlDbgMessaging_) {
        return;
    }
    Chains& c = chains();
    std::unique_lock<TWaitLock> lock(c.lock, std::defer_lock);
    if (!lock.try_lock_for(kSwitchWait)) {
        return;
    }
    rtlDbgMessaging_ = on;
    if (diagItem_ != nullptr && diagItem_->isCheckable()) {
        diagItem_->setChecked(on);
    }
    if (!on) {
        leaveChain(c.display, this, true);
        return;
    }
    const TDisplayFunc current = csGetDisplayFunc();
    if (current != nullptr && current != &eventViewDisplayOut &&
        std::find(c.display.displayOutputs.begin(), c.display.displayOutputs.end(), current) ==
            c.display.displayOutputs.end()) {
        c.display.displayOutputs.push_back(current);
    }
    csSetDisplayFunc(&eventViewDisplayOut);
    c.display.views.push_back(this);
}

// ---- rows -------------------------------------------------------------------------------------

TEventKind TEventView::kindOf(std::int32_t code)
{
    const auto c = static_cast<std::uint32_t>(code);
    if (c == 0) {
        return ekMessage;
    }
    return bxl::isFailure(c) ? ekError : ekEvent;
}

QString TEventView::codeText(std::int32_t code)
{
    if (code == 0) {
        return QStringLiteral("-");
    }
    return QStringLiteral("%1").arg(static_cast<std::uint32_t>(code), 8, 16, QLatin1Char('0')).toUpper();
}

bool TEventView::shows(TEventKind kind) const
{
    switch (kind) {
    case ekError:
        return showErrors_;
    case ekEvent:
        return showEvents_;
    default:
        return showMessages_;
    }
}

void TEventView::addTimedTextEvent(std::time_t time, std::int32_t code, const char* text)
{
    addRow(time, code, text, true);
}

void TEventView::addRow(std::time_t time, std::int32_t code, const char* text, bool toProtocol)
{
    const TEventKind kind = kindOf(code);
    if (!shows(kind)) {
        return;
    }
    if (topLevelItemCount() > eventCount_.load()) {
        delete takeTopLevelItem(direction_ ? 0 : topLevelItemCount() - 1);
    }
    if (!lockRows()) {
        return;
    }
    auto* item = new QTreeWidgetItem;
    if (direction_) {
        addTopLevelItem(item);
    } else {
        insertTopLevelItem(0, item);
    }
    item->setData(0, kCodeRole, code);
    item->setText(0, timeOfDay(time));
    const char* received = text != nullptr ? text : "";
    if ((static_cast<std::uint32_t>(code) & kSeverityBit) != 0) {
        lastErrorText_.printf("Ошибка № %X.\n%s", static_cast<unsigned>(code), received);
    } else if (code > 0) {
        lastEventText_ = received;
    }
    const std::string line = cutEventText(received) + "\n" + toSysText(codeText(code)).c_str();
    ansiSetSubItemsText(item, line.c_str());
    unlockRows();

    setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    item->setData(0, kKindRole, static_cast<int>(kind));
    item->setIcon(0, kindIcon(this, kind));

    if (toProtocol) {
        const std::lock_guard<std::mutex> file(protocolMutex_);
        writeProtocolLineLocked(time, code, received);
    }
    switch (refreshMode_) {
    case evRepaint:
        viewport()->repaint();
        break;
    case evNone:
        break;
    default:
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        break;
    }
}

void TEventView::addText(const char* text, std::int32_t code)
{
    addTimedTextEvent(static_cast<std::time_t>(u_time(false)), code, text);
}

void TEventView::SetEventCount(int n)
{
    eventCount_ = n;
    {
        const std::lock_guard<std::mutex> lock(pendingMutex_);
        while (pending_.size() > static_cast<std::size_t>(std::max(n, 0)) + 1) {
            pending_.pop_front();
        }
    }
    if (!lockRows()) {
        return;
    }
    // The oldest rows go: at the bottom when new rows come at the top.
    while (topLevelItemCount() > n && topLevelItemCount() > 0) {
        delete takeTopLevelItem(direction_ ? 0 : topLevelItemCount() - 1);
    }
    unlockRows();
}

void TEventView::SetDirection(bool bottom)
{
    if (bottom == direction_) {
        return;
    }
    direction_ = bottom;
    if (lockRows()) {
        clear();
        unlockRows();
    }
}

void TEventView::SetViewColumns(TEventViewerStyles style)
{
    if (style == viewColumns_) {
        return;
    }
    viewColumns_ = style;
    const bool time = style == evNoCode || style == evAllVColumns;
    const bool code = style == evNoTime || style == evAllVColumns;
    header()->setSectionHidden(kTimeColumn, !time);
    header()->setSectionHidden(kCodeColumn, !code);
    if (time) {
        header()->resizeSection(kTimeColumn, kTimeWidth);
    }
    if (code) {
        header()->resizeSection(kCodeColumn, kCodeWidth);
    }
}

int TEventView::GetRTLDbgFilter() const
{
    return csGetDbgOutMask();
}

void TEventView::SetRTLDbgFilter(int mask)
{
    csSetDbgOutMask(mask);
}

bool TEventView::lockRows()
{
    // A wait that times out drops the change rather than making it unguarded.
    return !multiThreaded_ || rowsLock_.try_lock_for(kRowsWait);
}

void TEventView::unlockRows()
{
    if (multiThreaded_) {
        rowsLock_.unlock();
    }
}

// ---- text protocol ------------------------------------------------------------------------------

QString TEventView::getDefDbgFileName()
{
    static const QString name = [] {
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        const QString file = program + QStringLiteral(".dbg.txt");
        if (const char* all = kvo::platform::environmentValue("ALLUSERSPROFILE");
            all != nullptr && *all != '\0') {
            return QString::fromLocal8Bit(all) + QLatin1Char('/') + file;
        }
        const kvo::platform::StateDir state = kvo::platform::userStateDir();
        if (state.usable) {
            return QString::fromStdString(state.path) + QLatin1Char('/') + file;
        }
        return QCoreApplication::applicationFilePath() + QStringLiteral(".dbg.txt");
    }();
    return name;
}

int TEventView::enableLoggin(const QString* fileName)
{
    const std::lock_guard<std::mutex> file(protocolMutex_);
    if (logFile_ < 0) {
        const QString name = fileName != nullptr ? *fileName : getDefDbgFileName();
        const int fd = kvo::platform::openLogFile(name.toLocal8Bit().constData());
        if (fd < 0) {
            return -1;
        }
        logFile_ = fd;
    }
    writeProtocol(currentRowsText());
    // Then the lines that arrived while the protocol was closed and still wait to become rows,
    // before any line that comes after them.
    const std::lock_guard<std::mutex> lock(pendingMutex_);
    for (Pending& event : pending_) {
        if (!event.filed) {
            event.filed = writeProtocolLineLocked(event.time, event.code, event.text.c_str());
        }
    }
    return 0;
}

void TEventView::disableLoggin()
{
    const std::lock_guard<std::mutex> file(protocolMutex_);
    if (logFile_ >= 0) {
        kvo::platform::closeLogFile(logFile_);
        logFile_ = -1;
    }
}

int TEventView::flushCurrentEvents()
{
    const std::lock_guard<std::mutex> file(protocolMutex_);
    if (logFile_ < 0) {
        return -1;
    }
    writeProtocol(currentRowsText());
    return 0;
}

QByteArray TEventView::currentRowsText() const
{
    QByteArray out;
    const int rows = topLevelItemCount();
    for (int i = 0; i < rows; ++i) {
        // Oldest first: from the bottom up when new rows go to the top.
        const QTreeWidgetItem* item = topLevelItem(direction_ ? i : rows - 1 - i);
        out += (item->text(0) + QStringLiteral(" | ") + item->text(2).rightJustified(4) +
                QStringLiteral(" | ") + rowText(item) + QLatin1Char('\n'))
                   .toUtf8();
    }
    return out;
}

void TEventView::writeProtocol(const QByteArray& text)
{
    if (logFile_ >= 0 && !text.isEmpty()) {
        kvo::platform::writeLogFile(logFile_, text.constData(), static_cast<std::size_t>(text.size()));
    }
}

bool TEventView::writeProtocolLineLocked(std::time_t time, std::int32_t code, const char* text)
{
    if (logFile_ < 0 || !protocolGate_) {
        return false;
    }
    writeProtocol(protocolLine(time, code, text));
    return true;
}

void TEventView::setVisible(bool visible)
{
    hiddenByForm_ = !visible;
    TCAdvancedListView::setVisible(visible);
}

void TEventView::saveToFile(const QString& fileName)
{
    if (!lockRows()) {
        return;
    }
    QString name = fileName;
    const int slash = static_cast<int>(name.lastIndexOf(QLatin1Char('/')));
    const int dot = static_cast<int>(name.lastIndexOf(QLatin1Char('.')));
    if (dot > slash) {
        name.truncate(dot);
    }
    SaveToHTML_Ex(name + QStringLiteral(".Htm"));
    unlockRows();
}

// ---- menu and keys ----------------------------------------------------------------------------

QMenu* TEventView::PopupMenu()
{
    if (formMenu_ != nullptr) {
        return formMenu_;
    }
    if (ownMenu_ == nullptr) {
        createDefMenu();
    }
    return ownMenu_;
}

void TEventView::Loaded()
{
    if (formMenu_ == nullptr && ownMenu_ == nullptr) {
        createDefMenu();
    }
}

void TEventView::createDefMenu()
{
    const TCStringList* descriptors = getDbgMaskDesctiptors();
    if (descriptors == nullptr || descriptors->count() == 0) {
        newStylePopup_ = false;
    }
    delete ownMenu_;
    ownMenu_ = new QMenu(this);
    ownMenu_->addAction(toQString("Очистить"), this, &TEventView::ClearItemClick);
    if (newStylePopup_) {
        ownMenu_->addSeparator();
        diagItem_ = ownMenu_->addAction(toQString("Диагностика..."), this, &TEventView::EnableDebugItemClick);
        fileItem_ = nullptr;
        setProtocolGate(true);
        ownMenu_->addSeparator();
        QAction* copy = ownMenu_->addAction(toQString("Копировать"), this, &TEventView::CopyToClipboardClick);
        copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
        return;
    }
    diagItem_ = ownMenu_->addAction(toQString("Диагностика"), this, &TEventView::EnableDebugItemClick);
    diagItem_->setCheckable(true);
    diagItem_->setChecked(rtlDbgMessaging_);
    ownMenu_->addSeparator();
    fileItem_ = ownMenu_->addAction(toQString("Текстовый протокол"));
    fileItem_->setCheckable(true);
    fileItem_->setChecked(isLogging());
    fileItem_->setEnabled(rtlDbgMessaging_);
    setProtocolGate(isLogging());
    // New lines go to the protocol only while the item is checked, however its mark is set.
    connect(fileItem_, &QAction::toggled, this, &TEventView::setProtocolGate);
    connect(fileItem_, &QAction::triggered, this, &TEventView::FileDbgItemClick);
    ownMenu_->addAction(toQString("Копировать"), this, &TEventView::CopyToClipboardClick);
}

void TEventView::setProtocolGate(bool open)
{
    const std::lock_guard<std::mutex> file(protocolMutex_);
    protocolGate_ = open;
}

void TEventView::ClearItemClick()
{
    setUpdatesEnabled(false);
    clear();
    setUpdatesEnabled(true);
}

void TEventView::CopyToClipboardClick()
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    QTreeWidgetItem* item = !selected.isEmpty() ? selected.first() : currentItem();
    if (item != nullptr) {
        QGuiApplication::clipboard()->setText(item->text(2) + QLatin1Char(' ') + rowText(item));
    }
}

void TEventView::FileDbgItemClick()
{
    // The action has toggled its check mark already; a protocol that cannot be opened takes it
    // off again.
    if (fileItem_ != nullptr && fileItem_->isChecked()) {
        if (enableLoggin() != 0) {
            fileItem_->setChecked(false);
        }
    } else {
        disableLoggin();
    }
}

void TEventView::EnableDebugItemClick()
{
    if (newStylePopup_) {
        QWidget* owner = activeOrMainForm() != nullptr ? activeOrMainForm() : window();
        TEvDiagDialog dialog(owner);
        const auto mask = static_cast<std::uint64_t>(static_cast<std::uint32_t>(csGetDbgOutMask()));
        dialog.SetMask(mask);
        dialog.SetOptions(rtlDbgFlags_);
        if (dialog.exec() == QDialog::Accepted &&
            (dialog.Mask() != mask || dialog.Options() != rtlDbgFlags_)) {
            const auto newMask = static_cast<unsigned>(dialog.Mask());
            csSetDbgOutMask(static_cast<int>(newMask));
            rtlDbgFlags_ = dialog.Options();
            if (OnDbgParsChanged) {
                OnDbgParsChanged(this, newMask, rtlDbgFlags_);
            }
        }
        return;
    }
    SetrtlDbgMessaging(!rtlDbgMessaging_);
    if (diagItem_ != nullptr) {
        diagItem_->setChecked(rtlDbgMessaging_);
    }
    if (fileItem_ != nullptr) {
        fileItem_->setEnabled(rtlDbgMessaging_);
    }
}

void TEventView::keyPressEvent(QKeyEvent* event)
{
    if ((event->modifiers() & Qt::ControlModifier) != 0) {
        if (event->key() == Qt::Key_C) {
            const QList<QTreeWidgetItem*> selected = selectedItems();
            QTreeWidgetItem* item = !selected.isEmpty() ? selected.first() : currentItem();
            if (item != nullptr) {
                QGuiApplication::clipboard()->setText(rowText(item));
            }
        }
        event->accept();
        return;
    }
    // The list's own movement; the advanced list view's keys and OnKeyDown are not used here.
    QTreeWidget::keyPressEvent(event);
}

void TEventView::contextMenuEvent(QContextMenuEvent* event)
{
    if (QMenu* menu = PopupMenu()) {
        menu->popup(event->globalPos());
        event->accept();
    }
}

void TEventView::CustomDrawItem(const QTreeWidgetItem* item, QStyleOptionViewItem& option) const
{
    // The kinds' colours as they are where they read on the row's paper; a dark style's paper gets
    // them lightened only so far that they read there.
    const QColor paper = option.backgroundBrush.style() != Qt::NoBrush ? option.backgroundBrush.color()
                                                                       : option.palette.color(QPalette::Base);
    const auto ink = [&paper](TColor colour) { return readableInk(toQColor(colour), paper); };
    if (colorItems_) {
        const int code = item->data(0, kCodeRole).toInt();
        option.palette.setColor(QPalette::Text, ink(code < 0 ? clRed : code > 0 ? clNavy : clBlack));
    }
    if (OnAdvancedCustomDrawItem) {
        OnAdvancedCustomDrawItem(const_cast<TEventView*>(this), item, option);
    } else {
        const int kind = item->data(0, kKindRole).toInt();
        option.palette.setColor(QPalette::Text, ink(kind == ekError   ? clMaroon
                                                    : kind == ekEvent ? clNavy
                                                                      : clBlack));
    }
    TCAdvancedListView::CustomDrawItem(item, option);
}
