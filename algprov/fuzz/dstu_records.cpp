// Fuzz target: DSTU 4145 records from arbitrary bytes: parameter records, public keys and peer keys
// in both point forms, signature records against a hash, and hexadecimal texts of numbers.
#include <algprov/csp_status.h>
#include <algprov/dstu4145.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Hands out the input in record-sized pieces; past its end the pieces are zero.
struct Reader
{
    const uint8_t* p;
    std::size_t left;

    void fill(void* out, std::size_t n)
    {
        std::memset(out, 0, n);
        const std::size_t take = n < left ? n : left;
        if (take != 0) {
            std::memcpy(out, p, take);
        }
        p += take;
        left -= take;
    }
};

void signatureSide(const __Kvo_CDSTUDomainParams& params, Reader& r)
{
    CSPHandle h = 0;
    if (DSTUCreateCtx(&h, nullptr) != CSP_OK) {
        return;
    }
    __Kvo_CDSTUPoint q;
    __Kvo_CDSTUBigNum hash, sig;
    r.fill(&q, sizeof q);
    r.fill(&hash, sizeof hash);
    r.fill(&sig, sizeof sig);
    if (DSTUSetParams(h, &params, 0) == CSP_OK && DSTUSetPublicKey(h, &q, 0) == CSP_OK) {
        DSTUVerifyHashSign(h, &hash, &sig);
        // A key that was taken reads back in full form and is taken again.
        __Kvo_CDSTUPoint back;
        if (DSTUGetPublicKey(h, &back, 0) != CSP_OK || DSTUSetPublicKey(h, &back, 0) != CSP_OK) {
            std::abort();
        }
    }
    DSTUDestroyCtx(h);
}

void agreementSide(const __Kvo_CDSTUDomainParams& params, Reader& r, bool check)
{
    CSPHandle h = 0;
    if (DSTUDHCreateCtx(&h, nullptr) != CSP_OK) {
        return;
    }
    __Kvo_CDSTUPoint peer;
    r.fill(&peer, sizeof peer);
    __Kvo_CDSTUBigNum d;
    std::memset(&d, 0, sizeof d);
    d.length = 3;
    d.value[0] = 0x01;
    d.value[1] = 0x23;
    d.value[2] = 0x45;
    if (DSTUDHSetParams(h, &params, 0) == CSP_OK && DSTUDHGenerateKeysDebug(h, &d) == CSP_OK) {
        uint8_t key[32];
        DSTUDHGetSharedKey(h, &peer, check ? 1 : 0, key);
    }
    DSTUDHDestroyCtx(h);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 4096) {
        return 0;
    }
    {
        // The input after the first byte as a text, up to its first NUL.
        const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        __Kvo_CDSTUBigNum num;
        if (DSTUTextToBigNum(text.c_str(), &num) == CSP_OK && num.length == 0) {
            std::abort();
        }
    }
    // First byte: a standard curve (1 to 10) or parameters read from the input (0); which context.
    const uint8_t sel = data[0];
    Reader r{data + 1, size - 1};
    __Kvo_CDSTUDomainParams params;
    const unsigned curve = sel % 11u;
    if (curve == 0) {
        r.fill(&params, sizeof params);
    } else if (DSTUGetStdCurve(curve, &params) != CSP_OK) {
        return 0;
    }
    if ((sel & 0x80) == 0) {
        signatureSide(params, r);
    } else {
        agreementSide(params, r, (sel & 0x40) != 0);
    }
    return 0;
}
