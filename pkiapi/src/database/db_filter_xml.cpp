// Filter XML (attributes of one element, read from the element and then its parents) and the
// filter's edit entries.
#include <pkiapi/TKvoDBFilter.h>

#include <cstring>

#include <baselib/journal.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/profiles/TCXEditsEntry.h>
#include <pkicore/objects/xml/TCXMLNode.h>

namespace {

// Record fields in the XML form; the status attribute's name depends on the class.
struct XmlField
{
    const char* name;
    int field;
    bool text;
};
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

constexpr const char* kBoundNames[8] = {
    "NotBeforeDateFrom",  "NotBeforeDateTo",  "NotAfterDateFrom",     "NotAfterDateTo",
    "RevokationDateFrom", "RevokationDateTo", "RegistrationDateFrom", "RegistrationDateTo",
};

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

bool readNumber(const TCXMLNode* node, const char* name, std::uint32_t& out)
{
    TCXMLAttribute* a = attributeOf(node, name);
    if (a == nullptr) {
        return false;
    }
    TCString text = a->strValue();
    unsigned v = 0;
    int s = 0;
    if (text.asUInt(v, 0, 0)) {
        out = v;
    } else if (TCString(a->strValue()).asInt(s, 0, 0)) {
        out = static_cast<std::uint32_t>(s);
    } else {
        out = 0;
    }
    return true;
}

} // namespace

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
    if (!flags.checkFlags(bit)) {
        return true;
    }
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
    if (!entry.getUxDateTime(t)) {
        unsigned v = 0;
        text.asUInt(v, 0, 10);
        t = static_cast<long>(v);
    }
    *time = static_cast<std::uint32_t>(t);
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
            readNumber(node, xmlName(x, getStatusIniName()), v);
            setLongValue(x.field, static_cast<std::int32_t>(v));
        }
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
        readAttributes(n, fields);
    }
    UsedFields |= fields;
    return 0;
}

int TKvoDBFilter::toXML_Int(TCXMLNode* node)
{
    if (node == nullptr) {
        return static_cast<int>(KVO_E_MISSING_PARAM);
    }
    node->addNumAttribute("Class", static_cast<unsigned>(ObjectClass));
    node->addNumAttribute("Fields", static_cast<unsigned>(UsedFields));
    node->addNumAttribute("ExFields", rangeFlags_.getFlags());
    for (const XmlField& x : kXmlFields) {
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
    UsedFields = 0;
    rangeFlags_.assign(0);
    const int status = fromXML_Int(node);
    if (status != 0) {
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
    toLocalDatesPars();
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
    TCFlags<std::uint64_t> found;
    for (const XmlField& x : kXmlFields) {
        const char* name = xmlName(x, getStatusIniName());
        const std::uint64_t bit = kvoFieldBit(x.field);
        if (x.text) {
            char buffer[KVO_REC_TEXT_LONG] = {};
            const bool read = entry->getTextValue(name, buffer, sizeof(buffer), found, bit);
            setStrValue(x.field, read ? buffer : "");
            // An entry whose text does not fit its field is a failed read; an absent or empty
            // entry only leaves the field unused.
            TCXEditsEntry* e = read ? nullptr : entry->findByName(name, true);
            if (e != nullptr && !e->getValue().isEmpty()) {
                ok = false;
            }
        } else {
            unsigned long n = 0;
            const bool read = entry->getNumValue(name, n, found, bit);
            setLongValue(x.field, read ? static_cast<std::int32_t>(n) : 0);
        }
    }
    for (int i = 0; i < 8; ++i) {
        unsigned long n = 0;
        if (entry->getNumValue(kBoundNames[i], n, rangeFlags_, 1u << i)) {
            bounds_[i] = static_cast<std::uint32_t>(n);
        } else {
            bounds_[i] = 0;
        }
    }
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
    for (const TCXMLNode* n = node; n != nullptr; n = n->owner()) {
        readNumber(n, "NBDays", NBDays);
        for (int i = 0; i < 6; ++i) {
            if (readNumber(n, kAcNames[i], acFields[i])) {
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
    if (!TKvoDBFilter::setEntryValues(entry)) {
        return false;
    }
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
    if (entry->getNumValue("NBDays", n, nb, 1)) {
        NBDays = static_cast<std::uint32_t>(n);
    } else {
        ok = false;
    }
    for (int i = 0; i < 6; ++i) {
        n = 0;
        if (entry->getNumValue(kAcNames[i], n, rangeFlags_, kvoRngIssuerProfile << i)) {
            acFields[i] = static_cast<std::uint32_t>(n);
        } else {
            acFields[i] = 0;
        }
    }
    return ok;
}
