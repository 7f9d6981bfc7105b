// Texts of the CA server's and the transport's status facilities, and the HTML form of a code.
#include "app/ra/ca_facility_texts.h"

#include <baselib/messages.h>

namespace {

// One row of a status table. The text points at a string literal, so a pointer handed out by the
// lookups below stays valid for the whole run and is not to be freed.
struct CodeText
{
    std::uint32_t code;
    const char* text;
};

// Stands in for a code that has no row. Only lookUp gives it out; find reports a miss as null, so
// its callers can tell the two apart.
constexpr const char* kUnknown = "Неизвестный код";

// Codes are kept whole, severity and facility bits included, and compared whole. Row order is
// free, but of two rows with the same code only the first would be found.
constexpr CodeText kCaTexts[] = {
    {0x80900001u, "СОС не содержит информации об отозванных сертификатах"},
    {0x80900006u, "Отсутствует сертификат издателя"},
    {0xC0900001u, "Недопустимое количество администраторов"},
    {0xC0900002u, "Недопустимая комбинация ключей администраторов"},
    {0xC0900007u, "Принимаемый объект уже зарегистрирован в базе данных"},
    {0xC0900008u, "Неподдерживаемый тип объекта"},
    {0xC0900009u, "В сертификате получателя отсутствует адрес эл. почты"},
    {0xC090000Cu, "Информация об объекте отсутствует в БД"},
    {0xC090000Du, "Неоднозначность: найдено более одного объектов, соответствующих заданному критеритю"},
    {0xC090000Eu, "Не совместимые причины отзыва"},
    {0xC090000Fu, "Отрытый ключ в регистрируемом сертификате не явлыется уникальным"},
    {0xC0900010u, "Неподдерживаемый тип сообщения Зорван-X.509"},
    {0xC0900011u, "Вырабатываемый сертификат имеет неуникальные атрибуты"},
    {0xC0900018u, "База данных занята"},
    {0xC0900019u, "Запрос на сертификат отклонен"},
    {0xC090001Au, "Не удалось получить доступ к разделяемым данным"},
    {0xC090001Bu, "Ошибка модификации первичной базы данных. Обслуживание будет остановлено."},
    {0xC090001Cu, "Ошибка модификации вторичной базы данных"},
    {0xC090001Fu, "Объект не найден"},
    {0xC890001Du, "Ошибка издания СОС"},
    {0xC890001Eu, "В процессе работы ЦСК возникла критическая ошибка, приведшая к остановке работы"},
};

// Mail errors are written out as full codes, HTTP errors as kTspHttpBase plus the status number.
// httpStatusText builds its key with OR instead of a sum, and the two agree only while the base
// shares no bits with the number.
constexpr CodeText kTspTexts[] = {
    {0xC0C00001u, "Ошибка приема эл.почты"},
    {0xC0C00002u, "Ошибка передачи эл.почты"},
    {0xC0C00003u, "Ошибка выполения операций приема-передачи эл.почты "},
    {0xC0C00004u, "Ошибка подключения к POP3-серверу"},
    {0xC0C00005u, "Ошибка подключения к SMTP-серверу"},
    {0xC0C00006u, "Почтовый ящик заблокировн другой программой"},
    {kTspHttpBase + 400, "Неверный запрос"},
    {kTspHttpBase + 401, "Неавторизованный запрос"},
    {kTspHttpBase + 402, "Необходима оплата за запрос"},
    {kTspHttpBase + 403, "Доступ к ресурсу запрещен"},
    {kTspHttpBase + 404, "Ресурс не найден"},
    {kTspHttpBase + 405, "Недопустимый метод"},
    {kTspHttpBase + 406, "Неприемлемый запрос"},
    {kTspHttpBase + 407, "Требуется идентификация прокси, файервола"},
    {kTspHttpBase + 408, "Время запроса истекло"},
    {kTspHttpBase + 409, "Конфликт запроса на сервере"},
    {kTspHttpBase + 410, "Ресурс недоступен"},
    {kTspHttpBase + 411, "Необходимо указать длину"},
    {kTspHttpBase + 412, "Сбой при обработке предварительного условия"},
    {kTspHttpBase + 413, "Тело запроса превышает допустимый размер"},
    {kTspHttpBase + 414, "Недопустимая длина URI запроса"},
    {kTspHttpBase + 415, "Неподдерживаемый MIME-тип"},
    {kTspHttpBase + 416, "Диапазон не может быть обработан"},
    {kTspHttpBase + 417, "Сбой при ожидании"},
    {kTspHttpBase + 422, "Необрабатываемый элемент"},
    {kTspHttpBase + 423, "Требуемый ресурс сервера заблокирован"},
    {kTspHttpBase + 424, "Неверная зависимость"},
    {kTspHttpBase + 426, "Требуется обновление клиента"},
    {kTspHttpBase + 500, "Внутренняя ошибка сервера"},
    {kTspHttpBase + 501, "Метод не поддерживается"},
    {kTspHttpBase + 502, "Ошибка шлюза"},
    {kTspHttpBase + 503, "Служба недоступна"},
    {kTspHttpBase + 504, "Время прохождения через межсетевой шлюз истекло"},
    {kTspHttpBase + 505, "Версия НТТР не поддерживается"},
    {kTspHttpBase + 507, "Недостаточно места"},
    {kTspHttpBase + 510, "Отсутствуют расширения"},
};

// Linear search over a table whose size is deduced from the array reference, so a row can be added
// without touching a count. Returns null when no row matches.
template <std::size_t N> const char* find(const CodeText (&table)[N], int code)
{
    for (const CodeText& row : table) {
        // Codes arrive as signed int, and those with the top bit set are negative there:
        // 0xC0900001 comes in as -1064304639. The cast turns it back into the unsigned value the
        // rows hold.
        if (row.code == static_cast<std::uint32_t>(code)) {
            return row.text;
        }
    }
    return nullptr;
}

// The form for message callbacks: a miss gives kUnknown, so the result is never null.
template <std::size_t N> const char* lookUp(const CodeText (&table)[N], int code)
{
    const char* text = find(table, code);
    return text != nullptr ? text : kUnknown;
}

} // namespace

const char* caErrorText(int code)
{
    return lookUp(kCaTexts, code);
}

const char* tspErrorText(int code)
{
    return lookUp(kTspTexts, code);
}

// Unlike tspErrorText, answers null when there is no text, which leaves the wording for an
// unlisted status to the caller. 404 finds its row; 418 passes the range check, has no row and
// gives null.
const char* httpStatusText(long httpCode)
{
    // Statuses under 400 are not errors and have no rows. The upper bound keeps the number within
    // 20 bits, so that the OR below cannot disturb the higher bits of the code.
    if (httpCode < 400 || httpCode > 0xFFFFF) {
        return nullptr;
    }
    return find(kTspTexts, static_cast<int>(kTspHttpBase | static_cast<std::uint32_t>(httpCode)));
}

TCString errorCodeHtml(std::uint32_t code, bool withText)
{
    TCString html;
    // The code is printed in upper-case hex with no prefix or padding: 0xC0900001 without text
    // gives <font color=maroon>C0900001</font>.
    html.printf("<font color=maroon>%X", code);
    if (withText) {
        html.cat_printf("(%s)", BRTL_GetTextMessage(static_cast<int>(code)));
    }
    html.cat_printf("</font>");
    return html;
}

// Hands the two lookup functions to the message library, keyed by facility, and has to run before
// their texts can be had through BRTL_GetTextMessage. Both read only constant tables, so they need
// no set-up of their own.
void registerFacilityTexts()
{
    BRTL_AddFacilityMessages(static_cast<int>(kCaFacility), caErrorText, "CA", "Сервер");
    BRTL_AddFacilityMessages(static_cast<int>(kTspFacility), tspErrorText, "TSP", "Транспорт");
}
