// The PFX container: opening a PKCS#12 file under a password into typed bag lists, adding and
// removing bags, and writing the lists back as a new file with or without password protection.
#include <pfxlib/pki/CPfxContainer.h>

#include "der_impl.h"
#include "pfx_integrity_impl.h"

#include <pfxlib/CTvException.h>
#include <pfxlib/asn1/CTvAuthentificatedSafe.h>
#include <pfxlib/asn1/CTvDERInputStream.h>
#include <pfxlib/asn1/CTvDEROutputStream.h>
#include <pfxlib/asn1/CTvEncryptedPrivateKeyInfo.h>
#include <pfxlib/asn1/CTvPBES2AlgorithmIdentifier.h>
#include <pfxlib/asn1/CTvPKCS7EncryptedData.h>
#include <pfxlib/asn1/CTvPfx.h>
#include <pfxlib/asn1/pfx_oids.h>
#include <pfxlib/crypto/CTvG28147Sblock.h>
#include <pfxlib/crypto/CTvPBES2Parameters.h>
#include <pfxlib/pki/CPKCS12Exception.h>
#include <pfxlib/pki/pfx_auth_safe.h>
#include <pfxlib/pki/pfx_integrity.h>
#include <pfxlib/tev_text.h>
#include <pfxlib/tev_trace.h>

#include <optional>

namespace tev::pki {
namespace {

template <class Lists> auto listOf(Lists& lists, std::uint32_t type) -> decltype(&lists.certificates)
{
    switch (type) {
    case kPfxCertBag:
        return &lists.certificates;
    case kPfxCrlBag:
        return &lists.crls;
    case kPfxSecretBag:
        return &lists.secrets;
    default:
        return nullptr;
    }
}

/// A shrouded key bag with the key encrypted under a fresh PBES2 identifier and the text password.
TvSafeBagPtr shroud(const crypto::TvPrivateKeyInfoPtr& key, const asn1::TvX509AttributeSetPtr& attributes,
                    const crypto::TvG28147SblockPtr& sblock, const CTvByteArray& textPassword)
{
    const asn1::TvAlgorithmIdentifierPtr identifier(PfxMakePbes2Identifier(sblock));
    return std::make_shared<asn1::CTvPKCS8ShroudedKeyBag>(
        asn1::encryptPrivateKeyInfo(identifier, *key, textPassword), attributes);
}

/// PBKDF2 work one open may spend: the cap of one key derivation times four. A file within it opens
/// in a few seconds at worst; one that asks more (many keys at the cap, and no MAC to stop a wrong
/// password before the keys) is refused before any key is derived.
constexpr std::uint64_t kOpenIterationBudget = 4ull * crypto::CTvPBKDF2ParameterSpec::kMaxIterationCount;

/// The PBKDF2 iteration count a PBES2 identifier asks for; 0 for another algorithm.
std::uint64_t pbes2Iterations(const asn1::CTvAlgorithmIdentifier* identifier)
{
    const auto* pbes2 = dynamic_cast<const asn1::CTvPBES2AlgorithmIdentifier*>(identifier);
    if (pbes2 == nullptr || !pbes2->typedParameters() || !pbes2->typedParameters()->keyDerivation()) {
        return 0;
    }
    return pbes2->typedParameters()->keyDerivation()->iterationCount();
}

/// The iterations the encrypted contents of the safe ask for. A content that does not read counts
/// nothing here: reading it fails later with its own status.
std::uint64_t contentIterations(const asn1::CTvAuthentificatedSafe& safe)
{
    std::uint64_t total = 0;
    for (const asn1::TvPKCS7ContentInfoPtr& info : safe.contentInfos()) {
        if (!info->contentType().equals(&asn1::id_encryptedData)) {
            continue;
        }
        try {
            const auto data = asn1::CTvPKCS7EncryptedData::getInstanceSPtr(info->content().get());
            total += pbes2Iterations(data->encryptedContentInfo()->contentEncryptionAlgorithm().get());
        } catch (CTvException* e) {
            const TvExceptionHolder held(e);
        }
    }
    return total;
}

/// The iterations the shrouded keys of the safe contents ask for, nested safe contents included.
std::uint64_t keyIterations(const asn1::CTvPKCS12SafeContents& safeContents)
{
    std::uint64_t total = 0;
    for (const TvSafeBagPtr& bag : safeContents.bags()) {
        if (const auto* shrouded = dynamic_cast<const asn1::CTvPKCS8ShroudedKeyBag*>(bag.get())) {
            total += pbes2Iterations(shrouded->encryptedPrivateKeyInfo()->encryptionAlgorithm().get());
        } else if (const auto* nested = dynamic_cast<const asn1::CTvPKCS12SafeContentsBag*>(bag.get())) {
            total += keyIterations(*nested->safeContents());
        }
    }
    return total;
}

void checkIterationBudget(std::uint64_t iterations)
{
    if (iterations > kOpenIterationBudget) {
        throw new asn1::CASN1Exception(string_sprintf(
            "Pfx: содержимое и ключи контейнера требуют %llu итераций PBKDF2, допустимо не более %llu.",
            static_cast<unsigned long long>(iterations),
            static_cast<unsigned long long>(kOpenIterationBudget)));
    }
}

/// What the parts of a file an open has tried say about the password, and the one place that
/// decides the open's outcome from it. A verified MAC proves the password, and so does any part
/// that deciphers under it: an encrypted content to safe contents, a shrouded key to key
/// information. Once it is proved, a part that does not decipher (under a PBES2 the library runs,
/// for keys) was enciphered otherwise than its parameters say: with another key derivation, as
/// files that name none or HMAC-SHA256 may be, under another password, or damaged. The file is then
/// refused as a structure fault; an open that went on would hand back the container without that
/// part, and a save would lose it for good. While nothing has deciphered, a failing part is what a
/// wrong password gives, and the file keeps the password status. The parts are tried in turn and a
/// failure may come before the part that proves the password, so the first failure is held until
/// the proof comes or every part was tried.
class PasswordProof
{
public:
    enum class Part { content, key };

    explicit PasswordProof(bool macVerified) : proof_(macVerified ? Proof::mac : Proof::none) {}

    /// A part deciphered under the password: the password is proved, and a failure held refuses the
    /// file now.
    void deciphered()
    {
        if (proof_ == Proof::none) {
            proof_ = Proof::part;
        }
        refuseIfProved();
    }

    /// A part that did not decipher (cause: why, owned from now on, may be null): refuses the file
    /// at once when the password is proved, else the first such failure is held.
    void failed(Part part, CTvException* cause)
    {
        TvExceptionHolder held(cause);
        if (!failure_.has_value()) {
            failure_ = part;
            cause_ = std::move(held);
        }
        refuseIfProved();
    }

    /// Every part was tried: a failure still held, with nothing to prove the password, is a wrong
    /// password.
    void settle()
    {
        if (!failure_.has_value()) {
            return;
        }
        if (*failure_ == Part::key) {
            throw new CPKCS12Exception(nullptr,
                                       "Невірний пароль або порушено цілісність ключового контейнера.");
        }
        throw new CPKCS12Exception(cause_.release(), "Помилка розшифрування ключового контейнера.");
    }

private:
    enum class Proof { none, mac, part };

    void refuseIfProved()
    {
        if (proof_ == Proof::none || !failure_.has_value()) {
            return;
        }
        const bool mac = proof_ == Proof::mac;
        if (*failure_ == Part::key) {
            throw new asn1::CASN1Exception(
                cause_.release(), mac ? "Pfx: личный ключ не расшифровывается, хотя MAC подтвердил пароль."
                                      : "Pfx: личный ключ не расшифровывается, хотя другая часть контейнера "
                                        "расшифрована этим паролем.");
        }
        throw new asn1::CASN1Exception(cause_.release(),
                                       mac ? "Pfx: ошибка в формате содержимого контейнера."
                                           : "Pfx: зашифрованное содержимое не расшифровывается, хотя другая "
                                             "часть контейнера расшифрована этим паролем.");
    }

    Proof proof_;
    std::optional<Part> failure_;
    TvExceptionHolder cause_;
};

bool classifyOne(const TvSafeBagPtr& bag, PfxBagLists& lists, const CTvByteArray& textPassword,
                 PasswordProof* proof);

void classifyAll(const asn1::CTvPKCS12SafeContents& safeContents, PfxBagLists& lists,
                 const CTvByteArray& textPassword, PasswordProof* proof)
{
    for (const TvSafeBagPtr& bag : safeContents.bags()) {
        if (!classifyOne(bag, lists, textPassword, proof)) {
            lists.otherBags.push_back(bag);
        }
    }
}

bool classifyOne(const TvSafeBagPtr& bag, PfxBagLists& lists, const CTvByteArray& textPassword,
                 PasswordProof* proof)
{
    switch (bag->bagType()) {
    case kPfxKeyBag: {
        const auto* keyBag = dynamic_cast<const asn1::CTvPKCS12KeyBag*>(bag.get());
        if (keyBag == nullptr) {
            return false;
        }
        lists.keys.push_back(std::make_shared<CTvPfxPrivateKeyInfoBundle>(keyBag->privateKeyInfo(),
                                                                          keyBag->attributes().get()));
        return true;
    }
    case kPfxShroudedKeyBag: {
        const auto* shrouded = dynamic_cast<const asn1::CTvPKCS8ShroudedKeyBag*>(bag.get());
        if (shrouded == nullptr) {
            return false;
        }
        crypto::TvPrivateKeyInfoPtr key;
        try {
            key = shrouded->encryptedPrivateKeyInfo()->decrypt(textPassword);
        } catch (CTvException* e) {
            TvExceptionHolder held(e);
            tevTrace("Error decrypting ShroudedKeyBag: %s", e != nullptr ? e->fullText().c_str() : "");
            // Only a key the library can decipher at all says something about the password or the
            // file; one under an algorithm it does not run is kept aside and written back as read.
            if (proof != nullptr &&
                asn1::pbes2CanDecipher(shrouded->encryptedPrivateKeyInfo()->encryptionAlgorithm().get())) {
                proof->failed(PasswordProof::Part::key, held.release());
            }
            return false;
        }
        if (proof != nullptr) {
            proof->deciphered();
        }
        lists.keys.push_back(std::make_shared<CTvPfxPrivateKeyInfoBundle>(key, shrouded->attributes().get()));
        return true;
    }
    case kPfxCertBag:
        if (dynamic_cast<const asn1::CTvPKCS12CertBag*>(bag.get()) == nullptr) {
            return false;
        }
        lists.certificates.push_back(bag);
        return true;
    case kPfxCrlBag:
        if (dynamic_cast<const asn1::CTvPKCS12CrlBag*>(bag.get()) == nullptr) {
            return false;
        }
        lists.crls.push_back(bag);
        return true;
    case kPfxSecretBag:
        if (dynamic_cast<const asn1::CTvPKCS12SecretBag*>(bag.get()) == nullptr) {
            return false;
        }
        tevTrace("SafeBag size=%u", asn1::encodeDER(*bag).length());
        lists.secrets.push_back(bag);
        return true;
    case kPfxSafeContentsBag: {
        const auto* nested = dynamic_cast<const asn1::CTvPKCS12SafeContentsBag*>(bag.get());
        if (nested == nullptr) {
            return false;
        }
        classifyAll(*nested->safeContents(), lists, textPassword, proof);
        return true;
    }
    default:
        tevTrace("Неподдерживаемый тип SafeBag: %s.", bag->bagId().toText().c_str());
        return false;
    }
}

} // namespace

bool classifyBag(const TvSafeBagPtr& bag, PfxBagLists& lists, const CTvByteArray& textPassword)
{
    return classifyOne(bag, lists, textPassword, nullptr);
}

void classifySafeContents(const asn1::CTvPKCS12SafeContents& safeContents, PfxBagLists& lists,
                          const CTvByteArray& textPassword)
{
    classifyAll(safeContents, lists, textPassword, nullptr);
}

CPfxContainer::CPfxContainer(std::u16string_view password, PfxBagLists lists)
    : password_(password.begin(), password.end()), lists_(std::move(lists))
{
}

CPfxContainer::~CPfxContainer() = default;

std::shared_ptr<CPfxContainer> CPfxContainer::create(std::u16string_view password)
{
    return std::shared_ptr<CPfxContainer>(new CPfxContainer(password, PfxBagLists()));
}

std::shared_ptr<CPfxContainer> CPfxContainer::open(std::u16string_view password, ITvInputStream& input)
{
    const std::unique_ptr<asn1::CASN1Object> object(asn1::readDERObject(input));
    const asn1::TvPfxPtr pfx = asn1::CTvPfx::getInstanceSPtr(object.get());
    if (!pfx->verifyMac(password)) {
        throw new CPKCS12Exception(nullptr, "Невірний пароль або порушено цілісність ключового контейнера.");
    }
    PasswordProof proof(pfx->macData() != nullptr);
    const asn1::TvAuthentificatedSafePtr safe = pfx->getAuthentificatedSafe();
    std::uint64_t iterations = contentIterations(*safe);
    checkIterationBudget(iterations);
    const CTvByteArray textPassword = passwordToUtf8(password);
    // Every content info is tried, also after one failed: a later one may prove the password.
    std::vector<asn1::TvPKCS12SafeContentsPtr> contents;
    for (const asn1::TvPKCS7ContentInfoPtr& info : safe->contentInfos()) {
        try {
            contents.push_back(pfxReadContentInfo(*info, textPassword));
        } catch (CTvException* e) {
            TvExceptionHolder held(e);
            // A structure fault lies in the file whatever the password; anything else is data that
            // did not decipher.
            if (dynamic_cast<const asn1::CASN1Exception*>(e) != nullptr) {
                throw new asn1::CASN1Exception(held.release(),
                                               "Pfx: ошибка в формате содержимого контейнера.");
            }
            proof.failed(PasswordProof::Part::content, held.release());
            continue;
        }
        if (info->contentType().equals(&asn1::id_encryptedData)) {
            proof.deciphered();
        }
    }
    for (const asn1::TvPKCS12SafeContentsPtr& safeContents : contents) {
        iterations += keyIterations(*safeContents);
    }
    checkIterationBudget(iterations);
    PfxBagLists lists;
    for (const asn1::TvPKCS12SafeContentsPtr& safeContents : contents) {
        classifyAll(*safeContents, lists, textPassword, &proof);
    }
    proof.settle();
    return std::shared_ptr<CPfxContainer>(new CPfxContainer(password, std::move(lists)));
}

void CPfxContainer::encode(ITvOutputStream& output, bool protect) const
{
    asn1::CTvPKCS12SafeContents rest;         // everything but shrouded keys; encrypted when protected
    asn1::CTvPKCS12SafeContents shroudedKeys; // written as a plain data content
    const CTvByteArray textPassword = passwordToUtf8(password());
    const auto keySblock = std::make_shared<crypto::CTvG28147Sblock>();

    for (const TvKeyBundlePtr& key : lists_.keys) {
        if (protect) {
            shroudedKeys.add(shroud(key->privateKeyInfo(), key->attributes(), keySblock, textPassword));
        } else {
            rest.add(std::make_shared<asn1::CTvPKCS12KeyBag>(key->privateKeyInfo(), key->attributes()));
        }
    }
    for (const auto* list : {&lists_.certificates, &lists_.crls, &lists_.secrets}) {
        for (const TvSafeBagPtr& bag : *list) {
            rest.add(bag);
        }
    }
    for (const TvSafeBagPtr& bag : lists_.otherBags) {
        if (!protect) {
            rest.add(bag);
            continue;
        }
        const auto* keyBag = dynamic_cast<const asn1::CTvPKCS12KeyBag*>(bag.get());
        if (bag->bagType() == kPfxShroudedKeyBag) {
            shroudedKeys.add(bag);
        } else if (bag->bagType() == kPfxKeyBag && keyBag != nullptr) {
            shroudedKeys.add(shroud(keyBag->privateKeyInfo(), bag->attributes(), keySblock, textPassword));
        } else {
            // Everything else goes into the encrypted content, a bag that only claims to be a key
            // included: it cannot be shrouded, and the plain content would show it in the clear.
            rest.add(bag);
        }
    }

    asn1::CTvAuthentificatedSafe safe;
    if (!shroudedKeys.bags().empty()) {
        safe.addDataContent(shroudedKeys);
    }
    if (!rest.bags().empty()) {
        if (protect) {
            safe.addEncryptedContent(textPassword, rest);
        } else {
            safe.addDataContent(rest);
        }
    }
    const asn1::TvPfxPtr pfx =
        protect ? PfxMakeWithMac(password(), pfxWriteIterations(), safe) : PfxMakeWithoutMac(safe);
    pfx->encode(output);
}

bool CPfxContainer::addBag(const TvSafeBagPtr& bag)
{
    if (bag == nullptr) {
        return false;
    }
    // Sorted into a copy first, so a refused bag or a failure half-way leaves the lists as they were.
    // A shrouded key is tried under the container's password first, then under the empty one.
    PfxBagLists updated = lists_;
    bool taken = false;
    if (bag->bagType() == kPfxShroudedKeyBag && !password_.empty()) {
        taken = classifyBag(bag, updated, passwordToUtf8(password()));
        if (!taken) {
            updated = lists_;
        }
    }
    if (!taken) {
        taken = classifyBag(bag, updated, CTvByteArray());
    }
    if (taken) {
        lists_ = std::move(updated);
    }
    return taken;
}

bool CPfxContainer::removeBag(std::uint32_t type, std::uint32_t index)
{
    if (type == kPfxKeyBag || type == kPfxShroudedKeyBag) {
        if (index >= lists_.keys.size()) {
            return false;
        }
        lists_.keys.erase(lists_.keys.begin() + index);
        return true;
    }
    std::vector<TvSafeBagPtr>* list = listOf(lists_, type);
    if (list == nullptr || index >= list->size()) {
        return false;
    }
    list->erase(list->begin() + index);
    return true;
}

std::size_t CPfxContainer::bagCount(std::uint32_t type) const
{
    if (type == kPfxKeyBag || type == kPfxShroudedKeyBag) {
        return lists_.keys.size();
    }
    const std::vector<TvSafeBagPtr>* list = listOf(lists_, type);
    return list == nullptr ? 0 : list->size();
}

} // namespace tev::pki
