// The progress callbacks of device operations: a progress window while a token is read, written
// or its PIN is changed.
#pragma once

class TCProgressForm;

/// Shows the window (made on first use) with a line break and the text (system text).
void devProgressShow(const char* text, void* user);
/// Frees the window; nothing without one.
void devProgressClose(void* user);
/// The window while it exists; null otherwise.
TCProgressForm* devProgressWindow();
