// The certificate chain view: the certificates of a chain in a list, the signer path of the
// selected one as a tree, its HTML page, a check of the chain, and, in the browsing mode, loading,
// building and saving a chain.
#pragma once

#include <baselib/TCString.h>

#include <QtCore/QList>
#include <QtWidgets/QDialog>

#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPrinter;
class QSplitter;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TCAdvancedListView;
class TCRevFormStorage;
class TCXCertsChain;
class THTMLViewer;
class TKvo509;
class TResImageList;

class TChainViewForm : public QDialog
{
    Q_OBJECT

public:
    /// The window over chain (not owned; it and its certificates outlive the window): the list
    /// filled in chain order and the first certificate selected and shown. Starts confirming.
    explicit TChainViewForm(TCXCertsChain* chain, QWidget* parent = nullptr);
    ~TChainViewForm() override;

    /// confirming: "Продолжить" shown, loading, building and saving hidden; otherwise the reverse
    /// and the cancel action becomes "Закрыть". Doubled tool-bar separators are then removed.
    void setConfirming(bool confirming);
    bool confirming() const { return confirming_; }

    /// The picture of a certificate in the page image list, by its flag word: root CA 13, CA 14,
    /// issuer of start certificates 11, signature key 9, key-agreement key 8, otherwise 12.
    static int certificateIcon(unsigned flags);

    TCXCertsChain* chain() const { return chain_; }
    /// The certificate of the selected row; null when none is selected.
    TKvo509* selectedCertificate() const;
    /// The pages shown in the viewer so far, in the order shown.
    const std::vector<TCString>& savedPages() const { return savedPages_; }
    /// The printer of the print action (its settings stay between prints of this window).
    QPrinter* printer() const { return printer_.get(); }
    TCRevFormStorage* formStorage() const { return frmst; }

    // The window's parts, named as the window's resources name them.
    QMenuBar* mm1;
    QToolBar* tlb1;
    QWidget* pnl2;
    TCAdvancedListView* lv1;
    QLabel* lblChain;
    QTreeWidget* tv1;
    THTMLViewer* htmlvwrLite1;
    QStatusBar* stat1;
    QAction* actOk;
    QAction* actCancel;
    QAction* actLoad;
    QAction* actAdd;
    QAction* actSave;
    QAction* actSaveCrt;
    QAction* actPrint;
    QAction* actSaveHTML;
    QAction* actVerify;
    TCRevFormStorage* frmst;

public slots:
    /// Every way of closing the window stores its placement; closing it answers Cancel.
    void done(int result) override;
    void reject() override;

protected:
    bool event(QEvent* event) override;

private:
    // The window's builders, in the order the constructor calls them.
    void loadImages();
    void buildActions();
    void buildMenus();
    void buildToolBar();
    void buildPages();
    void buildLayout();
    void buildPlacementStore();
    void connectLists();

    void fillList();
    void rowSelected(QTreeWidgetItem* item);
    void buildSignerTree(TKvo509* certificate);
    void showCertificate(TKvo509* certificate);
    void updateActions();
    void removeDoubledSeparators();
    void restorePlacement();

    void actOkExecute();
    void actLoadExecute();
    void actAddExecute();
    void actSaveExecute();
    void actSaveCrtExecute();
    void actPrintExecute();
    void actSaveHTMLExecute();
    void actVerifyExecute();

    TCXCertsChain* chain_;
    /// The tool bar's buttons and separators as the window has them, before a mode hides any.
    QList<QAction*> toolButtons_;
    bool confirming_ = true;
    std::vector<TCString> savedPages_;
    std::unique_ptr<QPrinter> printer_;
    THTMLViewer* htmlPrint_;
    TResImageList* pageImages_;
    TResImageList* toolImages_;
    TResImageList* buttonImages_;
    QSplitter* split_;
    QSplitter* leftSplit_;
    QString lastHtmlPath_;
    TCString lastChainPath_;
    bool stored_ = false;
};
