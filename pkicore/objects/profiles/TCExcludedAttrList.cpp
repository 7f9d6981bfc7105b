// Excluded attributes: the attribute-descriptor lookups, the excluded-attribute descriptors of a
// profile and the stripping of named values from a subject and from extensions.
#include <pkicore/objects/profiles/TCExcludedAttrList.h>

#include <cstring>
#include <memory>

#include <openssl/x509.h>

#include <baselib/TCStringList.h>
#include <baselib/journal.h>
#include <pkiapi/TKvoDBDescriptor.h>
#include <pkicore/objects/x509/TCX509ExtEntry.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/objects/xml/TCXMLNode.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/ext/kvo_v3_own.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>

#include "attr_table_impl.h"
#include "edits_impl.h"
#include "name_entries_impl.h"

namespace {

constexpr int kDbgMask = 0x2000;
using kvo::ossl::kNidSubjectAltName;
using kvo::ossl::kNidSubjectDirectoryAttributes;

void splitComma(const char* text, TCStringList& out)
{
    kvo::edits::splitAny(text, ",", out);
}

// Looks for what anywhere in the list text, with letter case significant, not for a whole item.
// That is how an item such as "dirName.CN" selects the names of type "dirName".
bool contains(const char* list, const char* what)
{
    return what != nullptr && *what != '\0' && std::strstr(list, what) != nullptr;
}

// These are the words a profile's list uses for the kinds of alternative name. Kinds without a
// word give null, and processSbjAltNameExt leaves such names in place.
const char* generalNameType(int type)
{
    switch (type) {
    case GEN_OTHERNAME:
        return "otherName";
    case GEN_EMAIL:
        return "email";
    case GEN_DNS:
        return "DNS";
    case GEN_DIRNAME:
        return "dirName";
    case GEN_URI:
        return "URI";
    case GEN_IPADD:
        return "IP";
    case GEN_RID:
        return "RID";
    default:
        return nullptr;
    }
}

// A not critical extension of nid holding der, or null.
X509_EXTENSION* newExt(int nid, const unsigned char* der, int n)
{
    ASN1_OCTET_STRING* data = ASN1_OCTET_STRING_new();
    ASN1_OBJECT* obj = Kvo_OBJ_nid2obj(nid);
    X509_EXTENSION* ext = nullptr;
    if (data != nullptr && obj != nullptr && n > 0 && ASN1_OCTET_STRING_set(data, der, n) == 1) {
        ext = X509_EXTENSION_create_by_OBJ(nullptr, obj, 0, data);
    }
    // X509_EXTENSION_create_by_OBJ copies the object and the octets, so data is freed here on
    // success and on failure alike.
    ASN1_OCTET_STRING_free(data);
    return ext;
}

// Deletes exactly this extension from the list (another of the same kind stays).
void dropExt(TX509v3ExtList& exts, x509v3ext* ext)
{
    if (exts.indexOf(ext) >= 0) {
        exts.free(ext);
    }
}

} // namespace

// ---- attribute descriptors -----------------------------------------------------------------

const TKvoAttrDescriptor* getAttrDescriptorByIndex(int i)
{
    // An index outside the table gives null, so callers can step upwards until they get it.
    return i >= 0 && i < kAttrDescriptorRecords ? &kvo::keys::attrTable()[i] : nullptr;
}

// The flag must equal a record's flag as a whole: a word with two attributes' bits set matches
// neither of them. The table ends at a record with a null name.
const char* getAttrNameByFlag(uint64_t flag)
{
    for (const TKvoAttrDescriptor* d = kvo::keys::attrTable(); d->name != nullptr; ++d) {
        if (d->flag == flag) {
            return d->name;
        }
    }
    return nullptr;
}

// Whatever stands before the first dot is ignored, so "dirName.CN" finds the record "CN". The rest
// must match exactly, including letter case.
const TKvoAttrDescriptor* getAttrDescriptorByName(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    const char* dot = std::strchr(name, '.');
    if (dot != nullptr) {
        name = dot + 1;
    }
    for (const TKvoAttrDescriptor* d = kvo::keys::attrTable(); d->name != nullptr; ++d) {
        if (std::strcmp(d->name, name) == 0) {
            return d;
        }
    }
    return nullptr;
}

// ---- excluded-attribute descriptor ---------------------------------------------------------

TCExcludcedAttrExtDescriptor::TCExcludcedAttrExtDescriptor() = default;

TCExcludcedAttrExtDescriptor::TCExcludcedAttrExtDescriptor(const char* name) : TCString(name) {}

TCExcludcedAttrExtDescriptor::TCExcludcedAttrExtDescriptor(const TCString& name) : TCString(name) {}

TCExcludcedAttrExtDescriptor::~TCExcludcedAttrExtDescriptor() = default;

// Strips blanks and tabs from the caller's own string, not from a copy. Text beyond kMaxList
// characters is dropped, so list_ needs one byte more than that for the terminator.
void TCExcludcedAttrExtDescriptor::setAttrList(TCString& list)
{
    list.removeChars(" \t", '\0');
    const unsigned n = list.length() < kMaxList ? list.length() : kMaxList;
    std::memcpy(list_, list.c_str(), n);
    list_[n] = '\0';
}

void TCExcludcedAttrExtDescriptor::getAttrList(char* buffer, int size) const
{
    if (buffer == nullptr || size <= 0) {
        return;
    }
    // The copy is bounded by both the caller's buffer and list_, with one byte kept for the
    // terminator. With size 4, the list "CN,O" comes back as "CN,".
    const size_t room = static_cast<size_t>(size < static_cast<int>(sizeof list_) ? size : sizeof list_);
    const size_t n = std::strlen(list_) < room - 1 ? std::strlen(list_) : room - 1;
    std::memcpy(buffer, list_, n);
    buffer[n] = '\0';
}

// ---- excluded-attribute list ---------------------------------------------------------------

TCString& getHiddenAttrsHTMLView(TKvoDBDescriptor* record, TCString& out)
{
    // Whatever out held is replaced. A null record still gives a complete table, just without
    // rows.
    out = "<table cellspacing=0 cellpadding=5 width = 95%>";
    if (record != nullptr) {
        for (const TKvoAttrDescriptor* d = kvo::keys::attrTable(); d->name != nullptr; ++d) {
            // UsedFields holds one bit for each attribute present, so only attributes the record
            // carries get a row.
            if ((d->flag & record->UsedFields) == 0) {
                continue;
            }
            const TCString caption = d->caption != nullptr ? TCString(d->caption) : OBJ_sn2ln(d->name);
            // The lock password gates revocation by its owner: a view shows that it is set, never
            // what it is.
            const TCString value = d->flag == kvoFieldBit(kvoFldLockPassword) ? TCString("********")
                                                                              : record->getStrValue(d->flag);
            // The percent signs are doubled because this text is a format; the opening tag above
            // is assigned as plain text and keeps a single one.
            out.cat_printf("<tr><td width = 25%%><b>%s:</b></td><td><font color=navy>%s</font></td></tr>",
                           caption.c_str(), value.c_str());
        }
    }
    out += "</table>";
    return out;
}

TCExcludedAttrList::TCExcludedAttrList() : TTCSortedStringList<TCExcludcedAttrExtDescriptor>(true) {}

TCExcludedAttrList::~TCExcludedAttrList() = default;

// Turns each child with a non-empty "val" into a descriptor named after the child, and gathers in
// mask the flags of the listed attributes. A null node means nothing is excluded: the mask is 0
// and the result is true. Descriptors already in the list are not cleared first.
bool TCExcludedAttrList::fromXML(TCXMLNode* node, uint64_t& mask)
{
    mask = 0;
    if (node == nullptr) {
        return true;
    }
    const char* parent = node->owner() != nullptr ? node->owner()->c_str() : "";
    for (int i = 0; i < node->nodesCount(); ++i) {
        TCXMLNode* child = node->at(i);
        TCString val = child->getStringAttr("val", "");
        if (val.isEmpty()) {
            continue;
        }
        auto* d = new TCExcludcedAttrExtDescriptor(child->c_str());
        d->setAttrList(val);
        // The items are read back from the descriptor, so the mask reflects the list as stored,
        // with blanks stripped and its length limited. The copy is made before insert hands d
        // over, and d is not touched after that.
        const TCString list(d->attributes());
        insert(d);
        TCStringList items;
        splitComma(list.c_str(), items);
        for (int k = 0; k < items.count(); ++k) {
            // A prefixed item sets the flag of the bare attribute: "dirName.CN" sets that of CN.
            // An item the table doesn't know adds no bit but stays in the descriptor, where the
            // stripping methods still see it.
            const TKvoAttrDescriptor* a = getAttrDescriptorByName(items.at(k)->c_str());
            if (a != nullptr) {
                csOutDbgText(kDbgMask, "%s. Add excluded attr flag  for %s.%s'", parent, child->c_str(),
                             items.at(k)->c_str());
                mask |= a->flag;
            }
        }
    }
    return true;
}

// Uses only the descriptor named "subject"; its items are taken as short names of name attributes.
// Without that descriptor the name stays as it is.
void TCExcludedAttrList::processSubject(TKvo509Name& name)
{
    if (count() == 0) {
        return;
    }
    const TCExcludcedAttrExtDescriptor* d = find(TCString("subject"));
    if (d == nullptr) {
        return;
    }
    TCStringList items;
    splitComma(d->attributes(), items);
    for (int i = 0; i < items.count(); ++i) {
        const char* sn = items.at(i)->c_str();
        if (*sn == '\0') {
            continue;
        }
        // Every entry goes, here as in a directory name of the alternative name: one left in
        // place would still bring an excluded value into the certificate.
        kvo_names::deleteEntriesByNid(name.get(false), Kvo_OBJ_sn2nid(sn));
        csOutDbgText(kDbgMask, "Remove Subject attr '%s'", sn);
    }
}

// Looks up a descriptor by each extension's short name and lets processExt edit or remove the
// extension. An extension without a short name is passed over.
void TCExcludedAttrList::processExtList(TX509v3ExtList& exts)
{
    if (count() == 0) {
        return;
    }
    int i = 0;
    while (i < exts.getCount()) {
        x509v3ext* ext = exts.at(i);
        const TCString sn = ext->sn();
        TCExcludcedAttrExtDescriptor* d = sn.isEmpty() ? nullptr : find(sn);
        if (d != nullptr) {
            processExt(ext, d, exts);
        }
        // A removed extension's place is taken by the next one, which is visited next.
        if (i < exts.getCount() && exts.at(i) == ext) {
            // The bounds check comes first because removing the last extension leaves i equal to
            // the count. After a removal ext may no longer be valid, so it is only compared as a
            // pointer here and not read.
            ++i;
        }
    }
}

// Only the two extension kinds below can be edited. Any other returns false and stays untouched,
// even if the profile has a descriptor for it.
bool TCExcludedAttrList::processExt(x509v3ext* ext, TCExcludcedAttrExtDescriptor* d, TX509v3ExtList& exts)
{
    if (ext == nullptr || d == nullptr) {
        return false;
    }
    switch (ext->nid()) {
    case kNidSubjectAltName:
        return processSbjAltNameExt(ext, d, exts);
    case kNidSubjectDirectoryAttributes:
        return processSbjDirAttrExt(ext, d, exts);
    default:
        return false;
    }
}

// Decodes the names, takes out the excluded ones and encodes the rest into a new extension. True
// also covers the case where nothing had to change; false means the data could not be decoded or
// encoded, and ext is then as it was.
bool TCExcludedAttrList::processSbjAltNameExt(x509v3ext* ext, TCExcludcedAttrExtDescriptor* d,
                                              TX509v3ExtList& exts)
{
    int len = 0;
    X509_EXTENSION* x = ext->get(false);
    const ASN1_OCTET_STRING* v = x != nullptr ? X509_EXTENSION_get_data(x) : nullptr;
    const unsigned char* p = v != nullptr ? ASN1_STRING_get0_data(v) : nullptr;
    len = v != nullptr ? ASN1_STRING_length(v) : 0;
    if (p == nullptr || len <= 0) {
        return false;
    }
    const unsigned char* end = p + len;
    kvo::ossl::GeneralNamesPtr names(d2i_GENERAL_NAMES(nullptr, &p, len));
    // d2i moves p past what it has read, so p short of end means extra bytes after the sequence,
    // and the extension is refused.
    if (!names || p != end) {
        return false;
    }
    bool changed = false;
    // The index has no step in the loop header: after a deletion the next name moves into place i,
    // and only names that are kept advance it.
    for (int i = 0; i < sk_GENERAL_NAME_num(names.get());) {
        GENERAL_NAME* gn = sk_GENERAL_NAME_value(names.get(), i);
        const char* type = generalNameType(gn->type);
        if (type == nullptr || !contains(d->attributes(), type)) {
            ++i;
            continue;
        }
        // A directory name is thinned out attribute by attribute and goes as a whole only once it
        // is empty. With the list "dirName.CN", a name of CN and O keeps its O, while a name of CN
        // alone is deleted.
        if (gn->type == GEN_DIRNAME) {
            if (processSbjAltDirName(gn, d)) {
                changed = true;
            }
            if (X509_NAME_entry_count(gn->d.directoryName) > 0) {
                ++i;
                continue;
            }
            csOutDbgText(kDbgMask, "Delete empty SAN attr 'directoryName'");
        } else {
            csOutDbgText(kDbgMask, "Delete SAN attr '%s'", type);
        }
        // The stack call only unlinks the element and returns it, so it must be freed separately.
        GENERAL_NAME_free(sk_GENERAL_NAME_delete(names.get(), i));
        changed = true;
    }
    // With nothing removed the extension is not encoded again and keeps its original bytes.
    if (!changed) {
        return true;
    }
    // The standard requires at least one name in this sequence, so an emptied extension is removed
    // rather than written empty. ext must not be used after dropExt.
    if (sk_GENERAL_NAME_num(names.get()) == 0) {
        dropExt(exts, ext);
        return true;
    }
    unsigned char* der = nullptr;
    const int n = i2d_GENERAL_NAMES(names.get(), &der);
    X509_EXTENSION* made = n > 0 ? newExt(kNidSubjectAltName, der, n) : nullptr;
    OPENSSL_free(der);
    if (made == nullptr) {
        return false;
    }
    ext->setX509_Ext(made);
    return true;
}

// Returns true only if entries were really removed, which tells the caller that the extension has
// to be encoded again.
bool TCExcludedAttrList::processSbjAltDirName(GENERAL_NAME* gn, TCExcludcedAttrExtDescriptor* d)
{
    if (gn == nullptr || d == nullptr || gn->type != GEN_DIRNAME || gn->d.directoryName == nullptr) {
        return false;
    }
    X509_NAME* name = gn->d.directoryName;
    const int before = X509_NAME_entry_count(name);
    TCStringList items;
    splitComma(d->attributes(), items);
    static const char kPrefix[] = "dirName.";
    for (int i = 0; i < items.count(); ++i) {
        const char* item = items.at(i)->c_str();
        const char* at = std::strstr(item, kPrefix);
        if (at == nullptr) {
            continue;
        }
        // Skips the eight characters of the prefix, so "dirName.CN" is looked up as "CN". An item
        // that resolves to no known attribute is skipped.
        const int nid = Kvo_OBJ_txt2nid(at + sizeof kPrefix - 1);
        if (nid == 0) {
            continue;
        }
        // Every entry of the attribute, as from the subject: a second CN left in a directory
        // name would still reach the certificate.
        const bool removed = kvo_names::deleteEntriesByNid(name, nid) > 0;
        csOutDbgText(kDbgMask, removed ? "Remove SAN enry '%s'" : "SAN enry '%s' not found", item);
    }
    return X509_NAME_entry_count(name) != before;
}

// Follows the same course as processSbjAltNameExt, with the same meaning of the result, but over
// directory attributes. A matching attribute goes with all its values; there is no thinning within
// one.
bool TCExcludedAttrList::processSbjDirAttrExt(x509v3ext* ext, TCExcludcedAttrExtDescriptor* d,
                                              TX509v3ExtList& exts)
{
    X509_EXTENSION* x = ext->get(false);
    const ASN1_OCTET_STRING* v = x != nullptr ? X509_EXTENSION_get_data(x) : nullptr;
    const unsigned char* p = v != nullptr ? ASN1_STRING_get0_data(v) : nullptr;
    const int len = v != nullptr ? ASN1_STRING_length(v) : 0;
    if (p == nullptr || len <= 0) {
        return false;
    }
    const unsigned char* end = p + len;
    kvo::ossl::Ptr<SUBJECT_DIRECTORY_ATTRIBUTES, SUBJECT_DIRECTORY_ATTRIBUTES_free> attrs(
        d2i_SUBJECT_DIRECTORY_ATTRIBUTES(nullptr, &p, len));
    if (!attrs || p != end) {
        return false;
    }
    bool removed = false;
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(attrs.get());) {
        X509_ATTRIBUTE* a = sk_X509_ATTRIBUTE_value(attrs.get(), i);
        const int nid = Kvo_OBJ_obj2nid(X509_ATTRIBUTE_get0_object(a));
        // An attribute whose type has no registered identifier has no short name to compare with
        // the list, and so it stays.
        const char* sn = nid != 0 ? Kvo_OBJ_nid2sn(nid) : nullptr;
        if (sn == nullptr || !contains(d->attributes(), sn)) {
            ++i;
            continue;
        }
        csOutDbgText(kDbgMask, "Delete empty SDA attr '%s'", sn);
        // Unlinked, then freed; the index stays put because the next attribute has moved into this
        // place.
        X509_ATTRIBUTE_free(sk_X509_ATTRIBUTE_delete(attrs.get(), i));
        removed = true;
    }
    if (!removed) {
        return true;
    }
    // As with the alternative names, no empty sequence is written: the whole extension goes, and
    // ext is gone with it.
    if (sk_X509_ATTRIBUTE_num(attrs.get()) == 0) {
        dropExt(exts, ext);
        return true;
    }
    unsigned char* der = nullptr;
    const int n = i2d_SUBJECT_DIRECTORY_ATTRIBUTES(attrs.get(), &der);
    X509_EXTENSION* made = n > 0 ? newExt(kNidSubjectDirectoryAttributes, der, n) : nullptr;
    OPENSSL_free(der);
    if (made == nullptr) {
        return false;
    }
    ext->setX509_Ext(made);
    return true;
}
