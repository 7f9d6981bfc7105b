// The viewer's HTML page: a read-only browser of the pages the PKI library builds for its objects.
// It loads nothing from outside (no picture, style sheet or page, neither from a file nor from the
// network), follows no link and shows every page whole, however long.
#pragma once

#include <baselib/TCString.h>

#include <QtCore/QString>
#include <QtWidgets/QTextBrowser>

class THTMLViewer : public QTextBrowser
{
    Q_OBJECT

public:
    explicit THTMLViewer(QWidget* parent = nullptr);

    /// Shows the page (HTML in system text), replacing the one shown.
    void loadPage(const TCString& html);
    /// The page shown, as it was given.
    const TCString& page() const { return page_; }

    /// Answers every resource a page names with a placeholder of its own (an empty picture, an
    /// empty text), so that neither the browser nor its document goes to a file or the network for
    /// it.
    QVariant loadResource(int type, const QUrl& name) override;

    /// The default background becomes the style's info-background colour.
    void applyInfoBackground();
    /// The font family of preformatted text.
    QString preformattedFont() const { return preformattedFont_; }
    void setPreformattedFont(const QString& family);
    /// Takes over another viewer's background, frame, fonts and text colours.
    void copySettingsFrom(const THTMLViewer& other);

protected:
    /// Links are never followed: asking for another page changes nothing.
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;
    /// Ctrl+Insert copies the selection.
    void keyPressEvent(QKeyEvent* event) override;

private:
    TCString page_;
    QString preformattedFont_;
};
