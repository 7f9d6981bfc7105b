// Helpers of the viewer's GUI tests: real input routed as the platform routes it (pop-ups see every
// press), the closing of modal dialogs nobody answers, a scripted message hook of the service
// library, and the screens and printed PDFs the tests keep under <build>/keyshell/artefacts.
#pragma once

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPalette>

#include <baselib/journal.h>

#include <testsupport/hang_bound.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class QTextDocument;
class QWidget;

namespace kstest {

/// <build>/keyshell/artefacts (or the folder KEYSHELL_ARTEFACTS_DIR names in the environment, for a
/// run beside another run of the same tests), and its folders of screens and prints; made when
/// missing.
QString artefactsDir();
QString screensDir();
QString printsDir();
/// The path of a PDF the tests print: printsDir()/name, ".pdf" added when missing.
QString printPath(const QString& name);
/// The path of an outside program the tests run. When it is not on the PATH the running test
/// fails, naming the Debian package that brings it (nothing is skipped for a missing tool), and
/// the path is empty.
QString requiredTool(const QString& program, const char* package);
/// The text of a PDF file as pdftotext reads it (layout kept); empty when it cannot be read, and
/// a test failure when pdftotext is missing.
QString pdfText(const QString& path);
/// openssl's reading of a DER file (asn1parse): its exit code (-1 when it does not end or openssl
/// is missing, which fails the test) and its lines in out.
int asn1parse(const QString& path, QString* out);

/// How long a test waits for a window, a menu or the focus to arrive before it fails: the wait ends
/// as soon as the thing happens, and a machine loaded by other builds can take seconds.
inline constexpr int kUiWaitMs = static_cast<int>(std::chrono::milliseconds(testsupport::kHangBound).count());

/// The colour of the screen where no window is.
inline constexpr QRgb kScreenFill = 0xFF000000u;
/// The whole screen as the user would see it (every shown window, pop-ups and dialogs included,
/// on a screen of kScreenFill), cut to the windows shown.
QImage grabScreen();
/// While it lives, the application's palette is a dark style's: dark paper with light text, the
/// hints kept light with dark text; the palette before comes back when it goes.
class DarkPaletteScope
{
public:
    DarkPaletteScope();
    ~DarkPaletteScope();
    DarkPaletteScope(const DarkPaletteScope&) = delete;
    DarkPaletteScope& operator=(const DarkPaletteScope&) = delete;

private:
    QPalette before_;
};

/// Whether the image is empty or holds a single colour.
bool isBlank(const QImage& image);
/// How far from the paper the most distant pixel of the image lies: the ink of the text drawn
/// there, which the cores of its glyphs reach.
double inkContrast(const QImage& image, const QColor& paper);
/// Saves grabScreen() as screensDir()/<name>.png. True when it was written and some shown window
/// is not blank.
bool saveScreenshot(const QString& name);

/// The words (and hex bytes) of a laid-out document that a line break cuts in two, each as
/// "before|after" around the break; empty when every line breaks between words.
QStringList wordsBrokenAcrossLines(QTextDocument* document);

/// Shows the widget (a window, or the window around it) and waits until it is on the screen.
bool showAndWait(QWidget* widget);
/// Presses and releases the mouse button at pos (the widget's centre when null) through the window
/// system: an open pop-up gets the press first, as with a real mouse.
void click(QWidget* widget, QPoint pos = QPoint(), Qt::MouseButton button = Qt::LeftButton);
void doubleClick(QWidget* widget, QPoint pos = QPoint());
/// Moves the pointer over pos of the widget through the window system.
void hover(QWidget* widget, QPoint pos = QPoint());

/// Asks the window to close as the window system does when the user clicks its close button: a
/// spontaneous close event to its platform window, which the application may refuse.
void closeThroughWindowSystem(QWidget* window);

/// Closes a modal dialog as a user who gives up would: a message box by its default (else escape,
/// else first) button, another dialog by reject(), any other window by close().
void closeDialog(QWidget* dialog);

/// Bounds every wait on a modal dialog in the test program: a modal dialog that stays on the screen
/// as the active one for limitMs fails the running test (naming the dialog) and is closed, so that a
/// dialog no step or answerer expected ends the test instead of hanging it. The tests' main installs
/// it with the default limit; installing again sets the limit. Returns the limit it replaced (0
/// when none was installed).
int installModalWatchdog(int limitMs = 60000);

/// Under an X server without a window manager (the tests' virtual display), stands in for the part
/// of one that a user's desktop always has: a window shown (not a pop-up or tip) is made the
/// active one, so that it takes the keyboard as it would on the desktop. Does nothing on other
/// platforms, which activate a shown window themselves.
void installWindowActivation();

/// Installs a message hook in the service library that records every message (text as given,
/// error flag) and answers with `answer`; the previous hook comes back at the end.
class MessageHookRecorder
{
public:
    explicit MessageHookRecorder(std::int32_t answer = 1);
    ~MessageHookRecorder();
    MessageHookRecorder(const MessageHookRecorder&) = delete;
    MessageHookRecorder& operator=(const MessageHookRecorder&) = delete;

    struct Message
    {
        std::string text; ///< system text (code page 1251)
        bool isError = false;
    };
    const std::vector<Message>& messages() const;

private:
    TShowMessageFunc previous_;
};

} // namespace kstest
