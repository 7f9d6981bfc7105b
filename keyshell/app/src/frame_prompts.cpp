// The container frames' dialogs: the program's message box, the container, password, file,
// object, chain and operation-result dialogs under the frames' names.
#include "frame_prompts_impl.h"

#include "app/TLogGrabViewForm.h"
#include "app/TMakePasswordForm.h"
#include "app/TMessageViewForm.h"
#include "app/TNctxLoadPaswordPrompt.h"
#include "app/chain_view.h"
#include "app/container_load.h"
#include "app/dialog_presets.h"
#include "app/object_views.h"

#include <components/sys_text.h>

namespace frameprompt {

// Translates the frames' button bits into the message view's own set, so the frames need not know
// the latter. kind goes through unchanged, so the header's kind numbers have to match those of the
// message view.
int showMessage(const TCString& text, int kind, unsigned buttons)
{
    TMsgViewButtons set = 0;
    if ((buttons & mbYes) != 0) {
        set |= mvButton(mvbYes);
    }
    if ((buttons & mbNo) != 0) {
        set |= mvButton(mvbNo);
    }
    // A box needs at least one button: a mask of 0, or one with only unknown bits, gets OK. mbYes
    // | mbNo gives those two alone.
    if ((buttons & mbOk) != 0 || set == 0) {
        set |= mvButton(mvbOK);
    }
    return showMessageView(toQString(text.c_str()), kind, set);
}

// The empty suffix leaves the dialog titles without an addition, and no history name is given.
KvoStatus loadContainer(TCBaseUserKeysContext& ctx, char* password, std::size_t size)
{
    return loadContainerDlg(QString(), ctx, password, size, nullptr);
}

bool makePassword(char* out, std::size_t size, const char* title)
{
    // The dialog answers 0 for success, which becomes true here.
    return makePasswordDlg(out, size, toQString(title), nullptr) == 0;
}

bool saveContainer(TCString& path, char* password, std::size_t size, int& format)
{
    // Unlike saveContainerDlg, this does not set kPromptNoPassword, and it passes no media id.
    unsigned flags = kPromptSave;
    return containerPromptDlg(toQString("Запись контейнера"), path, password, size, &flags, nullptr, nullptr,
                              &format);
}

bool openFile(TCString& path, const char* title, const char* filter, const char* ext)
{
    return openFileDlg(path, toQString(title), toQString(filter), toQString(ext));
}

bool writeCertificate(TKvo509& cert)
{
    return writeCertificateDlg(cert);
}

bool writeRequest(TKvo509Req& req)
{
    return writeRequestDlg(req);
}

int confirmObject(TKvo509Base* object, bool confirm, const char* actionText)
{
    // A null object is answered as a cancel without opening the view, so a caller that tests for
    // mrOk needs no check of its own.
    return object != nullptr ? confirmObjectView(object, confirm, actionText) : mrCancel;
}

bool readCertificate(const char* title, TKvo509& out, bool confirm)
{
    return readCertificateDlg(toQString(title), out, confirm);
}

bool chainView(TCXCertsChain& chain, bool confirming)
{
    return chainViewDlg(chain, confirming);
}

int logGrabView(const TCLogGrabber& grabber, int kind, const char* caption, const char* question)
{
    return logGrabViewDlg(grabber, static_cast<std::uint32_t>(kind), caption, question);
}

} // namespace frameprompt
