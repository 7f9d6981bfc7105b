// Fuzz target: bytes read as a crypto-parameter template, as a template file (a PKCS#12 file
// holding the template bag), as one safe bag filling container items of every kind, and as a
// key container's PKCS#12 stream under a fixed password. A template that reads is walked (entries,
// profiles, view) and must encode to bytes that read back and encode the same; a container that
// fails to load stays empty, one that loads saves again and reloads with the same lists.
#include <pkicore/keys/TKvoP12Template.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include <openssl/crypto.h>

#include <baselib/TCMemoryIOStream.h>
#include <baselib/journal.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/TCX509CertBuffer.h>
#include <pkicore/keys/TCX509ReqBuffer.h>
#include <pkicore/keys/TKvoPKCS12SafeBag.h>
#include <pkicore/keys/pfx_bags.h>

#include "fuzz_streams.h"

namespace {

// The password PFX seeds are protected with (an unprotected PFX opens under any).
constexpr const char* kPassword = "fuzz";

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

// The bag fills an item of each list kind; an item it fills becomes a bag again.
void safeBag(const uint8_t* data, std::size_t size)
{
    TKvoPKCS12SafeBag bag(data, static_cast<int>(size));
    (void)bag.derSize();
    struct Kind
    {
        int nid;
        std::unique_ptr<TCSBaseBuff> item;
    };
    Kind kinds[] = {
        {150, std::make_unique<TCPrivateKey>(0)},
        {1061, std::make_unique<TCPrivateKey>(0)},
        {158, std::make_unique<TCX509CertBuffer>()},
        {1060, std::make_unique<TCX509ReqBuffer>()},
    };
    for (Kind& k : kinds) {
        if (bag.isSameType(k.nid) && bag.loadCtxBuff(k.item.get(), k.nid) == 0) {
            PKCS12_SAFEBAG_free(baseBuff2bag(k.item.get(), k.nid));
        }
    }
}

void pfxStream(const uint8_t* data, std::size_t size)
{
    TCMemoryIOStream in(data, static_cast<unsigned>(size), 0);
    TCBaseUserKeysContext c;
    if (c.loadAsPfx(in, kPassword) != 0) {
        kvo_fuzz::require(c.hPfx() == nullptr);
        for (uint8_t t = 1; t <= 7; ++t) {
            kvo_fuzz::require(c.list(t)->getCount() == 0);
        }
        return;
    }
    TCMemoryIOStream out;
    if (c.saveToStream(out, kPassword, false) != 0) {
        return;
    }
    TCBaseUserKeysContext again;
    out.seek(0, 0);
    kvo_fuzz::require(again.loadAsPfx(out, kPassword) == 0);
    for (uint8_t t = 1; t <= 7; ++t) {
        kvo_fuzz::require(again.list(t)->getCount() == c.list(t)->getCount());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (csSetHLogOutFunc(quietJournal), true);
    (void)quiet;
    if (size > (1u << 20)) {
        return 0;
    }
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
    safeBag(data, size);
    pfxStream(data, size);
    return 0;
}
