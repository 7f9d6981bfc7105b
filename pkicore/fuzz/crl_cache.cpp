// Fuzz target: arbitrary bytes read as the CRL cache buffer's stream form (class, DER length, DER,
// CRL number; a length that passes the input is refused) or, failing that, as a bare DER CRL; what
// decodes is cached, written back in the stream form, and mapped serial by serial.
#include <algbridge/algbridge.h>
#include <baselib/TCMemoryIOStream.h>
#include <baselib/byte_order.h>
#include <openssl/x509.h>
#include <pkicore/objects/crl/TKvoCRLCacheBLOB.h>
#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/crl/TKvoCrlMap.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_streams.h"

using kvo_fuzz::require;

namespace {

constexpr std::size_t kHead = 6;
constexpr std::size_t kTail = 4;

// The DER inside a stream form, or the whole input when it is not one.
std::vector<unsigned char> derOf(const uint8_t* data, std::size_t size)
{
    if (size >= kHead + kTail && kvo::bytes::loadLe16(data) == TKvoCRLCacheBLOB::kStreamClass) {
        const std::uint32_t n = kvo::bytes::loadLe32(data + 2);
        if (n <= size - kHead - kTail) {
            return std::vector<unsigned char>(data + kHead, data + kHead + n);
        }
    }
    return std::vector<unsigned char>(data, data + size);
}

void cacheAndWrite(TKvoCrl& crl)
{
    TKvoCRLCacheBLOB blob;
    if (blob.cacheCRL(&crl) != 0) {
        require(crl.blobRef() == nullptr);
        return;
    }
    require(crl.blobRef() == &blob);
    TCMemoryIOStream out;
    require(blob.saveToStream(out) == 0);
    const auto* p = static_cast<const std::uint8_t*>(out.bufferPtr());
    const std::size_t n = static_cast<std::size_t>(blob.getSize());
    require(out.length() == kHead + n + kTail);
    require(kvo::bytes::loadLe16(p) == TKvoCRLCacheBLOB::kStreamClass);
    require(kvo::bytes::loadLe32(p + 2) == n);
    require(std::memcmp(p + kHead, blob.buffPtr(), n) == 0);
    require(static_cast<int>(kvo::bytes::loadLe32(p + kHead + n)) == blob.crlNumber());
    crl.setBlobRef(nullptr);
}

// Every entry's serial must be found in the map built from the CRL.
void mapEntries(TKvoCrl& crl)
{
    TKvoCrlMap map;
    require(map.assign(crl) == 0);
    const int total = crl.totalRev();
    require(map.getCount() <= total);
    for (int i = 0; i < total; ++i) {
        X509_REVOKED* rev = crl.at(i);
        require(rev != nullptr);
        require(map.getLastReason(X509_REVOKED_get0_serialNumber(rev)) >= 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Long serials are keyed by a GOST 28147 MAC: the provider must be started.
    Kvo_CSPInitialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) {
        return 0;
    }
    std::vector<unsigned char> der = derOf(data, size);
    if (der.empty()) {
        return 0;
    }
    TKvoCrl crl;
    if (crl.d2i(der.data(), static_cast<int>(der.size())) == nullptr) {
        return 0;
    }
    cacheAndWrite(crl);
    mapEntries(crl);
    return 0;
}
