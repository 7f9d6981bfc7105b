// The registration service's protocol layer against the tests' own service: the request URLs and
// headers, the port of an address, the reply code of a reason phrase, and every failure of the
// transport and of the service as a status code and a journal line.
#include <app/ra/TKvoHTTPClient.h>

#include <baselib/TCMemoryIOStream.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <testsupport/journal_recorder.h>

#include "harness/ra_standin.h"
#include "harness/test_pki.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kstest::RaReply;
using kstest::RaRequest;
using kstest::RaStandIn;
using kstest::utf8;

// Drives TKvoHTTPClient through tables of cases. A test that needs a server gives an RaStandIn a
// handler that turns each request into an RaReply, points a client at its address, then checks the
// returned status, the recorded requests and the lines a JournalRecorder caught. The service's
// result code travels in the reason phrase of the HTTP status line, while the body carries an
// object or a status text, which is why replies are built here from code, reason and body. The
// address, parsing and reply-checking tests use no server. In the tables that check the journal,
// each row makes its own recorder, so lines are counted per row.
RaReply reply(int code, const std::string& reason, std::vector<std::uint8_t> body = {})
{
    RaReply r;
    r.code = code;
    r.reason = reason;
    r.body = std::move(body);
    return r;
}

// Copies by the string's length, and a char such as \xFF becomes the byte 0xFF. A literal passed
// here goes through std::string, which stops at the first zero byte, so a body containing a zero
// cannot be written this way.
std::vector<std::uint8_t> bytes(const std::string& s)
{
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

TEST(HttpClient, RequestsGoToTheWholeAddressAsHttp10WithTheContentType)
{
    // A status reply holds two codes: 0x00000000 in the reason says the query worked, and the body
    // holds the status of the object itself. The reply to the send has no body at all.
    RaStandIn service([](const RaRequest& r) {
        return r.param("mode") == "getObjectStatus" ? reply(200, "0x00000000", bytes("0x00001008:issued"))
                                                    : reply(200, "0x00000000:OK");
    });
    TKvoHTTPClient client(service.address("/cgi/ra").c_str());
    // A complete DER SEQUENCE: its length 3 covers the INTEGER 02 01 05. The service must receive
    // these five bytes unchanged.
    const std::uint8_t der[] = {0x30, 0x03, 0x02, 0x01, 0x05};
    EXPECT_EQ(0u, client.sendObject(der, sizeof der, 3));
    std::uint32_t objectStatus = 0;
    TCString text;
    // The return value is the result of the query. The object's status comes from the body, split
    // at the colon: "0x00001008:issued" gives 0x1008 and "issued".
    EXPECT_EQ(0u, client.queryObjectStatus(8, "0A1B", &objectStatus, &text));
    EXPECT_EQ(0x1008u, objectStatus);
    EXPECT_STREQ("issued", text.c_str());

    const std::vector<RaRequest> seen = service.requests();
    // A fatal check, because seen[0] and seen[1] are indexed below.
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("POST", seen[0].method);
    // The target is compared as one string, so the order of the parameters is checked along with
    // their values; the 3 passed to sendObject returns as objClass=3.
    EXPECT_EQ("/cgi/ra?mode=regX509Object&objClass=3", seen[0].target);
    EXPECT_EQ(std::vector<std::uint8_t>(der, der + sizeof der), seen[0].body);
    EXPECT_EQ("GET", seen[1].method);
    EXPECT_EQ("/cgi/ra?mode=getObjectStatus&id=0A1B&objClass=8", seen[1].target);
    for (const RaRequest& r : seen) {
        EXPECT_EQ("HTTP/1.0", r.version);
        EXPECT_EQ("text/html; charset=utf-8", r.contentType);
    }
}

TEST(HttpClient, AnAddressKeepsItsPortAndPath)
{
    // A missing port and port 0 both give 80. A named port is found with the scheme in capitals
    // and with no scheme at all, as in "ra.example.org:81/ra".
    const struct
    {
        const char* address;
        const char* port;
    } rows[] = {
        {"http://ra.example.org/register", "80"}, {"http://ra.example.org:8080/register", "8080"},
        {"HTTPS://ra.example.org:8443", "8443"},  {"ra.example.org:81/ra", "81"},
        {"http://ra.example.org:0/ra", "80"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        TKvoHTTPClient client;
        client.setBaseUrl(row.address);
        EXPECT_STREQ(row.port, client.port().c_str());
        // The address is kept exactly as given: neither the capitals of HTTPS nor the port 0 is
        // rewritten.
        EXPECT_STREQ(row.address, client.serverUrl().c_str());
    }
}

TEST(HttpClient, ReplyCodeIsTheHexNumberAfter0xUpToItsColon)
{
    // The number may stand anywhere in the reply, so a colon before 0x does not count. Blanks may
    // precede the colon that ends it, but "0x00000000 OK" has other text there and is no code. The
    // message is all that follows that colon, further colons and a leading space included. The
    // value 1 written with 20 digits is refused, so the length of the number matters and not only
    // its size.
    const struct
    {
        const char* reply;
        // Signed 64 bits hold a 32-bit code as a positive number, so 0xC0900019 cannot be confused
        // with the -1 of a reply without a code.
        std::int64_t code;
        const char* text;
    } rows[] = {
        {"0x00000000:Запрос принят", 0, "Запрос принят"},
        {"0XC0900019:отклонен: повторно", 0xC0900019, "отклонен: повторно"},
        {"Result 0x1a", 0x1A, ""},
        {"Ошибка: 0xC0C00001", 0xC0C00001, ""},
        {"Ошибка: 0x00001008 : издан", 0x1008, " издан"},
        {"без кода", -1, ""},
        {"0x", -1, ""},
        {"0x:text", -1, ""},
        {"0x00000000000000000001", -1, ""},
        {"0x123456789", -1, ""},
        {"0x0000000G", -1, ""},
        {"0x00000000 OK", -1, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reply);
        // A new string for each row, so the rows that give -1 also show that no text is left in
        // it.
        TCString text;
        EXPECT_EQ(row.code, TKvoHTTPClient::parseReplyCode(row.reply, &text));
        EXPECT_STREQ(row.text, text.c_str());
    }
    // A null reply counts as one without a code, and the text pointer may be null.
    EXPECT_EQ(-1, TKvoHTTPClient::parseReplyCode(nullptr, nullptr));
}

TEST(HttpClient, CheckReplyJournalsTheServersMessageAndAMissingCode)
{
    // The server's message is journalled only when the code is not zero and there is a message:
    // success with text and a refusal without text both leave the journal empty. 0x40900001 is
    // returned unchanged but journalled under code 0, whereas 0xC0900019 keeps its code in both
    // places. A reply without a code becomes 0xC0800049 with a line of the client's own.
    const struct
    {
        const char* reply;
        KvoStatus code;
        bool journalled;
        std::uint32_t journalCode;
        const char* journalText;
    } rows[] = {
        {"0x00000000:Запрос принят", 0, false, 0, ""},
        {"0x40900001:Принят к сведению", 0x40900001u, true, 0, "Сервер: Принят к сведению"},
        {"0xC0900019:Запрос отклонен", 0xC0900019u, true, 0xC0900019u, "Сервер: Запрос отклонен"},
        {"0xC0900019", 0xC0900019u, false, 0, ""},
        {"OK", 0xC0800049u, true, 0xC0800049u,
         "Анализ результата запроса. Код результата отсутствует в отклике!"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reply);
        testsupport::JournalRecorder journal;
        EXPECT_EQ(row.code, TKvoHTTPClient::checkReply(row.reply));
        if (row.journalled) {
            ASSERT_EQ(1u, journal.lines().size());
            EXPECT_EQ(row.journalCode, journal.lines()[0].first);
            EXPECT_EQ(row.journalText, journal.lines()[0].second);
        } else {
            EXPECT_TRUE(journal.lines().empty());
        }
    }
}

TEST(HttpClient, FailuresOfTheServiceAndTheTransportAreStatusCodesAndJournalLines)
{
    kstest::TestCa ca("Fetch CA");
    ASSERT_NE(nullptr, ca.root);
    const std::vector<std::uint8_t> rootDer = kstest::derOf(*ca.root);
    // A whole certificate followed by one zero byte. The certificate alone would decode, so its
    // row fails the fetch only if the client also checks that nothing is left over.
    std::vector<std::uint8_t> trailing = rootDer;
    trailing.push_back(0);

    enum Op { kSend, kStatus, kFetch };
    // The body of "bad DER" announces 0xFF01 = 65281 bytes of content and carries none.
    const struct
    {
        // Also compared in the loop to choose the time-out, so renaming "a stall" here alone would
        // give that row the long limit.
        const char* name;
        Op op;
        std::function<RaReply(const RaRequest&)> answer;
        // An HTTP error becomes 0xC0C00000 plus the HTTP code: 404 is 0x194, giving 0xC0C00194,
        // and 302 is 0x12E, giving 0xC0C0012E.
        KvoStatus status;
        std::uint32_t journalCode;
        // Several rows give only a part of the line and leave out the port. For 404 and 500 the
        // wording is the client's own, whatever reason the server sent; for 302 the server's
        // "Found" is quoted.
        std::string journalText;
    } rows[] = {
        {"404 to a POST", kSend, [](const RaRequest&) { return reply(404, utf8(u8"Не найдено")); },
         0xC0C00194u, 0xC0C00194u, ": код HTTP 404 (Ресурс не найден)!"},
        {"500 to a POST", kSend, [](const RaRequest&) { return reply(500, "Internal Server Error"); },
         0xC0C001F4u, 0xC0C001F4u, ": код HTTP 500 (Внутренняя ошибка сервера)!"},
        {"404 to a fetch", kFetch, [](const RaRequest&) { return reply(404, "Not Found"); }, 0xC0C00194u,
         0xC0C00194u, "Ошибка обмена с сервером http://127.0.0.1:"},
        {"a redirect is not followed", kStatus, [](const RaRequest&) { return reply(302, "Found"); },
         0xC0C0012Eu, 0xC0C0012Eu, ": код HTTP 302 (Found)!"},
        {"a stall", kStatus,
         [](const RaRequest&) {
             RaReply r;
             r.stall = true;
             return r;
         },
         0xC0800026u, 0xC0800026u, "/ra не ответил за 300 мс\"!"},
        {"a body over the cap", kFetch,
         [](const RaRequest&) {
             // 65536 bytes, four times the cap set below. The expected status is that of the
             // transfer and not of the decoding, so the cap must stop the body before it is
             // decoded.
             return reply(200, "0x00000000", std::vector<std::uint8_t>(64 * 1024, 0x30));
         },
         0xC0800026u, 0xC0800026u, "/ra превышает 16384 байт\"!"},
        {"bad DER", kFetch,
         [](const RaRequest&) { return reply(200, "0x00000000", bytes("\x30\x82\xFF\x01")); }, 0xC080000Du,
         0xC080000Du, "Ошибка ASN1-декодирования полученного объекта!"},
        {"an empty body", kFetch, [](const RaRequest&) { return reply(200, "0x00000000"); }, 0xC080000Du,
         0xC080000Du, "Ошибка ASN1-декодирования полученного объекта!"},
        {"bytes after the object", kFetch,
         [trailing](const RaRequest&) { return reply(200, "0x00000000", trailing); }, 0xC080000Du,
         0xC080000Du, "Ошибка ASN1-декодирования"},
        {"a status line without a code", kSend, [](const RaRequest&) { return reply(200, "OK"); },
         0xC0800049u, 0xC0800049u, "Анализ результата запроса. Код результата отсутствует в отклике!"},
        {"a status body without a code", kStatus,
         [](const RaRequest&) { return reply(200, "0x00000000", bytes("issued")); }, 0xC0800049u, 0xC0800049u,
         "Поучение статуса объекта. Код статуса отсутствует в отклике!"},
        {"a refusal of the service", kSend,
         [](const RaRequest&) { return reply(200, utf8(u8"0xC0900019:Запрос на сертификат отклонен")); },
         0xC0900019u, 0xC0900019u, "Сервер: Запрос на сертификат отклонен"},
        {"a refusal of a fetch", kFetch,
         [](const RaRequest&) { return reply(200, utf8(u8"0xC090001F:Объект не найден")); }, 0xC090001Fu,
         0xC090001Fu, "Сервер: Объект не найден"},
    };
    // One service answers for all rows. The handler is replaced before each request, so the null
    // one is not called.
    RaStandIn service(nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        service.setHandler(row.answer);
        TKvoHTTPClient client(service.address().c_str());
        // Only the stalled reply should run into the time-out; the others get time to spare on a
        // loaded machine (a sanitizer build under parallel tests).
        const bool stalls = std::string_view(row.name) == "a stall";
        // Both numbers return in the expected journal texts, "300 мс" and "16384 байт", and must
        // be changed together with them.
        client.setTransferLimits(stalls ? 300 : 30000, 16384);
        testsupport::JournalRecorder journal;
        KvoStatus st = 0;
        TKvo509 cert;
        switch (row.op) {
        case kSend:
            st = client.sendObject(rootDer.data(), static_cast<unsigned>(rootDer.size()), 2);
            break;
        case kStatus:
            // Both outputs may be null. The body is still parsed then: the row whose body is
            // "issued" fails for its missing code.
            st = client.queryObjectStatus(8, "0A1B", nullptr, nullptr);
            break;
        case kFetch:
            st = client.fetchObject(cert, "0A1B");
            break;
        }
        EXPECT_EQ(row.status, st);
        EXPECT_TRUE(journal.has(row.journalCode, row.journalText))
            << "journal: " << (journal.lines().empty() ? std::string() : journal.lines()[0].second);
    }
}

// The reply to a send is its status line: a body after it, however long, is read up to the cap and
// dropped, and one cut short changes nothing. An accepted send reported as a failure would have the user send
// the object again and register it twice; the status line still decides, so a refusal or an HTTP error stays
// one.
TEST(HttpClient, ABodyOverTheCapAfterASendIsDroppedAndTheStatusLineAnswers)
{
    const std::vector<std::uint8_t> big(64 * 1024, 0x30);
    // Well under the 16384-byte cap, so the row that cuts the body short meets the break alone and
    // not the cap.
    const std::vector<std::uint8_t> small(100, 0x30);
    const struct
    {
        const char* name;
        int code;
        std::string reason;
        bool endless;
        bool cutShort;
        KvoStatus status;
        std::uint32_t journalCode; // 0: nothing journalled
    } rows[] = {
        {"accepted, with a length", 200, "0x00000000", false, false, 0, 0},
        {"accepted, a body without end", 200, utf8(u8"0x00000000:Запрос принят"), true, false, 0, 0},
        {"accepted, a body cut short", 200, "0x00000000", false, true, 0, 0},
        {"refused by the service", 200, utf8(u8"0xC0900019:Запрос отклонен"), true, false, 0xC0900019u,
         0xC0900019u},
        {"an HTTP error", 500, "Internal Server Error", false, false, 0xC0C001F4u, 0xC0C001F4u},
    };
    RaStandIn service(nullptr);
    const std::uint8_t der[] = {0x30, 0x03, 0x02, 0x01, 0x05};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The handler keeps references. The rows and both bodies are declared before the service
        // and so outlive it.
        service.setHandler([&row, &big, &small](const RaRequest&) {
            RaReply r = reply(row.code, row.reason, row.cutShort ? small : big);
            r.endless = row.endless;
            r.cutShort = row.cutShort;
            return r;
        });
        // The service is shared by the rows and its list of requests grows, so each row counts
        // from here. Exactly one more request shows that the send was not repeated.
        const std::size_t before = service.requests().size();
        TKvoHTTPClient client(service.address().c_str());
        // The long time-out leaves it to the cap to end the reading of a body without end.
        client.setTransferLimits(30000, 16384);
        testsupport::JournalRecorder journal;
        EXPECT_EQ(row.status, client.sendObject(der, sizeof der, 3));
        EXPECT_EQ(before + 1, service.requests().size()) << "sent once";
        if (row.journalCode == 0) {
            // The streamed text is evaluated only when the check fails, and then there is a first
            // line to index.
            EXPECT_TRUE(journal.lines().empty()) << journal.lines()[0].second;
        } else {
            ASSERT_EQ(1u, journal.lines().size());
            EXPECT_EQ(row.journalCode, journal.lines()[0].first);
        }
    }

    // A body that is used is still held to the cap.
    service.setHandler([&big](const RaRequest&) {
        RaReply r = reply(200, "0x00000000", big);
        // The same kind of accepted reply that a send takes as success; here the body is the
        // result, so exceeding the cap is an error.
        r.endless = true;
        return r;
    });
    TKvoHTTPClient client(service.address().c_str());
    client.setTransferLimits(30000, 16384);
    testsupport::JournalRecorder journal;
    TCString text;
    EXPECT_EQ(0xC0800026u, client.getToString(service.address().c_str(), text));
    EXPECT_TRUE(journal.has(0xC0800026u, "/ra превышает 16384 байт\"!"));
    // The part read before the cap is not handed to the caller.
    EXPECT_TRUE(text.isEmpty());
}

// The journal line names the address and says why in the system's words, not the transport
// library's ("Failed to connect to 127.0.0.1 port ...", "Protocol \"ftp\" not supported").
TEST(HttpClient, ARefusedPortOrAnotherSchemeIsAGeneralFailure)
{
    kstest::RefusedPort refused;
    // This service would accept a send. The ftp row uses its port, so a client that ignored the
    // scheme would get 0 instead of the failure, and the request would show in the last check.
    RaStandIn service([](const RaRequest&) { return reply(200, "0x00000000"); });
    const struct
    {
        std::string address;
        const char* cause;
    } rows[] = {
        {"http://127.0.0.1:" + std::to_string(refused.port()) + "/ra", "сервер не принимает соединения"},
        {"ftp://127.0.0.1:" + std::to_string(service.port()) + "/ra",
         "адрес не поддерживается (допустимы http и https)"},
        {"file:///etc/passwd", "адрес не поддерживается (допустимы http и https)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        testsupport::JournalRecorder journal;
        TKvoHTTPClient client(row.address.c_str());
        const std::uint8_t der[] = {0x30, 0x00};
        EXPECT_EQ(0xC0800026u, client.sendObject(der, sizeof der, 3));
        // Built from the whole address, port included, so the journal must quote it exactly as the
        // client was given it.
        const std::string expected =
            "Общая ошибка:\"Нет соединения с сервером " + row.address + ": " + row.cause + "\"!";
        EXPECT_TRUE(journal.has(0xC0800026u, expected))
            << (journal.lines().empty() ? std::string() : journal.lines()[0].second);
    }
    EXPECT_TRUE(service.requests().empty());
}

TEST(HttpClient, FetchDecodesTheObjectAndCallbacksSeeEveryRequest)
{
    kstest::TestCa ca("Fetch CA");
    ASSERT_NE(nullptr, ca.root);
    const std::vector<std::uint8_t> rootDer = kstest::derOf(*ca.root);
    // The decoded certificate must be served for getObject only; the status query gets a text
    // body, so the two kinds of reply can be told apart in the callbacks.
    RaStandIn service([&rootDer](const RaRequest& r) {
        return r.param("mode") == "getObject" ? reply(200, "0x00000000", rootDer)
                                              : reply(200, "0x00000000", bytes("0x00001008:issued"));
    });
    TKvoHTTPClient client(service.address().c_str());
    // The callbacks capture nothing and reach this through their user pointer, so it must live as
    // long as requests are made.
    struct Seen
    {
        int done = 0;
        std::vector<std::string> texts;
    } seen;
    client.setOnRequestDone([](void* user, TKvoHTTPClient*) { ++static_cast<Seen*>(user)->done; }, &seen);
    client.setOnTextReply(
        [](void* user, TKvoHTTPClient*, const char* text) {
            // A fetched object is reported with a null text. It is replaced by a marker, since a
            // std::string cannot be built from null.
            static_cast<Seen*>(user)->texts.emplace_back(text != nullptr ? text : "(none)");
        },
        &seen);

    TKvo509 cert;
    ASSERT_EQ(0u, client.fetchObject(cert, ca.root->getKeyIDStr().c_str()));
    // Encoding the fetched certificate again must give the bytes the service sent.
    EXPECT_EQ(rootDer, kstest::derOf(cert));
    EXPECT_EQ(0u, client.queryObjectStatus(8, "0A1B", nullptr, nullptr));
    EXPECT_EQ(2, seen.done);
    // One entry for each request, in the order made. The status text arrives as the raw body, with
    // its code still in front.
    EXPECT_EQ((std::vector<std::string>{"(none)", "0x00001008:issued"}), seen.texts);
}

} // namespace
