// The container open/save dialog.
#include "app/dialogs/TNctxLoadPaswordPrompt.h"

#include "app/dialogs/TCtrlAltKeys.h"
#include "app/dialogs/TMakePasswordForm.h"
#include "app/dialogs/TMessageViewForm.h"
#include "app/dialogs/TSelDevForm.h"
#include "app/dialogs/device_progress.h"
#include "app/dialogs/file_dialogs.h"
#include "app/dialogs/password_text.h"

#include <components/common/active_form.h>
#include <components/common/sys_text.h>
#include <components/edits/TCFlagsBox.h>
#include <components/edits/THistoryEdit.h>
#include <components/registry/TCRevFormStorage.h>
#include <components/registry/TRegistry.h>
#include <components/registry/TRegistryInfo.h>

#include <baselib/TCStringList.h>
#include <baselib/file_ops.h>
#include <baselib/password_policy.h>
#include <baselib/path_texts.h>
#include <baselib/process_helpers.h>
#include <pkiapi/kvo_device_api.h>
#include <pkiapi/kvo_devices.h>
#include <pkiapi/kvo_status.h>
#include <platform/secure_zero.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace {

const char* g_formats[2] = {".pfx", ".nctx"};
QString g_startupPath;
QPointer<TNctxLoadPaswordPrompt> g_current;

constexpr const char* kHistoryKey = "\\Software\\Velmar\\OpenNCTX";
constexpr const char* kPlacementKey = "Software\\Velmar\\Kvo509\\";
constexpr const char* kPlacementSection = "NctxLoadPaswordPrompt2";
// The value beside the placement that keeps the last path: the name the placement store gives the
// path field's text, so that a path it stored still comes back.
constexpr const char* kLastPathValue = "Edit1.currentText";
// Characters the path field is wide enough for, whatever its history holds.
constexpr int kPathFieldChars = 40;

// Where the last dialog accepted keeps its paths, and the path it was accepted with: kept there
// only once the caller has opened or written the container (keepContainerPath).
struct AcceptedPath
{
    TRegistryInfo history;
    int capacity = 0;
    QString placementKey;
    TCString path;
};
std::optional<AcceptedPath> g_accepted;

// The last path kept beside the placement under key; empty when none is.
QString readLastPath(const QString& key)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (key.isEmpty() || !reg.OpenKeyReadOnly(toSysText(QStringLiteral("\\") + key).c_str()) ||
        reg.GetDataType(kLastPathValue) != rdString) {
        return QString();
    }
    try {
        return toQString(reg.ReadString(kLastPathValue));
    } catch (const ERegistryException&) {
        return QString();
    }
}

void writeLastPath(const QString& key, const TCString& path)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!key.isEmpty() && reg.OpenKey(toSysText(QStringLiteral("\\") + key).c_str(), true)) {
        regWriteString(&reg, kLastPathValue, path.c_str());
    }
}

// The extension of a path's file name (from its last dot), lower case; empty without one.
QString lowerExt(const QString& path)
{
    const int slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const int dot = path.lastIndexOf(u'.');
    return dot > slash ? path.mid(dot).toLower() : QString();
}

QString replaceExt(const QString& path, const char* ext)
{
    const int slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const int dot = path.lastIndexOf(u'.');
    return (dot > slash ? path.left(dot) : path) + QString::fromLatin1(ext);
}

} // namespace

const char* containerFormatExt(int index)
{
    return g_formats[index == 0 ? 0 : 1];
}

void resetContainerFormats()
{
    g_formats[0] = ".pfx";
    g_formats[1] = ".nctx";
}

void setStartupContainerPath(const QString& path)
{
    g_startupPath = path;
}

const QString& startupContainerPath()
{
    return g_startupPath;
}

TNctxLoadPaswordPrompt::TNctxLoadPaswordPrompt(const QString& caption)
    : QDialog(activeOrMainForm()), Edit1(new THistoryEdit(this)), flbx1(new TCFlagsBox(this)),
      PasswordEdit(new QLineEdit(this)), lblPassword(new QLabel(toQString("Пароль "), this)),
      txt1(new QLabel(this)), rg1(new QGroupBox(toQString("Формат контейнера:"), this)),
      rbPfx(new QRadioButton(QStringLiteral("PFX"), rg1)),
      rbNctx(new QRadioButton(QStringLiteral("NCTX"), rg1)),
      Button1(new QPushButton(toQString("&Выполнить"), this)),
      Button2(new QPushButton(toQString("&Отменить"), this)),
      Button3(new QPushButton(QStringLiteral("..."), this)), Timer1(new QTimer(this)),
      frmst1(new TCRevFormStorage(this))
{
    g_accepted.reset();
    nameParts();
    setupEditors();
    buildFormatGroup();
    buildLayout();
    buildPlacementStore();

    // Creation: the device progress callbacks stay registered after the dialog.
    Kvo_SetDevPogress(devProgressShow, devProgressClose, nullptr);
    if (QWidget* active = activeOrMainForm(); active != nullptr && !active->objectName().isEmpty()) {
        frmst1->SetIniSection(active->objectName() + QStringLiteral("_prFrm"));
    }
    resetContainerFormats();
    setWindowTitle(caption);
    Timer1Timer();
    int max = 0;
    getPassMinMax(passMin_, max);

    connectEditors();
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, &TNctxLoadPaswordPrompt::Timer1Timer);
    Timer1->start();
    new TCtrlAltKeys(this, [this](int digit) { return handleCtrlAlt(digit); });
    pathChange();
}

// The names the dialog's parts are found by (tests, stored placement).
void TNctxLoadPaswordPrompt::nameParts()
{
    setObjectName(QStringLiteral("NctxLoadPaswordPrompt"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    flbx1->setObjectName(QStringLiteral("flbx1"));
    PasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    txt1->setObjectName(QStringLiteral("txt1"));
    rg1->setObjectName(QStringLiteral("rg1"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3->setObjectName(QStringLiteral("Button3"));
}

// The path with its history, the container types, the password in bold beside its keyboard
// layout.
void TNctxLoadPaswordPrompt::setupEditors()
{
    Edit1->SetMaxHistCount(20);
    // A path joins the history once a container opened or was written there (keepContainerPath),
    // not when the field is left: a mistyped path, or a password typed there, is kept nowhere.
    Edit1->SetAddOnExit(false);
    // The field keeps its width: a long path in the history must not widen the dialog past the
    // screen and its buttons out of reach.
    Edit1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Edit1->setMinimumContentsLength(kPathFieldChars);
    Edit1->setMinimumWidth(300);
    flbx1->SetListType(clsSingleSelection);
    flbx1->SetRowsVisible(10);
    setupPasswordEdit(PasswordEdit, KVO_PIN_BUFFER_SIZE);
    QFont bold = PasswordEdit->font();
    bold.setBold(true);
    PasswordEdit->setFont(bold);
    txt1->setText(QStringLiteral("EN"));
    txt1->setStyleSheet(QStringLiteral("QLabel { color: yellow; background: navy; padding: 1px 3px; }"));
}

// The container format: PFX or NCTX, PFX first.
void TNctxLoadPaswordPrompt::buildFormatGroup()
{
    rbPfx->setChecked(true);
    auto* formatGroup = new QButtonGroup(this);
    formatGroup->addButton(rbPfx, 0);
    formatGroup->addButton(rbNctx, 1);
    auto* rgLayout = new QHBoxLayout(rg1);
    rgLayout->addWidget(rbPfx);
    rgLayout->addWidget(rbNctx);
    rgLayout->addStretch();
    connect(formatGroup, &QButtonGroup::idClicked, this, &TNctxLoadPaswordPrompt::formatClick);
}

// The rows of path, type, password and format over the buttons; the dialog keeps its size.
void TNctxLoadPaswordPrompt::buildLayout()
{
    Button1->setDefault(true);
    Button1->setEnabled(false);
    Button3->setFixedWidth(28);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(toQString("Путь"), this), 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Button3, 0, 2);
    grid->addWidget(new QLabel(toQString("Тип"), this), 1, 0);
    grid->addWidget(flbx1, 1, 1, 1, 2);
    grid->addWidget(lblPassword, 2, 0);
    grid->addWidget(PasswordEdit, 2, 1);
    grid->addWidget(txt1, 2, 2);
    grid->addWidget(rg1, 3, 0, 1, 3);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    grid->addLayout(buttons, 4, 0, 1, 3);
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

// The stored placement (the last path is kept beside it by keepContainerPath).
void TNctxLoadPaswordPrompt::buildPlacementStore()
{
    frmst1->SetIniFileName(QString::fromLatin1(kPlacementKey));
    frmst1->SetIniSection(QString::fromLatin1(kPlacementSection));
}

// The path, password and type answer each change; the buttons their clicks.
void TNctxLoadPaswordPrompt::connectEditors()
{
    connect(Edit1, &QComboBox::editTextChanged, this, &TNctxLoadPaswordPrompt::pathChange);
    connect(PasswordEdit, &QLineEdit::textChanged, this, [this] {
        refusedPinPath_ = TCString();
        pathChange();
    });
    flbx1->OnListShow = [this](QObject*) { typeListShow(); };
    flbx1->OnListHide = [this](QObject*) { typeChanged(); };
    flbx1->OnItemChecked = [this](QObject*, QTreeWidgetItem*, unsigned) { typeChanged(); };
    connect(Button1, &QPushButton::clicked, this, &TNctxLoadPaswordPrompt::okClick);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, &TNctxLoadPaswordPrompt::browseClick);
    connect(Edit1->lineEdit(), &QLineEdit::editingFinished, this, &TNctxLoadPaswordPrompt::pathExit);
}

TNctxLoadPaswordPrompt::~TNctxLoadPaswordPrompt()
{
    wipePasswordEdit(PasswordEdit);
}

int TNctxLoadPaswordPrompt::formatIndex() const
{
    return rbNctx->isChecked() ? 1 : 0;
}

TCString TNctxLoadPaswordPrompt::pathText() const
{
    return toSysText(Edit1->currentText().trimmed());
}

void TNctxLoadPaswordPrompt::setPathText(const TCString& path)
{
    Edit1->setEditText(toQString(path));
}

bool TNctxLoadPaswordPrompt::passwordAdmitted() const
{
    if (lblPassword->isHidden()) {
        return true;
    }
    const qsizetype typed = PasswordEdit->text().trimmed().size();
    // On a device the field holds the token's PIN, which the token itself judges: the container
    // password policy is no measure of it, and a PIN of 4 characters must write as it opens.
    const TCString path = pathText();
    if (path.length() != 0 && !Kvo_IsFileContainer(path.c_str())) {
        return typed > 0;
    }
    return typed >= passMin_;
}

void TNctxLoadPaswordPrompt::pathChange()
{
    Edit1->setToolTip(Edit1->currentText());
    if (lblPassword->isHidden()) {
        Button1->setEnabled(true);
        return;
    }
    Button1->setEnabled(passwordAdmitted() && !Edit1->currentText().trimmed().isEmpty());
}

void TNctxLoadPaswordPrompt::Timer1Timer()
{
    txt1->setText(toQString(getKBLayoutNameSN()));
    // An open takes whatever password is typed: the container may have been written under another
    // policy, and a wrong one only fails the load. A container about to be written is held to the
    // policy, as a new password is when the container's password is changed.
    const bool pathGiven = !Edit1->currentText().trimmed().isEmpty();
    Button1->setEnabled(pathGiven && ((flags_ & kPromptSave) == 0 || passwordAdmitted()));
}

void TNctxLoadPaswordPrompt::pathExit()
{
    const TCString path = pathText();
    if (Kvo_IsFileContainer(path.c_str())) {
        deviceType_ = 0;
        selectFormat(lowerExt(toQString(path)) == QStringLiteral(".nctx") ? 1 : 0);
    } else {
        deviceType_ = static_cast<unsigned char>(path.c_str()[0]);
    }
    // The box is checked even when its value already reads as the type: with nothing checked it
    // reads 0 as well, and the file type's value is 0.
    const bool changed = flbx1->GetChecked() != static_cast<std::uint64_t>(deviceType_);
    updatingType_ = true;
    flbx1->SetChecked(static_cast<std::uint64_t>(deviceType_));
    updatingType_ = false;
    if (changed) {
        typeChanged();
    }
}

void TNctxLoadPaswordPrompt::typeListShow()
{
    deviceType_ = static_cast<int>(flbx1->GetChecked());
}

void TNctxLoadPaswordPrompt::typeChanged()
{
    if (updatingType_) {
        return;
    }
    const int checked = static_cast<int>(flbx1->GetChecked());
    if (checked != deviceType_) {
        setPathText(TCString());
    }
    if (checked != 0) {
        char text[3] = {static_cast<char>(checked), ':', '\0'};
        setPathText(TCString(text));
    }
}

void TNctxLoadPaswordPrompt::selectFormat(int index)
{
    // The button shown and the table's default extension always name the same format: the
    // extension "Выполнить" gives the path decides the format the container is written in.
    (index == 1 ? rbNctx : rbPfx)->setChecked(true);
    if (index == 1) {
        g_formats[0] = ".nctx";
        g_formats[1] = ".pfx";
    } else {
        g_formats[0] = ".pfx";
        g_formats[1] = ".nctx";
    }
}

void TNctxLoadPaswordPrompt::formatClick(int index)
{
    selectFormat(index);
    const TCString path = pathText();
    if (path.length() == 0 || !Kvo_IsFileContainer(path.c_str())) {
        return;
    }
    const QString text = toQString(path);
    if (lowerExt(text) != QString::fromLatin1(g_formats[0])) {
        setPathText(toSysText(replaceExt(text, g_formats[0])));
    }
}

void TNctxLoadPaswordPrompt::browseClick()
{
    const int type = static_cast<int>(flbx1->GetChecked());
    if (type != 0) {
        const char symbol[2] = {static_cast<char>(type), '\0'};
        TCStringList devices;
        Kvo_GetDevicesList(symbol, devices);
        TCString line;
        if (selectDeviceDlg(devices, line)) {
            setPathText(line);
        }
    } else {
        QFileDialog dlgEx1(
            this, windowTitle(), QFileInfo(Edit1->currentText()).path(),
            toQString("Файловые контейнеры(*.pfx);;Файловые контейнеры(*.nctx);;Все файлы(*)"));
        if ((flags_ & kPromptSave) != 0) {
            // A container about to be written may be new: any name goes, and "Выполнить" asks
            // about replacing an existing one.
            dlgEx1.setAcceptMode(QFileDialog::AcceptSave);
            dlgEx1.setFileMode(QFileDialog::AnyFile);
            dlgEx1.setOption(QFileDialog::DontConfirmOverwrite);
        } else {
            dlgEx1.setFileMode(QFileDialog::ExistingFile);
        }
        dlgEx1.setDefaultSuffix(QStringLiteral("pfx"));
        dlgEx1.setOption(QFileDialog::DontUseNativeDialog);
        if (dlgEx1.exec() == QDialog::Accepted && !dlgEx1.selectedFiles().isEmpty()) {
            // Whole, as picked: a name the code page cannot hold is refused on OK, not mangled here.
            Edit1->setEditText(dlgEx1.selectedFiles().first());
        }
    }
    pathChange();
}

bool TNctxLoadPaswordPrompt::overwriteCheck(const TCString& path)
{
    if ((flags_ & kPromptSave) == 0) {
        return true;
    }
    bool exists = false;
    if (Kvo_IsFileContainer(path.c_str())) {
        exists = fileExists(path.c_str());
    } else if (refusedPinPath_.length() > 0 && std::strcmp(refusedPinPath_.c_str(), path.c_str()) == 0) {
        // The device refused this PIN: another try could block the token.
        exists = true;
    } else {
        char pin[KVO_PIN_BUFFER_SIZE] = {};
        QString text = PasswordEdit->text();
        copyPasswordText(text, pin, sizeof pin);
        wipeText(text);
        const KvoStatus st = Kvo_FileExistsEx(path.c_str(), kContainerObjectNumber, pin, mediaId_);
        kvo::platform::secureZero(pin, sizeof pin);
        if (st == KVO_E_BUFFER_TOO_SMALL) {
            // The medium's identifier does not fit the request: another medium must be chosen.
            showMessageView(
                toQString("Идентификатор носителя длиннее 19 символов. Выберите другой носитель!"), mvkError,
                mvButton(mvbOK));
            return false;
        }
        exists = st != KVO_E_KEY_MISSING;
        if (st != 0 && st != KVO_E_KEY_MISSING) {
            refusedPinPath_ = path;
        }
    }
    if (!exists) {
        return true;
    }
    return showMessageView(toQString("Заменить существующий контейнер?"), mvkInformation,
                           mvButton(mvbYes) | mvButton(mvbNo)) == mrYes;
}

void TNctxLoadPaswordPrompt::okClick()
{
    if ((flags_ & kPromptSave) != 0 && !passwordAdmitted()) {
        return;
    }
    QString text = Edit1->currentText().trimmed();
    // Refused before anything is written back: the path stays as the user gave it, and its mangled
    // form can neither be confirmed by a second OK nor reach the history.
    if (!sysPathAccepted(text, "Путь к контейнеру")) {
        return;
    }
    TCString path = toSysText(text);
    if (Kvo_IsFileContainer(path.c_str()) && path.length() > 0) {
        const QString ext = lowerExt(text);
        if (ext != QString::fromLatin1(g_formats[0]) && ext != QString::fromLatin1(g_formats[1])) {
            text = replaceExt(text, g_formats[0]);
            path = toSysText(text);
        }
        // A file is written in the format its extension names: the format marked follows it even
        // when the path field was not left before "Выполнить".
        selectFormat(lowerExt(text) == QStringLiteral(".nctx") ? 1 : 0);
    }
    setPathText(path);
    if (static_cast<int>(path.length()) > kMaxContainerPath) {
        showMessageView(toQString("Путь к контейнеру длиннее 259 символов!"), mvkError, mvButton(mvbOK));
        return;
    }
    if (!lblPassword->isHidden() && !isSysPasswordText(PasswordEdit->text())) {
        showPasswordCharsRefused();
        return;
    }
    if (Kvo_IsFileContainer(path.c_str()) || path.length() > 2) {
        if (!overwriteCheck(path)) {
            return;
        }
    } else {
        TCStringList devices;
        const int n = Kvo_GetDevicesList(path.c_str(), devices);
        TCString line;
        if (n <= 0) {
            showMessageView(toQString("Нет ни одного подключенного носителя выбранного типа!"), mvkError,
                            mvButton(mvbOK));
            return;
        }
        if (n == 1) {
            line = *devices.at(0);
        } else if (!selectDeviceDlg(devices, line)) {
            return;
        }
        path = line;
        setPathText(path);
        if (!overwriteCheck(path)) {
            return;
        }
    }
    chosenPath_ = path;
    if (Edit1->SaveHistory()) {
        g_accepted = AcceptedPath{Edit1->RegInfo(), Edit1->MaxHistCount(), frmst1->StorageKey(), path};
    }
    accept();
}

bool TNctxLoadPaswordPrompt::handleCtrlAlt(int digit)
{
    int min = 0;
    int max = 0;
    switch (digit) {
    case 1:
        PasswordEdit->setText(toQString(getPassMinMax(min, max)));
        return true;
    case 2: {
        Edit1->Load();
        const QStringList& h = Edit1->History();
        const QString current = Edit1->currentText().trimmed();
        if (h.size() >= 2 && (current == h[0] || current == h[1])) {
            Edit1->setEditText(current == h[0] ? h[1] : h[0]);
        }
        return true;
    }
    case 3:
        PasswordEdit->setText(toQString(kDeveloperTestPassword));
        return true;
    default:
        return false;
    }
}

void TNctxLoadPaswordPrompt::showPasswordRow(bool on)
{
    lblPassword->setVisible(on);
    PasswordEdit->setVisible(on);
    txt1->setVisible(on);
    adjustSize();
}

void TNctxLoadPaswordPrompt::showFormatGroup(bool on)
{
    rg1->setVisible(on);
    adjustSize();
}

void TNctxLoadPaswordPrompt::done(int result)
{
    // Any close keeps the placement; the path goes to the history and is kept as the last one only
    // once it opened (keepContainerPath).
    frmst1->store();
    QDialog::done(result);
}

bool TNctxLoadPaswordPrompt::run(TCString& pathOut, char* password, std::size_t passwordSize, unsigned* flags,
                                 const char* historyName, char* mediaIdBuffer, int* formatIndex)
{
    historyName_ = TCString(historyName != nullptr ? historyName : "");
    flags_ = flags != nullptr ? *flags : 0;
    if (password == nullptr || passwordSize == 0) {
        flags_ |= kPromptNoPassword;
    } else {
        setupPasswordEdit(PasswordEdit, passwordSize);
        if ((flags_ & kPromptSave) != 0) {
            PasswordEdit->setText(toQString(password));
        }
    }
    mediaId_ = mediaIdBuffer;
    showPasswordRow((flags_ & kPromptNoPassword) == 0);
    if ((flags_ & kPromptNoPassword) != 0) {
        Button1->setEnabled(true);
    }

    QString name =
        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + toQString(historyName_);
    if ((flags_ & kPromptNoPassword) != 0) {
        name += QStringLiteral("_NP");
    }
    if ((flags_ & kPromptSave) != 0) {
        name += QStringLiteral("_Sv");
    }
    frmst1->SetIniSection(frmst1->GetIniSection() + QStringLiteral("\\") + name);
    Edit1->RegInfo().SetKey(TCString(kHistoryKey));
    Edit1->RegInfo().SetValueName(toSysText(name + QStringLiteral("_CtxPathHistory")));
    Edit1->SetSaveHistory(true);
    Edit1->Load();
    if ((flags_ & (kPromptSave | kPromptKeepPlace)) == 0) {
        frmst1->restore();
        if (const QString last = readLastPath(frmst1->StorageKey()); !last.isEmpty()) {
            Edit1->setEditText(last);
        }
    }

    TCStringList types;
    Kvo_GetSupportedDevices(types, true);
    for (int i = 0; i < types.count(); ++i) {
        const TCString* t = types.at(i);
        flbx1->AddItem(t->c_str(),
                       static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(t->objectPtr())));
    }
    pathExit();
    deviceType_ = Kvo_GetContainerType(pathText().c_str());

    if (formatIndex != nullptr) {
        (*formatIndex == 1 ? rbNctx : rbPfx)->setChecked(true);
        formatClick(*formatIndex == 1 ? 1 : 0);
    } else {
        showFormatGroup(false);
    }
    if (!g_startupPath.isEmpty()) {
        Edit1->setEditText(g_startupPath);
        g_startupPath.clear();
        pathChange();
        // The path came with the start: the password is what remains to be typed.
        if ((flags_ & kPromptNoPassword) == 0) {
            PasswordEdit->setFocus();
        }
    }

    g_current = this;
    const bool ok = exec() == QDialog::Accepted;
    g_current.clear();
    if (ok) {
        pathOut = chosenPath_;
        if ((flags_ & kPromptNoPassword) == 0) {
            QString text = PasswordEdit->text();
            copyPasswordText(text, password, passwordSize);
            wipeText(text);
        }
    }
    if (formatIndex != nullptr) {
        *formatIndex = this->formatIndex();
    }
    return ok;
}

void keepContainerPath()
{
    if (!g_accepted) {
        return;
    }
    const AcceptedPath accepted = std::move(*g_accepted);
    g_accepted.reset();
    // The history edit's own rules: the path on top, an equal entry moved there, the capacity kept.
    THistoryEdit history;
    history.SetAddOnExit(false);
    history.SetMaxHistCount(accepted.capacity);
    history.RegInfo() = accepted.history;
    history.SetSaveHistory(true);
    history.Load();
    history.AddHistoryStr(accepted.path);
    writeLastPath(accepted.placementKey, accepted.path);
}

bool containerPromptDlg(const QString& caption, TCString& pathOut, char* password, std::size_t passwordSize,
                        unsigned* flags, const char* historyName, char* mediaIdBuffer, int* formatIndex)
{
    TNctxLoadPaswordPrompt dialog(caption);
    return dialog.run(pathOut, password, passwordSize, flags, historyName, mediaIdBuffer, formatIndex);
}
