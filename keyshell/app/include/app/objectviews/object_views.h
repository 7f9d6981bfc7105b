// The object views of the main window's commands: an object shown for viewing or for confirming
// an operation on it.
#pragma once

class TKvo509Base;

/// Shows object (not owned; it and its related objects outlive the call) in a new modal object
/// view window (TCViewKvo509BaseForm) captioned "<prefix> <subject>" (system texts; null is
/// empty), with the question buttons of
/// kind (TViewButtonsKind; for every kind but 3 the caption is repeated above the page). The
/// window's placement is restored before and stored after. Returns the modal result: 1 OK, 2
/// Cancel (also for a closed window), 7 No, 12 All.
int objectViewDlg(TKvo509Base* object, int kind, const char* subject, const char* prefix);

/// Shows object for an operation named by actionText (system text, the caption's prefix): the
/// subject is the genitive caption of its class and, when it has a common name,
/// ", владелец - \"<name>\"". confirm: the buttons "Выполнить" and "Прекратить" (kind 0), else
/// "Закрыть" alone (kind 3). Returns objectViewDlg's modal result; 1 confirms.
int confirmObjectView(TKvo509Base* object, bool confirm, const char* actionText);
