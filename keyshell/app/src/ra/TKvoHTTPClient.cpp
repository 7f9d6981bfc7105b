// The registration service's protocol over libcurl: HTTP 1.0 requests with a connect time-out, an
// overall time-out and a body cap; the reply code read from the status line's reason phrase.
#include "app/ra/TKvoHTTPClient.h"

#include <baselib/TCMemoryIOStream.h>
#include <baselib/journal.h>
#include <baselib/status_codes.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/x509/TKvo509Base.h>

#include "app/ra/ca_facility_texts.h"
#include "app/ra/transfer_progress.h"

#include <curl/curl.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

void curlStart()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The UTF-8 form of a system text (the empty text stays empty).
std::string utf8Of(const char* text)
{
    TCString s(text != nullptr ? text : "");
    if (s.length() != 0) {
        s.toUtf8();
    }
    return s.c_str();
}

// A text from the wire (UTF-8) as system text; bytes that are no UTF-8 are kept as they came.
TCString systemText(const std::string& utf8)
{
    TCString s(utf8.c_str());
    s.fromUtf8();
    return s;
}

// Whether text begins with prefix (ASCII letters compared without case).
bool startsWithIC(const char* text, const char* prefix)
{
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (std::toupper(static_cast<unsigned char>(*text)) !=
            std::toupper(static_cast<unsigned char>(*prefix))) {
            return false;
        }
    }
    return true;
}

// The class's genitive caption ("" when the class has none).
const char* captionOf(int objClass)
{
    const char* caption = getKvoGI_caption(objClass);
    return caption != nullptr ? caption : "";
}

// The task a request belongs to, named in the progress window for as long as the scope lives.
class TaskScope
{
public:
    explicit TaskScope(TCString& task) : task_(task) {}
    ~TaskScope() { task_.clear(); }
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;

private:
    TCString& task_;
};

// One transfer of an easy handle driven through a multi handle of its own, so that another thread
// can end it at once: cancel() wakes the wait for the network and the transfer stops there.
class CancellableRun
{
public:
    CancellableRun() : multi_(curl_multi_init()) {}
    ~CancellableRun()
    {
        if (multi_ != nullptr) {
            curl_multi_cleanup(multi_);
        }
    }
    CancellableRun(const CancellableRun&) = delete;
    CancellableRun& operator=(const CancellableRun&) = delete;

    // The transfer's result; CURLE_ABORTED_BY_CALLBACK once cancelled.
    CURLcode perform(CURL* easy)
    {
        if (multi_ == nullptr || curl_multi_add_handle(multi_, easy) != CURLM_OK) {
            return CURLE_OUT_OF_MEMORY;
        }
        CURLcode result = CURLE_OK;
        for (;;) {
            if (cancelled_) {
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            int running = 0;
            if (curl_multi_perform(multi_, &running) != CURLM_OK) {
                result = CURLE_RECV_ERROR;
                break;
            }
            if (running == 0) {
                int left = 0;
                const CURLMsg* msg = curl_multi_info_read(multi_, &left);
                result = msg != nullptr && msg->msg == CURLMSG_DONE ? msg->data.result : CURLE_RECV_ERROR;
                break;
            }
            // The wait ends at network activity, at the handle's own time-outs or at a wake-up.
            if (curl_multi_poll(multi_, nullptr, 0, kPollMs, nullptr) != CURLM_OK) {
                result = CURLE_RECV_ERROR;
                break;
            }
        }
        curl_multi_remove_handle(multi_, easy);
        return result;
    }

    // From any thread.
    void cancel()
    {
        cancelled_ = true;
        if (multi_ != nullptr) {
            curl_multi_wakeup(multi_);
        }
    }

    bool cancelled() const { return cancelled_; }

private:
    static constexpr int kPollMs = 1000;
    CURLM* multi_;
    std::atomic<bool> cancelled_{false};
};

// A time-out as a user reads it: whole seconds from a second up, milliseconds below.
TCString durationText(long ms)
{
    TCString text;
    if (ms >= 1000) {
        text.printf("%ld с", (ms + 500) / 1000);
    } else {
        text.printf("%ld мс", ms);
    }
    return text;
}

// Why an exchange with server failed, in the system's words: the transport library's own texts
// (English, and about sockets rather than the service) never reach the user. connected tells a
// time-out of the connection from one of the answer.
TCString transportFailureText(CURLcode rc, const char* server, bool connected, long timeoutMs)
{
    TCString text;
    switch (rc) {
    case CURLE_COULDNT_CONNECT:
        text.printf("Нет соединения с сервером %s: сервер не принимает соединения", server);
        break;
    case CURLE_OPERATION_TIMEDOUT:
        if (connected) {
            text.printf("Сервер %s не ответил за %s", server, durationText(timeoutMs).c_str());
        } else {
            text.printf("Нет соединения с сервером %s: истекло время ожидания соединения", server);
        }
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        text.printf("Нет соединения с сервером %s: имя узла не найдено", server);
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        text.printf("Нет соединения с сервером %s: адрес не поддерживается (допустимы http и https)", server);
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
        text.printf("Нет соединения с сервером %s: ошибка защищенного соединения (TLS)", server);
        break;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        text.printf("Обмен с сервером %s прерван: соединение разорвано", server);
        break;
    case CURLE_WEIRD_SERVER_REPLY:
        text.printf("Сервер %s ответил не по протоколу HTTP", server);
        break;
    case CURLE_OUT_OF_MEMORY:
        text.printf("Недостаточно памяти для обмена с сервером %s", server);
        break;
    default:
        text.printf("Сбой обмена с сервером %s (код %d)", server, static_cast<int>(rc));
        break;
    }
    return text;
}

} // namespace

// What one transfer collects: the body (up to the cap) and the last status line's reason phrase.
// A transfer whose body is not used (keep false) counts it without keeping it.
struct TKvoHTTPClient::Transfer
{
    std::string body;
    std::size_t cap = 0;
    bool keep = true;
    std::size_t received = 0;
    bool overCap = false;
    std::string reason;
    // The last response's header ended with its empty line: its status line is complete.
    bool headerDone = false;

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* t = static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        if (n > t->cap - t->received) {
            t->overCap = true;
            return 0; // ends the transfer with a write error
        }
        t->received += n;
        if (t->keep) {
            t->body.append(data, n);
        }
        return n;
    }

    // A status line "HTTP/x.y ddd reason": the reason phrase without its line end. Every status
    // line replaces the one before (the last one answers).
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* t = static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        std::string_view line(data, n);
        if (line == "\r\n" || line == "\n") {
            t->headerDone = true;
        } else if (line.substr(0, 5) == "HTTP/") {
            t->headerDone = false;
            std::size_t p = line.find(' ');
            p = p == std::string_view::npos ? line.size() : line.find_first_not_of(' ', p);
            p = line.find(' ', p == std::string_view::npos ? line.size() : p);
            std::string_view reason = p == std::string_view::npos ? std::string_view() : line.substr(p + 1);
            while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) {
                reason.remove_suffix(1);
            }
            t->reason.assign(reason);
        }
        return n;
    }
};

TKvoHTTPClient::TKvoHTTPClient(const char* address) : port_("80")
{
    if (address != nullptr) {
        setBaseUrl(address);
    }
}

TKvoHTTPClient::~TKvoHTTPClient()
{
    if (curl_ != nullptr) {
        curl_easy_cleanup(static_cast<CURL*>(curl_));
    }
}

void TKvoHTTPClient::setBaseUrl(const char* address)
{
    baseUrl_ = address != nullptr ? address : "";
    const char* text = baseUrl_.c_str();
    std::size_t from = 0;
    if (startsWithIC(text, "HTTPS:")) {
        from = 6;
    } else if (startsWithIC(text, "HTTP:")) {
        from = 5;
    }
    const char* colon = std::strchr(text + from, ':');
    if (colon == nullptr) {
        port_ = "80";
        return;
    }
    unsigned long port = 0;
    for (const char* p = colon + 1; std::isdigit(static_cast<unsigned char>(*p)) != 0 && port <= 65535; ++p) {
        port = port * 10 + static_cast<unsigned long>(*p - '0');
    }
    if (port != 0 && port <= 65535) {
        port_.printf("%lu", port);
    }
}

void TKvoHTTPClient::setTransferLimits(long timeoutMs, std::size_t maxBody)
{
    transferTimeoutMs_ = timeoutMs;
    maxBody_ = maxBody;
}

void TKvoHTTPClient::setOnRequestDone(TRequestDoneFunc fn, void* user)
{
    onRequestDone_ = fn;
    requestDoneUser_ = user;
}

void TKvoHTTPClient::setOnTextReply(TTextReplyFunc fn, void* user)
{
    onTextReply_ = fn;
    textReplyUser_ = user;
}

TCString TKvoHTTPClient::progressText(const char* action) const
{
    TCString text;
    if (task_.isEmpty()) {
        text.printf("%s \"%s\"...", action, baseUrl_.c_str());
    } else {
        text.printf("%s.\n%s \"%s\"...", task_.c_str(), action, baseUrl_.c_str());
    }
    return text;
}

void TKvoHTTPClient::done(const char* text)
{
    if (onRequestDone_ != nullptr) {
        onRequestDone_(requestDoneUser_, this);
    }
    if (onTextReply_ != nullptr) {
        onTextReply_(textReplyUser_, this, text);
    }
}

KvoStatus TKvoHTTPClient::perform(const char* url, const char* what, const std::uint8_t* post,
                                  std::size_t postLength, TCString* body, TCMemoryIOStream* stream)
{
    statusText_ = "";
    responseCode_ = 0;
    curlStart();
    if (curl_ == nullptr) {
        curl_ = curl_easy_init();
    }
    auto* c = static_cast<CURL*>(curl_);
    if (c == nullptr) {
        BX_HLogFmtText(static_cast<int>(KVO_E_OPERATION), "Общая ошибка:\"%s\"!",
                       transportFailureText(CURLE_OUT_OF_MEMORY, baseUrl_.c_str(), false, 0).c_str());
        return KVO_E_OPERATION;
    }
    curl_easy_reset(c);

    Transfer t;
    t.cap = maxBody_;
    // The reply to a POST answers in its status line alone: whatever body follows is read up to
    // the cap and the rest is dropped, so an accepted object is never reported as a failure (a
    // user would send it again and have it registered twice).
    t.keep = body != nullptr || stream != nullptr;
    const std::string target = utf8Of(url);
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/html; charset=utf-8");
    if (headers != nullptr) {
        headers = curl_slist_append(headers, "Expect:");
    }
    curl_easy_setopt(c, CURLOPT_URL, target.c_str());
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, transferTimeoutMs_);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // The service is reached directly, as the configured address says; proxy settings of the
    // environment do not redirect it.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    if (t.keep) {
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBody_));
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    if (post != nullptr) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postLength));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, postLength != 0 ? reinterpret_cast<const char*>(post) : "");
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    // Only the exchange itself leaves the calling thread; what it collected is read here after.
    CancellableRun run;
    CURLcode rc = CURLE_OK;
    runTransferWithProgress(
        what, [&] { rc = run.perform(c); }, [&] { run.cancel(); });
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &responseCode_);
    curl_off_t connectTime = 0;
    curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connectTime);
    // The handle keeps no pointer to this call's buffers, headers or body.
    curl_easy_reset(c);
    curl_slist_free_all(headers);
    statusText_ = systemText(t.reason);

    // A POST is answered by its status line: once the header is complete, what becomes of the body
    // (over the cap, cut short, a time-out or a Cancel while it runs) changes nothing.
    if (!t.keep && t.headerDone && responseCode_ != 0) {
        rc = CURLE_OK;
    }
    // A Cancel that came only after the exchange had ended changes nothing.
    if (rc == CURLE_ABORTED_BY_CALLBACK && run.cancelled()) {
        BX_HLogFmtText(static_cast<int>(KVO_E_CANCELLED), "Обмен с сервером \"%s\" прерван пользователем!",
                       baseUrl_.c_str());
        return KVO_E_CANCELLED;
    }
    if (rc != CURLE_OK) {
        TCString message;
        if (t.overCap || rc == CURLE_FILESIZE_EXCEEDED) {
            message.printf("Ответ сервера %s превышает %zu байт", baseUrl_.c_str(), maxBody_);
        } else {
            message = transportFailureText(rc, baseUrl_.c_str(), connectTime > 0, transferTimeoutMs_);
        }
        BX_HLogFmtText(static_cast<int>(KVO_E_OPERATION), "Общая ошибка:\"%s\"!", message.c_str());
        return KVO_E_OPERATION;
    }
    if (responseCode_ < 200 || responseCode_ > 299) {
        const KvoStatus st = kTspHttpBase | (static_cast<std::uint32_t>(responseCode_) & 0xFFFFFu);
        // The status in the transport's words where it has them, else as the server put it.
        TCString message;
        message.printf("с сервером %s: код HTTP %ld", baseUrl_.c_str(), responseCode_);
        if (const char* known = httpStatusText(responseCode_)) {
            message.cat_printf(" (%s)", known);
        } else if (statusText_.length() != 0) {
            message.cat_printf(" (%s)", statusText_.c_str());
        }
        BX_HLogFmtText(static_cast<int>(st), "Ошибка обмена %s!", message.c_str());
        return st;
    }
    if (body != nullptr) {
        *body = systemText(t.body);
    }
    if (stream != nullptr && !t.body.empty() &&
        stream->write(t.body.data(), static_cast<unsigned>(t.body.size())) !=
            static_cast<int>(t.body.size())) {
        BX_HLogFmtText(static_cast<int>(KVO_E_OPERATION), "Общая ошибка:\"%s\"!",
                       transportFailureText(CURLE_OUT_OF_MEMORY, baseUrl_.c_str(), true, 0).c_str());
        return KVO_E_OPERATION;
    }
    return 0;
}

KvoStatus TKvoHTTPClient::postStream(const char* url, TCMemoryIOStream& stream)
{
    const KvoStatus st =
        perform(url, progressText("Передача данных на сервер").c_str(),
                static_cast<const std::uint8_t*>(stream.bufferPtr()), stream.length(), nullptr, nullptr);
    done(nullptr);
    return st;
}

KvoStatus TKvoHTTPClient::getToStream(const char* url, TCMemoryIOStream& stream)
{
    const KvoStatus st =
        perform(url, progressText("Получение данных с сервера").c_str(), nullptr, 0, nullptr, &stream);
    done(nullptr);
    return st;
}

KvoStatus TKvoHTTPClient::getToString(const char* url, TCString& text)
{
    text = "";
    const KvoStatus st =
        perform(url, progressText("Получение данных с сервера").c_str(), nullptr, 0, &text, nullptr);
    done(text.c_str());
    return st;
}

std::int64_t TKvoHTTPClient::parseReplyCode(const char* reply, TCString* text)
{
    if (reply == nullptr) {
        return -1;
    }
    const char* p = reply;
    while (*p != '\0' && !(p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))) {
        ++p;
    }
    if (*p == '\0') {
        return -1;
    }
    p += 2;
    std::uint32_t code = 0;
    int digits = 0;
    for (; std::isxdigit(static_cast<unsigned char>(*p)) != 0; ++p, ++digits) {
        if (digits == 8) {
            return -1; // more than a 32-bit code
        }
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        code = code << 4 | static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    if (digits == 0) {
        return -1;
    }
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    if (*p == ':') {
        if (text != nullptr) {
            *text = p + 1;
        }
    } else if (*p != '\0') {
        return -1;
    }
    return code;
}

KvoStatus TKvoHTTPClient::checkReply(const char* reply)
{
    TCString text;
    const std::int64_t code = parseReplyCode(reply, &text);
    if (code < 0) {
        BX_HLogFmtText(static_cast<int>(KVO_E_PARSE),
                       "Анализ результата запроса. Код результата отсутствует в отклике!");
        return KVO_E_PARSE;
    }
    const auto st = static_cast<KvoStatus>(code);
    if (st != 0 && text.length() != 0) {
        BX_HLogFmtText(bxl::isFailure(st) ? static_cast<int>(st) : 0, "Сервер: %s", text.c_str());
    }
    return st;
}

KvoStatus TKvoHTTPClient::sendObject(const void* der, unsigned length, int objClass)
{
    TCString url;
    url.printf("%s?mode=regX509Object&objClass=%d", baseUrl_.c_str(), objClass);
    TCMemoryIOStream stream(der, length, 0);
    const TaskScope scope(task_);
    task_.printf("Отправка %s", captionOf(objClass));
    const KvoStatus st = postStream(url.c_str(), stream);
    return bxl::isFailure(st) ? st : checkReply(statusText_.c_str());
}

KvoStatus TKvoHTTPClient::sendAsn1Object(TKvo509Base& object)
{
    const int size = object.derSize();
    std::vector<unsigned char> der(size > 0 ? static_cast<std::size_t>(size) : 0);
    if (size <= 0 || object._do_i2d(der.data()) != size) {
        BX_HLogFmtText(static_cast<int>(KVO_E_DER_ENCODE), "Ошибка DER-кодирования %s",
                       getKvoGI_caption(object.getClass()) != nullptr ? getKvoGI_caption(object.getClass())
                                                                      : "");
        return KVO_E_DER_ENCODE;
    }
    return sendObject(der.data(), static_cast<unsigned>(der.size()), object.getClass());
}

KvoStatus TKvoHTTPClient::queryObjectStatus(int objClass, const char* id, std::uint32_t* objectStatus,
                                            TCString* text)
{
    TCString url;
    url.printf("%s?mode=getObjectStatus&id=%s&objClass=%d", baseUrl_.c_str(), id != nullptr ? id : "",
               objClass);
    TCString body;
    KvoStatus st = 0;
    {
        const TaskScope scope(task_);
        task_.printf("Запрос статуса %s, id:%s", captionOf(objClass), id != nullptr ? id : "");
        st = getToString(url.c_str(), body);
    }
    if (bxl::isFailure(st)) {
        return st;
    }
    st = checkReply(statusText_.c_str());
    if (bxl::isFailure(st)) {
        return st;
    }
    TCString message;
    const std::int64_t code = parseReplyCode(body.c_str(), &message);
    if (code < 0) {
        BX_HLogFmtText(static_cast<int>(KVO_E_PARSE),
                       "Поучение статуса объекта. Код статуса отсутствует в отклике!");
        return KVO_E_PARSE;
    }
    if (objectStatus != nullptr) {
        *objectStatus = static_cast<std::uint32_t>(code);
    }
    if (text != nullptr) {
        *text = message;
    }
    return st;
}

KvoStatus TKvoHTTPClient::fetchObject(TKvo509Base& object, const char* id)
{
    TCString url;
    url.printf("%s?mode=getObject&id=%s&objClass=%d", baseUrl_.c_str(), id != nullptr ? id : "",
               object.getClass());
    TCMemoryIOStream stream;
    KvoStatus st = 0;
    {
        const TaskScope scope(task_);
        task_.printf("Получение %s, id:%s", captionOf(object.getClass()), id != nullptr ? id : "");
        st = getToStream(url.c_str(), stream);
    }
    if (bxl::isFailure(st)) {
        return st;
    }
    st = checkReply(statusText_.c_str());
    if (bxl::isFailure(st)) {
        return st;
    }
    auto* bytes = static_cast<unsigned char*>(stream.bufferPtr());
    const auto length = static_cast<int>(stream.length());
    // Exactly one object: nothing decoded, an empty object or bytes left over are no answer.
    unsigned char* end = length > 0 ? object.d2i(bytes, length) : nullptr;
    if (end == nullptr || end != bytes + length || object.empty()) {
        BX_HLogFmtText(static_cast<int>(KVO_E_DECODE_ASN1), "Ошибка ASN1-декодирования полученного объекта!");
        return KVO_E_DECODE_ASN1;
    }
    return st;
}
