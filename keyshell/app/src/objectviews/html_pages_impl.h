// What the object and chain views share: printing an HTML page over a chosen page range, the save
// dialog and writer of HTML files, and object texts made safe for tab and window captions.
#pragma once

#include <baselib/TCString.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <vector>

class QPrinter;
class QWidget;
class THTMLViewer;

namespace htmlpages {

/// Pages offered by the print dialog, and printed when the user chose no range.
inline constexpr int kFirstPrintedPage = 1;
inline constexpr int kLastPrintedPage = 9999;

/// The print dialog over parent for printer: pages 1 to 9999, a page range may be chosen. False
/// when the user cancels it.
bool askPrintSettings(QPrinter& printer, QWidget* parent);
/// Prints page (system text, whole) through the hidden viewer on printer: the page range chosen in
/// the print dialog, else pages 1 to 9999. Shows the hourglass while the page is laid out.
void printPage(QPrinter& printer, THTMLViewer& hidden, const TCString& page);

/// The save dialog of HTML files over parent: default extension "Html", filter
/// "HTML-файлы(*.html)|*.html", asks before overwriting a file. in/out path; false when cancelled.
bool askHtmlFileName(QWidget* parent, QString& path);
/// One HTML document of the pages (system text) one after another, each followed by CR LF, in
/// UTF-8 under a head that declares it.
QByteArray htmlDocument(const std::vector<TCString>& pages);
/// Writes htmlDocument(pages) to the file: the file is replaced whole or, on failure, left as it
/// was. On failure an error box names the file; false.
bool writePages(const QString& path, const std::vector<TCString>& pages);

/// A caption of a tab page: the text as it stands ("&" shows as itself, not as a shortcut mark).
QString tabCaption(const QString& text);
/// A window caption: the text as it stands ("[*]" shows as itself, not as the modified mark).
QString windowCaption(const QString& text);

} // namespace htmlpages
