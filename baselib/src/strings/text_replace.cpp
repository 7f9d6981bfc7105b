// Replacement of pieces of texts, and the HTML character entities of the system's views.
#include <baselib/text_replace.h>

#include "text_convert_impl.h"
#include "text_replace_impl.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

bool sameAt(const char* text, const char* pat, unsigned m, bool ignoreCase)
{
    for (unsigned k = 0; k < m; ++k) {
        const bool eq =
            ignoreCase ? kvo::text::lowerByte(text[k]) == kvo::text::lowerByte(pat[k]) : text[k] == pat[k];
        if (!eq) {
            return false;
        }
    }
    return true;
}

int find(const TCString& s, const TCString& pat, unsigned from, bool ignoreCase)
{
    const unsigned n = s.length();
    const unsigned m = pat.length();
    if (!ignoreCase) {
        const std::size_t p = std::string_view(s.c_str(), n).find(std::string_view(pat.c_str(), m), from);
        return p == std::string_view::npos ? -1 : static_cast<int>(p);
    }
    for (unsigned i = from; i + m <= n; ++i) {
        if (sameAt(s.c_str() + i, pat.c_str(), m, true)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Replaces each occurrence of `from` in one left-to-right pass; the inserted text is not searched.
unsigned replaceEach(TCString& s, const TCString& from, const TCString& to, bool ignoreCase, bool once)
{
    TCString out;
    unsigned count = 0;
    unsigned done = 0;
    int p = find(s, from, 0, ignoreCase);
    while (p >= 0) {
        const auto at = static_cast<unsigned>(p);
        TCString head;
        s.subString(&head, done, at - done);
        out += head;
        out += to;
        done = at + from.length();
        ++count;
        if (once) {
            break;
        }
        p = find(s, from, done, ignoreCase);
    }
    if (count) {
        TCString tail;
        s.subString(&tail, done, 0xFFFFFFFFu);
        out += tail;
        s = static_cast<TCString&&>(out);
    }
    return count;
}

} // namespace

unsigned tcsReplaceString(TCString& s, const TCString& from, const TCString& to, unsigned flags)
{
    const bool ignoreCase = (flags & kReplaceIgnoreCase) != 0;
    if (from.isEmpty() || from == to) {
        return 0;
    }
    // Copies: either argument may be s itself.
    const TCString f(from);
    const TCString t(to);
    if (!(flags & kReplaceAll)) {
        return replaceEach(s, f, t, ignoreCase, true);
    }
    if (find(t, f, 0, ignoreCase) >= 0) {
        return replaceEach(s, f, t, ignoreCase, false);
    }
    return kvo::text::replaceRepeated(s, f.c_str(), f.length(), t.c_str(), t.length(), ignoreCase);
}

// The result is built in `out`, which never holds an occurrence. Characters still to be scanned
// sit on a stack (`pending`, last character on top); a replacement pushes `to` back onto it, so
// an occurrence formed by the end of `out` and the replacement is found next, exactly as a new
// search from the start would find it first.
unsigned kvo::text::replaceRepeated(TCString& s, const char* from, unsigned m, const char* to, unsigned tn,
                                    bool ignoreCase)
{
    const std::string original(s.c_str(), s.length());
    std::size_t next = 0; // characters of the original text not yet scanned start here
    std::string stack;    // replacement characters to scan before them, top at the back
    std::string out;
    out.reserve(s.length());
    unsigned count = 0;
    for (;;) {
        char c;
        if (!stack.empty()) {
            c = stack.back();
            stack.pop_back();
        } else if (next < original.size()) {
            c = original[next++];
        } else {
            break;
        }
        out.push_back(c);
        if (out.size() >= m && sameAt(out.data() + out.size() - m, from, m, ignoreCase)) {
            out.resize(out.size() - m);
            for (unsigned k = tn; k > 0; --k) {
                stack.push_back(to[k - 1]);
            }
            ++count;
        }
    }
    if (count) {
        const auto n = static_cast<unsigned>(out.size());
        s.allocate(n, false);
        std::memcpy(s.nc_str(), out.data(), n);
        s.setLength(static_cast<int>(n));
    }
    return count;
}

namespace {

struct Entity
{
    const char* entity;
    const char* character;
};

// The ampersand pair is part of the table but neither escaped nor unescaped: texts that already
// hold entities stay as they are.
const Entity kEntities[] = {{"&quot;", "\""}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}};

} // namespace

TCString& chr2htmStr(TCString& s)
{
    for (const Entity* e : {&kEntities[0], &kEntities[2], &kEntities[3]}) {
        replaceEach(s, e->character, e->entity, false, false);
    }
    return s;
}

TCString& htm2chrStr(TCString& s)
{
    for (const Entity* e : {&kEntities[0], &kEntities[2], &kEntities[3]}) {
        replaceEach(s, e->entity, e->character, false, false);
    }
    return s;
}

TCString chr2htm(const TCString& s)
{
    TCString r(s);
    return chr2htmStr(r);
}

TCString htm2chr(const TCString& s)
{
    TCString r(s);
    return htm2chrStr(r);
}

TCString& removeLastDelimiter(TCString& s, char d)
{
    if (!s.isEmpty() && s.last() == d) {
        s.cutLast();
    }
    return s;
}
