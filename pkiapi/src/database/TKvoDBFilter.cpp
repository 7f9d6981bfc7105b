// Search filters: bounds, state sets, in-memory matching, the module form and the additional SQL
// condition.
//
// The condition is the only text of a search that is not bound by the module: it holds numbers
// only, never a value a user typed (those travel in the record's fields). Its clauses, in order,
// each with a leading blank, are exactly:
//   " and RegistrationDate >= N", " and RegistrationDate <= N",
//   " and NotBeforeDate >= N", " and NotBeforeDate <= N", " and NotAfterDate >= N",
//   " and NotAfterDate <= N", " and RevokationDate >= N", " and RevokationDate <= N",
//   one of " and BIN_AND(Status, 256)=256", " and Status in(N,N,...)", " and 1=0",
//   " order by RegistrationDate desc"
// where N is an unsigned decimal number of at most 11 digits.
#include <pkiapi/TKvoDBFilter.h>

#include <cstddef>
#include <cstring>

#include <baselib/byte_order.h>

#include <baselib/path_texts.h>
#include <baselib/systime.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>

namespace {

// One day in seconds; it widens the upper registration bound when the SQL condition is built.
constexpr std::uint32_t kDay = 86400;

// State flags, low bit first: the state each flag stands for.
struct StateFlag
{
    std::uint32_t flag;
    std::uint32_t state;
};
// Lookups compare a whole value with one row, so a combination such as 0x30000 finds nothing. The
// first nine rows are request states and the last five certificate states; 0x2003 and 0x2004 have
// no flag.
constexpr StateFlag kStateFlags[] = {
    {0x10000, 0x1001},   {0x20000, 0x1002},   {0x40000, 0x1003},    {0x80000, 0x1004},    {0x100000, 0x1005},
    {0x200000, 0x1006},  {0x400000, 0x1007},  {0x800000, 0x1008},   {0x1000000, 0x1009},  {0x2000000, 0x2001},
    {0x4000000, 0x2002}, {0x8000000, 0x2005}, {0x10000000, 0x2006}, {0x20000000, 0x2007},
};

// Both ends of each range are inclusive, and loops walk them by shifting one bit at a time. A bit
// inside a range without a row in kStateFlags, such as 0x40000000, maps to 0 and is skipped.
constexpr std::uint32_t kRequestRangeLow = 0x10000;
constexpr std::uint32_t kRequestRangeHigh = 0x1000000;
constexpr std::uint32_t kCertRangeLow = 0x2000000;
constexpr std::uint32_t kCertRangeHigh = 0x40000000;
constexpr int kClassCertificate = 2;

} // namespace

TKvoDBFilter::TKvoDBFilter(unsigned objectClass)
{
    ObjectClass = static_cast<std::int32_t>(objectClass);
    clear();
}

TKvoDBFilter::TKvoDBFilter(const TKvoDBFilter& other) : TKvoDBFilter(0u)
{
    copyFrom(&other);
}

TKvoDBFilter& TKvoDBFilter::operator=(const TKvoDBFilter& other)
{
    if (this != &other) {
        copyFrom(&other);
    }
    return *this;
}

TKvoDBFilter::~TKvoDBFilter() = default;

void TKvoDBFilter::clear()
{
    TKvoDBDescriptor::clear();
    rangeFlags_.assign(0);
    std::memset(bounds_, 0, sizeof(bounds_));
    Size = sizeOfThis();
}

// Range flags count as content too, so a filter that holds just a date bound is not empty.
bool TKvoDBFilter::empty() const
{
    return UsedFields == 0 && rangeFlags_.getFlags() == 0;
}

void TKvoDBFilter::copyFrom(const TKvoDBDescriptor* source)
{
    if (source == nullptr || source == this) {
        return;
    }
    // updateFrom merges and skips bounds the source has not set, so without this clear old bounds
    // would survive the copy.
    clear();
    updateFrom(*source, 0);
}

// The fields mask goes to the base class only; bounds are merged whatever it says. A source that
// is a plain descriptor brings no bounds, and those already here stay.
void TKvoDBFilter::updateFrom(const TKvoDBDescriptor& source, std::uint64_t fields)
{
    TKvoDBDescriptor::updateFrom(source, fields);
    if (const auto* f = dynamic_cast<const TKvoDBFilter*>(&source)) {
        for (int i = 0; i < 8; ++i) {
            if (f->rangeFlags_.checkFlags(1u << i)) {
                setBound(i, f->bounds_[i]);
            }
        }
    }
}

// Zero means "no bound" and takes the flag away. Index i is also the bit number: even indexes are
// lower bounds, odd ones upper, in pairs for NotBefore, NotAfter, Revokation and Registration. So
// i = 7 is the latest registration date, flag 0x80. The index is not checked and must be 0 to 7.
void TKvoDBFilter::setBound(int i, std::uint32_t t)
{
    bounds_[i] = t;
    rangeFlags_.setFlags(1u << i, t != 0);
}

void TKvoDBFilter::toModuleForm(TKvoDBFilterInfoEx& out) const
{
    TKvoDBDescriptor::toModuleForm(out.Record);
    auto* p = reinterpret_cast<std::uint8_t*>(&out);
    // The flags and the eight bounds go out as one run of nine little-endian words, which relies
    // on Bounds following RangeFlags directly in the structure.
    std::uint32_t words[9] = {rangeFlags_.getFlags()};
    std::memcpy(words + 1, bounds_, sizeof(bounds_));
    for (int i = 0; i < 9; ++i) {
        kvo::bytes::storeLe32(p + offsetof(TKvoDBFilterInfoEx, RangeFlags) + 4 * i, words[i]);
    }
    // Written last, at offset 0: this is the size word that fromModuleForm tests first.
    kvo::bytes::storeLe32(p, KVO_FILTER_MODULE_SIZE);
}

bool TKvoDBFilter::fromModuleForm(const TKvoDBFilterInfoEx* source)
{
    if (source == nullptr) {
        return false;
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(source);
    const auto word = [p](std::size_t off) { return kvo::bytes::loadLe32(p + off); };
    // A larger size is accepted, a smaller one refused before the record is read. Ranges are
    // assigned only after the record was accepted, so a refusal leaves them as they were.
    if (word(0) < KVO_FILTER_MODULE_SIZE || !TKvoDBDescriptor::fromModuleForm(&source->Record)) {
        return false;
    }
    // Flags are taken as they come, not derived from the values as in setBound, so a flagged bound
    // of zero is possible after this.
    rangeFlags_.assign(word(offsetof(TKvoDBFilterInfoEx, RangeFlags)));
    for (int i = 0; i < 8; ++i) {
        bounds_[i] = word(offsetof(TKvoDBFilterInfoEx, Bounds) + 4 * i);
    }
    return true;
}

// ---- algorithm -----------------------------------------------------------------------------------

int TKvoDBFilter::mapSnToAlgNid(const char* sn)
{
    // A null or empty name selects a default algorithm instead of failing. The two mappings are
    // therefore not exact inverses: an unknown nid gives an empty name, which maps back to this
    // default.
    if (sn == nullptr || *sn == '\0') {
        return KVO_NID_DSTUkeyFormat_PB;
    }
    return Kvo_OBJ_sn2nid(sn);
}

TCString TKvoDBFilter::mapAlgNidToSn(int nid)
{
    const char* sn = Kvo_OBJ_nid2sn(nid);
    return TCString(sn != nullptr ? sn : "");
}

int TKvoDBFilter::getAlgID() const
{
    return mapSnToAlgNid(getStrValue(kvoFieldBit(kvoFldAlgorithmID)));
}

void TKvoDBFilter::setAlgID(int nid)
{
    setAlgorithmID(mapAlgNidToSn(nid));
}

// ---- states --------------------------------------------------------------------------------------

bool TKvoDBFilter::haseStatusMask() const
{
    // Status holds either one state number or a set of state flags. This test tells them apart,
    // and the matching and SQL code branch on it.
    return (UsedFields & kvoFieldBit(kvoFldStatus)) != 0 &&
           (static_cast<std::uint32_t>(Status) & kKvoStateSetBits) != 0;
}

std::uint32_t TKvoDBFilter::mapFlagsToStatus(std::uint32_t flag)
{
    for (const StateFlag& s : kStateFlags) {
        if (s.flag == flag) {
            return s.state;
        }
    }
    return 0;
}

std::uint32_t TKvoDBFilter::mapStatusToFlag(std::uint32_t status)
{
    // A locked state carries the mark inside its number, so it is removed before the lookup:
    // 0x2102 finds the same flag as 0x2002.
    const std::uint32_t state = status & ~static_cast<std::uint32_t>(kKvoStatusLockMark);
    for (const StateFlag& s : kStateFlags) {
        if (s.state == state) {
            return s.flag;
        }
    }
    return 0;
}

bool TKvoDBFilter::isStatusOf(std::uint32_t status, std::uint32_t flags)
{
    const std::uint32_t flag = mapStatusToFlag(status);
    return flag != 0 && (flags & flag) != 0;
}

// A single state is turned into its flag: 0x2002 gives 0x4000000, and 0x2102 gives the same with
// the lock flag added. A state without a flag, such as 0x2003, comes back unchanged, so the result
// is not always a set of flags.
std::uint32_t TKvoDBFilter::getStatusFlags() const
{
    const auto status = static_cast<std::uint32_t>(Status);
    if (haseStatusMask()) {
        return status;
    }
    const std::uint32_t flag = mapStatusToFlag(status);
    if (flag == 0) {
        return status;
    }
    return flag | ((status & kKvoStatusLockMark) != 0 ? kKvoStateLockFlag : 0);
}

// Exactly one state flag, with or without the lock flag, is stored as a plain state number, so
// 0x4000000 becomes 0x2002 and is then compared like an ordinary field. Several flags (0x6000000),
// or the lock flag alone, are stored as a set.
void TKvoDBFilter::setStatusFlags(std::uint32_t flags)
{
    const std::uint32_t single = flags & ~kKvoStateLockFlag;
    const std::uint32_t state = mapFlagsToStatus(single);
    if (state != 0) {
        setStatus(
            static_cast<std::int32_t>(state | ((flags & kKvoStateLockFlag) != 0 ? kKvoStatusLockMark : 0)));
    } else {
        setStatus(static_cast<std::int32_t>(flags));
    }
}

// ---- matching ------------------------------------------------------------------------------------

bool TKvoDBFilter::matchRecord(const TKvoDBDescriptor& record) const
{
    if (rangeFlags_.getFlags() == 0) {
        return true;
    }
    // Record dates and bounds are unsigned seconds, so dates past 2038 order correctly.
    const std::uint32_t dates[4] = {static_cast<std::uint32_t>(record.NotBeforeDate),
                                    static_cast<std::uint32_t>(record.NotAfterDate),
                                    static_cast<std::uint32_t>(record.RevokationDate),
                                    static_cast<std::uint32_t>(record.RegistrationDate)};
    // Pair i uses bits 2i and 2i+1, so i = 1 tests NotAfterDate against bounds 2 and 3. Both
    // limits are inclusive. A date of 0 fails a nonzero lower bound but passes an upper one.
    for (int i = 0; i < 4; ++i) {
        if (rangeFlags_.checkFlags(1u << (2 * i)) && dates[i] < bounds_[2 * i]) {
            return false;
        }
        if (rangeFlags_.checkFlags(1u << (2 * i + 1)) && dates[i] > bounds_[2 * i + 1]) {
            return false;
        }
    }
    return true;
}

bool TKvoDBFilter::matchRecFields(const TKvoDBDescriptor& record) const
{
    if (!haseStatusMask()) {
        return record.matchFields(this, true) && matchRecord(record);
    }
    // A state set is no single status. It selects what its SQL condition selects: only the states
    // of the filter's class count (none of them: no record); with states, the record's Status is
    // one of them, locked exactly when the set asks for locked ones; the lock flag alone asks for
    // any locked record.
    TKvo509ObjInfo plain{};
    // The comparison needs a copy without the status field, otherwise the set would be compared as
    // if it were one state number; this filter itself stays unchanged.
    toClientForm(plain);
    plain.UsedFields &= ~kvoFieldBit(kvoFldStatus);
    if (!record.matchFields(&plain, true)) {
        return false;
    }
    const auto flags = static_cast<std::uint32_t>(Status);
    const bool wantLock = (flags & kKvoStateLockFlag) != 0;
    const std::uint32_t asked = flags & ~kKvoStateLockFlag;
    const bool certificates = ObjectClass == kClassCertificate;
    const std::uint32_t low = certificates ? kCertRangeLow : kRequestRangeLow;
    const std::uint32_t high = certificates ? kCertRangeHigh : kRequestRangeHigh;
    std::uint32_t states = 0;
    // Flags of the other class drop out here: 0x10000 in a filter of class 2 leaves states at 0,
    // and no record matches.
    for (std::uint32_t bit = low; bit != 0 && bit <= high; bit <<= 1) {
        if ((asked & bit) != 0 && mapFlagsToStatus(bit) != 0) {
            states |= bit;
        }
    }
    if (asked == 0) {
        if (wantLock && !record.isLocked()) {
            return false;
        }
    } else if (states == 0 || record.isLocked() != wantLock ||
               !isStatusOf(static_cast<std::uint32_t>(record.getStatus()), states)) {
        return false;
    }
    return matchRecord(record);
}

// ---- SQL condition ---------------------------------------------------------------------------------

TCString& TKvoDBFilter::getAditionalSQLCondition(TCString& sql)
{
    struct Clause
    {
        // Serves both as the index into bounds_ and as the bit number in the range flags.
        int bound;
        const char* text;
        std::uint32_t add;
    };
    static constexpr Clause kClauses[] = {
        {6, " and RegistrationDate >= %llu", 0},
        // The whole last day is included; the sum is taken in 64 bits.
        {7, " and RegistrationDate <= %llu", kDay},
        {0, " and NotBeforeDate >= %llu", 0},
        {1, " and NotBeforeDate <= %llu", 0},
        {2, " and NotAfterDate >= %llu", 0},
        {3, " and NotAfterDate <= %llu", 0},
        {4, " and RevokationDate >= %llu", 0},
        {5, " and RevokationDate <= %llu", 0},
    };
    // Clauses are appended to whatever sql already holds.
    for (const Clause& c : kClauses) {
        if (rangeFlags_.checkFlags(1u << c.bound)) {
            // For example, a bound of 4294967295 plus a day gives 4295053695, where a 32-bit sum
            // would wrap to 86399.
            sql.cat_printf(c.text, static_cast<unsigned long long>(bounds_[c.bound]) + c.add);
        }
    }
    // The state clause has to come before the ordering, which ends the statement.
    getAditionalStatusSQLCondition(sql);
    if ((rangeFlags_.getFlags() & (kvoRngRegistrationFrom | kvoRngRegistrationTo)) != 0) {
        sql += " order by RegistrationDate desc";
    }
    return sql;
}

TCString& TKvoDBFilter::getAditionalStatusSQLCondition(TCString& sql)
{
    if (!haseStatusMask()) {
        return sql;
    }
    // The set is expressed as SQL below, so the field is marked unused. This changes the filter:
    // haseStatusMask is false afterwards, a second call adds no state clause, and matchRecFields
    // no longer selects by state.
    UsedFields &= ~kvoFieldBit(kvoFldStatus);
    std::uint32_t flags = static_cast<std::uint32_t>(Status);
    std::uint32_t low = kRequestRangeLow;
    std::uint32_t high = kRequestRangeHigh;
    if (ObjectClass == kClassCertificate) {
        low = kCertRangeLow;
        high = kCertRangeHigh;
    }
    // The mark is part of the stored number, so it is added to each listed state: 0x2002 is listed
    // as 8194, or as 8450 when locked records are asked for.
    std::uint32_t lock = 0;
    if ((flags & kKvoStateLockFlag) != 0) {
        flags &= ~kKvoStateLockFlag;
        lock = kKvoStatusLockMark;
    }
    // With no state named, the lock mark alone is tested, whatever the state.
    if (flags == 0) {
        if (lock != 0) {
            sql.cat_printf(" and BIN_AND(Status, %u)=%u", lock, lock);
        }
        return sql;
    }
    TCString list;
    for (std::uint32_t bit = low; bit != 0 && bit <= high; bit <<= 1) {
        const std::uint32_t state = mapFlagsToStatus(bit);
        if ((flags & bit) != 0 && state != 0) {
            list.cat_printf("%u,", state | lock);
        }
    }
    if (list.isEmpty()) {
        // A set with no state of the class's range asks for nothing: match no row (an empty
        // "in()" list would not parse).
        sql += " and 1=0";
        return sql;
    }
    // Removes the trailing comma; the list is known to be non-empty here. Flags 0x6000000 in class
    // 2 give "8193,8194," and then " and Status in(8193,8194)".
    list.cutLast();
    sql += " and Status in(";
    sql += list;
    sql += ")";
    return sql;
}

void TKvoDBFilter::toGMTDatePars()
{
    // Converts in place, so a repeated call shifts the bounds again. Unset bounds are skipped,
    // which keeps an absent bound from turning into a time.
    for (int i = 0; i < 8; ++i) {
        if (rangeFlags_.checkFlags(1u << i)) {
            bounds_[i] = static_cast<std::uint32_t>(localToGM(static_cast<long>(bounds_[i])));
        }
    }
}

void TKvoDBFilter::toLocalDatesPars()
{
    for (int i = 0; i < 8; ++i) {
        if (rangeFlags_.checkFlags(1u << i)) {
            bounds_[i] = static_cast<std::uint32_t>(gmToLocal(static_cast<long>(bounds_[i])));
        }
    }
}

const char* TKvoDBFilter::getStatusIniName() const
{
    return ObjectClass == 3 || ObjectClass == 8 || ObjectClass == 9 ? "ReqStatus" : "CertStatus";
}

TCString TKvoDBFilter::getTemplatePathname(const TCString& folder) const
{
    const char* name = getKvoClassName(ObjectClass);
    return makePathName(folder, TCString(name != nullptr ? name : ""));
}

// ---- access-control filter --------------------------------------------------------------------------

TKvoACFilter::TKvoACFilter(unsigned objectClass) : TKvoDBFilter(objectClass)
{
    // The base constructor runs the base clear, which does not reach NBDays and acFields, so they
    // are zeroed here.
    clear();
}

TKvoACFilter::TKvoACFilter(const TKvoACFilter& other) : TKvoDBFilter(0u)
{
    clear();
    copyFrom(&other);
}

TKvoACFilter& TKvoACFilter::operator=(const TKvoACFilter& other)
{
    if (this != &other) {
        copyFrom(&other);
    }
    return *this;
}

TKvoACFilter::~TKvoACFilter() = default;

void TKvoACFilter::clear()
{
    // The range flags reset here also mark which acFields are set, so flags and values have to be
    // cleared together.
    TKvoDBFilter::clear();
    NBDays = 0;
    std::memset(acFields, 0, sizeof(acFields));
}

// Follows the rule of setBound: zero removes the flag. The bit must be kvoRngIssuerProfile << i,
// because updateFrom finds the field by that bit. These flags share rangeFlags_ with the date
// bounds, so they make empty() false, while matchRecord compares dates only.
void TKvoACFilter::setField(int i, std::uint32_t bit, std::uint32_t v)
{
    acFields[i] = v;
    rangeFlags_.setFlags(bit, v != 0);
}

void TKvoACFilter::updateFrom(const TKvoDBDescriptor& source, std::uint64_t fields)
{
    TKvoDBFilter::updateFrom(source, fields);
    if (const auto* f = dynamic_cast<const TKvoACFilter*>(&source)) {
        // NBDays has no flag and is overwritten even by zero, unlike the six fields below, which
        // replace existing values only when set in the source.
        NBDays = f->NBDays;
        for (int i = 0; i < 6; ++i) {
            const std::uint32_t bit = kvoRngIssuerProfile << i;
            if (f->rangeFlags_.checkFlags(bit)) {
                setField(i, bit, f->acFields[i]);
            }
        }
    }
}
