// The registration service's protocol: one DER object sent with a POST, an object's status asked
// and an issued object fetched with a GET, over plain HTTP 1.0; the service's reply codes and the
// transport's failures become status codes and journal lines.
#pragma once

#include <baselib/TCString.h>
#include <pkiapi/kvo_status.h>

#include <cstddef>
#include <cstdint>
#include <memory>

class TCMemoryIOStream;
class TKvo509Base;

/// The protocol layer of the registration-service client. Requests go to the base address
/// followed directly by "?mode=..." and carry the content type "text/html; charset=utf-8"; texts
/// go over the wire as UTF-8. The service's result code comes back in the status line's reason
/// phrase as "0x" and up to 8 hexadecimal digits, optionally followed by ":" and a message. Every
/// transfer has a connect time-out of 300 ms, an overall time-out and a cap on the reply body;
/// only http and https are spoken and redirects are not followed. Every failure is a status code
/// and a journal line; nothing is shown but, while a transfer runs on the GUI thread, the progress
/// window with what runs and its Cancel (runTransferWithProgress): the exchange itself runs on a
/// thread of its own, everything else of the client on the caller's. A cancelled transfer ends at
/// once with 0xC0800024 and a journal line. Not safe for concurrent use.
class TKvoHTTPClient
{
public:
    /// Called after every request (onRequestDone), and with the body text of getToString or none
    /// (onTextReply); user is the value given with the function.
    using TRequestDoneFunc = void (*)(void* user, TKvoHTTPClient* http);
    using TTextReplyFunc = void (*)(void* user, TKvoHTTPClient* http, const char* text);

    static constexpr long kConnectTimeoutMs = 300;
    static constexpr long kDefaultTransferTimeoutMs = 30000;
    static constexpr std::size_t kDefaultMaxBody = 1u << 20;

    /// setBaseUrl(address) when an address is given.
    explicit TKvoHTTPClient(const char* address = nullptr);
    virtual ~TKvoHTTPClient();
    TKvoHTTPClient(const TKvoHTTPClient&) = delete;
    TKvoHTTPClient& operator=(const TKvoHTTPClient&) = delete;

    /// Keeps the address whole (scheme, host, port and path all reach the request URLs). The port
    /// text is the decimal number after the first ":" past an "http:" or "https:" prefix when that
    /// number is not 0, and "80" when the address has no such colon.
    void setBaseUrl(const char* address);
    const TCString& serverUrl() const { return baseUrl_; }
    const TCString& port() const { return port_; }

    /// Sets the overall time-out of one transfer and the largest reply body accepted.
    void setTransferLimits(long timeoutMs, std::size_t maxBody);
    void setOnRequestDone(TRequestDoneFunc fn, void* user);
    void setOnTextReply(TTextReplyFunc fn, void* user);

    /// POSTs the stream's bytes to url (system text); the reply body is not used. 0; an HTTP
    /// answer other than 2xx gives 0xC0C00000 | code and journals "Ошибка обмена %s!"; a transport
    /// failure (refused, time-out, name not found, TLS, a broken connection, a scheme other than
    /// http or https) gives 0xC0800026 and journals "Общая ошибка:\"%s\"!"; a cancelled transfer
    /// gives 0xC0800024. Each journal line names the server's address and the cause in the
    /// system's own words. Once the reply's status line and header have come, the reply is that
    /// status: its body is read up to the cap and the rest dropped, and a body cut short, a
    /// time-out or a Cancel while it runs changes nothing.
    KvoStatus postStream(const char* url, TCMemoryIOStream& stream);
    /// GETs url into stream (appended); codes as postStream, and a body over the cap is a transport
    /// failure (0xC0800026).
    KvoStatus getToStream(const char* url, TCMemoryIOStream& stream);
    /// GETs url; text receives the body converted from UTF-8 to system text. Codes as postStream.
    KvoStatus getToString(const char* url, TCString& text);

    /// The reply code of a reply text: "0x" (any case), then 1 to 8 hexadecimal digits, then ":"
    /// and a message (given to text when not null) or the end of the text. -1 when the text holds
    /// no such code (no "0x", other characters after the digits, or more than 8 digits).
    static std::int64_t parseReplyCode(const char* reply, TCString* text);
    /// The code of a reply text. A code with a message, other than 0, journals "Сервер: %s" under
    /// the code when it is a failure and under 0 otherwise. A text without a code journals
    /// 0xC0800049 "Анализ результата запроса..." and gives 0xC0800049.
    static KvoStatus checkReply(const char* reply);

    /// POSTs the der (length bytes) as an object of objClass to the register URL; a transport
    /// failure, else checkReply of the status text.
    KvoStatus sendObject(const void* der, unsigned length, int objClass);
    /// sendObject of the object's DER under its class; 0xC080000C (journalled) when it does not
    /// encode.
    KvoStatus sendAsn1Object(TKvo509Base& object);
    /// GETs the status of the object id (hexadecimal key identifier) of objClass. A failure of the
    /// transfer or of the status text's code is returned; otherwise the body's code goes to
    /// objectStatus (when not null) and its message to text (when not null), and the status
    /// text's code is returned. A body without a code journals and gives 0xC0800049.
    KvoStatus queryObjectStatus(int objClass, const char* id, std::uint32_t* objectStatus, TCString* text);
    /// GETs the object id of object's class and decodes the body into object. A failure of the
    /// transfer or of the status text's code is returned; a body that is not exactly one object
    /// of that class journals and gives 0xC080000D.
    KvoStatus fetchObject(TKvo509Base& object, const char* id);

    /// The reason phrase of the last reply's status line (system text) and its status code (0
    /// when no reply came).
    const TCString& statusText() const { return statusText_; }
    long responseCode() const { return responseCode_; }

private:
    struct Transfer;
    /// One request: url (system text), what the progress window shows while it runs, the body to
    /// POST (null for a GET), the reply body into body. 0, 0xC0800024 when cancelled, or the
    /// transport's and HTTP's failure status, journalled.
    KvoStatus perform(const char* url, const char* what, const std::uint8_t* post, std::size_t postLength,
                      TCString* body, TCMemoryIOStream* stream);
    /// The progress window's text: the task (when one is named) and the action with the address.
    TCString progressText(const char* action) const;
    void done(const char* text);

    void* curl_ = nullptr;
    TCString baseUrl_;
    TCString port_;
    TCString statusText_;
    TCString task_;
    long responseCode_ = 0;
    long transferTimeoutMs_ = kDefaultTransferTimeoutMs;
    std::size_t maxBody_ = kDefaultMaxBody;
    TRequestDoneFunc onRequestDone_ = nullptr;
    void* requestDoneUser_ = nullptr;
    TTextReplyFunc onTextReply_ = nullptr;
    void* textReplyUser_ = nullptr;
};
