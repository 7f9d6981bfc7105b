// Fuzz target: bytes read as a crypto-parameter template and as a template file (a PKCS#12 file
// holding the template bag). A template that reads is walked (entries, profiles, view) and must
// encode to bytes that read back and encode the same.
#include <pkicore/keys/TKvoP12Template.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <openssl/crypto.h>

#include <baselib/journal.h>

namespace {

int32_t quietJournal(int32_t, const char*)
{
    return 0;
}

void walk(TKvoP12Template& t)
{
    TCString text;
    t.getView(text);
    for (int profile : {0, 1, 5, -1}) {
        (void)t.searchCryptoPars(profile, false);
        (void)t.searchCryptoPars(profile, true);
        (void)t.specifyKAPars(profile);
        t.getProfileCaption(profile, text);
        t.getProfileParamsDescriptor(profile, text);
        unsigned int len = 0;
        (void)getP11GeneratePars(&t, profile, 0x20000, nullptr, &len);
    }
    unsigned int first = 0;
    unsigned char* der = t.i2d(first);
    if (der == nullptr) {
        return;
    }
    TKvoP12Template again(der, first);
    unsigned int second = 0;
    unsigned char* back = again.i2d(second);
    if (back == nullptr || second != first || std::memcmp(der, back, first) != 0) {
        std::abort();
    }
    OPENSSL_free(der);
    OPENSSL_free(back);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (csSetHLogOutFunc(quietJournal), true);
    (void)quiet;
    const auto n = static_cast<unsigned int>(size);
    {
        TKvoP12Template t(data, n);
        if (t.isGood()) {
            walk(t);
        }
    }
    {
        TKvoP12Template t(static_cast<PKCS12_CRYPTO_TEMPLATE*>(nullptr));
        if (d2iP12Template(data, n, &t) == 0 && t.isGood()) {
            walk(t);
        }
    }
    return 0;
}
