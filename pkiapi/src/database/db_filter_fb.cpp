// The filters' flags-box descriptors, the record's field names, and unique filters built from a
// record and lists of field names.
#include <pkiapi/TKvoDBFilter.h>

#include <initializer_list>

#include <pkicore/keys/TCXProfilesList.h>
#include <pkicore/objects/crl/TKvo509Rev.h>
#include <pkicore/objects/object_routines.h>
#include <pkicore/objects/profiles/TCFlagsBoxDescriptor.h>
#include <pkicore/objects/profiles/TCXProfileDescriptor.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>

#include "db_fields_impl.h"

namespace {

using kvo::ossl::kNidRsaEncryption;

// Pairs a status code with the flag under which the status fields of initFBDescriptors offer it.
struct StateField
{
    std::uint32_t state;
    std::uint32_t flag;
};
// The flag moves up one bit per state: 0x1001 has 0x10000, so 0x1008, seven further, has 0x800000.
// State 0x1007 has no row, and its place 0x400000 stays free.
constexpr StateField kReqStates[] = {
    {0x1001, 0x10000},  {0x1002, 0x20000},  {0x1003, 0x40000},   {0x1004, 0x80000},   {0x1005, 0x100000},
    {0x1006, 0x200000}, {0x1008, 0x800000}, {0x1009, 0x1000000}, {0x100A, 0x2000000},
};
// The flags do not follow the order of the states (0x2004 has a higher one than 0x2006), so they
// must be looked up, not computed. 0x2000000 also stands for request state 0x100A: a flag has a
// meaning only together with its field.
constexpr StateField kCertStates[] = {
    {0x2001, 0x2000000},  {0x2002, 0x4000000},  {0x2005, 0x8000000},
    {0x2004, 0x40000000}, {0x2006, 0x10000000}, {0x2007, 0x20000000},
};

const char* textOr(const char* text)
{
    return text != nullptr ? text : "";
}

} // namespace

int countBits(unsigned value, unsigned first, unsigned last)
{
    int n = 0;
    // first and last are masks, not bit numbers, and both ends count: value 0xB from 2 to 8 tests
    // 2, 4 and 8 and gives 2. A zero first would stay zero under the shift, hence the test that
    // ends the loop at once.
    for (unsigned long long bit = first; bit != 0 && bit <= last; bit <<= 1) {
        if ((value & bit) != 0) {
            ++n;
        }
    }
    return n;
}

void initFBDescriptors()
{
    for (unsigned bit = 0; bit <= 18; ++bit) {
        const char* text = getFlagText(1u << bit);
        // Bits without a text get no entry, so the flN names can have gaps.
        if (text != nullptr && *text != '\0') {
            TCString name;
            name.sprintf("fl%u", bit);
            const TCFBoxField field(name, text, 1u << bit);
            addFBField("Flags", &field);
        }
    }

    const TCFBoxField noProfile("no_profile", "Без профиля", 0, TCFBoxField::kHidden);
    addFBField("ObjectPofileID", &noProfile);
    for (int i = 0; TCXProfileDescriptor* p = getXProfileAt(i); ++i) {
        // The value here is the profile's number, not a one-bit mask; the revocation reasons below
        // are registered by number too.
        const TCFBoxField field(p->c_str(), p->caption, static_cast<std::uint64_t>(p->number));
        addFBField("ObjectPofileID", &field);
    }

    TCString name;
    name.sprintf("rsn%d", 0);
    const TCFBoxField reason0(name, textOr(getRevokedReason(0)), 0, TCFBoxField::kHidden);
    addFBField("RevokeReason", &reason0);
    for (int r = 1; r <= 9; ++r) {
        // X.509 leaves reason code 7 unused.
        if (r == 7) {
            continue;
        }
        name.sprintf("rsn%d", r);
        const TCFBoxField field(name, textOr(getRevokedReason(r)), static_cast<std::uint64_t>(r));
        addFBField("RevokeReason", &field);
    }

    for (const StateField& s : kReqStates) {
        // The name is the state in decimal: 0x1001 is registered as "4097".
        name.sprintf("%d", static_cast<int>(s.state));
        const TCFBoxField field(name, textOr(getXStatusText(s.state)), s.flag);
        addFBField("ReqStatus", &field);
    }
    for (const StateField& s : kCertStates) {
        name.sprintf("%d", static_cast<int>(s.state));
        const TCFBoxField field(name, textOr(getXStatusText(s.state)), s.flag);
        addFBField("CertStatus", &field);
    }

    // One field an algorithm: the short name is what the filter's AlgorithmID holds, the long name
    // what the user reads.
    for (const int nid : {static_cast<int>(KVO_NID_DSTUkeyFormat_PB), kNidRsaEncryption}) {
        const TCFBoxField field(textOr(Kvo_OBJ_nid2sn(nid)), textOr(Kvo_OBJ_nid2ln(nid)),
                                static_cast<std::uint64_t>(nid));
        addFBField("AlgorithmID", &field);
    }

    const TCFBoxField expired("expiredSigner", "С просроченными сертификатами удостоверителей", 0x80000);
    const TCFBoxField early("presheduleGen", "Сгенерированные досрочно", 0x100000);
    addFBField("ReqDateFlags", &expired);
    addFBField("ReqDateFlags", &early);

    // The record's fields by name, for the unique-field lists of profiles.
    int count = 0;
    const kvo::pkiapi::RecordField* fields = kvo::pkiapi::recordFields(count);
    for (int i = 0; i < count; ++i) {
        // The value is the field's mask, so that the names of a list translate straight into a
        // mask of record fields in initUniqueFilter.
        const TCFBoxField field(fields[i].name, fields[i].name, kvoFieldBit(fields[i].bit));
        addFBField("KvoDBFields", &field);
    }

    addFBAlias("ObjectPofileID", "IssuerPofileID");
    addFBAlias("Flags", "IssuerFlags");
    addFBAlias("Flags", "PrevCertFlags");
    addFBAlias("CertStatus", "PrevCertStatus");
    addFBAlias("CertStatus", "IssuerCertStatus");
}

bool initUniqueFilter(const TKvoDBDescriptor& record, TCString& names, TKvoDBFilter& filter)
{
    // Within one list item '+' joins the fields of a single filter. The replacement is made in the
    // caller's string.
    names.substChar('+', ',');
    // The field names come from the registered descriptor (initFBDescriptors, at start).
    const TCFlagsBoxDescriptor* fieldNames = findFBFields("KvoDBFields");
    if (fieldNames == nullptr) {
        return false;
    }
    const std::uint64_t mask = fieldNames->flagsByText(names, true) & kvo::pkiapi::kRecordBitsMask;
    if (mask == 0) {
        return false;
    }
    filter.updateFrom(record, mask);
    // The record must have supplied each named field. With mask 0x6 and only 0x2 used after the
    // update the answer is false, since a filter lacking a field would match more records than the
    // unique key means.
    return (filter.UsedFields & mask) == mask;
}

// Commas separate filters and '+' joins fields: "A+B,C" asks for one filter on A and B and another
// on C.
int initUniqueFilterList(const TKvoDBDescriptor& record, const TCString& text,
                         TCCollection<TKvoDBFilter>* list)
{
    if (list == nullptr) {
        return 0;
    }
    TCString rest(text);
    while (!rest.isEmpty()) {
        // The last item has no comma after it: it takes the whole rest, and the next line empties
        // rest, which ends the loop.
        TCString item = rest.str_chr(',') >= 0 ? rest.beforeFirst(',') : rest;
        rest = rest.str_chr(',') >= 0 ? rest.afterFirst(',') : TCString();
        item.trim();
        // A new filter for each item, so that no field of the previous one carries over.
        TKvoDBFilter filter;
        // An item that is blank, names no known field or lacks a value in the record is skipped,
        // and the remaining items are still tried.
        if (!item.isEmpty() && initUniqueFilter(record, item, filter)) {
            list->insert(new TKvoDBFilter(filter));
        }
    }
    // The count covers the whole list, including filters that were in it before the call.
    return list->getCount();
}
