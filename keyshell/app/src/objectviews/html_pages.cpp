// Printing and saving of the views' HTML pages.
#include "html_pages_impl.h"

#include "app/objectviews/THTMLViewer.h"

#include <baselib/journal.h>
#include <components/common/dialog_filters.h>
#include <components/common/sys_text.h>
#include <pkiapi/kvo_status.h>
#include <platform/file_saves.h>

#include <QtCore/QFile>
#include <QtGui/QGuiApplication>
#include <QtGui/QTextDocument>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>

namespace htmlpages {

namespace {

// Keeps the hourglass up while it lives.
class WaitCursor
{
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
    // guarantees it on every way out, and copying is forbidden because a copy would restore twice.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

bool askPrintSettings(QPrinter& printer, QWidget* parent)
{
    // The dialog writes the chosen range into the printer, where printPage looks for it.
    QPrintDialog dialog(&printer, parent);
    dialog.setMinMax(kFirstPrintedPage, kLastPrintedPage);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    return dialog.exec() == QDialog::Accepted;
}

void printPage(QPrinter& printer, THTMLViewer& hidden, const TCString& page)
{
    {
        // The inner block ends the hourglass once the page is loaded, before printing starts.
        const WaitCursor wait;
        hidden.loadPage(page);
    }
    const bool rangeChosen = printer.printRange() == QPrinter::PageRange;
    if (!rangeChosen) {
        // The document's print stops at its own last page, so a three-page document prints pages 1
        // to 3 despite the upper limit.
        printer.setFromTo(kFirstPrintedPage, kLastPrintedPage);
    }
    hidden.document()->print(&printer);
    if (!rangeChosen) {
        // Zeros mean "no range set" in Qt. The caller keeps the printer, so without this the range
        // would carry over to the next print.
        printer.setFromTo(0, 0);
    }
}

bool askHtmlFileName(QWidget* parent, QString& path)
{
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(toNameFilters(toQString("HTML-файлы(*.html)|*.html")));
    // Added only when the typed name has no extension: "report" becomes "report.Html".
    dialog.setDefaultSuffix(QStringLiteral("Html"));
    if (!path.isEmpty()) {
        dialog.selectFile(path);
    }
    // path is assigned only after this check, so a cancelled dialog leaves the caller's value as
    // it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    path = dialog.selectedFiles().first();
    return true;
}

QByteArray htmlDocument(const std::vector<TCString>& pages)
{
    // A browser guesses the encoding of a page that does not declare it (a Linux one as UTF-8, so
    // code page 1251 bytes came out garbled): the file is one whole UTF-8 document that says so.
    QByteArray out = QByteArrayLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
                                       "</head>\r\n");
    for (const TCString& page : pages) {
        // Converted by length, so a zero byte does not end the page early. A Cyrillic "П", one
        // byte CF in code page 1251, becomes the two bytes D0 9F.
        out += toQString(page.c_str(), page.length()).toUtf8();
        out += "\r\n";
    }
    out += "</html>\r\n";
    return out;
}

bool writePages(const QString& path, const std::vector<TCString>& pages)
{
    const QByteArray document = htmlDocument(pages);
    // The writer returns zero on success, and the path is passed in the file system's own
    // encoding.
    const bool ok = kvo::platform::saveWholeFile(QFile::encodeName(path).constData(), document.constData(),
                                                 static_cast<std::size_t>(document.size())) == 0;
    if (!ok) {
        bxlShowErrorMessage(0, static_cast<int>(KVO_E_WRITE), false, "Ошибка записи HTML-файла \"%s\"!",
                            toSysText(path).c_str());
    }
    return ok;
}

QString tabCaption(const QString& text)
{
    QString out = text;
    // "A&B" becomes "A&&B", which Qt draws as "A&B"; a single "&" would vanish and underline the
    // B.
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString windowCaption(const QString& text)
{
    QString out = text;
    // Qt treats "[*]" in a window title as the place of the modified mark and shows a doubled one
    // as a literal "[*]".
    return out.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

} // namespace htmlpages
