// The main window's container frame: planned key change, key change and key-agreement keys,
// registration-service exchange or request files, request status and certificate blocking.
#include "app/frames/TViewPrivatesFrameEx.h"

#include "app/dialogs/TLogGrabViewForm.h"
#include "app/dialogs/TMessageViewForm.h"
#include "app/dialogs/TSelectVSFForm.h"
#include "app/dialogs/file_dialogs.h"
#include "app/frames/TCtxListsViewFrame.h"
#include "app/objectviews/chain_view.h"
#include "app/ra/TKvoCaConfig.h"
#include "app/ra/TKvoCspHTTPClient.h"
#include "app/ra/ca_facility_texts.h"
#include "app/requests/TCRequestParamMaker.h"
#include "app/shell/TCLogGrabber.h"
#include "app/shell/viewer_entry.h"

#include <components/common/TResImageList.h>
#include <components/common/actions.h>
#include <components/common/strip_pictures.h>
#include <components/common/sys_text.h>

#include <baselib/TCString.h>
#include <baselib/journal.h>
#include <baselib/messages.h>
#include <baselib/module_paths.h>
#include <baselib/status_codes.h>
#include <pkiapi/TCIniFile.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/TKvoUpdateBracket.h>
#include <pkiapi/TVmNDefKeysChkInfo.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TKvoP12Template.h>
#include <pkicore/objects/profiles/TCXProfileDescriptor.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <platform/file_saves.h>
#include <platform/secure_zero.h>

#include <QtCore/QFile>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kClassCertificate = 2;
constexpr int kClassRequest = 3;
// Compared with what getRequestClass returns. Kvo_GetX509Object takes a numbering of its own, in
// which 2 stands for the signing key's request and 8 for the key-agreement key's, so equal numbers
// in the two sets must not be mixed.
constexpr int kClassSignedRequest = 8;
constexpr long kStatusValid = 0x2002;
constexpr int kChangeLookAheadDays = 14;
// Room of the configuration's service address, with its terminator.
constexpr unsigned kRaAddressRoom = 223;
// Both the length of the DER buffers and the size passed in with them; the size variable then
// holds the real length, which is what gets written to a file.
constexpr unsigned kMaxObjectSize = 16384;
constexpr int kLockReason = 6;
// The key-agreement key's signed request, as the context hands it out.
constexpr int kKindEncodeRequest = 8;
// Message-box flags: error, question with yes and no, information.
constexpr unsigned kMbError = 0x10;
constexpr unsigned kMbQuestionYesNo = 0x24;
constexpr unsigned kMbInformation = 0x40;
constexpr int kIdYes = 6;
// Result-view kinds of the commands.
constexpr int kViewPlain = 0x01;
constexpr int kViewQuestion = 0x0A;
constexpr int kViewChange = 0x10;
// Request flags of the maker: sign the new requests with the current key.
constexpr unsigned kSignOwnRequest = 0x10;

// One path shared by all frames of the process. The static lives inside the function, so it is
// constructed at the first call and does not depend on the initialisation order of other globals.
TCString& iniOverride()
{
    static TCString path;
    return path;
}

// The kind bits of the sending operations for key kinds.
unsigned pendingBits(unsigned kinds)
{
    unsigned bits = 0;
    if ((kinds & kvoRfSign) != 0) {
        bits |= kPendingSignRequest;
    }
    if ((kinds & kvoRfKeyAgreement) != 0) {
        bits |= kPendingKARequest;
    }
    return bits;
}

// Puts entry into menu in place of other (when other is there); nothing when entry is there.
void swapEntry(QMenu* menu, QAction* entry, QAction* other)
{
    if (menu == nullptr || menu->actions().contains(entry)) {
        return;
    }
    // When neither entry is in the menu nothing is inserted, as there is no place to take over.
    // The insertion comes before the removal because other marks the position.
    if (menu->actions().contains(other)) {
        menu->insertAction(other, entry);
        menu->removeAction(other);
    }
}

// A password buffer of the maker's size on the stack, wiped when it goes.
struct MakerPassword
{
    char text[kMakerPasswordSize] = {};
    ~MakerPassword() { kvo::platform::secureZero(text, sizeof text); }
};

} // namespace

// A non-empty override wins; otherwise the path is the module's own with the extension .ini. It is
// worked out anew at each call, so an override set later counts from the next loadRaAddress on.
TCString TViewPrivatesFrameEx::programIniFile()
{
    if (!iniOverride().isEmpty()) {
        return iniOverride();
    }
    return getModulePathExtFileName(".ini", nullptr);
}

// Null or an empty text takes the override away and brings back the module's own .ini. Frames that
// already exist keep the address they have read until loadRaAddress and updateRaClient run again.
void TViewPrivatesFrameEx::setProgramIniFile(const char* path)
{
    iniOverride() = path != nullptr ? path : "";
}

// The order matters: the actions must exist before the tool bar and the menus take them in, and
// loadRaAddress must have stored the address before updateRaClient decides from it whether there
// is a client.
TViewPrivatesFrameEx::TViewPrivatesFrameEx(QWidget* owner) : TViewPrivatesFrame(owner)
{
    buildServiceActions();
    buildServiceToolBar();
    buildServiceMenus();

    loadRaAddress();
    updateRaClient();
    actCheckStatus->setVisible(false);
    actChgKeys->setVisible(false);
    actLockCert->setVisible(false);
    registerFacilityTexts();
    refreshActions();
}

// The registration-service and key-change commands; the inherited ones get the service's
// pictures and hints.
void TViewPrivatesFrameEx::buildServiceActions()
{
    actImportCertHTTP = newAction(this, "actImportCertHTTP", "C использованием службы регистрации");
    actSendSelReq = newAction(this, "actSendSelReq", "Отправить на регистрацию");
    actCheckStatus = newAction(this, "actCheckStatus", "Статус запроса");
    actChgKeys = newAction(this, "actChgKeys", "Сменить ключи");
    actAddEncodeKey = newAction(this, "actAddEncodeKey", "Добавить ключи связи");
    actLockCert = newAction(this, "actLockCert", "Блокировать");
    actCheckStatus->setIcon(rsmglst2->Icon(strips::RootCaMainToolBar::kRequestStatus));
    actChgKeys->setIcon(rsmglst2->Icon(strips::RootCaMainToolBar::kChangeKeys));
    actLockCert->setIcon(rsmglst2->Icon(strips::RootCaMainToolBar::kBlock));
    actExportX509->setIcon(rsmglst2->Icon(strips::RootCaMainToolBar::kSaveCertificate));
    actImportSelfCertificate->setText(toQString("Получить сертификат"));
    setActionHint(actImportSelfCertificate,
                  "Получить сертификат|"
                  "Зарегистрировать сертификат, соответствующий запросу, хранящемуся в контейнере.");
    setActionHint(actAddCert, "Зарегистрировать сертификат(ы)|"
                              "Записать сертификат открытых  ключей или цепочку сертификатов из файла в "
                              "текущий контейнер\r\n");

    connect(actImportCertHTTP, &QAction::triggered, this, &TViewPrivatesFrameEx::actImportCertHTTPExecute);
    connect(actSendSelReq, &QAction::triggered, this, &TViewPrivatesFrameEx::actSendSelReqExecute);
    connect(actCheckStatus, &QAction::triggered, this, &TViewPrivatesFrameEx::actCheckStatusExecute);
    connect(actChgKeys, &QAction::triggered, this, &TViewPrivatesFrameEx::actChgKeysExecute);
    connect(actAddEncodeKey, &QAction::triggered, this, &TViewPrivatesFrameEx::actAddEncodeKeyExecute);
    connect(actLockCert, &QAction::triggered, this, &TViewPrivatesFrameEx::actLockCertExecute);
}

// The tool bar: captions beside the pictures; the inherited print and delete buttons give way to
// buttons of their actions after the new ones.
void TViewPrivatesFrameEx::buildServiceToolBar()
{
    tlb1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tlb1->setIconSize(QSize(16, 16)); // the size the pictures are drawn in
    tlb1->setFixedHeight(46);
    btnExportX509->setText(toQString("Передать запрос"));
    btnPrint->setVisible(false);
    // The hidden button is also cut off from its action's change signal, so that later changes of
    // the action no longer reach it. The visible button for the same action is btnPrintAction, and
    // actDelete is treated likewise below.
    disconnect(PrintAction, &QAction::changed, btnPrint, nullptr);
    btnDelete->setVisible(false);
    disconnect(actDelete, &QAction::changed, btnDelete, nullptr);
    btnImportCert = addToolButton(actImportSelfCertificate, "btnImportCert", false);
    btnImportCert->setText(toQString("Получить сертификат"));
    btnImportCert->setIcon(rsmglst2->Icon(strips::RootCaMainToolBar::kFetchCertificate));
    btnImportCert->setVisible(false);
    btnCheckStatus = addToolButton(actCheckStatus, "btnCheckStatus", true);
    btn3 = tlb1->addSeparator();
    btnChgKeys = addToolButton(actChgKeys, "btnChgKeys", true);
    btnLockCert = addToolButton(actLockCert, "btnLockCert", true);
    btn5 = tlb1->addSeparator();
    btnPrintAction = addToolButton(PrintAction, "btnPrintAction", true);
    btn6 = tlb1->addSeparator();
    btnDeleteAction = addToolButton(actDelete, "btnDeleteAction", true);
    ToolButton1 = tlb1->addSeparator();
    // The buttons are as wide as their caption and picture: fixed wide buttons pushed the last
    // ones behind the tool bar's extension arrow on a window of full width.
    for (QAction* button : tlb1->actions()) {
        // Separators are actions of the tool bar too but have no QToolButton, so buttonOf gives
        // null for them and they keep their size.
        if (QToolButton* b = buttonOf(button); b != nullptr && !button->isSeparator()) {
            b->setMinimumHeight(36);
        }
    }
}

// The drop-down menus of the send and fetch buttons, the save menus, and the new items of the
// container and view menus.
void TViewPrivatesFrameEx::buildServiceMenus()
{
    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
    pm1->addAction(actSendSelReq);
    pm1->addAction(actExportX509);
    pm2 = new QMenu(this);
    pm2->setObjectName(QStringLiteral("pm2"));
    pm2->addAction(actImportCertHTTP);
    pm2->addAction(actImportSelfCertificate);
    importMenu_ = new QMenu(toQString("Получить сертификат"), this);
    importMenu_->setObjectName(QStringLiteral("importMenu"));
    importMenu_->addAction(actImportCertHTTP);
    importMenu_->addAction(actImportSelfCertificate);
    saveMenu_ = new QMenu(actExportX509->text(), this);
    saveMenu_->setObjectName(QStringLiteral("saveMenu"));
    saveMenu_->addAction(actSendSelReq);
    saveMenu_->addAction(actExportX509);
    treeSaveMenu_ = new QMenu(actExportX509->text(), this);
    treeSaveMenu_->setObjectName(QStringLiteral("treeSaveMenu"));
    treeSaveMenu_->addAction(actSendSelReq);
    treeSaveMenu_->addAction(actExportX509);
    // The insertion point is the item just ahead of actClose, so that item and actClose stay
    // together at the end. Each insertion goes directly before it, which keeps the order of the
    // calls: separator, change keys, add keys. The menu must hold at least one item ahead of
    // actClose.
    QAction* beforeClose = containerMenu->actions().at(containerMenu->actions().indexOf(actClose) - 1);
    containerMenu->insertSeparator(beforeClose);
    containerMenu->insertAction(beforeClose, actChgKeys);
    containerMenu->insertAction(beforeClose, actAddEncodeKey);
    N31 = newAction(this, "N31", "Стиль... ");
    connect(N31, &QAction::triggered, this, &TViewPrivatesFrameEx::N31Click);
    viewMenu->insertAction(actAbout, N31);
    viewMenu->insertSeparator(actAbout);
}

TViewPrivatesFrameEx::~TViewPrivatesFrameEx()
{
    // The client was created with this frame's context, so it is released first, while the base
    // part of the frame still exists.
    client_.reset();
}

// Only stores the address in the shared configuration; a missing entry leaves it empty. The client
// does not change until updateRaClient runs.
void TViewPrivatesFrameEx::loadRaAddress()
{
    char address[kRaAddressRoom] = {};
    TCIniFile ini(programIniFile().c_str(), "");
    ini.readString("httpRA", address, sizeof address, "");
    kvoCaConfig().setRegistrationAddress(address);
}

// Whether client_ exists is the switch for the whole frame: with it requests are sent to the
// service, without it they are saved as files. Call this after each change of the configured
// address, since nothing here watches it. An existing client is kept and only gets the new
// address, while an empty address drops it.
void TViewPrivatesFrameEx::updateRaClient()
{
    const char* address = kvoCaConfig().registrationAddress();
    if (address != nullptr && address[0] != '\0') {
        if (client_ == nullptr) {
            client_ = std::make_unique<TKvoCspHTTPClient>(context());
            // A root the service hands out is taken only after the user saw and accepted it.
            client_->setRootApproval(approveRootInChainView);
        }
        client_->setBaseUrl(address);
    } else {
        client_.reset();
    }
    refreshActions();
}

KvoStatus TViewPrivatesFrameEx::openContainer()
{
    const KvoStatus st = TViewPrivatesFrame::openContainer();
    if (bxl::isFailure(st)) {
        return st;
    }
    // The flag belongs to the open container: cleared here, it makes the first key change in a
    // file container ask for a new password again.
    keyChangeStarted_ = false;
    // The status of the check becomes the result of opening, so a failed check, or a change that
    // fails or is cancelled before any key was made, is returned as a failure although the
    // container itself did open. Declining the question gives 0.
    return plannedCheckFlag() ? plannedKeyChangeCheck(false) : 0;
}

void TViewPrivatesFrameEx::attachListsFrame(TCtxListsViewFrame* frame)
{
    TViewPrivatesFrame::attachListsFrame(frame);
    // A null frame is still passed to the base class, but there are no menu items to bind then.
    if (frame == nullptr) {
        return;
    }
    frame->bindMenuItem(frame->statusMI, actCheckStatus);
    frame->bindMenuItem(frame->ChangeMI, actChgKeys);
    frame->bindMenuItem(frame->addEncodeMI, actAddEncodeKey);
    frame->bindMenuItem(frame->ActLockMI, actLockCert);
}

// Asks the context which default keys are due within the look-ahead period and offers to change
// them. The journal lines written during the check are caught by the grabber and form the body of
// the question. userInitiated only matters when nothing is due: the user who pressed the command
// gets an explanation and is taken to the active keys, while the check at opening stays silent.
KvoStatus TViewPrivatesFrameEx::plannedKeyChangeCheck(bool userInitiated)
{
    TCLogGrabber grabber;
    TVmNDefKeysChkInfo info;
    const KvoStatus st = context()->Kvo_NeedChangeDefaultKeys(kChangeLookAheadDays, &info);
    // Catching ends before the question is shown, so the dialog holds the lines of the check
    // alone; a change started from it collects its own in changeKeysByCheck.
    grabber.stop(false);
    if (bxl::isFailure(st)) {
        return st;
    }
    if (info.flags != 0) {
        if (logGrabViewDlg(grabber, kViewQuestion, "Анализ состояния сертификатов в загруженном контейнере.",
                           "Выполнить смену ключей сейчас?") == kIdYes) {
            return changeKeysByCheck(info);
        }
        return 0;
    }
    if (userInitiated && listsFrame() != nullptr) {
        msgBoxView(this,
                   "В текущем контейнере нет ключей, нуждающихся в плановой смене.\nДля досрочной смены "
                   "перейдите на вкладку \"Подробно\", и выберите в списке действущих личных ключей ключ, "
                   "который Вы планируете сменить досрочно.",
                   "Смена ключей", kMbInformation);
        listsFrame()->showNodeOnTreePage(listsFrame()->activeGroupNode());
        refreshActions();
    }
    return 0;
}

KvoStatus TViewPrivatesFrameEx::changeKeysByCheck(TVmNDefKeysChkInfo& info)
{
    TCLogGrabber grabber;
    unsigned done = 0;
    const KvoStatus st = changeKeysForInfo(info, &done);
    if (bxl::isFailure(st) && done == 0) {
        // Nothing was changed, so there is nothing to deliver or refresh. changeKey has already
        // shown the error, unless the user cancelled.
        return st;
    }
    // The keys changed before a later change was cancelled or failed are in the container file
    // already: their requests are delivered and the views show them, as after a whole change.
    deliverNewRequests(bxl::isFailure(st) ? done : kvoRfSign | kvoRfKeyAgreement);
    refreshViews();
    grabber.stop(false);
    logGrabViewDlg(grabber, kViewChange, nullptr, nullptr);
    // What was done stands, and the result said what was not: the container stays open.
    return bxl::isFailure(st) ? 0 : st;
}

// Changes the signing key first and the key-agreement key second, each through its own changeKey
// call, and stops at the first failure. done collects the kinds that were really changed, so the
// caller can tell a partial change from none; it may be null.
KvoStatus TViewPrivatesFrameEx::changeKeysForInfo(TVmNDefKeysChkInfo& info, unsigned* done)
{
    unsigned ignored = 0;
    unsigned& changed = done != nullptr ? *done : ignored;
    changed = 0;
    KvoStatus st = 0;
    if ((info.flags & kvoRfSign) != 0) {
        unsigned kinds = kvoRfSign;
        const char* word = "ключа ЭЦП";
        // Start keys are changed together under the signing certificate. With both flags set and
        // signStatus equal to KVO_W_START_KEYS, one call makes both kinds, and clearing the
        // key-agreement flag in the caller's info keeps the second block from making that key
        // again. With another signStatus there are two separate calls.
        if ((info.flags & kvoRfKeyAgreement) != 0 && info.signStatus == KVO_W_START_KEYS) {
            kinds = kvoRfSign | kvoRfKeyAgreement;
            word = "стартовых ключей";
            info.flags &= ~kvoRfKeyAgreement;
        }
        st = changeKey(context()->getSelfCrt(), kinds, word);
        if (bxl::isFailure(st)) {
            return st;
        }
        changed |= kinds;
    }
    if ((info.flags & kvoRfKeyAgreement) != 0) {
        TKvo509Base* current = context()->container()->findEncodeKeyX509Object(false, false);
        // The search may return an object of another class, and the cast is valid for a
        // certificate only. Anything else becomes null, which regenerateKeys answers with
        // KVO_E_KEY_MISSING.
        TKvo509* certificate = current != nullptr && current->getClass() == kClassCertificate
                                   ? static_cast<TKvo509*>(current)
                                   : nullptr;
        const char* word = "ключа связи";
        st = changeKey(certificate, kvoRfKeyAgreement, word);
        if (!bxl::isFailure(st)) {
            changed |= kvoRfKeyAgreement;
        } else if (st == KVO_E_CANCELLED && changed != 0) {
            // A failure was shown and journalled by changeKey; a cancellation is not, and the
            // result of the change done before it must say that this one was not made.
            csHLogFmtText(0, "Смена %s. %s", word, BRTL_GetTextMessage(static_cast<int>(st)));
        }
    }
    return st;
}

// Wraps regenerateKeys and reports its failures, so callers must not show them a second time. A
// cancellation is the user's own choice and passes without a message; the status is returned in
// both cases.
KvoStatus TViewPrivatesFrameEx::changeKey(TKvo509* certificate, unsigned kinds, const char* kindWord,
                                          TKvo509Csp* ctx)
{
    const KvoStatus st = regenerateKeys(certificate, kinds, ctx);
    if (bxl::isFailure(st) && st != KVO_E_CANCELLED) {
        BRTL_ShowErrorMessage(0, static_cast<int>(st), false, "Смена %s", kindWord);
    }
    return st;
}

// Makes new keys on the pattern of the given certificate and its profile. A null ctx means the
// frame's own context. The steps run in a fixed order, each only after the one before it
// succeeded: request extensions, missing crypto parameters, key generation, then the commit that
// saves the container.
KvoStatus TViewPrivatesFrameEx::regenerateKeys(TKvo509* certificate, unsigned kinds, TKvo509Csp* ctx)
{
    if (certificate == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    if (ctx == nullptr) {
        ctx = context();
    }
    TCXProfileDescriptor* profile = certificate->profile();
    if (profile == nullptr) {
        return KVO_E_BAD_PROFILE;
    }
    TCRequestParamMaker maker(profile, ctx);
    maker.setPattern(certificate);
    unsigned flags = rpfKeyChange;
    MakerPassword password;
    // The password is changed once per opened container and only for one kept in a file. If a
    // signing and a key-agreement change follow each other, the first asks and sets
    // keyChangeStarted_, and the second goes on under the password just chosen.
    const bool askPassword = !keyChangeStarted_ && ctx->container()->isFile();
    if (askPassword) {
        // The container changes from the password it is kept under now: the one it was opened,
        // saved or last changed with, as the container remembers it.
        flags |= rpfChangePassword;
        // Copies at most one byte less than the buffer holds. The buffer starts zeroed, so the
        // text stays terminated even when the remembered password is cut.
        const std::size_t n = strnlen(rememberedPassword(), sizeof password.text - 1);
        std::memcpy(password.text, rememberedPassword(), n);
    }
    KvoStatus st = maker.loadCryptoTemplate(profile);
    if (bxl::isFailure(st)) {
        return st;
    }
    // The new password, the keys and their requests are one change, saved once: when any of it or
    // its save fails, or the editor is cancelled, the container keeps the password it had (its
    // key, the remembered text, an open PFX's password), as its file does, and the next key
    // change asks for a new password again.
    TKvoUpdateBracket bracket(*ctx->container());
    st = maker.prepareRequestExtensions(flags, askPassword ? password.text : nullptr, nullptr);
    if (!bxl::isFailure(st) && ctx->container()->getDefSignPars() == nullptr) {
        // A container read from a PFX file holds keys but no default parameters: the new keys
        // then take the profile's parameters from its template.
        st = maker.initCtxCryptoPars(profile->number, *ctx->container());
    }
    if (!bxl::isFailure(st)) {
        // kSignOwnRequest is added to the kinds so that the requests are signed with the current
        // key, which is still in the container at this point.
        st = maker.generateKeys(ctx, kinds | kSignOwnRequest);
    }
    if (!bxl::isFailure(st)) {
        const KvoStatus saved = bracket.commit();
        // A failed save replaces the status, while a good one leaves the status of the key
        // generation, so a value that is not a failure but says more than 0 still reaches the
        // caller.
        st = bxl::isFailure(saved) ? saved : st;
    }
    if (bxl::isFailure(st)) {
        return st;
    }
    // Only a key change that was kept has changed the password.
    keyChangeStarted_ = true;
    if (askPassword) {
        // The password typed in the editor is now the one the container is kept under: the result
        // says so (never the password itself).
        csHLogFmtText(0, "Пароль контейнера сменен успешно");
    }
    return st;
}

// Expects the container to be saved already, as the requests are taken from it. The outcome of
// sending is not returned; callers show the journal lines their grabber has caught.
void TViewPrivatesFrameEx::deliverNewRequests(unsigned kinds)
{
    if (client_ != nullptr) {
        client_->sendContainerRequests(pendingBits(kinds));
    } else {
        saveNewRequests(kinds);
    }
}

void TViewPrivatesFrameEx::saveNewRequests(unsigned kinds)
{
    // If the user cancels the dialog for the signing key's request, or writing it fails, the
    // second file is not asked for. A missing signing request does not count as a failure, so the
    // key-agreement request still gets its turn.
    bool written = true;
    if ((kinds & kvoRfSign) != 0) {
        written = writeReqFile(2);
    }
    if ((kinds & kvoRfKeyAgreement) != 0 && written) {
        writeReqFile(8);
    }
}

// The first read only finds out whether the container holds a request of this kind; writeReqData
// reads it again for writing. When there is none the result is true, since nothing had to be
// saved. False means a cancelled dialog or a failed write.
bool TViewPrivatesFrameEx::writeReqFile(int kind)
{
    std::vector<unsigned char> der(kMaxObjectSize);
    unsigned size = kMaxObjectSize;
    if (bxl::isFailure(context()->Kvo_GetX509Object(der.data(), &size, kind))) {
        return true;
    }
    TCString path;
    return askReqFile(kind, path) && writeReqData(kind, path);
}

bool TViewPrivatesFrameEx::askReqFile(int kind, TCString& path)
{
    TCString title("Запись запроса на сертификат ключей ");
    path = TCString();
    TCBaseUserKeysContext* container = context()->container();
    if (container->isFile()) {
        title += kind == 2 ? " ЭЦП" : " связи";
        std::string base = container->fileName();
        const std::size_t slash = base.find_last_of('/');
        const std::size_t dot = base.find_last_of('.');
        // Only a dot after the last slash starts an extension. "/home/a.b/keys.pfx" becomes
        // "/home/a.b/keys.rq7", or "/home/a.b/keys_ka.rq7" for the key-agreement key; in
        // "/home/a.b/keys" the dot belongs to the folder, so nothing is cut and the ending is just
        // appended. A container that is not a file leaves the path empty.
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
            base.erase(dot);
        }
        base += kind == 2 ? ".rq7" : "_ka.rq7";
        path = base.c_str();
    }
    return saveSignedReqFileDlg(path, toQString(title));
}

// Reads the request from the container and writes it to path. A failed read and a failed write
// share one error message, shown here, so callers need not report again; a success only leaves a
// journal line.
bool TViewPrivatesFrameEx::writeReqData(int kind, const TCString& path)
{
    std::vector<unsigned char> der(kMaxObjectSize);
    unsigned size = kMaxObjectSize;
    KvoStatus st = context()->Kvo_GetX509Object(der.data(), &size, kind);
    const char* keyWord = kind == 2 ? "ЭЦП" : "связи";
    const TCString owner = context()->commonName();
    if (!bxl::isFailure(st)) {
        // Saved whole or not at all: a failed save leaves a file of that name as it was.
        if (kvo::platform::saveWholeFile(QFile::encodeName(toQString(path)).constData(), der.data(), size) !=
            0) {
            st = KVO_E_WRITE;
        }
    }
    if (bxl::isFailure(st)) {
        BRTL_ShowErrorMessage(0, static_cast<int>(st), false,
                              "Сохранение запроса на сертифкат ключа %s, владелец - \"%s\", в файл \"%s\"",
                              keyWord, owner.c_str(), path.c_str());
        return false;
    }
    csHLogFmtText(0, "Запрос на сертифкат ключа %s, владелец - \"%s\", сохранен в файл \"%s\"", keyWord,
                  owner.c_str(), path.c_str());
    return true;
}

QToolButton* TViewPrivatesFrameEx::buttonOf(QAction* button) const
{
    // Gives null for an action that is not on tlb1 and for one whose widget is not a QToolButton,
    // such as a separator. Callers have to check the result.
    return qobject_cast<QToolButton*>(tlb1->widgetForAction(button));
}

// The btn fields are actions of the tool bar, so pressing one is passed on by triggering target. A
// non-null menu adds an arrow part that opens it, and null removes the menu again.
void TViewPrivatesFrameEx::setButtonRoute(QAction* button, QAction* target, QMenu* menu)
{
    // Whatever the button ran before, it now runs target.
    disconnect(button, &QAction::triggered, nullptr, nullptr);
    connect(button, &QAction::triggered, target, &QAction::trigger);
    if (QToolButton* b = buttonOf(button)) {
        b->setMenu(menu);
        b->setPopupMode(menu != nullptr ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
    }
}

// Switches the fetch commands between two layouts: with a client, a submenu and a drop-down
// offering the service or a file; without one, the file command alone. Both hide when the
// container has no requests. It can run any number of times, because swapEntry does nothing once
// the wanted entry is in the menu.
void TViewPrivatesFrameEx::updateImportCommands()
{
    TKvo509Csp* ctx = context();
    const bool hasRequests = ctx != nullptr && !ctx->empty() && ctx->reqCount() > 0;
    btnImportCert->setVisible(hasRequests);
    if (client_ != nullptr) {
        swapEntry(containerMenu, importMenu_->menuAction(), actImportSelfCertificate);
        importMenu_->menuAction()->setVisible(hasRequests);
        setButtonRoute(btnImportCert, actImportCertHTTP, pm2);
        // In the submenu and the drop-down the entry stands beside the service command, so its
        // caption names the source only. The other branch restores the full caption, as the action
        // then stands alone in the container menu.
        actImportSelfCertificate->setText(toQString("Из файла..."));
        actSendSelReq->setVisible(hasRequests);
        actCheckStatus->setVisible(hasRequests);
    } else {
        swapEntry(containerMenu, actImportSelfCertificate, importMenu_->menuAction());
        setButtonRoute(btnImportCert, actImportSelfCertificate, nullptr);
        actSendSelReq->setVisible(false);
        actCheckStatus->setVisible(false);
        actImportSelfCertificate->setText(toQString("Получить сертификат"));
    }
    actImportSelfCertificate->setVisible(hasRequests);
    btnImportCert->setText(toQString("Получить сертификат"));
    btnImportCert->setIcon(rsmglst2->Icon(strips::RootCaMainToolBar::kFetchCertificate));
}

void TViewPrivatesFrameEx::setSaveMenu(QMenu* menu, bool plain)
{
    // Any menu other than containerMenu is taken for the tree's context menu, so each of the two
    // places has a submenu of its own.
    QMenu* sub = menu == containerMenu ? saveMenu_ : treeSaveMenu_;
    if (plain) {
        swapEntry(menu, actExportX509, sub->menuAction());
    } else {
        swapEntry(menu, sub->menuAction(), actExportX509);
        // Copies the caption the action has at this moment. updateSelection therefore has to call
        // this before it renames the action to the text for the drop-down.
        sub->menuAction()->setText(actExportX509->text());
    }
}

bool TViewPrivatesFrameEx::summaryPage() const
{
    // A missing lists frame counts as the summary page. Code that runs after summaryPage()
    // returned false may therefore use listsFrame() without a null check.
    return listsFrame() == nullptr || !listsFrame()->detailPage();
}

// Brings commands, captions, menus and button routes in line with the selected object and the
// container. The base class goes first and supplies the object; the general state of the container
// is set next, and the part that depends on the object can then override it. The object is
// returned unchanged and may be null.
TKvo509Base* TViewPrivatesFrameEx::updateSelection()
{
    TKvo509Base* object = TViewPrivatesFrame::updateSelection();
    updateImportCommands();
    TCBaseUserKeysContext* container = context() != nullptr ? context()->container() : nullptr;
    const bool loaded = container != nullptr && !container->empty();
    actAddEncodeKey->setVisible(loaded && !container->alreadyGenerated(kvoRfKeyAgreement, false));
    actAddEncodeKey->setEnabled(loaded);

    const bool activeKeys =
        loaded && (container->actSignKey() != nullptr || container->actEncodeKey() != nullptr);
    if (!activeKeys) {
        actChgKeys->setVisible(false);
    } else if (summaryPage()) {
        // A new signing key beside the active one means that a change is already under way, so the
        // summary page does not offer another.
        if (container->actSignKey() != nullptr && container->newSignKey() != nullptr) {
            actChgKeys->setVisible(false);
        } else {
            actChgKeys->setVisible(true);
            actChgKeys->setText(toQString("Сменить ключи"));
            setActionHint(actChgKeys, "Сменить ключи|"
                                      "Выполнить плановую смену одного или нескольких действующих личных "
                                      "ключей");
        }
    } else {
        listsFrame()->updateChangeKeyAction(actChgKeys);
    }
    // Must come after the block above, because currentLockableCertificate reads the visibility of
    // actChgKeys.
    actLockCert->setVisible(currentLockableCertificate() != nullptr);
    // Looking at the change command is enough for the separator: blocking is offered only while
    // that command is visible.
    btn5->setVisible(actChgKeys->isVisible());

    QMenu* treeMenu = listsFrame() != nullptr ? listsFrame()->pm1 : nullptr;
    // Without a selected object the save submenus are greyed, and the route of the export button
    // and the visibility of the status command stay as they were set before.
    if (object == nullptr) {
        saveMenu_->menuAction()->setEnabled(false);
        treeSaveMenu_->menuAction()->setEnabled(false);
        return object;
    }
    saveMenu_->menuAction()->setEnabled(true);
    treeSaveMenu_->menuAction()->setEnabled(true);
    const bool request = object->getClass() == kClassRequest;
    // Only an unregistered request can go to the service, and only with a client. Then the button
    // sends and offers the file in its drop-down; in all other cases it exports the object to a
    // file.
    const bool sendable = client_ != nullptr && request;
    setSaveMenu(containerMenu, !sendable);
    if (treeMenu != nullptr) {
        setSaveMenu(treeMenu, !sendable);
    }
    if (!sendable) {
        updateExportAction(object);
        setButtonRoute(btnExportX509, actExportX509, nullptr);
        // updateImportCommands shows this command whenever the container has requests. With an
        // object selected, the selection decides instead, so it is hidden again for a certificate.
        actCheckStatus->setVisible(false);
    } else {
        setButtonRoute(btnExportX509, actSendSelReq, pm1);
        btnExportX509->setToolTip(
            toQString("Сохранить отмеченный запрос в файл или отправить на регистрацию"));
        actExportX509->setText(toQString("Сохранить в файл"));
        setActionHint(actExportX509,
                      "Сохранить в файл|Сохранить отмеченный запрос в виде файла формата PKCS#10 ");
        actCheckStatus->setVisible(true);
    }
    btnExportX509->setText(toQString("Передать запрос"));
    actCheckStatusUpdate();
    actImportCertHTTPUpdate();
    return object;
}

TKvo509Req* TViewPrivatesFrameEx::currentRequest() const
{
    TKvo509Base* object = currentObject();
    return object != nullptr && object->getClass() == kClassRequest ? static_cast<TKvo509Req*>(object)
                                                                    : nullptr;
}

// Returns the selected certificate only if it can be blocked: a client exists, key change is
// offered, and it is a valid certificate that is not a start one. A result other than null thus
// also guarantees that client_ is set.
TKvo509* TViewPrivatesFrameEx::currentLockableCertificate() const
{
    if (client_ == nullptr || !actChgKeys->isVisible()) {
        return nullptr;
    }
    TKvo509Base* object = currentObject();
    if (object == nullptr || object->getClass() != kClassCertificate) {
        return nullptr;
    }
    auto* certificate = static_cast<TKvo509*>(object);
    return !certificate->isStart() && certificate->getStatus() == kStatusValid ? certificate : nullptr;
}

void TViewPrivatesFrameEx::actImportCertHTTPUpdate()
{
    actImportCertHTTP->setEnabled(context() != nullptr && !context()->empty() && context()->reqCount() > 0);
}

void TViewPrivatesFrameEx::actImportCertHTTPExecute()
{
    if (client_ == nullptr) {
        return;
    }
    TCLogGrabber grabber;
    // Results and errors of the import reach the user through the journal lines caught by the
    // grabber. The views are refreshed whatever the outcome, since some certificates may have
    // arrived before an error.
    client_->importIssuedCertificates(kImportQueryStatus);
    refreshViews();
    grabber.stop(false);
    logGrabViewDlg(grabber, kViewPlain, nullptr, nullptr);
}

void TViewPrivatesFrameEx::actSendSelReqExecute()
{
    TKvo509Req* request = currentRequest();
    if (client_ == nullptr || request == nullptr) {
        return;
    }
    TCLogGrabber grabber;
    client_->sendRequestByKeyId(request->getKeyID());
    grabber.stop(false);
    logGrabViewDlg(grabber, kViewPlain, nullptr, nullptr);
}

void TViewPrivatesFrameEx::actCheckStatusUpdate()
{
    const bool request = currentRequest() != nullptr;
    actCheckStatus->setEnabled(request);
    actSendSelReq->setEnabled(request);
}

void TViewPrivatesFrameEx::actCheckStatusExecute()
{
    TKvo509Req* request = currentRequest();
    if (client_ == nullptr || request == nullptr) {
        return;
    }
    const TCString id = request->getKeyIDStr();
    const int objClass = context()->container()->getRequestClass(id.c_str());
    // A negative class means that the container does not know a request with this identifier, and
    // the command ends without a message.
    if (objClass < 0) {
        return;
    }
    const TCString owner = request->commonName();
    const TCString kind = request->getKindDescirption(false);
    std::uint32_t objectStatus = 0;
    TCString text;
    TCLogGrabber grabber;
    // The service is asked about a signed request (8) or a plain one (3); any other class the
    // container reports is asked about as plain.
    const KvoStatus st =
        client_->queryObjectStatus(objClass == kClassSignedRequest ? kClassSignedRequest : kClassRequest,
                                   id.c_str(), &objectStatus, &text);
    grabber.stop(false);
    if (bxl::isFailure(st)) {
        // What failed, as the exchange journalled it (the server, the cause), under the request.
        TCString failed;
        for (int i = 0; i < grabber.count(); ++i) {
            // Only lines whose code is a failure are taken, each on a line of its own, so progress
            // lines stay out of the error message.
            if (bxl::isFailure(static_cast<std::uint32_t>(grabber.code(i)))) {
                failed.cat_printf("\n%s", grabber.text(i).c_str());
            }
        }
        BRTL_ShowErrorMessage(0, static_cast<int>(st), false,
                              "Получение статуса запроса на сертификат ключа %s, владедец: \"%s\", id:%s%s",
                              kind.c_str(), owner.c_str(), id.c_str(), failed.c_str());
        return;
    }
    const TCFString message("Владелец:%s, ID:%s, тип: ключ %s, статус: \"%s\"\n", owner.c_str(), id.c_str(),
                            kind.c_str(), text.c_str());
    msgBoxView(this, message.c_str(), "Статус запроса", kMbInformation);
}

// On the summary page this starts the planned check for all default keys. On the detail page it
// changes the selected active key ahead of time, without asking whether it is due.
void TViewPrivatesFrameEx::actChgKeysExecute()
{
    if (context() == nullptr || context()->empty()) {
        return;
    }
    if (summaryPage()) {
        plannedKeyChangeCheck(true);
        return;
    }
    TKvo509Base* object = currentObject();
    if (!listsFrame()->activeKeySelected() || object == nullptr || object->getClass() != kClassCertificate) {
        return;
    }
    auto* certificate = static_cast<TKvo509*>(object);
    // Start certificates go through the planned check, because only that path can change both
    // start keys in one step.
    if (certificate->isStart()) {
        plannedKeyChangeCheck(false);
        return;
    }
    const unsigned kinds = certificate->getFlags() & (kvoRfSign | kvoRfKeyAgreement);
    // Refuses a second change while the container already holds a request for these kinds.
    if (context()->container()->alreadyGenerated(kinds, true)) {
        const TCFString text("Запрос на сертификат ключа %s уже присутствует в данном контейнере!",
                             certificate->getKindDescirption(false).c_str());
        msgBoxView(this, text.c_str(), "Смена ключей", kMbError);
        return;
    }
    TCLogGrabber grabber;
    KvoStatus st = 0;
    if ((kinds & kvoRfSign) != 0) {
        st = changeKey(certificate, kvoRfSign, "ключа ЭЦП");
    } else if ((kinds & kvoRfKeyAgreement) != 0) {
        st = changeKey(certificate, kvoRfKeyAgreement, "ключа связи");
    } else {
        return;
    }
    // A failure has been shown by changeKey and a cancellation needs no message, so the command
    // simply ends in both cases.
    if (!bxl::isFailure(st)) {
        deliverNewRequests(kinds);
        refreshViews();
        grabber.stop(false);
        logGrabViewDlg(grabber, kViewChange, nullptr, nullptr);
    }
}

// Adds a key-agreement key to a container that has none. With a client the request is sent at
// once; without one the user names a file for it first, and cancelling that dialog takes the new
// key back.
void TViewPrivatesFrameEx::actAddEncodeKeyExecute()
{
    if (context() == nullptr || context()->empty()) {
        return;
    }
    if (context()->container()->alreadyGenerated(kvoRfKeyAgreement, false)) {
        msgBoxView(this, "В текужем контенере уже присутсвтуют ключи связи!", "Генерация ключей", kMbError);
        return;
    }
    TCLogGrabber grabber;
    const TCString path = getDefTemplateFileName(kvoCaConfig().programFolder);
    TKvoP12Template p12Template;
    KvoStatus st = loadP12Template(path.c_str(), &p12Template);
    if (bxl::isFailure(st)) {
        BRTL_ShowErrorMessage(0, static_cast<int>(st), false,
                              "Загрузка шаблона криптопараметров системы из файла \"%s\"", path.c_str());
        return;
    }
    if (client_ != nullptr) {
        std::vector<unsigned char> request(kMaxObjectSize);
        unsigned size = kMaxObjectSize;
        // The DER returned here is not used further: deliverNewRequests picks the request by its
        // kind from the container.
        st = context()->addEncodeKeys(request.data(), &size, &p12Template);
        if (bxl::isFailure(st)) {
            BRTL_ShowErrorMessage(0, static_cast<int>(st), false, "Добавление ключей связи в контейнер");
            return;
        }
        deliverNewRequests(kvoRfKeyAgreement);
    } else {
        st = addEncodeKeysWithRequestFile(p12Template);
        // A cancellation does not leave the method like a real failure: the journal lines are
        // started afresh, one line says what was cancelled, and the result view below shows it.
        if (st == KVO_E_CANCELLED) {
            // The result tells what the container holds: the lines of the keys made and taken back
            // again would read as if they were there.
            grabber.start(true);
            csHLogFmtText(0, "Добавление ключей связи в контейнер. %s",
                          BRTL_GetTextMessage(static_cast<int>(st)));
        } else if (bxl::isFailure(st)) {
            BRTL_ShowErrorMessage(0, static_cast<int>(st), false, "Добавление ключей связи в контейнер");
            return;
        }
    }
    refreshViews();
    grabber.stop(false);
    logGrabViewDlg(grabber, kViewChange, nullptr, nullptr);
}

KvoStatus TViewPrivatesFrameEx::addEncodeKeysWithRequestFile(TKvoP12Template& p12Template)
{
    // The new keys and their request stay in memory until the user has named the request's file:
    // the container is written only then, so that a cancelled dialog leaves it as it was, in memory
    // and on disk, and a request file is never written for keys the container file lacks.
    TKvoUpdateBracket bracket(*context()->container());
    std::vector<unsigned char> request(kMaxObjectSize);
    unsigned size = kMaxObjectSize;
    KvoStatus st = context()->addEncodeKeys(request.data(), &size, &p12Template);
    TCString path;
    // The dialog opens only if the keys were made. Cancelling it turns the status into a failure,
    // which skips the commit.
    if (!bxl::isFailure(st) && !askReqFile(kKindEncodeRequest, path)) {
        st = KVO_E_CANCELLED;
    }
    if (!bxl::isFailure(st)) {
        st = bracket.commit();
    }
    if (bxl::isFailure(st)) {
        return st;
    }
    // The container is already saved, so a failed write does not change the returned status.
    // writeReqData shows the error itself, and the request remains in the container.
    writeReqData(kKindEncodeRequest, path);
    return st;
}

void TViewPrivatesFrameEx::actLockCertExecute()
{
    TKvo509* certificate = currentLockableCertificate();
    // The conditions are tested again at the moment of the command. Passing this check also means
    // that client_ exists, which the call below relies on.
    if (certificate == nullptr || !actLockCert->isVisible()) {
        return;
    }
    const TCFString question("Сформировать запрос на блокирование сертификата ключа %s, владелец \"%s\"?",
                             certificate->getKindDescirption(false).c_str(),
                             certificate->commonName().c_str());
    if (msgBoxView(this, question.c_str(), "Блокирование ключей", kMbQuestionYesNo) != kIdYes) {
        return;
    }
    // Started only after the user agreed, so that the result shows nothing but the lines of the
    // blocking request.
    TCLogGrabber grabber;
    const KvoStatus st = client_->lockCertificate(certificate, kLockReason, 0);
    grabber.stop(false);
    if (bxl::isFailure(st)) {
        BRTL_ShowErrorMessage(0, static_cast<int>(st), false,
                              "Формирование запроса на блокирование сертификата");
        return;
    }
    logGrabViewDlg(grabber, kViewChange, nullptr, nullptr);
}

void TViewPrivatesFrameEx::N31Click()
{
    showStyleChooser();
}
