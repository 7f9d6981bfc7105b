// A loadable list of status codes and their texts, kept in code order.
#include <baselib/TCCodesList.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

int codeOf(const TCString* s)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(s->objectPtr()));
}

// Orders by code. Compares, never subtracts: codes of both signs (failures are negative as
// 32-bit numbers) would overflow a difference.
int compareCodes(void* a, void* b, int)
{
    const int x = codeOf(static_cast<const TCString*>(a));
    const int y = codeOf(static_cast<const TCString*>(b));
    return x < y ? -1 : (x > y ? 1 : 0);
}

// A code written whole as a number: hexadecimal after "0x"/"0X" (longer than the prefix),
// decimal otherwise; anything from -2^31 to 2^32-1 fits, as status codes are 32-bit words.
bool parseCode(const TCString& text, int& out)
{
    const char* s = text.c_str();
    if (*s == '\0') {
        return false;
    }
    const bool hex = text.length() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(hex ? s + 2 : s, &end, hex ? 16 : 10);
    if (errno != 0 || end == s || *end != '\0' || (hex && (s[2] == '-' || s[2] == '+'))) {
        return false;
    }
    if (v < INT32_MIN || v > static_cast<long long>(UINT32_MAX)) {
        return false;
    }
    out = static_cast<int>(static_cast<uint32_t>(v));
    return true;
}

} // namespace

TCCodesList::TCCodesList() : TCSortedStringList(true, compareCodes) {}

void TCCodesList::addCode(int code, const TCString& text)
{
    TCString* s = createString();
    s->assign(text);
    s->assignObject(reinterpret_cast<void*>(static_cast<intptr_t>(code)));
    insert(s);
}

int TCCodesList::load(const char* fileName)
{
    TCStringList lines;
    if (lines.loadFromFile(fileName) < 0) {
        return 0;
    }
    for (int i = 0; i < lines.count(); ++i) {
        const TCString* line = lines.at(i);
        if (line->charPos(0, '=') < 0) {
            continue;
        }
        int number = 0;
        if (parseCode(line->name(), number)) {
            addCode(number, line->value());
        }
    }
    return count();
}

int TCCodesList::code(int index) const
{
    return codeOf(at(index));
}

TCString TCCodesList::text(int index) const
{
    return *at(index);
}

TCString TCCodesList::textByCode(int code)
{
    TCString key;
    key.assignObject(reinterpret_cast<void*>(static_cast<intptr_t>(code)));
    int index = 0;
    if (sList()->search(&key, index)) {
        return *at(index);
    }
    return TCString(code, 10);
}
