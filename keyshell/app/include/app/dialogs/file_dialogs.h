// The viewer's file dialogs with their fixed titles, filters and extensions, and the dialogs that
// read a certificate from a file or write a certificate or a request to one, asking again after a
// failure.
#pragma once

#include <baselib/TCString.h>

#include <QtCore/QString>

class TKvo509;
class TKvo509Base;
class TKvo509Req;

/// Whether the path reaches the system whole: code page 1251 holds each of its characters (one it
/// lacks would become '?', and the path another file's). When it does not, the error box "<subject>
/// содержит символы, которых нет в кодовой странице Windows-1251!" has been shown. subject: system
/// text naming what the path is, as "Путь к файлу".
bool sysPathAccepted(const QString& path, const char* subject);

/// Open dialog (the file must exist): path in/out (system text; the start folder and file when
/// not empty); filter in the "caption|pattern|..." form. True with the chosen path; a name the
/// system cannot take whole is refused (sysPathAccepted) and the dialog comes again.
bool openFileDlg(TCString& path, const QString& title, const QString& filter, const QString& defaultExt);
/// Save dialog (asks before overwriting). True with the chosen path.
bool saveFileDlg(TCString& path, const QString& title, const QString& filter, const QString& defaultExt);

/// The title, else "Загрузка сертификата"; certificates (*.crt, *.cer) and all files.
bool openCertificateFileDlg(TCString& path, const QString& title = QString());
/// "Запись сертификата".
bool saveCertificateFileDlg(TCString& path);
/// "Запись запроса"; plain requests (*.p10), with withSigned also registered requests (*.rq7).
bool saveReqFileDlg(TCString& path, bool withSigned);
/// The title, else "Запись запроса"; registered requests (*.rq7).
bool saveSignedReqFileDlg(TCString& path, const QString& title = QString());

/// The filters of the certificate and request dialogs above, in the "caption|pattern" form.
QString certificateOpenFilter();
QString certificateSaveFilter();
QString requestFilter(bool withSigned);
QString signedRequestFilter();

/// The confirmation view of an object read from a file: the modal result (1 confirms). The object
/// views' confirmObjectView unless another is set; null sets that one back.
using TConfirmObjectViewFunc = int (*)(TKvo509Base* object, bool confirm, const QString& actionText);
void setConfirmObjectViewFunc(TConfirmObjectViewFunc func);

/// Asks for a certificate file until one reads (DER or PEM) and, with confirm, its view is
/// confirmed; a file that cannot be read gives an error box and the dialog again. True with the
/// certificate copied into certificate; false when the dialog was cancelled.
bool readCertificateDlg(const QString& title, TKvo509& certificate, bool confirm);
/// Asks for a file and writes the certificate as DER; a failed write gives an error box and the
/// dialog again. False when cancelled.
bool writeCertificateDlg(TKvo509& certificate);
/// The same for a PKCS#10 request.
bool writeRequestDlg(TKvo509Req& request);
