// Extension templates: format lines, configuration texts, building extensions through the crypto
// library or by value type, reading values back and text views by value type.
#include <pkicore/objects/x509/TCX509ExtEntry.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <baselib/TCStringList.h>
#include <baselib/file_ops.h>
#include <baselib/journal.h>
#include <baselib/text_helpers.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/asn1/TCASN1Integer.h>
#include <pkicore/objects/asn1/TCASN1Time.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/objects/xml/TCXMLNode.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>

#include "../../ossl/ext/v3_ext_nid.h"
#include "edits_impl.h"
#include "ext_templates_impl.h"

namespace {

using kvo::ossl::kNidSubjectAltName;
// Largest file a binary-file extension takes: extension values are small, and the whole file is
// held in memory and copied into the certificate.
constexpr long kMaxBinFile = 64 * 1024;
// Largest OCTET STRING content shown as text.
constexpr int kMaxStrView = 8192;

using AsnPtr = kvo::ossl::Asn1StringPtr;
using GensPtr = kvo::ossl::GeneralNamesPtr;

// One entry of a subjectAltName directory name: the entry's attribute by short name, long name or
// dotted identifier, else after a leading "N." that tells repeated entries apart. The value is
// added as names are everywhere (UTF-8 for text beyond ASCII). False for an unknown attribute or
// a value that cannot be added.
bool addDirNameEntry(TKvo509Name& name, const char* attr, const TCString& value)
{
    int nid = Kvo_OBJ_txt2nid(attr);
    if (nid == 0) {
        const char* sep = std::strpbrk(attr, ".:,");
        if (sep != nullptr && sep[1] != '\0') {
            nid = Kvo_OBJ_txt2nid(sep + 1);
        }
    }
    return nid != 0 && name.addEntryByNid(nid, value);
}

// The DER of one value made by an OpenSSL encoder; empty on failure.
template <class T, class F> std::vector<unsigned char> derOf(const T* value, F encode)
{
    std::vector<unsigned char> out;
    if (value == nullptr) {
        return out;
    }
    unsigned char* der = nullptr;
    const int n = encode(value, &der);
    if (n > 0 && der != nullptr) {
        out.assign(der, der + n);
    }
    OPENSSL_free(der);
    return out;
}

std::vector<unsigned char> octetDer(const unsigned char* data, size_t n)
{
    AsnPtr os(ASN1_OCTET_STRING_new());
    if (!os || ASN1_OCTET_STRING_set(os.get(), data, static_cast<int>(n)) != 1) {
        return {};
    }
    return derOf(os.get(),
                 [](const ASN1_STRING* v, unsigned char** p) { return i2d_ASN1_OCTET_STRING(v, p); });
}

// Whole-text number readers: the digits must fill the text (no sign for the unsigned forms).
bool readUnsigned(const char* text, int radix, uint64_t& out)
{
    if (*text == '\0' || *text == '-' || *text == '+' || *text == ' ') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, radix);
    if (errno != 0 || end == text || *end != '\0') {
        return false;
    }
    out = v;
    return true;
}

bool readSigned(const char* text, int64_t& out)
{
    if (*text == '\0' || *text == ' ') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0') {
        return false;
    }
    out = v;
    return true;
}

std::vector<unsigned char> intDer(const TCString& value)
{
    TCString text(value);
    text.trim();
    AsnPtr i(ASN1_INTEGER_new());
    uint64_t u = 0;
    int64_t s = 0;
    bool ok = false;
    if (readUnsigned(text.c_str(), 10, u) || readUnsigned(text.c_str(), 16, u)) {
        ok = i && ASN1_INTEGER_set_uint64(i.get(), u) == 1;
    } else if (readSigned(text.c_str(), s)) {
        ok = i && ASN1_INTEGER_set_int64(i.get(), s) == 1;
    }
    if (!ok) {
        return {};
    }
    return derOf(i.get(), [](const ASN1_STRING* v, unsigned char** p) { return i2d_ASN1_INTEGER(v, p); });
}

std::vector<unsigned char> utcTimeDer(const ASN1_STRING* utc)
{
    return derOf(utc, [](const ASN1_STRING* v, unsigned char** p) { return i2d_ASN1_UTCTIME(v, p); });
}

std::vector<unsigned char> timeDer(const TCString& value)
{
    const TCASN1Time t(value);
    AsnPtr utc(t.get_utc());
    return utcTimeDer(utc.get());
}

// The form the date and date-time editors write: 14 digits of local clock time, no zone
// ("YYYYMMDDhhmmss"). The crypto library reads only times that name their zone.
bool editorDateTimeForm(const TCString& value)
{
    if (value.length() != 14) {
        return false;
    }
    for (unsigned i = 0; i < value.length(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(value[i]))) {
            return false;
        }
    }
    return true;
}

// The instant t as UTCTime; empty outside the years UTCTime can carry. Its calendar fields are the
// system's own: OpenSSL's setter would ask the C library's zone lookup outside the lock a fork holds.
std::vector<unsigned char> instantDer(long t)
{
    const TCASN1Time instant(t);
    AsnPtr utc(instant.get_utc());
    return utcTimeDer(utc.get());
}

// A binary value is whole pairs of hexadecimal digits, with blanks before, between and after the
// pairs. Any other text is refused (ok false): a character that is no digit, and a digit without
// its partner (an odd count, or a blank inside a pair), would otherwise change or drop bytes
// without a word. The pairs checked, the service library's reader decodes them.
std::vector<unsigned char> binDer(const TCString& value, bool& ok)
{
    ok = false;
    const char* text = value.c_str();
    const unsigned n = value.length();
    int pairs = 0;
    for (unsigned i = 0; i < n;) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        if (i + 1 >= n || std::isxdigit(static_cast<unsigned char>(text[i])) == 0 ||
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) == 0) {
            return {};
        }
        ++pairs;
        i += 2;
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(pairs) + 1);
    if (hex2bin(bytes.data(), pairs, text) != pairs) {
        return {};
    }
    ok = true;
    return octetDer(bytes.data(), static_cast<size_t>(pairs));
}

// The whole content of a regular file of at most kMaxBinFile bytes, or false.
bool readSmallFile(const TCString& name, std::vector<unsigned char>& out)
{
    if (name.isEmpty()) {
        return false;
    }
    TCString utf8;
    utf8.toUtf8(name.c_str());
    std::error_code ec;
    const std::filesystem::path path(std::string(utf8.c_str(), utf8.length()));
    // A longer file is refused before it is read.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > static_cast<std::uintmax_t>(kMaxBinFile)) {
        return false;
    }
    // Read whole as every file the library reads whole: a regular file only, so a FIFO or a device
    // in its place is refused at once.
    int len = 0;
    void* block = readFileBuff(name.c_str(), &len);
    if (block == nullptr) {
        return false;
    }
    const bool ok = len <= kMaxBinFile;
    if (ok) {
        const auto* bytes = static_cast<const unsigned char*>(block);
        out.assign(bytes, bytes + len);
    }
    std::free(block);
    return ok;
}

TCString hexDump(const unsigned char* data, int n)
{
    TCStringList lines;
    lines.assignBuffer(data, static_cast<unsigned>(n), biaByte, 16, ":", false, false);
    TCString out;
    for (int i = 0; i < lines.count(); ++i) {
        if (i > 0) {
            out += "\n";
        }
        // The dump leads every item with the separator; between items only.
        const TCString& line = *lines.at(i);
        out += line.first() == ':' ? line.c_str() + 1 : line.c_str();
    }
    return out;
}

// The DER value of an extension (the extension's OCTET STRING content).
const unsigned char* extValue(const x509v3ext* ext, int& len)
{
    X509_EXTENSION* x = ext != nullptr ? ext->get(false) : nullptr;
    const ASN1_OCTET_STRING* v = x != nullptr ? X509_EXTENSION_get_data(x) : nullptr;
    len = v != nullptr ? ASN1_STRING_length(v) : 0;
    return v != nullptr && len > 0 ? ASN1_STRING_get0_data(v) : nullptr;
}

// The content of an OCTET STRING filling the value exactly; null when the value is another thing.
AsnPtr octetOf(const unsigned char* data, int len)
{
    const unsigned char* p = data;
    AsnPtr os(d2i_ASN1_OCTET_STRING(nullptr, &p, len));
    if (os && p != data + len) {
        os.reset();
    }
    return os;
}

// The bytes as pairs of upper-case hexadecimal digits with a blank between pairs: the form a
// binary value is typed in.
TCString hexPairs(const unsigned char* data, int n)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(static_cast<size_t>(n) * 3);
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0F];
    }
    return TCString(text.c_str());
}

// The texts that may stand for an extension's DER value in a simple template of the type, the
// form its editor shows first; none when the value is not of the type's encoding. Each text is
// only a candidate: the caller keeps the one the template builds the same bytes from.
std::vector<TCString> valueTexts(int type, const unsigned char* data, int len)
{
    std::vector<TCString> out;
    switch (type) {
    case xvtStr:
    case xvtBin: {
        const AsnPtr os = octetOf(data, len);
        if (!os) {
            break;
        }
        const unsigned char* bytes = ASN1_STRING_get0_data(os.get());
        const int n = ASN1_STRING_length(os.get());
        if (type == xvtBin) {
            out.push_back(hexPairs(bytes, n));
            break;
        }
        const std::string utf8(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
        TCString text;
        text.fromUtf8(utf8.c_str());
        out.push_back(text);
        break;
    }
    case xvtBool:
        if (len == 3 && data[0] == 0x01 && data[1] == 0x01) {
            out.emplace_back(data[2] == 0xFF ? "TRUE" : "FALSE");
        }
        break;
    case xvtInt: {
        const unsigned char* p = data;
        AsnPtr i(d2i_ASN1_INTEGER(nullptr, &p, len));
        int64_t s = 0;
        uint64_t u = 0;
        if (!i || p != data + len) {
            break;
        }
        if (ASN1_INTEGER_get_int64(&s, i.get()) == 1) {
            out.emplace_back(std::to_string(s).c_str());
        } else if (ASN1_INTEGER_get_uint64(&u, i.get()) == 1) {
            out.emplace_back(std::to_string(u).c_str());
        }
        break;
    }
    case xvtDate:
    case xvtDateTime:
    case xvtTime: {
        const unsigned char* p = data;
        AsnPtr t(d2i_ASN1_TIME(nullptr, &p, len));
        if (!t || p != data + len) {
            break;
        }
        if (type != xvtTime) {
            // The editors' form: the local clock time of the instant.
            TCXEditsEntry editor;
            editor.setValueType(static_cast<TCEditsEntryType>(type));
            const long instant = getTime_t(t.get(), false);
            if (instant != 0 && editor.setUxDateTime(instant)) {
                out.push_back(editor.Value());
            }
        }
        // The time itself, with its zone: the form that holds any time of day.
        AsnPtr general(ASN1_TIME_to_generalizedtime(t.get(), nullptr));
        if (general) {
            const std::string text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(general.get())),
                                   static_cast<size_t>(ASN1_STRING_length(general.get())));
            out.emplace_back(text.c_str());
        }
        break;
    }
    default:
        break;
    }
    return out;
}

bool startsWithIC(const char* text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return std::strlen(text) >= n &&
           TCString(text).subString(0, static_cast<unsigned>(n)).compareIC(prefix) == 0;
}

} // namespace

namespace kvo::keys {

bool hasControlChar(const char* text)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p != nullptr && *p != 0;
         ++p) {
        if (*p < 0x20 || *p == 0x7F) {
            return true;
        }
    }
    return false;
}

TCString confValue(const char* text)
{
    TCString out;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        if (std::strchr("\\$\"'#", *p) != nullptr) {
            out += "\\";
        }
        const char c[2] = {*p, '\0'};
        out += c;
    }
    return out;
}

} // namespace kvo::keys

// ---- parameter -----------------------------------------------------------------------------

TCX509ExtPrameter::TCX509ExtPrameter() = default;

TCX509ExtPrameter::TCX509ExtPrameter(int nid) : TCX509Entry(nid) {}

TCX509ExtPrameter::TCX509ExtPrameter(const char* text) : TCX509Entry(text)
{
    if (getCaption().isEmpty()) {
        setCaption(c_str());
    }
}

TCX509ExtPrameter::TCX509ExtPrameter(const TCX509ExtPrameter& other) : TCX509Entry(other) {}

TCX509ExtPrameter::~TCX509ExtPrameter() = default;

TCString TCX509ExtPrameter::longName()
{
    return getName();
}

TCXEditsEntry* TCX509ExtPrameter::newEntry()
{
    return new TCX509ExtPrameter();
}

// ---- template ------------------------------------------------------------------------------

TCX509ExtEntry::TCX509ExtEntry()
{
    subEntries_ = new TCX509EntryList();
}

TCX509ExtEntry::TCX509ExtEntry(const char* text) : TCX509Entry(text)
{
    if (subEntries_ == nullptr) {
        subEntries_ = new TCX509EntryList();
    }
}

TCX509ExtEntry::TCX509ExtEntry(const TCX509ExtEntry& other) : TCX509Entry()
{
    subEntries_ = new TCX509EntryList();
    assign(other);
    flags_ = other.flags_;
    nid_ = other.nid_;
    valueType_ = other.valueType_;
    value_ = other.value_;
    altList_ = other.altList_;
    inputMask_ = other.inputMask_;
    setCaption(other.getCaption());
    setCritical(other.isCritical());
    copySubEntries(other);
}

TCX509ExtEntry::~TCX509ExtEntry() = default;

void TCX509ExtEntry::clear()
{
    TCString::clear();
    if (subEntries_ != nullptr) {
        subEntries_->freeAll();
    }
}

TCEditsEntryType TCX509ExtEntry::getValueType()
{
    return isSimple() ? valueType_ : xvtNone;
}

TCXEditsEntry* TCX509ExtEntry::newEntry()
{
    return new TCX509ExtEntry();
}

TCXEditsList* TCX509ExtEntry::newSubEntries()
{
    return new TCX509EntryList();
}

bool TCX509ExtEntry::fromXML(TCXMLNode* node)
{
    if (!TCX509Entry::fromXML(node)) {
        return false;
    }
    if (paramCount() == 0) {
        return getSubEntries()->fromXML(node);
    }
    return true;
}

void TCX509ExtEntry::copySubEntries(const TCX509ExtEntry& other)
{
    for (int i = 0; i < other.paramCount(); ++i) {
        const TCX509Entry* p = other.at(i);
        if (p != nullptr) {
            auto* copy = new TCX509ExtPrameter();
            const_cast<TCX509Entry*>(p)->copyTo(copy);
            getSubEntries()->insert(copy);
        }
    }
}

TCX509Entry* TCX509ExtEntry::at(int i) const
{
    return subEntries_ != nullptr ? dynamic_cast<TCX509Entry*>(subEntries_->at(i)) : nullptr;
}

int TCX509ExtEntry::paramCount() const
{
    return subEntries_ != nullptr ? subEntries_->count() : 0;
}

bool TCX509ExtEntry::haseMethod() const
{
    return nid_ != 0 && kvo::ossl::extHasMethod(nid_);
}

bool TCX509ExtEntry::parse(const char* line)
{
    if (line == nullptr) {
        return false;
    }
    if (*line == '!') {
        setCritical(true);
        ++line;
    }
    const char* colon = std::strchr(line, ':');
    if (colon == nullptr) {
        return false;
    }
    const auto headLen = static_cast<unsigned>(colon - line);
    TCString head;
    head.setString(line, headLen < kMaxHeadText ? headLen : kMaxHeadText);
    const bool critical = isCritical();
    setName(head);
    if (critical) {
        setCritical(true);
    }
    TCStringList items;
    kvo::edits::splitAny(colon + 1, ",", items);
    for (int i = 0; i < items.count(); ++i) {
        TCString item(*items.at(i));
        item.trim();
        if (!item.isEmpty()) {
            getSubEntries()->insert(new TCX509ExtPrameter(item.c_str()));
        }
    }
    return true;
}

TCX509Entry* TCX509ExtEntry::byName(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < paramCount(); ++i) {
        TCX509Entry* p = at(i);
        if (p != nullptr && *p == name) {
            return p;
        }
    }
    for (int i = 0; i < paramCount(); ++i) {
        TCX509Entry* p = at(i);
        if (p != nullptr && p->longName().compareIC(name) == 0) {
            return p;
        }
    }
    return nullptr;
}

TCString TCX509ExtEntry::paramString()
{
    TCString out(isCritical() ? "critical," : "");
    if (isSimple() || valueType_ == xvtSet) {
        out += getValue();
        return out;
    }
    bool first = true;
    for (int i = 0; i < paramCount(); ++i) {
        TCX509Entry* p = at(i);
        if (p == nullptr || p->isEmpty()) {
            continue;
        }
        const TCString value = p->getValue();
        if (value.isEmpty()) {
            continue;
        }
        if (!first) {
            out += ", ";
        }
        out.cat_printf("%s:%s", p->c_str(), value.c_str());
        first = false;
    }
    return out;
}

x509v3ext* TCX509ExtEntry::createV3Ext()
{
    try {
        if (haseMethod()) {
            if (nid_ == kNidSubjectAltName) {
                return createSubjectAltNameV3Ext();
            }
            // A comma in a parameter's name or value starts the next item of the list.
            const auto paramHoldsItemSeparator = [this] {
                if (isSimple() || valueType_ == xvtSet) {
                    return false;
                }
                for (int i = 0; i < paramCount(); ++i) {
                    TCX509Entry* p = at(i);
                    if (p == nullptr || p->isEmpty() || p->getValue().isEmpty()) {
                        continue;
                    }
                    if (std::strchr(p->c_str(), ',') != nullptr ||
                        std::strchr(p->getValue().c_str(), ',') != nullptr) {
                        return true;
                    }
                }
                return false;
            };
            const TCString text = paramString();
            // A value is one configuration value: a line break or other control character in it
            // would let it add configuration of its own, and so would a comma in a parameter.
            if (text.isEmpty() || kvo::keys::hasControlChar(text.c_str()) || paramHoldsItemSeparator()) {
                return nullptr;
            }
            auto ext = std::make_unique<x509v3ext>(nid_, text, nullptr);
            return ext->nid() != 0 ? ext.release() : nullptr;
        }
        return isSimple() ? createSimpleExt() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

x509v3ext* TCX509ExtEntry::createSubjectAltNameV3Ext()
{
    static const char* const kDirect[] = {"email", "uri", "dns", "rid", "ip", "otherName"};
    TCString section;
    TKvo509Name dirName;
    for (int i = 0; i < paramCount(); ++i) {
        TCX509Entry* p = at(i);
        if (p == nullptr || p->isEmpty()) {
            continue;
        }
        const TCString value = p->getValue();
        if (value.isEmpty()) {
            continue;
        }
        if (kvo::keys::hasControlChar(p->c_str()) || kvo::keys::hasControlChar(value.c_str())) {
            return nullptr;
        }
        bool direct = false;
        for (const char* d : kDirect) {
            direct = direct || startsWithIC(p->c_str(), d);
        }
        if (direct) {
            section.cat_printf("%s=%s\n", p->c_str(), kvo::keys::confValue(value.c_str()).c_str());
        } else if (!addDirNameEntry(dirName, p->c_str(), value)) {
            return nullptr;
        }
    }
    const char* const value = isCritical() ? "critical,@san" : "@san";
    if (dirName.entryCount() == 0) {
        auto ext = std::make_unique<x509v3ext>(kNidSubjectAltName, value, section.c_str());
        return ext->nid() != 0 ? ext.release() : nullptr;
    }
    // The directory name is built as a name, never through configuration text: its values are
    // code page 1251 text that the configuration reader would take as ASCII.
    GensPtr gens;
    if (!section.isEmpty()) {
        const x509v3ext direct(kNidSubjectAltName, value, section.c_str());
        if (direct.nid() == 0) {
            return nullptr;
        }
        gens.reset(static_cast<GENERAL_NAMES*>(direct.d2i()));
    } else {
        gens.reset(sk_GENERAL_NAME_new_null());
    }
    GENERAL_NAME* dir = GENERAL_NAME_new();
    if (!gens || dir == nullptr) {
        GENERAL_NAME_free(dir);
        return nullptr;
    }
    dir->type = GEN_DIRNAME;
    dir->d.directoryName = dirName.get(true);
    if (dir->d.directoryName == nullptr || sk_GENERAL_NAME_push(gens.get(), dir) <= 0) {
        GENERAL_NAME_free(dir);
        return nullptr;
    }
    X509_EXTENSION* made = X509V3_EXT_i2d(NID_subject_alt_name, isCritical() ? 1 : 0, gens.get());
    return made != nullptr ? new x509v3ext(made, false) : nullptr;
}

x509v3ext* TCX509ExtEntry::createSimpleExt()
{
    if (nid_ == 0) {
        return nullptr;
    }
    std::vector<unsigned char> der;
    const TCString value = getValue();
    switch (valueType_) {
    case xvtStr: {
        TCString utf8;
        utf8.toUtf8(value.c_str());
        der = octetDer(reinterpret_cast<const unsigned char*>(utf8.c_str()), utf8.length());
        break;
    }
    case xvtBool: {
        const bool yes = value.compareIC("TRUE") == 0 || value.compareIC("ДА") == 0;
        der = {0x01, 0x01, static_cast<unsigned char>(yes ? 0xFF : 0x00)};
        break;
    }
    case xvtInt:
        der = intDer(value);
        break;
    case xvtDate:
    case xvtDateTime:
    case xvtTime: {
        der = timeDer(value);
        long t = 0;
        // An editor's value is the instant of that local clock time, as the editors read it back.
        if (der.empty() && valueType_ != xvtTime && editorDateTimeForm(value) && getUxDateTime(t)) {
            der = instantDer(t);
        }
        break;
    }
    case xvtBin: {
        bool ok = false;
        der = binDer(value, ok);
        if (!ok) {
            return nullptr;
        }
        break;
    }
    case xvtBinFile: {
        std::vector<unsigned char> content;
        if (!readSmallFile(value, content)) {
            BX_HLogFmtText(static_cast<int>(KVO_E_OPERATION),
                           "Ошибка добавления бинарного расширения из файла \"%s\"", value.c_str());
            return nullptr;
        }
        der = octetDer(content.data(), content.size());
        break;
    }
    default:
        return nullptr;
    }
    if (der.empty()) {
        return nullptr;
    }
    // As the configuration-string road: an object without an identifier makes no extension (one
    // made would say it is valid and could never be written).
    X509_EXTENSION* made = kvo::ossl::extOfDer(nid_, isCritical(), der.data(), static_cast<int>(der.size()));
    return made != nullptr ? new x509v3ext(made, false) : nullptr;
}

bool TCX509ExtEntry::parseExtValue(const TCString& text)
{
    if (isSimple()) {
        value_ = text;
        return true;
    }
    TCStringList parts;
    kvo::edits::splitAny(text, ";,\n", parts);
    for (int i = 0; i < parts.count(); ++i) {
        parts.at(i)->trim();
    }
    if (valueType_ == xvtSet) {
        getSubEntries()->freeAll();
        for (int i = 0; i < parts.count(); ++i) {
            const TCString& part = *parts.at(i);
            if (part.isEmpty()) {
                continue;
            }
            int nid = Kvo_OBJ_ln2nid(part.c_str());
            if (nid == 0) {
                nid = Kvo_OBJ_sn2nid(part.c_str());
            }
            if (nid != 0) {
                auto* p = new TCX509ExtPrameter(nid);
                p->setCaption(part.c_str());
                getSubEntries()->insert(p);
            }
        }
        return true;
    }
    bool all = true;
    for (int i = 0; i < paramCount(); ++i) {
        TCX509Entry* p = at(i);
        if (p == nullptr) {
            continue;
        }
        const TCString* taken = nullptr;
        for (int k = 0; k < parts.count() && taken == nullptr && !p->isEmpty(); ++k) {
            if (parts.at(k)->posIC(*p) >= 0) {
                taken = parts.at(k);
            }
        }
        const TCString ln = p->longName();
        for (int k = 0; k < parts.count() && taken == nullptr && !ln.isEmpty(); ++k) {
            if (parts.at(k)->posIC(ln) >= 0) {
                taken = parts.at(k);
            }
        }
        if (taken == nullptr) {
            all = false;
            continue;
        }
        const int colon = taken->str_chr(':');
        if (colon >= 0) {
            TCString v(taken->c_str() + colon + 1);
            v.trim();
            p->setValue(v);
        }
    }
    return all;
}

bool TCX509ExtEntry::takesOwnValue()
{
    return isSimple() && !haseMethod();
}

bool TCX509ExtEntry::getValueFromExt(x509v3ext* ext)
{
    if (ext == nullptr) {
        return false;
    }
    setCritical(ext->getCritical());
    if (!takesOwnValue()) {
        return parseExtValue(ext->getValue(false));
    }
    // A value of the template's own encoding is read from the extension's bytes, never from a text
    // view (a dump, a display form), and is taken only when the template builds those very bytes
    // again. A binary-file template holds the bytes themselves: a certificate names no file.
    int len = 0;
    const unsigned char* data = extValue(ext, len);
    if (data == nullptr) {
        return false;
    }
    const TCEditsEntryType previousType = valueType_;
    const TCString previousValue = value_;
    if (valueType_ == xvtBinFile) {
        valueType_ = xvtBin;
    }
    for (const TCString& text : valueTexts(valueType_, data, len)) {
        value_ = text;
        const std::unique_ptr<x509v3ext> made(createSimpleExt());
        int madeLen = 0;
        const unsigned char* madeData = extValue(made.get(), madeLen);
        if (madeData != nullptr && madeLen == len &&
            std::memcmp(madeData, data, static_cast<size_t>(len)) == 0) {
            return true;
        }
    }
    valueType_ = previousType;
    value_ = previousValue;
    return false;
}

bool TCX509ExtEntry::getExtensionTextView(const x509v3ext* ext, TCString& out)
{
    return kvo::keys::extTextView(ext, getValueType(), out);
}

namespace kvo::keys {

bool extTextView(const x509v3ext* ext, int type, TCString& out)
{
    int len = 0;
    const unsigned char* data = extValue(ext, len);
    if (data == nullptr) {
        return false;
    }
    switch (type) {
    case xvtStr:
    case xvtBin: {
        const AsnPtr os = octetOf(data, len);
        if (!os) {
            return false;
        }
        const unsigned char* bytes = ASN1_STRING_get0_data(os.get());
        const int n = ASN1_STRING_length(os.get());
        if (type == xvtBin) {
            out = hexDump(bytes, n);
            return true;
        }
        const std::string utf8(reinterpret_cast<const char*>(bytes),
                               static_cast<size_t>(n < kMaxStrView ? n : kMaxStrView));
        out.fromUtf8(utf8.c_str());
        return true;
    }
    case xvtBool:
        out = len == 3 && data[0] == 0x01 && data[1] == 0x01 && data[2] == 0xFF ? "Да" : "Нет";
        return true;
    case xvtInt: {
        const unsigned char* p = data;
        AsnPtr i(d2i_ASN1_INTEGER(nullptr, &p, len));
        if (!i) {
            return false;
        }
        const TCASN1Integer value(i.get());
        out.assign(static_cast<std::uint64_t>(value.asI64()), 10);
        return true;
    }
    case xvtDate:
    case xvtDateTime:
    case xvtTime: {
        const unsigned char* p = data;
        AsnPtr t(d2i_ASN1_TIME(nullptr, &p, len));
        if (!t) {
            return false;
        }
        const TCASN1Time value(t.get());
        out = value.toPretty(true, type != xvtDate);
        return !out.isEmpty();
    }
    default:
        return false;
    }
}

} // namespace kvo::keys

// ---- free functions ------------------------------------------------------------------------

TCEditsEntryType valueTypeByNID(int)
{
    return xvtStr;
}

TCEditsEntryType valueTypeBy_SN(const char* sn, bool lookup)
{
    if (lookup && sn != nullptr) {
        return valueTypeByNID(Kvo_OBJ_sn2nid(sn));
    }
    return xvtStr;
}

TCString OBJ_sn2ln(const char* sn)
{
    if (sn == nullptr) {
        return TCString();
    }
    const int nid = Kvo_OBJ_sn2nid(sn);
    const char* ln = nid != 0 ? Kvo_OBJ_nid2ln(nid) : nullptr;
    return TCString(ln != nullptr ? ln : sn);
}
