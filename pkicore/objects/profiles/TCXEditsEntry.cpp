// Edit entries: the type table and name syntax, values, dates and times, copying, searching, the
// required-value check and typed access under presence masks.
#include <pkicore/objects/profiles/TCXEditsEntry.h>

#include <baselib/journal.h>
#include <baselib/udate.h>
#include <pkicore/objects/profiles/TCFlagsBoxDescriptor.h>

#include <cstdio>
#include <cstring>

namespace {

// One row of the type table: the text form of a type and its code. xvtByName() reads a row one way
// and xvtByType() the other.
struct TypeName
{
    const char* name;
    TCEditsEntryType type;
};

// Both lookups stop at the first matching row, so a name or code repeated further down would not
// be reached. A type without a row cannot be named in a "name?type" text.
constexpr TypeName kTypeNames[] = {
    {"none", xvtNone},       {"str", xvtStr},           {"bool", xvtBool},   {"int", xvtInt},
    {"date", xvtDate},       {"datetime", xvtDateTime}, {"bin", xvtBin},     {"obj", xvtObj},
    {"enum", xvtEnum},       {"set", xvtSet},           {"time", xvtTime},   {"flags", xvtFlags},
    {"binFile", xvtBinFile}, {"aux", xvtAux},           {"undef", xvtUndef},
};

// Debug-log category of the required-value check.
constexpr int kCheckLogMask = 0x2000;

// Two decimal digits at text[0..1]; false when either is no digit.
bool twoDigits(const char* text, int& out)
{
    // text[0] is tested before text[1], so an empty text is not read past its terminator. On
    // failure out keeps its old value.
    if (text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') {
        return false;
    }
    out = (text[0] - '0') * 10 + (text[1] - '0');
    return true;
}

} // namespace

// Case is ignored, so "STR" and "str" both give xvtStr. Null and unknown names give xvtUndef, the
// same answer as the name "undef", so a caller cannot tell these cases apart.
TCEditsEntryType xvtByName(const char* name)
{
    if (name == nullptr) {
        return xvtUndef;
    }
    for (const TypeName& t : kTypeNames) {
        if (TCString(t.name).compareIC(name) == 0) {
            return t.type;
        }
    }
    return xvtUndef;
}

// The result points to a string literal: it stays valid for the life of the process and must not
// be freed.
const char* xvtByType(int type)
{
    for (const TypeName& t : kTypeNames) {
        if (t.type == type) {
            return t.name;
        }
    }
    return "undef";
}

// Splits a text of the form name?[~][#]type. For "CN?~#str" buffer becomes "CN", kCanEmpty and
// kDisabled are set and type is xvtStr. The buffer must have room for kXvtNameBuffer bytes; a
// longer text is cut to that size before it is parsed.
void xvtParseName(const char* text, char* buffer, TCEditsEntryType& type, uint32_t& flags)
{
    std::snprintf(buffer, kXvtNameBuffer, "%s", text != nullptr ? text : "");
    // A text without '?' leaves the type undefined and the flags just as the caller had them.
    type = xvtUndef;
    char* q = std::strchr(buffer, '?');
    if (q == nullptr) {
        return;
    }
    *q++ = '\0';
    // The marks are read in a fixed order, '~' and then '#'. In "CN?#~str" the '~' would stay in
    // front of the type name and the type would come out as xvtUndef.
    if (*q == '~') {
        flags |= TCXEditsEntry::kCanEmpty;
        ++q;
    } else {
        flags &= ~TCXEditsEntry::kCanEmpty;
    }
    // Unlike kCanEmpty above, kDisabled is not cleared when its mark is absent: an entry disabled
    // earlier stays disabled under its new name.
    if (*q == '#') {
        flags |= TCXEditsEntry::kDisabled;
        ++q;
    }
    type = xvtByName(q);
}

bool strIsKiev(const char* text)
{
    // Cyrillic (two spellings) and Latin (three): a text counts when it starts one of them. The
    // Cyrillic half is "киевкиїв" as code page 1251 bytes, whatever the compiler does with literals.
    static const char kSpellings[] = "\xEA\xE8\xE5\xE2\xEA\xE8\xBF\xE2kyivkievkiyv";
    TCString t(text);
    t.toLower();
    t.trim();
    // An empty text would match at the start of every spelling: it names no city.
    if (t.isEmpty()) {
        return false;
    }
    const TCString all(kSpellings);
    // A hit in the middle of a spelling does not count, so the search resumes one byte after it.
    // "ki" is found at offset 12, where "kiev" starts, and is accepted. "v" is found at 11, 15 and
    // 19, each time inside a word, and then nothing is left to search.
    for (int from = 0;;) {
        const TCString rest(all.c_str() + from);
        const int p = rest.pos(t);
        if (p < 0) {
            return false;
        }
        const char c = all[static_cast<unsigned>(from + p)];
        // The letter k and the first Cyrillic byte occur in kSpellings only where a word begins,
        // so this single byte tells whether the hit is at a start.
        if (c == 'k' || c == kSpellings[0]) {
            return true;
        }
        from += p + 1;
    }
}

// ---- entry ---------------------------------------------------------------------------------

TCXEditsEntry::TCXEditsEntry() = default;

TCXEditsEntry::TCXEditsEntry(int) : TCXEditsEntry() {}

// While this constructor runs, calls resolve to this class even inside a derived object, so nid_
// comes from the nidBySN() below and is -1.
TCXEditsEntry::TCXEditsEntry(const char* text)
{
    TCXEditsEntry::setName(text);
}

// The cast is needed because copyTo() is not const: it calls getValue(), which for a set rebuilds
// value_ in the source entry.
TCXEditsEntry::TCXEditsEntry(const TCXEditsEntry& other) : TCString()
{
    const_cast<TCXEditsEntry&>(other).copyTo(this);
}

// Deleting the list frees the sub-entries, and through their own destructors the whole tree below.
TCXEditsEntry::~TCXEditsEntry()
{
    delete subEntries_;
}

TCString TCXEditsEntry::longName()
{
    return TCString();
}

TCString TCXEditsEntry::snByNid(int)
{
    return TCString();
}

// The plain entry knows no numbers; setName() stores this -1 in nid_.
int TCXEditsEntry::nidBySN(const char*)
{
    return -1;
}

// The string keeps just the part before '?', so later name comparisons see "CN" and not "CN?str".
// The type is overwritten too, with xvtUndef when the text names none, so a type set by hand has
// to be set after the name.
void TCXEditsEntry::setName(const char* text)
{
    char buffer[kXvtNameBuffer];
    xvtParseName(text, buffer, valueType_, flags_);
    assign(buffer);
    nid_ = nidBySN(buffer);
}

TCEditsEntryType TCXEditsEntry::getValueType()
{
    return valueType_;
}

// With a null dst the caller receives a new entry and owns it until a list takes it over, as
// TCXEditsList::addEntry() does.
TCXEditsEntry* TCXEditsEntry::duplicate(TCXEditsEntry* dst)
{
    if (dst == nullptr) {
        dst = newEntry();
    }
    copyTo(dst);
    return dst;
}

void TCXEditsEntry::copyTo(TCXEditsEntry* dst)
{
    if (dst == nullptr || dst == this) {
        return;
    }
    dst->assign(*this);
    dst->flags_ = flags_;
    dst->nid_ = nid_;
    // The value goes over before the type, so setValue() acts by the type dst had so far: a dst
    // that is already a set rebuilds its sub-entries from the text, another one stores the text in
    // value_.
    dst->setValue(getValue());
    dst->valueType_ = valueType_;
    dst->altList_ = altList_;
    dst->inputMask_ = inputMask_;
    // This merges into whatever sub-entries dst has at this point: matching ones are updated and
    // the rest are added. Testing isSimple() first avoids creating an empty list in dst.
    if (!isSimple()) {
        dst->getSubEntries()->copyEnries(*subEntries_);
    }
}

TCXEditsEntry* TCXEditsEntry::newEntry()
{
    return new TCXEditsEntry();
}

TCXEditsList* TCXEditsEntry::newSubEntries()
{
    return new TCXEditsList();
}

bool TCXEditsEntry::fromXML(TCXMLNode*)
{
    return true;
}

void TCXEditsEntry::clearValues(bool recursive)
{
    value_.clear();
    if (!recursive || subEntries_ == nullptr) {
        return;
    }
    // The sub-entries of a set are its value, so they are freed. In other types they are structure
    // and stay, with their own values emptied.
    if (valueType_ == xvtSet) {
        subEntries_->freeAll();
        return;
    }
    for (int i = 0; i < subEntries_->count(); ++i) {
        subEntries_->at(i)->clearValues(true);
    }
}

// One step of the required-value walk. It only collects findings in state; the verdict comes from
// CheckState::finish(), which has to run after the whole walk because "ST" may be visited before
// "L".
void TCXEditsEntry::visitEmpty(CheckState& state, bool recursive)
{
    if (!canEmpty()) {
        const TCString v = getValue();
        if (*this == "L" && strIsKiev(v)) {
            state.kievFound = true;
            csOutDbgText(kCheckLogMask, "Subject attrs hase 'Kiev' found");
        } else if (v.isEmpty()) {
            state.allFilled = false;
            state.missing->add(*this);
            csOutDbgText(kCheckLogMask, "Add missin attr '%s'", c_str());
        }
    }
    // Sub-entries are visited even when this entry itself may stay empty, so a required field
    // below an optional parent is still reported.
    if (recursive && subEntries_ != nullptr) {
        for (int i = 0; i < subEntries_->count(); ++i) {
            subEntries_->at(i)->visitEmpty(state, true);
        }
    }
}

// Applies the one exception to the required-value rule: when "L" names Kyiv, a missing "ST" is
// forgiven. With missing = {ST} the list becomes empty and the result is true; with {ST, O} only
// "O" remains and the result is still false.
bool TCXEditsEntry::CheckState::finish()
{
    if (!kievFound) {
        return allFilled;
    }
    for (int i = 0; i < missing->count(); ++i) {
        if (*missing->at(i) == "ST") {
            missing->atFree(i);
            csOutDbgText(kCheckLogMask,
                         "Subject attrs hase 'Kiev' value, missing attr 'ST' excluded from list ");
            // The count covers names the caller had in the list beforehand as well, so the
            // exception can turn the verdict to true only if the list was empty when the check
            // began.
            if (missing->count() == 0) {
                allFilled = true;
            }
            break;
        }
    }
    return allFilled;
}

bool TCXEditsEntry::checkEmpty(bool recursive, TCStringList* missing)
{
    // finish() searches the list of missing names, so the check needs one even when the caller
    // wants none.
    TCStringList local;
    CheckState state;
    state.missing = missing != nullptr ? missing : &local;
    visitEmpty(state, recursive);
    return state.finish();
}

void TCXEditsEntry::disable(bool on)
{
    flags_ = on ? (flags_ | kDisabled) : (flags_ & ~kDisabled);
}

// An entry without a usable type counts as optional whatever its flags say, so the check skips it
// and longName_nf() gives it no '*'.
bool TCXEditsEntry::canEmpty() const
{
    return valueType_ == xvtNone || valueType_ == xvtUndef || (flags_ & kCanEmpty) != 0;
}

TCString TCXEditsEntry::longName_nf()
{
    TCString s = longName();
    if (!canEmpty()) {
        s += "*";
    }
    return s;
}

const TCString& TCXEditsEntry::getInputMask()
{
    inputMask_.substChar('\n', '\\');
    return inputMask_;
}

// Creates the list on first use, so calling it on a plain entry allocates. Code that only wants to
// look tests subEntries_ or isSimple() instead.
TCXEditsList* TCXEditsEntry::getSubEntries()
{
    if (subEntries_ == nullptr) {
        subEntries_ = newSubEntries();
    }
    return subEntries_;
}

bool TCXEditsEntry::isSimple() const
{
    return subEntries_ == nullptr || subEntries_->count() == 0;
}

// For a set the text is rebuilt on each call from the names of the sub-entries, not from their
// values: members "a" and "b" give "a,b". This is why the method is not const and why value_ may
// be out of date for a set until it is called.
TCString TCXEditsEntry::getValue()
{
    if (valueType_ == xvtSet && subEntries_ != nullptr) {
        TCString joined;
        for (int i = 0; i < subEntries_->count(); ++i) {
            if (i > 0) {
                joined += ",";
            }
            joined += *subEntries_->at(i);
        }
        value_ = joined;
    }
    return value_;
}

// For a set the text is a list of names that replaces the present sub-entries; value_ is left for
// getValue() to refresh.
void TCXEditsEntry::setValue(const TCString& text)
{
    if (valueType_ == xvtSet) {
        getSubEntries()->fromShortNames(text);
        return;
    }
    value_ = text;
}

bool TCXEditsEntry::setUxDateTime(long t)
{
    // Zero stands for "no time given": it is accepted for any type and the present value stays as
    // it is.
    if (t == 0) {
        return true;
    }
    if (valueType_ != xvtDate && valueType_ != xvtDateTime && valueType_ != xvtTime) {
        return false;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // A number below one day (86400 seconds) is taken as a bare time of day, without a date or
    // time zone. 3661 gives 01:01:01, which is "010101" for xvtTime and "00000000010101" for
    // xvtDateTime.
    if (t > 0 && t < 86400) {
        hour = static_cast<int>(t / 3600);
        minute = static_cast<int>((t % 3600) / 60);
        second = static_cast<int>(t % 60);
    } else {
        dateRec d;
        timeRec tr;
        // The text holds four digits of year: a later date cannot be written back exactly.
        if (!UnixToDos(t, &d, &tr) || d.year > 9999) {
            return false;
        }
        year = d.year;
        month = d.month;
        day = d.day;
        hour = tr.hour;
        minute = tr.minute;
        second = tr.second;
    }
    // A date is padded with a zero time to 14 digits, the length ymd() demands, so that
    // getUxDateTime() can read both date types the same way.
    if (valueType_ == xvtDate) {
        value_.printf("%04d%02d%02d000000", year, month, day);
    } else if (valueType_ == xvtDateTime) {
        value_.printf("%04d%02d%02d%02d%02d%02d", year, month, day, hour, minute, second);
    } else {
        value_.printf("%02d%02d%02d", hour, minute, second);
    }
    return true;
}

bool TCXEditsEntry::getUxDateTime(long& t) const
{
    if (valueType_ == xvtDate || valueType_ == xvtDateTime) {
        short y = 0;
        short mo = 0;
        short d = 0;
        short h = 0;
        short mi = 0;
        short s = 0;
        if (!ymd(y, mo, d, h, mi, s)) {
            return false;
        }
        // Written from the local date and time of a time value, so read back as local time.
        dateRec date;
        // ymd() has already limited each field to its range, so these narrowing casts lose
        // nothing.
        date.year = static_cast<uint16_t>(y);
        date.month = static_cast<uint8_t>(mo);
        date.day = static_cast<uint8_t>(d);
        timeRec time;
        time.hour = static_cast<uint8_t>(h);
        time.minute = static_cast<uint8_t>(mi);
        time.second = static_cast<uint8_t>(s);
        const long v = DosToUnix(&date, &time);
        if (v == 0) {
            // 0 is both the conversion's failure and the instant 1970-01-01 00:00:00 UTC: the
            // instant is the answer only when it is this very local date and time.
            dateRec atZero;
            timeRec clockAtZero;
            if (!UnixToDos(0, &atZero, &clockAtZero) || atZero.year != date.year ||
                atZero.month != date.month || atZero.day != date.day || clockAtZero.hour != time.hour ||
                clockAtZero.minute != time.minute || clockAtZero.second != time.second) {
                return false;
            }
        }
        t = v;
        return true;
    }
    if (valueType_ == xvtTime) {
        int h = 0;
        int m = 0;
        int s = 0;
        const char* v = value_.c_str();
        // The length is tested first, so the three reads stay inside the text. "013000" gives 1 *
        // 3600 + 30 * 60 = 5400.
        if (value_.length() < 6 || !twoDigits(v, h) || !twoDigits(v + 2, m) || !twoDigits(v + 4, s)) {
            return false;
        }
        t = h * 3600L + m * 60L + s;
        return true;
    }
    return false;
}

// Reads YYYYMMDDhhmmss from the first 14 characters; anything after them is ignored. The outputs
// count only when the result is true, since a failure may leave some of them already written.
bool TCXEditsEntry::ymd(short& year, short& month, short& day, short& hour, short& minute,
                        short& second) const
{
    if (value_.length() < 14) {
        return false;
    }
    year = 0;
    month = 0;
    day = 0;
    const char* v = value_.c_str();
    for (int i = 0; i < 14; ++i) {
        if (v[i] < '0' || v[i] > '9') {
            return false;
        }
    }
    int hi = 0;
    int lo = 0;
    // All 14 characters are known to be digits here, so the results of twoDigits() need no check
    // in the rest of the method.
    twoDigits(v, hi);
    twoDigits(v + 2, lo);
    year = static_cast<short>(hi * 100 + lo);
    // Each field is range-checked alone (kept: 30 February passes).
    struct Field
    {
        short* out;
        int offset;
        int low;
        int high;
    };
    const Field fields[] = {
        {&month, 4, 1, 12}, {&day, 6, 1, 31}, {&hour, 8, 0, 23}, {&minute, 10, 0, 59}, {&second, 12, 0, 59}};
    for (const Field& f : fields) {
        int n = 0;
        twoDigits(v + f.offset, n);
        *f.out = static_cast<short>(n);
        if (n < f.low || n > f.high) {
            return false;
        }
    }
    return true;
}

// Compares this entry first and then goes down, ignoring case. Without recursive only this entry
// can match.
TCXEditsEntry* TCXEditsEntry::findByName(const char* name, bool recursive)
{
    if (name == nullptr) {
        return nullptr;
    }
    if (compareIC(name) == 0) {
        return this;
    }
    if (recursive && subEntries_ != nullptr) {
        return subEntries_->findByName(name, true);
    }
    return nullptr;
}

// This entry is not passed to the callback itself; TCXEditsList::enumerateEnties() reports it
// before calling here.
int TCXEditsEntry::enumerateEnties(TXEditsEnumCbk callback, void* user, bool recursive)
{
    if (subEntries_ != nullptr) {
        subEntries_->enumerateEnties(callback, user, recursive);
    }
    return 0;
}

// ---- typed access --------------------------------------------------------------------------

bool TCXEditsEntry::setText(const char* name, const char* text, bool present)
{
    // A field the caller marks as absent is a success, and its name is not even looked up, so an
    // unknown name fails only when there is something to store.
    if (!present) {
        return true;
    }
    TCXEditsEntry* e = findByName(name, true);
    if (e == nullptr) {
        return false;
    }
    e->setValue(TCString(text));
    return true;
}

bool TCXEditsEntry::setNum(const char* name, unsigned long n, bool present)
{
    if (!present) {
        return true;
    }
    TCXEditsEntry* e = findByName(name, true);
    if (e == nullptr) {
        return false;
    }
    // The type of the entry decides how the number is stored. Types not listed here store nothing,
    // and the result is still true because the entry was found.
    switch (e->valueType_) {
    case xvtNone:
        // An entry without a type becomes an integer, so that getNValue() can read the number
        // back; under xvtNone it would find nothing.
        e->valueType_ = xvtInt;
        e->value_.printf("%lu", n);
        break;
    case xvtStr:
    case xvtBool:
    case xvtInt:
    case xvtEnum:
    case xvtFlags:
        e->value_.printf("%lu", n);
        break;
    case xvtDate:
    case xvtDateTime:
    case xvtTime:
        e->setUxDateTime(static_cast<long>(n));
        break;
    case xvtSet:
        e->setValue(fbTextByFlag(name, n, true));
        break;
    default:
        break;
    }
    return true;
}

// The result and read say different things: an entry that exists but is empty gives true with read
// false, while an unknown name or a buffer that is too small gives false. "abc" needs a size of at
// least 4, terminator included.
bool TCXEditsEntry::getText(const char* name, char* out, size_t size, bool& read)
{
    read = false;
    TCXEditsEntry* e = findByName(name, true);
    if (e == nullptr) {
        return false;
    }
    const TCString v = e->getValue();
    if (v.isEmpty()) {
        return true;
    }
    // The caller's buffer is only as long as it says: a value that does not fit is not cut.
    if (out == nullptr || v.length() + size_t{1} > size) {
        return false;
    }
    std::memcpy(out, v.c_str(), v.length() + size_t{1});
    read = true;
    return true;
}

bool TCXEditsEntry::getNValue(const char* name, unsigned long* n, bool& read)
{
    read = false;
    TCXEditsEntry* e = findByName(name, true);
    if (e == nullptr) {
        return false;
    }
    const TCString text = e->getValue();
    // An empty value is not a present number (a bare conversion would read it as 0).
    if (text.isEmpty()) {
        return false;
    }
    bool found = false;
    // Conversion through long keeps the sign: -1 becomes the largest unsigned long, and the signed
    // getNumValue() overloads turn it back into -1. Decimal is tried before hexadecimal by the
    // callers, so "10" means ten.
    const auto readInt = [&](int radix) {
        TCString t(text);
        int v = 0;
        if (t.asInt(v, 0, radix)) {
            *n = static_cast<unsigned long>(static_cast<long>(v));
            return true;
        }
        return false;
    };
    switch (e->valueType_) {
    case xvtBool: {
        bool b = false;
        // Words that asBool() accepts become 1 or 0; another text is tried as a number and stored
        // with its own value.
        if (text.asBool(b, false)) {
            *n = b ? 1 : 0;
            found = true;
            break;
        }
        found = readInt(10) || readInt(16);
        break;
    }
    case xvtInt:
        found = readInt(10) || readInt(16);
        break;
    case xvtDate:
    case xvtDateTime:
    case xvtTime: {
        long t = 0;
        if (e->getUxDateTime(t)) {
            *n = static_cast<unsigned long>(t);
            found = true;
        }
        break;
    }
    case xvtEnum:
    case xvtFlags: {
        TCString t(text);
        unsigned v = 0;
        if (t.asUInt(v, 0, 16) || TCString(text).asUInt(v, 0, 10)) {
            *n = v;
            found = v != 0;
        }
        // The lookup by name runs even after a number was read, and its answer wins. A name made
        // of hexadecimal digits, such as "ad", could otherwise be taken for 0xAD.
        const uint64_t byName = fbFlagsByText(name, text, false);
        if (byName != TCFlagsBoxDescriptor::kNoValue) {
            *n = static_cast<uint32_t>(byName);
            found = true;
        }
        break;
    }
    case xvtSet: {
        const uint64_t v = fbFlagsByText(name, text, true);
        if (v != TCFlagsBoxDescriptor::kNoValue) {
            *n = static_cast<uint32_t>(v);
            found = true;
        }
        break;
    }
    default:
        break;
    }
    read = found;
    return found;
}

// The mask tells whether the caller's structure holds this field; checkFlags() turns it into the
// present argument. The three setters after this one work the same way.
bool TCXEditsEntry::setTextValue(const char* name, const char* text, const TCFlags<uint64_t>& flags,
                                 uint64_t mask)
{
    return setText(name, text, flags.checkFlags(mask));
}

bool TCXEditsEntry::setTextValue(const char* name, const char* text, const TCFlags<uint32_t>& flags,
                                 uint32_t mask)
{
    return setText(name, text, flags.checkFlags(mask));
}

bool TCXEditsEntry::setNumValue(const char* name, unsigned long n, const TCFlags<uint64_t>& flags,
                                uint64_t mask)
{
    return setNum(name, n, flags.checkFlags(mask));
}

bool TCXEditsEntry::setNumValue(const char* name, unsigned long n, const TCFlags<uint32_t>& flags,
                                uint32_t mask)
{
    return setNum(name, n, flags.checkFlags(mask));
}

namespace {

// Clears the bit before setting it, so the mask reflects this read alone and not one made earlier
// with the same flags. The result passes through unchanged.
template <class W> bool withMask(TCFlags<W>& flags, W mask, bool result, bool read)
{
    flags.clearFlags(mask);
    if (read) {
        flags.setFlags(mask);
    }
    return result;
}

} // namespace

bool TCXEditsEntry::getTextValue(const char* name, char* out, size_t size, TCFlags<uint64_t>& flags,
                                 uint64_t mask)
{
    bool read = false;
    const bool r = getText(name, out, size, read);
    return withMask(flags, mask, r, read);
}

bool TCXEditsEntry::getTextValue(const char* name, char* out, size_t size, TCFlags<uint32_t>& flags,
                                 uint32_t mask)
{
    bool read = false;
    const bool r = getText(name, out, size, read);
    return withMask(flags, mask, r, read);
}

bool TCXEditsEntry::getNumValue(const char* name, long& n, TCFlags<uint64_t>& flags, uint64_t mask)
{
    // v starts from the caller's number, so a lookup that fails before writing anything hands the
    // same number back.
    unsigned long v = static_cast<unsigned long>(n);
    bool read = false;
    const bool r = getNValue(name, &v, read);
    n = static_cast<long>(v);
    return withMask(flags, mask, r, read);
}

bool TCXEditsEntry::getNumValue(const char* name, unsigned long& n, TCFlags<uint64_t>& flags, uint64_t mask)
{
    bool read = false;
    const bool r = getNValue(name, &n, read);
    return withMask(flags, mask, r, read);
}

bool TCXEditsEntry::getNumValue(const char* name, long& n, TCFlags<uint32_t>& flags, uint32_t mask)
{
    unsigned long v = static_cast<unsigned long>(n);
    bool read = false;
    const bool r = getNValue(name, &v, read);
    n = static_cast<long>(v);
    return withMask(flags, mask, r, read);
}

bool TCXEditsEntry::getNumValue(const char* name, unsigned long& n, TCFlags<uint32_t>& flags, uint32_t mask)
{
    bool read = false;
    const bool r = getNValue(name, &n, read);
    return withMask(flags, mask, r, read);
}
