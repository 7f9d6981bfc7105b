// The GUI tests' entry: a QApplication on Qt's offscreen platform (unless the environment names
// another), in a fixed zone and locale, with configuration, data and state folders of its own so
// that no test reads or writes the user's registry store or settings, and a watchdog that closes a
// modal dialog nobody answers.
#include "harness/gui_test.h"

#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyleFactory>

#include <cstdlib>
#include <string>

#include <sys/stat.h>

namespace {

QtMessageHandler qtDefaultHandler = nullptr;

// The offscreen platform reports each window operation it cannot do (raise, keyboard grabs); those
// lines say nothing about the tests.
void filterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QStringLiteral("This plugin does not support"))) {
        return;
    }
    qtDefaultHandler(type, context, message);
}

void setFolder(const char* variable, const testsupport::TempDir& root, const char* name)
{
    const std::string path = root.file(name);
    ::mkdir(path.c_str(), 0700);
    ::setenv(variable, path.c_str(), 1);
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const testsupport::TempDir root;
    setFolder("XDG_CONFIG_HOME", root, "config");
    setFolder("XDG_DATA_HOME", root, "data");
    setFolder("XDG_STATE_HOME", root, "state");
    setFolder("XDG_RUNTIME_DIR", root, "runtime");
    // The zone the run names (the viewer's tests also run west of UTC), else the program's own.
    ::setenv("TZ", "Europe/Kyiv", 0);
    ::setenv("LANG", "C.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LANGUAGE");
    qtDefaultHandler = qInstallMessageHandler(filterQtMessages);

    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // A modal dialog nobody answers fails its test and is closed instead of hanging the program.
    kstest::installModalWatchdog();
    kstest::installWindowActivation();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
