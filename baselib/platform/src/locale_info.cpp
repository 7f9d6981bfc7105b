// The user's locale date and time separators, read from the locale's format strings.
#include "platform/locale_info.h"

#include <cctype>
#include <clocale>
#include <string>

#include <langinfo.h>
#include <locale.h>

namespace kvo::platform {
namespace {

// The first character between two conversions of a format such as "%d.%m.%y"; the composite
// conversions stand for their usual expansions.
char separatorOf(const std::string& fmt)
{
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] == '%' && i + 1 < fmt.size()) {
            const char c = fmt[i + 1];
            if (c == 'T' || c == 'R') {
                return ':';
            }
            if (c == 'D') {
                return '/';
            }
            if (c == 'F') {
                return '-';
            }
            ++i;
            continue;
        }
        const unsigned char ch = static_cast<unsigned char>(fmt[i]);
        if (!std::isalnum(ch) && !std::isspace(ch) && i > 0) {
            return fmt[i];
        }
    }
    return '\0';
}

char query(nl_item item)
{
    locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) {
        return '\0';
    }
    const char* fmt = nl_langinfo_l(item, loc);
    const char sep = fmt != nullptr ? separatorOf(fmt) : '\0';
    freelocale(loc);
    return sep;
}

} // namespace

char localeDateSeparator() noexcept
{
    return query(D_FMT);
}
char localeTimeSeparator() noexcept
{
    return query(T_FMT);
}

} // namespace kvo::platform
