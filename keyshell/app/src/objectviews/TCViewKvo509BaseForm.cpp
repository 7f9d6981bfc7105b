// The object view window.
#include "app/objectviews/TCViewKvo509BaseForm.h"

#include "app/objectviews/THTMLViewer.h"
#include "html_pages_impl.h"

#include <components/common/actions.h>
#include <components/common/sys_text.h>
#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/requests/TKvoRevReq.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509Base.h>

#include <QtGui/QAction>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

namespace {

// A CRL's page with all its entries.
TCString crlPageWithEntries(TKvoCrl& crl)
{
    TCString page;
    crl.htmlView(page, false);
    return page;
}

// The caption of a related object's tab: the title and the object's common name in quotes.
QString relatedCaption(const char* title, TKvo509Base& object)
{
    TCString text;
    text.printf("%s\"%s\"", title, object.commonName().c_str());
    return htmlpages::tabCaption(toQString(text));
}

} // namespace

TCViewKvo509BaseForm::TCViewKvo509BaseForm(QWidget* parent) : TKeyViewFormEx(parent)
{
    setObjectName(QStringLiteral("CViewKvo509BaseForm"));
    htmlLite1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // The tabs stay hidden while only the main object is shown; until addObjectPage needs them,
    // htmlLite1 sits directly in content() and ts1 is empty.
    pgc1 = new QTabWidget(this);
    pgc1->setObjectName(QStringLiteral("pgc1"));
    ts1 = new QWidget;
    ts1->setObjectName(QStringLiteral("ts1"));
    auto* sheet = new QVBoxLayout(ts1);
    sheet->setContentsMargins(0, 0, 0, 0);
    pgc1->addTab(ts1, toQString("Объект"));
    pgc1->hide();
    content()->addWidget(pgc1);
    // Entry i belongs to tab i; entry 0 is the main object and is null until setViewObject fills
    // it.
    sheetObjects_.push_back(nullptr);

    actViewCRLElements = newAction(this, "actViewCRLElements", "Показать список элементов",
                                   "Показать список элементов|Показать список элементов отзыва ");
    actViewCRLElements->setVisible(false);
    connect(actViewCRLElements, &QAction::triggered, this, &TCViewKvo509BaseForm::actViewCRLElementsExecute);
    htmlLite1->addAction(newSeparator(this));
    htmlLite1->addAction(actViewCRLElements);
}

TCViewKvo509BaseForm::~TCViewKvo509BaseForm() = default;

// Keeps the bare pointer for later printing and saving, so the object must outlive its display.
// Pages of the former object go first, which also puts htmlLite1 back in place; null leaves an
// empty page with the entries command hidden.
void TCViewKvo509BaseForm::setViewObject(TKvo509Base* object)
{
    removeObjectPages();
    object_ = object;
    sheetObjects_[0] = object;
    actViewCRLElements->setVisible(false);
    if (object == nullptr) {
        showPage(TCString());
        return;
    }

    TCString page;
    auto* crl = object->getClass() == kcnCrl ? dynamic_cast<TKvoCrl*>(object) : nullptr;
    // A list of up to kCrlEntriesShownAtOnce entries, that number included, is shown in full at
    // once. A longer one gets its ordinary view, and its entries wait for the command.
    if (crl != nullptr && crl->numRev() <= kCrlEntriesShownAtOnce) {
        page = crlPageWithEntries(*crl);
    } else {
        object->getView(page, false);
        if (crl != nullptr) {
            actViewCRLElements->setVisible(true);
            actViewCRLElements->setEnabled(true);
        }
    }
    showPage(page);

    TCString caption;
    const char* classCaption = object->caption();
    caption.printf("%s ключа%s", classCaption != nullptr ? classCaption : "",
                   object->getKindDescirption(false).c_str());
    const TCString cn = object->commonName();
    // The owner part is left off when the common name is empty, rather than showing empty quotes.
    if (!cn.isEmpty()) {
        caption.cat_printf(" владельца  \"%s\"", cn.c_str());
    }
    pgc1->setTabText(0, htmlpages::tabCaption(toQString(caption)));

    if (object->getClass() == kcnRevReq) {
        if (auto* request = dynamic_cast<TKvoRevReq*>(object)) {
            if (TKvo509* revoked = request->revokedCert(false)) {
                addObjectPage(relatedCaption("Отзываемый сертификат, владелец-", *revoked), revoked);
            }
        }
    }
    // Issuer tabs follow in index order and stop at the first null: with a count of 3 and a null
    // at index 1, only issuer 0 gets a tab.
    if (object->getIssuerCrt() != nullptr) {
        const bool issued = object->getClass() == kcnCertificate || object->getClass() == kcnCrl;
        const int n = object->getIssuersCount();
        for (int i = 0; i < n; ++i) {
            TKvo509* issuer = object->getIssuerCrtNum(i);
            if (issuer == nullptr) {
                break;
            }
            addObjectPage(relatedCaption(issued ? "Издатель: " : "Удостоверитель: ", *issuer), issuer);
        }
    }
}

void TCViewKvo509BaseForm::addObjectPage(const QString& caption, TKvo509Base* object)
{
    // Only the first related page finds the tabs hidden and moves htmlLite1 into ts1. isHidden()
    // looks at the widget's own hidden state, so this works even before the window is shown, where
    // isVisible() would be false.
    if (pgc1->isHidden()) {
        content()->removeWidget(htmlLite1);
        ts1->layout()->addWidget(htmlLite1);
        htmlLite1->show();
        pgc1->show();
        pgc1->setCurrentIndex(0);
    }
    auto* sheet = new QWidget;
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* viewer = new THTMLViewer(sheet);
    viewer->copySettingsFrom(*htmlLite1);
    viewer->applyInfoBackground();
    layout->addWidget(viewer);
    TCString page;
    object->getView(page, false);
    viewer->loadPage(page);
    pgc1->addTab(sheet, caption);
    // Pushed together with the tab, so that currentObject can use the tab index here.
    sheetObjects_.push_back(object);
}

void TCViewKvo509BaseForm::removeObjectPages()
{
    while (pgc1->count() > 1) {
        // removeTab does not delete the page widget, so it is fetched first and deleted by hand,
        // its viewer going with it.
        QWidget* sheet = pgc1->widget(pgc1->count() - 1);
        pgc1->removeTab(pgc1->count() - 1);
        delete sheet;
    }
    sheetObjects_.resize(1);
    if (!pgc1->isHidden()) {
        pgc1->hide();
        ts1->layout()->removeWidget(htmlLite1);
        content()->insertWidget(0, htmlLite1);
        // Taken from the sheet, the page is a hidden widget until shown again.
        htmlLite1->show();
    }
}

// Printing and saving follow the chosen tab; with hidden tabs or an index outside sheetObjects_
// the main object is used.
TKvo509Base* TCViewKvo509BaseForm::currentObject() const
{
    if (pgc1->isHidden()) {
        return object_;
    }
    const int index = pgc1->currentIndex();
    return index >= 0 && index < static_cast<int>(sheetObjects_.size()) ? sheetObjects_[index] : object_;
}

bool TCViewKvo509BaseForm::printObjectView(TKvo509Base* object, bool askDialog, int copies)
{
    if (object == nullptr) {
        return false;
    }
    TCString page;
    object->getView(page, true);
    // Zero copies keeps the printer's present count; any other number is set before the settings
    // are asked for.
    if (copies != 0) {
        printer()->setCopyCount(copies);
    }
    if (askDialog && !htmlpages::askPrintSettings(*printer(), this)) {
        return false;
    }
    htmlpages::printPage(*printer(), *htmlv33, page);
    return true;
}

void TCViewKvo509BaseForm::PrintActionExecute()
{
    printObjectView(currentObject(), true, 0);
}

void TCViewKvo509BaseForm::SaveHTMLActionExecute()
{
    TKvo509Base* object = currentObject();
    if (object == nullptr) {
        return;
    }
    TCString page;
    object->getView(page, true);
    if (htmlpages::askHtmlFileName(this, lastSavedPath_)) {
        htmlpages::writePages(lastSavedPath_, {page});
    }
}

// Works on the main object whatever tab is chosen, and shows the page with entries in place of the
// ordinary one. The command is then disabled until setViewObject is given another long list.
void TCViewKvo509BaseForm::actViewCRLElementsExecute()
{
    auto* crl =
        object_ != nullptr && object_->getClass() == kcnCrl ? dynamic_cast<TKvoCrl*>(object_) : nullptr;
    if (crl == nullptr) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    showPage(crlPageWithEntries(*crl));
    QApplication::restoreOverrideCursor();
    actViewCRLElements->setEnabled(false);
}
