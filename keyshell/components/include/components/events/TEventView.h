// The event-log view: an advanced list view that shows the process's journal lines and debug texts
// as they happen, one row per event with its time, text and status code, coloured by kind, newest
// first or last, limited in number, optionally copied line by line into a text protocol. It takes
// over the service library's log output and debug display; several views form chains in which
// every view shows the event and the output found before the first view gets it once. The outputs
// are called on any thread: the rows are queued to the thread of the views, never more than the
// view keeps, and made there a bounded slice per turn of its event loop. The text protocol gets
// every line the view accepts, on the thread that sends it, as the line arrives: also the lines
// that never become rows because newer ones pushed them out while they waited.
#pragma once

#include "components/common/TWaitLock.h"
#include "components/lists/TCAdvancedListView.h"

#include <baselib/TCString.h>

#include <QtCore/QString>

#include <atomic>
#include <cstddef>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

class QAction;
class QMenu;

/// Which of the time and code columns are shown.
enum TEventViewerStyles {
    evSimple = 0,
    evNoTime = 1,
    evNoCode = 2,
    evAllVColumns = 3,
};

/// What happens after a row is added.
enum TEventViewerRefreshMode {
    evProcessMessages = 0,
    evRepaint = 1,
    evNone = 2,
};

/// The kind of an event, as its image index: 0 message (code 0), 1 error (severity bits 11),
/// 2 event (any other code).
enum TEventKind {
    ekMessage = 0,
    ekError = 1,
    ekEvent = 2,
};

/// The debug settings were changed in the dialog: the view, the debug mask, the output options.
using TFOnDbgChanged = std::function<void(QObject* sender, unsigned dbgMap, unsigned dbgOptions)>;

class TEventView;
/// Draws a row in place of the view's own colouring.
using TEventDrawEvent =
    std::function<void(TEventView* sender, const QTreeWidgetItem* item, QStyleOptionViewItem& option)>;

class TEventView : public TCAdvancedListView
{
    Q_OBJECT

public:
    /// The columns "Время", "Событие" and "Код".
    explicit TEventView(QWidget* parent = nullptr);
    /// Leaves both chains first (the view never receives an event again), then closes the protocol.
    ~TEventView() override;

    // ---- rows -----------------------------------------------------------------------------------
    /// Adds a row: time of day, text (at most 8,191 characters, line feeds removed), code ("%08X", or
    /// "-" for 0); dropped when its kind is not shown. The row is focused; the protocol, when open,
    /// gets the line at once.
    void addTimedTextEvent(std::time_t time, std::int32_t code, const char* text);
    /// The same with the current time.
    void addText(const char* text, std::int32_t code);
    /// The kind of a status code.
    static TEventKind kindOf(std::int32_t code);
    /// The code as a row shows it.
    static QString codeText(std::int32_t code);

    /// Shows a journal line (unless the view is hidden) when it reaches the view's thread.
    void showLogEvent(std::int32_t code, const char* text);
    /// Shows a debug text (code 0) the same way.
    void showDbgEvent(const char* text);

    // ---- settings -------------------------------------------------------------------------------
    /// Rows kept: a new row first removes one while more than this many are shown, so the list
    /// holds at most this many + 1.
    int EventCount() const { return eventCount_; }
    /// Removes the oldest row while more than n rows are shown (the newest n stay).
    void SetEventCount(int n);
    /// False: new rows at the top; true: at the bottom. A change clears the rows.
    bool Direction() const { return direction_; }
    void SetDirection(bool bottom);
    /// Guard the rows with a mutex of the view.
    bool MultyThreaded() const { return multiThreaded_; }
    void SetMultyTreaded(bool on) { multiThreaded_ = on; }
    /// Receive the journal's log output.
    bool RtlLoggin() const { return rtlLoggin_; }
    void SetrtlLoggin(bool on);
    /// Receive the debug display output.
    bool RtlDbgMessaging() const { return rtlDbgMessaging_; }
    void SetrtlDbgMessaging(bool on);
    TEventViewerStyles ViewColumns() const { return viewColumns_; }
    void SetViewColumns(TEventViewerStyles style);
    bool ShowErrors() const { return showErrors_; }
    void SetShowErrors(bool on) { showErrors_ = on; }
    bool ShowEvents() const { return showEvents_; }
    void SetShowEvents(bool on) { showEvents_ = on; }
    bool ShowMesages() const { return showMessages_; }
    void SetShowMesages(bool on) { showMessages_ = on; }
    /// Colour rows by the sign of their code.
    bool ColorItems() const { return colorItems_; }
    void SetColorItems(bool on) { colorItems_ = on; }
    TEventViewerRefreshMode RefreshMode() const { return refreshMode_; }
    void SetRefreshMode(TEventViewerRefreshMode mode) { refreshMode_ = mode; }
    /// The newer pop-up menu (kept only when the service library describes debug-mask bits).
    bool NewStyePopup() const { return newStylePopup_; }
    void SetNewStyePopup(bool on) { newStylePopup_ = on; }
    /// The service library's debug output mask.
    int GetRTLDbgFilter() const;
    void SetRTLDbgFilter(int mask);
    /// The dialog's output options (bit 0 the screen, bit 1 the journal file): stored and reported.
    unsigned GetRTLDbgFlags() const { return rtlDbgFlags_; }
    void SetRTLDbgFlags(unsigned flags) { rtlDbgFlags_ = flags; }
    const TCString& getLastEventText() const { return lastEventText_; }
    const TCString& getLastErrorText() const { return lastErrorText_; }

    // ---- text protocol --------------------------------------------------------------------------
    /// The program's name with ".dbg.txt" in the all-users profile folder (else the user's state
    /// folder), worked out once for the process.
    static QString getDefDbgFileName();
    /// Opens the protocol (null: the default name) for appending, readable by the user alone and
    /// never through a symbolic link, unless one is open; then writes every row, oldest first. 0, or
    /// -1 when the file cannot be opened.
    int enableLoggin(const QString* fileName = nullptr);
    void disableLoggin();
    bool isLogging() const { return logFile_ >= 0; }
    /// Writes every row to the open protocol, oldest first; -1 without one.
    int flushCurrentEvents();
    /// Lines from other threads waiting to become rows: never more than EventCount + 1 (older lines
    /// would be pushed out of the view as soon as they were shown, so they are dropped at once; the
    /// open protocol has them already).
    std::size_t PendingCount() const;
    /// The HTML export to the file name with the extension ".Htm".
    void saveToFile(const QString& fileName);

    // ---- menu -----------------------------------------------------------------------------------
    /// The pop-up menu: the form's, else the view's own (made at first use).
    QMenu* PopupMenu();
    void SetPopupMenu(QMenu* menu) { formMenu_ = menu; }
    /// Makes the view's own pop-up menu.
    void createDefMenu();
    /// Called by the form once its settings are made: the view's own menu unless the form gave one.
    void Loaded();
    void ClearItemClick();
    void CopyToClipboardClick();
    void FileDbgItemClick();
    void EnableDebugItemClick();
    QAction* DiagnosticsAction() const { return diagItem_; }
    QAction* ProtocolAction() const { return fileItem_; }

    /// Draws a row in place of the view's colouring by kind.
    TEventDrawEvent OnAdvancedCustomDrawItem;
    TFOnDbgChanged OnDbgParsChanged;

    /// ColorItems: red for a negative code, navy for a positive one; then the kind's colour (maroon
    /// errors, navy events) or OnAdvancedCustomDrawItem; then the list view's own drawing. The
    /// colours are lightened only so far that they read where the row's paper is dark.
    void CustomDrawItem(const QTreeWidgetItem* item, QStyleOptionViewItem& option) const override;

    /// The outputs the view installs in the service library (any thread).
    static void eventViewLogOut(std::int32_t code, const char* text);
    static std::int32_t eventViewDisplayOut(const char* text);

    /// Also tells the threads that journal whether the form hides the view (a hidden view takes
    /// no line into its rows or its protocol).
    void setVisible(bool visible) override;

protected:
    /// Ctrl+C copies the selected row's text; other keys with Ctrl go nowhere; the rest move in
    /// the list.
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Pending
    {
        std::time_t time;
        std::int32_t code;
        std::string text;
        // The protocol has had its say on the line: written when it arrived, or not to be written.
        bool filed;
    };

    /// Queues an event from any thread, writing it to the open protocol first; true when the
    /// caller's thread is the view's.
    bool enqueue(std::time_t time, std::int32_t code, const char* text);
    /// Makes the row; with toProtocol the open protocol gets the line as well.
    void addRow(std::time_t time, std::int32_t code, const char* text, bool toProtocol);
    /// Appends the line to the protocol when it is open and its menu item (if any) checked; the
    /// caller holds protocolMutex_. True when the line was written.
    bool writeProtocolLineLocked(std::time_t time, std::int32_t code, const char* text);
    /// Whether events of the kind become rows.
    bool shows(TEventKind kind) const;
    /// Adds the queued rows in order, a slice at a time; what is left waits for the next turn of
    /// the event loop, so the window keeps answering while other threads journal without pause.
    void drainPending();
    /// Has drainPending called from the event loop; the caller holds pendingMutex_.
    void scheduleDrainLocked();
    /// The call scheduleDrainLocked queues: a later line schedules another, then the rows so far.
    Q_INVOKABLE void drainScheduledRows();
    bool lockRows();
    void unlockRows();
    /// Writes the text to the open protocol; the caller holds protocolMutex_.
    void writeProtocol(const QByteArray& text);
    /// The rows as protocol lines, oldest first.
    QByteArray currentRowsText() const;
    /// Whether new lines go to the open protocol (the older menu's item is checked).
    void setProtocolGate(bool open);

    // Read by the threads that queue events as well.
    std::atomic<int> eventCount_{0};
    bool direction_ = false;
    bool multiThreaded_ = false;
    bool rtlLoggin_ = false;
    bool rtlDbgMessaging_ = false;
    TEventViewerStyles viewColumns_ = evAllVColumns;
    std::atomic<bool> showErrors_{true};
    std::atomic<bool> showEvents_{true};
    std::atomic<bool> showMessages_{true};
    bool colorItems_ = false;
    TEventViewerRefreshMode refreshMode_ = evProcessMessages;
    bool newStylePopup_ = false;
    unsigned rtlDbgFlags_ = 0;
    TCString lastEventText_;
    TCString lastErrorText_;

    TWaitLock rowsLock_;
    mutable std::mutex pendingMutex_;
    std::deque<Pending> pending_;
    bool drainScheduled_ = false;
    bool draining_ = false;

    // The protocol: its file and whether new lines go to it, written by the view's thread under
    // protocolMutex_ and read under it by every thread that journals. A line is written whole by
    // one write under the lock, so the lines of the threads never mix and each thread's keep
    // their order. protocolMutex_ is taken before pendingMutex_.
    std::mutex protocolMutex_;
    int logFile_ = -1;
    bool protocolGate_ = true;
    std::atomic<bool> hiddenByForm_{false};
    QMenu* formMenu_ = nullptr;
    QMenu* ownMenu_ = nullptr;
    QAction* diagItem_ = nullptr;
    QAction* fileItem_ = nullptr;
};
