// One key as a PFX container keeps it: the plain private key, its bag attributes and its local key
// identifier.
#pragma once

#include <pfxlib/crypto/CTvPrivateKeyInfo.h>
#include <pfxlib/export.h>
#include <pfxlib/x509/CTvX509Attribute.h>

#include <memory>

namespace tev::pki {

class PFXLIB_API CTvPfxPrivateKeyInfoBundle
{
public:
    /// in privateKeyInfo: shared; in bagAttributes: the bag's attributes (shared one by one), or
    /// null. A DSTU 4145 key without a localKeyId attribute gets one: the GOST 34.311 hash of its
    /// public key's bits (under the key's S-block when it has its own), appended to the attributes.
    CTvPfxPrivateKeyInfoBundle(std::shared_ptr<crypto::CTvPrivateKeyInfo> privateKeyInfo,
                               const asn1::CTvX509AttributeSet* bagAttributes);
    virtual ~CTvPfxPrivateKeyInfoBundle();

    const std::shared_ptr<crypto::CTvPrivateKeyInfo>& privateKeyInfo() const { return privateKeyInfo_; }
    const std::shared_ptr<asn1::CTvX509AttributeSet>& attributes() const { return attributes_; }
    /// The local key identifier's bytes; empty when the key has none.
    const CTvByteArray& localKeyId() const { return localKeyId_; }

private:
    std::shared_ptr<crypto::CTvPrivateKeyInfo> privateKeyInfo_;
    std::shared_ptr<asn1::CTvX509AttributeSet> attributes_;
    CTvByteArray localKeyId_;
};

} // namespace tev::pki
