// Number, size and period texts.
#include <baselib/text_numbers.h>

namespace {

// The groups of thousands of v, most significant first: billions, millions, thousands, units.
void splitGroups(unsigned v, unsigned groups[4])
{
    groups[0] = v / 1000000000u;
    groups[1] = v / 1000000u % 1000u;
    groups[2] = v / 1000u % 1000u;
    groups[3] = v % 1000u;
}

} // namespace

// A zero group between non-zero ones is written as "000", so 1000005 reads "1  000 005" and not
// "1  005".
TCString getNumberText(unsigned n)
{
    unsigned g[4];
    splitGroups(n, g);
    TCString r;
    bool leading = false;
    for (int i = 0; i < 3; ++i) {
        if (leading) {
            r.cat_printf(" %03u", g[i]);
        } else if (g[i] != 0) {
            r.cat_printf("%u ", g[i]);
            leading = true;
        }
    }
    if (leading) {
        r.cat_printf(" %03u", g[3]);
    } else {
        r.cat_printf("%u ", g[3]);
    }
    return r;
}

TCString getFileSizeText(unsigned n, unsigned unit)
{
    unsigned g[4];
    splitGroups(n / (unit ? unit : 1u), g);
    TCString r;
    bool leading = false;
    for (int i = 0; i < 3; ++i) {
        if (leading) {
            r.cat_printf("%03u ", g[i]);
        } else if (g[i] != 0) {
            r.cat_printf("%u ", g[i]);
            leading = true;
        }
    }
    if (leading) {
        r.cat_printf("%03u", g[3]);
    } else {
        r.cat_printf("%u", g[3]);
    }
    return r;
}

TCString getPeriodText(std::int64_t seconds)
{
    const long long days = seconds / 86400;
    const long long hours = seconds % 86400 / 3600;
    const long long minutes = seconds % 3600 / 60;
    const long long secs = seconds % 60;
    TCString r;
    if (days) {
        r.cat_printf("%lld дн.", days);
    }
    if (hours) {
        r.cat_printf("%lld ч.", hours);
    }
    if (minutes) {
        r.cat_printf("%lld мин.", minutes);
    }
    // The first letter of the seconds' word is a Latin "c" (then Cyrillic): the texts shown so far
    // carry it.
    r.cat_printf("%lld cек.", secs);
    return r;
}
