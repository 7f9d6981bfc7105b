// Opening a key container through the container dialog with password retries, and asking where
// and how to write one.
#pragma once

#include <baselib/TCString.h>

#include <pkiapi/kvo_status.h>

#include <QtCore/QString>

#include <cstddef>

class TCBaseUserKeysContext;

/// Asks for the container ("Загрузка контейнера <titleSuffix>"), loads it and deciphers it; a
/// wrong password gives "Пароль введен неверно!" and the password dialog again. password (out,
/// passwordSize bytes; null for a wiped buffer of its own) receives the password used. Any other
/// failure is shown once ("Загрузка контейнера <path>. <status text>!"). Only a path that opened
/// joins the dialog's path history. Returns the status: 0, KVO_E_CANCELLED when a dialog was
/// cancelled, or the failure.
KvoStatus loadContainerDlg(const QString& titleSuffix, TCBaseUserKeysContext& container, char* password,
                           std::size_t passwordSize, const char* historyName);
/// Asks where to write a container ("Запись контейнера"): path (out), nativeFormat (in/out: the
/// native format rather than PKCS#12), password (in: the PIN a device is tested with, may be
/// null), mediaId (out, may be null). True on OK.
bool saveContainerDlg(TCString& path, bool& nativeFormat, char* password, std::size_t passwordSize,
                      char* mediaId);
