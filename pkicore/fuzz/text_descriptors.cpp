// Fuzz target: entry and extension texts, entry-name syntax, short-name lists, one-line names,
// attribute-name texts, flag texts and date and time values.
#include <pkicore/objects/profiles/TCFlagsBoxDescriptor.h>
#include <pkicore/objects/x509/TCX509Entry.h>
#include <pkicore/objects/x509/TKvo509Name.h>

#include <baselib/TCFlags.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

TCFlagsBoxDescriptor& descriptor()
{
    static TCFlagsBoxDescriptor* d = [] {
        const TCFBoxField fields[] = {{"a", "A", 0x1},           {"b", "B", 0x2},
                                      {"c", "C", 0x80000000ull}, {"h", "H", 0x10, TCFBoxField::kHidden},
                                      {"ab", "AB", 0x3},         {}};
        addFBFields("fuzzflags", fields);
        // Dates are compared as written and read back: no repeated local hour in UTC.
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        return findFBFields("fuzzflags");
    }();
    return *d;
}

void entries(const char* text)
{
    TCX509Entry e(text);
    (void)e.getName();
    (void)e.longName();
    (void)e.longName_nf();
    TCX509Entry copy(e);
    TCXEditsEntry plain(text);
    (void)plain.getValue();

    TCX509EntryList list(text);
    list.append(text);
    TCX509EntryList masked;
    list.maskEntries(masked, text);
    list.getEntries(masked, text);
    (void)list.oneLine(',', '/');
    (void)list.bkOneLine('\n', '\0');
    (void)list.findByPath(text);
    TCStringList missing;
    (void)list.checkEmpty(true, &missing);

    TCX509NameList names;
    names.parseOSSLOneLine(text);
    names.prepareValues2DN();
    (void)names.getHTML(true);
    const TKvo509Name name = names.asX509name();
    (void)getObjectName(name, text, ";");
    (void)getObjectName(name, "CN,O;OU", text);
}

void flags(const char* text, uint64_t value)
{
    TCFlagsBoxDescriptor& d = descriptor();
    const uint64_t bits = d.flagsByText(text, true);
    // Names out, names in: the single-bit fields of a value come back.
    if (d.flagsByText(d.textByFlag(value, true), true) != (value & 0x80000013ull)) {
        std::abort();
    }
    (void)bits;
    (void)d.captionByValue(text, true);
    (void)d.captionByValue(text, false);
    (void)d.captionByNames(text, true);
    (void)fbCaptionByValue("nosuch", text, false);
    (void)fbFlagsByText("fuzzflags", text, false);
}

void dates(const char* text)
{
    for (const char* type : {"d?date", "d?datetime", "d?time", "d?enum", "d?bool", "d?int", "d?set"}) {
        TCXEditsEntry e(type);
        e.setValue(TCString(text));
        short y, mo, d, h, mi, s;
        (void)e.ymd(y, mo, d, h, mi, s);
        long t = 0;
        // A date keeps the day only, and a time past one day is taken as a date: those do not
        // read back to the same value by design.
        const bool read = e.getUxDateTime(t);
        const bool exact =
            e.getValueType() == xvtDateTime ? t >= 86400 : e.getValueType() == xvtTime && t > 0 && t < 86400;
        if (read && exact && e.setUxDateTime(t)) {
            long again = 0;
            if (!e.getUxDateTime(again) || again != t) {
                std::abort();
            }
        }
        TCFlags<uint32_t> f(1);
        unsigned long n = 0;
        (void)e.getNumValue("d", n, f, 1u);
        char out[16];
        (void)e.getTextValue("d", out, sizeof(out), f, 1u);
        (void)e.setNumValue("fuzzflags", n, f, 1u);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    uint64_t value = 0;
    std::memcpy(&value, data, size < sizeof(value) ? size : sizeof(value));
    entries(text.c_str());
    flags(text.c_str(), value);
    dates(text.c_str());
    return 0;
}
