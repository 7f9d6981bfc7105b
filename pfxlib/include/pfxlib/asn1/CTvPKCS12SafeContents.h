// PKCS#12 SafeContents: the ordered bags of one content of an authenticated safe.
#pragma once

#include <pfxlib/asn1/CTvDERInputStream.h>
#include <pfxlib/asn1/CTvPKCS12SafeBag.h>

#include <memory>
#include <vector>

namespace tev::asn1 {

/// SafeContents ::= SEQUENCE OF SafeBag, in the order read or added.
class PFXLIB_API CTvPKCS12SafeContents : public CASN1Object
{
public:
    /// Deepest nesting of safe contents read inside one another (a safe-contents bag in a safe
    /// contents, an OCTET STRING holding one), each OCTET STRING decoded again counting as one more
    /// level. Such a step starts a fresh DER reading, which the reader's own depth limit does not
    /// cover.
    static constexpr unsigned kMaxNesting = kMaxEncapsulatedNesting;

    CTvPKCS12SafeContents() = default;
    CTvPKCS12SafeContents(const CTvPKCS12SafeContents&) = default;
    CTvPKCS12SafeContents& operator=(const CTvPKCS12SafeContents&) = delete;

    /// A new safe contents sharing the bags.
    CASN1Object* clone() const override;
    /// The same number of bags, each equal to its counterpart in order.
    bool equals(const CASN1Object* other) const override;
    /// SEQUENCE OF the bags in order.
    void encode(ITvOutputStream& out) const override;

    const std::vector<TvPKCS12SafeBagPtr>& bags() const { return bags_; }
    /// Appends a bag at the end.
    void add(TvPKCS12SafeBagPtr bag) { bags_.push_back(std::move(bag)); }

private:
    std::vector<TvPKCS12SafeBagPtr> bags_;
};

using TvPKCS12SafeContentsPtr = std::shared_ptr<CTvPKCS12SafeContents>;

/// A safe contents (cloned), a SEQUENCE of SafeBags, or a byte array or OCTET STRING holding the
/// DER of either. A bag of a kind that holds no key (certificate, CRL, secret, another kind) whose
/// value does not read is kept as a generic bag with its value as read. Throws CASN1Exception (also
/// past kMaxNesting), or what the reader of a key or of nested safe contents throws.
PFXLIB_API TvPKCS12SafeContentsPtr decodeSafeContents(const CTvObject* object);

} // namespace tev::asn1
