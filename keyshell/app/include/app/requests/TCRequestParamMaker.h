// The viewer's request parameter maker: one certificate profile's crypto-parameter template, the
// request parameters editor, the container password and a new container's set-up, and the X.509
// extension list of the coming certificate request built from the edited values.
#pragma once

#include <baselib/TCString.h>
#include <pkiapi/TCBaseRequestParamMaker.h>
#include <pkiapi/kvo_status.h>

#include <cstddef>
#include <functional>

class TCBaseUserKeysContext;
class TCXProfileDescriptor;
class TKvo509Csp;

/// Generation-mode bits of the maker (mode()).
enum TCReqGenMode : unsigned {
    rgmSignKeys = 0x1,
    rgmKAKeys = 0x2,
    rgmStartCert = 0x4,
    rgmShowModes = 0x10,
    rgmStartLocked = 0x20,
    rgmStartCleared = 0x40,
    rgmKeyChange = 0x80,
};

/// Caller flags of prepareRequestExtensions.
enum TCReqPrepareFlag : unsigned {
    /// The CA configuration's e-mail address goes into the subject alternative name template.
    rpfCaEmail = 0x2,
    /// The editor asks a new container password and the container password is changed.
    rpfChangePassword = 0x8,
    /// The editor asks a new password and a new container is set up (generateContainerKeys).
    rpfNewContainer = 0x10,
    /// No editor and no merging of edited extensions.
    rpfNoEditor = 0x20,
    /// Key change: copied into mode bit 0x80.
    rpfKeyChange = 0x80,
};

/// Password buffers the maker and its dialogs exchange: 32 characters and the terminator.
inline constexpr std::size_t kMakerPasswordSize = 33;
/// The media identifier holds at most 19 characters.
inline constexpr std::size_t kMakerMediaIdSize = 20;

/// Made for one operation on the caller's stack. Not owned: the profile and the context.
class TCRequestParamMaker : public TCBaseRequestParamMaker
{
public:
    /// The dialogs the maker asks through: unless others are installed, the viewer's request
    /// parameters editor (editUserParamsDlg), its container dialog in save mode without password
    /// (saveContainerDlg) and its new-password dialog (makePasswordDlg). A dialog installed empty
    /// answers as cancelled.
    struct Dialogs
    {
        /// The request parameters editor: true on OK. password (kMakerPasswordSize bytes, or null
        /// for no password group) receives the new password; caption is the window caption.
        std::function<bool(TCRequestParamMaker& maker, char* password, const char* caption)> editParams;
        /// The container dialog in save mode: path (out), nativeFormat (in: preselected, out:
        /// chosen), mediaId (out: the token's media identifier, empty for a file). True on OK.
        std::function<bool(TCString& path, bool& nativeFormat, TCString& mediaId)> saveContainer;
        /// The new-password dialog: true with the password in password (size bytes).
        std::function<bool(char* password, std::size_t size, const char* title)> makePassword;
    };
    /// Installs the dialogs for every maker of the process; returns the previous ones.
    static Dialogs setDialogs(Dialogs dialogs);

    /// Base construction; the media identifier and the mode word empty.
    TCRequestParamMaker(TCXProfileDescriptor* profile, TKvo509Csp* csp);
    ~TCRequestParamMaker() override;

    /// The template of profile (the maker's own when null) from the file the profile names under
    /// the CA configuration's program folder, into the maker's template. The status of the load
    /// (0xC0800002 when unreadable); a failure is journalled with the file name.
    KvoStatus loadCryptoTemplate(TCXProfileDescriptor* profile);
    /// Runs the editor as flags ask (TCReqPrepareFlag), changes or sets the container password and
    /// fills the request's extension list. password (in/out, kMakerPasswordSize bytes, may be
    /// null): the container's current password; receives the new one after a change. caption:
    /// the editor's caption (null: the maker's title). 0, a container status, 0xC0800024 when
    /// the user cancels, 0xC0800005 when the key-agreement parameters are missing.
    KvoStatus prepareRequestExtensions(unsigned flags, char* password, const char* caption);
    /// Sets up a new container: where and in which format (save dialog), the password (asked when
    /// password is null or empty), the template's default parameters, the password changed from
    /// the built-in default one, the chosen path. 0, 0xC0800024 when cancelled, or the status.
    KvoStatus generateContainerKeys(TCXProfileDescriptor* profile, TCBaseUserKeysContext* container,
                                    const char* password);

    /// The generation-mode word (TCReqGenMode bits).
    unsigned mode() const { return mode_; }
    void setMode(unsigned mode) { mode_ = mode; }
    /// The media identifier of a new token container (empty otherwise).
    const char* mediaId() const { return mediaId_; }

private:
    KvoStatus runEditor(char* password, const char* caption);
    KvoStatus changeOrSetPassword(unsigned flags, char* callerPassword, const char* newPassword);
    bool askContainerPlace(TCString& path, bool& nativeFormat);
    void mergeEditedExtensions();
    KvoStatus putKAParameters();

    char mediaId_[kMakerMediaIdSize] = {};
    unsigned mode_ = 0;
};
