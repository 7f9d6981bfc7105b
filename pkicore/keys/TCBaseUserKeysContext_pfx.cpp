// The key container's PKCS#12 back-end: a PFX loaded into the lists with its private keys sorted
// into new, active and previous keys, the lists saved into the open PFX, and the PFX handle.
#include <pkicore/keys/TCBaseUserKeysContext.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <openssl/obj_mac.h>
#include <openssl/x509.h>

#include <baselib/TCMemoryIOStream.h>
#include <baselib/journal.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/keys/TCX509ObjBuffer.h>
#include <pkicore/keys/pfx_bags.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/dstu/TVmEvpKey.h>
#include <pkicore/ossl/dstu/dstu_keys.h>

#include "../ossl/dstu/dstu_ossl_impl.h"
#include "pfx_impl.h"

namespace {

using kvo::keys::PfxBuffer;
using kvo::keys::PfxCloser;
using kvo::keys::PfxPassword;

constexpr unsigned kKeyAgreementRole = 0x10000;

pfxkit_handle asPfx(void* h)
{
    return static_cast<pfxkit_handle>(h);
}

// The lists a PFX fills, made aside so that a failed load leaves the container as it was.
struct PfxLists
{
    TCSBaseKeysList certs{KVO_LIST_CERTS};
    TCSBaseKeysList requests{KVO_LIST_REQUESTS};
    TCSBaseKeysList storageKeys{KVO_LIST_STORAGE_KEYS};
    TCSBaseKeysList keys{KVO_LIST_NEW_KEYS};
};

// The public key pub (the object's, when null) for key, journalled when it cannot be taken.
bool takePublicKey(TCPrivateKey* key, TKvo509Base* object, TVmEvpKey* pub = nullptr)
{
    if (pub == nullptr) {
        pub = object != nullptr ? object->getPubKey() : nullptr;
    }
    const KvoStatus st = pub != nullptr ? key->pubKeyFromX509Base(*pub) : KVO_E_MISSING_PARAM;
    if (st != 0) {
        const TCString name = object != nullptr ? object->commonName() : TCString();
        csHLogFmtText(static_cast<int>(st), "Поиск открытого ключа владельца %s. %s!", name.c_str(),
                      KvoGetErrorText(static_cast<int32_t>(st)));
        return false;
    }
    return true;
}

// Whether the key is the one whose public key the object holds: its public key is made anew from
// the private number, as a PKCS#8 key holds none. Unknown when either cannot be had.
enum class KeyMatch { Yes, No, Unknown };

KeyMatch matchesSubjectKey(const TCPrivateKey& key, TKvo509Base& object)
{
    TVmEvpKey* pub = object.getPubKey();
    const DSTU_KEYS* subject = pub != nullptr && !pub->empty() ? EVP_PKEY_DSTU(pub->get()) : nullptr;
    const TCBaseDomainPars* pars = key.getDomainPars();
    if (subject == nullptr || subject->pubkey == nullptr || pars == nullptr || key.encoded()) {
        return KeyMatch::Unknown;
    }
    const kvo::ossl::PkeyPtr made(EVP_PKEY_new());
    if (made == nullptr || pars->initEVP_PKEY(made.get(), nullptr, &key) != 0) {
        return KeyMatch::Unknown;
    }
    DSTU_KEYS* own = EVP_PKEY_DSTU(made.get());
    if (own == nullptr || kvo::ossl::derivePublicKey(own) != 0 || own->pubkey == nullptr) {
        return KeyMatch::Unknown;
    }
    return ASN1_STRING_cmp(own->pubkey, subject->pubkey) == 0 ? KeyMatch::Yes : KeyMatch::No;
}

// The key-agreement public key an object carries beside its subject key (the key-agreement key
// that shares the signature key's identifier), or null.
X509_PUBKEY* keyAgreementKeyOf(TKvo509Base& object)
{
    if (auto* cert = dynamic_cast<TKvo509*>(&object); cert != nullptr) {
        return cert->getDHPubKey();
    }
    if (auto* req = dynamic_cast<TKvo509Req*>(&object); req != nullptr) {
        return req->getDHPubKey();
    }
    return nullptr;
}

// Marks a key of a PFX for key agreement. A DSTU 4145 key-agreement key is made under
// key-agreement parameters, and only such parameters agree keys; a PKCS#8 key holds the curve
// alone, so the parameters it was read with are marked as well.
void markKeyAgreement(TCPrivateKey* key)
{
    key->setFlags(KVO_PKEY_KEY_AGREEMENT, true);
    TCBaseDomainPars* pars = key->getDomainPars();
    if (pars != nullptr && pars->getAlgID() == KVO_ALG_DSTU) {
        pars->setFlags(KVO_ALG_KEY_AGREEMENT, true);
    }
}

// A key of a PFX whose certificate is valid now, with the start of that validity and the place
// of the certificate in the list.
struct ValidKey
{
    TCPrivateKey* key;
    long notBefore;
    int order;
};

// Places the keys whose certificate is valid now, of each role (valid[0] signature, valid[1] key
// agreement). The key in force is the latest of its role to start; those before it were in force
// earlier and go to the previous keys, newest first. A second signature key valid now is a next
// key that came due: it goes to the new keys and the one before it stays in force, so that the
// activation a native container runs puts it into force, deletes the former keys and saves; the
// file read afterwards holds one. A former key-agreement key stays in the file among the previous
// keys, so the file cannot say whether its successor was already put into force: that successor
// is due only beside a due signature key that started no later than it (the key change that made
// both), and is otherwise read as in force, as it is once put into force. One that started before
// the due signature key was due alone until that key's day, when a load reads it in force, and is
// read so still.
void placeValidKeys(std::vector<ValidKey> (&valid)[2], TCSBaseKeysList& newKeys, TCSBaseKeysList& active,
                    TCSBaseKeysList& previous)
{
    for (std::vector<ValidKey>& role : valid) {
        // Of two certificates that started in the same second, the one stored later is the newer.
        std::sort(role.begin(), role.end(), [](const ValidKey& a, const ValidKey& b) {
            return a.notBefore != b.notBefore ? a.notBefore > b.notBefore : a.order > b.order;
        });
    }
    const std::vector<ValidKey>& sign = valid[0];
    const bool signDue = sign.size() > 1;
    int kept = 0;
    for (std::vector<ValidKey>& role : valid) {
        std::size_t i = 0;
        if (role.size() > 1 && signDue && role.front().notBefore >= sign.front().notBefore) {
            // At the front, where the new-key lookup meets it before a key that a request names.
            newKeys.atInsert(0, role[i++].key);
        }
        if (i < role.size()) {
            active.insert(role[i++].key);
        }
        // Ahead of the expired keys: superseded keys are the more recent.
        for (; i < role.size(); ++i) {
            previous.atInsert(kept++, role[i].key);
        }
    }
}
} // namespace

KvoStatus TCBaseUserKeysContext::loadAsPfx(TCMemoryIOStream& stream, const char* password)
{
    PfxCloser pfx;
    {
        const PfxPassword text(password);
        const KvoStatus st = pfxMapStatus(pfxkit_open(&pfx.h, static_cast<const uint8_t*>(stream.bufferPtr()),
                                                      stream.length(), text.get()));
        if (st != 0) {
            return st;
        }
    }
    PfxLists read;
    read.certs.setPfxNid(certs_.getP12Nid());
    read.requests.setPfxNid(requests_.getP12Nid());
    read.storageKeys.setPfxNid(storageKeys_.getP12Nid());
    read.keys.setPfxNid(NID_keyBag);
    for (TCSBaseKeysList* l : {&read.certs, &read.requests, &read.storageKeys, &read.keys}) {
        const KvoStatus st = l->loadFromPFX(pfx.h);
        if (st != 0) {
            return st;
        }
    }
    // Everything read: the container's content is replaced as a native read replaces it.
    TCDynBuff pw;
    pw.setData(password != nullptr ? password : "",
               password != nullptr ? static_cast<int>(std::strlen(password)) + 1 : 1);
    const int32_t brackets = updateCount_;
    clear();
    updateCount_ = brackets;
    certs_.insertFrom(&read.certs);
    requests_.insertFrom(&read.requests);
    storageKeys_.insertFrom(&read.storageKeys);
    rememberPassword(reinterpret_cast<const char*>(pw.buffPtr()));
    passwordHeld_ = true;
    parsePfxPrivateKeys(read.keys);
    hPfx_ = pfx.release();
    for (TCSBaseKeysList* l : {&newKeys_, &keys_, &prevKeys_, &storageKeys_, &requests_, &certs_}) {
        l->setHPfx(hPfx_);
    }
    return loaded();
}

void TCBaseUserKeysContext::parsePfxPrivateKeys(TCSBaseKeysList& keys)
{
    // The keys an object claims: the key of its identifier, and, when the object carries a
    // key-agreement key beside its subject key, the key-agreement key that shares that identifier
    // (made with key-agreement parameters, which a PKCS#8 key does not keep). Of the keys with the
    // identifier, the one whose public key is the subject key is the object's own, one whose
    // public key is another is the key-agreement key; the first key is the object's own when this
    // cannot be told.
    struct Claimed
    {
        TCPrivateKey* own = nullptr;
        TCPrivateKey* keyAgreement = nullptr;
    };
    auto claim = [&keys](TCX509ObjBuffer* item, TKvo509Base* object, bool byCertificate) -> Claimed {
        Claimed got;
        if (object == nullptr) {
            return got;
        }
        const TCIdentifier& id = *item->getID();
        TCPrivateKey* own = nullptr;
        TCPrivateKey* other = nullptr;
        TCPrivateKey* first = nullptr;
        X509_PUBKEY* kaPub = keyAgreementKeyOf(*object);
        for (int i = 0; i < keys.getCount() && (own == nullptr || (kaPub != nullptr && other == nullptr));
             ++i) {
            TCPrivateKey* key = keys.asPrivateKey(i);
            if (key == nullptr || key->getID()->compare(id) != 0) {
                continue;
            }
            first = first != nullptr ? first : key;
            const KeyMatch match = kaPub != nullptr ? matchesSubjectKey(*key, *object) : KeyMatch::Unknown;
            if (match == KeyMatch::Yes && own == nullptr) {
                own = key;
            } else if (match == KeyMatch::No && other == nullptr) {
                other = key;
            } else if (kaPub == nullptr) {
                own = key;
            }
        }
        if (own == nullptr && other == nullptr) {
            own = first;
        }
        if (own != nullptr) {
            const bool keyAgreement = (object->getFlags() & kKeyAgreementRole) != 0;
            if (!byCertificate && keyAgreement) {
                markKeyAgreement(own);
            }
            if (takePublicKey(own, object)) {
                keys.remove(own);
                if (byCertificate && keyAgreement) {
                    markKeyAgreement(own);
                }
                got.own = own;
            }
        }
        if (other != nullptr) {
            TVmEvpKey pub(X509_PUBKEY_get(kaPub));
            if (takePublicKey(other, object, &pub)) {
                keys.remove(other);
                markKeyAgreement(other);
                got.keyAgreement = other;
            }
        }
        return got;
    };
    for (int i = 0; i < requests_.getCount(); ++i) {
        auto* item = dynamic_cast<TCX509ObjBuffer*>(requests_.at(i));
        if (item == nullptr) {
            continue;
        }
        const Claimed got = claim(item, item->asReq(), false);
        for (TCPrivateKey* key : {got.own, got.keyAgreement}) {
            if (key != nullptr) {
                newKeys_.insert(key);
            }
        }
    }
    // Keys whose certificate is valid now, by role, placed once all are known: a PFX does not
    // say which of them is in force.
    std::vector<ValidKey> valid[2];
    for (int i = 0; i < certs_.getCount(); ++i) {
        auto* item = dynamic_cast<TCX509ObjBuffer*>(certs_.at(i));
        TKvo509* cert = item != nullptr ? item->asX509() : nullptr;
        if (cert == nullptr) {
            continue;
        }
        const Claimed got = claim(item, cert, true);
        for (TCPrivateKey* key : {got.own, got.keyAgreement}) {
            if (key == nullptr) {
                continue;
            }
            const int when = cert->checkDate();
            if (when == 0) {
                const bool keyAgreement = (key->flags() & KVO_PKEY_KEY_AGREEMENT) != 0;
                valid[keyAgreement ? 1 : 0].push_back({key, cert->getNotBefore_time(false), i});
            } else {
                (when > 0 ? newKeys_ : prevKeys_).insert(key);
            }
        }
    }
    placeValidKeys(valid, newKeys_, keys_, prevKeys_);
    prevKeys_.insertFrom(&keys);
}

KvoStatus TCBaseUserKeysContext::setPfxPassword(const char* password)
{
    if (hPfx_ == nullptr) {
        return 0;
    }
    const PfxPassword text(password);
    return pfxMapStatus(pfxkit_set_new_password(asPfx(hPfx_), text.get()));
}

KvoStatus TCBaseUserKeysContext::createPfx(const char* password)
{
    const bool onlyNew = hPfx_ != nullptr;
    KvoStatus st = 0;
    if (onlyNew) {
        // The PFX keeps the password it was opened under; a save under another one must not
        // write the file under the old.
        st = setPfxPassword(password);
    } else {
        const PfxPassword text(password);
        pfxkit_handle h = nullptr;
        st = pfxMapStatus(pfxkit_create_new(&h, text.get()));
        hPfx_ = h;
    }
    for (TCSBaseKeysList* l : {&newKeys_, &keys_, &storageKeys_, &requests_, &certs_, &prevKeys_}) {
        if (st != 0) {
            break;
        }
        st = l->saveToPFX(hPfx_, onlyNew);
    }
    return st;
}

KvoStatus TCBaseUserKeysContext::saveAsPfx(TCMemoryIOStream& stream, const char* password)
{
    KvoStatus st = createPfx(password);
    if (st != 0) {
        return st;
    }
    const bool protect = password != nullptr && password[0] != '\0';
    PfxBuffer encoded;
    int length = 0;
    st = pfxMapStatus(pfxkit_get_encoded(asPfx(hPfx_), protect ? 1 : 0, &encoded.p, &length));
    if (st != 0) {
        return st;
    }
    // An unprotected PFX holds the keys in the clear: the library wipes the buffer as it frees it.
    const int written = length > 0 ? stream.write(encoded.p, static_cast<unsigned>(length)) : 0;
    if (written != length) {
        return KVO_E_WRITE;
    }
    if (!protect) {
        csHLogFmtText(static_cast<int>(KVO_W_NO_PASSWORD),
                      "Контейнер PKCS#12 сохранен без пароля: ключи в нем не защищены");
    }
    return 0;
}

void TCBaseUserKeysContext::freeHPfx()
{
    if (hPfx_ != nullptr) {
        pfxkit_close(asPfx(hPfx_));
        hPfx_ = nullptr;
    }
    for (TCSBaseKeysList* l : {&newKeys_, &keys_, &prevKeys_, &storageKeys_, &certs_, &requests_}) {
        l->setHPfx(nullptr);
    }
}
