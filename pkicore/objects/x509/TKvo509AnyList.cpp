// The mixed list of PKI objects: replacement on insert and the look-ups by identity.
#include <pkicore/objects/x509/TKvo509AnyList.h>

#include <pkicore/objects/object_classes.h>

TKvo509AnyList::TKvo509AnyList() : TKvo509BaseList(kcnASN1Base) {}

TKvo509AnyList::~TKvo509AnyList() = default;

// The same pointer is looked for first, then an object of the same class with the same non-empty
// getDBIDStr(), which gives way to the new one. A null obj gives -1.
int TKvo509AnyList::insert(void* obj)
{
    if (obj == nullptr) {
        return -1;
    }
    auto* added = static_cast<TKvo509Base*>(obj);
    const int present = indexOf(obj);
    // This return must come before the scan below, which would otherwise match the object with
    // itself and drop it.
    if (present >= 0) {
        return present;
    }
    // Objects without an identifier have nothing to be matched by: both stay.
    const TCString id = added->getDBIDStr();
    if (!id.isEmpty()) {
        for (int i = 0; i < getCount(); ++i) {
            TKvo509Base* old = item(i);
            if (old != nullptr && old->getClass() == added->getClass() && old->getDBIDStr() == id) {
                // The scan ends here, so i is not used again after the list has changed.
                atFree(i);
                break;
            }
        }
    }
    return TKvo509BaseList::insert(obj);
}

TKvo509Base* TKvo509AnyList::findObject(int cls, const TCASN1Integer& serial)
{
    for (int i = 0; i < getCount(); ++i) {
        TKvo509Base* o = item(i);
        if (o != nullptr && o->getClass() == cls && o->getSerial() == serial) {
            return o;
        }
    }
    return nullptr;
}

TKvo509Base* TKvo509AnyList::findObject(int cls, const TCASN1OctetString& keyId)
{
    for (int i = 0; i < getCount(); ++i) {
        TKvo509Base* o = item(i);
        if (o != nullptr && o->getClass() == cls && o->getKeyID() == keyId) {
            return o;
        }
    }
    return nullptr;
}

TKvo509Base* TKvo509AnyList::findObject(int cls, const TCString& dbId)
{
    for (int i = 0; i < getCount(); ++i) {
        TKvo509Base* o = item(i);
        if (o != nullptr && o->getClass() == cls && o->getDBIDStr() == dbId) {
            return o;
        }
    }
    return nullptr;
}

TKvo509Base* TKvo509AnyList::findIssuer(const TCASN1OctetString& keyId)
{
    return findObject(kcnCertificate, keyId);
}

// Matches objects of every class by serial and fills out with copies. The result can be smaller
// than the number of matches: objects whose duplicate() gives null are skipped, and moveFrom()
// merges copies with equal class and identifier.
int TKvo509AnyList::selectBySerilal(const TCASN1Integer& serial, TKvo509AnyList& out)
{
    // The copies are made aside first, so that out may be this very list.
    TKvo509AnyList found;
    for (int i = 0; i < getCount(); ++i) {
        TKvo509Base* o = item(i);
        if (o == nullptr || !(o->getSerial() == serial)) {
            continue;
        }
        if (TKvo509Base* copy = o->duplicate()) {
            found.TKvo509BaseList::insert(copy);
        }
    }
    out.freeAll();
    out.moveFrom(&found);
    return out.getCount();
}

int TKvo509AnyList::selectBySerilalStr(const char* hex, TKvo509AnyList& out)
{
    TCASN1Integer serial;
    // Bad input leaves out untouched, while a valid serial without matches empties it.
    if (hex == nullptr || !serial.fromHex(hex)) {
        return 0;
    }
    return selectBySerilal(serial, out);
}

void TKvo509AnyList::moveFrom(TKvo509BaseList* src)
{
    if (src == nullptr || src == this) {
        return;
    }
    // Taking from the front keeps the order. Moving a list into itself would never end, hence the
    // check above.
    while (src->getCount() > 0) {
        void* obj = src->at(0);
        src->atRemove(0);
        insert(obj);
    }
}
