// An object of the OID dictionary: its attributes, its extension format and its registration.
#include "app/oids/TKvoOIDNode.h"

#include <baselib/journal.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/x509/TCXExtList.h>
#include <pkicore/ossl/nids/kvo_objects.h>

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <cstring>

namespace {

constexpr const char* kLongName = "ln";
constexpr const char* kOid = "oid";
constexpr const char* kValueType = "valtype";
constexpr const char* kCritical = "critical";

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The value of the attribute (any letter case), or an empty text.
TCString attributeText(TCXMLNode& node, const char* name)
{
    const TCXMLAttribute* a = node.getAttribute(name);
    return a != nullptr ? a->strValue() : TCString();
}

// The number of an object the table already holds under this identifier and short name, made at
// run time: the same object registered before (a dictionary read again, an object deleted and
// made again), which the table would refuse to make twice. Objects of the system's own table are
// never taken, so a dictionary cannot put its format in place of a system extension's. Found by
// its short name and compared by the system's number of the identifier.
int registeredBefore(const char* oid, const char* shortName)
{
    const int nid = Kvo_OBJ_sn2nid(shortName);
    if (nid < KVO_NUM_NID) {
        return 0;
    }
    // Not through the object of the number: asking for it enters the object in the crypto
    // library's table, which a dictionary's objects join only when used.
    ERR_set_mark();
    ASN1_OBJECT* parsed = Kvo_OBJ_txt2obj(oid, 1);
    const int same = parsed != nullptr ? Kvo_OBJ_obj2nid(parsed) : 0;
    ASN1_OBJECT_free(parsed);
    ERR_pop_to_mark();
    return same == nid ? nid : 0;
}

} // namespace

TKvoOIDNode::TKvoOIDNode() = default;

TKvoOIDNode::TKvoOIDNode(const char* name, const char** attributes) : TCXMLNode(name, attributes) {}

TKvoOIDNode::TKvoOIDNode(const TKvoOIDNode& other)
    : TCXMLNode(other), longName_(other.longName_), oid_(other.oid_), nid_(other.nid_),
      valueType_(other.valueType_), critical_(other.critical_)
{
}

TKvoOIDNode::~TKvoOIDNode() = default;

TCXMLNode* TKvoOIDNode::newObject(const char* name)
{
    return new TKvoOIDNode(name, nullptr);
}

TCXMLNode* TKvoOIDNode::duplicate()
{
    return new TKvoOIDNode(*this);
}

bool TKvoOIDNode::readAttributes()
{
    // The text is code page 1251 already: the dictionary reads its file in the encoding the file
    // is in. A guess at UTF-8 here would take code page text whose bytes happen to form UTF-8
    // ("ВІ ДІ") for it and write the damage back at the next save.
    longName_ = attributeText(*this, kLongName);
    oid_ = attributeText(*this, kOid);
    oid_.trim();
    const TCXMLAttribute* type = getAttribute(kValueType);
    valueType_ = type != nullptr ? xvtByName(type->strValue().c_str()) : xvtNone;
    const TCXMLAttribute* critical = getAttribute(kCritical);
    critical_ = critical != nullptr && critical->asBool(false);
    return !isEmpty() && !longName_.isEmpty() && !oid_.isEmpty();
}

bool TKvoOIDNode::registerOidObject(TCString* formats)
{
    if (isEmpty() || longName_.isEmpty() || oid_.isEmpty()) {
        BX_HLogFmtText(
            static_cast<int>(KVO_E_MISSING_PARAM),
            "Описатель объекта \"%s\": не заданы короткое имя, длинное имя (\"ln\") или OID (\"oid\")!",
            c_str());
        return false;
    }
    if (nid_ != 0) {
        return true;
    }
    if (!isValidShortName(c_str())) {
        BX_HLogFmtText(
            static_cast<int>(KVO_E_PARSE),
            "Описатель объекта \"%s\": короткое имя может содержать только латинские буквы, цифры, "
            "\"_\" и \"-\" и должно начинаться с буквы!",
            c_str());
        return false;
    }
    if (!isValidLongName(longName_.c_str())) {
        BX_HLogFmtText(static_cast<int>(KVO_E_PARSE),
                       "Описатель объекта \"%s\": длинное имя не может содержать \"\\\", \":\", \",\", "
                       "\"=\" и переводы строки!",
                       c_str());
        return false;
    }
    int nid = registeredBefore(oid_.c_str(), c_str());
    if (nid == 0) {
        ERR_set_mark();
        nid = Kvo_OBJ_create(oid_.c_str(), c_str(), longName_.c_str());
        ERR_pop_to_mark();
    }
    if (nid == 0) {
        BX_HLogFmtText(static_cast<int>(KVO_E_OBJECT_EXISTS),
                       "Объект \"%s\" (OID %s) не зарегистрирован: OID неверен или OID либо имя уже "
                       "принадлежат другому объекту!",
                       c_str(), oid_.c_str());
        return false;
    }
    nid_ = nid;
    if (formats != nullptr) {
        *formats += oidExtensionFormat();
        *formats += "\n";
    } else {
        registerExtensionFormat(oidExtensionFormat().c_str());
    }
    return true;
}

void TKvoOIDNode::setOid(const char* oid)
{
    oid_.assign(oid != nullptr ? oid : "");
    oid_.trim();
    addAttribute(kOid, oid_.c_str());
}

bool TKvoOIDNode::setShortName(const char* name)
{
    if (!isValidShortName(name)) {
        return false;
    }
    assign(name);
    return true;
}

bool TKvoOIDNode::setLongName(const char* name)
{
    if (!isValidLongName(name)) {
        return false;
    }
    longName_.assign(name);
    addAttribute(kLongName, longName_.c_str());
    return true;
}

void TKvoOIDNode::setCritical(bool critical)
{
    critical_ = critical;
    addAttribute(kCritical, critical ? "Yes" : "No");
}

void TKvoOIDNode::setValueType(TCEditsEntryType type)
{
    valueType_ = type;
    addAttribute(kValueType, xvtByType(type));
}

TCString TKvoOIDNode::oidExtensionFormat() const
{
    TCString out;
    out.printf("%s%s?%s|%s:", critical_ ? "!" : "", c_str(), xvtByType(valueType_), longName_.c_str());
    return out;
}

bool TKvoOIDNode::isValidShortName(const char* name)
{
    if (name == nullptr || !isAsciiLetter(name[0])) {
        return false;
    }
    for (const char* p = name + 1; *p != '\0'; ++p) {
        const char c = *p;
        if (!isAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '-') {
            return false;
        }
    }
    return true;
}

bool TKvoOIDNode::isValidLongName(const char* name)
{
    return name != nullptr && std::strpbrk(name, "\\\r\n:,=") == nullptr;
}
