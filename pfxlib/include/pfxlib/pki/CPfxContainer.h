// The in-memory PFX behind a flat-interface handle: the password and the bags of a PKCS#12 file
// sorted into typed lists (keys decrypted), read from DER under a password and written back with or
// without password protection.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/ITvStreams.h>
#include <pfxlib/TvWipingAllocator.h>
#include <pfxlib/asn1/CTvPKCS12SafeContents.h>
#include <pfxlib/export.h>
#include <pfxlib/pki/CTvPfxPrivateKeyInfoBundle.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tev::pki {

/// Bag type numbers: the last arc of the PKCS#12 bag identifier.
enum PfxBagType : std::uint32_t {
    kPfxKeyBag = 1,
    kPfxShroudedKeyBag = 2,
    kPfxCertBag = 3,
    kPfxCrlBag = 4,
    kPfxSecretBag = 5,
    kPfxSafeContentsBag = 6,
};

using TvSafeBagPtr = asn1::TvPKCS12SafeBagPtr;
using TvKeyBundlePtr = std::shared_ptr<CTvPfxPrivateKeyInfoBundle>;

/// The typed lists a container sorts bags into.
struct PfxBagLists
{
    std::vector<TvKeyBundlePtr> keys;
    std::vector<TvSafeBagPtr> certificates;
    std::vector<TvSafeBagPtr> crls;
    std::vector<TvSafeBagPtr> secrets;
    /// Bags no list above took (shrouded keys under an algorithm the library does not run, and, when
    /// sorted by classifySafeContents outside an open, keys that do not decipher; unknown types),
    /// written back as read.
    std::vector<TvSafeBagPtr> otherBags;
};

class PFXLIB_API CPfxContainer
{
public:
    virtual ~CPfxContainer();

    /// A container with the password and empty lists.
    static std::shared_ptr<CPfxContainer> create(std::u16string_view password);
    /// Reads one PFX from input: the MAC is checked (over the stored bytes, then over their
    /// re-encoding), encrypted contents and shrouded keys are decrypted, the bags sorted. The PBKDF2
    /// iterations that contents and keys ask for together are bounded (four times the cap of one
    /// derivation); a file asking more is refused before its keys are derived. The password is
    /// proved by a verified MAC or by any part that deciphers under it (an encrypted content to safe
    /// contents, a shrouded key to key information); the outcome is decided over all parts, in
    /// whatever order they come. Throws CPKCS12Exception (wrong password, broken MAC, and, with
    /// nothing to prove the password, an encrypted content or shrouded key that does not decipher),
    /// CASN1Exception (structure, also inside a plain content; once the password is proved, an
    /// encrypted content that does not decipher to safe contents or a shrouded key under a PBES2
    /// the library runs that does not decipher to key information; too many iterations),
    /// CTvCryptoException (unsupported MAC digest); nothing is kept on failure. A shrouded key under
    /// an algorithm the library does not run goes to the other bags.
    static std::shared_ptr<CPfxContainer> open(std::u16string_view password, ITvInputStream& input);

    /// Writes the DER of a new PFX: protected (shrouded keys in a data content, everything else in
    /// an encrypted data content, a MAC) or plain (one data content, no MAC). The container is not
    /// changed. Throws the exceptions of the steps it calls.
    void encode(ITvOutputStream& output, bool protect) const;

    /// Sorts the bag into its list (a shrouded key only when it decrypts under the container's
    /// password or the empty one);
    /// false when no list takes it, and then nothing is kept.
    bool addBag(const TvSafeBagPtr& bag);
    /// Removes the element at index from the list of the type (1 and 2: keys, 3, 4, 5); false when
    /// the type has no list or the index is not below its length.
    bool removeBag(std::uint32_t type, std::uint32_t index);

    std::u16string_view password() const { return {password_.data(), password_.size()}; }
    void setPassword(std::u16string_view password) { password_.assign(password.begin(), password.end()); }
    const std::vector<TvKeyBundlePtr>& keys() const { return lists_.keys; }
    const std::vector<TvSafeBagPtr>& certificates() const { return lists_.certificates; }
    const std::vector<TvSafeBagPtr>& crls() const { return lists_.crls; }
    const std::vector<TvSafeBagPtr>& secrets() const { return lists_.secrets; }
    const std::vector<TvSafeBagPtr>& otherBags() const { return lists_.otherBags; }
    /// Length of the list of a bag type (1 and 2: keys); 0 for types without a list.
    std::size_t bagCount(std::uint32_t type) const;

private:
    CPfxContainer(std::u16string_view password, PfxBagLists lists);

    TvSecretWideText password_; // wiped whenever it is released
    PfxBagLists lists_;
};

/// Sorts one bag into the lists (see CPfxContainer::addBag; shrouded keys decrypt with the text
/// password); false when no list took it.
PFXLIB_API bool classifyBag(const TvSafeBagPtr& bag, PfxBagLists& lists, const CTvByteArray& textPassword);
/// Every bag of the safe contents through classifyBag; those it refuses go to otherBags.
PFXLIB_API void classifySafeContents(const asn1::CTvPKCS12SafeContents& safeContents, PfxBagLists& lists,
                                     const CTvByteArray& textPassword);

} // namespace tev::pki
