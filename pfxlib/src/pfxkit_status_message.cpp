// Status texts of the PKCS#12 library in Ukrainian, English and Russian: "<severity> <facility>-
// <code>: <text> EC=<status>", in code page 1251.
#include <pfxlib/pfxkit.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Builds one line of text for a status number in one of three languages. The number is cut into
// severity (top two bits), facility (next ten) and code (low twenty); severity and code then index
// straight into the row of texts picked for the language. That language is the caller's, or the
// one the process environment names when the caller passes 0. The result is the size the line
// needs, so a caller can ask for the size first and fetch the text with a second call.
struct LanguageRow
{
    std::uint16_t language;
    const char* severity[4];
    // The position is the status code: entry 3 is the text of code 3. The bound of 10 in
    // pfxkit_get_status_message has to grow together with this array.
    const char* code[10];
};

// The first row doubles as the fallback for a language that matches no row, so moving it changes
// the default.
const LanguageRow kRows[] = {
    {0x0022,
     {"", "Інфо", "Увага", "Помилка"},
     {"Успішне завершення операції.", "Неприпустиме значення аргумента.", "Невірний дескриптор.",
      "Невірний пароль.", "Невірний формат.",
      "Непідтримуваний криптографічний алгоритм або помилка у його форматі.", "Помилка створення контейнера.",
      "Значення індекса поза припустимим діапазоном.", "Не знайден запитуваний об'єкт.",
      "Недостній розмір буфера."}},
    {0x0009,
     {"", "Info", "Warning", "Error"},
     {"Operation completed successfully.", "Illegal argument value.", "Invalid handle.", "Invalid password.",
      "Invalid format.", "Unsupported crypto algorithm or it has invalid format.",
      "Error creating container.", "Index out of range.", "The requisted object is not found.",
      "Insufficient buffer size."}},
    {0x0019,
     {"", "Инфо", "Внимание", "Ошибка"},
     {"Успешное завершение операции.", "Недопустимое значение аргумента.", "Неверный дескриптор.",
      "Неверный пароль.", "Неверный формат.",
      "Неподдерживаемый криптографический алгоритм или ошибка в его формате.", "Ошибка создания контейнера.",
      "Индекс вне допустимого диапазона.", "Не найден запрашиваемый объект.",
      "Недостаточный размер буфера."}},
};

constexpr std::uint16_t kPrimaryLanguageMask = 0x03FF;

/// The process's message language as a primary-language identifier (0 when it is none of the three):
/// the first of LC_ALL, LC_MESSAGES and LANG that is set.
std::uint16_t processLanguage()
{
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        value = std::getenv(name);
        // An empty variable counts as unset and the next one is tried. A value such as "C" ends
        // the search, though, even when LANG names Ukrainian, and gives 0.
        if (value != nullptr && *value != '\0') {
            break;
        }
    }
    if (value == nullptr) {
        return 0;
    }
    if (std::strncmp(value, "uk", 2) == 0) {
        return 0x0022;
    }
    if (std::strncmp(value, "en", 2) == 0) {
        return 0x0009;
    }
    if (std::strncmp(value, "ru", 2) == 0) {
        return 0x0019;
    }
    return 0;
}

} // namespace

extern "C" PFXLIB_API uint32_t pfxkit_get_status_message(PfxStatus status, char* buffer, uint32_t size,
                                                         uint16_t language)
{
    // A thread's language normally carries a sublanguage; the rows hold primary languages only.
    const std::uint16_t wanted =
        static_cast<std::uint16_t>((language == 0 ? processLanguage() : language) & kPrimaryLanguageMask);
    const LanguageRow* row = &kRows[0];
    for (const LanguageRow& r : kRows) {
        if (r.language == wanted) {
            row = &r;
            break;
        }
    }
    const std::uint32_t code = status & 0xFFFFFu;
    const std::uint32_t facility = (status >> 20) & 0x3FFu;
    // A code without a text still yields a line: the number is printed and the text stays empty.
    const char* codeText = code < 10 ? row->code[code] : "";
    char facilityText[16];
    if (facility == PFX_FACILITY) {
        std::snprintf(facilityText, sizeof facilityText, "PFX");
    } else {
        std::snprintf(facilityText, sizeof facilityText, "%u", facility);
    }
    char text[512];
    // In the English row, 0xC0000003 has severity 3, facility 0 and code 3, and its line ends in
    // "Invalid password. EC=0xc0000003".
    const int n = std::snprintf(text, sizeof text, "%s %s-%u: %s EC=%#08x", row->severity[status >> 30],
                                facilityText, code, codeText, status);
    const auto needed = static_cast<std::uint32_t>(n < 0 ? 0 : n) + 1;
    // A buffer that is too small is left untouched instead of receiving a cut text; needed
    // includes the terminator.
    if (buffer != nullptr && size >= needed) {
        std::memcpy(buffer, text, needed);
    }
    return needed;
}
