// An owner whose key-agreement key shares the signature key's identifier (a container with default
// key-agreement parameters: one request and one certificate carry both keys, the key-agreement key
// in an extension) opens alike from a PKCS#12 file and a native one, at each stage of its keys'
// life: the same keys in the same roles, the same key agreement, signing and activation, and a
// reopen that changes nothing.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCX509ObjBuffer.h>
#include <pkicore/keys/TKvoSign.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <testsupport/journal_recorder.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

#include "test_ca.h"

namespace {

using testca::kDay;
using testca::nameOf;
using testca::newCsp;

constexpr const char* kPassword = "Pair-pass-3";

std::string hexOf(const TCSBaseBuff* item)
{
    return item != nullptr && item->getSize() > 0 ? std::string(item->asHex().c_str()) : std::string();
}

std::string idOf(const TCPrivateKey* key)
{
    return key != nullptr ? hexOf(const_cast<TCPrivateKey*>(key)->getID()) : std::string();
}

// What an opened container shows of its keys.
struct KeysSeen
{
    // Each key as its identifier, role and public key: the new and active keys sorted, the
    // previous ones in their order.
    std::vector<std::string> newKeys;
    std::vector<std::string> active;
    std::vector<std::string> previous;
    std::string signKey; // the active sign key's identifier
    std::string kaKey;   // the active key-agreement key's identifier
    std::string newSignKey;
    std::string newKaKey;
    // Key agreement with a peer's key through the active key-agreement key and through the first
    // previous key: the status, and the agreed key on success.
    KvoStatus agreement = 0;
    std::vector<uint8_t> agreed;
    KvoStatus previousAgreement = 0;
    std::vector<uint8_t> previousAgreed;
    bool signs = false; // a signature of the active sign key verifies with the own certificate

    bool operator==(const KeysSeen&) const = default;
};

std::vector<std::string> keysOf(const TCSBaseKeysList& list, bool sorted)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.getCount(); ++i) {
        TCPrivateKey* key = list.asPrivateKey(i);
        if (key == nullptr) {
            continue;
        }
        const bool ka = (key->flags() & KVO_PKEY_KEY_AGREEMENT) != 0;
        out.push_back(idOf(key) + (ka ? " key agreement " : " signature ") + hexOf(key->getPublicKey(false)));
    }
    if (sorted) {
        std::sort(out.begin(), out.end());
    }
    return out;
}

void PrintTo(const KeysSeen& k, std::ostream* os)
{
    auto list = [os](const char* name, const std::vector<std::string>& l) {
        *os << "\n  " << name << ":";
        for (const std::string& s : l) {
            *os << "\n    " << s.substr(0, 90);
        }
    };
    list("new", k.newKeys);
    list("active", k.active);
    list("previous", k.previous);
    *os << "\n  sign " << k.signKey.substr(0, 16) << " ka " << k.kaKey.substr(0, 16) << " new sign "
        << k.newSignKey.substr(0, 16) << " new ka " << k.newKaKey.substr(0, 16) << std::hex
        << "\n  agreement " << k.agreement << " previous " << k.previousAgreement << " signs " << k.signs;
}

KeysSeen seen(TKvo509Csp& csp, const __Kvo_CDSTUBigNum& peer)
{
    TCBaseUserKeysContext& c = *csp.container();
    KeysSeen k;
    k.newKeys = keysOf(*c.list(KVO_LIST_NEW_KEYS), true);
    k.active = keysOf(*c.list(KVO_LIST_KEYS), true);
    k.previous = keysOf(*c.list(KVO_LIST_PREV_KA_KEYS), false);
    k.signKey = idOf(c.actSignKey());
    k.kaKey = idOf(c.actEncodeKey());
    k.newSignKey = idOf(c.newSignKey());
    k.newKaKey = idOf(c.newEncodeKey());
    uint8_t agreed[32] = {};
    k.agreement = csp.velmarGet_DHEncodeKey(&peer, agreed, nullptr, nullptr);
    if (k.agreement == 0) {
        k.agreed.assign(agreed, agreed + sizeof agreed);
    }
    if (TCPrivateKey* previous = c.list(KVO_LIST_PREV_KA_KEYS)->asPrivateKey(0); previous != nullptr) {
        __Kvo_CDSTUBigNum id{};
        id.length = static_cast<uint8_t>(previous->getID()->getSize());
        std::memcpy(id.value, previous->getID()->buffPtr(), id.length);
        k.previousAgreement = csp.velmarGet_DHEncodeKey(&peer, agreed, nullptr, &id);
        if (k.previousAgreement == 0) {
            k.previousAgreed.assign(agreed, agreed + sizeof agreed);
        }
    }
    const std::string text = "Рахунок № 42";
    TKvoSign sig;
    k.signs = csp.getSelfCrt() != nullptr &&
              csp.signData(text.data(), static_cast<unsigned>(text.size()), sig) == 0 &&
              csp.verifyData(text.data(), static_cast<unsigned>(text.size()), sig, csp.getSelfCrt()) == 0;
    return k;
}

// A container opened as the viewer opens it: loaded, then its due next keys put into force.
struct Opened
{
    std::unique_ptr<TKvo509Csp> csp = std::make_unique<TKvo509Csp>();
    KvoStatus activation = 0;
    std::string journal; // the activation's journal line
};

std::unique_ptr<Opened> open(const std::string& path)
{
    auto o = std::make_unique<Opened>();
    auto c = std::make_unique<TCBaseUserKeysContext>(true);
    EXPECT_EQ(0u, c->load(path.c_str(), kPassword));
    EXPECT_EQ(0u, o->csp->setContainer(c.release()));
    const testsupport::JournalRecorder journal;
    o->activation = o->csp->Kvo_ActivateDefaultNewKeys();
    o->journal = journal.text(KVO_I_KEYS_ACTIVATED);
    return o;
}

class SharedKeyPair : public ::testing::Test, protected testca::CaHolder
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(makeCa(5 * 365));
        // A peer whose certificate carries its key-agreement key.
        auto peer = newCsp(true);
        ASSERT_NO_FATAL_FAILURE(requestKeys(*peer));
        const std::unique_ptr<TKvo509> cert = certify(*peer, -3600);
        ASSERT_NE(nullptr, cert);
        unsigned len = sizeof peer_.value;
        ASSERT_TRUE(cert->getDHPubKey(peer_.value, len));
        peer_.length = static_cast<uint8_t>(len);
    }

    // New keys of both kinds under one identifier and their request.
    static void requestKeys(TKvo509Csp& csp)
    {
        TKvo509Req req;
        ASSERT_EQ(0, req.generate(&csp, nameOf("Owner"), nullptr, false));
        TCBaseUserKeysContext& c = *csp.container();
        ASSERT_NE(nullptr, c.newSignKey());
        ASSERT_NE(nullptr, c.newEncodeKey());
        ASSERT_EQ(idOf(c.newSignKey()), idOf(c.newEncodeKey()));
    }

    // The CA's certificate, valid from `from` seconds from now for a year, of the request of the
    // context's new keys.
    std::unique_ptr<TKvo509> certify(TKvo509Csp& csp, long from)
    {
        TCBaseUserKeysContext& c = *csp.container();
        TCPrivateKey* next = c.newSignKey();
        auto* item = next != nullptr
                         ? dynamic_cast<TCX509ObjBuffer*>(c.list(KVO_LIST_REQUESTS)->findById(*next->getID()))
                         : nullptr;
        TKvo509Req* req = item != nullptr ? item->asReq() : nullptr;
        EXPECT_NE(nullptr, req);
        if (req == nullptr) {
            return nullptr;
        }
        EXPECT_NE(nullptr, req->getDHPubKey()) << "the request carries the key-agreement key";
        auto cert = std::make_unique<TKvo509>(req);
        const long start = now_ + from;
        EXPECT_EQ(0u, ca_->produceCertificate(cert.get(), start, start + 365 * kDay));
        return cert;
    }

    // Stores the certificate while no context knows the container, as on a day before its start:
    // nothing is put into force.
    static void storeQuietly(TKvo509Csp& csp, TKvo509& cert)
    {
        TCBaseUserKeysContext& c = *csp.container();
        c.setCSP(nullptr);
        ASSERT_EQ(0u, c.addCertificate(&cert));
        c.setCSP(&csp);
    }

    __Kvo_CDSTUBigNum peer_{};
};

// Each stage of the pair's life saved in both formats and opened as the viewer opens it: the same
// keys in the same roles (one sign key and one key-agreement key in force, the former
// key-agreement key the previous one), the same key agreement through the key in force and the
// previous one, signing, and the same activation. The opened file reopens with the same keys and
// puts nothing more into force; the certificate of a waiting request, stored into the opened
// container, puts its keys into force alike. (A PKCS#12 file gave only the first key with the
// identifier its role and left the key-agreement key an unmarked previous key: no key agreement,
// and a container whose key-agreement key came first signed with it.) A signature key alone due
// after the pair came into force leaves the pair's key-agreement key in force, and the open names
// the signature key alone (the PKCS#12 file named both kinds).
TEST_F(SharedKeyPair, EachStageOpensAlikeFromEitherFormat)
{
    struct Row
    {
        const char* name;
        // Makes the stage in a context; cert receives the certificate of its waiting request, when
        // one is to come.
        std::function<void(TKvo509Csp&, std::unique_ptr<TKvo509>& cert)> make;
        int newKeys, activeKeys, previousKeys; // the keys once opened
        const char* activated;                 // the kinds the open puts into force, when any
        bool littleEndian = false;             // signature keys in the little-endian form
        bool shared = true;                    // the keys share one identifier and certificate
    };
    const auto inForce = [this](TKvo509Csp& csp) {
        ASSERT_NO_FATAL_FAILURE(requestKeys(csp));
        const std::unique_ptr<TKvo509> cert = certify(csp, -2 * kDay);
        ASSERT_NE(nullptr, cert);
        ASSERT_TRUE(csp.addCertificate(cert.get()));
        ASSERT_NE(nullptr, csp.container()->actEncodeKey());
    };
    const auto nextRequested = [&](TKvo509Csp& csp) {
        ASSERT_NO_FATAL_FAILURE(inForce(csp));
        ASSERT_EQ(0u, csp.Kvo_ChangeDefaultKeys(nullptr, nullptr, 1));
        ASSERT_NE(nullptr, csp.container()->newEncodeKey());
    };
    const Row rows[] = {
        {"keys requested",
         [&](TKvo509Csp& csp, std::unique_ptr<TKvo509>& cert) {
             ASSERT_NO_FATAL_FAILURE(requestKeys(csp));
             cert = certify(csp, -60);
         },
         2, 0, 0, nullptr},
        {"keys certified before their day",
         [&](TKvo509Csp& csp, std::unique_ptr<TKvo509>&) {
             ASSERT_NO_FATAL_FAILURE(requestKeys(csp));
             const std::unique_ptr<TKvo509> cert = certify(csp, 2 * kDay);
             ASSERT_NE(nullptr, cert);
             ASSERT_TRUE(csp.addCertificate(cert.get()));
         },
         2, 0, 0, nullptr},
        {"keys in force", [&](TKvo509Csp& csp, std::unique_ptr<TKvo509>&) { inForce(csp); }, 0, 2, 0,
         nullptr},
        {"keys in force, little-endian signature keys",
         [&](TKvo509Csp& csp, std::unique_ptr<TKvo509>&) { inForce(csp); }, 0, 2, 0, nullptr, true},
        {"key-agreement key certified on its own",
         [&](TKvo509Csp& csp, std::unique_ptr<TKvo509>&) {
             TCIdentifier signId;
             TCIdentifier kaId;
             ASSERT_EQ(0u, csp.generateNewSignKeys(&signId));
             ASSERT_EQ(0u, csp.generateNewEncodeKeys(&kaId));
             const struct
             {
                 TCIdentifier* id;
                 unsigned kind;
                 const char* usage;
             } keys[] = {{&signId, 0, "critical, digitalSignature"}, {&kaId, 2, "critical, keyAgreement"}};
             for (const auto& key : keys) {
                 TKvo509Req req;
                 ASSERT_EQ(0, req.createFromCSP(&csp, *key.id, nameOf("Owner"), nullptr, key.kind));
                 TKvo509 cert(&req);
                 cert.addV3ext(x509v3ext(NID_key_usage, TCString(key.usage), nullptr), true);
                 ASSERT_EQ(0u, ca_->produceCertificate(&cert, now_ - kDay, now_ + 365 * kDay));
                 ASSERT_TRUE(csp.addCertificate(&cert));
             }
             ASSERT_NE(nullptr, csp.container()->actEncodeKey());
         },
         0, 2, 0, nullptr, false, false},
        {"next keys requested",
         [&](TKvo509Csp& csp, std::unique_ptr<TKvo509>& cert) {
             nextRequested(csp);
             cert = certify(csp, -60);
         },
         2, 2, 0, nullptr},
        {"next keys put into force",
         [&](TKvo509Csp& csp, std::unique_ptr<TKvo509>&) {
             ASSERT_NO_FATAL_FAILURE(nextRequested(csp));
             const std::unique_ptr<TKvo509> cert = certify(csp, -60);
             ASSERT_NE(nullptr, cert);
             ASSERT_TRUE(csp.addCertificate(cert.get()));
             ASSERT_EQ(nullptr, csp.container()->newEncodeKey());
         },
         0, 2, 1, nullptr},
        {"next keys due at the open",
         [&](TKvo509Csp& csp, std::unique_ptr<TKvo509>&) {
             ASSERT_NO_FATAL_FAILURE(nextRequested(csp));
             const std::unique_ptr<TKvo509> cert = certify(csp, -60);
             ASSERT_NE(nullptr, cert);
             ASSERT_NO_FATAL_FAILURE(storeQuietly(csp, *cert));
         },
         0, 2, 1, "ЭЦП и связи"},
        {"a signature key due after the pair was put into force",
         [&](TKvo509Csp& csp, std::unique_ptr<TKvo509>&) {
             ASSERT_NO_FATAL_FAILURE(nextRequested(csp));
             const std::unique_ptr<TKvo509> pair = certify(csp, -kDay);
             ASSERT_NE(nullptr, pair);
             ASSERT_TRUE(csp.addCertificate(pair.get()));
             TCIdentifier id;
             ASSERT_EQ(0u, csp.generateNewSignKeys(&id));
             TKvo509Req req;
             ASSERT_EQ(0, req.createFromCSP(&csp, id, nameOf("Owner"), nullptr, 0));
             TKvo509 cert(&req);
             ASSERT_EQ(0u, ca_->produceCertificate(&cert, now_ - 60, now_ + 365 * kDay));
             ASSERT_NO_FATAL_FAILURE(storeQuietly(csp, cert));
         },
         0, 2, 1, "ЭЦП", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto made = newCsp(true);
        if (row.littleEndian) {
            const std::unique_ptr<TCBaseDomainPars> sign(made->container()->getDefSignPars()->duplicate());
            sign->setLittleEndianMode(true);
            made->container()->setDefSignPars(sign.get());
        }
        ASSERT_TRUE(made->addCertificate(root_.get()));
        std::unique_ptr<TKvo509> toCome;
        row.make(*made, toCome);
        if (HasFatalFailure()) {
            return;
        }
        const testsupport::TempDir dir;
        // What each format shows: once opened, reopened, and after the certificate to come.
        struct Shown
        {
            KeysSeen opened;
            KvoStatus activation = 0;
            std::string journal;
            KeysSeen certified;
        };
        std::vector<Shown> shown;
        for (const char* file : {"owner.nctx", "owner.pfx"}) {
            SCOPED_TRACE(file);
            const std::string path = dir.file(file);
            ASSERT_EQ(0u, made->container()->save(path.c_str(), kPassword));
            Shown s;
            {
                const std::unique_ptr<Opened> first = open(path);
                s.opened = seen(*first->csp, peer_);
                s.activation = first->activation;
                s.journal = first->journal;
            }
            EXPECT_EQ(row.newKeys, static_cast<int>(s.opened.newKeys.size()))
                << testing::PrintToString(s.opened);
            EXPECT_EQ(row.activeKeys, static_cast<int>(s.opened.active.size()));
            EXPECT_EQ(row.previousKeys, static_cast<int>(s.opened.previous.size()));
            EXPECT_EQ(row.activated != nullptr ? KVO_I_KEYS_ACTIVATED : 0u, s.activation);
            const bool active = row.activeKeys > 0;
            EXPECT_EQ(active && row.shared, !s.opened.kaKey.empty() && s.opened.kaKey == s.opened.signKey)
                << "one certificate serves the keys in force";
            EXPECT_EQ(active ? 0u : KVO_E_NO_AGREEMENT_KEY, s.opened.agreement);
            EXPECT_EQ(active, s.opened.signs);
            if (row.previousKeys > 0) {
                EXPECT_EQ(0u, s.opened.previousAgreement);
                EXPECT_NE(s.opened.agreed, s.opened.previousAgreed);
            }

            const std::vector<uint8_t> written = testsupport::readBytes(path);
            {
                const std::unique_ptr<Opened> again = open(path);
                EXPECT_EQ(s.opened, seen(*again->csp, peer_)) << "reopened";
                EXPECT_EQ(0u, again->activation);
                EXPECT_EQ("", again->journal);
            }
            EXPECT_EQ(written, testsupport::readBytes(path));

            if (toCome != nullptr) {
                {
                    const std::unique_ptr<Opened> o = open(path);
                    ASSERT_TRUE(o->csp->addCertificate(toCome.get()));
                    s.certified = seen(*o->csp, peer_);
                    EXPECT_TRUE(s.certified.newKeys.empty());
                    EXPECT_EQ(2u, s.certified.active.size());
                    EXPECT_EQ(0u, s.certified.agreement);
                    EXPECT_TRUE(s.certified.signs);
                }
                const std::unique_ptr<Opened> again = open(path);
                EXPECT_EQ(s.certified, seen(*again->csp, peer_)) << "reopened after the certificate";
                EXPECT_EQ(0u, again->activation);
            }
            shown.push_back(s);
        }
        ASSERT_EQ(2u, shown.size());
        EXPECT_EQ(shown[0].opened, shown[1].opened);
        EXPECT_EQ(shown[0].activation, shown[1].activation);
        EXPECT_EQ(shown[0].journal, shown[1].journal);
        EXPECT_EQ(shown[0].certified, shown[1].certified);
        if (row.activated != nullptr) {
            EXPECT_EQ("Введены в действие очередные ключи " + std::string(row.activated) +
                          " владельца \"Owner\"",
                      shown[1].journal);
        }
    }
}

} // namespace
