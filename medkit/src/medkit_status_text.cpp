// The Russian text of a status: severity word, facility name, code and the code's text.
#include <medkit/medkit.h>

#include "status_texts_impl.h"

#include <cstdio>
#include <cstring>

using namespace tev::scm;

namespace {

// Splits a status into severity, facility and code, looks the code up in the table of its facility
// and prints one line into the caller's buffer. A code without a table entry still gets a body,
// either this general sentence or one that repeats the number. The function's second parameter is
// ignored, so the text is the same for every language value.
constexpr char kNoText[] = "Для данного кода ошибки нет текстового описания.";

const char* findText(const StatusText* table, std::size_t n, std::uint32_t code)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (table[i].code == code) {
            return table[i].text;
        }
    }
    return nullptr;
}

} // namespace

extern "C" {

MEDKIT_API void medkit_get_status_text(uint32_t status, uint32_t, char* text, uint32_t size)
{
    if (text == nullptr || size == 0) {
        return;
    }
    // Bits 20 to 29 are the facility, bits 0 to 19 the code and the top two bits the severity. The
    // facility is masked but not shifted, so an unmatched field value of 1 prints as 1048576.
    const std::uint32_t facility = status & 0x3FF00000u;
    const std::uint32_t code = status & 0xFFFFFu;
    char name[16];
    char work[512];
    const char* body = nullptr;
    if (facility == MEDKIT_FACILITY_SCM) {
        std::strcpy(name, "SCM");
        body = findText(kScmTexts, kScmTextCount, code);
        if (body == nullptr) {
            body = kNoText;
        }
    } else if (facility == MEDKIT_FACILITY_PKCS11 || facility == MEDKIT_FACILITY_NKI) {
        const bool p11 = facility == MEDKIT_FACILITY_PKCS11;
        std::strcpy(name, p11 ? "PKCS11" : "NKI");
        body = p11 ? findText(kP11Texts, kP11TextCount, code) : findText(kNkiTexts, kNkiTextCount, code);
        if (body == nullptr) {
            // body points into work from here on, so work must outlive this block until the final
            // print.
            std::snprintf(work, sizeof work, "Код ошибки %u.", code);
            body = work;
        }
    } else {
        // The largest masked value, 1072693248, has ten digits and fits name with its NUL.
        std::snprintf(name, sizeof name, "%u", facility);
        body = kNoText;
    }
    const char* severity = nullptr;
    switch (status & 0xC0000000u) {
    case 0x40000000u:
        severity = "Инфо";
        break;
    case 0x80000000u:
        severity = "Внимание";
        break;
    case 0xC0000000u:
        severity = "Ошибка";
        break;
    // Severity 0 has no word, and the line then starts with the facility name.
    default:
        break;
    }
    // snprintf cuts the text to the caller's size and always ends it with a NUL.
    if (severity == nullptr) {
        std::snprintf(text, size, "%s-%u: %s", name, code, body);
    } else {
        std::snprintf(text, size, "%s %s-%u: %s", severity, name, code, body);
    }
}

} // extern "C"
