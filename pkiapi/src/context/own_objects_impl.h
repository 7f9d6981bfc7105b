// A context's own PKI objects by kind, and PKI objects read from a client's DER, as the client
// functions on objects and rights use them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <pkiapi/export.h>
#include <pkiapi/kvo_status.h>

class TCASN1Base;
class TKvo509Base;
class TKvo509Csp;

namespace kvo::pkiapi {

/// One own object: its DER and the object (the container's own, or one read from the DER).
struct OwnObject
{
    std::vector<std::uint8_t> der;
    TKvo509Base* obj = nullptr;
    std::unique_ptr<TKvo509Base> owned; ///< holds obj when it was read here
};

/// The own object of kind (1 to 10) of the context: 0; 0xC0800019 when the context has none (a
/// signed-request kind of a PKCS#10 request included); 0xC080000F for another kind.
PKIAPI_TEST_API KvoStatus ownObject(TKvo509Csp& csp, int kind, OwnObject& out);

/// An object of objectClass read from size bytes of DER into out: 0; 0xC0800011 for a class no
/// object is read as; 0xC080000D when the bytes are no such object.
PKIAPI_TEST_API KvoStatus objectFromDer(const void* der, std::uint32_t size, int objectClass,
                                        std::unique_ptr<TKvo509Base>& out);

/// The object's DER; empty when it cannot be encoded.
std::vector<std::uint8_t> objectDer(TCASN1Base& obj);

} // namespace kvo::pkiapi
