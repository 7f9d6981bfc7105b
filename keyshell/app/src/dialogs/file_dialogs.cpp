// The viewer's file dialogs and the certificate and request file dialogs.
#include "app/dialogs/file_dialogs.h"

#include "app/dialogs/TMessageViewForm.h"
#include "app/objectviews/object_views.h"

#include <components/common/active_form.h>
#include <components/common/dialog_filters.h>
#include <components/common/sys_text.h>

#include <baselib/journal.h>
#include <baselib/messages.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/x509/TKvo509.h>

#include <QtCore/QFileInfo>
#include <QtWidgets/QFileDialog>

namespace {

// The object views' confirmation, for the function type's action text.
int confirmInObjectView(TKvo509Base* object, bool confirm, const QString& actionText)
{
    return confirmObjectView(object, confirm, toSysText(actionText).c_str());
}

// Never null: setConfirmObjectViewFunc puts the built-in confirmation back when it is given null,
// so readCertificateDlg can call through it without a check.
TConfirmObjectViewFunc g_confirm = confirmInObjectView;

// Runs one dialog until it is cancelled or gives a path that system text can hold. path is both
// the starting place and the result; it is written only on success, so a cancelled dialog leaves
// the caller's value as it was.
bool runFileDialog(TCString& path, const QString& title, const QString& filter, const QString& defaultExt,
                   bool save)
{
    QFileDialog dialog(activeOrMainForm(), title);
    dialog.setObjectName(QStringLiteral("FileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(toNameFilters(filter));
    dialog.setDefaultSuffix(defaultExt);
    if (path.length() > 0) {
        const QFileInfo start(toQString(path));
        // A directory only sets where the dialog opens. For a file path the dialog opens in the
        // parent directory with the name preselected: "C:/keys/a.crt" gives directory "C:/keys"
        // and name "a.crt".
        dialog.setDirectory(start.isDir() ? start.filePath() : start.path());
        if (!start.isDir()) {
            dialog.selectFile(start.fileName());
        }
    }
    // A refused path brings back the same dialog object, with its filters and starting place
    // already set up, instead of ending the call.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return false;
        }
        const QString chosen = dialog.selectedFiles().first();
        if (sysPathAccepted(chosen, "Путь к файлу")) {
            path = toSysText(chosen);
            return true;
        }
    }
}

} // namespace

// Paths are handed on as Windows-1251 text, and a character outside that code page would be
// altered on the way and name a different file. Such a path is refused with a message that begins
// with subject.
bool sysPathAccepted(const QString& path, const char* subject)
{
    if (fitsSysText(path)) {
        return true;
    }
    showMessageView(
        toQString(TCFString("%s содержит символы, которых нет в кодовой странице Windows-1251!", subject)),
        mvkError, mvButton(mvbOK));
    return false;
}

bool openFileDlg(TCString& path, const QString& title, const QString& filter, const QString& defaultExt)
{
    return runFileDialog(path, title, filter, defaultExt, false);
}

bool saveFileDlg(TCString& path, const QString& title, const QString& filter, const QString& defaultExt)
{
    return runFileDialog(path, title, filter, defaultExt, true);
}

QString certificateOpenFilter()
{
    // The text is a row of "caption|pattern" pairs, which runFileDialog splits with toNameFilters.
    // A new entry has to add both halves, or the captions and patterns after it shift by one.
    return toQString("Файлы сертификатов (*.crt)|*.crt|Файлы сертификатов (*.cer)|*.cer|Все файлы|*.*");
}

QString certificateSaveFilter()
{
    return toQString("Файлы сертификатов (*.crt)|*.crt|Все файлы|*.*");
}

QString requestFilter(bool withSigned)
{
    // The pair with empty caption and pattern after the ".rq7" entry is kept as it stands.
    return withSigned
               ? toQString("Файлы простых заявок на сертификат (*.p10)|*.p10|Файлы зарегистрированных заявок "
                           "(*.rq7)|*.rq7||Все файлы|*.*")
               : toQString("Файлы простых заявок на сертификат (*.p10)|*.p10|Все файлы|*.*");
}

QString signedRequestFilter()
{
    return toQString("Файлы зарегистрированных заявок (*.rq7)|*.rq7|Все файлы|*.*");
}

bool openCertificateFileDlg(TCString& path, const QString& title)
{
    return openFileDlg(path, title.isEmpty() ? toQString("Загрузка сертификата") : title,
                       certificateOpenFilter(), QStringLiteral("crt"));
}

bool saveCertificateFileDlg(TCString& path)
{
    return saveFileDlg(path, toQString("Запись сертификата"), certificateSaveFilter(), QStringLiteral("crt"));
}

bool saveReqFileDlg(TCString& path, bool withSigned)
{
    return saveFileDlg(path, toQString("Запись запроса"), requestFilter(withSigned), QStringLiteral("p10"));
}

bool saveSignedReqFileDlg(TCString& path, const QString& title)
{
    return saveFileDlg(path, title.isEmpty() ? toQString("Запись запроса") : title, signedRequestFilter(),
                       QStringLiteral("rq7"));
}

// The function is shared by the whole program, so a replacement affects every later
// readCertificateDlg with confirm set. It must answer 1 for acceptance; another value brings the
// file dialog back.
void setConfirmObjectViewFunc(TConfirmObjectViewFunc func)
{
    g_confirm = func != nullptr ? func : confirmInObjectView;
}

// Repeats choosing, reading and confirming until a certificate is accepted or the file dialog is
// cancelled. Each try reads into a fresh local object, so the caller's certificate changes only on
// acceptance.
bool readCertificateDlg(const QString& title, TKvo509& certificate, bool confirm)
{
    const QString caption = title.isEmpty() ? toQString("Загрузка сертификата") : title;
    TCString path;
    for (;;) {
        if (!openCertificateFileDlg(path, caption)) {
            return false;
        }
        TKvo509 read;
        // A read that reports success but leaves the object empty is treated as a failure too, so
        // an empty certificate never reaches the confirmation or the caller.
        if (!read.read(path) || read.empty()) {
            bxlShowErrorMessage(0, static_cast<int>(KVO_E_READ), false, "%s. Ошибка чтения сертификата!",
                                toSysText(caption).c_str());
            // path still names the file that failed, so the dialog comes back in its folder with
            // that name selected.
            continue;
        }
        if (!confirm || g_confirm(&read, true, toQString("Загрузка")) == 1) {
            certificate = read;
            return true;
        }
    }
}

// False means only that the user cancelled; a failed write is reported here and the dialog returns
// with the same file name, ready for another place or name.
bool writeCertificateDlg(TKvo509& certificate)
{
    TCString path;
    for (;;) {
        if (!saveCertificateFileDlg(path)) {
            return false;
        }
        if (certificate.write(path, false)) {
            return true;
        }
        bxlShowErrorMessage(0, static_cast<int>(KVO_E_READ), false,
                            "Ошибка записи сертификата в файл \"%s\"!", path.c_str());
    }
}

// Works as writeCertificateDlg does, with the plain request filter: withSigned is false, so the
// ".rq7" type is not offered.
bool writeRequestDlg(TKvo509Req& request)
{
    TCString path;
    for (;;) {
        if (!saveReqFileDlg(path, false)) {
            return false;
        }
        if (request.write(path, false)) {
            return true;
        }
        bxlShowErrorMessage(0, static_cast<int>(KVO_E_READ), false,
                            "Сохранение запроса на сертификат в файл \"%s\".\n %s!", path.c_str(),
                            BRTL_GetTextMessage(static_cast<int>(KVO_E_READ)));
    }
}
