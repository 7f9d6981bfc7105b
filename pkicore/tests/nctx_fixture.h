// Key containers for the tests: one with keys on two curves, a key-agreement key with parameters
// and an S-block of its own, a default S-block, an S-block item, a request and a certificate; a
// small one with a single key.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <baselib/TCMemoryIOStream.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/TCX509ObjBuffer.h>
#include <pkicore/objects/object_classes.h>

#include <testsupport/container_fixture.h>

namespace nctx {

// 128 S-block entries: rows of the S-block "DKE No. 1" shifted by shift (row k, entry j).
inline std::vector<uint8_t> sblockEntries(int shift)
{
    static const char* const rows[8] = {"A9D6EB45F13C7082", "80C4967B231F5EAD", "F658EBA4C037291D",
                                        "38D96BF025CA4E17", "F8E9720DC615B43A", "28975F0BC1DEA364",
                                        "38B564EA2C179FD0", "123E6DB8FAC57904"};
    std::vector<uint8_t> e;
    for (const char* r : rows) {
        for (int j = 0; j < 16; ++j) {
            const char ch = r[(j + shift) % 16];
            e.push_back(static_cast<uint8_t>(ch <= '9' ? ch - '0' : ch - 'A' + 10));
        }
    }
    return e;
}

inline TCSBlock makeSblock(int shift)
{
    TCSBlock sb;
    sb.set(sblockEntries(shift).data());
    sb.initID();
    return sb;
}

// A generated key with its identifier, appended to the list; pars borrowed or its own.
inline TCPrivateKey* addKey(TCBaseUserKeysContext& c, uint8_t list, const TCBaseDomainPars* pars,
                            bool borrowed, bool keyAgreement)
{
    auto key = std::make_unique<TCPrivateKey>(0);
    EXPECT_EQ(0u, key->generate(pars, borrowed));
    key->setFlags(KVO_PKEY_KEY_AGREEMENT, keyAgreement);
    key->setFlags(KVO_PKEY_PRIMARY, true);
    EXPECT_TRUE(key->initID(nullptr));
    TCPrivateKey* p = key.get();
    c.list(list)->insert(key.release());
    return p;
}

// Default signature parameters on curve 1, a default S-block, an active sign key on them, an
// active key-agreement key with its own parameters and S-block, a new sign key on curve 10 with
// its own parameters, one S-block item, a request of the new sign key and a certificate of the
// active sign key.
inline void fill(TCBaseUserKeysContext& c)
{
    TCDSTUDomainPars sign;
    ASSERT_EQ(0u, sign.setAlgID(0x401));
    c.setDefSignPars(&sign);
    c.setDefSblock(makeSblock(0));
    TCPrivateKey* act = addKey(c, KVO_LIST_KEYS, c.getDefSignPars(), true, false);
    TCDSTUDomainPars ka;
    ASSERT_EQ(0u, ka.setAlgID(0x481));
    ka.setSBlock(sblockEntries(3).data());
    addKey(c, KVO_LIST_KEYS, &ka, false, true);
    TCDSTUDomainPars curve10;
    ASSERT_EQ(0u, curve10.setAlgID(0x40A));
    TCPrivateKey* fresh = addKey(c, KVO_LIST_NEW_KEYS, &curve10, false, false);
    c.list(KVO_LIST_SBLOCKS)->insert(new TCSBlock(makeSblock(5)));
    ASSERT_EQ(0u, c.initID(false));
    ASSERT_EQ(0u, c.loaded());
    const std::vector<unsigned char> req = ctxfx::requestFor(*fresh->getID(), "Owner");
    ASSERT_EQ(0u, c.addRequest(req.data(), static_cast<int>(req.size()), kcnRequest, false));
    const std::vector<unsigned char> cert = ctxfx::certFor(*act->getID());
    ASSERT_EQ(0u, c.addCertificate(cert.data(), static_cast<int>(cert.size())));
    ASSERT_EQ(1, c.list(KVO_LIST_REQUESTS)->getCount());
    ASSERT_EQ(1, c.list(KVO_LIST_CERTS)->getCount());
}

// Default signature parameters on curve 1 and one active sign key on them.
inline void fillSmall(TCBaseUserKeysContext& c)
{
    TCDSTUDomainPars sign;
    ASSERT_EQ(0u, sign.setAlgID(0x401));
    c.setDefSignPars(&sign);
    addKey(c, KVO_LIST_KEYS, c.getDefSignPars(), true, false);
    ASSERT_EQ(0u, c.loaded());
}

inline std::vector<uint8_t> bytesOf(TCMemoryIOStream& s)
{
    const auto* p = static_cast<const uint8_t*>(s.bufferPtr());
    return p != nullptr ? std::vector<uint8_t>(p, p + s.length()) : std::vector<uint8_t>();
}

// The native stream of the container under the password.
inline std::vector<uint8_t> streamBytes(TCBaseUserKeysContext& c, const char* password)
{
    TCMemoryIOStream s;
    EXPECT_EQ(0u, c.saveToStream(s, password, true));
    return bytesOf(s);
}

} // namespace nctx
