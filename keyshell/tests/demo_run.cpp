/*
 * Runs the demo program as a child process and sorts the labelled lines of its standard output
 * into a DemoRun. Lines are told apart by how they start, so their order is free and unknown ones
 * are passed over. A field whose line did not come keeps its default.
 */
#include "demo_run.h"

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

namespace kstest {

DemoRun runDemo(const std::string& dataHome, const QStringList& args)
{
    QProcess demo;
    if (!dataHome.empty()) {
        // The child's environment is replaced as a whole, so it starts from a full copy; otherwise
        // PATH and the rest would be lost.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(dataHome));
        demo.setProcessEnvironment(env);
    }
    demo.start(QStringLiteral(KEYSHELL_DEMO), args);
    DemoRun run;
    // A program that cannot be started also ends here, with exitCode still -1.
    if (!demo.waitForFinished(120000)) {
        return run;
    }
    run.exitCode = demo.exitCode();
    const QStringList lines = QString::fromUtf8(demo.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // Each offset is the length of its label: "Demo container: " has 16 characters, so the
        // path begins at index 16.
        if (line.startsWith(QStringLiteral("Demo container: "))) {
            run.path = line.mid(16).toStdString();
        } else if (line.startsWith(QStringLiteral("Password: "))) {
            run.password = line.mid(10).toStdString();
        } else if (line.startsWith(QStringLiteral("Former demo container kept as: "))) {
            run.keptPath = line.mid(31).toStdString();
        } else if (line.startsWith(QStringLiteral("Its password file kept as: "))) {
            run.keptPasswordPath = line.mid(27).toStdString();
            run.keptPasswordOpens = true;
        } else if (line.startsWith(QStringLiteral("Its former password file kept as: "))) {
            const QString rest = line.mid(34);
            // The note follows the file name on the same line and is cut off to leave a usable
            // path.
            const QString note = QStringLiteral(" (that password no longer opens it)");
            run.keptPasswordPath = (rest.endsWith(note) ? rest.chopped(note.size()) : rest).toStdString();
            run.keptPasswordOpens = false;
        } else if (line.startsWith(QStringLiteral("Kept because "))) {
            run.keptWhy = line.toStdString();
        }
    }
    return run;
}

} // namespace kstest
