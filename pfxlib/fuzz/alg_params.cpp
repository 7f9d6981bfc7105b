// Fuzz target: arbitrary bytes read as DER, then as DSTU 4145 parameters in both byte orders, as
// key-agreement parameters, as an algorithm identifier and as PBES2 and PBKDF2 parameters. What a
// reader accepts must write back as DER that the same reader takes again and writes with the same
// bytes; refusals must be the library's exceptions, with nothing leaked.
#include <pfxlib/CTvByteArrayStreams.h>
#include <pfxlib/CTvException.h>
#include <pfxlib/asn1/CTvDER.h>
#include <pfxlib/asn1/CTvDSTU4145Params.h>
#include <pfxlib/asn1/CTvPBES2AlgorithmIdentifier.h>
#include <pfxlib/crypto/CTvPBES2Parameters.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using namespace tev;
using namespace tev::asn1;

using Reader = std::function<std::shared_ptr<CASN1Object>(const CASN1Object*)>;

std::unique_ptr<CASN1Object> parse(const CTvByteArray& b)
{
    try {
        CTvByteArrayInputStream in(b);
        return std::unique_ptr<CASN1Object>(readDERObject(in));
    } catch (CTvException* e) {
        delete e;
        return nullptr;
    }
}

std::shared_ptr<CASN1Object> tryRead(const Reader& read, const CASN1Object* obj)
{
    try {
        return read(obj);
    } catch (CTvException* e) {
        delete e;
        return nullptr;
    }
}

bool sameBytes(const CTvByteArray& a, const CTvByteArray& b)
{
    return a.length() == b.length() && std::memcmp(a.data(), b.data(), a.length()) == 0;
}

// Runs a decryption only where the derivation is cheap: the counts a file may hold are bounded, but
// a fuzzer should not spend its time there.
void touch(const CASN1Object& value)
{
    const auto* pbes2 = dynamic_cast<const CTvPBES2AlgorithmIdentifier*>(&value);
    if (pbes2 != nullptr && pbes2->typedParameters()->keyDerivation()->iterationCount() <= 2) {
        const std::uint8_t data[13] = {1, 2, 3};
        try {
            (void)pbes2->decrypt(CTvByteArray(data, sizeof data), CTvByteArray(data, 4));
        } catch (CTvException* e) {
            delete e;
        }
    }
    if (const auto* id = dynamic_cast<const CTvAlgorithmIdentifier*>(&value)) {
        (void)id->hashCode();
        (void)id->algorithmOID().toText();
    }
    if (const auto* p = dynamic_cast<const CTvDSTU4145Params*>(&value)) {
        (void)p->curve()->getCurveId();
    }
}

void roundTrip(const Reader& read, const CASN1Object* input)
{
    const std::shared_ptr<CASN1Object> first = tryRead(read, input);
    if (!first) {
        return;
    }
    touch(*first);
    const CTvByteArray der = encodeDER(*first);
    const std::unique_ptr<CASN1Object> reparsed = parse(der);
    if (!reparsed) {
        std::abort();
    }
    // A value read again from what it wrote writes the same bytes. It need not equal the first
    // value: a GOST 28147 S-block read as NULL is written as the default table and read back as
    // that table, which compares unequal to the default S-block.
    const std::shared_ptr<CASN1Object> second = tryRead(read, reparsed.get());
    const std::shared_ptr<CASN1Object> third = tryRead(read, reparsed.get());
    if (!second || !third || !second->equals(third.get())) {
        std::abort();
    }
    if (!sameBytes(encodeDER(*second), der)) {
        std::abort();
    }
    const std::unique_ptr<CASN1Object> copy(first->clone());
    if (!copy->equals(first.get())) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0x10000) {
        return 0;
    }
    const std::unique_ptr<CASN1Object> input = parse(CTvByteArray(data, static_cast<std::uint32_t>(size)));
    if (!input) {
        return 0;
    }
    roundTrip([](const CASN1Object* o) { return CTvDSTU4145Params::getInstanceSPtr(o, false); }, input.get());
    roundTrip([](const CASN1Object* o) { return CTvDSTU4145Params::getInstanceSPtr(o, true); }, input.get());
    roundTrip([](const CASN1Object* o) { return CTvDSTUDHParams::getInstanceSPtr(o); }, input.get());
    roundTrip([](const CASN1Object* o) { return TvAlgorithmIdentifierFactory(o).shared(); }, input.get());
    roundTrip([](const CASN1Object* o) { return CTvPBES2ParameterSpec::getInstanceSPtr(o); }, input.get());
    roundTrip([](const CASN1Object* o) { return crypto::CTvPBKDF2ParameterSpec::getInstanceSPtr(o); },
              input.get());
    return 0;
}
