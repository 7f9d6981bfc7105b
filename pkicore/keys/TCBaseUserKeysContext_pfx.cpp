// The key container's PKCS#12 back-end: a PFX loaded into the lists with its private keys sorted
// into new, active and previous keys, the lists saved into the open PFX, and the PFX handle.
#include <pkicore/keys/TCBaseUserKeysContext.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <openssl/obj_mac.h>

#include <baselib/TCMemoryIOStream.h>
#include <baselib/journal.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/keys/TCX509ObjBuffer.h>
#include <pkicore/keys/pfx_bags.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/x509/TKvo509.h>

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

// The object's public key for key, journalled when it cannot be taken.
bool takePublicKey(TCPrivateKey* key, TKvo509Base* object)
{
    TVmEvpKey* pub = object != nullptr ? object->getPubKey() : nullptr;
    const KvoStatus st = pub != nullptr ? key->pubKeyFromX509Base(*pub) : KVO_E_MISSING_PARAM;
    if (st != 0) {
        const TCString name = object != nullptr ? object->commonName() : TCString();
        csHLogFmtText(static_cast<int>(st), "Поиск открытого ключа владельца %s. %s!", name.c_str(),
                      KvoGetErrorText(static_cast<int32_t>(st)));
        return false;
    }
    return true;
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
// activation a native container runs puts it into force, deletes the former key and saves; the
// file read afterwards holds one. A former key-agreement key stays in the file among the previous
// keys, so the file cannot say whether its successor was already put into force: that successor
// is due only beside a due signature key (the key change that made both), and is otherwise read
// as in force, as it is once put into force.
void placeValidKeys(std::vector<ValidKey> (&valid)[2], TCSBaseKeysList& newKeys, TCSBaseKeysList& active,
                    TCSBaseKeysList& previous)
{
    const bool signDue = valid[0].size() > 1;
    int kept = 0;
    for (std::vector<ValidKey>& role : valid) {
        // Of two certificates that started in the same second, the one stored later is the newer.
        std::sort(role.begin(), role.end(), [](const ValidKey& a, const ValidKey& b) {
            return a.notBefore != b.notBefore ? a.notBefore > b.notBefore : a.order > b.order;
        });
        std::size_t i = 0;
        if (role.size() > 1 && signDue) {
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
    auto claim = [&keys](TCX509ObjBuffer* item, TKvo509Base* object, bool byCertificate) -> TCPrivateKey* {
        TCPrivateKey* key = keys.asPrivateKey(keys.indexById(*item->getID()));
        if (key == nullptr || object == nullptr) {
            return nullptr;
        }
        const bool keyAgreement = (object->getFlags() & kKeyAgreementRole) != 0;
        if (!byCertificate && keyAgreement) {
            key->setFlags(KVO_PKEY_KEY_AGREEMENT, true);
        }
        if (!takePublicKey(key, object)) {
            return nullptr;
        }
        keys.remove(key);
        if (byCertificate && keyAgreement) {
            key->setFlags(KVO_PKEY_KEY_AGREEMENT, true);
        }
        return key;
    };
    for (int i = 0; i < requests_.getCount(); ++i) {
        auto* item = dynamic_cast<TCX509ObjBuffer*>(requests_.at(i));
        if (item == nullptr) {
            continue;
        }
        if (TCPrivateKey* key = claim(item, item->asReq(), false); key != nullptr) {
            newKeys_.insert(key);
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
        if (TCPrivateKey* key = claim(item, cert, true); key != nullptr) {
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
