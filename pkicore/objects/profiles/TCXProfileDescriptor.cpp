// Certificate profiles: fields and defaults, copies, the profile OID in the preset extensions,
// template files, certificate life and the excluded attributes.
#include <pkicore/objects/profiles/TCXProfileDescriptor.h>

#include <openssl/err.h>
#include <openssl/objects.h>

#include <baselib/file_ops.h>
#include <baselib/journal.h>
#include <baselib/path_texts.h>

#include "../../ossl/nids/obj_table_impl.h"
#include "profile_registry_impl.h"

namespace {

constexpr const char* kProfileIdExt = "velmarProfileID";
constexpr const char* kPoliciesExt = "certificatePolicies";
// Ends with a dot because initAdditionalExts() appends the profile number to it: number 7 gives
// "1.3.6.1.4.1.7845.2.1.12.7".
constexpr const char* kProfileOidBase = "1.3.6.1.4.1.7845.2.1.12.";
// The template folder and file; the folder is joined with '/' here (on Windows it was '\').
constexpr const char* kDefTemplate = "nctx/kvo509Template.pft";
// Filled with the folder and the template name: "web" becomes "nctx/web.pft".
constexpr const char* kTemplateFormat = "%s%s.pft";
constexpr const char* kTemplateFolder = "nctx/";
// Flag bit of an editable entry that holds a secret.
constexpr uint32_t kSecretEntry = 0x100;
// Journal code of a profile that cannot be read or registered.
constexpr int kProfileError = static_cast<int>(0xC0D00001u);

// Appends separate copies that the target list owns, so a caller may change them without touching
// the profile. The target is not emptied first; a caller that wants a replacement has to clear it.
void copyTemplates(const TCXExtList& from, TCXExtList& to)
{
    for (int i = 0; i < from.count(); ++i) {
        const TCX509ExtEntry* e = from.at(i);
        if (e != nullptr) {
            to.insert(new TCX509ExtEntry(*e));
        }
    }
}

// The system number of a profile's object. The profile OID finds the object; the profile's name and
// caption are only its labels, and another object (an attribute type, an earlier profile of the
// same caption) may hold them already: the object is then made without them rather than not at
// all. 0 when the text is no identifier the library takes; what the failed parse queued is dropped,
// the caller journals the refusal.
int profileObjectNid(const char* oid, const char* name, const char* caption)
{
    // The mark and ERR_pop_to_mark() belong together: errors queued in between are dropped, those
    // that were there before stay for their own reader.
    ERR_set_mark();
    // The second argument, 1, admits only the dotted numeric form, so a text that happens to be a
    // registered object name is refused.
    ASN1_OBJECT* obj = OBJ_txt2obj(oid, 1);
    const int nid = obj == nullptr
                        ? 0
                        : kvo::ossl::objectOfIdentifier(OBJ_get0_data(obj),
                                                        static_cast<size_t>(OBJ_length(obj)), name, caption);
    // The identifier bytes belong to obj, so it can be freed only after objectOfIdentifier() has
    // used them. Freeing a null object is allowed.
    ASN1_OBJECT_free(obj);
    ERR_pop_to_mark();
    return nid;
}

// The process default certificate life in days, for profiles that name none.
int g_defaultLifeDays = 0;

} // namespace

int kvo::keys::defaultCertLifeDays()
{
    return g_defaultLifeDays;
}

void kvo::keys::setDefaultCertLifeDays(int days)
{
    g_defaultLifeDays = days;
}

TCXProfileDescriptor::TCXProfileDescriptor() = default;

TCXProfileDescriptor::TCXProfileDescriptor(const char* name, const char* capt, const char* g_capt, int id,
                                           const char* subj)
{
    setDescription(name, capt, g_capt, id, subj);
}

TCXProfileDescriptor::TCXProfileDescriptor(const TCXProfileDescriptor& other) : TCString()
{
    copyFrom(other);
}

TCXProfileDescriptor::~TCXProfileDescriptor() = default;

// The name, held in the string base, is left alone. copyFrom() relies on this, as it assigns the
// name before it calls clear().
void TCXProfileDescriptor::clear()
{
    number = 0;
    lifeDays = 0;
    changeWarnDays = 0;
    profileNid = 0;
    flags = 0;
    startLifeDays = 0;
    excludedMask = 0;
    subjectTemplate.clear();
    caption.clear();
    genitiveCaption.clear();
    shortCaption.clear();
    profileOID.clear();
    templateName.clear();
    reqPropsEditors.clear();
    certPropsEditors.clear();
    uniqueFields.clear();
    uidMask.clear();
    editedExts.freeAll();
    presetExts.freeAll();
}

// A null subj keeps the present subject template, whereas null captions become empty. Life,
// warning days, flags and the excluded mask are reset to 0, so they have to be set after this
// call.
void TCXProfileDescriptor::setDescription(const char* name, const char* capt, const char* g_capt, int id,
                                          const char* subj)
{
    if (subj != nullptr) {
        subjectTemplate = subj;
    }
    caption = capt != nullptr ? capt : "";
    genitiveCaption = g_capt != nullptr ? g_capt : "";
    assign(name != nullptr ? name : "");
    number = id;
    lifeDays = 0;
    changeWarnDays = 0;
    flags = 0;
    profileNid = 0;
    excludedMask = 0;
}

void TCXProfileDescriptor::copyFrom(const TCXProfileDescriptor& other)
{
    // Without this test a copy onto itself would lose its data, because clear() frees the lists it
    // is about to read.
    if (&other == this) {
        return;
    }
    assign(other);
    clear();
    number = other.number;
    lifeDays = other.lifeDays;
    changeWarnDays = other.changeWarnDays;
    flags = other.flags;
    subjectTemplate = other.subjectTemplate;
    caption = other.caption;
    genitiveCaption = other.genitiveCaption;
    // copyTemplates() appends, so the two extension lists have to be empty here; clear() has seen
    // to that.
    copyTemplates(other.editedExts, editedExts);
    copyTemplates(other.presetExts, presetExts);
    shortCaption = other.shortCaption;
    profileOID = other.profileOID;
    templateName = other.templateName;
    profileNid = other.profileNid;
    reqPropsEditors = other.reqPropsEditors;
    certPropsEditors = other.certPropsEditors;
    uniqueFields = other.uniqueFields;
    extraEdits.copyEnries(const_cast<TCXEditsList&>(other.extraEdits));
    uidMask = other.uidMask;
    startLifeDays = other.startLifeDays;
}

void TCXProfileDescriptor::initEditedExtLst(TCXMLNode* node)
{
    editedExts.fromXML(node);
}

void TCXProfileDescriptor::initPresetExtLst(TCXMLNode* node)
{
    presetExts.fromXML(node);
}

bool TCXProfileDescriptor::intNameList(TCX509NameList& list)
{
    // With an empty template the caller's list keeps what it has, since fromShortNames() is not
    // called at all.
    if (!subjectTemplate.isEmpty()) {
        list.fromShortNames(subjectTemplate);
    }
    return true;
}

// Adds copies of the preset extensions to whatever the list holds already; intEditExtList() does
// the same with the editable ones.
bool TCXProfileDescriptor::intExtList(TCXExtList& list)
{
    copyTemplates(presetExts, list);
    return true;
}

bool TCXProfileDescriptor::intEditExtList(TCXExtList& list)
{
    copyTemplates(editedExts, list);
    return true;
}

// A null folder is treated as an empty one. The file is not checked for existence.
TCString getDefTemplateFileName(const char* folder)
{
    return makePathName(TCString(folder != nullptr ? folder : ""), TCString(kDefTemplate));
}

TCString TCXProfileDescriptor::getTemplateFileName(const char* folder) const
{
    if (!templateName.isEmpty()) {
        TCString name;
        name.printf(kTemplateFormat, kTemplateFolder, templateName.c_str());
        const TCString path = makePathName(TCString(folder != nullptr ? folder : ""), name);
        // A profile's own template is used only when its file exists; a missing one falls back
        // silently to the default template.
        if (fileExists(path.c_str())) {
            return path;
        }
    }
    return getDefTemplateFileName(folder);
}

// Stores the OID and brings the preset extensions into line with it. The flags must be set
// beforehand, because pfNoAddPIDExt and pfAddCertPolicy decide which extensions are touched.
bool TCXProfileDescriptor::setNewProfileObject(const TCString& oid)
{
    // The object serves only to test the syntax and is freed at once. A text that does not parse
    // leaves the profile unchanged.
    ASN1_OBJECT* obj = OBJ_txt2obj(oid.c_str(), 1);
    if (obj == nullptr) {
        return false;
    }
    ASN1_OBJECT_free(obj);
    profileOID = oid;
    if ((flags & pfNoAddPIDExt) == 0) {
        // An entry that is already there gets the new OID as its value, so the extension is not
        // added a second time.
        TCX509ExtEntry* t = presetExts.findEntry(TCString(kProfileIdExt));
        if (t == nullptr) {
            TCString line;
            line.printf("%s?obj=%s:", kProfileIdExt, oid.c_str());
            if (presetExts.addEntry(line.c_str()) == nullptr) {
                return false;
            }
        } else {
            t->setValue(oid);
        }
    }
    if ((flags & pfAddCertPolicy) != 0) {
        // Has to come after profileOID is assigned, since addProfileIntoPolicy() takes the OID
        // from that field.
        addProfileIntoPolicy();
    }
    return true;
}

void TCXProfileDescriptor::addProfileIntoPolicy()
{
    TCX509ExtEntry* t = presetExts.findEntry(TCString(kPoliciesExt));
    if (t == nullptr) {
        TCString line;
        line.printf("%s?set:%s", kPoliciesExt, profileOID.c_str());
        presetExts.addEntry(line.c_str());
        return;
    }
    // Policies already preset are kept and the profile's OID is put after them: "1.2.3" becomes
    // "1.2.3," followed by the OID.
    TCString value = t->getValue();
    if (value.isEmpty()) {
        value = profileOID;
    } else {
        value.cat_printf(",%s", profileOID.c_str());
    }
    t->setValue(value);
}

// Derives the OID from the profile number and registers it with the name and caption as labels, so
// the number, name, caption and flags must be final by now. False means the profile was refused
// and the refusal journalled.
bool TCXProfileDescriptor::initAdditionalExts()
{
    TCString oid;
    oid.printf("%s%d", kProfileOidBase, number);
    profileOID = oid;
    profileNid = profileObjectNid(oid.c_str(), c_str(), caption.c_str());
    if (profileNid == 0 || !setNewProfileObject(oid)) {
        BX_HLogFmtText(kProfileError,
                       "Профиль \"%s\" отклонен: не удалось создать объект его идентификатора \"%s\"",
                       c_str(), oid.c_str());
        return false;
    }
    return true;
}

// The start life is returned as it stands, even when it is 0. For the ordinary life 0 means "not
// set" and gives way to the process default, which is itself 0 until setDefaultCertLifeDays() is
// called.
int TCXProfileDescriptor::getCertLifeDays(bool start) const
{
    if (start) {
        return startLifeDays;
    }
    return lifeDays != 0 ? lifeDays : kvo::keys::defaultCertLifeDays();
}

void TCXProfileDescriptor::initExcludedAttrDescriptors(TCXMLNode* node)
{
    // Emptying the list first makes a second call replace the descriptors instead of adding to
    // them.
    excludedAttrs.freeAll();
    excludedAttrs.fromXML(node, excludedMask);
}

void TCXProfileDescriptor::excludeExtentionAttributes(TX509v3ExtList& list)
{
    excludedAttrs.processExtList(list);
}

void TCXProfileDescriptor::excludeSubjectAttributes(TKvo509Name& name)
{
    excludedAttrs.processSubject(name);
}

void TCXProfileDescriptor::removeHiddenMissingAttrs(TCStringList* names)
{
    if (names == nullptr) {
        return;
    }
    // Goes from the end because atFree() shifts the later names down; a forward walk would skip
    // the name after each one removed.
    for (int i = names->count() - 1; i >= 0; --i) {
        const TKvoAttrDescriptor* d = getAttrDescriptorByName(names->at(i)->c_str());
        // A name goes only when all bits of its flag are in the mask: flag 0x6 stays under mask
        // 0x2 and goes under 0x6. intExcludedExtList() is looser and accepts one common bit.
        if (d != nullptr && (d->flag & excludedMask) == d->flag) {
            names->atFree(i);
        }
    }
}

// Fills list with copies of the editable entries whose attributes the mask selects, plus the lock
// password on request. Each one is linked to its attribute descriptor through assignObject().
int TCXProfileDescriptor::intExcludedExtList(TCXEditsList& list, bool lockPassword)
{
    int count = 0;
    if (lockPassword) {
        TCXEditsEntry* e = list.newEntry("lockPass|Пароль блокирования сертификата");
        e->setValueType(xvtStr);
        // The secret bit is added to the flags the entry already has, so those set while it was
        // created survive.
        e->setFlags(e->getFlags() | kSecretEntry);
        e->assignObject(const_cast<TKvoAttrDescriptor*>(getAttrDescriptorByIndex(0)));
        list.insert(e);
        count = 1;
    }
    if (excludedMask == 0) {
        return count;
    }
    // Descriptor 0 is the one given to the password entry above, so the walk starts at 1. It ends
    // at the first null descriptor or null name.
    for (int i = 1;; ++i) {
        const TKvoAttrDescriptor* d = getAttrDescriptorByIndex(i);
        if (d == nullptr || d->name == nullptr) {
            break;
        }
        if (d->flag == 0 || (d->flag & excludedMask) == 0) {
            continue;
        }
        TCXEditsEntry* found = editedExts.findByName(d->name, true);
        if (found != nullptr) {
            // addEntry() returns the entry inside list, a new copy or an updated match, so the
            // descriptor is attached there and the entry in editedExts stays as it was.
            TCXEditsEntry* added = list.addEntry(*found);
            if (added != nullptr) {
                added->assignObject(const_cast<TKvoAttrDescriptor*>(d));
            }
        }
        // Counts the selected descriptors, including those for which editedExts has no entry, so
        // the result can be larger than the number of entries added.
        ++count;
    }
    return count;
}
