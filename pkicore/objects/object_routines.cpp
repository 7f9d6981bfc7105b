// Object routines: extension and attribute helpers, role-flag, status and reply texts, big-number
// dumps, day-granular dates, profile identifiers, OpenSSL error logging and the key-container
// buffer test.
#include <pkicore/objects/object_routines.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <baselib/byte_order.h>
#include <baselib/crc32.h>
#include <baselib/journal.h>
#include <baselib/messages.h>
#include <baselib/status_codes.h>
#include <baselib/systime.h>
#include <pkicore/objects/TCBaseUserKeysFileHeader.h>
#include <pkicore/objects/x509/TCX509ExtEntry.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509Base.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/dstu/dstu_keys.h>
#include <pkicore/ossl/ext/kvo_v3_own.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>

#include "routines_impl.h"

namespace {

using kvo::ossl::X509Ptr;

// The certificate as i2d writes it now; empty when it does not encode.
std::vector<unsigned char> certDer(X509* x)
{
    unsigned char* der = nullptr;
    // With a null der the library allocates the buffer itself, which is why it is released with
    // OPENSSL_free below. That call accepts the null left by a failure.
    const int n = i2d_X509(x, &der);
    std::vector<unsigned char> out;
    if (n > 0) {
        out.assign(der, der + n);
    }
    OPENSSL_free(der);
    return out;
}

X509* decodeCert(const std::vector<unsigned char>& der)
{
    // d2i_X509 advances the pointer it is given, so it works on a local copy. The result is a new
    // certificate that the caller must free.
    const unsigned char* p = der.data();
    return der.empty() ? nullptr : d2i_X509(nullptr, &p, static_cast<long>(der.size()));
}

using kvo::ossl::kNidCertificatePolicies;
// The one nid by which mapDSTU_PB_nid represents all nids that isDSTU4145_nid accepts.
constexpr int kDstu4145Nid = 1017;
constexpr unsigned kSecondsPerDay = 86400;
// A key-container file begins with a 36-byte header whose last 4 bytes are the CRC of the rest.
// Longest object text the routines print.
constexpr int kOidTextMax = 255;
constexpr int kPolicyTextMax = 127;

struct FlagText
{
    unsigned bit;
    const char* text;
};
// Every single bit from 0x1 to kDescribedFlagsTop needs a row, because getFlagsDescriprion appends
// what getFlagText finds without testing for null. The two rows above that limit are reached only
// through getFlagText.
constexpr FlagText kFlagTexts[] = {
    {0x1, "Издание сертификатов"},
    {0x2, "Удостоверение заявок"},
    {0x4, "Генерация ключей"},
    {0x8, "Стартовый"},
    {0x10, "Локальный администратор"},
    {0x20, "Выдача меток времени"},
    {0x40, "Усиленный"},
    {0x80, "Удостоверение заявок на отмену"},
    {0x100, "Опубликован в LDAP"},
    {0x200, "Печать"},
    {0x400, "Корневой"},
    {0x800, ""},
    {0x1000, ""},
    {0x2000, "Издание стартовых сертификатов"},
    {0x4000, "Издание СОС"},
    {0x8000, "Скрытый"},
    {0x10000, "Согласование ключей"},
    {0x20000, "ЭЦП"},
    {0x40000, "Сгенерировать ключи связи"},
    {0x80000, "Просрочен ключ удостоверителя"},
    {0x100000, "Сгенерирован дострочно"},
};
// Bits getFlagsDescriprion describes: 0x1 up to 0x40000.
constexpr unsigned kDescribedFlagsTop = 0x40000;

struct StatusText
{
    unsigned code;
    const char* text;
};
// The codes stand here without kHeldBit, since getXStatusText removes it before the search.
constexpr StatusText kStatusTexts[] = {
    {0x1001, "Сгенерирован"},
    {0x1002, "Отправлен на сертификацию"},
    {0x1003, "Принят ЦСК"},
    {0x1004, "Удостоверен"},
    {0x1005, "Принят на регистрацию"},
    {0x1006, "Удовлетворен"},
    {0x1007, "Отклонён"},
    {0x1008, "Опубликован"},
    {0x1009, "Принят к обработке"},
    {0x100A, "Требуется вмешательство администртора"},
    {0x2001, "Сертифицирован"},
    {0x2002, "Действует"},
    {0x2004, "Блокирован"},
    {0x2005, "Отозван"},
    {0x2006, "Окончил действие"},
    {0x2007, "Заменен"},
    {0x2008, "Стартовый"},
};
constexpr const char* kUnknownStatus = "Неизвестный статус";
constexpr unsigned kHeldBit = 0x100;

// A reply can arrive under either of two numbers, code or alias, with the same text. Rows that
// have only one number repeat it in both fields.
struct ReplyText
{
    int code;
    int alias;
    const char* text;
};
constexpr ReplyText kReplyTexts[] = {
    {12689, -401, "Повторная регистрация данных"},
    {12690, -402, "Отсутствует сертификат удостоверителя"},
    {12691, -403, "Неверный сертификат удостоверителя"},
    {12692, -404, "Неверная ЦП данных"},
    {12693, -405, "Нарушение полномочий удостоверителя"},
    {12694, -406, "Общая ошибка приложения"},
    {-381, -381, "Неверная ЦП квитанции"},
    {-382, -382, "Квитируемые данные не найдены"},
};
constexpr const char* kUnknownReply = "Неизвестный код ошибки";

TCString g_lastOpenSslError;

// The extension's value decoded by d2i, which must read it whole; null otherwise.
template <typename T, typename Free>
std::unique_ptr<T, Free> decodeValue(const x509v3ext& ext, T* (*d2i)(T**, const unsigned char**, long))
{
    X509_EXTENSION* e = ext.get(false);
    const ASN1_OCTET_STRING* data = e != nullptr ? X509_EXTENSION_get_data(e) : nullptr;
    if (data == nullptr) {
        return nullptr;
    }
    const unsigned char* p = ASN1_STRING_get0_data(data);
    const long len = ASN1_STRING_length(data);
    std::unique_ptr<T, Free> value(d2i(nullptr, &p, len));
    // The decoder moves p to the end of what it read. If a value has 12 bytes and decoding stops
    // after 10, the two left over make the whole value invalid and the decoded part is freed with
    // the pointer.
    if (!value || p != ASN1_STRING_get0_data(data) + len) {
        return nullptr;
    }
    return value;
}

// An IA5String entry gives its text; a NULL entry none.
bool tokenEntry(const TOKEN_ENTRY* entry, TCString& text, bool& has)
{
    if (entry == nullptr) {
        return false;
    }
    // Type 1 is the NULL choice: a valid entry without text, so the call succeeds and leaves text
    // as it was.
    if (entry->type == 1) {
        has = false;
        return true;
    }
    if (entry->type != 0 || entry->value.str == nullptr) {
        return false;
    }
    // The length is passed along because the bytes of an ASN.1 string need not end with a zero.
    text.setString(reinterpret_cast<const char*>(ASN1_STRING_get0_data(entry->value.str)),
                   static_cast<unsigned>(ASN1_STRING_length(entry->value.str)));
    has = true;
    return true;
}

} // namespace

namespace kvo_objects {

bool decodeProfileOid(const x509v3ext& ext, TCString& oid)
{
    // Held by a smart pointer, so the decoded record is freed on each return.
    const auto profile =
        decodeValue<VPKIX_PROFILE, kvo::ossl::Free<VPKIX_PROFILE_free>>(ext, d2i_VPKIX_PROFILE);
    if (!profile || profile->profileObject == nullptr) {
        return false;
    }
    char text[kOidTextMax + 1];
    // The numeric form is asked for, because scanProfileID later takes the number after the last
    // dot.
    if (OBJ_obj2txt(text, sizeof text, profile->profileObject, 1) <= 0) {
        return false;
    }
    // oid is written only after all checks, so a failed call leaves the caller's text untouched.
    oid = text;
    return true;
}

bool decodeTokenInfo(const x509v3ext& ext, long& type, TCString& serial, bool& hasSerial)
{
    const auto info = decodeValue<TOKEN_INFO, kvo::ossl::Free<TOKEN_INFO_free>>(ext, d2i_TOKEN_INFO);
    if (!info) {
        return false;
    }
    TCString maker;
    bool hasMaker = false;
    TCString text;
    bool has = false;
    // The maker entry is checked for form and then dropped; a malformed one fails the call
    // although its text is never returned.
    if (!tokenEntry(info->Manfr, maker, hasMaker) || !tokenEntry(info->serial, text, has)) {
        return false;
    }
    // The outputs are set together after both entries were accepted, so a caller never sees a
    // partly filled result.
    type = static_cast<long>(info->tokenType);
    serial = text;
    hasSerial = has;
    return true;
}

} // namespace kvo_objects

int delV3ExtByNid(int nid, STACK_OF(X509_EXTENSION) * exts)
{
    const ASN1_OBJECT* obj = Kvo_OBJ_nid2obj(nid);
    if (exts == nullptr || obj == nullptr) {
        return 0;
    }
    // The search starts at the beginning and finds the first match only; a repeated extension
    // takes one call per copy. The result is 1 when one was removed and 0 otherwise.
    const int i = X509v3_get_ext_by_OBJ(exts, obj, -1);
    if (i < 0) {
        return 0;
    }
    // Taking the element out of the stack does not free it; ownership comes back here, hence the
    // extra free.
    X509_EXTENSION_free(sk_X509_EXTENSION_delete(exts, i));
    return 1;
}

bool getPolicyShortNames(TX509v3ExtList* exts, TCStringList* out)
{
    const x509v3ext* ext = exts != nullptr ? exts->byNid(kNidCertificatePolicies) : nullptr;
    if (ext == nullptr || out == nullptr) {
        return false;
    }
    // Owns the decoded policies. If decoding gave null, the loop below does not run.
    const kvo::ossl::PoliciesPtr policies(static_cast<CERTIFICATEPOLICIES*>(ext->d2i()));
    for (int i = 0; policies && i < sk_POLICYINFO_num(policies.get()); ++i) {
        const ASN1_OBJECT* id = sk_POLICYINFO_value(policies.get(), i)->policyid;
        const int nid = Kvo_OBJ_obj2nid(id);
        const char* sn = nid != 0 ? Kvo_OBJ_nid2sn(nid) : nullptr;
        // A policy unknown to the registry is still listed, by its dotted number, so no policy is
        // silently lost.
        if (sn != nullptr) {
            out->add(sn);
        } else {
            char text[kPolicyTextMax + 1] = {};
            OBJ_obj2txt(text, sizeof text, id, 1);
            out->add(text);
        }
    }
    // Counts the whole list, including names that were in out before the call.
    return out->count() > 0;
}

STACK_OF(X509_ATTRIBUTE) * dupX509Attrs(STACK_OF(X509_ATTRIBUTE) * sk)
{
    if (sk == nullptr) {
        return nullptr;
    }
    // The copy is deep: each attribute is duplicated, so the two stacks can be changed and freed
    // independently. An empty stack gives an empty copy, not null.
    STACK_OF(X509_ATTRIBUTE)* copy = sk_X509_ATTRIBUTE_new_null();
    if (copy == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(sk); ++i) {
        X509_ATTRIBUTE* a = X509_ATTRIBUTE_dup(sk_X509_ATTRIBUTE_value(sk, i));
        // When the push fails, the new attribute is not yet in the stack and must be freed on its
        // own; when the duplication fails, a is null and freeing it does nothing. The copies made
        // before go with the stack.
        if (a == nullptr || sk_X509_ATTRIBUTE_push(copy, a) == 0) {
            X509_ATTRIBUTE_free(a);
            sk_X509_ATTRIBUTE_pop_free(copy, X509_ATTRIBUTE_free);
            return nullptr;
        }
    }
    return copy;
}

X509_ATTRIBUTE* X509_ATTRIBUTE_single_create(int nid, int type, void* value)
{
    const ASN1_OBJECT* obj = Kvo_OBJ_nid2obj(nid);
    if (obj == nullptr) {
        return nullptr;
    }
    // The attribute takes a copy into its set of one value; the caller's value is freed only once
    // the attribute stands, so a failure leaves it with the caller.
    X509_ATTRIBUTE* attr = X509_ATTRIBUTE_new();
    // Allocated before the copy is made, so that nothing can fail any more once the attribute is
    // complete.
    ASN1_TYPE* holder = ASN1_TYPE_new();
    // The length -1 tells the library that value is an ASN.1 object of the given type, not a run
    // of raw bytes.
    if (attr == nullptr || holder == nullptr || X509_ATTRIBUTE_set1_object(attr, obj) != 1 ||
        X509_ATTRIBUTE_set1_data(attr, type, value, -1) != 1) {
        X509_ATTRIBUTE_free(attr);
        ASN1_TYPE_free(holder);
        return nullptr;
    }
    // The holder takes ownership of value, and freeing the holder frees value in the way its type
    // requires. After a successful call the caller must not use value again.
    ASN1_TYPE_set(holder, type, value);
    ASN1_TYPE_free(holder);
    return attr;
}

const char* getFlagText(unsigned int bit)
{
    for (const FlagText& f : kFlagTexts) {
        // Compares the whole number, so only a single bit finds a text; a combination such as 0x3
        // gives null.
        if (f.bit == bit) {
            return f.text;
        }
    }
    return nullptr;
}

TCString getFlagsDescriprion(unsigned int flags)
{
    TCString text;
    // Goes through the bits from low to high, so the texts follow bit order and not table order.
    // Flags 0x6 give "Удостоверение заявок,Генерация ключей"; bits above kDescribedFlagsTop are
    // passed over.
    for (unsigned bit = 1; bit != 0 && bit <= kDescribedFlagsTop; bit <<= 1) {
        if ((flags & bit) != 0) {
            text += getFlagText(bit);
            text += ",";
        }
    }
    if (!text.isEmpty()) {
        // Each text was followed by a comma, so the last one has to go.
        text.cutLast();
    }
    return text;
}

const char* getXStatusText(unsigned int code)
{
    // Failure codes are handled first and unchanged, since clearing kHeldBit could turn one into a
    // different code.
    if (bxl::isFailure(code)) {
        return BRTL_GetTextMessage(static_cast<int>(code));
    }
    // A held status shows the text of its base state: 0x2102 becomes 0x2002, "Действует". A view
    // that wants "Блокирован" must replace the status beforehand, as statusRow does.
    const unsigned plain = code & ~kHeldBit;
    for (const StatusText& s : kStatusTexts) {
        if (s.code == plain) {
            return s.text;
        }
    }
    return kUnknownStatus;
}

TCString getXStatusText_lwr(unsigned int code)
{
    // Works on a copy, because the texts returned by getXStatusText are shared constants.
    TCString text(getXStatusText(code));
    text.toLower();
    return text;
}

const char* getXErrorText(int code)
{
    for (const ReplyText& r : kReplyTexts) {
        // Both numbers lead to the same row: 12692 and -404 each give "Неверная ЦП данных".
        if (r.code == code || r.alias == code) {
            return r.text;
        }
    }
    return kUnknownReply;
}

TCString BN2TCString(const BIGNUM* bn, bool html)
{
    if (bn == nullptr) {
        return TCString("--");
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(BN_num_bytes(bn)));
    // Writes the magnitude, most significant byte first; the vector was sized by BN_num_bytes to
    // hold exactly that.
    BN_bn2bin(bn, bytes.data());
    TCString text;
    if (!html) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            // Every 16th byte ends its line and the others are followed by a colon, the last one
            // included: 0x1234 gives "12:34:".
            text.cat_printf("%02X%c", bytes[i], (i + 1) % 16 == 0 ? '\n' : ':');
        }
        return text;
    }
    text = "<table>";
    for (size_t i = 0; i < bytes.size(); ++i) {
        // At byte 0 a row is opened; at 16, 32 and so on the previous row is closed first. The
        // last row is closed after the loop.
        if (i % 16 == 0) {
            text += i == 0 ? "<tr>" : "</tr><tr>";
        }
        text.cat_printf("<td>%02X</td>", bytes[i]);
    }
    text += "</tr></table>";
    return text;
}

std::time_t roundDate(std::time_t t)
{
    // Cuts the time down to the start of its UTC day: 100000 leaves a remainder of 13600 and gives
    // 86400.
    return t - t % kSecondsPerDay;
}

std::time_t cmpDate(std::time_t a, std::time_t b)
{
    // The result is a difference in seconds, always whole days, and 0 for two times on the same
    // UTC day. For 90000 and 172800 it is 86400 - 172800 = -86400, so a is one day earlier.
    return roundDate(a) - roundDate(b);
}

long certStateByDate(TKvo509* crt)
{
    if (crt == nullptr) {
        return 0;
    }
    const int d = crt->checkDate();
    // A positive result of checkDate means that validity has not begun, 0 that the certificate is
    // within its dates, and a negative one that it has ended. The 0 returned above for null stands
    // apart from this test.
    return d > 0 ? kvoCsNotYetValid : d == 0 ? kvoCsActive : kvoCsExpired;
}

bool isNowDate(std::time_t t, bool local)
{
    std::time_t now = std::time(nullptr);
    if (local) {
        // Moves the clock before it is rounded, so the day begins at local midnight. t is compared
        // as given and must therefore be on the same clock.
        now += getTimeZone();
    }
    // True for any time from the start of today onward, future days included; it does not test for
    // today alone.
    return t >= roundDate(now);
}

TCString& getProfileIDStr(TX509v3ExtList* exts, TCString& out)
{
    const x509v3ext* ext = exts != nullptr ? exts->byNid(KVO_NID_velmarProfileID) : nullptr;
    TCString oid;
    // out changes only when the extension is present and decodes; otherwise the caller's earlier
    // text stays. The returned reference is out itself, which lets getProfileID pass it straight
    // on.
    if (ext != nullptr && kvo_objects::decodeProfileOid(*ext, oid)) {
        out = oid;
    }
    return out;
}

int getProfileID(TX509v3ExtList* exts)
{
    TCString text;
    const int id = scanProfileID(getProfileIDStr(exts, text));
    // Turns every negative result into 0, so for callers 0 means that there is no usable profile
    // number.
    return id < 0 ? 0 : id;
}

TCString getBaseProfileIDStr(TKvo509Base* obj)
{
    TCString text;
    TX509v3ExtList* exts = obj != nullptr ? obj->getExtList() : nullptr;
    if (exts != nullptr) {
        getProfileIDStr(exts, text);
    }
    return text;
}

int getBaseProfileID(TKvo509Base* obj)
{
    TX509v3ExtList* exts = obj != nullptr ? obj->getExtList() : nullptr;
    return exts != nullptr ? getProfileID(exts) : 0;
}

int scanProfileID(const TCString& text)
{
    // Only the part after the last dot counts: "1.2.34" gives 34. Text without a dot gives -1.
    const char* dot = std::strrchr(text.c_str(), '.');
    if (dot == nullptr) {
        return -1;
    }
    TCString number(dot + 1);
    int id = -1;
    number.asInt(id, -1, 10);
    return id;
}

// Drops the values cached inside x in three steps: make sure its encoding decodes, find out
// whether its fields were changed, then decode the chosen bytes into x. Pointers into x taken
// before the call, such as names or extensions, must not be used after it, because decoding in
// place replaces them.
X509* X509_freeCached(X509* x)
{
    if (x == nullptr) {
        return nullptr;
    }
    // The library keeps its decoded key identifiers and extension flags inside the certificate
    // and offers no call that drops them; decoding DER into the same object does (the old values
    // are freed and the flags computed again from the extensions). Which DER: the encoding the
    // certificate keeps (its signed bytes) unless its fields were changed since, and then their
    // new encoding.
    const std::vector<unsigned char> kept = certDer(x);
    X509Ptr probe(decodeCert(kept));
    // A certificate that does not encode or decode again is returned as it was, with its cache.
    if (!probe) {
        ERR_clear_error();
        return x;
    }
    // Marks the kept encoding as outdated, so that the next certDer writes the bytes from the
    // fields. The same is done to probe: comparing two fresh encodings shows real changes of
    // fields, whereas comparing with kept would also report a certificate whose original encoding
    // merely differs from how the library writes it.
    i2d_re_X509_tbs(x, nullptr);
    i2d_re_X509_tbs(probe.get(), nullptr);
    const std::vector<unsigned char> fields = certDer(x);
    const bool changed = !fields.empty() && fields != certDer(probe.get());
    // An unchanged certificate goes back to the bytes it came with, which its signature covers.
    const std::vector<unsigned char>& der = changed ? fields : kept;
    if (changed) {
        // The new encoding has not been tried yet, so probe is replaced by its decoding and the
        // test below applies to the bytes really used.
        probe.reset(decodeCert(fields));
    }
    // Only DER known to decode is decoded in place; the extra reference keeps x alive should
    // that decode still fail.
    if (probe && X509_up_ref(x) == 1) {
        X509* same = x;
        const unsigned char* p = der.data();
        d2i_X509(&same, &p, static_cast<long>(der.size()));
        X509_free(x);
    }
    ERR_clear_error();
    return x;
}

X509* X509_freeEx(X509* x)
{
    X509_free(x);
    // The null result lets a caller free and reset a pointer in one assignment.
    return nullptr;
}

void clearSSLErrors()
{
    ERR_clear_error();
}

int logLastSSLErrors()
{
    // ERR_get_error removes the entry it returns, oldest first, so the queue is empty afterwards
    // and a second call logs nothing.
    for (unsigned long e = ERR_get_error(); e != 0; e = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(e, text, sizeof text);
        // Keeps the low 20 bits of the library's code and sets the high bits of the journal's
        // message number: 0x0A000086 is logged as 0xC0400086.
        BX_HLogFmtText(static_cast<int>((e & 0xFFFFFu) | 0xC0400000u), "Внутренняя ошибка: %s!", text);
    }
    return 0;
}

const char* getLastOpenSLLErrorText()
{
    return g_lastOpenSslError.isEmpty() ? nullptr : g_lastOpenSslError.c_str();
}

int mapDSTU_PB_nid(int nid)
{
    // Any other nid is returned unchanged, so callers can pass every algorithm through here.
    return isDSTU4145_nid(nid) ? kDstu4145Nid : nid;
}

int dll_OBJ_create(const char* oid, const char* sn, const char* ln)
{
    if (oid == nullptr) {
        return 0;
    }
    const int known = Kvo_OBJ_txt2nid(oid);
    // An object that is already known keeps its number and names; sn and ln are used only when it
    // is registered now.
    if (known != 0) {
        return known;
    }
    return Kvo_OBJ_create(oid, sn, ln);
}

bool isNCTXBuff(const void* buf, unsigned int len)
{
    // Tested before verify is called, which thus only gets buffers with at least one byte after
    // the header.
    if (buf == nullptr || len <= TCBaseUserKeysFileHeader::kSize) {
        return false;
    }
    return TCBaseUserKeysFileHeader::verify(buf, len);
}

TCString getExtText(TKvo509Base* obj, const char* line)
{
    TX509v3ExtList* exts = obj != nullptr ? obj->getExtList() : nullptr;
    if (exts == nullptr || line == nullptr) {
        return TCString();
    }
    TCX509ExtEntry t;
    if (!t.parse(line)) {
        return TCString();
    }
    // A nid of 0 means that the line named no known extension, so the list is not searched.
    x509v3ext* ext = t.getNid() != 0 ? exts->byNid(t.getNid()) : nullptr;
    if (ext == nullptr || !t.getValueFromExt(ext)) {
        return TCString();
    }
    const TCString own = t.getValue();
    if (!own.isEmpty()) {
        return own;
    }
    // When the entry has no value of its own, a single parameter supplies it. With several
    // parameters there is no one answer and the result is empty.
    return t.paramCount() == 1 ? t.at(0)->getValue() : TCString();
}

TCString getSubjectDirAttributeStr(TKvo509Base* obj, const char* longName)
{
    // Without the extension there is no attribute to read: the parameter line is not built and
    // parsed for nothing (a database record asks for seven of them).
    TX509v3ExtList* exts = obj != nullptr ? obj->getExtList() : nullptr;
    if (exts == nullptr || exts->byNid(NID_subject_directory_attributes) == nullptr) {
        return TCString();
    }
    // The attribute is given by its long name, but the line also needs the short one. For long
    // name X with short name Y the line reads "subjectDirectoryAttributes:Y?&str|X"; an unknown
    // name leaves the place of Y empty.
    const int nid = longName != nullptr ? Kvo_OBJ_ln2nid(longName) : 0;
    const char* sn = nid != 0 ? Kvo_OBJ_nid2sn(nid) : nullptr;
    TCString line;
    line.printf("subjectDirectoryAttributes:%s?&str|%s", sn != nullptr ? sn : "",
                longName != nullptr ? longName : "");
    return getExtText(obj, line.c_str());
}
