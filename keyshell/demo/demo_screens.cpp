// The screens job: the viewer's main window on Qt's offscreen platform, its open dialog answered
// with the demonstration password, and each screen grabbed from the window it shows.
#include "demo_screens.h"

#include <app/dialogs/TNAboutForm.h>
#include <app/frames/TKvoViewCtxForm.h>
#include <app/frames/TViewPrivatesFrameEx.h>
#include <app/objectviews/TCViewKvo509BaseForm.h>
#include <app/shell/system_config.h>
#include <app/shell/viewer_entry.h>

#include <components/common/sys_text.h>

#include <pkiapi/TKvo509Csp.h>
#include <pkicore/objects/x509/TKvo509.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QTabWidget>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Returns false when the grab is empty or the PNG cannot be written, and prints the path on stdout
// only after a successful save, so the printed list names just the files that were written.
bool save(QWidget* window, const std::string& folder, const char* name)
{
    // Delivers pending layout and paint events first. Without this, a grab right after a tab
    // switch or show() could miss the change.
    QCoreApplication::processEvents();
    const QImage image = window->grab().toImage();
    const std::string path = folder + "/" + name + ".png";
    if (image.isNull() || !image.save(QString::fromStdString(path))) {
        std::fprintf(stderr, "keyshell-demo: %s cannot be saved\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    return true;
}

// Answers the first container dialog: the password typed, the dialog accepted.
void answerOpenDialog(const std::string& password)
{
    // The timer belongs to qApp, so the QApplication must exist before this call. It fires inside
    // the dialog's own nested event loop, while the caller is still blocked in the call that
    // opened the dialog.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, password]() {
        // Null until a modal dialog is up, so ticks every 50 ms return here and try again.
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) {
            return;
        }
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("PasswordEdit"));
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("Button1"));
        if (edit != nullptr && ok != nullptr) {
            edit->setText(QString::fromStdString(password));
            ok->click();
        }
        // deleteLater, not delete, because this code runs inside the timer's own signal. The first
        // modal widget retires the timer, so a later dialog is not answered.
        timer->deleteLater();
    });
    timer->start(50);
}

} // namespace

int renderScreens(const std::string& folder, const std::string& container, const std::string& password)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Replaces the whole mode with owner-only rights, also on a folder that existed before with
    // wider ones.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) {
        std::fprintf(stderr, "keyshell-demo: %s cannot be made\n", folder.c_str());
        return 1;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setApplicationDisplayName(toQString(kViewerTitle));
    TKvoViewCtxForm form;
    const TCString program = toSysText(QCoreApplication::applicationDirPath() + QStringLiteral("/keyshell"));
    // Has to be armed before startupCheck, which does not return until its open dialog is
    // answered.
    answerOpenDialog(password);
    int code = 1;
    if (!startupCheck(&form, systemConfigPath(program), {QString::fromStdString(container)}, &code)) {
        std::fprintf(stderr, "keyshell-demo: the viewer did not open the container\n");
        return 1;
    }
    bool ok = save(&form, folder, "main-summary");
    form.pgc1->setCurrentWidget(form.ts2);
    // save() stands left of && so that it still runs after an earlier failure. One bad image fails
    // the exit code but does not stop the remaining screens.
    ok = save(&form, folder, "main-tree") && ok;
    form.pgc1->setCurrentWidget(form.ts1);

    // Without an owner's certificate the run ends with 1, yet the about box below is still saved.
    if (TKvo509* cert = form.frame()->context()->getSelfCrt()) {
        // The viewer's own object view of the owner's certificate, shown without waiting for an
        // answer so that it can be grabbed.
        TCString caption("Просмотр ");
        caption += cert->gi_caption() != nullptr ? cert->gi_caption() : "";
        caption.cat_printf(", владелец - \"%s\"", cert->commonName().c_str());
        TCViewKvo509BaseForm view(&form);
        view.setViewObject(cert);
        view.showQuestionLabel(toQString(caption), false);
        view.setWindowTitle(toQString(caption));
        view.setViewButtons(vbkClose);
        view.resize(720, 600);
        view.show();
        ok = save(&view, folder, "certificate-view") && ok;
        view.hide();
    } else {
        ok = false;
    }

    TNAboutForm about(&form, viewerModuleTable());
    const TCString product(kViewerTitle);
    TCString title(product);
    title += " системы криптографической защиты \"Зорван-X.509\"";
    about.setTexts(product, title, TCString("Разработка и сопровождение: проект kvo"));
    about.fillVersions(toSysText(QCoreApplication::applicationDirPath() + QStringLiteral("/keyshell")));
    // The versions panel starts closed, as the about box test shows, so it is opened here to
    // appear in the grab.
    about.Button2Click();
    about.show();
    ok = save(&about, folder, "about-box") && ok;
    return ok ? 0 : 1;
}
