// Status texts: severity word, facility name, code and text, cut to the caller's buffer.
#include <medkit/medkit.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Returns the text as the caller would see it; the buffer starts out non-zero, so the terminating
// NUL has to come from the library and cannot be left over from a cleared array.
std::string textOf(std::uint32_t status)
{
    char buf[512];
    std::memset(buf, 0x7F, sizeof buf);
    medkit_get_status_text(status, 0x419, buf, sizeof buf);
    return buf;
}

TEST(StatusText, FacilitiesSeveritiesAndFallbacks)
{
    struct Row
    {
        std::uint32_t status;
        const char* text;
    };
    // The top bits choose the severity word (0xC, 0x4, 0x8, or none for 0), the low bits are the
    // code, and the facility between them is printed unshifted when it has no name: 0xC0800006
    // gives 8388608 (0x800000) and 6. For NKI codes 0xE0 to 0xEF the low digit is the number of
    // tries left, so 0xE3 gives 3, and the rows cover the Russian plural forms.
    const Row rows[] = {
        {0xC80003EA, "Ошибка SCM-1002: Указанный тип носителя библиотекой не поддерживается"},
        {0xC80003EE, "Ошибка SCM-1006: Для данного кода ошибки нет текстового описания."},
        {0xC90000A0, "Ошибка PKCS11-160: Неверный PIN-код."},
        {0xC9000150, "Ошибка PKCS11-336: Недостаточный размер буфера для возврата результата операции."},
        {0xC9000104, "Ошибка PKCS11-260: ."},
        {0xC9000999, "Ошибка PKCS11-2457: Код ошибки 2457."},
        {0x49000191, "Инфо PKCS11-401: Библиотека уже была инициализирована."},
        {0x0A0000E1, "NKI-225: Неверный PIN-код. Осталось 1 попытка."},
        {0xCA0000E3, "Ошибка NKI-227: Неверный PIN-код. Осталось 3 попытки."},
        {0xCA0000EF, "Ошибка NKI-239: Неверный PIN-код. Осталось 15 попыток."},
        {0xCA0000E0, "Ошибка NKI-224: Неверный PIN-код. Осталось 0 попыток."},
        {0xCA000005, "Ошибка NKI-5: Код ошибки 5."},
        {0x00000000, "0-0: Для данного кода ошибки нет текстового описания."},
        {0x80000005, "Внимание 0-5: Для данного кода ошибки нет текстового описания."},
        {0xC0800006, "Ошибка 8388608-6: Для данного кода ошибки нет текстового описания."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(textOf(r.status), r.text);
    }
}

// The caller's size bounds the text with its NUL; a size of 0 (or no buffer) writes nothing.
TEST(StatusText, FitsTheCallersBuffer)
{
    const std::string full = textOf(0xC80003EB);
    // Size 1 leaves room for the NUL alone, full.size() loses the last byte, and full.size() + 1
    // is the first size that holds everything.
    for (std::uint32_t size : {1u, 2u, 10u, static_cast<std::uint32_t>(full.size()),
                               static_cast<std::uint32_t>(full.size() + 1)}) {
        SCOPED_TRACE(size);
        // Must stay larger than the full text plus its NUL, because buf[size] is read below.
        char buf[128];
        std::memset(buf, 0x7F, sizeof buf);
        medkit_get_status_text(0xC80003EB, 0, buf, size);
        EXPECT_EQ(std::string(buf), full.substr(0, size - 1));
        EXPECT_EQ(buf[size], 0x7F) << "nothing past the caller's size";
    }
    char one = 0x7F;
    medkit_get_status_text(0xC80003EB, 0, &one, 0);
    EXPECT_EQ(one, 0x7F);
    // Passes by returning without writing through the null pointer.
    medkit_get_status_text(0xC80003EB, 0, nullptr, 100);
}

} // namespace
