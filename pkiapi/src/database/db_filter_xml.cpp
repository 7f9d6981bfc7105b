// Filter XML (attributes of one element, read from the element and then its parents) and the
// filter's edit entries.
#include <pkiapi/TKvoDBFilter.h>

#include <cstring>

#include <baselib/TCStringList.h>
#include <baselib/journal.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/profiles/TCFlagsBoxDescriptor.h>
#include <pkicore/objects/profiles/TCXEditsEntry.h>
#include <pkicore/objects/xml/TCXMLNode.h>

namespace {

// Record fields in the XML form; the status attribute's name depends on the class.
struct XmlField
{
    // Null marks the status row, whose name xmlName takes from getStatusIniName().
    const char* name;
    int field;
    // Chooses the access path: true goes through setStrValue and getStrValue, false through
    // setLongValue and numberField.
    bool text;
};
// This one table drives XML reading and writing as well as both directions of the edit entries, so
// a new row takes part in all four.
constexpr XmlField kXmlFields[] = {
    {"SubjectCommonName", kvoFldSubjectCommonName, true},
    {"SubjectOrganizationName", kvoFldSubjectOrganizationName, true},
    {"SubjectOrganizationalUnitName", kvoFldSubjectOrganizationalUnitName, true},
    {"SubjectSerialNumber", kvoFldSubjectUID, true},
    {"IssuerCommonName", kvoFldIssuerCommonName, true},
    {"IssuerOrganizationName", kvoFldIssuerOrganizationName, true},
    {"IssuerOrganizationalUnitName", kvoFldIssuerOrganizationalUnitName, true},
    {"IssuerSerialNumber", kvoFldIssuerSerialNumber, true},
    {"SubjectEMail", kvoFldSubjectEMail, true},
    {"IssuerEMail", kvoFldIssuerEMail, true},
    {"SerialNumber", kvoFldSerialNumber, true},
    {"IssuerUID", kvoFldIssuerUID, true},
    {"SubjectKeyID", kvoFldSubjectKeyID, true},
    {"IssuerKeyID", kvoFldIssuerKeyID, true},
    {nullptr, kvoFldStatus, false},
    {"RevokeReason", kvoFldRevokeReason, false},
    {"Flags", kvoFldFlags, false},
    {"ObjectPofileID", kvoFldObjectPofileID, false},
    {"AlgorithmID", kvoFldAlgorithmID, true},
    {"ExternalUserID", kvoFldExternalUserID, true},
    {"Title", kvoFldTitle, true},
    {"EDRPOUCode", kvoFldEDRPOUCode, true},
    {"DRFOUCode", kvoFldDRFOUCode, true},
    {"PSPNumber", kvoFldPSPNumber, true},
    {"CardID", kvoFldCardID, true},
    {"UNZR", kvoFldUnzr, true},
    {"TelephoneNumber", kvoFldTelephoneNumber, true},
};

// The position is significant: name i belongs to bounds_[i] and to bit 1u << i of rangeFlags_.
// "NotAfterDateTo" at index 3 therefore has bit 0x8.
constexpr const char* kBoundNames[8] = {
    "NotBeforeDateFrom",  "NotBeforeDateTo",  "NotAfterDateFrom",     "NotAfterDateTo",
    "RevokationDateFrom", "RevokationDateTo", "RegistrationDateFrom", "RegistrationDateTo",
};

// Name i belongs to acFields[i] and to the flag kvoRngIssuerProfile << i, so the order must match
// both.
constexpr const char* kAcNames[6] = {
    "IssuerPofileID", "IssuerCertStatus", "IssuerFlags", "PrevCertStatus", "PrevCertFlags", "ReqDateFlags",
};

const char* xmlName(const XmlField& x, const char* statusName)
{
    return x.name != nullptr ? x.name : statusName;
}

// The attribute of exactly that name, or null.
TCXMLAttribute* attributeOf(const TCXMLNode* node, const char* name)
{
    return const_cast<TCXMLNode*>(node)->getAttribute(name);
}

// The answer tells whether the attribute is present, not whether it parsed. When it is absent, out
// keeps its value, which lets callers go on to the parent without losing what they have.
bool readNumber(const TCXMLNode* node, const char* name, std::uint32_t& out)
{
    TCXMLAttribute* a = attributeOf(node, name);
    if (a == nullptr) {
        return false;
    }
    TCString text = a->strValue();
    unsigned v = 0;
    int s = 0;
    // Unsigned is tried first, then signed, whose bits are kept: a -1 taken by the signed read
    // becomes 0xFFFFFFFF. Text that is neither gives 0.
    if (text.asUInt(v, 0, 0)) {
        out = v;
    } else if (TCString(a->strValue()).asInt(s, 0, 0)) {
        out = static_cast<std::uint32_t>(s);
    } else {
        out = 0;
    }
    return true;
}

// The six digits of a time value name a time of day.
bool realTimeOfDay(const TCString& value)
{
    // Six characters are read without a length check, so the value must be one the time reader has
    // already accepted. "235960" fails on its seconds.
    const char* v = value.c_str();
    const int hour = (v[0] - '0') * 10 + (v[1] - '0');
    const int minute = (v[2] - '0') * 10 + (v[3] - '0');
    const int second = (v[4] - '0') * 10 + (v[5] - '0');
    return hour < 24 && minute < 60 && second < 60;
}

// Whether the entry of that name holds a value its number read did not take (read: the read's
// answer). An absent or blank entry only leaves its field unused, and so does an enum or flags
// entry holding the number 0 (no flag). Anything else typed there that is no number (nor the name
// of a flag), a member of a set that names no flag, a date that is no day of the calendar or a
// time that is no time of day is lost by the read: the caller must hear of it.
bool holdsUnreadNumber(TCXEditsEntry* root, const char* name, bool read)
{
    TCXEditsEntry* e = root->findByName(name, true);
    if (e == nullptr) {
        return false;
    }
    TCString text = e->getValue();
    text.trim();
    if (text.isEmpty()) {
        return false;
    }
    switch (e->getValueType()) {
    // The order of the two tests matters: after a failed read the digits are not looked at.
    case xvtTime:
        // The time reader takes any two digits for an hour, a minute or a second.
        return !read || !realTimeOfDay(e->Value());
    case xvtEnum:
    case xvtFlags: {
        int n = 0;
        // With a failed read, "0" parses to 0 and is not reported, while text that is no number,
        // or a number other than 0, is.
        return !read && !(TCString(text).asInt(n, 0, 16) && n == 0);
    }
    case xvtSet: {
        // The set's read skips members it does not know.
        const TCFlagsBoxDescriptor* flags = findFBFields(name);
        // Without a descriptor the member names cannot be checked, so the entry counts as unread.
        if (!read || flags == nullptr) {
            return true;
        }
        TCStringList members(text, ',');
        for (int i = 0; i < members.count(); ++i) {
            TCString member(*members.at(i));
            member.trim();
            // Blank members, as in "a,,b", are passed over. One unknown name is enough to report
            // the entry, even though the read itself succeeded with the others.
            if (!member.isEmpty() && flags->fieldByName(member.c_str()) == nullptr) {
                return true;
            }
        }
        return false;
    }
    default:
        return !read;
    }
}

} // namespace

// Takes the field's bit number and turns it into the mask getStrValue expects. The number travels
// through decimal text; a negative one keeps its bits, so -1 comes back as 0xFFFFFFFF.
std::uint32_t TKvoDBFilter::numberField(int field) const
{
    int v = 0;
    TCString text = getStrValue(kvoFieldBit(field));
    text.asInt(v, 0, 10);
    return static_cast<std::uint32_t>(v);
}

bool TKvoDBFilter::setDateTimeAttr(TCXMLNode* node, const char* name, std::uint32_t time,
                                   const TCFlags<std::uint32_t>& flags, std::uint32_t bit, int valueType)
{
    // An unset bound is no failure: nothing is written, and the missing attribute leaves the bound
    // unset on reading.
    if (!flags.checkFlags(bit)) {
        return true;
    }
    // A temporary edit entry serves as the formatter, its value type choosing the text form. If it
    // refuses the time, no attribute is added.
    TCXEditsEntry entry;
    entry.setValueType(static_cast<TCEditsEntryType>(valueType));
    if (!entry.setUxDateTime(static_cast<long>(time))) {
        return false;
    }
    node->addAttribute(name, entry.Value());
    return true;
}

bool TKvoDBFilter::getDateTimeAttr(const TCXMLNode* node, const char* name, std::uint32_t* time,
                                   TCFlags<std::uint32_t>& flags, std::uint32_t bit, int valueType)
{
    TCXMLAttribute* a = attributeOf(node, name);
    if (a == nullptr) {
        return false;
    }
    TCString text = a->strValue();
    if (text.length() > 63) {
        text.setLength(63);
    }
    TCXEditsEntry entry;
    entry.setValueType(static_cast<TCEditsEntryType>(valueType));
    entry.Value() = text;
    long t = 0;
    // Text the entry does not take as a date is read as a plain decimal count, so "86400" gives
    // 86400.
    if (!entry.getUxDateTime(t)) {
        unsigned v = 0;
        text.asUInt(v, 0, 10);
        t = static_cast<long>(v);
    }
    *time = static_cast<std::uint32_t>(t);
    // The bit records that the attribute was present, whichever of the two readings supplied the
    // time.
    flags.setFlags(bit);
    return true;
}

void TKvoDBFilter::readAttributes(const TCXMLNode* node, std::uint64_t& fields)
{
    for (const XmlField& x : kXmlFields) {
        TCXMLAttribute* a = attributeOf(node, xmlName(x, getStatusIniName()));
        if (a == nullptr) {
            continue;
        }
        if (x.text) {
            setStrValue(x.field, a->strValue());
        } else {
            std::uint32_t v = 0;
            // The attribute is known to exist here, so the answer is not needed; unparsable text
            // stores 0.
            readNumber(node, xmlName(x, getStatusIniName()), v);
            setLongValue(x.field, static_cast<std::int32_t>(v));
        }
        // The bits are gathered across the calls for the element and its parents; fromXML_Int adds
        // them to UsedFields once the climb is over.
        fields |= kvoFieldBit(x.field);
    }
    for (int i = 0; i < 8; ++i) {
        if (getDateTimeAttr(node, kBoundNames[i], &bounds_[i], rangeFlags_, 1u << i, xvtDateTime)) {
            rangeFlags_.setFlags(1u << i);
        }
    }
}

int TKvoDBFilter::fromXML_Int(const TCXMLNode* node)
{
    if (node == nullptr) {
        return static_cast<int>(KVO_E_MISSING_PARAM);
    }
    std::uint64_t fields = 0;
    // The element first, then each parent: an attribute present on both takes the parent's value.
    for (const TCXMLNode* n = node; n != nullptr; n = n->owner()) {
        // Each call overwrites what the nearer element gave: Flags 1 on the element and 4 on its
        // parent leave 4.
        readAttributes(n, fields);
    }
    // Bits are added, not replaced. A caller that wants just the fields of this XML must clear the
    // mask first, as fromXML does.
    UsedFields |= fields;
    return 0;
}

int TKvoDBFilter::toXML_Int(TCXMLNode* node)
{
    if (node == nullptr) {
        return static_cast<int>(KVO_E_MISSING_PARAM);
    }
    // These three describe the filter to a reader of the XML; fromXML_Int does not take them back
    // but rebuilds the masks from the attributes it finds.
    node->addNumAttribute("Class", static_cast<unsigned>(ObjectClass));
    node->addNumAttribute("Fields", static_cast<unsigned>(UsedFields));
    node->addNumAttribute("ExFields", rangeFlags_.getFlags());
    for (const XmlField& x : kXmlFields) {
        // Leaving out unused fields matters, because on loading the mere presence of an attribute
        // marks its field as used.
        if ((UsedFields & kvoFieldBit(x.field)) == 0) {
            continue;
        }
        const char* name = xmlName(x, getStatusIniName());
        if (x.text) {
            node->addAttribute(name, getStrValue(kvoFieldBit(x.field)));
        } else {
            node->addNumAttribute(name, numberField(x.field));
        }
    }
    for (int i = 0; i < 8; ++i) {
        setDateTimeAttr(node, kBoundNames[i], bounds_[i], rangeFlags_, 1u << i, xvtDateTime);
    }
    return 0;
}

int TKvoDBFilter::fromXML(const TCXMLNode* node)
{
    // Both masks are cleared before the load, since fromXML_Int only adds bits and fields of an
    // earlier load would otherwise stay active.
    UsedFields = 0;
    rangeFlags_.assign(0);
    const int status = fromXML_Int(node);
    if (status != 0) {
        // The node may be null here, that being one of the failures reported, hence the guard on
        // its name.
        csHLogFmtText(status, "Загрузка данных фильтра \"%s\".%s", node != nullptr ? node->c_str() : "",
                      KvoGetErrorText(status));
    }
    return status;
}

// ---- edit entries ----------------------------------------------------------------------------------

bool TKvoDBFilter::setEntryValues(TCXEditsEntry* entry)
{
    if (entry == nullptr) {
        return false;
    }
    // Must come before bounds_ is handed to the entries below; getEntryValues makes the opposite
    // call after reading them back.
    toLocalDatesPars();
    // The mask goes along with each value, so that the entry can tell an unused field from one
    // that is used and empty or 0.
    const TCFlags<std::uint64_t> used(UsedFields);
    for (const XmlField& x : kXmlFields) {
        const char* name = xmlName(x, getStatusIniName());
        const std::uint64_t bit = kvoFieldBit(x.field);
        if (x.text) {
            entry->setTextValue(name, getStrValue(bit), used, bit);
        } else {
            entry->setNumValue(name, numberField(x.field), used, bit);
        }
    }
    for (int i = 0; i < 8; ++i) {
        entry->setNumValue(kBoundNames[i], bounds_[i], rangeFlags_, 1u << i);
    }
    return true;
}

bool TKvoDBFilter::getEntryValues(TCXEditsEntry* entry)
{
    if (entry == nullptr) {
        return false;
    }
    bool ok = true;
    // Starts empty and replaces UsedFields at the end, so a field whose entry gave nothing is no
    // longer used, even if it was before.
    TCFlags<std::uint64_t> found;
    for (const XmlField& x : kXmlFields) {
        const char* name = xmlName(x, getStatusIniName());
        const std::uint64_t bit = kvoFieldBit(x.field);
        if (x.text) {
            char buffer[KVO_REC_TEXT_LONG] = {};
            const bool read = entry->getTextValue(name, buffer, sizeof(buffer), found, bit);
            // A failed read stores an empty text rather than leaving the previous value in the
            // record.
            setStrValue(x.field, read ? buffer : "");
            // An entry whose text does not fit its field is a failed read; an absent or empty
            // entry only leaves the field unused.
            TCXEditsEntry* e = read ? nullptr : entry->findByName(name, true);
            if (e != nullptr && !e->getValue().isEmpty()) {
                ok = false;
            }
        } else {
            unsigned long n = 0;
            bool read = entry->getNumValue(name, n, found, bit);
            // The read may have succeeded and set the bit although part of the entry was lost,
            // such as an unknown member of a set. The bit is therefore taken back, and the field
            // ends as 0 and unused.
            if (holdsUnreadNumber(entry, name, read)) {
                ok = false;
                read = false;
                found.clearFlags(bit);
            }
            setLongValue(x.field, read ? static_cast<std::int32_t>(n) : 0);
        }
    }
    for (int i = 0; i < 8; ++i) {
        unsigned long n = 0;
        bool read = entry->getNumValue(kBoundNames[i], n, rangeFlags_, 1u << i);
        // Same rule as for the fields, with the bit in rangeFlags_: a date that was not fully
        // understood must not narrow the filter.
        if (holdsUnreadNumber(entry, kBoundNames[i], read)) {
            ok = false;
            read = false;
            rangeFlags_.clearFlags(1u << i);
        }
        bounds_[i] = read ? static_cast<std::uint32_t>(n) : 0;
    }
    // A bad entry does not stop the reading: the filter holds whatever could be read, and a false
    // result tells the caller that something typed was dropped.
    UsedFields = found.getFlags();
    toGMTDatePars();
    return ok;
}

// ---- access-control filter --------------------------------------------------------------------------

int TKvoACFilter::fromXML_Int(const TCXMLNode* node)
{
    const int status = TKvoDBFilter::fromXML_Int(node);
    if (status != 0) {
        return status;
    }
    // The same climb as in the base class, so here too the parent's value wins. NBDays keeps its
    // earlier value when no element has the attribute.
    for (const TCXMLNode* n = node; n != nullptr; n = n->owner()) {
        readNumber(n, "NBDays", NBDays);
        for (int i = 0; i < 6; ++i) {
            if (readNumber(n, kAcNames[i], acFields[i])) {
                // These flags share rangeFlags_ with the eight date bounds, so the clearing in
                // fromXML covers them as well.
                rangeFlags_.setFlags(kvoRngIssuerProfile << i);
            }
        }
    }
    return 0;
}

int TKvoACFilter::toXML_Int(TCXMLNode* node)
{
    const int status = TKvoDBFilter::toXML_Int(node);
    if (status != 0) {
        return status;
    }
    // NBDays has no used flag and is written unconditionally, unlike the six fields below.
    node->addNumAttribute("NBDays", NBDays);
    for (int i = 0; i < 6; ++i) {
        if (rangeFlags_.checkFlags(kvoRngIssuerProfile << i)) {
            node->addNumAttribute(kAcNames[i], acFields[i]);
        }
    }
    return 0;
}

bool TKvoACFilter::setEntryValues(TCXEditsEntry* entry)
{
    // The base call also does the null check for this method, so it has to come first.
    if (!TKvoDBFilter::setEntryValues(entry)) {
        return false;
    }
    // Flag set 1 tested with bit 1 marks the value as used in any case.
    entry->setNumValue("NBDays", NBDays, TCFlags<std::uint32_t>(1), 1);
    for (int i = 0; i < 6; ++i) {
        entry->setNumValue(kAcNames[i], acFields[i], rangeFlags_, kvoRngIssuerProfile << i);
    }
    return true;
}

bool TKvoACFilter::getEntryValues(TCXEditsEntry* entry)
{
    bool ok = TKvoDBFilter::getEntryValues(entry);
    if (entry == nullptr) {
        return false;
    }
    TCFlags<std::uint32_t> nb;
    unsigned long n = 0;
    // NBDays is required: an absent entry makes the result false and leaves the old number in
    // place. Passing true for the read limits the second check to values that were accepted but
    // are not sound, such as an impossible time of day.
    if (entry->getNumValue("NBDays", n, nb, 1) && !holdsUnreadNumber(entry, "NBDays", true)) {
        NBDays = static_cast<std::uint32_t>(n);
    } else {
        ok = false;
    }
    for (int i = 0; i < 6; ++i) {
        n = 0;
        const std::uint32_t bit = kvoRngIssuerProfile << i;
        bool read = entry->getNumValue(kAcNames[i], n, rangeFlags_, bit);
        if (holdsUnreadNumber(entry, kAcNames[i], read)) {
            ok = false;
            read = false;
            // Withdraws the flag a partly understood entry may have set, so that its field does
            // not take part in the filter.
            rangeFlags_.clearFlags(bit);
        }
        acFields[i] = read ? static_cast<std::uint32_t>(n) : 0;
    }
    return ok;
}
