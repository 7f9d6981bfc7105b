// The dialogs the container frames ask through: the program's message box, the password and
// container dialogs, file choice, object and chain confirmation and the operation-result view.
// One place, so the frames name each dialog once.
#pragma once

#include "app/modal_results.h"

#include <baselib/TCString.h>
#include <pkiapi/kvo_status.h>

#include <cstddef>

class TCBaseUserKeysContext;
class TCLogGrabber;
class TCXCertsChain;
class TKvo509;
class TKvo509Base;
class TKvo509Req;

namespace frameprompt {

/// Modal results of the message box.
using ::mrCancel;
using ::mrNo;
using ::mrOk;
using ::mrYes;
/// Message kinds: 0 warning, 1 error, 2 information, 3 confirmation.
enum : int { mkWarning = 0, mkError = 1, mkInformation = 2, mkConfirmation = 3 };
/// Button sets.
enum : unsigned { mbYes = 1u, mbNo = 2u, mbOk = 4u };

/// The program message box with the kind's caption; the pressed button's modal result (closing
/// the box answers mrCancel).
int showMessage(const TCString& text, int kind, unsigned buttons);

/// Asks for a container and its password and opens it into ctx (a wrong password is asked again).
/// password (out, size bytes): the password it was opened with. 0xC0800024 when cancelled, else
/// the load status (failures shown).
KvoStatus loadContainer(TCBaseUserKeysContext& ctx, char* password, std::size_t size);
/// Asks for a new password twice. out (size bytes) receives it; false when cancelled.
bool makePassword(char* out, std::size_t size, const char* title);
/// The container dialog in save mode ("Запись контейнера"): path (out), password (in/out, size
/// bytes, pre-filled) and format (in/out: 0 PFX, 1 NCTX). False when cancelled.
bool saveContainer(TCString& path, char* password, std::size_t size, int& format);
/// An open-file dialog; path (out). False when cancelled.
bool openFile(TCString& path, const char* title, const char* filter, const char* ext);
/// Writes the certificate or request to a file the user names, asking again after a failure.
bool writeCertificate(TKvo509& cert);
bool writeRequest(TKvo509Req& req);
/// Shows the object for an operation; the modal result (1 confirms).
int confirmObject(TKvo509Base* object, bool confirm, const char* actionText);
/// Reads a certificate from a file the user chooses into out; false when cancelled.
bool readCertificate(const char* title, TKvo509& out, bool confirm);
/// Shows the chain for acceptance; true when accepted.
bool chainView(TCXCertsChain& chain, bool confirming);
/// Shows the captured journal lines; the modal result (6 yes, 2 otherwise).
int logGrabView(const TCLogGrabber& grabber, int kind, const char* caption, const char* question);

} // namespace frameprompt
