// The container frames' dialogs: small modal forms with the program's captions and buttons.
#include "frame_prompts_impl.h"

#include "app/TCLogGrabber.h"
#include "app/TGetPasswordForm.h"
#include "app/TMakePasswordForm.h"
#include "app/TMessageViewForm.h"
#include "app/chain_view.h"
#include "app/object_views.h"
#include "app/startup_container.h"
#include "file_dialogs_impl.h"

#include <components/sys_text.h>

#include <baselib/journal.h>
#include <baselib/messages.h>
#include <baselib/password_policy.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/objects/TCXCertsChain.h>
#include <pkicore/objects/TKvo509.h>
#include <pkicore/objects/TKvo509Req.h>
#include <platform/secure_zero.h>

#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QVBoxLayout>

#include <cstring>

namespace frameprompt {

namespace {

QWidget* ownerWindow()
{
    QWidget* w = QApplication::activeWindow();
    return w != nullptr ? w : QApplication::activeModalWidget();
}

QString q(const char* text)
{
    return toQString(text);
}

// Copies the edit's text as system text into out (size bytes, cut to fit) and wipes the edit.
void takePassword(QLineEdit* edit, char* out, std::size_t size)
{
    TCString text = toSysText(edit->text());
    std::size_t n = std::strlen(text.c_str());
    if (n >= size) {
        n = size - 1;
    }
    std::memcpy(out, text.c_str(), n);
    out[n] = '\0';
    kvo::platform::secureZero(const_cast<char*>(text.c_str()), std::strlen(text.c_str()));
    edit->clear();
}

QLineEdit* passwordEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setEchoMode(QLineEdit::Password);
    int min = 0;
    int max = 0;
    getPassMinMax(min, max);
    edit->setMaxLength(max > 0 ? max : 31);
    return edit;
}

// OK and cancel buttons at the bottom right of the dialog.
QPushButton* addButtons(QDialog& dlg, QVBoxLayout* layout, const char* okText, const char* cancelText)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* ok = new QPushButton(q(okText), &dlg);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(q(cancelText), &dlg);
    cancel->setObjectName(QStringLiteral("Button2"));
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    return ok;
}

bool askPassword(char* out, std::size_t size, const char* title)
{
    return getPasswordDlg(out, size, q(title), nullptr) == 0;
}

// The container dialog: path, password and, when format is given, the format group.
bool promptContainer(const char* caption, TCString& path, char* password, std::size_t size, int* format,
                     bool save)
{
    QDialog dlg(ownerWindow());
    dlg.setWindowTitle(q(caption));
    auto* layout = new QVBoxLayout(&dlg);
    auto* form = new QFormLayout;
    auto* pathEdit = new QLineEdit(&dlg);
    pathEdit->setObjectName(QStringLiteral("Edit1"));
    pathEdit->setText(q(path.c_str()));
    form->addRow(q("Путь"), pathEdit);
    QLineEdit* pw = passwordEdit(&dlg, "PasswordEdit");
    if (save) {
        pw->setText(q(password));
    }
    form->addRow(q("Пароль "), pw);
    layout->addLayout(form);
    QRadioButton* pfx = nullptr;
    QRadioButton* nctx = nullptr;
    if (format != nullptr) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(q("Формат контейнера:"), &dlg));
        pfx = new QRadioButton(QStringLiteral("PFX"), &dlg);
        nctx = new QRadioButton(QStringLiteral("NCTX"), &dlg);
        pfx->setObjectName(QStringLiteral("rg1_pfx"));
        nctx->setObjectName(QStringLiteral("rg1_nctx"));
        (*format == 1 ? nctx : pfx)->setChecked(true);
        row->addWidget(pfx);
        row->addWidget(nctx);
        layout->addLayout(row);
    }
    QPushButton* ok = addButtons(dlg, layout, "&Выполнить", "&Отменить");
    const auto enable = [ok, pathEdit]() { ok->setEnabled(!pathEdit->text().trimmed().isEmpty()); };
    QObject::connect(pathEdit, &QLineEdit::textChanged, ok, enable);
    enable();
    // The chosen path: a file without a container extension gets the chosen format's.
    const auto resolved = [pathEdit, nctx]() {
        QString chosen = pathEdit->text().trimmed();
        const QString lower = chosen.toLower();
        if (nctx != nullptr && !lower.endsWith(QStringLiteral(".pfx")) &&
            !lower.endsWith(QStringLiteral(".nctx"))) {
            chosen += nctx->isChecked() ? QStringLiteral(".nctx") : QStringLiteral(".pfx");
        }
        return chosen;
    };
    QObject::disconnect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    QObject::connect(ok, &QPushButton::clicked, &dlg, [&dlg, pathEdit, resolved, save]() {
        const QString chosen = resolved();
        pathEdit->setText(chosen);
        // An existing container is replaced only when the user agrees.
        if (save && QFileInfo::exists(chosen) &&
            showMessage(TCString("Заменить существующий контейнер?"), mkInformation, mbYes | mbNo) != mrYes) {
            return;
        }
        dlg.accept();
    });
    pw->setFocus();
    const bool accepted = dlg.exec() == QDialog::Accepted;
    if (format != nullptr) {
        *format = nctx->isChecked() ? 1 : 0;
    }
    if (!accepted) {
        pw->clear();
        return false;
    }
    const QString chosen = pathEdit->text().trimmed();
    path = toSysText(chosen);
    takePassword(pw, password, size);
    return true;
}

} // namespace

int showMessage(const TCString& text, int kind, unsigned buttons)
{
    TMsgViewButtons set = 0;
    if ((buttons & mbYes) != 0) {
        set |= mvButton(mvbYes);
    }
    if ((buttons & mbNo) != 0) {
        set |= mvButton(mvbNo);
    }
    if ((buttons & mbOk) != 0 || set == 0) {
        set |= mvButton(mvbOK);
    }
    return showMessageView(q(text.c_str()), kind, set);
}

KvoStatus loadContainer(TCBaseUserKeysContext& ctx, char* password, std::size_t size)
{
    std::memset(password, 0, size);
    TCString path(commandLineContainerPath());
    if (!promptContainer("Загрузка контейнера ", path, password, size, nullptr, false)) {
        return KVO_E_CANCELLED;
    }
    KvoStatus st = ctx.load(path.c_str(), password);
    if (st == 0) {
        st = ctx.paswDecode(password, nullptr);
        while (st == KVO_E_DATA_PASSWORD) {
            showMessage(TCString("Пароль введен неверно!"), mkError, mbOk);
            if (!askPassword(password, size, "Пароль шифрования контейнера ")) {
                return KVO_E_CANCELLED;
            }
            st = ctx.paswDecode(password, nullptr);
        }
    }
    if (st >= 0xC0000000u) {
        bxlShowErrorMessage(0, static_cast<int>(st), false, "Загрузка контейнера %s. %s!", path.c_str(),
                            BRTL_GetTextMessage(static_cast<int>(st)));
    }
    return st;
}

bool makePassword(char* out, std::size_t size, const char* title)
{
    return makePasswordDlg(out, size, q(title), nullptr) == 0;
}

bool promptContainerSave(const char* caption, TCString& path, char* password, std::size_t size, int& format)
{
    return promptContainer(caption, path, password, size, &format, true);
}

bool openFile(TCString& path, const char* title, const char* filter, const char* ext)
{
    return filedlg::openFileDlg(path, title, filter, ext);
}

bool writeCertificate(TKvo509& cert)
{
    return filedlg::writeCertificateDlg(cert);
}

bool writeRequest(TKvo509Req& req)
{
    TCString path;
    while (filedlg::saveFileDlg(path, "Запись запроса",
                                "Файлы простых заявок на сертификат (*.p10)|*.p10|Все файлы|*.*", "p10")) {
        if (req.write(path, false)) {
            return true;
        }
        bxlShowErrorMessage(0, static_cast<int>(KVO_E_READ), false,
                            "Сохранение запроса на сертификат в файл \"%s\".\n %s!", path.c_str(),
                            BRTL_GetTextMessage(static_cast<int>(KVO_E_READ)));
    }
    return false;
}

int confirmObject(TKvo509Base* object, bool confirm, const char* actionText)
{
    return object != nullptr ? confirmObjectView(object, confirm, actionText) : mrCancel;
}

bool readCertificate(const char* title, TKvo509& out, bool confirm)
{
    return filedlg::readCertificateDlg(title, out, confirm);
}

bool chainView(TCXCertsChain& chain, bool confirming)
{
    return chainViewDlg(chain, confirming);
}

int logGrabView(const TCLogGrabber& grabber, int kind, const char* caption, const char* question)
{
    QDialog dlg(ownerWindow());
    dlg.setWindowTitle(q(caption != nullptr ? caption : "Результат операции"));
    auto* layout = new QVBoxLayout(&dlg);
    auto* text = new QTextBrowser(&dlg);
    QString html;
    for (int i = 0; i < grabber.count(); ++i) {
        const auto code = static_cast<std::uint32_t>(grabber.code(i));
        const QString line = q(grabber.text(i).c_str()).toHtmlEscaped();
        const char* colour =
            code >= 0xC0000000u ? "maroon" : (line.startsWith(q("Сервер")) ? "navy" : "black");
        html += QStringLiteral("<font color=\"") + QLatin1String(colour) + QStringLiteral("\">") + line +
                QStringLiteral("</font><br>");
    }
    text->setHtml(html);
    layout->addWidget(text);
    if (question != nullptr) {
        layout->addWidget(new QLabel(q(question), &dlg));
    }
    auto* row = new QHBoxLayout;
    row->addStretch();
    int result = mrCancel;
    if ((kind & 0x08) != 0) {
        auto* yes = new QPushButton(q("Да"), &dlg);
        QObject::connect(yes, &QPushButton::clicked, &dlg, [&dlg, &result]() {
            result = mrYes;
            dlg.accept();
        });
        row->addWidget(yes);
    }
    auto* no = new QPushButton((kind & 0x08) != 0 ? q("Нет") : QStringLiteral("Ok"), &dlg);
    no->setDefault((kind & 0x08) == 0);
    QObject::connect(no, &QPushButton::clicked, &dlg, &QDialog::reject);
    row->addWidget(no);
    layout->addLayout(row);
    dlg.exec();
    return result;
}

} // namespace frameprompt
