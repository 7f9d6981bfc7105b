// One key of a PFX container with its bag attributes and local key identifier.
#include <pfxlib/pki/CTvPfxPrivateKeyInfoBundle.h>

#include <pfxlib/CTvException.h>
#include <pfxlib/asn1/CTvDSTUAlgorithmIdentifiers.h>
#include <pfxlib/asn1/CTvGostAlgorithmIdentifiers.h>
#include <pfxlib/asn1/CTvSubjectPublicKeyInfo.h>
#include <pfxlib/asn1/pfx_oids.h>
#include <pfxlib/crypto/CTvHash.h>
#include <pfxlib/tev_trace.h>

namespace tev::pki {
namespace {

/// The GOST 34.311 hash of the public key's bits: under the key's own S-block when its DSTU 4145
/// parameters carry one, else the default.
CTvByteArray publicKeyIdentifier(const crypto::CTvDSTU4145PrivateKeyInfo& key)
{
    const asn1::TvSubjectPublicKeyInfoPtr publicKey = key.getPublicKey();
    if (publicKey == nullptr) {
        throw new CTvException(nullptr, "нет открытого ключа");
    }
    crypto::CTvG28147Sblock sblock;
    const auto* dstu =
        dynamic_cast<const asn1::CTvDSTU4145AlgorithmIdentifier*>(publicKey->algorithm().get());
    if (dstu != nullptr && dstu->params() != nullptr && !dstu->params()->sblock().isDefault()) {
        sblock = dstu->params()->sblock();
    }
    crypto::CTvG34311Hash hash{asn1::CTvGOST34311AlgorithmIdentifier(sblock)};
    const auto bits = publicKey->publicKeyBits();
    hash.begin();
    hash.update(bits->bytes().data(), bits->bytes().length());
    CTvByteArray id;
    hash.finalize(id);
    return id;
}

} // namespace

CTvPfxPrivateKeyInfoBundle::CTvPfxPrivateKeyInfoBundle(
    std::shared_ptr<crypto::CTvPrivateKeyInfo> privateKeyInfo, const asn1::CTvX509AttributeSet* bagAttributes)
    : privateKeyInfo_(std::move(privateKeyInfo)), attributes_(std::make_shared<asn1::CTvX509AttributeSet>())
{
    bool hasLocalKeyId = false;
    if (bagAttributes != nullptr) {
        for (const asn1::TvX509AttributePtr& attribute : bagAttributes->attributes()) {
            attributes_->add(attribute);
            if (hasLocalKeyId || !attribute->attrType().equals(&asn1::pkcs_9_at_localKeyId)) {
                continue;
            }
            hasLocalKeyId = true;
            if (const auto* id = dynamic_cast<const asn1::CTvPKCS9LocalKeyId*>(attribute.get())) {
                localKeyId_ = id->id().bytes();
            } else {
                tevTrace("CTvPfxPrivateKeyInfoBundle: Wrong type of localKey-Id attribute: %s",
                         attribute->className().c_str());
            }
        }
    }
    // A localKeyId attribute of an unexpected class is kept as it came; a second identifier beside
    // it would leave readers two to choose from.
    const auto* dstuKey = dynamic_cast<const crypto::CTvDSTU4145PrivateKeyInfo*>(privateKeyInfo_.get());
    if (hasLocalKeyId || dstuKey == nullptr) {
        return;
    }
    try {
        const CTvByteArray id = publicKeyIdentifier(*dstuKey);
        localKeyId_ = id;
        attributes_->add(std::make_shared<asn1::CTvPKCS9LocalKeyId>(id));
    } catch (CTvException* e) {
        const TvExceptionHolder held(e);
        tevTrace("CTvPfxPrivateKeyInfoBundle: error generating localKeyId: %s",
                 e != nullptr ? e->fullText().c_str() : "");
    }
}

CTvPfxPrivateKeyInfoBundle::~CTvPfxPrivateKeyInfoBundle() = default;

} // namespace tev::pki
