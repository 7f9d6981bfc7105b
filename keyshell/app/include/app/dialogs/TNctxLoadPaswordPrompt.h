// The container dialog through which every key container is opened or written: the path (a file,
// or a token as device symbol, colon and media name), the password or PIN and, when writing, the
// format (PKCS#12 ".pfx" or the native ".nctx").
#pragma once

#include <baselib/TCString.h>

#include <QtWidgets/QDialog>

#include <cstddef>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class TCFlagsBox;
class TCRevFormStorage;
class THistoryEdit;

/// Mode flags of the dialog.
enum : unsigned {
    kPromptSave = 0x1,       ///< a container is about to be written: an existing one must be confirmed
    kPromptNoPassword = 0x2, ///< no password row
    kPromptKeepPlace = 0x4,  ///< the remembered path and placement are not restored
};

/// The longest container path the callers' buffers hold (259 characters and the NUL).
inline constexpr int kMaxContainerPath = 259;
/// The key-container object number on a device.
inline constexpr unsigned short kContainerObjectNumber = 12445;

/// The container-format table: the default extension first (".pfx", ".nctx" at start).
const char* containerFormatExt(int index);
void resetContainerFormats();
/// The path the next dialog offers once (set by the start-up check from the command line), whole:
/// a name code page 1251 cannot hold is refused there as a typed one is.
void setStartupContainerPath(const QString& path);
const QString& startupContainerPath();

class TNctxLoadPaswordPrompt : public QDialog
{
    Q_OBJECT
public:
    explicit TNctxLoadPaswordPrompt(const QString& caption);
    ~TNctxLoadPaswordPrompt() override;

    THistoryEdit* Edit1;
    TCFlagsBox* flbx1;
    QLineEdit* PasswordEdit;
    QLabel* lblPassword;
    QLabel* txt1;
    QGroupBox* rg1;
    QRadioButton* rbPfx;
    QRadioButton* rbNctx;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QTimer* Timer1;
    TCRevFormStorage* frmst1;

    const TCString& chosenPath() const { return chosenPath_; }
    int deviceType() const { return deviceType_; }
    unsigned modeFlags() const { return flags_; }
    int formatIndex() const;

    /// The path field's text, trimmed, as system text.
    TCString pathText() const;
    void setPathText(const TCString& path);

    // Event handlers.
    void pathChange();
    void pathExit();
    void typeListShow();
    void typeChanged();
    void formatClick(int index);
    void browseClick();
    void okClick();
    void Timer1Timer();

    /// Runs the dialog for containerPromptDlg (see there).
    bool run(TCString& pathOut, char* password, std::size_t passwordSize, unsigned* flags,
             const char* historyName, char* mediaIdBuffer, int* formatIndex);

public slots:
    void done(int result) override;

private:
    // The dialog's builders, in the order the constructor calls them.
    void nameParts();
    void setupEditors();
    void buildFormatGroup();
    void buildLayout();
    void buildPlacementStore();
    void connectEditors();

    bool overwriteCheck(const TCString& path);
    /// True without the password row; for a device path with any PIN (trimmed) that is not
    /// empty; otherwise with a password (trimmed) of at least the policy's minimum length.
    bool passwordAdmitted() const;
    bool handleCtrlAlt(int digit);
    void showPasswordRow(bool on);
    void showFormatGroup(bool on);
    /// Checks the format's button (0 PFX, 1 NCTX) and puts its extension first in the table.
    void selectFormat(int index);

    TCString chosenPath_;
    TCString historyName_;
    int deviceType_ = 0;
    unsigned flags_ = 0;
    int passMin_ = 0;
    char* mediaId_ = nullptr;
    bool updatingType_ = false;
    // A device path whose PIN the device refused: not tried again until the PIN field changes.
    TCString refusedPinPath_;
};

/// The path the last container dialog was accepted with joins that dialog's path history and is
/// the path it offers next. For its caller, once the container at that path opened or was written:
/// a path that failed (mistyped, too long, a password typed there by mistake) is kept nowhere. Does
/// nothing when no dialog was accepted since, or called twice.
void keepContainerPath();

/// Runs the container dialog. caption: the window caption; pathOut (out): the chosen path on OK;
/// password (in/out, passwordSize bytes, or null for none): the password on OK, pre-filled in save
/// mode, where "Выполнить" waits for a password of at least the policy's minimum length (an open
/// takes any); flags (in): the mode word; historyName: added to the names of path history and
/// placement (may be null); mediaIdBuffer (out, at least 20 bytes, may be null): the medium's
/// identifier when a device container is tested in save mode; formatIndex (in/out, or null to hide
/// the format group): 0 PFX, 1 NCTX, written back also on cancel. True on OK.
bool containerPromptDlg(const QString& caption, TCString& pathOut, char* password, std::size_t passwordSize,
                        unsigned* flags, const char* historyName, char* mediaIdBuffer, int* formatIndex);
