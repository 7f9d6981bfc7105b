// The object view window: the HTML page of one PKI object and, on tab pages of their own, the
// objects related to it (its issuers or certifiers and, for a revocation request, the certificate
// it revokes); a long CRL is first shown without its entries, which one action then adds.
#pragma once

#include "app/objectviews/TKeyViewFormEx.h"

#include <vector>

class QTabWidget;
class TKvo509Base;

/// CRLs with more entries than this are first shown without them.
inline constexpr int kCrlEntriesShownAtOnce = 1000;

class TCViewKvo509BaseForm : public TKeyViewFormEx
{
    Q_OBJECT

public:
    explicit TCViewKvo509BaseForm(QWidget* parent = nullptr);
    ~TCViewKvo509BaseForm() override;

    /// Shows the object (not owned; it and its related objects must outlive the window): its page
    /// (a CRL of at most 1000 entries with its entries), the first tab's caption, and one tab page
    /// per related object. Replaces what was shown before.
    void setViewObject(TKvo509Base* object);
    TKvo509Base* viewObject() const { return object_; }
    /// The object of the active tab page while the tabs are shown, else the shown object.
    TKvo509Base* currentObject() const;
    /// Prints the object's printable page: copies (when not 0) become the printer's number of
    /// copies; with askDialog the print dialog runs first. False when there is no object or the
    /// user cancels the print dialog.
    bool printObjectView(TKvo509Base* object, bool askDialog, int copies);

    QTabWidget* pgc1;
    QWidget* ts1;
    QAction* actViewCRLElements;

protected:
    /// Prints the current object (the print dialog first).
    void PrintActionExecute() override;
    /// Writes the current object's printable page to the HTML file chosen in the save dialog.
    void SaveHTMLActionExecute() override;
    /// Shows the shown CRL's page with all its entries and disables itself.
    void actViewCRLElementsExecute();

private:
    void addObjectPage(const QString& caption, TKvo509Base* object);
    void removeObjectPages();

    TKvo509Base* object_ = nullptr;
    /// The object each tab page shows, by the tab's index.
    std::vector<TKvo509Base*> sheetObjects_;
};
