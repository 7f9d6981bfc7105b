// The system's own certificate extensions: DER forms of the key medium, the certificate profile and
// the subject directory attributes, and their texts.
#include <pkicore/ossl/ext/kvo_v3_own.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <openssl/asn1t.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <baselib/text_helpers.h>
#include <baselib/text_utf8.h>
#include <pkiapi/kvo_devices.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>

#include "v3_print_impl.h"

namespace {

// One attribute as older writers made it: the values a SET, or one bare value in its place (the
// value is read whole, whatever its tag).
struct KVO_SDA_ATTR
{
    ASN1_OBJECT* object;
    // An ANY of type SET holds the whole encoding, header included, while a bare value is held as
    // its own type. fromOlderForm tells the two apart by this type.
    ASN1_TYPE* value;
};

// Has the same outer shape as the standard list, a SEQUENCE OF type and value, so once each value
// is a SET its encoding can be read as SUBJECT_DIRECTORY_ATTRIBUTES.
typedef STACK_OF(KVO_SDA_ATTR) KVO_SDA_LIST;
DEFINE_STACK_OF(KVO_SDA_ATTR)

// A new medium is a valid value: both entries hold NULL.
int tokenInfoCb(int operation, ASN1_VALUE** pval, const ASN1_ITEM*, void*)
{
    // Runs at the end of allocation. Other operations pass through with 1, which lets the library
    // go on. A new CHOICE has nothing selected and could not be encoded, so the entries must be
    // filled here.
    if (operation != ASN1_OP_NEW_POST) {
        return 1;
    }
    auto* info = reinterpret_cast<TOKEN_INFO*>(*pval);
    // The type is the position in the TOKEN_ENTRY choice: 0 is the IA5 string, 1 is the NULL.
    // s2i_TOKEN_INFO relies on finding stNull in a new medium's serial.
    for (TOKEN_ENTRY** entry : {&info->Manfr, &info->serial}) {
        (*entry)->type = 1;
        (*entry)->value.stNull = ASN1_NULL_new();
    }
    return 1;
}

} // namespace

// clang-format off
ASN1_CHOICE(TOKEN_ENTRY) = {
    ASN1_SIMPLE(TOKEN_ENTRY, value.str, ASN1_IA5STRING),
    ASN1_SIMPLE(TOKEN_ENTRY, value.stNull, ASN1_NULL),
} ASN1_CHOICE_END(TOKEN_ENTRY)

ASN1_SEQUENCE_cb(TOKEN_INFO, tokenInfoCb) = {
    ASN1_EMBED(TOKEN_INFO, tokenType, INT32),
    ASN1_SIMPLE(TOKEN_INFO, Manfr, TOKEN_ENTRY),
    ASN1_SIMPLE(TOKEN_INFO, serial, TOKEN_ENTRY),
} ASN1_SEQUENCE_END_cb(TOKEN_INFO, TOKEN_INFO)

ASN1_SEQUENCE(VPKIX_PROFILE) = {
    ASN1_SIMPLE(VPKIX_PROFILE, profileObject, ASN1_OBJECT),
} ASN1_SEQUENCE_END(VPKIX_PROFILE)

ASN1_ITEM_TEMPLATE(SUBJECT_DIRECTORY_ATTRIBUTES) =
    ASN1_EX_TEMPLATE_TYPE(ASN1_TFLG_SEQUENCE_OF, 0, Attributes, X509_ATTRIBUTE)
ASN1_ITEM_TEMPLATE_END(SUBJECT_DIRECTORY_ATTRIBUTES)

ASN1_SEQUENCE(KVO_SDA_ATTR) = {
    ASN1_SIMPLE(KVO_SDA_ATTR, object, ASN1_OBJECT),
    ASN1_SIMPLE(KVO_SDA_ATTR, value, ASN1_ANY),
} static_ASN1_SEQUENCE_END(KVO_SDA_ATTR)

ASN1_ITEM_TEMPLATE(KVO_SDA_LIST) =
    ASN1_EX_TEMPLATE_TYPE(ASN1_TFLG_SEQUENCE_OF, 0, Attributes, KVO_SDA_ATTR)
static_ASN1_ITEM_TEMPLATE_END(KVO_SDA_LIST)

static_assert(sizeof(TOKEN_INFO::tokenType) == 4, "the INT32 item reads and writes a 32-bit field");
// clang-format on

namespace {

using kvo::ossl::kNidTelephoneNumber;

// Limits on text lengths, without the ending zero. The buffers built from the profile limits
// therefore add 1, while the serial and type limits cut a std::string.
constexpr int kMaxSerialText = 125;
constexpr int kMaxProfileText = 63;
constexpr int kMaxTypeText = 79;
constexpr int kMaxProfileOidText = 255;

using AttrsPtr = kvo::ossl::Ptr<SUBJECT_DIRECTORY_ATTRIBUTES, SUBJECT_DIRECTORY_ATTRIBUTES_free>;

// Frees the texts that utf8_decode and utf8_encode hand out. Buffers made by the crypto library go
// to OPENSSL_free instead, so the two kinds must not be mixed.
struct HeapText
{
    void operator()(char* text) const { deleteString(text); }
};
using HeapTextPtr = std::unique_ptr<char, HeapText>;

// A bare value as a SET of that one value: the whole encoding an ANY of type SET carries.
bool wrapInSet(ASN1_TYPE* value)
{
    // A null pointer makes the encoder allocate the buffer, which is freed at the end whether or
    // not the wrapping succeeded.
    unsigned char* inner = nullptr;
    const int innerLen = i2d_ASN1_TYPE(value, &inner);
    if (innerLen <= 0) {
        return false;
    }
    // The size includes the header. A printable string "123" encodes as 13 03 31 32 33, 5 bytes,
    // so total is 7 and the result is 31 05 13 03 31 32 33.
    const int total = ASN1_object_size(1, innerLen, V_ASN1_SET);
    ASN1_STRING* set = total > 0 ? ASN1_STRING_type_new(V_ASN1_SET) : nullptr;
    bool ok = set != nullptr;
    if (ok) {
        std::vector<unsigned char> der(static_cast<size_t>(total));
        unsigned char* p = der.data();
        // Writes the tag and length and moves p past them, so the copy that follows lands right
        // after the header.
        ASN1_put_object(&p, 1, innerLen, V_ASN1_SET, V_ASN1_UNIVERSAL);
        std::memcpy(p, inner, static_cast<size_t>(innerLen));
        ok = ASN1_STRING_set(set, der.data(), total) != 0;
    }
    if (ok) {
        // Frees the bare value and takes over set, so set must not be freed on this path. The old
        // value is no longer needed, as its encoding is already inside set.
        ASN1_TYPE_set(value, V_ASN1_SET, set);
    } else {
        ASN1_STRING_free(set);
    }
    OPENSSL_free(inner);
    return ok;
}

// The standard form of a list read in the older form: each bare value put into a SET of one,
// encoded and read back as the standard list. Null when that fails.
SUBJECT_DIRECTORY_ATTRIBUTES* fromOlderForm(KVO_SDA_LIST* list)
{
    // Changes the list in place. Values that are SETs already stay as they are, so a list mixing
    // both forms works. After a failure some values may be wrapped and others not, and the list is
    // then fit only for freeing.
    for (int i = 0; i < sk_KVO_SDA_ATTR_num(list); ++i) {
        ASN1_TYPE* value = sk_KVO_SDA_ATTR_value(list, i)->value;
        if (ASN1_TYPE_get(value) != V_ASN1_SET && !wrapInSet(value)) {
            return nullptr;
        }
    }
    unsigned char* der = nullptr;
    const int len = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(list), &der, ASN1_ITEM_rptr(KVO_SDA_LIST));
    if (len <= 0) {
        return nullptr;
    }
    // The read moves p, so der keeps the start of the buffer for freeing. The decoded list has its
    // own copies of the data.
    const unsigned char* p = der;
    auto* attrs = reinterpret_cast<SUBJECT_DIRECTORY_ATTRIBUTES*>(
        ASN1_item_d2i(nullptr, &p, len, ASN1_ITEM_rptr(SUBJECT_DIRECTORY_ATTRIBUTES)));
    OPENSSL_free(der);
    return attrs;
}

// The text handed to callers of the i2s functions: they own it and release it with OPENSSL_free.
// Null when memory runs out.
char* heapCopy(const std::string& text)
{
    return OPENSSL_strndup(text.data(), text.size());
}

// The text of an attribute type as the list shows it, cut to its limit.
std::string typeText(const ASN1_OBJECT* obj)
{
    std::string text = kvo::ossl::objectText(obj);
    if (text.size() > static_cast<size_t>(kMaxTypeText)) {
        text.resize(kMaxTypeText);
    }
    return text;
}

// A null name is allowed and makes an entry with a value only, as used for headings and for the
// values below them.
bool addValue(const char* name, const std::string& value, STACK_OF(CONF_VALUE) * *list)
{
    return X509V3_add_value(name, value.c_str(), list) != 0;
}

// The types whose bytes are shown as stored. UTF-8 is not among them because addAttrValue converts
// it first. A type in neither place, such as BMPString, adds no entry.
bool isPlainTextType(int type)
{
    switch (type) {
    case V_ASN1_NUMERICSTRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_T61STRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_UTCTIME:
    case V_ASN1_GENERALIZEDTIME:
    case V_ASN1_VISIBLESTRING:
    case V_ASN1_GENERALSTRING:
    case V_ASN1_UNIVERSALSTRING:
        return true;
    default:
        return false;
    }
}

// Reads by length and gives an empty text for a string without data, so callers need no check of
// their own for that.
std::string bytesOf(const ASN1_STRING* s)
{
    const unsigned char* data = ASN1_STRING_get0_data(s);
    const int len = ASN1_STRING_length(s);
    return data == nullptr || len <= 0 ? std::string()
                                       : std::string(reinterpret_cast<const char*>(data), len);
}

// One value's entry; false only when out of memory. Values of other types, and UTF-8 that does
// not convert, add nothing.
bool addAttrValue(const char* name, const ASN1_TYPE* value, STACK_OF(CONF_VALUE) * *list)
{
    const int type = ASN1_TYPE_get(value);
    if (type == V_ASN1_OCTET_STRING) {
        const ASN1_STRING* s = value->value.octet_string;
        // Bytes 01 AB become "01:AB". The entry is made without a name, even when this is the
        // attribute's single value.
        char* hex = OPENSSL_buf2hexstr(ASN1_STRING_get0_data(s), ASN1_STRING_length(s));
        if (hex == nullptr) {
            return false;
        }
        const bool ok = X509V3_add_value(nullptr, hex, list) != 0;
        OPENSSL_free(hex);
        return ok;
    }
    if (type == V_ASN1_OBJECT) {
        return addValue(nullptr, typeText(value->value.object), list);
    }
    if (type == V_ASN1_UTF8STRING) {
        char* text = nullptr;
        // Text that does not convert is skipped with true, because false would make
        // i2v_SUBJECT_DIRECTORY_ATTRIBUTES drop the whole list.
        if (utf8_decode(bytesOf(value->value.utf8string).c_str(), &text) != 0 || text == nullptr) {
            return true;
        }
        const HeapTextPtr owned(text);
        return addValue(name, text, list);
    }
    if (isPlainTextType(type)) {
        return addValue(name, bytesOf(value->value.asn1_string), list);
    }
    return true;
}

// One attribute of the name/value list, or null when it is skipped or cannot be made (*failed).
X509_ATTRIBUTE* attributeOf(const CONF_VALUE* entry, bool* failed)
{
    *failed = false;
    // An entry without a name, with an unknown name, or of a type that getAttrTypeByNid does not
    // give as a printable string is skipped: the result is null with *failed still false, and the
    // caller goes on to the next entry.
    const int nid = entry->name == nullptr ? 0 : Kvo_OBJ_txt2nid(entry->name);
    if (nid == 0 || getAttrTypeByNid(nid) != V_ASN1_PRINTABLESTRING) {
        return nullptr;
    }
    const char* text = entry->value != nullptr ? entry->value : "";
    // ASCII text stays a printable string. One byte of 0x80 or above turns the value into a UTF-8
    // string, and the text then has to be converted before it is stored.
    const int type = ruCheckAttrType(V_ASN1_PRINTABLESTRING, reinterpret_cast<const unsigned char*>(text));
    HeapTextPtr utf8;
    if (type == V_ASN1_UTF8STRING) {
        char* converted = nullptr;
        if (utf8_encode(text, &converted) != 0 || converted == nullptr) {
            *failed = true;
            return nullptr;
        }
        // Keeps the converted text alive until the attribute has copied it. text then points to
        // it, so the length taken below counts UTF-8 bytes and not those of the original.
        utf8.reset(converted);
        text = converted;
    }
    X509_ATTRIBUTE* attr = X509_ATTRIBUTE_create_by_OBJ(nullptr, Kvo_OBJ_nid2obj(nid), type,
                                                        reinterpret_cast<const unsigned char*>(text),
                                                        static_cast<int>(std::strlen(text)));
    *failed = attr == nullptr;
    return attr;
}

} // namespace

extern "C" {

// Reads the standard form, then tries the older one. *in moves past the value only on success, and
// a failure leaves both *in and *out untouched. An object already in *out is not reused but freed
// and replaced, so pointers into it become invalid.
SUBJECT_DIRECTORY_ATTRIBUTES* d2i_SUBJECT_DIRECTORY_ATTRIBUTES(SUBJECT_DIRECTORY_ATTRIBUTES** out,
                                                               const unsigned char** in, long len)
{
    if (in == nullptr || *in == nullptr || len <= 0) {
        return nullptr;
    }
    const unsigned char* p = *in;
    auto* attrs = reinterpret_cast<SUBJECT_DIRECTORY_ATTRIBUTES*>(
        ASN1_item_d2i(nullptr, &p, len, ASN1_ITEM_rptr(SUBJECT_DIRECTORY_ATTRIBUTES)));
    if (attrs == nullptr) {
        // An attribute holding a bare value fails the standard form; that failure is not the
        // caller's to see when the older form reads.
        ERR_set_mark();
        // The second attempt starts again from the caller's position, with the same length.
        p = *in;
        std::unique_ptr<KVO_SDA_LIST, kvo::ossl::ItemFree<KVO_SDA_LIST_it>> older(
            reinterpret_cast<KVO_SDA_LIST*>(ASN1_item_d2i(nullptr, &p, len, ASN1_ITEM_rptr(KVO_SDA_LIST))));
        // fromOlderForm reads from its own buffer, so p still marks the end of the caller's bytes.
        // That matters because the rewritten encoding is longer than the original. The older list
        // is freed on leaving this block, and attrs shares nothing with it.
        if (older == nullptr || (attrs = fromOlderForm(older.get())) == nullptr) {
            ERR_clear_last_mark();
            return nullptr;
        }
        ERR_pop_to_mark();
    }
    *in = p;
    if (out != nullptr) {
        SUBJECT_DIRECTORY_ATTRIBUTES_free(*out);
        *out = attrs;
    }
    return attrs;
}

// Writes the standard form only. A list read from the older form therefore encodes with its values
// as SETs, and the bytes differ from those it was read from.
int i2d_SUBJECT_DIRECTORY_ATTRIBUTES(const SUBJECT_DIRECTORY_ATTRIBUTES* value, unsigned char** out)
{
    return ASN1_item_i2d(reinterpret_cast<const ASN1_VALUE*>(value), out,
                         ASN1_ITEM_rptr(SUBJECT_DIRECTORY_ATTRIBUTES));
}

// The text is the prefix for the medium's type followed by its serial, cut to 125 bytes. A serial
// held as NULL adds nothing, and the manufacturer entry is not shown. The caller owns the result.
char* i2s_TOKEN_INFO(const TOKEN_INFO* value)
{
    if (value == nullptr) {
        return nullptr;
    }
    std::string text = Kvo_GetTokenPfx(value->tokenType);
    const TOKEN_ENTRY* serial = value->serial;
    if (serial != nullptr && serial->type == 0 && serial->value.str != nullptr) {
        text += bytesOf(serial->value.str).substr(0, kMaxSerialText);
    }
    return heapCopy(text);
}

// The reverse of i2s_TOKEN_INFO: the type comes from Kvo_GetTokenType, and what follows the first
// three characters is the serial. A name of 10 characters gives a serial of 7. Null for a null
// name, a type of 0 or lack of memory.
TOKEN_INFO* s2i_TOKEN_INFO(const char* name)
{
    const int type = name == nullptr ? 0 : Kvo_GetTokenType(name);
    if (type == 0) {
        return nullptr;
    }
    TOKEN_INFO* info = TOKEN_INFO_new();
    if (info == nullptr) {
        return nullptr;
    }
    info->tokenType = type;
    const size_t len = std::strlen(name);
    // A name of three characters or fewer has no serial, and the entry keeps the NULL set at
    // allocation. The check also keeps name + 3 inside the string.
    if (len > 3) {
        ASN1_IA5STRING* serial = ASN1_IA5STRING_new();
        if (serial == nullptr || ASN1_STRING_set(serial, name + 3, static_cast<int>(len - 3)) == 0) {
            ASN1_IA5STRING_free(serial);
            TOKEN_INFO_free(info);
            return nullptr;
        }
        // The NULL is released and the selector changed together with the value, since encoding
        // and freeing go by type. This happens only once the new string is complete, so on the
        // failure path above info is still consistent and can be freed.
        ASN1_NULL_free(info->serial->value.stNull);
        info->serial->type = 0;
        info->serial->value.str = serial;
    }
    return info;
}

char* i2s_VPKIX_PROFILE(const VPKIX_PROFILE* value)
{
    if (value == nullptr || value->profileObject == nullptr) {
        return nullptr;
    }
    // The text goes back into a profile-ID template when a certificate's extensions fill those of
    // the next request (a key change), and s2i reads it by name: a profile object without a long
    // name, or whose long name reads back as another object (a caption that is an attribute type's
    // name), is given by its identifier instead.
    const int nid = Kvo_OBJ_obj2nid(value->profileObject);
    const char* ln = nid != 0 ? Kvo_OBJ_nid2ln(nid) : nullptr;
    if (ln != nullptr && Kvo_OBJ_txt2nid(ln) == nid) {
        return heapCopy(ln);
    }
    // The last argument asks for the dotted form even when the object has a name. The buffer holds
    // up to 63 characters and the ending zero.
    char buf[kMaxProfileText + 1];
    OBJ_obj2txt(buf, sizeof buf, value->profileObject, 1);
    return heapCopy(buf);
}

VPKIX_PROFILE* s2i_VPKIX_PROFILE(const char* text)
{
    // Only objects of the table: a dotted identifier the table lacks names no profile.
    const int nid = text == nullptr ? 0 : Kvo_OBJ_txt2nid(text);
    const ASN1_OBJECT* obj = nid == 0 ? nullptr : Kvo_OBJ_nid2obj(nid);
    if (obj == nullptr) {
        return nullptr;
    }
    VPKIX_PROFILE* profile = VPKIX_PROFILE_new();
    // The profile needs an object of its own to free, so the one from the lookup is duplicated.
    // Both failures, of the profile and of the copy, meet in the null check below, and freeing a
    // null profile does nothing.
    ASN1_OBJECT* copy = profile == nullptr ? nullptr : OBJ_dup(obj);
    if (copy == nullptr) {
        VPKIX_PROFILE_free(profile);
        return nullptr;
    }
    // Releases the object the allocation put in the field before the copy replaces it. From here
    // the copy is freed along with the profile.
    ASN1_OBJECT_free(profile->profileObject);
    profile->profileObject = copy;
    return profile;
}

// Returns buf itself. A null profile, or one without an object, gives an empty text, which
// profileNumber relies on. With a null buffer or a length of 0 or less nothing is written.
char* profileOIDText(const VPKIX_PROFILE* profile, char* buf, int len)
{
    if (buf == nullptr || len <= 0) {
        return buf;
    }
    buf[0] = '\0';
    if (profile != nullptr && profile->profileObject != nullptr) {
        OBJ_obj2txt(buf, len, profile->profileObject, 1);
    }
    return buf;
}

int profileNumber(const VPKIX_PROFILE* profile)
{
    char text[kMaxProfileOidText + 1];
    profileOIDText(profile, text, sizeof text);
    const char* dot = std::strrchr(text, '.');
    if (dot == nullptr) {
        return 0;
    }
    // strtoul sets errno on overflow but never clears it, so an old value would look like a
    // failure. Where long has 64 bits, 4294967296 converts without an error and is caught by the
    // INT_MAX check instead.
    errno = 0;
    char* end = nullptr;
    const unsigned long n = std::strtoul(dot + 1, &end, 10);
    // An arc too large for the number is no profile number.
    return errno != 0 || end == dot + 1 || n > INT_MAX ? 0 : static_cast<int>(n);
}

STACK_OF(CONF_VALUE) *
    i2v_SUBJECT_DIRECTORY_ATTRIBUTES(const SUBJECT_DIRECTORY_ATTRIBUTES* value, STACK_OF(CONF_VALUE) * ret)
{
    STACK_OF(CONF_VALUE)* list = ret;
    // Frees the list only if it was created here. When the caller passed one in, it stays the
    // caller's, along with the entries added so far.
    const auto fail = [&list, ret]() -> STACK_OF(CONF_VALUE) * {
        if (ret == nullptr) {
            sk_CONF_VALUE_pop_free(list, X509V3_conf_free);
        }
        return nullptr;
    };
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(value); ++i) {
        X509_ATTRIBUTE* attr = sk_X509_ATTRIBUTE_value(value, i);
        const std::string type = typeText(X509_ATTRIBUTE_get0_object(attr));
        const int count = X509_ATTRIBUTE_count(attr);
        const char* name = type.c_str();
        // A single value is listed under its type as the name. With two or more, the type comes
        // first as an entry without a name, and the values follow without names: two values make
        // three entries.
        if (count >= 2) {
            if (!addValue(nullptr, type, &list)) {
                return fail();
            }
            name = nullptr;
        }
        for (int j = 0; j < count; ++j) {
            if (!addAttrValue(name, X509_ATTRIBUTE_get0_type(attr, j), &list)) {
                return fail();
            }
        }
    }
    // With no entries the result is an empty list, so null is left to mean failure alone.
    if (list == nullptr) {
        list = sk_CONF_VALUE_new_null();
    }
    return list;
}

// Builds the list from name and value pairs by way of attributeOf. Skipped entries leave no trace,
// so the result may be empty, as it is for a null list. On failure the attributes made so far are
// freed with attrs.
SUBJECT_DIRECTORY_ATTRIBUTES* v2i_SUBJECT_DIRECTORY_ATTRIBUTES(STACK_OF(CONF_VALUE) * values)
{
    AttrsPtr attrs(SUBJECT_DIRECTORY_ATTRIBUTES_new());
    if (attrs == nullptr) {
        ERR_raise(ERR_LIB_X509V3, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    for (int i = 0; i < sk_CONF_VALUE_num(values); ++i) {
        bool failed = false;
        X509_ATTRIBUTE* attr = attributeOf(sk_CONF_VALUE_value(values, i), &failed);
        // A successful push hands attr over to the list. After a failed one it still belongs to
        // this loop and is freed here, where a null attr is harmless.
        if (failed || (attr != nullptr && sk_X509_ATTRIBUTE_push(attrs.get(), attr) <= 0)) {
            X509_ATTRIBUTE_free(attr);
            ERR_raise(ERR_LIB_X509V3, ERR_R_MALLOC_FAILURE);
            return nullptr;
        }
    }
    return attrs.release();
}

// Decides which attributes can be made from text: attributeOf accepts just those given as
// printable strings here, and skips the rest. A new text attribute needs its number in this
// switch.
int getAttrTypeByNid(int nid)
{
    switch (nid) {
    case kNidTelephoneNumber:
    case KVO_NID_EDRPOU_Code:
    case KVO_NID_DRFOU_Code:
    case KVO_NID_velmarProfileID:
    case KVO_NID_velmarExtUserID:
    case KVO_NID_velmarPSPNumber:
    case KVO_NID_cardID:
    case KVO_NID_unzr:
        return V_ASN1_PRINTABLESTRING;
    default:
        return V_ASN1_OCTET_STRING;
    }
}

// Looks for the first byte of 0x80 or above: "AB12" keeps the printable type, while one such byte
// anywhere gives the UTF-8 type. Other types and a null text come back unchanged. The text must
// end in a zero byte.
int ruCheckAttrType(int type, const unsigned char* text)
{
    if (type != V_ASN1_PRINTABLESTRING || text == nullptr) {
        return type;
    }
    for (const unsigned char* p = text; *p != 0; ++p) {
        if (*p >= 0x80) {
            return V_ASN1_UTF8STRING;
        }
    }
    return type;
}

} // extern "C"

// clang-format off
IMPLEMENT_ASN1_FUNCTIONS(TOKEN_ENTRY)
IMPLEMENT_ASN1_FUNCTIONS(TOKEN_INFO)
IMPLEMENT_ASN1_FUNCTIONS(VPKIX_PROFILE)
IMPLEMENT_ASN1_ALLOC_FUNCTIONS(SUBJECT_DIRECTORY_ATTRIBUTES)
// clang-format on
