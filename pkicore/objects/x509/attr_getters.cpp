// Named attribute getters of PKI objects: the process-wide registry of getter functions, the
// values of single and composed attribute names, and the directory time form.
#include <pkicore/objects/object_routines.h>

#include <baselib/TCSortedStringList.h>
#include <pkicore/objects/asn1/TCASN1Time.h>
#include <pkicore/objects/x509/TKvo509Base.h>

#include "routines_impl.h"

namespace {

// Filled at start-up and by clients before getters are used from several threads: no lock.
TCSortedStringList& getters()
{
    static TCSortedStringList list(22, 4, false);
    return list;
}

// Zero leaves directory times as they are stored; any other value makes adTimeText change them.
// The setting is shared by the whole process.
unsigned g_adTimeMode = 0;

TCString subjectEntry(const TKvo509Base* obj, const TCString& sn)
{
    const TKvo509Name* subject = obj->getSubject();
    return subject != nullptr ? subject->entryBySn(sn) : TCString();
}

} // namespace

// Null gives an empty text. With the mode on, a text ending in 5900Z comes out ending in 5900.0Z;
// one without a final Z is returned unchanged.
TCString kvo_objects::adTimeText(const ASN1_STRING* v)
{
    if (v == nullptr) {
        return TCString();
    }
    TCString text;
    text.setString(reinterpret_cast<const char*>(ASN1_STRING_get0_data(v)),
                   static_cast<unsigned>(ASN1_STRING_length(v)));
    if (g_adTimeMode != 0 && text.last() == 'Z') {
        text.cutLast();
        text += ".0Z";
    }
    return text;
}

void addXAttrGetter(const char* name, XAttrGetter fn)
{
    if (name == nullptr) {
        return;
    }
    TCSortedStringList& list = getters();
    TCString* item = list.find(TCString(name), true);
    // A name already present keeps its item and only has the function replaced, so a later
    // registration wins over a built-in getter.
    if (item == nullptr) {
        item = list.add(name);
    }
    if (item != nullptr) {
        item->assignObject(reinterpret_cast<void*>(fn));
    }
}

XAttrGetter findXGetter(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    const TCString* item = getters().find(TCString(name), true);
    return item != nullptr ? reinterpret_cast<XAttrGetter>(item->objectPtr()) : nullptr;
}

void initDefXAttrGetters()
{
    // Getters registered earlier are dropped, those of clients too, so clients have to add theirs
    // after this call. A row with a null function still adds its name, and findXGetter returns
    // null for it.
    getters().freeAll();
    for (const kvo_objects::XAttrGetterRow* row = kvo_objects::kDefaultXAttrGetters; row->name != nullptr;
         ++row) {
        addXAttrGetter(row->name, row->fn);
    }
}

TCString getX509Par(const TCString& name, const TKvo509Base* obj)
{
    if (obj == nullptr) {
        return TCString();
    }
    const int dot = name.str_chr('.');
    // A dot in first place marks no prefix. In subj.CN the dot is at 4, giving prefix subj and
    // rest CN; a name with another prefix is looked up whole.
    if (dot > 0) {
        const TCString prefix = name.subString(0, static_cast<unsigned>(dot));
        const TCString rest = name.subString(static_cast<unsigned>(dot) + 1, name.length());
        if (rest.isEmpty()) {
            return TCString();
        }
        if (prefix.compareIC("subj") == 0) {
            return subjectEntry(obj, rest);
        }
        if (prefix.compareIC("iss") == 0) {
            return obj->getIssuer().entryBySn(rest);
        }
    }
    if (const XAttrGetter fn = findXGetter(name.c_str())) {
        TCString value;
        // The getter's result is not looked at: once a getter exists its value is final, even when
        // empty, and the subject entry is not tried.
        fn(name.c_str(), value, obj);
        return value;
    }
    return subjectEntry(obj, name);
}

TCString getX509Arg(const TCString& request, const TKvo509Base* obj)
{
    if (request.str_chr('+') < 0) {
        return getX509Par(request, obj);
    }
    const TCStringList parts(request, '+');
    TCString value;
    for (int i = 0; i < parts.count(); ++i) {
        TCString part(*parts.at(i));
        part.trim();
        // Values are joined with nothing between them, and a part without a value adds nothing.
        value += getX509Par(part, obj);
    }
    return value;
}

TCString timeToADFormat(const TCASN1Time& t)
{
    return kvo_objects::adTimeText(t.value());
}

void setADTimeMode(unsigned mode)
{
    g_adTimeMode = mode;
}
