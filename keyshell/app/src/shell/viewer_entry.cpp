// The viewer's start-up check and entry.
#include "app/shell/viewer_entry.h"

#include "app/dialogs/TMessageViewForm.h"
#include "app/dialogs/TNctxLoadPaswordPrompt.h"
#include "app/frames/TKvoViewCtxForm.h"
#include "app/frames/TViewPrivatesFrameEx.h"
#include "app/shell/gost28147_exports.h"
#include "app/shell/gui_style.h"
#include "app/shell/keyboard_layout.h"
#include "app/shell/system_config.h"

#include <components/common/sys_text.h>

#include <baselib/journal.h>
#include <baselib/password_policy.h>
#include <baselib/status_codes.h>

#include <QtCore/QLibraryInfo>
#include <QtCore/QTranslator>
#include <QtWidgets/QApplication>

#include <cstdlib>
#include <exception>

namespace {

bool g_plannedCheck = true;

bool isSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

} // namespace

bool displayAvailable()
{
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
}

const char* noDisplayLine()
{
    return "keyshell: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); `make run` renders the "
           "viewer's screens without one";
}

void initViewerStatics()
{
    setPassMinMax(8, 32, nullptr);
    setTestPassword(kPasswordTestNone);
    velmarInitialize(nullptr);
}

QTranslator* installQtTranslations(QObject* owner, const QString& folder)
{
    // The program speaks Russian whatever the user's locale: Qt's own dialogs (print, file, the
    // standard buttons) follow it where Qt's Russian texts are installed, and stay English without
    // a word where they are not.
    auto* translator = new QTranslator(owner);
    if (!translator->load(QStringLiteral("qtbase_ru"), folder) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

bool plannedCheckFlag()
{
    return g_plannedCheck;
}

bool startupCheck(TKvoViewCtxForm* form, const TCString& configPath, const QStringList& args, int* exitCode)
{
    int ignored = 0;
    int& code = exitCode != nullptr ? *exitCode : ignored;
    code = 1;
    installMessageHook();
    // The service library has no keyboard state of its own here: the toolkit's input language is
    // the layout the password fields show.
    installKeyboardLayoutProvider();
    enableDebugLog(getDBGLogDir());
    csSetDbgOutMask(0x100);
    if (!loadSystemConfig(configPath, false)) {
        messageViewDlg(toQString(BRTL_lastMesage()) + QLatin1Char('!'), mvkError, mvButton(mvbOK),
                       QStringLiteral(u"Ошибка"));
        return false;
    }
    if (!args.isEmpty()) {
        setStartupContainerPath(args.first());
    }
    g_plannedCheck = configFlag("app\\flags.startupCheckCtx", true);
    form->show();
    form->repaint();
    const KvoStatus st = form->frame()->openContainer();
    if (!bxl::isFailure(st)) {
        code = 0;
        return true;
    }
    code = st == KVO_E_CANCELLED ? 0 : 1;
    return false;
}

int WinMain(int argc, char** argv)
{
    int code = 1;
    QApplication app(argc, argv);
    installQtTranslations(&app, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    try {
        // The program's title (kViewerTitle) is what the About box names; it is not Qt's display
        // name, which the window system would append to every window's caption.
        initGuiStyle(QStringLiteral("Light Ex"));
        TKvoViewCtxForm form;
        QStringList args = QCoreApplication::arguments();
        args.removeFirst();
        TCString program = toSysText(QCoreApplication::applicationFilePath());
        if (!startupCheck(&form, systemConfigPath(program), args, &code)) {
            form.close();
            return code;
        }
        code = QApplication::exec();
    } catch (const std::exception& e) {
        messageViewDlg(QString::fromLocal8Bit(e.what()), mvkError, mvButton(mvbOK),
                       QStringLiteral(u"Ошибка"));
        code = 1;
    } catch (...) {
        code = 1;
    }
    return code;
}
