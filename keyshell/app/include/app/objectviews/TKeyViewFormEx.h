// The modal HTML window of the viewer: one page, a row of question buttons that the caller sets
// up, printing and saving the page as HTML, its placement kept per user.
#pragma once

#include "app/dialogs/modal_results.h"

#include <baselib/TCString.h>

#include <QtWidgets/QDialog>

#include <memory>

class QAction;
class QLabel;
class QPrinter;
class QPushButton;
class QVBoxLayout;
class TCRevFormStorage;
class THTMLViewer;

/// Button kinds of setViewButtons.
enum TViewButtonsKind : int {
    vbkConfirm = 0,     ///< "Выполнить", "Прекратить"
    vbkClose = 3,       ///< "Закрыть" alone (and every kind not listed here)
    vbkConfirmSkip = 4, ///< "Выполнить", "Пропустить", "Прекратить"
    vbkConfirmAll = 5,  ///< "Выполнить", "Пропустить", "Все", "Прекратить"
};

class TKeyViewFormEx : public QDialog
{
    Q_OBJECT

public:
    /// The window, its page empty; parent: the window it is centred on (may be null).
    explicit TKeyViewFormEx(QWidget* parent = nullptr);
    ~TKeyViewFormEx() override;

    /// Shows and captions the question buttons of kind (TViewButtonsKind): which are shown, their
    /// captions and modal results, the default button (Enter) and the one Escape presses.
    void setViewButtons(int kind);
    /// Shows the page in the visible viewer and keeps it as the saved page.
    void showPage(const TCString& html);
    /// The last page shown (empty before the first).
    const TCString& savedPage() const { return savedPage_; }
    /// Shows the caption in the label at the top (a question is asked), or hides the label.
    void showQuestionLabel(const QString& caption, bool visible);

    /// The printer of the print actions (its settings stay between prints of this window).
    QPrinter* printer() const { return printer_.get(); }
    TCRevFormStorage* formStorage() const { return FormStorage; }

    // The window's parts, named as the window's resources name them.
    THTMLViewer* htmlLite1;
    THTMLViewer* htmlv33;
    QLabel* lbl1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    QPushButton* Button6;
    QAction* PrintAction;
    QAction* SaveHTMLAction;
    TCRevFormStorage* FormStorage;

public slots:
    /// Closing the window answers Cancel.
    void reject() override;

protected:
    /// Prints the saved page: the print dialog, then the chosen page range (pages 1 to 9999 when
    /// none was chosen).
    virtual void PrintActionExecute();
    /// Writes the saved page to the HTML file chosen in the save dialog.
    virtual void SaveHTMLActionExecute();
    /// Escape presses the button that the button kind names for it.
    void keyPressEvent(QKeyEvent* event) override;

    /// Where the page (or the descendant's pages) stand.
    QVBoxLayout* content() const { return content_; }
    /// The file last written by the save action; the save dialog starts there.
    QString lastSavedPath_;

private:
    // The window's builders, in the order the constructor calls them.
    void buildViews();
    void buildActions();
    void buildButtons();
    void buildPlacementStore();
    void buildLayout();

    void setButton(QPushButton* button, const char* caption, int result);

    QVBoxLayout* content_;
    QPushButton* escapeButton_ = nullptr;
    std::unique_ptr<QPrinter> printer_;
    TCString savedPage_;
};
