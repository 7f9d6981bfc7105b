// PKCS#12 SafeContents: reading from a SEQUENCE or from the DER held in bytes, with a bound on how
// deep safe contents may sit inside one another; a bag holding no key whose value does not read is
// kept as read.
#include <pfxlib/asn1/CTvPKCS12SafeContents.h>

#include "der_impl.h"
#include "x509_impl.h"

#include <pfxlib/asn1/CTvDERInputStream.h>
#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/CTvDERTaggedObject.h>
#include <pfxlib/asn1/CTvPKCS12SafeBag.h>
#include <pfxlib/asn1/pfx_oids.h>
#include <pfxlib/tev_trace.h>
#include <pfxlib/x509/CTvX509Attribute.h>

namespace tev::asn1 {

namespace {

// How many safe-contents readings are under way on this thread.
thread_local unsigned t_nesting = 0;

} // namespace

CASN1Object* CTvPKCS12SafeContents::clone() const
{
    return new CTvPKCS12SafeContents(*this);
}

bool CTvPKCS12SafeContents::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvPKCS12SafeContents*>(other);
    return o != nullptr && listsEqual(bags_, o->bags_);
}

void CTvPKCS12SafeContents::encode(ITvOutputStream& out) const
{
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) { encodeAll(body, bags_); });
}

namespace {

/// Whether a bag of the kind may hold a private key: a key bag, a shrouded key bag, or safe
/// contents, whose bags may be keys.
bool mayHoldKey(const CTvDERObjectIdentifier& id)
{
    return id.equals(&keyBag) || id.equals(&pkcs8ShroudedKeyBag) || id.equals(&safeContentsBag);
}

/// One bag of a safe contents. A bag whose value does not read (a certificate, CRL or secret in a
/// form this library does not take, a CRL under another type than the one the system writes) is
/// kept as a bag of its own with its value as read, so the rest of the file still opens and a save
/// writes it back: the factory's refusal goes to the trace. Bags that may hold a key are never kept
/// so: the container would open without the key, as if the file had none. A bag whose own
/// structure (identifier, [0] value, attribute SET) does not read is refused as well.
TvPKCS12SafeBagPtr readBag(const CASN1Object* element)
{
    try {
        return SafeBagFactory(element);
    } catch (CTvException* e) {
        const auto* seq = dynamic_cast<const CTvDERSequence*>(element);
        if (seq == nullptr || seq->count() < 2 || seq->count() > 3) {
            throw;
        }
        const auto* id = dynamic_cast<const CTvDERObjectIdentifier*>(seq->elementAt(0));
        const auto* tagged = dynamic_cast<const CTvDERTaggedObject*>(seq->elementAt(1));
        const auto* set = seq->count() == 3 ? dynamic_cast<const CTvDERSet*>(seq->elementAt(2)) : nullptr;
        if (id == nullptr || mayHoldKey(*id) || tagged == nullptr || tagged->tagNumber() != 0 ||
            tagged->getObject() == nullptr || (seq->count() == 3 && set == nullptr)) {
            throw;
        }
        const TvExceptionHolder held(e);
        tevTrace("PKCS12SafeContents: значение мешка %s не прочитано, мешок сохранен как есть: %s",
                 id->toText().c_str(), e != nullptr ? e->fullText().c_str() : "");
        const TvX509AttributeSetPtr attributes =
            set != nullptr ? std::make_shared<CTvX509AttributeSet>(*set) : nullptr;
        return std::make_shared<CTvPKCS12SafeBagGeneric>(*id, TvASN1ObjectPtr(tagged->getObject()->clone()),
                                                         attributes);
    }
}

} // namespace

TvPKCS12SafeContentsPtr decodeSafeContents(const CTvObject* object)
{
    if (const auto* contents = dynamic_cast<const CTvPKCS12SafeContents*>(object)) {
        return cloneAs(*contents);
    }
    const NestedReading scope(t_nesting, CTvPKCS12SafeContents::kMaxNesting,
                              "PKCS12SafeContents: глубина вложенности SafeContents");
    if (const auto* seq = dynamic_cast<const CTvDERSequence*>(object)) {
        auto result = std::make_shared<CTvPKCS12SafeContents>();
        for (std::uint32_t i = 0; i < seq->count(); ++i) {
            result->add(readBag(seq->elementAt(i)));
        }
        return result;
    }
    if (const CTvByteArray* bytes = octetsOf(object)) {
        const TvASN1ObjectPtr decoded = decodeDER(*bytes);
        return decodeSafeContents(decoded.get());
    }
    throw factoryError(object, "PKCS12SafeContents");
}

} // namespace tev::asn1
