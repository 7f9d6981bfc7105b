// Revoked entries of certificate revocation lists: the entry object, its identifier, views, the
// free functions over raw OpenSSL entries and the reason texts.
#include <pkicore/objects/crl/TKvo509Rev.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/html_views.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/object_routines.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/nids/kvo_objects.h>

#include "crl_impl.h"
#include "html_views_impl.h"

namespace {

// Reads, builds and describes single entries of a revocation list, both as raw OpenSSL structures
// and through an object that owns one. Extension reads go through one lookup that takes the first
// match, and the typed setters share one helper that refuses a second extension of the same kind.
// Serial, date and reason feed a 64-bit identifier, which the object computes on first request and
// keeps. Raw pointers move in two ways, borrowed or owned, so the duplicate flags and the frees
// after decoding must stay in step.
int revExtIndex(const X509_REVOKED* e, int nid)
{
    const ASN1_OBJECT* obj = Kvo_OBJ_nid2obj(nid);
    return (e == nullptr || obj == nullptr) ? -1 : X509_REVOKED_get_ext_by_OBJ(e, obj, -1);
}

// The decoded value of the entry's first extension of nid (freed by the caller) or null.
void* revExtD2i(const X509_REVOKED* e, int nid)
{
    const int i = revExtIndex(e, nid);
    return i < 0 ? nullptr : X509V3_EXT_d2i(X509_REVOKED_get_ext(e, i));
}

// Appends the extension of nid encoded from value unless the entry has one already.
bool addRevExt(X509_REVOKED* e, int nid, void* value, bool critical)
{
    // Lookups take the first match, so a second extension of the same kind would never be read. An
    // existing one therefore stays as it is and the call fails; a typed setter does not replace a
    // value.
    if (e == nullptr || value == nullptr || revExtIndex(e, nid) >= 0) {
        return false;
    }
    const x509v3ext ext(nid, value, critical);
    // OpenSSL adds its own duplicate, so the extension is only lent here and ext still owns it.
    // The position -1 appends at the end.
    return ext.isValid() && X509_REVOKED_add_ext(e, ext.get(false), -1) == 1;
}

TCString hexBytes(const unsigned char* p, int n)
{
    TCString s;
    if (p != nullptr && n > 0) {
        s.assignBuffer(p, static_cast<unsigned>(n));
    }
    return s;
}

} // namespace

namespace kvo_crl {

std::uint64_t revocationId(const X509_REVOKED* e)
{
    // Zero doubles as "no identifier", and the callers test for it.
    if (e == nullptr) {
        return 0;
    }
    // Serial content, revocation date text as stored, then the reason as 32-bit little-endian.
    // Computed over exactly these bytes, whatever their length: an over-long serial is neither
    // cut nor allowed to run past a fixed scratch area.
    std::vector<unsigned char> buf;
    // The three parts are joined without separators or lengths. A 2-byte serial, a 13-character
    // UTCTime and the reason give 2 + 13 + 4 = 19 bytes. Changing the order or the form of a part
    // changes every identifier computed from it.
    const ASN1_INTEGER* serial = X509_REVOKED_get0_serialNumber(e);
    if (serial != nullptr && ASN1_STRING_length(serial) > 0) {
        const unsigned char* p = ASN1_STRING_get0_data(serial);
        buf.insert(buf.end(), p, p + ASN1_STRING_length(serial));
    }
    const ASN1_TIME* date = X509_REVOKED_get0_revocationDate(e);
    if (date != nullptr && ASN1_STRING_length(date) > 0) {
        const unsigned char* p = ASN1_STRING_get0_data(date);
        buf.insert(buf.end(), p, p + ASN1_STRING_length(date));
    }
    // An entry without a reason yields -1, which becomes FF FF FF FF here, while reason 1 becomes
    // 01 00 00 00. Absent and "unspecified" (0) thus give different input.
    const std::uint32_t reason = static_cast<std::uint32_t>(getRevRevokeReason(const_cast<X509_REVOKED*>(e)));
    for (int i = 0; i < 4; ++i) {
        buf.push_back(static_cast<unsigned char>(reason >> (8 * i)));
    }
    return imitID64(buf.data(), static_cast<int>(buf.size()));
}

TCString serialBytesHex(const ASN1_INTEGER* serial)
{
    return serial == nullptr ? TCString()
                             : hexBytes(ASN1_STRING_get0_data(serial), ASN1_STRING_length(serial));
}

// The result belongs to the caller on both paths. When no UTC form can be had, the held value is
// duplicated rather than lent, because the callers free what they get.
ASN1_TIME* utcForm(const TCASN1Time& t)
{
    ASN1_TIME* utc = t.get_utc();
    if (utc != nullptr) {
        return utc;
    }
    const ASN1_STRING* v = t.value();
    return v == nullptr ? nullptr : ASN1_STRING_dup(v);
}

} // namespace kvo_crl

// ---- free functions -------------------------------------------------------------------------

int getRevRevokeReason(X509_REVOKED* entry)
{
    // Null covers three cases alike: no entry, no reason extension, and an extension that does not
    // decode. All come out as -1, which no real reason code uses.
    ASN1_ENUMERATED* r = static_cast<ASN1_ENUMERATED*>(revExtD2i(entry, NID_crl_reason));
    if (r == nullptr) {
        return -1;
    }
    const long v = ASN1_ENUMERATED_get(r);
    ASN1_ENUMERATED_free(r);
    return static_cast<int>(v);
}

long getRevokationDate(X509_REVOKED* entry, bool local)
{
    return entry == nullptr ? 0 : getTime_t(X509_REVOKED_get0_revocationDate(entry), local);
}

long getInvalidityDate(X509_REVOKED* entry, bool local)
{
    // As with the reason, a missing and an undecodable extension are not told apart; both give 0.
    ASN1_GENERALIZEDTIME* t = static_cast<ASN1_GENERALIZEDTIME*>(revExtD2i(entry, NID_invalidity_date));
    if (t == nullptr) {
        return 0;
    }
    const long v = getTime_t(t, local);
    ASN1_GENERALIZEDTIME_free(t);
    return v;
}

bool getRevokedSKID(X509_REVOKED* entry, char* out, std::size_t size)
{
    // The buffer is emptied before anything can fail, so a caller that ignores the result still
    // finds a terminated string.
    if (out != nullptr && size > 0) {
        out[0] = '\0';
    }
    ASN1_OCTET_STRING* id = static_cast<ASN1_OCTET_STRING*>(revExtD2i(entry, NID_subject_key_identifier));
    if (id == nullptr) {
        return false;
    }
    // The text has to be made before the free, because id owns the bytes it is made from.
    const TCString hex = hexBytes(ASN1_STRING_get0_data(id), ASN1_STRING_length(id));
    ASN1_OCTET_STRING_free(id);
    // The identifier's length comes from the list: a buffer it does not fit is left empty.
    if (out == nullptr || hex.length() + 1 > size) {
        return false;
    }
    // The extra byte is the terminating zero: a text of 40 characters needs a size of at least 41.
    std::memcpy(out, hex.c_str(), hex.length() + 1);
    return true;
}

std::uint64_t getRevRecID(X509_REVOKED* entry)
{
    return kvo_crl::revocationId(entry);
}

const char* getRevokedReason(int reason)
{
    // Codes from 0 up are the CRLReason numbers of X.509, where 7 is not assigned and so falls to
    // the default text. The values -2 and -1 exist only in this program. The texts are literals,
    // so callers keep the pointer without freeing it.
    switch (reason) {
    case -2:
        return "Не опеределен";
    case -1:
        return "Не был отозван";
    case 0:
        return "не установлена";
    case 1:
        return "скомпрометирован личный ключ";
    case 2:
        return "скомпрометирован личный ключ ЦСК";
    case 3:
        return "смена реквизитов владельца";
    case 4:
        return "смена ключа";
    case 5:
        return "прекращение деятельности";
    case 6:
        return "заблокирован";
    case 8:
        return "возобновлен";
    case 9:
        return "отмена полномочий сертификата";
    default:
        return "нестандартный код причины";
    }
}

// ---- TKvo509Rev ------------------------------------------------------------------------------

TKvo509Rev::TKvo509Rev() : entry_(X509_REVOKED_new())
{
    setClass(kcnRevoked);
}

// The caller keeps its entry, since this object works on a duplicate. A null argument gives an
// object without an entry, unlike the default constructor, which makes a blank one.
TKvo509Rev::TKvo509Rev(const X509_REVOKED* entry)
    : entry_(entry == nullptr ? nullptr : X509_REVOKED_dup(const_cast<X509_REVOKED*>(entry)))
{
    setClass(kcnRevoked);
}

TKvo509Rev::TKvo509Rev(const TCASN1Integer& serial, const TCASN1Time& date) : TKvo509Rev()
{
    setSerial(serial);
    setDate(date);
}

TKvo509Rev::TKvo509Rev(const TKvo509* cert, int reason, long date, long invalidityDate) : TKvo509Rev()
{
    // The order of the two defaults matters: the invalidity date falls back to the date already
    // resolved. With both arguments 0, both become the current time; with date 1000 and no
    // invalidity date, both are 1000.
    if (date == 0) {
        date = static_cast<long>(std::time(nullptr));
    }
    if (invalidityDate == 0) {
        invalidityDate = date;
    }
    if (cert != nullptr) {
        setSerial(const_cast<TKvo509*>(cert)->getSerial());
        owner_ = cert->commonName();
    }
    setDate(date);
    // Reason -1 means no reason extension is written, and getReason() later reports -1 again.
    if (reason != -1) {
        setReason(reason);
    }
    setInvalidityDate(TCASN1Time(invalidityDate));
}

// The cached identifier is carried over because the duplicate has the same serial, date and
// reason, so it need not be computed again.
TKvo509Rev::TKvo509Rev(const TKvo509Rev& other)
    : TCASN1Base(other), entry_(other.entry_ == nullptr ? nullptr : X509_REVOKED_dup(other.entry_)),
      owner_(other.owner_), id_(other.id_)
{
}

TKvo509Rev& TKvo509Rev::operator=(const TKvo509Rev& other)
{
    if (this != &other) {
        set(other.entry_, true);
        owner_ = other.owner_;
        id_ = other.id_;
    }
    return *this;
}

TKvo509Rev::~TKvo509Rev()
{
    X509_REVOKED_free(entry_);
}

bool TKvo509Rev::operator==(const TKvo509Rev& other) const
{
    // Two objects without entries are equal; one with and one without are not.
    if (entry_ == nullptr || other.entry_ == nullptr) {
        return entry_ == other.entry_;
    }
    // Only serial and date count. Two entries for the same serial and date compare equal even when
    // one has reason 1 and the other reason 6.
    return ASN1_INTEGER_cmp(X509_REVOKED_get0_serialNumber(entry_),
                            X509_REVOKED_get0_serialNumber(other.entry_)) == 0 &&
           getDate().compare(other.getDate()) == 0;
}

void TKvo509Rev::set(X509_REVOKED* entry, bool dup)
{
    // Without dup the object takes ownership of the pointer. The duplicate is made before the old
    // entry is freed, so passing the held entry with dup set still copies live data.
    X509_REVOKED* next = (dup && entry != nullptr) ? X509_REVOKED_dup(entry) : entry;
    // Handing back the held pointer without dup must not free it, or entry_ would be left
    // dangling.
    if (next != entry_) {
        X509_REVOKED_free(entry_);
    }
    entry_ = next;
}

X509_REVOKED* TKvo509Rev::get(bool dup) const
{
    // With dup the caller must free the result. Without it the entry still belongs to this object
    // and the pointer lasts only until the entry is replaced or the object is destroyed.
    return (dup && entry_ != nullptr) ? X509_REVOKED_dup(entry_) : entry_;
}

TCASN1Integer TKvo509Rev::getSerial() const
{
    return TCASN1Integer(entry_ == nullptr ? nullptr : X509_REVOKED_get0_serialNumber(entry_));
}

bool TKvo509Rev::setSerial(const TCASN1Integer& serial)
{
    // OpenSSL copies the serial into the entry, so the caller's value stays its own and the
    // const_cast leads to no change.
    return entry_ != nullptr && serial.value() != nullptr &&
           X509_REVOKED_set_serialNumber(entry_, const_cast<ASN1_INTEGER*>(serial.value())) == 1;
}

const ASN1_INTEGER* TKvo509Rev::getSerialNum() const
{
    return entry_ == nullptr ? nullptr : X509_REVOKED_get0_serialNumber(entry_);
}

TCString TKvo509Rev::getSerialStr() const
{
    return kvo_crl::serialBytesHex(getSerialNum());
}

TCASN1Time TKvo509Rev::getDate() const
{
    return TCASN1Time(entry_ == nullptr ? nullptr : X509_REVOKED_get0_revocationDate(entry_));
}

bool TKvo509Rev::setDate(long t)
{
    return setDate(TCASN1Time(t));
}

bool TKvo509Rev::setDate(const TCASN1Time& t)
{
    if (entry_ == nullptr) {
        return false;
    }
    ASN1_TIME* utc = kvo_crl::utcForm(t);
    // The setter stores a copy, which is why utc is freed on success as well as on failure.
    const bool ok = utc != nullptr && X509_REVOKED_set_revocationDate(entry_, utc) == 1;
    ASN1_TIME_free(utc);
    return ok;
}

bool TKvo509Rev::getInvalidityDate(TCASN1Time& out) const
{
    ASN1_GENERALIZEDTIME* t = static_cast<ASN1_GENERALIZEDTIME*>(revExtD2i(entry_, NID_invalidity_date));
    if (t == nullptr) {
        return false;
    }
    out.set(static_cast<const ASN1_STRING*>(t));
    ASN1_GENERALIZEDTIME_free(t);
    return true;
}

bool TKvo509Rev::setInvalidityDate(const TCASN1Time& t)
{
    const ASN1_STRING* v = t.value();
    if (v == nullptr) {
        return false;
    }
    // The extension is a GeneralizedTime whatever form the value came in.
    ASN1_GENERALIZEDTIME* g = ASN1_TIME_to_generalizedtime(const_cast<ASN1_STRING*>(v), nullptr);
    // A failed conversion gives a null g, which addRevExt() refuses. It also refuses when the
    // entry already has an invalidity date, and g stays ours to free in each case.
    const bool ok = addRevExt(entry_, NID_invalidity_date, g, false);
    ASN1_GENERALIZEDTIME_free(g);
    return ok;
}

int TKvo509Rev::getReason() const
{
    return entry_ == nullptr ? -1 : getRevRevokeReason(entry_);
}

bool TKvo509Rev::setReason(int reason)
{
    // -1 is the mark for "no reason" and must not be written as a code, or it would read back as
    // if the extension were absent.
    if (reason == -1) {
        return false;
    }
    ASN1_ENUMERATED* e = ASN1_ENUMERATED_new();
    const bool ok =
        e != nullptr && ASN1_ENUMERATED_set(e, reason) == 1 && addRevExt(entry_, NID_crl_reason, e, false);
    ASN1_ENUMERATED_free(e);
    return ok;
}

ASN1_OCTET_STRING* TKvo509Rev::getSubjectKeyID(ASN1_OCTET_STRING* out) const
{
    ASN1_OCTET_STRING* id = static_cast<ASN1_OCTET_STRING*>(revExtD2i(entry_, NID_subject_key_identifier));
    // Ownership depends on out. With null, the caller gets a new object to free. Otherwise out is
    // filled and returned, and the decoded one is freed here. If the entry has no identifier the
    // result is null and out is untouched.
    if (id == nullptr || out == nullptr) {
        return id;
    }
    const bool ok = ASN1_OCTET_STRING_set(out, ASN1_STRING_get0_data(id), ASN1_STRING_length(id)) == 1;
    ASN1_OCTET_STRING_free(id);
    return ok ? out : nullptr;
}

TCString TKvo509Rev::getSubjectKeyIDStr() const
{
    ASN1_OCTET_STRING* id = getSubjectKeyID(nullptr);
    const TCString s =
        id == nullptr ? TCString() : hexBytes(ASN1_STRING_get0_data(id), ASN1_STRING_length(id));
    ASN1_OCTET_STRING_free(id);
    return s;
}

bool TKvo509Rev::setSubjectKeyID(ASN1_OCTET_STRING* id)
{
    return addRevExt(entry_, NID_subject_key_identifier, id, false);
}

bool TKvo509Rev::removeSKID_ext()
{
    if (entry_ == nullptr) {
        return false;
    }
    // The list is the entry's own; deleting through it keeps the entry's other extensions.
    return delV3ExtByNid(NID_subject_key_identifier,
                         const_cast<STACK_OF(X509_EXTENSION)*>(X509_REVOKED_get0_extensions(entry_))) == 1;
}

bool TKvo509Rev::isCA() const
{
    // Presence alone decides; the content of the basic constraints is not decoded.
    return revExtIndex(entry_, NID_basic_constraints) >= 0;
}

bool TKvo509Rev::addExtension(const x509v3ext* ext)
{
    // Unlike the typed setters this appends without looking for an extension of the same kind. If
    // there is one already, the lookups go on returning the earlier.
    return entry_ != nullptr && ext != nullptr && ext->isValid() &&
           X509_REVOKED_add_ext(entry_, ext->get(false), -1) == 1;
}

int TKvo509Rev::addExtensions(TX509v3ExtList& list)
{
    const int n = list.getCount();
    for (int i = 0; i < n; ++i) {
        addExtension(list.at(i));
    }
    return n;
}

std::uint64_t TKvo509Rev::id()
{
    if (entry_ == nullptr) {
        return 0;
    }
    // Zero marks "not computed yet", so the hash runs once and later calls return the stored
    // value.
    if (id_ == 0) {
        id_ = kvo_crl::revocationId(entry_);
    }
    return id_;
}

bool TKvo509Rev::getRevokeID(std::uint64_t& out)
{
    out = id();
    return out != 0;
}

TCString TKvo509Rev::getRevokeIDStr()
{
    const std::uint64_t v = id();
    return v == 0 ? TCString() : TCString(v, 16).upper();
}

TCString& TKvo509Rev::getView(TCString& out, bool) const
{
    static const char* const kRow = "<tr><td>%s</td><td>%s</td></tr>";
    if (!owner_.isEmpty()) {
        // The owner name comes from a certificate's common name, so it is escaped before it is put
        // into markup.
        out.cat_printf(kRow, "Владелец - ", kvo_html::escape(owner_.c_str()).c_str());
    }
    out += "<table>";
    out.cat_printf(kRow, "Серийный номер", getSerial().toHex().c_str());
    out.cat_printf(kRow, "Дата отзыва ", getDate().toPretty(true, true).c_str());
    TCASN1Time inv;
    if (getInvalidityDate(inv)) {
        out.cat_printf(kRow, "Дата выявления", inv.toPretty(true, true).c_str());
    }
    out += "</table>";
    htmlAddSectionHeader(out, "Расширения");
    if (entry_ != nullptr) {
        TX509v3ExtList(X509_REVOKED_get0_extensions(entry_)).getHtml(out);
    }
    return out;
}

TCString& TKvo509Rev::getDescription(TCString& out) const
{
    const int reason = getReason();
    TCASN1Time inv;
    const TCString invText = getInvalidityDate(inv) ? inv.toSortable(true, true) : TCString("-");
    // Five lines in fixed order: serial, revocation date, reason, invalidity date or "-", and "+"
    // or "-" for the basic constraints. A negative reason is shown as 0, so an entry without the
    // extension reads as "unspecified" and not as "was not revoked".
    out.sprintf("%s\n%s\n%s\n%s\n%s", getSerial().toHex().c_str(), getDate().toSortable(true, true).c_str(),
                getRevokedReason(reason < 0 ? 0 : reason), invText.c_str(), isCA() ? "+" : "-");
    return out;
}

TCString TKvo509Rev::shortDescr() const
{
    TCString s;
    s.sprintf("id - %s, причина - \"%s\", дата - %s", getSerial().toHex().c_str(),
              getRevokedReason(getReason()), getDate().toPretty(true, false).c_str());
    return s;
}

int TKvo509Rev::_do_i2d(unsigned char* out)
{
    if (entry_ == nullptr) {
        return 0;
    }
    // The encoder advances the pointer it is given, so it works on a copy. With a null out nothing
    // is written and only the size is returned.
    unsigned char* p = out;
    const int n = i2d_X509_REVOKED(entry_, out == nullptr ? nullptr : &p);
    return n > 0 ? n : 0;
}

unsigned char* TKvo509Rev::d2i(unsigned char* in, int len)
{
    // The old entry and its identifier go before the input is looked at, so refused or broken
    // input leaves the object without an entry.
    X509_REVOKED_free(entry_);
    entry_ = nullptr;
    id_ = 0;
    if (in == nullptr || len <= 0) {
        return nullptr;
    }
    const unsigned char* p = in;
    entry_ = d2i_X509_REVOKED(nullptr, &p, len);
    // The result points just past the bytes consumed, so a caller can go on with whatever follows
    // in the buffer.
    return entry_ == nullptr ? nullptr : const_cast<unsigned char*>(p);
}

int TKvo509Rev::derSize() const
{
    if (entry_ == nullptr) {
        return 0;
    }
    const int n = i2d_X509_REVOKED(entry_, nullptr);
    return n > 0 ? n : 0;
}
