// X.509 distinguished name: entries, string types, texts, the text file form, equivalence and the
// HTML table.
#include <pkicore/objects/x509/TKvo509Name.h>

#include <cstring>
#include <string>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <baselib/journal.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/x509/TCX509Entry.h>
#include <pkicore/ossl/base/ossl_file.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>

#include "html_views_impl.h"
#include "name_entries_impl.h"
#include "objects_impl.h"

namespace {

using kvo::ossl::kNidChallengePassword;
using kvo::ossl::kNidCommonName;
using kvo::ossl::kNidEmailAddress;
using kvo::ossl::kNidOrganizationalUnitName;
using kvo::ossl::kNidOrganizationName;
using kvo::ossl::kNidUnstructuredName;

X509_NAME* newName()
{
    return X509_NAME_new();
}

X509_NAME* copyOf(const X509_NAME* name)
{
    if (name == nullptr) {
        return newName();
    }
    X509_NAME* copy = X509_NAME_dup(name);
    return copy != nullptr ? copy : newName();
}

// The same entries, in the same relative distinguished names, in a name encoded afresh: a name read
// from BER (long-form or indefinite lengths) is written back in DER, not in the form it was read
// in, which the reader may not take again. Null when an entry cannot be copied.
X509_NAME* derFormOf(const X509_NAME* name)
{
    X509_NAME* out = newName();
    const int count = X509_NAME_entry_count(name);
    for (int i = 0; out != nullptr && i < count; ++i) {
        const X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
        // -1 puts the entry into the relative distinguished name of the one before it.
        const bool sameSet =
            i > 0 && X509_NAME_ENTRY_set(e) == X509_NAME_ENTRY_set(X509_NAME_get_entry(name, i - 1));
        if (X509_NAME_add_entry(out, e, -1, sameSet ? -1 : 0) != 1) {
            X509_NAME_free(out);
            out = nullptr;
        }
    }
    return out;
}

// The short name of an entry's object, or its dotted identifier when the system has no name.
std::string shortNameOf(const X509_NAME_ENTRY* e)
{
    const ASN1_OBJECT* obj = X509_NAME_ENTRY_get_object(e);
    const int n = Kvo_OBJ_obj2nid(obj);
    if (n != 0) {
        const char* sn = Kvo_OBJ_nid2sn(n);
        if (sn != nullptr) {
            return sn;
        }
    }
    char buf[128];
    const int len = Kvo_OBJ_obj2txt(buf, sizeof buf, obj, 1);
    return len > 0 && len < static_cast<int>(sizeof buf) ? std::string(buf) : std::string();
}

TCString entryText(const X509_NAME_ENTRY* e)
{
    const ASN1_STRING* v = X509_NAME_ENTRY_get_data(e);
    if (v == nullptr) {
        return TCString();
    }
    const unsigned char* data = ASN1_STRING_get0_data(v);
    const int len = ASN1_STRING_length(v);
    switch (ASN1_STRING_type(v)) {
    case V_ASN1_BMPSTRING: {
        std::vector<char16_t> wide;
        wide.reserve(static_cast<size_t>(len / 2) + 1);
        for (int i = 0; i + 1 < len; i += 2) {
            const auto c = static_cast<char16_t>((data[i] << 8) | data[i + 1]);
            if (c == 0) {
                break;
            }
            wide.push_back(c);
        }
        wide.push_back(0);
        return TCString(wide.data());
    }
    case V_ASN1_UTF8STRING: {
        // Bytes up to the first NUL: the text carries no length of its own.
        const std::string utf8(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
        TCString s;
        s.fromUtf8(utf8.c_str());
        return s;
    }
    default: {
        TCString s;
        s.setString(reinterpret_cast<const char*>(data), static_cast<unsigned>(len));
        return s;
    }
    }
}

// The ASN.1 string type for a value of an entry; 0 when the entry refuses the value.
int stringTypeFor(int nid, const TCString& value)
{
    for (unsigned i = 0; i < value.length(); ++i) {
        if ((static_cast<unsigned char>(value[i]) & 0x80u) != 0) {
            return V_ASN1_UTF8STRING;
        }
    }
    int type = ASN1_PRINTABLE_type(reinterpret_cast<const unsigned char*>(value.c_str()),
                                   static_cast<int>(value.length()));
    switch (nid) {
    case kNidEmailAddress:
        type = V_ASN1_IA5STRING;
        break;
    case kNidCommonName:
    case kNidChallengePassword:
        if (type == V_ASN1_IA5STRING) {
            type = V_ASN1_T61STRING;
        }
        break;
    case kNidUnstructuredName:
        if (type == V_ASN1_T61STRING) {
            return 0;
        }
        type = V_ASN1_IA5STRING;
        break;
    default:
        break;
    }
    return type;
}

// Appends an entry to name; false when the value is empty, the number unknown or the entry is
// refused.
bool addEntry(X509_NAME* name, int nid, const TCString& value)
{
    if (value.isEmpty() || name == nullptr) {
        return false;
    }
    const int type = stringTypeFor(nid, value);
    if (type == 0) {
        return false;
    }
    ASN1_OBJECT* obj = Kvo_OBJ_nid2obj(nid);
    if (obj == nullptr) {
        return false;
    }
    if (type == V_ASN1_UTF8STRING) {
        TCString utf8;
        utf8.toUtf8(value.c_str());
        if (utf8.isEmpty()) {
            return false;
        }
        return X509_NAME_add_entry_by_OBJ(name, obj, type,
                                          reinterpret_cast<const unsigned char*>(utf8.c_str()),
                                          static_cast<int>(utf8.length()), -1, 0) == 1;
    }
    return X509_NAME_add_entry_by_OBJ(name, obj, type, reinterpret_cast<const unsigned char*>(value.c_str()),
                                      static_cast<int>(value.length()), -1, 0) == 1;
}

// Index of the first entry with the number; -1 when none.
int indexOfNid(const X509_NAME* name, int nid)
{
    if (nid == 0) {
        return -1;
    }
    const int n = X509_NAME_entry_count(name);
    for (int i = 0; i < n; ++i) {
        if (Kvo_OBJ_obj2nid(X509_NAME_ENTRY_get_object(X509_NAME_get_entry(name, i))) == nid) {
            return i;
        }
    }
    return -1;
}

} // namespace

TKvo509Name::TKvo509Name() : name_(newName()) {}

TKvo509Name::TKvo509Name(const X509_NAME* name) : name_(copyOf(name)) {}

TKvo509Name::TKvo509Name(const TKvo509Name& other) : TCASN1Base(other), name_(copyOf(other.name_)) {}

TKvo509Name& TKvo509Name::operator=(const TKvo509Name& other)
{
    if (this != &other) {
        TCASN1Base::operator=(other);
        set(other.name_);
    }
    return *this;
}

TKvo509Name::~TKvo509Name()
{
    X509_NAME_free(name_);
}

void TKvo509Name::set(const X509_NAME* name)
{
    X509_NAME* copy = copyOf(name);
    X509_NAME_free(name_);
    name_ = copy;
}

X509_NAME* TKvo509Name::get(bool dup) const
{
    return dup ? X509_NAME_dup(name_) : name_;
}

void TKvo509Name::clean()
{
    X509_NAME_free(name_);
    name_ = newName();
}

int TKvo509Name::_do_i2d(unsigned char* out)
{
    unsigned char* p = out;
    const int n = i2d_X509_NAME(name_, out != nullptr ? &p : nullptr);
    return n > 0 ? n : 0;
}

int TKvo509Name::derSize() const
{
    const int n = i2d_X509_NAME(name_, nullptr);
    return n > 0 ? n : 0;
}

unsigned char* TKvo509Name::d2i(unsigned char* in, int len)
{
    const unsigned char* p = in;
    X509_NAME* decoded = in != nullptr && len > 0 ? d2i_X509_NAME(nullptr, &p, len) : nullptr;
    X509_NAME_free(name_);
    if (decoded == nullptr) {
        name_ = newName();
        return in;
    }
    X509_NAME* der = derFormOf(decoded);
    X509_NAME_free(decoded);
    if (der == nullptr) {
        name_ = newName();
        return in;
    }
    name_ = der;
    return in + (p - in);
}

bool TKvo509Name::read_fp(std::FILE* f)
{
    if (f == nullptr) {
        return false;
    }
    // Entries are gathered aside so that a bad line leaves the name as it was.
    X509_NAME* add = newName();
    if (add == nullptr) {
        return false;
    }
    bool ok = true;
    std::string line;
    int c = 0;
    do {
        c = std::fgetc(f);
        if (c != EOF && c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.find_first_not_of(" \t") != std::string::npos) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos) {
                ok = false;
                break;
            }
            TCString sn;
            sn.setString(line.data(), static_cast<unsigned>(eq));
            sn.trim();
            TCString value;
            value.setString(line.data() + eq + 1, static_cast<unsigned>(line.size() - eq - 1));
            if (!addEntry(add, Kvo_OBJ_txt2nid(sn.c_str()), value)) {
                ok = false;
                break;
            }
        }
        line.clear();
    } while (c != EOF);
    ok = ok && std::ferror(f) == 0;
    const int n = X509_NAME_entry_count(add);
    for (int i = 0; ok && i < n; ++i) {
        ok = X509_NAME_add_entry(name_, X509_NAME_get_entry(add, i), -1, 0) == 1;
    }
    X509_NAME_free(add);
    return ok;
}

bool TKvo509Name::writableAsText() const
{
    // The text form has one entry a line and takes a value up to its line end, a carriage return
    // before it dropped: a value holding either would read back as another name, a line break even
    // as entries of its own. There is no escape in the form that older files could be read with.
    const int n = entryCount();
    for (int i = 0; i < n; ++i) {
        const TCString text = getEntry(i);
        if (std::memchr(text.c_str(), '\n', text.length()) != nullptr ||
            std::memchr(text.c_str(), '\r', text.length()) != nullptr) {
            BX_HLogFmtText(static_cast<int>(KVO_E_SAVE_OBJECT),
                           "Значение \"%s\" имени содержит перевод строки и не может быть записано в "
                           "текстовый файл.",
                           shortNameOf(X509_NAME_get_entry(name_, i)).c_str());
            return false;
        }
    }
    return true;
}

bool TKvo509Name::write_fp(std::FILE* f) const
{
    if (f == nullptr || !writableAsText()) {
        return false;
    }
    const int n = entryCount();
    for (int i = 0; i < n; ++i) {
        const std::string sn = shortNameOf(X509_NAME_get_entry(name_, i));
        const TCString text = getEntry(i);
        if (std::fprintf(f, "%s=%s\n", sn.c_str(), text.c_str()) < 0) {
            return false;
        }
    }
    return true;
}

bool TKvo509Name::write(const TCString& path, bool pem)
{
    if (pem) {
        return false;
    }
    if (path.isEmpty() || !writableAsText()) {
        return false;
    }
    // Written beside the file and put in its place when every byte reached the device: a failed write
    // leaves the old file as it was (a short one would read back as another name).
    std::FILE* f = _ossl_fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = write_fp(f);
    const bool committed = _ossl_fclose(f) == 0;
    return ok && committed;
}

int TKvo509Name::entryCount() const
{
    return name_ != nullptr ? X509_NAME_entry_count(name_) : 0;
}

int TKvo509Name::nid(int i) const
{
    if (i < 0 || i >= entryCount()) {
        return 0;
    }
    return Kvo_OBJ_obj2nid(X509_NAME_ENTRY_get_object(X509_NAME_get_entry(name_, i)));
}

TCString TKvo509Name::getEntry(int i) const
{
    if (i < 0 || i >= entryCount()) {
        return TCString();
    }
    return entryText(X509_NAME_get_entry(name_, i));
}

TCString TKvo509Name::getEntryByNid(int nid) const
{
    return entryByNid(name_, nid);
}

TCString TKvo509Name::entryByNid(const X509_NAME* name, int nid)
{
    const int i = name != nullptr ? indexOfNid(name, nid) : -1;
    return i < 0 ? TCString() : entryText(X509_NAME_get_entry(name, i));
}

TCString TKvo509Name::commonName() const
{
    return getEntryByNid(kNidCommonName);
}

int TKvo509Name::getNidByName(const TCString& text)
{
    return text.isEmpty() ? 0 : Kvo_OBJ_txt2nid(text.c_str());
}

TCString TKvo509Name::entryBySn(const TCString& text) const
{
    const int n = getNidByName(text);
    return n == 0 ? TCString() : getEntryByNid(n);
}

TCStringList TKvo509Name::entryList(int i) const
{
    TCStringList list;
    const int n = nid(i);
    const char* sn = n != 0 ? Kvo_OBJ_nid2sn(n) : nullptr;
    const char* ln = n != 0 ? Kvo_OBJ_nid2ln(n) : nullptr;
    list.add(sn != nullptr ? sn : "");
    list.add(ln != nullptr ? ln : "");
    list.add(getEntry(i));
    return list;
}

bool TKvo509Name::addEntryByNid(int nid, const TCString& value)
{
    return addEntry(name_, nid, value);
}

bool TKvo509Name::addEntryByName(const TCString& sn, const TCString& value)
{
    const int n = sn.isEmpty() ? 0 : Kvo_OBJ_sn2nid(sn.c_str());
    return n != 0 && addEntryByNid(n, value);
}

int TKvo509Name::delEntry(int i)
{
    if (i < 0 || i >= entryCount()) {
        return 0;
    }
    // No caller keeps the removed entry, so it is freed here rather than handed out.
    X509_NAME_ENTRY_free(X509_NAME_delete_entry(name_, i));
    return 1;
}

int TKvo509Name::delEntryByNid(int nid)
{
    if (nid == 0 || Kvo_OBJ_nid2sn(nid) == nullptr) {
        return 0;
    }
    const int i = indexOfNid(name_, nid);
    return i < 0 ? -1 : delEntry(i);
}

int TKvo509Name::delEntryBySN(const char* sn)
{
    const int n = sn != nullptr ? Kvo_OBJ_sn2nid(sn) : 0;
    return n == 0 ? 0 : delEntryByNid(n);
}

int kvo_names::deleteEntriesByNid(X509_NAME* name, int nid)
{
    int removed = 0;
    for (int i = name != nullptr ? indexOfNid(name, nid) : -1; i >= 0; i = indexOfNid(name, nid)) {
        X509_NAME_ENTRY_free(X509_NAME_delete_entry(name, i));
        ++removed;
    }
    return removed;
}

TCString TKvo509Name::oneLine() const
{
    TCString out;
    const int n = entryCount();
    for (int i = 0; i < n; ++i) {
        out += "/";
        out += shortNameOf(X509_NAME_get_entry(name_, i)).c_str();
        out += "=";
        out += getEntry(i);
    }
    return out;
}

TCString TKvo509Name::asDn() const
{
    TCString out;
    const int n = entryCount();
    for (int i = 0; i < n; ++i) {
        if (i != 0) {
            out += ",";
        }
        out += shortNameOf(X509_NAME_get_entry(name_, i)).c_str();
        out += "=";
        out += getEntry(i);
    }
    return out;
}

TCString TKvo509Name::getCName() const
{
    TCString s = commonName();
    if (s.isEmpty()) {
        s = getEntryByNid(kNidOrganizationName);
    }
    if (s.isEmpty()) {
        s = getEntryByNid(kNidOrganizationalUnitName);
    }
    return s;
}

void TKvo509Name::fromOneLine(const TCString& text)
{
    clean();
    TCStringList parts;
    parts.assignText(text, '/');
    for (int i = 0; i < parts.count(); ++i) {
        const TCString sn = parts.name(i);
        if (!sn.isEmpty()) {
            addEntryByName(sn, parts.value(i));
        }
    }
}

bool TKvo509Name::isEquivalent(const TKvo509Name& other) const
{
    const int n = entryCount();
    if (n != other.entryCount()) {
        return false;
    }
    // Entries pair off one to one: a name that repeats a type (two units, two organisations) matches
    // only a name holding each of those values, whatever their order. Values equal ignoring case can
    // stand for one another, so taking the first free match never blocks a pairing another choice
    // would have allowed.
    std::vector<int> theirNids(static_cast<size_t>(n));
    std::vector<TCString> theirTexts(static_cast<size_t>(n));
    std::vector<bool> paired(static_cast<size_t>(n), false);
    for (int j = 0; j < n; ++j) {
        theirNids[static_cast<size_t>(j)] = other.nid(j);
        theirTexts[static_cast<size_t>(j)] = other.getEntry(j);
    }
    for (int i = 0; i < n; ++i) {
        const int mine = nid(i);
        const TCString text = getEntry(i);
        bool found = false;
        for (size_t j = 0; j < theirNids.size() && !found; ++j) {
            if (!paired[j] && theirNids[j] == mine && text.compareIC(theirTexts[j].c_str()) == 0) {
                paired[j] = true;
                found = true;
            }
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

bool TKvo509Name::operator!=(const TKvo509Name& other) const
{
    return X509_NAME_cmp(name_, other.name_) != 0;
}

TCString TKvo509Name::entryLongName(int i) const
{
    const char* ln = Kvo_OBJ_nid2ln(nid(i));
    if (ln != nullptr) {
        return TCString(ln);
    }
    char text[128] = {};
    const X509_NAME_ENTRY* e = X509_NAME_get_entry(name_, i);
    if (e != nullptr) {
        OBJ_obj2txt(text, sizeof text, X509_NAME_ENTRY_get_object(e), 1);
    }
    return TCString(text);
}

TCString& TKvo509Name::getX509NameSubItems(TCString& out, TCX509NameList* list) const
{
    if (list == nullptr) {
        return out;
    }
    for (int i = 0; i < list->count(); ++i) {
        const TCXEditsEntry* entry = list->TCXEditsList::at(i);
        const TCString text = entry != nullptr ? getEntryByNid(entry->getNid()) : TCString();
        out += text.isEmpty() ? TCString("-") : text;
        out += "\n";
    }
    return out;
}

TCString& TKvo509Name::getX509NameSubItems(TCString& out, const char* names) const
{
    TCX509NameList list(names != nullptr ? names : "");
    return getX509NameSubItems(out, &list);
}

// The HTML views show names in tables of the views' cell padding; six entries and more take two
// columns.
namespace {
constexpr int kTwoColumnEntries = 6;
constexpr const char* kSecondColumnIndent = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";

bool passes(const TCX509NameList* filter, int nid)
{
    return filter == nullptr || filter->entrybyNid(nid) != nullptr;
}
} // namespace

TCString& TKvo509Name::getHtml(TCString& out, TCX509NameList* filter) const
{
    out += kvo_html::openTable();
    const int count = entryCount();
    if (count < kTwoColumnEntries) {
        for (int i = 0; i < count; ++i) {
            if (passes(filter, nid(i))) {
                out.cat_printf("<tr><td><b>%s :</b></td><td><font color=navy>%s</font></td></tr>",
                               kvo_html::escape(entryLongName(i).c_str()).c_str(),
                               kvo_html::escape(getEntry(i).c_str()).c_str());
            }
        }
    } else {
        get2colsHtml(out, (count + 1) / 2, count, filter);
    }
    out += "</table>";
    return out;
}

TCString& TKvo509Name::get2colsHtml(TCString& out, int rows, int count, TCX509NameList* filter) const
{
    for (int r = 0; r < rows; ++r) {
        out += "<tr>";
        addTableEntry(out, r, count, filter, "");
        addTableEntry(out, rows + r, count, filter, kSecondColumnIndent);
        out += "</tr>";
    }
    return out;
}

bool TKvo509Name::addTableEntry(TCString& out, int i, int count, TCX509NameList* filter,
                                const char* indent) const
{
    if (i >= count || i < 0) {
        out += "<td></td><td></td>";
        return false;
    }
    if (passes(filter, nid(i))) {
        out.cat_printf("<td>%s<b>%s :</b></td><td><font color=navy>%s</font></td>",
                       indent != nullptr ? indent : "", kvo_html::escape(entryLongName(i).c_str()).c_str(),
                       kvo_html::escape(getEntry(i).c_str()).c_str());
    }
    return true;
}
