// The file and certificate dialogs the chain view's browsing mode asks for files with: the open and
// save dialogs with a title, filter and default extension, and reading or writing a certificate
// with its error messages and another try.
#pragma once

#include <baselib/TCString.h>

class TKvo509;

namespace filedlg {

/// The open dialog: only an existing file may be chosen. in/out path (system text): where the
/// dialog starts, then the chosen file; false when cancelled. filter: "description|patterns|...".
bool openFileDlg(TCString& path, const char* title, const char* filter, const char* defaultExt);
/// The save dialog: asks before overwriting a file. in/out path as openFileDlg.
bool saveFileDlg(TCString& path, const char* title, const char* filter, const char* defaultExt);

/// Reads a certificate (DER or PEM) from a file the user picks (title: the dialog's, null for
/// "Загрузка сертификата"); a file that gives no certificate shows an error box and the dialog
/// again. With confirm the certificate is first shown for confirmation ("Загрузка"); declined, the
/// dialog comes again. out certificate; false when the dialog is cancelled.
bool readCertificateDlg(const char* title, TKvo509& certificate, bool confirm);
/// Writes the certificate as DER to a file the user picks; a failed write shows an error box and
/// the dialog again. False when the dialog is cancelled.
bool writeCertificateDlg(TKvo509& certificate);

} // namespace filedlg
