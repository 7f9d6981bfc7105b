// The HTML page of the viewer's windows.
#include "app/objectviews/THTMLViewer.h"

#include <components/common/colors.h>
#include <components/common/sys_text.h>

#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QPalette>
#include <QtGui/QTextDocument>
#include <QtGui/QTextOption>

THTMLViewer::THTMLViewer(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    // Lines break between words only: a narrow table cell otherwise broke a hex byte ("0" above
    // "4") or a label inside a word. A table wider than the view scrolls instead.
    setWordWrapMode(QTextOption::WordWrap);
}

void THTMLViewer::loadPage(const TCString& html)
{
    page_ = html;
    // The whole page, by its length: nothing is cut, whatever its size.
    setHtml(toQString(html));
}

QVariant THTMLViewer::loadResource(int type, const QUrl&)
{
    // A resource left unanswered (a null value) is not the end of it: the document then reads a
    // local file of that name itself, and a picture it still lacks is read by its image handler
    // from the name. Only an answer that is there, though empty, keeps both away from the file.
    if (type == QTextDocument::ImageResource) {
        QImage nothing(1, 1, QImage::Format_ARGB32);
        nothing.fill(Qt::transparent);
        return nothing;
    }
    return QString();
}

void THTMLViewer::applyInfoBackground()
{
    QPalette p = palette();
    p.setColor(QPalette::Base, toQColor(clInfoBk));
    p.setColor(QPalette::Text, toQColor(clInfoText));
    setPalette(p);
}

void THTMLViewer::setPreformattedFont(const QString& family)
{
    preformattedFont_ = family;
    QString css;
    if (!family.isEmpty()) {
        QString quoted = family;
        quoted.remove(QLatin1Char('"'));
        css = QStringLiteral("pre, tt, code { font-family: \"") + quoted + QStringLiteral("\"; }");
    }
    document()->setDefaultStyleSheet(css);
}

void THTMLViewer::copySettingsFrom(const THTMLViewer& other)
{
    setPalette(other.palette());
    setFont(other.font());
    setFrameShape(other.frameShape());
    setFrameShadow(other.frameShadow());
    setLineWidth(other.lineWidth());
    document()->setDefaultFont(other.document()->defaultFont());
    document()->setDocumentMargin(other.document()->documentMargin());
    setPreformattedFont(other.preformattedFont_);
}

void THTMLViewer::doSetSource(const QUrl&, QTextDocument::ResourceType) {}

void THTMLViewer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::ControlModifier) {
        copy();
        event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}
