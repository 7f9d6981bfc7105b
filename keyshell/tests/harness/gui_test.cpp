// The GUI test helpers.
#include "harness/gui_test.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <algorithm>

#include <components/common/colors.h>

#ifndef KEYSHELL_ARTEFACTS_DIR
#error "KEYSHELL_ARTEFACTS_DIR names the folder of the tests' artefacts"
#endif

namespace kstest {
namespace {

// Gives GUI tests what they need to drive real windows: folders for artefacts, external tools,
// screen grabs and checks on them, mouse and close events, and protection from dialogs nobody
// answers. Mouse helpers find the native window through windowOf() and then let pending events
// run, and screenshots are put together from windowGrabs(). The modal watchdog polls from the
// event loop and ends a stuck dialog through closeDialog(). The message recorder keeps its
// messages and answer in function statics, because its hook is a plain function, so all recorders
// share them.
QString madeDir(const QString& path)
{
    QDir().mkpath(path);
    return path;
}

std::vector<MessageHookRecorder::Message>& recorded()
{
    static std::vector<MessageHookRecorder::Message> m;
    return m;
}

// The answer is 1 until a recorder sets another, and it stays at the last value set after that
// recorder is gone.
std::int32_t& hookAnswer()
{
    static std::int32_t a = 1;
    return a;
}

std::int32_t recordMessage(const char* text, std::int32_t isError, std::int32_t)
{
    recorded().push_back({text != nullptr ? text : "", isError != 0});
    return hookAnswer();
}

// The window under a widget and the widget's point in it.
QWindow* windowOf(QWidget* widget, QPoint* pos)
{
    // A null point stands for the centre of the widget. QPoint(0, 0) is null too, so the exact top
    // left corner cannot be asked for this way.
    if (pos->isNull()) {
        *pos = widget->rect().center();
    }
    QWidget* top = widget->window();
    *pos = widget->mapTo(top, *pos);
    // The handle exists only once the top-level widget has a native window, so the widget must
    // have been shown before.
    return top->windowHandle();
}

} // namespace

QString artefactsDir()
{
    // The environment variable, when set, wins over the folder compiled in.
    return madeDir(qEnvironmentVariable("KEYSHELL_ARTEFACTS_DIR", QStringLiteral(KEYSHELL_ARTEFACTS_DIR)));
}

QString screensDir()
{
    return madeDir(artefactsDir() + QStringLiteral("/screens"));
}

QString printsDir()
{
    return madeDir(artefactsDir() + QStringLiteral("/prints"));
}

QString printPath(const QString& name)
{
    // "form" and "form.pdf" both give form.pdf in the prints folder.
    return printsDir() + QLatin1Char('/') + name +
           (name.endsWith(QStringLiteral(".pdf")) ? QString() : QStringLiteral(".pdf"));
}

QString requiredTool(const QString& program, const char* package)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        // A missing tool fails the test instead of skipping it. The empty path still comes back,
        // so callers have to check it before starting anything.
        ADD_FAILURE() << program.toStdString() << " is missing: install the Debian package " << package
                      << " (scripts/install-deps.sh installs it)";
    }
    return path;
}

QString pdfText(const QString& path)
{
    const QString tool = requiredTool(QStringLiteral("pdftotext"), "poppler-utils");
    if (tool.isEmpty()) {
        return QString();
    }
    QProcess p;
    // The last "-" sends the text to standard output. Any failure gives an empty string, which
    // looks the same as a PDF without text.
    p.start(tool, {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Returns -1 and leaves *out alone when the tool is missing or does not finish within a minute;
// otherwise *out holds what it printed, whatever the exit code returned.
int asn1parse(const QString& path, QString* out)
{
    const QString tool = requiredTool(QStringLiteral("openssl"), "openssl");
    if (tool.isEmpty()) {
        return -1;
    }
    QProcess p;
    p.start(tool, {QStringLiteral("asn1parse"), QStringLiteral("-inform"), QStringLiteral("DER"),
                   QStringLiteral("-in"), path});
    if (!p.waitForFinished(60000)) {
        return -1;
    }
    *out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitCode();
}

namespace {

// Each shown window as its own grab, at its place on the screen, bottom first.
std::vector<std::pair<QPoint, QImage>> windowGrabs(QScreen* screen)
{
    std::vector<std::pair<QPoint, QImage>> grabs;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (w->isVisible() && w->isExposed() && w->screen() == screen) {
            // The position is made relative to the screen's corner, because the image it is
            // painted into starts at (0, 0).
            grabs.emplace_back(w->position() - screen->geometry().topLeft(),
                               screen->grabWindow(w->winId()).toImage());
        }
    }
    return grabs;
}

} // namespace

QImage grabScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return QImage();
    }
    // The screen is painted here, from a known colour up: a grab of the whole screen leaves what
    // no window covers as it found the memory.
    QImage whole(screen->geometry().size(), QImage::Format_RGB32);
    whole.fill(kScreenFill);
    {
        // The inner block ends the painter before the image is read or copied below.
        QPainter painter(&whole);
        for (const auto& [at, image] : windowGrabs(screen)) {
            painter.drawImage(at, image);
        }
    }
    // The result is cut to the rectangle around all visible windows, frames included. The union
    // starts from a null rectangle, which adds nothing, and is then clipped to the image. With no
    // visible window the whole screen is returned.
    QRect shown;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) {
            shown |= w->frameGeometry();
        }
    }
    shown &= QRect(QPoint(0, 0), whole.size());
    return shown.isEmpty() ? whole : whole.copy(shown);
}

QStringList wordsBrokenAcrossLines(QTextDocument* document)
{
    QStringList broken;
    // The whole document laid out, not only what was shown so far.
    document->documentLayout()->documentSize();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QString text = block.text();
        // Starts at 1 because the first line of a block cannot begin inside a word. A block with a
        // single line is passed over.
        for (int i = 1; layout != nullptr && i < layout->lineCount(); ++i) {
            const int start = layout->lineAt(i).textStart();
            if (start <= 0 || start >= text.size()) {
                continue;
            }
            const QChar before = text.at(start - 1);
            // A break is fine after a space or a hyphen, or before a space; anything else splits a
            // word.
            if (!before.isSpace() && before != QLatin1Char('-') && !text.at(start).isSpace()) {
                // Reports up to 12 characters on each side of the break, for example
                // "certifi|cate". With a break at 5 the left part is text.mid(0, 5), so it does
                // not reach before the start of the text.
                broken << text.mid(std::max(0, start - 12), std::min(12, start)) + QLatin1Char('|') +
                              text.mid(start, 12);
            }
        }
    }
    return broken;
}

// The old palette is copied before anything is set, so the destructor can put it back. Base and
// Text become light on dark while the tool tip pair is dark on light, so code that mixes the two
// pairs shows up.
DarkPaletteScope::DarkPaletteScope() : before_(QApplication::palette())
{
    QPalette dark = before_;
    dark.setColor(QPalette::Base, QColor(0x25, 0x27, 0x2B));
    dark.setColor(QPalette::Text, QColor(0xE6, 0xE6, 0xE6));
    dark.setColor(QPalette::ToolTipBase, QColor(0xF4, 0xF1, 0xE6));
    dark.setColor(QPalette::ToolTipText, QColor(0x1E, 0x1E, 0x1E));
    QApplication::setPalette(dark);
}

DarkPaletteScope::~DarkPaletteScope()
{
    QApplication::setPalette(before_);
}

// Takes the strongest contrast of any pixel, because the softened edges of letters are paler than
// their strokes. An image without pixels gives 1.0.
double inkContrast(const QImage& image, const QColor& paper)
{
    double most = 1.0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            most = std::max(most, contrastRatio(image.pixelColor(x, y), paper));
        }
    }
    return most;
}

bool isBlank(const QImage& image)
{
    if (image.isNull()) {
        return true;
    }
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first) {
                return false;
            }
        }
    }
    return true;
}

bool saveScreenshot(const QString& name)
{
    // Pending paint events must run first, or the grab would show the windows before their last
    // change.
    QApplication::processEvents();
    const QImage image = grabScreen();
    // Something drawn means a window that shows more than one colour: the screen around the
    // windows does not count.
    bool drawn = false;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        for (const auto& grab : windowGrabs(screen)) {
            drawn = drawn || !isBlank(grab.second);
        }
    }
    // Nothing is saved and false is returned unless at least one window shows more than one
    // colour. A failed save gives false too.
    return drawn && !isBlank(image) &&
           image.save(screensDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

bool showAndWait(QWidget* widget)
{
    QWidget* top = widget->window();
    top->show();
    // Waits for exposure first and then for activation, since keyboard input goes to the active
    // window. If the first wait runs out, the second is not tried.
    return QTest::qWaitForWindowExposed(top) && QTest::qWaitForWindowActive(top);
}

namespace {
// Asks for activation of each top-level widget as it is shown. Popups, tool tips, splash screens
// and widgets marked to show without activating are left out, as they must not take the focus from
// the window in use. The filter returns false, so the event still reaches its receiver.
class WindowActivation : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            const Qt::WindowType type = widget->windowType();
            if (widget->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen &&
                !widget->testAttribute(Qt::WA_ShowWithoutActivating)) {
                widget->activateWindow();
            }
        }
        return false;
    }
};

} // namespace

void installWindowActivation()
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        return;
    }
    // The filter is installed once however often this is called; a second one would activate each
    // window twice. The application owns it.
    static WindowActivation* activation = nullptr;
    if (activation == nullptr) {
        activation = new WindowActivation(qApp);
        qApp->installEventFilter(activation);
    }
}

void click(QWidget* widget, QPoint pos, Qt::MouseButton button)
{
    QWindow* window = windowOf(widget, &pos);
    // The event goes to the native window and not straight to the widget, so Qt itself finds the
    // receiver: if something covers the widget at that point, it gets the click, as it would from
    // a user.
    QTest::mouseClick(window, button, Qt::NoModifier, pos);
    QApplication::processEvents();
}

void doubleClick(QWidget* widget, QPoint pos)
{
    QWindow* window = windowOf(widget, &pos);
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, pos);
    QApplication::processEvents();
}

void hover(QWidget* widget, QPoint pos)
{
    QWindow* window = windowOf(widget, &pos);
    QTest::mouseMove(window, pos);
    QApplication::processEvents();
}

void closeThroughWindowSystem(QWidget* window)
{
    QWindow* handle = window->window()->windowHandle();
    if (handle == nullptr) {
        ADD_FAILURE() << "the window is not on the screen";
        return;
    }
    // What the platform delivers for the window manager's close request.
    QCloseEvent close;
    // Marks the event as coming from the window system, so a closeEvent() that asks spontaneous()
    // takes it for the user's close and not for a call of close().
    QSpontaneKeyEvent::setSpontaneous(&close);
    QApplication::sendEvent(handle, &close);
}

void closeDialog(QWidget* dialog)
{
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        // A message box is answered by a real button: the default one, else the escape one, else
        // the first. A box without buttons goes on to reject() below.
        QAbstractButton* b = box->defaultButton() != nullptr ? box->defaultButton() : box->escapeButton();
        if (b == nullptr && !box->buttons().isEmpty()) {
            b = box->buttons().first();
        }
        if (b != nullptr) {
            b->click();
            return;
        }
    }
    if (auto* d = qobject_cast<QDialog*>(dialog)) {
        d->reject();
    } else {
        dialog->close();
    }
}

namespace {
// Watches the active modal dialog from the application's event loop, which every modal dialog's
// own loop runs.
class ModalWatchdog : public QObject
{
public:
    explicit ModalWatchdog(int limit) : QObject(qApp), limitMs(limit)
    {
        // The limit is checked four times a second, so a dialog may stay open a little longer than
        // limitMs: up to one tick until it is noticed and up to another after the time runs out.
        timer_.setInterval(250);
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
    }

    int limitMs;

protected:
    // A dialog shown again (a form reused for a second question) is timed afresh.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == dialog_ && event->type() == QEvent::Hide) {
            watch(nullptr);
        }
        return false;
    }

private:
    // Moves the event filter from the old dialog to the new one and restarts the clock. At most
    // one dialog is watched, and null stops watching.
    void watch(QWidget* dialog)
    {
        if (dialog_ != nullptr) {
            dialog_->removeEventFilter(this);
        }
        dialog_ = dialog;
        if (dialog != nullptr) {
            dialog->installEventFilter(this);
            since_.start();
        }
    }

    void poll()
    {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || !dialog->isVisible()) {
            watch(nullptr);
            return;
        }
        // Only the active modal dialog is timed. When a dialog opened over another one closes, the
        // outer dialog becomes active again and gets the full limit from that moment.
        if (dialog_ != dialog) {
            watch(dialog);
            return;
        }
        if (!since_.hasExpired(limitMs)) {
            return;
        }
        // Forgetting the dialog first means that one which survives closing is timed afresh and
        // does not fail the test again on the next tick. Closing comes last because it may delete
        // the dialog, whose title and class the message still needs.
        watch(nullptr);
        ADD_FAILURE() << "the modal dialog \"" << dialog->windowTitle().toStdString() << "\" ("
                      << dialog->metaObject()->className() << ") stayed unanswered for " << limitMs
                      << " ms and was closed";
        closeDialog(dialog);
    }

    QTimer timer_;
    // Becomes null by itself when the dialog is deleted, so watch() does not touch a dead widget.
    QPointer<QWidget> dialog_;
    QElapsedTimer since_;
};

// The watchdog is a child of the application. When that deletes it, this pointer turns null and
// the next install makes a new one.
QPointer<ModalWatchdog>& watchdog()
{
    static QPointer<ModalWatchdog> w;
    return w;
}

} // namespace

// A second call changes only the limit and returns the old one, so that a caller can set it back.
// The 0 of the first call means that no watchdog was there before.
int installModalWatchdog(int limitMs)
{
    if (watchdog() == nullptr) {
        watchdog() = new ModalWatchdog(limitMs);
        return 0;
    }
    const int previous = watchdog()->limitMs;
    watchdog()->limitMs = limitMs;
    return previous;
}

// The hook in force is saved before it is replaced, and the destructor puts it back, so nested
// recorders must end in reverse order. A new recorder clears the shared list, including messages
// an outer one had collected.
MessageHookRecorder::MessageHookRecorder(std::int32_t answer) : previous_(bxlGetShowMessageFunc())
{
    recorded().clear();
    hookAnswer() = answer;
    bxlSetShowMessageFunc(&recordMessage, nullptr);
}

MessageHookRecorder::~MessageHookRecorder()
{
    bxlSetShowMessageFunc(previous_, nullptr);
}

const std::vector<MessageHookRecorder::Message>& MessageHookRecorder::messages() const
{
    return recorded();
}

} // namespace kstest
