// PKCS#12 SafeContents: reading from a SEQUENCE or from the DER held in bytes, with a bound on how
// deep safe contents may sit inside one another.
#include <pfxlib/asn1/CTvPKCS12SafeContents.h>

#include "der_impl.h"
#include "x509_impl.h"

#include <pfxlib/asn1/CTvDERInputStream.h>
#include <pfxlib/asn1/CTvDERSequence.h>

namespace tev::asn1 {

namespace {

// How many safe-contents readings are under way on this thread.
thread_local unsigned t_nesting = 0;

class NestingScope
{
public:
    NestingScope()
    {
        if (t_nesting >= CTvPKCS12SafeContents::kMaxNesting) {
            throw asn1Error("PKCS12SafeContents: глубина вложенности SafeContents больше %u.",
                            CTvPKCS12SafeContents::kMaxNesting);
        }
        ++t_nesting;
    }
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;
    ~NestingScope() { --t_nesting; }
};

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

TvPKCS12SafeContentsPtr decodeSafeContents(const CTvObject* object)
{
    if (const auto* contents = dynamic_cast<const CTvPKCS12SafeContents*>(object)) {
        return cloneAs(*contents);
    }
    const NestingScope scope;
    if (const auto* seq = dynamic_cast<const CTvDERSequence*>(object)) {
        auto result = std::make_shared<CTvPKCS12SafeContents>();
        for (std::uint32_t i = 0; i < seq->count(); ++i) {
            result->add(SafeBagFactory(seq->elementAt(i)));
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
