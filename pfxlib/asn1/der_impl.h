// Helpers shared inside the DER object model: refusals with formatted texts and the parts of
// the readers that both reading paths use.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/CTvException.h>
#include <pfxlib/asn1/CASN1Object.h>

#include <cstdint>
#include <string>

namespace tev::asn1 {

/// A CASN1Exception with a printf-formatted message (the caller throws it).
CASN1Exception* asn1Error(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The object of a primitive universal tag from its content, or null when the tag has no class of
/// its own. bitStringMinimum is the shortest BIT STRING content the caller accepts.
CASN1Object* buildPrimitive(std::uint8_t tag, const CTvByteArray& content, std::uint32_t bitStringMinimum);

/// The readers' refusal of nesting deeper than kMaxDERDepth.
[[noreturn]] void throwTooDeep();

/// One reading of a structure that may hold itself through encapsulated DER, under way on this
/// thread: depth counts such readings of one kind (the caller's thread_local counter), and one more
/// than limit deep is refused with "<what> больше <limit>." before anything is read.
class NestedReading
{
public:
    NestedReading(unsigned& depth, unsigned limit, const char* what);
    NestedReading(const NestedReading&) = delete;
    NestedReading& operator=(const NestedReading&) = delete;
    ~NestedReading() { --depth_; }

private:
    unsigned& depth_;
};

/// SEQUENCE { oid, parameters } when parameters are given, else SEQUENCE { oid, NULL } when the
/// null flag is set, else SEQUENCE { oid }.
void encodeAlgorithmIdentifier(ITvOutputStream& out, const class CTvDERObjectIdentifier& oid,
                               const CASN1Object* parameters, bool nullFlag);

/// The object's class name without namespaces; "** неизвестный тип объекта **" for null.
std::string classNameOf(const CTvObject* object);

/// Whether the identifier is a PBES2 one whose key derivation and cipher this library runs, so that
/// a decryption under it that gives junk points at the password rather than at the algorithm.
bool pbes2CanDecipher(const CASN1Object* identifier) noexcept;

/// The bytes of an OCTET STRING or a byte array, else null.
const CTvByteArray* octetsOf(const CTvObject* object);

} // namespace tev::asn1
