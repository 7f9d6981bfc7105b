// Wildcard matching of names against masks. A greedy scan that, on a mismatch, returns to the
// most recent star and lets it take one more character: each star's restart point only moves
// forward, so the work is bounded by text length x mask length and no recursion is needed.
#include <baselib/wildcard_mask.h>

#include "text_convert_impl.h"

namespace {

template <bool IgnoreCase> bool sameChar(char a, char b)
{
    if constexpr (IgnoreCase) {
        return kvo::text::lowerByte(a) == kvo::text::lowerByte(b);
    } else {
        return a == b;
    }
}

template <bool IgnoreCase> bool match(const char* text, const char* mask)
{
    text = text ? text : "";
    mask = mask ? mask : "";
    if (*mask == '\0') {
        return *text == '\0';
    }
    const char* t = text;
    const char* m = mask;
    const char* starMask = nullptr; // mask position just after the last star seen
    const char* starText = nullptr; // text position that star's match currently ends at
    while (*t) {
        if (*m == '*') {
            while (*m == '*') {
                ++m;
            }
            if (*m == '\0') {
                return true;
            }
            starMask = m;
            starText = t;
        } else if (*m != '\0' && (*m == '?' || sameChar<IgnoreCase>(*m, *t))) {
            ++m;
            ++t;
        } else if (starMask) {
            m = starMask;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (*m == '*') {
        ++m;
    }
    return *m == '\0';
}

} // namespace

extern "C" {

bool containsMask(const char* text, const char* mask)
{
    return match<false>(text, mask);
}

bool containsMaskIC(const char* text, const char* mask)
{
    return match<true>(text, mask);
}

} // extern "C"
