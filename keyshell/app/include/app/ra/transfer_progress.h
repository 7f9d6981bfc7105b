// Transfers that keep the window alive: the exchange runs on a thread of its own while the GUI
// thread goes on painting, a progress window says what runs and its Cancel ends the exchange.
#pragma once

#include <functional>

/// Runs transfer on a thread of its own and returns once it has returned. Meanwhile the calling
/// GUI thread keeps its event loop running (windows repaint, timers fire), a progress window shows
/// text (system text) with a Cancel button that calls cancel on the GUI thread, and user input to
/// every other window is held back, so no command can change or close what the caller works on.
/// transfer must touch nothing of the GUI thread's (no container, no widget); cancel must make it
/// return soon and may be called at any time before it has. Closing the main window through the
/// window system meanwhile cancels the transfer; the window closes once the command has given
/// up: transfers it asks for after that are cancelled before they start, and dialogs it opens are
/// answered as by a user who gives up. Without an application, or off its GUI thread, transfer
/// simply runs on the caller's thread.
void runTransferWithProgress(const char* text, const std::function<void()>& transfer,
                             const std::function<void()>& cancel);
