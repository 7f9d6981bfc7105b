// System text (code page 1251) to and from QString through the service library's tables.
#include "components/common/sys_text.h"

#include <baselib/text_codepage.h>

#include <cstring>
#include <string>

// Converts between system text, one byte per character, and QString. All forms of toQString end in
// the one that takes a length, which also carries NUL bytes through; null text gives an empty
// string. fitsSysText relies on both directions.
QString toQString(const char* text)
{
    return text == nullptr ? QString() : toQString(text, std::strlen(text));
}

QString toQString(const char* text, std::size_t n)
{
    QString out;
    if (text == nullptr || n == 0) {
        return out;
    }
    out.reserve(static_cast<qsizetype>(n));
    // Converted in pieces between NUL bytes: the table call stops at a NUL.
    std::u16string units;
    std::size_t pos = 0;
    while (pos < n) {
        const char* nul = static_cast<const char*>(std::memchr(text + pos, 0, n - pos));
        const std::size_t len = nul != nullptr ? static_cast<std::size_t>(nul - (text + pos)) : n - pos;
        if (len > 0) {
            const std::string piece(text + pos, len);
            // One unit more than the piece leaves room for the terminating NUL; only len units are
            // appended.
            units.assign(len + 1, u'\0');
            ch2wc(piece.c_str(), units.data(), static_cast<int>(len + 1));
            out.append(QStringView(units.data(), static_cast<qsizetype>(len)));
        }
        if (nul != nullptr) {
            out.append(QChar(u'\0'));
        }
        // Steps over the NUL as well: for "ab", NUL, "c" the pieces start at 0 and 3.
        pos += len + (nul != nullptr ? 1 : 0);
    }
    return out;
}

QString toQString(const TCString& text)
{
    return toQString(text.c_str(), text.length());
}

TCString toSysText(const QString& text)
{
    const std::u16string units(reinterpret_cast<const char16_t*>(text.utf16()),
                               static_cast<std::size_t>(text.size()));
    std::string bytes(units.size() + 1, '\0');
    wc2ch(units.c_str(), bytes.data(), static_cast<int>(bytes.size()));
    // Built from a C string, so the result ends at the first NUL.
    return TCString(bytes.c_str());
}

bool fitsSysText(const QString& text)
{
    // A character without a counterpart in the code page does not survive the way there and back,
    // so the comparison shows it.
    return toQString(toSysText(text)) == text;
}
