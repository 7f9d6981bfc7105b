// The viewer's start-up: the process-wide settings made before the entry, the check that a display
// is there before Qt is started, the start-up check (message hook, debug log, system configuration,
// the command-line container, the first open) and the entry itself.
#pragma once

#include <baselib/TCString.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

class QObject;
class QTranslator;
class TKvoViewCtxForm;

/// The application title of the viewer.
inline constexpr const char* kViewerTitle = "Модуль работы с ключевым контейнером";

/// Whether a window system is there to show the viewer: DISPLAY or WAYLAND_DISPLAY is set, or a Qt
/// platform is named (QT_QPA_PLATFORM).
bool displayAvailable();
/// The one line the program prints, instead of starting Qt, when no display is there.
const char* noDisplayLine();

/// The settings made before the entry: the password policy of 8 to 32 characters (its default
/// password is kept: a setting of the service library), no password quality test, and the exported
/// GOST 28147 context initialised with the default S-block.
void initViewerStatics();

/// The start-up steps against the main form: the message hook and the keyboard-layout provider of
/// the service library, the debug log, the system
/// configuration at configPath (an error box with the last journal line and "!" when it fails), the
/// first argument as the command-line container, the planned-check flag, the form shown, the first
/// container open. False when the program must end; exitCode (out, may be null) then says how: 0
/// when the open was cancelled, 1 for a failure.
bool startupCheck(TKvoViewCtxForm* form, const TCString& configPath, const QStringList& args, int* exitCode);

/// Installs Qt's own Russian texts (qtbase_ru.qm in folder) for Qt's dialogs and buttons. The
/// translator belongs to owner and leaves the application when deleted; null, with nothing
/// installed, when the folder holds no such file.
QTranslator* installQtTranslations(QObject* owner, const QString& folder);

/// The planned-check flag the start-up check read from the configuration (true until then).
bool plannedCheckFlag();

/// The program's entry: the application, its style and title, the main form, the start-up check
/// and the message loop. 0 when the program ran and was closed; 1 when the start-up failed or an
/// error escaped; 0 when the first container dialog was cancelled.
int WinMain(int argc, char** argv);
