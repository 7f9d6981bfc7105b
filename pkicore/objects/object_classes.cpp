// The registry of the PKI object classes and its lookups.
#include <pkicore/objects/object_classes.h>

#include <baselib/text_codepage.h>

namespace {

// Maps a class number to its names, captions and default file extension, and maps a class name or
// an extension back to the number. The number is the row's index in kClasses, so rows must keep
// their places and a new class needs its own position. All lookups by number pass through inTable;
// the reverse lookups scan the rows from the top and return the first match or -1. The returned
// pointers refer to constant data and are never freed by the caller.
constexpr const char* kUnknown = "unknown";

// Row 2's caption begins with the Latin capital C: texts shown by existing programs carry it so.
constexpr KvoClassDescriptor kClasses[kKvoClassCount] = {
    {"TCASN1Base", "", "", "", ""},
    {"TKvoBase", "", "", "", ""},
    {"TKvo509", "Cертификат", "сертификата", "crt", "сертификатов"},
    {"TKvo509Req", "Запрос на сертификат", "запроса на сертификат", "p10", "запросов на сертификат"},
    {"TKvoPkcs12", "Контекст секретных ключей (PKCS#12)", "контекста секретных ключей", "p12", "контекстов"},
    {"TKvoPkcs7", "Цепочка сертификатов", "цепочки сертификатов", "p7", "цепочек"},
    {"TKvoCrl", "Список отозванных сертификатов", "списка отозванных сертификатов", "crl", nullptr},
    {"TKvoNSPkcsS7", "НСКЗ PKCS7", "НСКЗ PKCS7", "p7n", "НСКЗ PKCS7"},
    {"TKvoSignReq", "Запрос на сертификат", "запроса на сертификат", "rq7", "запросов на сертификат"},
    {"TKvoRevReq", "Запрос на отзыв сертификата", "запроса на отзыв сертификата", "rv7",
     "зарегистрированных запросов на отзыв сертификата"},
    {"TKvo509Rev", "элемент СОС", "элемента СОС", "", ""},
    {"TKvo509ReqCtx", "конверт запроса на сертификат", "конверта запроса на сертификат", "",
     "конвертов запроса на сертификат"},
    {"TKvoPKCS12SafeBag", "контейнер PKCS#12", "контейнера PKCS#12", "", "контейнеров PKCS#12"},
    {"", "", "", "", ""},
    {"TKvo509Message", "сообщение Зорван-Х.509", "сообщения Зорван-Х.509", "p7m", "сообщений Зорван-Х.509"},
};

bool inTable(int n)
{
    return n >= 0 && n < kKvoClassCount;
}

} // namespace

const KvoClassDescriptor* getKvoDescriptor(int n)
{
    return inTable(n) ? &kClasses[n] : nullptr;
}

const char* getKvoClassName(int n)
{
    return inTable(n) ? kClasses[n].className : kUnknown;
}

const char* getKvoCaption(int n, bool plural)
{
    if (!inTable(n)) {
        return kUnknown;
    }
    // The plural can be null inside the table, as in the TKvoCrl row, so a caller asking for it
    // must be ready for null as well as for "unknown".
    return plural ? kClasses[n].plural : kClasses[n].caption;
}

const char* getKvoGI_caption(int n)
{
    return inTable(n) ? kClasses[n].giCaption : kUnknown;
}

const char* getKvoDef_ext(int n)
{
    // Unlike the caption lookups this gives null for a bad number, so "unknown" cannot end up as a
    // file extension.
    return inTable(n) ? kClasses[n].defExt : nullptr;
}

int getKvoClassType(const char* name)
{
    if (name == nullptr) {
        return -1;
    }
    for (int i = 0; i < kKvoClassCount; ++i) {
        if (rStrICmp(kClasses[i].className, name, false) == 0) {
            return i;
        }
    }
    return -1;
}

int getKvoClassTypeByExt(const char* ext)
{
    if (ext == nullptr) {
        return -1;
    }
    // One leading dot is skipped, so ".crt" and "crt" both find the TKvo509 row.
    if (*ext == '.') {
        ++ext;
    }
    for (int i = 0; i < kKvoClassCount; ++i) {
        if (rStrICmp(kClasses[i].defExt, ext, false) == 0) {
            return i;
        }
    }
    // "cer" has no row of its own because a row holds a single extension; it is accepted here as a
    // second one for certificates.
    return rStrICmp(ext, "cer", false) == 0 ? kcnCertificate : -1;
}
