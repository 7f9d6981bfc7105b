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

/// True when a failure while reading the safe contents lies in the file rather than in the
/// password: a structure fault anywhere, and under a verified MAC any failure at all. The MAC has
/// proved the password, so encrypted data that does not decipher to safe contents (junk that is no
/// SEQUENCE, nothing, or a SEQUENCE that does not read), or that cannot be deciphered, was not
/// written as its parameters say; answering "wrong password" would send the user after another one.
bool formatFault(const CTvException& e, bool macChecked)
{
    return macChecked || dynamic_cast<const asn1::CASN1Exception*>(&e) != nullptr;
}

/// The shrouded keys an open meets. Under a verified MAC (passwordProven) a key that a PBES2 the
/// library runs deciphers to no key information refuses the whole file as a structure fault: it was
/// enciphered otherwise than its parameters say (under another key derivation, or damaged), and an
/// open that succeeded would hand back the container without that key. Without MAC data such keys
/// are counted, so that a password under which none deciphers is told apart as a wrong one.
struct KeyTally
{
    bool passwordProven = false;
    std::size_t deciphered = 0;
    std::size_t notUnderPassword = 0; // deciphered, with an algorithm the library runs, to no key
};

bool classifyOne(const TvSafeBagPtr& bag, PfxBagLists& lists, const CTvByteArray& textPassword,
                 KeyTally* tally);

void classifyAll(const asn1::CTvPKCS12SafeContents& safeContents, PfxBagLists& lists,
                 const CTvByteArray& textPassword, KeyTally* tally)
{
    for (const TvSafeBagPtr& bag : safeContents.bags()) {
        if (!classifyOne(bag, lists, textPassword, tally)) {
            lists.otherBags.push_back(bag);
        }
    }
}

bool classifyOne(const TvSafeBagPtr& bag, PfxBagLists& lists, const CTvByteArray& textPassword,
                 KeyTally* tally)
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
            if (tally != nullptr &&
                asn1::pbes2CanDecipher(shrouded->encryptedPrivateKeyInfo()->encryptionAlgorithm().get())) {
                if (tally->passwordProven) {
                    throw new asn1::CASN1Exception(
                        held.release(), "Pfx: личный ключ не расшифровывается, хотя MAC подтвердил пароль.");
                }
                ++tally->notUnderPassword;
            }
            return false;
        }
        if (tally != nullptr) {
            ++tally->deciphered;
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
        classifyAll(*nested->safeContents(), lists, textPassword, tally);
        return true;
    }
    default:
        tevTrace("Неподдерживаемый тип SafeBag: %s.", bag->bagId().toText().c_str());
        return false;
    }
}

/// Whether the safe holds encrypted data contents (read, by the time this is asked, under the
/// password).
bool hasEncryptedContent(const asn1::CTvAuthentificatedSafe& safe)
{
    for (const asn1::TvPKCS7ContentInfoPtr& info : safe.contentInfos()) {
        if (info->contentType().equals(&asn1::id_encryptedData)) {
            return true;
        }
    }
    return false;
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
    const bool macChecked = pfx->macData() != nullptr;
    const asn1::TvAuthentificatedSafePtr safe = pfx->getAuthentificatedSafe();
    std::uint64_t iterations = contentIterations(*safe);
    checkIterationBudget(iterations);
    const CTvByteArray textPassword = passwordToUtf8(password);
    std::vector<asn1::TvPKCS12SafeContentsPtr> contents;
    try {
        contents = safe->getSafeContents(textPassword);
    } catch (CTvException* e) {
        TvExceptionHolder held(e);
        if (e != nullptr && formatFault(*e, macChecked)) {
            throw new asn1::CASN1Exception(held.release(), "Pfx: ошибка в формате содержимого контейнера.");
        }
        throw new CPKCS12Exception(held.release(), "Помилка розшифрування ключового контейнера.");
    }
    for (const asn1::TvPKCS12SafeContentsPtr& safeContents : contents) {
        iterations += keyIterations(*safeContents);
    }
    checkIterationBudget(iterations);
    PfxBagLists lists;
    KeyTally tally;
    tally.passwordProven = macChecked;
    for (const asn1::TvPKCS12SafeContentsPtr& safeContents : contents) {
        classifyAll(*safeContents, lists, textPassword, &tally);
    }
    // Without MAC data only what the password deciphers can vouch for it. When nothing encrypted
    // under it read and every key it deciphered gave junk, the password is wrong, and an open that
    // succeeded would hand back a container without its keys (and save it so).
    if (!macChecked && tally.notUnderPassword != 0 && tally.deciphered == 0 && !hasEncryptedContent(*safe)) {
        throw new CPKCS12Exception(nullptr, "Невірний пароль або порушено цілісність ключового контейнера.");
    }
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
