// Fuzz target: arbitrary bytes through both DER readers of the object model. What a reader accepts
// must write back as DER that the same reader takes again to an equal tree with the same bytes;
// refusals must be the library's exceptions, with nothing leaked.
#include <pfxlib/CTvByteArrayStreams.h>
#include <pfxlib/CTvException.h>
#include <pfxlib/asn1/CTvDER.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace tev;
using namespace tev::asn1;

using Reader = CASN1Object* (*)(const CTvByteArray&);

CASN1Object* fromStream(const CTvByteArray& b)
{
    CTvByteArrayInputStream in(b);
    return readDERObject(in);
}

CASN1Object* fromMemory(const CTvByteArray& b)
{
    CTvByteArrayInputStream in(b);
    CTvDERInputStream der(&in);
    return der.readObject();
}

// Reads; null when the reader refused (the exception is freed).
std::unique_ptr<CASN1Object> tryRead(Reader read, const CTvByteArray& b)
{
    try {
        return std::unique_ptr<CASN1Object>(read(b));
    } catch (CTvException* e) {
        delete e;
        return nullptr;
    }
}

// Touches the read-only operations of every value in the tree.
void visit(const CASN1Object* obj)
{
    if (obj == nullptr) {
        return;
    }
    (void)obj->className();
    if (const auto* oid = dynamic_cast<const CTvDERObjectIdentifier*>(obj)) {
        (void)oid->toText();
        (void)oid->hashCode();
    } else if (const auto* s = dynamic_cast<const CTvDERString*>(obj)) {
        (void)s->getText();
    } else if (const auto* i = dynamic_cast<const CTvDERInteger*>(obj)) {
        (void)i->sign();
    } else if (const auto* os = dynamic_cast<const CTvDEROctetString*>(obj)) {
        try {
            (void)CTvDERSequence::getInstance(os);
        } catch (CTvException* e) {
            delete e;
        }
    } else if (const auto* vec = dynamic_cast<const CTvDEREncodableVector*>(obj)) {
        for (std::uint32_t k = 0; k < vec->count(); ++k) {
            visit(vec->elementAt(k));
        }
    } else if (const auto* tagged = dynamic_cast<const CTvDERTaggedObject*>(obj)) {
        visit(tagged->getObject());
    }
}

void roundTrip(Reader read, const CTvByteArray& input)
{
    const std::unique_ptr<CASN1Object> first = tryRead(read, input);
    if (!first) {
        return;
    }
    visit(first.get());
    const CTvByteArray der = encodeDER(*first);
    const std::unique_ptr<CASN1Object> second = tryRead(read, der);
    if (!second || !second->equals(first.get())) {
        std::abort();
    }
    const CTvByteArray again = encodeDER(*second);
    if (again.length() != der.length() || std::memcmp(again.data(), der.data(), der.length()) != 0) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0x100000) {
        return 0;
    }
    const CTvByteArray input(data, static_cast<std::uint32_t>(size));
    roundTrip(fromStream, input);
    roundTrip(fromMemory, input);
    return 0;
}
