// The viewer's request parameter maker: template load, editor run, password change or new
// container set-up, and the request's extension list.
#include "app/requests/TCRequestParamMaker.h"

#include "app/dialogs/TMakePasswordForm.h"
#include "app/dialogs/container_load.h"
#include "app/ra/TKvoCaConfig.h"
#include "app/requests/TEditUserParmsForm.h"

#include <components/common/sys_text.h>

#include <baselib/journal.h>
#include <baselib/messages.h>
#include <baselib/password_policy.h>
#include <baselib/status_codes.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/objects/profiles/TCXProfileDescriptor.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>
#include <platform/secure_zero.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The program's own dialogs: the request parameters editor, the container dialog in save mode
// and the new-password dialog, until others are installed.
TCRequestParamMaker::Dialogs& dialogs()
{
    // Built on the first call, then kept for the program's run. The reference returned is to the
    // installed set itself, which is how setDialogs can replace it.
    static TCRequestParamMaker::Dialogs installed = [] {
        TCRequestParamMaker::Dialogs d;
        d.editParams = editUserParamsDlg;
        d.saveContainer = [](TCString& path, bool& nativeFormat, TCString& mediaId) {
            char media[kMakerMediaIdSize] = {};
            const bool ok = saveContainerDlg(path, nativeFormat, nullptr, 0, media);
            // Guarantees a terminator whatever the dialog wrote, since the assignment below reads
            // up to the first zero.
            media[sizeof media - 1] = '\0';
            mediaId = media;
            return ok;
        };
        // makePasswordDlg reports success as 0, while this hook reports it as true.
        d.makePassword = [](char* password, std::size_t size, const char* title) {
            return makePasswordDlg(password, size, toQString(title), nullptr) == 0;
        };
        return d;
    }();
    return installed;
}

// A password buffer on the stack that is wiped when it goes.
struct PasswordBuffer
{
    char text[kMakerPasswordSize] = {};
    // Runs on every way out of the scope, early returns included. A plain memset on a dying buffer
    // could be dropped by the optimizer, hence secureZero.
    ~PasswordBuffer() { kvo::platform::secureZero(text, sizeof text); }
};

// Copies at most kMakerPasswordSize - 1 characters and always terminates, so out must have room
// for kMakerPasswordSize bytes when the text is that long.
void copyPassword(char* out, const char* text)
{
    const std::size_t n = std::min(std::strlen(text), kMakerPasswordSize - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

} // namespace

// Returns the set that was installed before, so a caller can put it back later. A hook left empty
// counts as the user cancelling.
TCRequestParamMaker::Dialogs TCRequestParamMaker::setDialogs(Dialogs next)
{
    return std::exchange(dialogs(), std::move(next));
}

TCRequestParamMaker::TCRequestParamMaker(TCXProfileDescriptor* profile, TKvo509Csp* csp)
    : TCBaseRequestParamMaker(profile, csp)
{
    mediaId_[0] = '\0';
}

TCRequestParamMaker::~TCRequestParamMaker() = default;

// Without a profile argument the maker's own profile is used, and without that the default
// template file. A failure is logged here and also returned, so callers need not log it again.
KvoStatus TCRequestParamMaker::loadCryptoTemplate(TCXProfileDescriptor* profile)
{
    if (profile == nullptr) {
        profile = this->profile();
    }
    const char* folder = kvoCaConfig().programFolder;
    const TCString file =
        profile != nullptr ? profile->getTemplateFileName(folder) : getDefTemplateFileName(folder);
    const KvoStatus status = loadP12Template(file.c_str(), &p12Template());
    if (bxl::isFailure(status)) {
        csHLogFmtText(static_cast<int>(status),
                      "Загрузка шаблона криптопараметров системы из файла \"%s\". %s!", file.c_str(),
                      BRTL_GetTextMessage(static_cast<int>(status)));
    }
    return status;
}

// A missing editor and a refused one both give KVO_E_CANCELLED. A null password means that no new
// password is wanted from the editor.
KvoStatus TCRequestParamMaker::runEditor(char* password, const char* caption)
{
    const auto& edit = dialogs().editParams;
    if (!edit || !edit(*this, password, caption)) {
        return KVO_E_CANCELLED;
    }
    return 0;
}

// Three ways to apply the new password: generate a new container under it, change it from the
// caller's current one, or, with no current one given, encode the container with it directly. The
// new-container flag is tested first, so callerPassword is then neither read nor updated.
KvoStatus TCRequestParamMaker::changeOrSetPassword(unsigned flags, char* callerPassword,
                                                   const char* newPassword)
{
    TKvo509Csp* csp = getCsp();
    TCBaseUserKeysContext* container = csp != nullptr ? csp->container() : nullptr;
    if (container == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    if ((flags & rpfNewContainer) != 0) {
        return generateContainerKeys(profile(), container, newPassword);
    }
    if (callerPassword != nullptr) {
        const KvoStatus status = container->changePassword(callerPassword, newPassword, false);
        if (!bxl::isFailure(status)) {
            // The caller's buffer follows the container, so that it can go on opening it. It is
            // touched only after success and must hold kMakerPasswordSize bytes.
            copyPassword(callerPassword, newPassword);
        }
        return status;
    }
    return container->paswEncode(newPassword, nullptr);
}

// Carries the editor's result into the request's extensions. A non-null pattern marks a key
// change; otherwise the edited ones go into the full list first and that list is merged, so the
// order of the two calls matters.
void TCRequestParamMaker::mergeEditedExtensions()
{
    if (pattern() != nullptr) {
        // A key change keeps the current certificate's extensions with the edited ones; the new
        // certificate is no longer a temporary one.
        x509Extensions().mergeExt(&editExtensions());
        x509Extensions().delEKUTempFlag();
        return;
    }
    fullExtensions().moveFrom(&editExtensions(), true);
    x509Extensions().mergeExt(&fullExtensions());
}

KvoStatus TCRequestParamMaker::putKAParameters()
{
    const int number = profile() != nullptr ? profile()->number : 0;
    // The template must have been loaded by now; one that is not good is treated like one without
    // parameters for this profile number.
    X509_ALGOR* pars = p12Template().isGood() ? p12Template().getCryptoParamters(number, true) : nullptr;
    if (pars == nullptr) {
        const KvoStatus status = KVO_E_MISSING_PARAM;
        csHLogFmtText(static_cast<int>(status),
                      "Инициализация криптопараметров для ключей связи профиля \"%s\". %s!",
                      profile() != nullptr ? profile()->caption.c_str() : "",
                      BRTL_GetTextMessage(static_cast<int>(status)));
        return status;
    }
    x509Extensions().setKAExtPars(pars);
    return 0;
}

// Runs in a fixed order: e-mail, editor, password or container, merge, medium identifier, key
// agreement parameters. Any failure returns at once, leaving the later steps undone.
KvoStatus TCRequestParamMaker::prepareRequestExtensions(unsigned flags, char* password, const char* caption)
{
    if ((flags & rpfCaEmail) != 0) {
        const TCFString email("email:%s", kvoCaConfig().userEmail);
        editExtensions().setValueTo(kvo::ossl::kNidSubjectAltName, false, email.c_str());
    }
    if (caption == nullptr) {
        caption = title().c_str();
    }
    if ((flags & rpfNoEditor) == 0) {
        // The old key-change bit is cleared first, so a maker used again does not keep it from an
        // earlier request. The flag's bit is copied as it is, which requires rpfKeyChange and
        // rgmKeyChange to have the same value.
        mode_ = (mode_ & ~static_cast<unsigned>(rgmKeyChange)) | (flags & rpfKeyChange);
        if ((flags & (rpfChangePassword | rpfNewContainer)) != 0) {
            PasswordBuffer newPassword;
            KvoStatus status = runEditor(newPassword.text, caption);
            if (status == 0) {
                status = changeOrSetPassword(flags, password, newPassword.text);
            }
            // Returning before the merge keeps the edits out of the request's extensions when the
            // password step failed or was cancelled.
            if (bxl::isFailure(status)) {
                return status;
            }
        } else if (runEditor(nullptr, caption) != 0) {
            return KVO_E_CANCELLED;
        }
        mergeEditedExtensions();
    }
    // Has to come after the password step, because generateContainerKeys is what fills mediaId_
    // there. Empty means no medium was named and no extension is added.
    if (mediaId_[0] != '\0') {
        x509Extensions().addExt(KVO_NID_tokenInfo, TCString(mediaId_), nullptr);
    }
    const unsigned all = rgmSignKeys | rgmKAKeys | rgmStartCert;
    // All three bits must be set; with just two of them the request goes on without key agreement
    // parameters.
    if ((mode_ & all) == all) {
        return putKAParameters();
    }
    return 0;
}

// Asks until the user gives a place with a usable medium identifier or gives up. On success
// mediaId_ is filled; nativeFormat is changed only then.
bool TCRequestParamMaker::askContainerPlace(TCString& path, bool& nativeFormat)
{
    const auto& save = dialogs().saveContainer;
    if (!save) {
        return false;
    }
    while (true) {
        TCString media;
        // A fresh copy for each round, so a choice made with a rejected medium does not carry over
        // into the next.
        bool native = nativeFormat;
        if (!save(path, native, media)) {
            return false;
        }
        // The identifier goes into the request whole or not at all: a cut one would name
        // another medium.
        if (media.length() < kMakerMediaIdSize) {
            copyPassword(mediaId_, media.c_str());
            nativeFormat = native;
            return true;
        }
        bxlShowErrorMessage(0, static_cast<int>(KVO_E_BUFFER_TOO_SMALL), false,
                            "Идентификатор носителя \"%s\" длиннее %d символов. Выберите другой носитель!",
                            media.c_str(), static_cast<int>(kMakerMediaIdSize - 1));
    }
}

// Picks the place, gets a password, loads the parameters and sets the password, in that order, so
// the container is not touched until the user has answered every question.
KvoStatus TCRequestParamMaker::generateContainerKeys(TCXProfileDescriptor* profile,
                                                     TCBaseUserKeysContext* container, const char* password)
{
    if (container == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    // Drops the identifier from an earlier run, which would otherwise reach the request if this
    // one is cancelled.
    mediaId_[0] = '\0';
    const bool wasNative = container->checkFlags(KVO_CTX_NATIVE);
    bool native = wasNative;
    TCString path;
    if (!askContainerPlace(path, native)) {
        return KVO_E_CANCELLED;
    }
    // Declared outside the branch because password may point into it until changePassword has run;
    // inside, it would be wiped too early.
    PasswordBuffer asked;
    if (password == nullptr || password[0] == '\0') {
        const auto& make = dialogs().makePassword;
        if (!make || !make(asked.text, sizeof asked.text, "Пароль шифрования контейнера")) {
            mediaId_[0] = '\0';
            return KVO_E_CANCELLED;
        }
        password = asked.text;
    }
    container->setFlags(KVO_CTX_NATIVE, native);
    KvoStatus status = loadCryptoTemplate(profile);
    if (!bxl::isFailure(status)) {
        status = initCtxCryptoPars(profile != nullptr ? profile->number : 0, *container);
    }
    if (!bxl::isFailure(status)) {
        // A new container first holds the built-in default password; the user's replaces it.
        status = container->changePassword(kDefaultPasswordValue, password, true);
    }
    // Puts the format flag back and forgets the medium, so the failed attempt leaves neither in
    // the container or the next request.
    if (bxl::isFailure(status)) {
        container->setFlags(KVO_CTX_NATIVE, wasNative);
        mediaId_[0] = '\0';
        return status;
    }
    // Set last, so that after a failure the container still carries its former file name.
    container->setFileName(path.c_str());
    return status;
}
