// PKCS#12 AuthenticatedSafe: the content infos of a PFX, each holding one safe contents in the
// clear or encrypted.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/asn1/CTvPKCS12SafeContents.h>
#include <pfxlib/asn1/CTvPKCS7ContentInfo.h>

#include <memory>
#include <vector>

namespace tev::asn1 {

/// AuthenticatedSafe ::= SEQUENCE OF ContentInfo, in the order read or added. In a PFX it is the
/// DER inside the OCTET STRING content of the PFX's data content info.
class PFXLIB_API CTvAuthentificatedSafe : public CASN1Object
{
public:
    CTvAuthentificatedSafe() = default;
    CTvAuthentificatedSafe(const CTvAuthentificatedSafe&) = default;
    CTvAuthentificatedSafe& operator=(const CTvAuthentificatedSafe&) = delete;

    /// A new safe sharing the content infos.
    CASN1Object* clone() const override;
    /// SEQUENCE OF the content infos (empty: an empty SEQUENCE).
    void encode(ITvOutputStream& out) const override;

    const std::vector<TvPKCS7ContentInfoPtr>& contentInfos() const { return contents_; }
    /// Appends a content info at the end.
    void add(TvPKCS7ContentInfoPtr contentInfo) { contents_.push_back(std::move(contentInfo)); }

    /// The safe contents of every content info in order, encrypted ones decrypted with the
    /// password octets (UTF-8). Implemented with the PFX integrity and privacy steps. Throws
    /// CASN1Exception for a structure fault, CTvCryptoException for a decryption that fails or
    /// gives data that does not read (the structure fault then its cause).
    std::vector<TvPKCS12SafeContentsPtr> getSafeContents(const CTvByteArray& textPassword) const;
    /// Appends a data content info holding the DER of the safe contents.
    void addDataContent(const CTvPKCS12SafeContents& safeContents);
    /// Appends an encrypted-data content info holding the safe contents encrypted under PBES2 with
    /// the password octets (UTF-8).
    void addEncryptedContent(const CTvByteArray& textPassword, const CTvPKCS12SafeContents& safeContents);

    /// A SEQUENCE of content infos; a data content info whose OCTET STRING holds one; an
    /// authenticated safe (cloned). Throws CASN1Exception.
    static std::shared_ptr<CTvAuthentificatedSafe> getInstanceSPtr(const CTvObject* object);

private:
    std::vector<TvPKCS7ContentInfoPtr> contents_;
};

using TvAuthentificatedSafePtr = std::shared_ptr<CTvAuthentificatedSafe>;

} // namespace tev::asn1
