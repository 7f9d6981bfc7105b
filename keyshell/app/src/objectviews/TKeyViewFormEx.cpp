// The modal HTML window of the viewer.
#include "app/objectviews/TKeyViewFormEx.h"

#include "app/objectviews/THTMLViewer.h"
#include "html_pages_impl.h"

#include <components/common/actions.h>
#include <components/common/hints.h>
#include <components/common/sys_text.h>
#include <components/registry/TCRevFormStorage.h>

#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// The hint of saving the page, on its action and on its button.
const char* const kSaveHTMLHint = "Сохранить в HTML-файл";

// Name of the dynamic property that carries a button's modal result. setButton writes it and the
// click handler from buildButtons reads it, so one button can stand for different answers without
// being reconnected.
const char* const kResultProperty = "modalResult";

// With auto-default on, which is what a push button in a dialog starts with, Enter would press
// whichever button has the focus. Off, Enter goes to the button that setViewButtons marks as
// default.
QPushButton* newButton(QWidget* owner, const char* name)
{
    auto* b = new QPushButton(owner);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

TKeyViewFormEx::TKeyViewFormEx(QWidget* parent)
    : QDialog(parent), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("KeyViewFormEx"));
    setWindowTitle(toQString("Просмотр "));
    resize(640, 520);

    // The order matters: the actions are attached to the view, the buttons take their texts from
    // the actions, and the layout places widgets that must already exist.
    buildViews();
    buildActions();
    buildButtons();
    buildPlacementStore();
    buildLayout();

    // Leaves the window usable even if the caller never picks a button set: one visible button,
    // which is also the default and the Escape button.
    setViewButtons(vbkClose);
}

// The page's view, the hidden view of the printed page, and the hidden message above them.
void TKeyViewFormEx::buildViews()
{
    htmlLite1 = new THTMLViewer(this);
    htmlLite1->setObjectName(QStringLiteral("htmlLite1"));
    htmlLite1->setPreformattedFont(QStringLiteral("Courier New"));
    htmlLite1->applyInfoBackground();

    // This view stays hidden and is left out of the layout. Printing loads the page into it, so
    // the page on screen keeps its scroll position, and the printout gets its own preformatted
    // font and no hint colours.
    htmlv33 = new THTMLViewer(this);
    htmlv33->setObjectName(QStringLiteral("htmlv33"));
    htmlv33->setPreformattedFont(QStringLiteral("Verdana"));
    htmlv33->hide();

    lbl1 = new QLabel(this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    // Plain text keeps markup characters in a caption from being read as HTML.
    lbl1->setTextFormat(Qt::PlainText);
    lbl1->setAlignment(Qt::AlignCenter);
    lbl1->setWordWrap(true);
    lbl1->hide();
}

// Printing and saving the page, in the view's context menu.
void TKeyViewFormEx::buildActions()
{
    PrintAction = newAction(this, "PrintAction", "Печать");
    SaveHTMLAction = newAction(this, "SaveHTMLAction", "Сохранить в HTML", kSaveHTMLHint);
    connect(PrintAction, &QAction::triggered, this, &TKeyViewFormEx::PrintActionExecute);
    connect(SaveHTMLAction, &QAction::triggered, this, &TKeyViewFormEx::SaveHTMLActionExecute);

    // With this policy the menu shows the view's own actions in the order they were added, in
    // place of the browser's standard menu.
    htmlLite1->setContextMenuPolicy(Qt::ActionsContextMenu);
    htmlLite1->addAction(PrintAction);
    htmlLite1->addAction(newSeparator(this));
    htmlLite1->addAction(SaveHTMLAction);
}

// The print and save buttons and the four answer buttons, which close the window with their
// results.
void TKeyViewFormEx::buildButtons()
{
    Button1 = newButton(this, "Button1");
    Button2 = newButton(this, "Button2");
    Button3 = newButton(this, "Button3");
    Button4 = newButton(this, "Button4");
    Button5 = newButton(this, "Button5");
    Button6 = newButton(this, "Button6");
    Button5->setText(PrintAction->text());
    Button6->setText(SaveHTMLAction->text());
    setHint(Button6, toQString(kSaveHTMLHint));
    // The buttons trigger the actions instead of calling the slots, so menu and button share one
    // path.
    connect(Button5, &QPushButton::clicked, PrintAction, &QAction::trigger);
    connect(Button6, &QPushButton::clicked, SaveHTMLAction, &QAction::trigger);
    // The result is read at the moment of the click, not when connecting, because setViewButtons
    // may have reassigned it since.
    for (QPushButton* b : {Button1, Button2, Button3, Button4}) {
        connect(b, &QPushButton::clicked, this, [this, b] { done(b->property(kResultProperty).toInt()); });
    }
}

// The stored placement.
void TKeyViewFormEx::buildPlacementStore()
{
    FormStorage = new TCRevFormStorage(this);
    FormStorage->SetIniFileName(QStringLiteral("Software\\Velmar\\Kvo509\\"));
    FormStorage->SetIniSection(QStringLiteral("HTMLKeyViewer2"));
}

// The message over the view over the buttons.
void TKeyViewFormEx::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbl1);
    content_ = new QVBoxLayout;
    content_->addWidget(htmlLite1);
    // The stretch of 1 gives the spare height to the page, while the message and the button row
    // keep their own.
    layout->addLayout(content_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button5);
    buttons->addWidget(Button6);
    buttons->addStretch(1);
    // Added in reverse, so Button1 is always the rightmost. With vbkConfirmAll the row reads
    // "Выполнить", "Пропустить", "Все", "Прекратить"; hidden buttons take up no room.
    for (QPushButton* b : {Button4, Button3, Button2, Button1}) {
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
}

TKeyViewFormEx::~TKeyViewFormEx() = default;

// Gives a button its caption and result and shows it; buttons not passed here stay hidden after
// setViewButtons.
void TKeyViewFormEx::setButton(QPushButton* button, const char* caption, int result)
{
    button->setText(toQString(caption));
    button->setProperty(kResultProperty, result);
    button->setVisible(true);
}

void TKeyViewFormEx::setViewButtons(int kind)
{
    // Everything is cleared first, so going from four buttons to one leaves no old answer visible
    // and no second default.
    for (QPushButton* b : {Button1, Button2, Button3, Button4}) {
        b->setVisible(false);
        b->setDefault(false);
    }
    QPushButton* byDefault = nullptr;
    switch (kind) {
    case vbkConfirm:
        setButton(Button2, "Выполнить", mrOk);
        setButton(Button1, "Прекратить", mrCancel);
        byDefault = Button2;
        escapeButton_ = Button1;
        break;
    case vbkConfirmSkip:
        setButton(Button3, "Выполнить", mrOk);
        setButton(Button2, "Пропустить", mrNo);
        setButton(Button1, "Прекратить", mrCancel);
        byDefault = Button3;
        escapeButton_ = Button1;
        break;
    case vbkConfirmAll:
        setButton(Button4, "Выполнить", mrOk);
        setButton(Button3, "Пропустить", mrNo);
        setButton(Button2, "Все", mrAll);
        setButton(Button1, "Прекратить", mrCancel);
        byDefault = Button4;
        // Escape skips here with mrNo instead of cancelling; closing the window by its frame still
        // goes through reject and gives mrCancel.
        escapeButton_ = Button3;
        break;
    // Any kind not listed above, vbkClose among them, gets the single close button.
    default:
        setButton(Button1, "Закрыть", mrCancel);
        byDefault = Button1;
        escapeButton_ = Button1;
        break;
    }
    byDefault->setDefault(true);
}

void TKeyViewFormEx::showPage(const TCString& html)
{
    htmlLite1->loadPage(html);
    // The source text is kept because printing and saving work from it, not from the document Qt
    // has parsed for the view.
    savedPage_ = html;
}

void TKeyViewFormEx::showQuestionLabel(const QString& caption, bool visible)
{
    // A blank and a line break around the caption set it off from the window's edge and the page.
    lbl1->setText(QStringLiteral(" \n") + caption + QStringLiteral(" \n"));
    lbl1->setVisible(visible);
}

// The base version would end with QDialog::Rejected; callers compare against the mr values, so a
// dismissed window reports the same result as the cancel button.
void TKeyViewFormEx::reject()
{
    done(mrCancel);
}

void TKeyViewFormEx::keyPressEvent(QKeyEvent* event)
{
    // QDialog would turn Escape into reject. Clicking the button instead returns the result that
    // button holds, which may be mrNo. If the button is not visible, the base handling applies.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && escapeButton_ != nullptr &&
        escapeButton_->isVisible()) {
        escapeButton_->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TKeyViewFormEx::PrintActionExecute()
{
    // The dialog stores its choices in printer_, which lives as long as the window, so a second
    // print starts from the same settings.
    if (htmlpages::askPrintSettings(*printer_, this)) {
        htmlpages::printPage(*printer_, *htmlv33, savedPage_);
    }
}

void TKeyViewFormEx::SaveHTMLActionExecute()
{
    // lastSavedPath_ is both the suggestion and the answer: a cancelled dialog leaves it alone,
    // and the next one offers the last chosen file. writePages reports a failed write itself.
    if (htmlpages::askHtmlFileName(this, lastSavedPath_)) {
        htmlpages::writePages(lastSavedPath_, {savedPage_});
    }
}
