// X.509 v3 extensions: one owned extension, its names, its text view and display form.
#include <pkicore/objects/x509/x509v3ext.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/conf.h>
#include <openssl/x509.h>

#include <pkicore/objects/html_views.h>
#include <pkicore/objects/x509/TCXExtList.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/ext/kvo_v3_print.h>
#include <pkicore/ossl/nids/kvo_objects.h>

#include "../../ossl/ext/v3_ext_nid.h"
#include "html_views_impl.h"
#include "objects_impl.h"
#include "x509v3ext_impl.h"

namespace {

// Longest configuration text handed to the library's parser.
constexpr size_t kMaxConfText = 65536;
// Longest section name of a configuration text.
constexpr size_t kMaxSectionName = 64;

using kvo::ossl::ConfPtr;

// Stands in wherever no extension could be made, so that ext_ has an object to work on; its value
// is empty, so isValid is false for it.
X509_EXTENSION* emptyExt()
{
    return X509_EXTENSION_new();
}

// A configuration text may not pull in files or change the parser: no line (continuations joined)
// may start with a directive.
bool hasDirective(const std::string& text)
{
    std::string joined;
    joined.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash before a line break joins two lines, CR LF counting as one break, so a split
        // directive is seen whole: blanks, a backslash, a break and then .include make one line
        // that starts with a dot.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r')) {
            ++i;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            continue;
        }
        joined.push_back(text[i]);
    }
    size_t start = 0;
    while (start <= joined.size()) {
        size_t end = joined.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = joined.size();
        }
        // The search stops at a line break or finds nothing at the end of the text; the test
        // against end lets a blank line pass.
        const size_t first = joined.find_first_not_of(" \t", start);
        if (first != std::string::npos && first < end && joined[first] == '.') {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// createConf puts this word between square brackets as a section header; with letters, digits and
// underscores only, it cannot close the bracket or start a new line.
bool plainWord(const char* s)
{
    const size_t n = std::strlen(s);
    if (n == 0 || n > kMaxSectionName) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        const char c = s[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    return true;
}

// Removes every occurrence of what.
void removeAll(std::string& s, const char* what)
{
    const size_t n = std::strlen(what);
    // The search goes on from the place of the cut, not from the start, so an occurrence formed
    // with text left of the cut stays.
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p)) {
        s.erase(p, n);
    }
}

void replaceAll(std::string& s, const char* what, const char* with)
{
    const size_t n = std::strlen(what);
    const size_t m = std::strlen(with);
    // Skipping the inserted text keeps the loop finite when the replacement itself holds the
    // sought text.
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + m)) {
        s.replace(p, n, with);
    }
}

// The text with the markup characters written as entities.
std::string escaped(const std::string& text)
{
    const TCString e = kvo_html::escape(text.c_str());
    return std::string(e.c_str(), e.length());
}

// Pieces that hold ':' as "<b>name:</b> value;" (end appended after each); the others dropped.
// The pieces are escaped one by one: an entity's ';' must not split them.
std::string boldPieces(const TCString& text, char delimiter, const char* end)
{
    TCStringList pieces;
    pieces.assignText(text, delimiter);
    std::string out;
    for (int i = 0; i < pieces.count(); ++i) {
        const std::string piece(pieces.at(i)->c_str(), pieces.at(i)->length());
        // Only the first colon parts name from value: a:b:c gives the name a and the value b:c.
        const size_t colon = piece.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        out += "<b>" + escaped(piece.substr(0, colon)) + ":</b> " + escaped(piece.substr(colon + 1)) + end;
    }
    return out;
}

} // namespace

namespace kvo_objects {

ViewRegistry& viewRegistry()
{
    static ViewRegistry registry;
    return registry;
}

} // namespace kvo_objects

x509v3ext::x509v3ext() : ext_(emptyExt()) {}

// When the value cannot be encoded, the object holds an empty extension instead, which callers can
// tell by isValid.
x509v3ext::x509v3ext(int nid, void* value, bool critical) : ext_(kvo::ossl::extI2d(nid, critical, value))
{
    if (ext_ == nullptr) {
        ext_ = emptyExt();
    }
}

// Without copy the object takes ext over and frees it in the destructor, so the caller must not
// free it; with copy the caller keeps its own.
x509v3ext::x509v3ext(X509_EXTENSION* ext, bool copy)
    : ext_(ext == nullptr ? emptyExt() : (copy ? X509_EXTENSION_dup(ext) : ext))
{
    if (ext_ == nullptr) {
        ext_ = emptyExt();
    }
}

// ext_ starts null because set frees what it holds before storing the duplicate.
x509v3ext::x509v3ext(const x509v3ext& other) : ext_(nullptr)
{
    set(other.ext_);
}

x509v3ext& x509v3ext::operator=(const x509v3ext& other)
{
    if (this != &other) {
        set(other.ext_);
    }
    return *this;
}

x509v3ext::x509v3ext(int nid, const TCString& value, X509V3_CTX* ctx) : ext_(emptyExt())
{
    create(nid, value, ctx);
}

x509v3ext::x509v3ext(int nid, const char* section, const char* text) : ext_(emptyExt())
{
    createConf(nid, section, text);
}

x509v3ext::~x509v3ext()
{
    X509_EXTENSION_free(ext_);
}

// On failure the extension held before is gone too: an empty one takes its place and false is
// returned.
bool x509v3ext::create(int nid, const TCString& value, X509V3_CTX* ctx)
{
    X509_EXTENSION* made = nullptr;
    if (!value.isEmpty() && value.length() <= kMaxConfText) {
        // Declared outside the block below, like the database, because ctx points to them until
        // extConf returns.
        X509V3_CTX own;
        // Values read by a method that may look up sections (certificate policies among them)
        // need a configuration database, even an empty one.
        ConfPtr empty;
        if (ctx == nullptr) {
            empty.reset(NCONF_new(nullptr));
            X509V3_set_ctx(&own, nullptr, nullptr, nullptr, nullptr, 0);
            if (empty) {
                X509V3_set_nconf(&own, empty.get());
            }
            ctx = &own;
        }
        made = kvo::ossl::extConf(nullptr, ctx, nid, value.c_str());
    }
    X509_EXTENSION_free(ext_);
    ext_ = made != nullptr ? made : emptyExt();
    return made != nullptr;
}

bool x509v3ext::createConf(int nid, const char* section, const char* text)
{
    X509_EXTENSION* made = nullptr;
    // "critical," before the section reference marks the extension critical.
    const char* ref = section;
    if (ref != nullptr && std::strncmp(ref, "critical,", 9) == 0) {
        ref += 9;
    }
    // The section has to read @name or critical,@name. The length limits also keep the size of the
    // built text within the int that the memory BIO takes.
    if (ref != nullptr && text != nullptr && ref[0] == '@' && plainWord(ref + 1) &&
        std::strlen(text) <= kMaxConfText && !hasDirective(text)) {
        // For critical,@pol the header becomes [pol], while extConf below receives the section
        // argument whole, critical mark included.
        const std::string conf = std::string("[") + (ref + 1) + "]\n" + text + "\n";
        ConfPtr db(NCONF_new(nullptr));
        kvo_objects::BioPtr in(BIO_new_mem_buf(conf.data(), static_cast<int>(conf.size())));
        long errLine = 0;
        if (db && in && NCONF_load_bio(db.get(), in.get(), &errLine) == 1) {
            X509V3_CTX ctx;
            X509V3_set_ctx(&ctx, nullptr, nullptr, nullptr, nullptr, 0);
            X509V3_set_nconf(&ctx, db.get());
            made = kvo::ossl::extConf(db.get(), &ctx, nid, section);
        }
    }
    X509_EXTENSION_free(ext_);
    ext_ = made != nullptr ? made : emptyExt();
    return made != nullptr;
}

void x509v3ext::set(const X509_EXTENSION* ext)
{
    // The duplicate is made before the old extension is freed, so passing the object's own
    // extension works.
    X509_EXTENSION* copy = ext != nullptr ? X509_EXTENSION_dup(ext) : nullptr;
    X509_EXTENSION_free(ext_);
    ext_ = copy != nullptr ? copy : emptyExt();
}

// Takes ownership of ext. Null leaves the held extension in place, and the pointer already held is
// left alone, since freeing it would leave ext_ dangling.
void x509v3ext::setX509_Ext(X509_EXTENSION* ext)
{
    if (ext == nullptr) {
        if (ext_ == nullptr) {
            ext_ = emptyExt();
        }
        return;
    }
    if (ext != ext_) {
        X509_EXTENSION_free(ext_);
        ext_ = ext;
    }
}

// With dup the caller gets its own copy to free; without it the pointer still belongs to this
// object and is good only until the extension is replaced or the object destroyed.
X509_EXTENSION* x509v3ext::get(bool dup) const
{
    return dup ? X509_EXTENSION_dup(ext_) : ext_;
}

int x509v3ext::nid() const
{
    const ASN1_OBJECT* obj = X509_EXTENSION_get_object(ext_);
    // A newly made empty extension has an object of zero length; it is answered with 0, and sn and
    // ln then give empty text.
    return obj != nullptr && OBJ_length(obj) != 0 ? Kvo_OBJ_obj2nid(obj) : 0;
}

TCString x509v3ext::sn() const
{
    const int n = nid();
    const char* s = n != 0 ? Kvo_OBJ_nid2sn(n) : nullptr;
    return TCString(s != nullptr ? s : "");
}

TCString x509v3ext::ln() const
{
    const int n = nid();
    const char* s = n != 0 ? Kvo_OBJ_nid2ln(n) : nullptr;
    return TCString(s != nullptr ? s : "");
}

TCString x509v3ext::oid() const
{
    const ASN1_OBJECT* obj = X509_EXTENSION_get_object(ext_);
    char buf[256];
    const int n = obj != nullptr ? Kvo_OBJ_obj2txt(buf, sizeof buf, obj, 1) : 0;
    return TCString(n > 0 ? buf : "");
}

TCString x509v3ext::getObjectView() const
{
    return nid() != 0 ? ln() : oid();
}

bool x509v3ext::getCritical() const
{
    return X509_EXTENSION_get_critical(ext_) > 0;
}

// The caller owns the decoded structure, whose type depends on the nid, and frees it with that
// type's function. Null when the value is empty or does not decode.
void* x509v3ext::d2i() const
{
    return isValid() ? X509V3_EXT_d2i(ext_) : nullptr;
}

bool x509v3ext::haseMethod() const
{
    return kvo::ossl::extHasMethod(nid());
}

bool x509v3ext::isValid() const
{
    const ASN1_OCTET_STRING* v = X509_EXTENSION_get_data(ext_);
    return v != nullptr && ASN1_STRING_length(v) > 0;
}

const unsigned char* x509v3ext::valueBytes(int& len) const
{
    const ASN1_OCTET_STRING* v = X509_EXTENSION_get_data(ext_);
    len = v != nullptr ? ASN1_STRING_length(v) : 0;
    const unsigned char* data = v != nullptr ? ASN1_STRING_get0_data(v) : nullptr;
    if (data == nullptr || len <= 0) {
        len = 0;
        return nullptr;
    }
    // The content of an OCTET STRING that fills the value exactly, read in place.
    const unsigned char* p = data;
    long inner = 0;
    int tag = 0;
    int cls = 0;
    const int r = ASN1_get_object(&p, &inner, &tag, &cls, len);
    // The bytes 04 03 01 02 03 give a pointer to 01 and len 3. A value with another tag, or with
    // bytes left after the inner string, is returned whole. Either way the pointer leads into ext_
    // and must not be freed.
    if ((r & 0x80) == 0 && r != V_ASN1_CONSTRUCTED && tag == V_ASN1_OCTET_STRING && cls == V_ASN1_UNIVERSAL &&
        p + inner == data + len) {
        len = static_cast<int>(inner);
        return p;
    }
    return data;
}

// An extension without a library method is tried first with the callback registered for its nid,
// then with getExtensionTextView; if neither gives a text, or a method exists, the library's
// printer makes it. Only printed text goes through postProcessTextValue.
TCString x509v3ext::getValue(bool postProcess) const
{
    if (!isValid()) {
        return TCString();
    }
    if (!haseMethod()) {
        const kvo_objects::ViewRegistry& reg = kvo_objects::viewRegistry();
        const auto it = reg.views.find(nid());
        if (nid() != 0 && it != reg.views.end()) {
            // At least two bytes, one for a character and one for the closing NUL written below.
            const int size = reg.size > 1 ? reg.size : 2;
            std::vector<char> buf(static_cast<size_t>(size), '\0');
            int len = 0;
            const unsigned char* data = valueBytes(len);
            const std::string name(sn().c_str());
            if (it->second.callback(name.c_str(), data, len, it->second.user, buf.data(), size) == 0) {
                // The view is cut at the buffer's end whether or not the callback ended it.
                buf[static_cast<size_t>(size) - 1] = '\0';
                // Escaping comes before line breaks are turned into tags, else the tags would be
                // escaped too. The tags are put in even when postProcess is false.
                std::string text = postProcess ? escaped(buf.data()) : std::string(buf.data());
                replaceAll(text, "\n", "<br>");
                return TCString(text.c_str());
            }
        }
        TCString view;
        if (getExtensionTextView(this, view)) {
            return postProcess ? kvo_html::escape(view.c_str()) : view;
        }
    }
    kvo_objects::BioPtr mem(BIO_new(BIO_s_mem()));
    if (!mem) {
        return TCString();
    }
    std::string text;
    if (Kvo_X509V3_EXT_print(mem.get(), ext_, X509V3_EXT_PARSE_UNKNOWN, 0) == 1) {
        char chunk[1024];
        int n = 0;
        while ((n = BIO_read(mem.get(), chunk, sizeof chunk)) > 0) {
            text.append(chunk, static_cast<size_t>(n));
        }
    }
    // The text stops at a NUL, as every code page text does.
    TCString out(text.c_str());
    if (postProcess) {
        postProcessTextValue(out);
    }
    return out;
}

void x509v3ext::postProcessTextValue(TCString& value) const
{
    if (value.isEmpty()) {
        return;
    }
    std::string text(value.c_str(), value.length());
    const int n = nid();
    // The lists split into bold-labelled pieces are escaped piece by piece; every other text is
    // escaped whole before its markup is added.
    const bool pieces = n == 85 || n == 86 || n == 769 || n == 177 || n == 398;
    // Everything after DirName: (eight characters) is read as a one-line name and rewritten as
    // pieces such as "commonName: A; ", the form that boldPieces splits at semicolons and labels.
    if (n == 85 || n == 86) {
        const size_t dir = text.find("DirName:");
        if (dir != std::string::npos) {
            TKvo509Name name;
            name.fromOneLine(TCString(text.substr(dir + 8).c_str()));
            text.erase(dir);
            for (int i = 0; i < name.entryCount(); ++i) {
                const char* ln = Kvo_OBJ_nid2ln(name.nid(i));
                text += std::string(ln != nullptr ? ln : "") + ": " + name.getEntry(i).c_str() + "; ";
            }
        }
    }
    if (!pieces) {
        text = escaped(text);
    }
    switch (n) {
    case 85:
    case 86:
    case 769: {
        text = boldPieces(TCString(text.c_str()), ';', ";");
        // The semicolon after the last piece is cut; with no pieces there is nothing to cut, and
        // pop_back on an empty string is undefined.
        if (!text.empty()) {
            text.pop_back();
        }
        break;
    }
    case 177:
    case 398:
        text = boldPieces(TCString(text.c_str()), '\n', "<br>");
        break;
    case 90:
        // This prefix has to go before the colons, as it would no longer match without its own:
        // keyid:AB:CD becomes ABCD.
        removeAll(text, "keyid:");
        removeAll(text, ":");
        break;
    case 82:
    case 1043:
        removeAll(text, ":");
        break;
    case 103:
    case 857:
        removeAll(text, "URI:");
        // Double breaks become tags first and the single ones left are dropped; in the other order
        // no separator would remain.
        replaceAll(text, "\n\n", "<br>");
        removeAll(text, "\n");
        break;
    default:
        break;
    }
    removeAll(text, "URI:");
    replaceAll(text, "\n", "<br>");
    value = text.c_str();
}

void addExtViewCbk(int nid, ExtViewCallback callback, int user)
{
    kvo_objects::ViewRegistry& reg = kvo_objects::viewRegistry();
    // Null takes the callback away; a second callback for the same nid replaces the first.
    if (callback == nullptr) {
        reg.views.erase(nid);
    } else {
        reg.views[nid] = kvo_objects::ExtView{callback, user};
    }
}

int allocPString(int size)
{
    kvo_objects::ViewRegistry& reg = kvo_objects::viewRegistry();
    const int old = reg.size;
    // The size only grows. With 1000 held, asking for 500 changes nothing and asking for 2000
    // makes later view buffers 2000 bytes; both calls return 1000.
    if (size > reg.size) {
        reg.size = size;
    }
    return old;
}

TCString x509v3ext::getHtml() const
{
    const TCString value = getValue(true);
    TCString html;
    if (value.isEmpty()) {
        return html;
    }
    // Percent signs are doubled because this is a format string. The value goes in below as an
    // argument, so percent signs in it are copied as text.
    html.sprintf("<table  cellspacing=0 cellpadding=%d width = 95%%><tr><td width = 5%%>", htmlCellPadding);
    html += getCritical() ? "<font color=\"red\"><b>!</b></font>" : "<b>&nbsp;</b>";
    // The value is already in its display form: its own texts escaped, its markup added.
    html.cat_printf("</td><td width = 25%%><b>%s:</b></td><td><font color=navy>%s</font></td></tr></table>",
                    kvo_html::escape(getObjectView().c_str()).c_str(), value.c_str());
    return html;
}
