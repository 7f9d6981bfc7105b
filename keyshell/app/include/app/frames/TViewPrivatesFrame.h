// The container view frame: holds the loaded key container, shows its summary pages (own and
// key-agreement certificates, the next ones or pending requests) and carries the container
// commands in its menu, tool bar and actions.
#pragma once

#include <pkiapi/kvo_status.h>

#include <QtWidgets/QWidget>

#include <cstdint>

class QAction;
class QFileDialog;
class QMenu;
class QMenuBar;
class QPrinter;
class QTabWidget;
class QToolBar;
class QToolButton;
class TCtxListsViewFrame;
class TCXCertsChain;
class TCStringList;
class TCString;
class TKvo509;
class TKvo509Base;
class TKvo509Csp;
class TResImageList;
class THTMLViewer;

class TViewPrivatesFrame : public QWidget
{
    Q_OBJECT

public:
    /// A frame over its own empty container context, filling its parent.
    explicit TViewPrivatesFrame(QWidget* owner = nullptr);
    /// The tool bar first (it may sit on another window), then the context.
    ~TViewPrivatesFrame() override;

    /// Binds another context (not owned; null keeps the current one). refresh: rebuild the views
    /// only when the container's header MAC changed; otherwise rebuild at once.
    virtual void setContainer(TKvo509Csp* context, bool refresh);
    /// Asks for a container and opens it into the context; next keys due are put into force. The
    /// dialog's status: 0xC0800024 when cancelled, a failure at or above 0xC0000000.
    virtual KvoStatus openContainer();
    /// Connects a tree frame (not owned): its menu items take the frame's actions and its
    /// selection changes refresh them.
    virtual void attachListsFrame(TCtxListsViewFrame* listsFrame);
    /// Updates the actions for the current object; returns it (null when none).
    virtual TKvo509Base* updateSelection();

    /// The object the commands act on: the tree's selected object while the tree page is shown,
    /// else the object of the active summary page; null when none.
    TKvo509Base* currentObject() const;
    /// updateSelection, then no two tool-bar separators stand next to each other.
    void refreshActions();
    /// Rebuilds the summary pages, the tree and the window caption from the container.
    void refreshViews();
    /// openContainer when there is a context; true when it succeeded.
    bool reopenContainer();

    /// The current context (the frame's own unless another was bound).
    TKvo509Csp* context() const { return context_; }
    /// The attached tree frame, or null.
    TCtxListsViewFrame* listsFrame() const { return listsFrame_; }
    /// The summary object shown on page index (0 to 3), or null.
    TKvo509Base* summaryObject(int index) const;

    /// Components, owned by the frame. The tool bar is hidden until a window shows it; the main
    /// menu is the window's to take.
    QToolBar* tlb1;
    QAction* btnClose;
    QAction* btnLoad;
    QAction* btnSave;
    QAction* btnExportX509;
    QAction* btnPrint;
    QAction* btnDelete;
    QAction* btn1;
    QAction* btn4;
    QAction* btn2;
    TResImageList* rsmglst1;
    TResImageList* rsmglst2;
    QTabWidget* pgc1;
    QWidget* ts1;
    QWidget* ts2;
    QWidget* ts3;
    QWidget* ts4;
    THTMLViewer* htmlvwr1;
    THTMLViewer* htmlvwr2;
    THTMLViewer* htmlvwr3;
    THTMLViewer* htmlvwr4;
    THTMLViewer* htmlv33;
    QMenu* PopupMenu1;
    QFileDialog* dlgSave1;
    QMenuBar* mm1;
    QMenu* containerMenu;
    QMenu* viewMenu;

    /// The actions.
    QAction* SaveHTMLAction;
    QAction* PrintAction;
    QAction* actSave;
    QAction* actLoad;
    QAction* actExportX509;
    QAction* actClose;
    QAction* actChagePassword;
    QAction* actToReq;
    QAction* actImportSelfCertificate;
    QAction* actDelete;
    QAction* actAddCert;
    QAction* actAbout;
    QAction* actRegisterChain;

    /// The printer of PrintAction. While it writes a PDF file (its output file set) the print
    /// dialog is skipped and pages 1 to 9999 are printed.
    QPrinter* printer() const { return printer_; }

    /// The action handlers.
    void SaveHTMLActionExecute();
    void PrintActionExecute();
    void actSaveExecute();
    void actExportX509Execute();
    void actChagePasswordExecute();
    void actToReqExecute();
    void actImportSelfCertificateExecute();
    void actDeleteExecute();
    void actAddCertExecute();

    /// Certificates (.crt, .cer) or chains (.p7b) from a file the user picks; keyIds (may be null):
    /// the identifiers one of which the certificate or chain must carry. False when cancelled.
    bool importCertificates(const TCString& title, TCStringList* keyIds);
    bool importCertificateFromFile(const TCString& path, TCStringList* keyIds);
    bool importChainFromFile(const TCString& path, TCStringList* keyIds);
    /// Verifies the chain and adds the certificates the container lacks; the result view follows.
    bool registerChain(TCXCertsChain& chain);

protected:
    void updateExportAction(TKvo509Base* object);
    void pgc1Change();
    /// Adds the certificate and its issuers up to a root (loading the missing ones); false when the
    /// user cancelled an issuer's load.
    bool buildChainToRoot(TKvo509* certificate, TCXCertsChain& chain);
    bool loadIssuerCertificate(TKvo509* subject, TKvo509& issuer);
    void importOwnCertificate();
    /// The password the container was last opened, saved or changed with, as the container
    /// remembers it (never null).
    const char* rememberedPassword() const;
    /// The pages and the tree anew from what the container holds, whatever the last load left.
    void showContainer();
    /// A tool-bar button of the action (see toolButton).
    QAction* addToolButton(QAction* action, const char* name, bool followVisible)
    {
        return toolButton(action, name, followVisible);
    }

private:
    // The frame's builders, in the order the constructor calls them.
    void loadImages();
    void buildActions();
    void buildToolBar();
    void buildMenus();
    void buildPages();
    void buildSaveAndPrint();

    /// A tool-bar button of the action: triggers it and takes its state (its visibility too when
    /// followVisible).
    QAction* toolButton(QAction* action, const char* name, bool followVisible);
    void fillPage(TKvo509Base* object, THTMLViewer* viewer, QWidget* page, bool next);
    void updateActionStates();

    TCtxListsViewFrame* listsFrame_ = nullptr;
    TKvo509Csp* ownContext_;
    TKvo509Csp* context_;
    TKvo509Base* summary_[4] = {};
    std::uint64_t headerMac_ = 0;
    QPrinter* printer_;
};
