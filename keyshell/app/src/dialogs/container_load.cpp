// Container load and save dialogs.
#include "app/dialogs/container_load.h"

#include "app/dialogs/TGetPasswordForm.h"
#include "app/dialogs/TMessageViewForm.h"
#include "app/dialogs/TNctxLoadPaswordPrompt.h"

#include <components/common/active_form.h>
#include <components/common/sys_text.h>

#include <baselib/journal.h>
#include <baselib/messages.h>
#include <baselib/status_codes.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <platform/secure_zero.h>

#include <array>

namespace {

constexpr std::size_t kLocalPasswordSize = 33;

} // namespace

KvoStatus loadContainerDlg(const QString& titleSuffix, TCBaseUserKeysContext& container, char* password,
                           std::size_t passwordSize, const char* historyName)
{
    std::array<char, kLocalPasswordSize> local{};
    if (password == nullptr || passwordSize == 0) {
        password = local.data();
        passwordSize = local.size();
    }
    struct Wipe
    {
        std::array<char, kLocalPasswordSize>& buffer;
        ~Wipe() { kvo::platform::secureZero(buffer.data(), buffer.size()); }
    } wipe{local};
    kvo::platform::secureZero(password, passwordSize);

    TCString path;
    unsigned flags = 0;
    if (!containerPromptDlg(toQString("Загрузка контейнера ") + titleSuffix, path, password, passwordSize,
                            &flags, historyName, nullptr, nullptr)) {
        return KVO_E_CANCELLED;
    }
    // A wrong password is asked again whether the file's integrity check (at load) or the
    // deciphering of the items found it.
    KvoStatus status = container.load(path.c_str(), password);
    for (;;) {
        if (status == 0) {
            status = container.paswDecode(password, nullptr);
        }
        const bool loadRefused = status == KVO_E_WRONG_PASSWORD;
        if (status != KVO_E_DATA_PASSWORD && !loadRefused) {
            break;
        }
        showMessageView(toQString("Пароль введен неверно!"), mvkError, mvButton(mvbOK));
        if (getPasswordDlg(password, passwordSize, toQString("Пароль шифрования контейнера ") + titleSuffix,
                           activeOrMainForm()) != 0) {
            return KVO_E_CANCELLED;
        }
        status = loadRefused ? container.load(path.c_str(), password) : 0;
    }
    // Warnings (0x8...) are the caller's to weigh: the error box is for failures. Only a path that
    // opened is offered again.
    if (bxl::isFailure(status)) {
        bxlShowErrorMessage(0, static_cast<int>(status), false, "Загрузка контейнера %s. %s!", path.c_str(),
                            BRTL_GetTextMessage(static_cast<int>(status)));
    } else {
        keepContainerPath();
    }
    return status;
}

bool saveContainerDlg(TCString& path, bool& nativeFormat, char* password, std::size_t passwordSize,
                      char* mediaId)
{
    unsigned flags = kPromptSave | kPromptNoPassword;
    int format = nativeFormat ? 1 : 0;
    TCString chosen;
    const bool ok = containerPromptDlg(toQString("Запись контейнера"), chosen, password, passwordSize, &flags,
                                       nullptr, mediaId, &format);
    if (ok) {
        nativeFormat = format == 1;
        path = chosen;
        // The new container is written there by the caller, which knows it by this path from now on.
        keepContainerPath();
    }
    return ok;
}
