// The container frame of the main window: the container view frame with the commands of the key
// life cycle. After every open it checks whether the keys are due for a change; it changes the
// signature or key-agreement keys under the certificate's profile, adds key-agreement keys, sends
// the new requests to the registration service (or offers them for saving as files when no service
// is configured), fetches issued certificates, asks a request's status and builds a request to
// block the own certificate.
#pragma once

#include "app/frames/TViewPrivatesFrame.h"

#include <baselib/TCString.h>

#include <memory>

class QMenu;
class QToolButton;
class TKvo509Req;
class TKvoCspHTTPClient;
class TKvoP12Template;
struct TVmNDefKeysChkInfo;

class TViewPrivatesFrameEx : public TViewPrivatesFrame
{
    Q_OBJECT

public:
    /// The base frame, the service address from the program's ini file and the client for it.
    explicit TViewPrivatesFrameEx(QWidget* owner = nullptr);
    /// The client first, then the base frame.
    ~TViewPrivatesFrameEx() override;

    /// The base open; then, when the planned-check flag is set, the planned key-change check,
    /// whose status becomes the open's.
    KvoStatus openContainer() override;
    void attachListsFrame(TCtxListsViewFrame* listsFrame) override;
    TKvo509Base* updateSelection() override;

    /// Reads "httpRA" (section with the empty name, at most 222 characters) from the program's ini
    /// file into the configuration's registration-service address.
    void loadRaAddress();
    /// A client for a non-empty address (kept, or made over the frame's context), none for an
    /// empty one; then the actions are refreshed.
    void updateRaClient();
    bool hasRaClient() const { return client_ != nullptr; }
    TKvoCspHTTPClient* raClient() const { return client_.get(); }

    /// Asks whether keys are due for a change within 14 days; when some are, offers the change in
    /// the result view. userInitiated: without due keys an information box and the tree's active
    /// keys. The check's failure, the change's status, or 0.
    KvoStatus plannedKeyChangeCheck(bool userInitiated);
    /// The change of the keys info names, then the requests of the keys changed delivered, the
    /// views rebuilt and the result shown. When a change was cancelled or failed after another was
    /// saved, the one saved is delivered and shown all the same, the result names the one not made,
    /// and 0 is returned (the container holds the change); the failure when nothing was changed.
    KvoStatus changeKeysByCheck(TVmNDefKeysChkInfo& info);
    /// The signature key's change (both keys at once for start keys), then the key-agreement
    /// key's; the last status. out done (may be null): the key kinds changed and saved.
    KvoStatus changeKeysForInfo(TVmNDefKeysChkInfo& info, unsigned* done = nullptr);
    /// regenerateKeys; a failure other than a cancellation shown as "Смена <kindWord>".
    KvoStatus changeKey(TKvo509* certificate, unsigned kinds, const char* kindWord,
                        TKvo509Csp* context = nullptr);
    /// New keys and requests of the kinds under the certificate's profile, the certificate as
    /// pattern; the first key change of an opened file container also changes its password.
    /// 0xC0800019 without a certificate, 0xC0800046 without a profile, else the maker's status.
    KvoStatus regenerateKeys(TKvo509* certificate, unsigned kinds, TKvo509Csp* context = nullptr);
    /// Sends the new requests of the kinds with a client, else offers them for saving.
    void deliverNewRequests(unsigned kinds);
    /// Offers the signed requests of the kinds for saving as files.
    void saveNewRequests(unsigned kinds);
    /// The signed request of kind (2 own, 8 key agreement) written to a file the user names; true
    /// when written or when there is none, false when cancelled or not written.
    bool writeReqFile(int kind);
    /// The file dialog of writeReqFile: out path, the file named (proposed beside a file
    /// container); false when cancelled.
    bool askReqFile(int kind, TCString& path);
    /// The signed request of kind written to path; a failure is shown and gives false, a success
    /// is journalled.
    bool writeReqData(int kind, const TCString& path);

    /// The import button and menu item, and the request commands, for the container's requests
    /// and the client.
    void updateImportCommands();
    /// The save entry of menu: a plain actExportX509 (plain) or the sub-menu of sending and saving.
    void setSaveMenu(QMenu* menu, bool plain);
    /// Without a client: new key-agreement keys and their signed request, kept only once the
    /// request's file is named (then the container is saved and the request written). A cancelled
    /// file dialog gives 0xC0800024; that and any failure leave the container as it was.
    KvoStatus addEncodeKeysWithRequestFile(TKvoP12Template& p12Template);
    /// The first-key-change switch: a key change has prepared its parameters since the open.
    bool keyChangeStarted() const { return keyChangeStarted_; }

    /// The program's ini file: the program's path with ".ini" for its extension, unless a path is
    /// set in its place (null or empty: none).
    static TCString programIniFile();
    static void setProgramIniFile(const char* path);

    /// Components added to the base frame's.
    QAction* actImportCertHTTP;
    QAction* actSendSelReq;
    QAction* actCheckStatus;
    QAction* actChgKeys;
    QAction* actAddEncodeKey;
    QAction* actLockCert;
    QAction* btnCheckStatus;
    QAction* btnImportCert;
    QAction* btnChgKeys;
    QAction* btnLockCert;
    QAction* btnPrintAction;
    QAction* btnDeleteAction;
    QAction* btn3;
    QAction* btn5;
    QAction* btn6;
    QAction* ToolButton1;
    QAction* N31;
    /// The sub-menu of the save button and save items (send, save to file) and of the import
    /// button and item (from the service, from a file).
    QMenu* pm1;
    QMenu* pm2;

    /// The action handlers.
    void actImportCertHTTPExecute();
    void actImportCertHTTPUpdate();
    void actSendSelReqExecute();
    void actCheckStatusExecute();
    void actCheckStatusUpdate();
    void actChgKeysExecute();
    void actAddEncodeKeyExecute();
    void actLockCertExecute();
    void N31Click();

private:
    // The builders of what the frame adds, in the order the constructor calls them.
    void buildServiceActions();
    void buildServiceToolBar();
    void buildServiceMenus();

    /// The tool button widget of a tool-bar action.
    QToolButton* buttonOf(QAction* button) const;
    /// The button runs handler on a click, with menu (null: none) as its drop-down.
    void setButtonRoute(QAction* button, QAction* target, QMenu* menu);
    /// The current object when it is a request, else null.
    TKvo509Req* currentRequest() const;
    /// The current certificate when it can be blocked (a client, the key-change command shown, a
    /// valid certificate that is not a start certificate), else null.
    TKvo509* currentLockableCertificate() const;
    bool summaryPage() const;

    std::unique_ptr<TKvoCspHTTPClient> client_;
    bool keyChangeStarted_ = false;
    QMenu* importMenu_;
    QMenu* saveMenu_;
    QMenu* treeSaveMenu_;
};
