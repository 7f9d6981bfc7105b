// The chain view's file and certificate dialogs.
#include "file_dialogs_impl.h"

#include "app/TKeyViewFormEx.h"
#include "app/object_views.h"

#include <baselib/journal.h>
#include <components/dialog_filters.h>
#include <components/sys_text.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/TKvo509.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>

namespace filedlg {

namespace {

// Shows the dialog once over the active window. path gives the starting file and receives the
// choice; it is written only after acceptance, so a cancelled dialog leaves it unchanged.
bool runFileDialog(TCString& path, const char* title, const char* filter, const char* defaultExt, bool save)
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(toQString(title));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(toNameFilters(toQString(filter)));
    dialog.setDefaultSuffix(toQString(defaultExt));
    // An empty path is not passed on, which leaves the starting folder to Qt.
    if (!path.isEmpty()) {
        dialog.selectFile(toQString(path));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    path = toSysText(dialog.selectedFiles().first());
    return true;
}

} // namespace

bool openFileDlg(TCString& path, const char* title, const char* filter, const char* defaultExt)
{
    return runFileDialog(path, title, filter, defaultExt, false);
}

bool saveFileDlg(TCString& path, const char* title, const char* filter, const char* defaultExt)
{
    return runFileDialog(path, title, filter, defaultExt, true);
}

// Repeats until a certificate is accepted or the file dialog is cancelled. The reading goes into a
// local object, so the caller's certificate keeps its old value through failed reads, declined
// confirmations and a cancel.
bool readCertificateDlg(const char* title, TKvo509& certificate, bool confirm)
{
    const char* caption = title != nullptr ? title : "Загрузка сертификата";
    // Declared outside the loop so that each new try opens at the file chosen before.
    TCString path;
    for (;;) {
        if (!openFileDlg(path, caption,
                         "Файлы сертификатов (*.crt)|*.crt|Файлы сертификатов (*.cer)|*.cer|Все файлы|*.*",
                         "crt")) {
            return false;
        }
        TKvo509 read;
        if (!read.read(path)) {
            bxlShowErrorMessage(0, static_cast<int>(KVO_E_READ), false, "%s. Ошибка чтения сертификата!",
                                caption);
            continue;
        }
        // With confirm false the object view is skipped and the first certificate that reads is
        // taken. Otherwise only mrOk accepts it; another answer falls through to the next turn of
        // the loop.
        if (!confirm || confirmObjectView(&read, true, "Загрузка") == mrOk) {
            certificate = read;
            return true;
        }
    }
}

// The loop ends by a successful write or a cancel, so false always means that the user gave up.
// After a failed write the dialog offers the same path again.
bool writeCertificateDlg(TKvo509& certificate)
{
    TCString path;
    for (;;) {
        if (!saveFileDlg(path, "Запись сертификата", "Файлы сертификатов (*.crt)|*.crt|Все файлы|*.*",
                         "crt")) {
            return false;
        }
        if (certificate.write(path, false)) {
            return true;
        }
        bxlShowErrorMessage(0, static_cast<int>(KVO_E_READ), false,
                            "Ошибка записи сертификата в файл \"%s\"!", path.c_str());
    }
}

} // namespace filedlg
