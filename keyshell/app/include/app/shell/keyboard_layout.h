// The keyboard layout the service library reports, taken from the toolkit's input locale.
#pragma once

/// Gives the service library the toolkit's input language as the current layout (English 409,
/// Russian 419, Ukrainian 422, any other unknown). Caps Lock is not reported: the toolkit offers no
/// portable way to read it.
void installKeyboardLayoutProvider();
/// The layout number of a language as the provider reports it.
int keyboardLayoutOfLanguage(int qtLanguage);
