// Signed XML: the "CSignature" structure, the digest walk over its signed elements, signing and
// checking through the embedded key-container context, and signed files.
#include <pkicore/keys/TVmXMLSigner.h>

#include <cstring>
#include <memory>
#include <vector>

#include <openssl/evp.h>

#include <baselib/status_codes.h>
#include <pkicore/keys/TCSBaseKey.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/xml/TCXMLNode.h>
#include <pkicore/objects/xml/TCXMLParser.h>
#include <pkicore/ossl/dstu/TVmEvpKey.h>
#include <pkicore/ossl/nids/kvo_nids.h>

#include "../objects/xml/xml_impl.h"
#include "../ossl/nids/obj_table_impl.h"

namespace {

const char* const kMethod = "DSTU 4145-2002";

// Text of an element: held as UTF-8 like all element text.
TCString utf8Of(const TCString& text)
{
    TCString out;
    if (!text.isEmpty()) {
        out.toUtf8(text.c_str());
    }
    return out;
}

bool isDstuKey(const EVP_PKEY* key)
{
    return EVP_PKEY_get_base_id(key) == kvo::ossl::nidToOssl(KVO_NID_DSTUkeyFormat_PB);
}

bool sameBytes(const TCASN1OctetString& a, const TCASN1OctetString& b)
{
    const int n = a.getLength();
    return n > 0 && n == b.getLength() && std::memcmp(a.getData(), b.getData(), static_cast<size_t>(n)) == 0;
}

} // namespace

void convertAttrCP(TCXMLNode* node)
{
    if (node == nullptr) {
        return;
    }
    TTCSortedStringList<TCXMLAttribute>* attrs = node->getAttributes();
    for (int i = 0; i < attrs->count(); ++i) {
        TCXMLAttribute* a = attrs->at(i);
        a->value = a->strValue();
    }
    for (int i = 0; i < node->nodesCount(); ++i) {
        convertAttrCP(node->at(i));
    }
}

TVmXMLSigner::TVmXMLSigner() = default;

TVmXMLSigner::TVmXMLSigner(TVmGetCertFunc getCert, void* user) : getCert_(getCert), user_(user) {}

TVmXMLSigner::~TVmXMLSigner()
{
    free();
}

void TVmXMLSigner::free()
{
    delete root_;
    root_ = nullptr;
}

void TVmXMLSigner::clear()
{
    free();
    signedInfo_ = nullptr;
    signatureValue_ = nullptr;
    keyInfo_ = nullptr;
    x509SKI_ = nullptr;
    x509SubjectName_ = nullptr;
    signedObject_ = nullptr;
}

void TVmXMLSigner::setGetCertFunc(TVmGetCertFunc getCert, void* user)
{
    getCert_ = getCert;
    user_ = user;
}

KvoStatus TVmXMLSigner::openCsp(const char* name, const char* password)
{
    const KvoStatus st = csp_.load(name, password);
    if (!bxl::isFailure(st)) {
        initSignStructure();
        setupCspCert();
    }
    return st;
}

KvoStatus TVmXMLSigner::initSignStructure()
{
    clear();
    root_ = new TCXMLNode("CSignature", nullptr);
    signedInfo_ = root_->addChild(nullptr, "SignedInfo");
    signedInfo_->addChildAndAttribute("SignatureMethod", "Algorithm", kMethod);
    keyInfo_ = signedInfo_->addChild(nullptr, "KeyInfo");
    TCXMLNode* data = keyInfo_->addChild(nullptr, "X509Data");
    x509SKI_ = data->addChild(nullptr, "X509SKI");
    x509SubjectName_ = data->addChild(nullptr, "X509SubjectName");
    signatureValue_ = root_->addChild(nullptr, "SignatureValue");
    signedObject_ = root_->addChild(nullptr, "SignedObject");
    root_->setLevel(0);
    return 0;
}

bool TVmXMLSigner::setupCspCert()
{
    TKvo509* self = csp_.getSelfCrt();
    const ASN1_OCTET_STRING* ski = self != nullptr ? self->getSubjectKeyID() : nullptr;
    if (ski == nullptr || x509SKI_ == nullptr || x509SubjectName_ == nullptr) {
        return false;
    }
    TCString b64;
    b64.toBase64(ASN1_STRING_get0_data(ski), ASN1_STRING_length(ski));
    x509SKI_->setValue(b64.c_str());
    const TKvo509Name* subject = self->getSubject();
    if (subject != nullptr) {
        // Element text is UTF-8: a name in code page 1251 would not survive the save and reload,
        // and a Cyrillic signer's signature would then fail.
        x509SubjectName_->setValue(utf8Of(subject->oneLine()).c_str());
    }
    return true;
}

void TVmXMLSigner::setObject(TCXMLNode* document, bool /*copy*/)
{
    if (root_ == nullptr) {
        delete document;
        return;
    }
    if (signedObject_ == nullptr) {
        signedObject_ = root_->addChild(nullptr, "SignedObject");
        signedObject_->setLevel(root_->getLevel() + 1);
    }
    if (document != nullptr) {
        if (kvo::xml::isSelfOrAncestor(document, signedObject_)) {
            // The structure itself (or its "SignedObject"): a copy of it becomes the document, as
            // when a signed structure is signed again by another signer.
            document = document->duplicate();
        } else if (document->owner() != nullptr) {
            // Taken from its owner first: it may be the document the element holds now.
            document->owner()->remove(document);
        }
    }
    signedObject_->freeAll(false);
    if (document != nullptr) {
        signedObject_->insert(document);
    }
}

TCXMLNode* TVmXMLSigner::getObject(bool copy)
{
    return copy && signedObject_ != nullptr ? signedObject_->duplicate() : signedObject_;
}

TCXMLNode* TVmXMLSigner::getSignRoot(bool copy)
{
    return copy && root_ != nullptr ? root_->duplicate() : root_;
}

KvoStatus TVmXMLSigner::setSignRoot(TCXMLNode* node, bool copy)
{
    if (node == nullptr) {
        return KVO_E_PARSE;
    }
    TCXMLNode* found = node->compareIC("CSignature") == 0 ? node : node->findNode("CSignature");
    if (found == nullptr) {
        return KVO_E_PARSE;
    }
    // The element is taken before the old tree goes: it may lie in that tree (the inner signature
    // of a counter-signed document) or be its root.
    TCXMLNode* taken = found;
    if (copy) {
        taken = found->duplicate();
    } else {
        // The element leaves its former owner: the signer alone destroys it.
        if (found->owner() != nullptr) {
            found->owner()->remove(found);
        }
        if (found == root_) {
            root_ = nullptr;
        }
    }
    clear();
    root_ = taken;
    signedInfo_ = root_->findNode("SignedInfo");
    if (signedInfo_ == nullptr) {
        return KVO_E_PARSE;
    }
    if (signedInfo_->getStringAttrNC("SignatureMethod.Algorithm", "").compareIC(kMethod) != 0) {
        return KVO_E_BAD_ALGORITHM;
    }
    keyInfo_ = signedInfo_->findNode("KeyInfo");
    TCXMLNode* data = keyInfo_ != nullptr ? keyInfo_->findNode("X509Data") : nullptr;
    x509SKI_ = data != nullptr ? data->findNode("X509SKI") : nullptr;
    if (x509SKI_ == nullptr) {
        return KVO_E_PARSE;
    }
    x509SubjectName_ = data->findNode("X509SubjectName");
    signatureValue_ = root_->findNode("SignatureValue");
    signedObject_ = root_->findNode("SignedObject");
    if (signatureValue_ == nullptr || signedObject_ == nullptr) {
        return KVO_E_PARSE;
    }
    return 0;
}

KvoStatus TVmXMLSigner::updateNodeHesh(TCXMLNode* node, bool recursive)
{
    if (node == nullptr) {
        return KVO_E_PARSE;
    }
    // Kept: the names, values and texts follow each other without separators; signed files
    // depend on it.
    KvoStatus st = csp_.hashUpdate(node->c_str(), node->length());
    if (bxl::isFailure(st)) {
        return st;
    }
    TTCSortedStringList<TCXMLAttribute>* attrs = node->getAttributes();
    for (int i = 0; i < attrs->count(); ++i) {
        const TCXMLAttribute* a = attrs->at(i);
        st = csp_.hashUpdate(a->c_str(), a->length());
        if (!bxl::isFailure(st)) {
            st = csp_.hashUpdate(a->value.c_str(), a->value.length());
        }
        if (bxl::isFailure(st)) {
            return st;
        }
    }
    const TCString& text = node->getValue();
    st = csp_.hashUpdate(text.c_str(), text.length());
    if (bxl::isFailure(st) || !recursive) {
        return st;
    }
    for (int i = 0; i < node->nodesCount(); ++i) {
        st = updateNodeHesh(node->at(i), true);
        if (bxl::isFailure(st)) {
            return st;
        }
    }
    return st;
}

KvoStatus TVmXMLSigner::prepareSign(__Kvo_CDSTUBigNum& hash, EVP_PKEY* key)
{
    // The structure names DSTU 4145 as its method: a key of another kind would put its own
    // signature under that name, and a check with one would accept such a signature.
    const TVmEvpKey* own = key == nullptr ? csp_.signPrivateKey() : nullptr;
    const EVP_PKEY* used = own != nullptr ? static_cast<EVP_PKEY*>(*own) : key;
    if (used != nullptr && !isDstuKey(used)) {
        return KVO_E_CRYPTO_INIT;
    }
    KvoStatus st = csp_.initSign(key);
    if (!bxl::isFailure(st)) {
        st = updateNodeHesh(signedInfo_, true);
    }
    if (!bxl::isFailure(st)) {
        st = updateNodeHesh(signedObject_, true);
    }
    if (!bxl::isFailure(st)) {
        st = csp_.hashFinal(&hash);
    }
    return st;
}

KvoStatus TVmXMLSigner::sign()
{
    if (root_ == nullptr || signatureValue_ == nullptr) {
        return KVO_E_NO_DATA;
    }
    // A name the code page cannot hold would be written as '?': the signed file would not read
    // back as what was signed.
    if (!kvo::xml::namesFitCodePage(root_)) {
        return KVO_E_PARSE;
    }
    __Kvo_CDSTUBigNum hash{};
    KvoStatus st = prepareSign(hash, nullptr);
    if (bxl::isFailure(st)) {
        return st;
    }
    TCSBaseKey signature;
    st = csp_.signHash(&hash, &signature);
    if (bxl::isFailure(st)) {
        return st;
    }
    TCString b64;
    b64.toBase64(signature.buffPtr(), signature.getSize());
    // The new value replaces an earlier signature: a second signing must not leave both texts
    // run together in one element, which nothing could verify. Element text only grows, so the
    // element is replaced by a new one in the same place.
    TCXMLNode* owner = signatureValue_->owner();
    int index = -1;
    for (int i = 0; owner != nullptr && i < owner->nodesCount(); ++i) {
        if (owner->at(i) == signatureValue_) {
            index = i;
        }
    }
    if (index < 0) {
        return KVO_E_PARSE;
    }
    TCXMLNode* fresh = signatureValue_->newObject(signatureValue_->c_str());
    fresh->setValue(b64.c_str());
    const int level = signatureValue_->getLevel();
    delete signatureValue_;
    owner->atInsert(fresh, index);
    fresh->setLevel(level);
    signatureValue_ = fresh;
    return st;
}

KvoStatus TVmXMLSigner::verify()
{
    if (root_ == nullptr || signatureValue_ == nullptr || !kvo::xml::namesFitCodePage(root_)) {
        return KVO_E_PARSE;
    }
    const TCString& text = signatureValue_->getValue();
    std::vector<uint8_t> bytes(text.length() / 4 * 3 + 3);
    uint32_t size = static_cast<uint32_t>(bytes.size());
    if (!text.fromBase64(bytes.data(), &size)) {
        return KVO_E_PARSE;
    }
    TCSBaseKey signature;
    if (size > 0 && signature.setData(bytes.data(), static_cast<int>(size)) != 0) {
        return KVO_E_PARSE;
    }
    const TCASN1OctetString id = getSignerID();
    if (id.getLength() <= 0) {
        return KVO_E_PARSE;
    }
    // Only the signature is checked here: whether the signer's certificate is valid and trusted is
    // for the certificate lookup (the own certificate, or the caller's callback) to decide.
    TKvo509 cert;
    KvoStatus st = findCertifcate(cert, id);
    if (bxl::isFailure(st)) {
        return st;
    }
    TVmEvpKey* pub = cert.getPubKey();
    if (pub == nullptr || pub->get() == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    __Kvo_CDSTUBigNum hash{};
    st = prepareSign(hash, pub->get());
    if (bxl::isFailure(st)) {
        return st;
    }
    return csp_.verifyHash(&hash, &signature);
}

KvoStatus TVmXMLSigner::calcNodeHesh(TCXMLNode* node, __Kvo_CDSTUBigNum& hash)
{
    KvoStatus st = csp_.initSign(nullptr);
    if (!bxl::isFailure(st)) {
        st = updateNodeHesh(node, true);
    }
    if (!bxl::isFailure(st)) {
        st = csp_.hashFinal(&hash);
    }
    return st;
}

KvoStatus TVmXMLSigner::calcNodeHesh(TCXMLNode* node, TCString& text)
{
    __Kvo_CDSTUBigNum hash{};
    const KvoStatus st = calcNodeHesh(node, hash);
    if (!bxl::isFailure(st)) {
        text.toBase64(hash.value, hash.length);
    }
    return st;
}

bool TVmXMLSigner::getSignerID(TCSBaseKey& out)
{
    if (x509SKI_ == nullptr || x509SKI_->getValue().isEmpty()) {
        return false;
    }
    const TCString& text = x509SKI_->getValue();
    std::vector<uint8_t> bytes(text.length() / 4 * 3 + 3);
    uint32_t size = static_cast<uint32_t>(bytes.size());
    if (!text.fromBase64(bytes.data(), &size) || size == 0) {
        return false;
    }
    return out.setData(bytes.data(), static_cast<int>(size)) == 0;
}

TCASN1OctetString TVmXMLSigner::getSignerID()
{
    TCSBaseKey id;
    if (!getSignerID(id)) {
        return TCASN1OctetString();
    }
    return TCASN1OctetString(id.buffPtr(), id.getSize());
}

TCString TVmXMLSigner::getSignerIDStr()
{
    return getSignerID().toHex(false);
}

TKvo509Name TVmXMLSigner::signer()
{
    TKvo509Name name;
    if (x509SubjectName_ != nullptr && !x509SubjectName_->getValue().isEmpty()) {
        TCString line;
        line.fromUtf8(x509SubjectName_->getValue().c_str());
        name.fromOneLine(line);
    }
    return name;
}

KvoStatus TVmXMLSigner::findCertifcate(TKvo509& out, const TCASN1OctetString& keyId)
{
    TKvo509* self = csp_.getSelfCrt();
    if (self != nullptr && sameBytes(self->getKeyID(), keyId)) {
        out = *self;
        return 0;
    }
    if (getCert_ == nullptr) {
        return KVO_E_NO_CERTIFICATE;
    }
    return static_cast<KvoStatus>(getCert_(&out, user_, keyId));
}

KvoStatus TVmXMLSigner::saveToFile(const char* path)
{
    if (root_ == nullptr || path == nullptr) {
        return KVO_E_NO_DATA;
    }
    return root_->saveToFile(path, true) ? 0 : KVO_E_SAVE_OBJECT;
}

KvoStatus TVmXMLSigner::loadFromFile(const char* path)
{
    TCXMLNodeParser parser(true);
    // A received document must not pull in local files or expand macros of this process.
    parser.setDirectives(false);
    const auto st = static_cast<KvoStatus>(parser.load(path));
    if (bxl::isFailure(st)) {
        clear();
        return st;
    }
    TCXMLNode* root = parser.rootPtr();
    if (root == nullptr) {
        clear();
        return KVO_E_PARSE;
    }
    convertAttrCP(root);
    return setSignRoot(root, true);
}

KvoStatus TVmXMLSigner::signXMLFile(const char* source, const char* target)
{
    TCXMLNodeParser parser(true);
    const auto st = static_cast<KvoStatus>(parser.load(source));
    if (bxl::isFailure(st)) {
        return st;
    }
    initSignStructure();
    std::unique_ptr<TCXMLNode> document(parser.rootPtr());
    parser.setRoot(nullptr);
    if (document == nullptr) {
        return KVO_E_NO_DATA;
    }
    convertAttrCP(document.get());
    setObject(document.release(), false);
    TCString output(target);
    if (target == nullptr) {
        output = source;
        output += "sxml";
    }
    if (!setupCspCert()) {
        return KVO_E_NO_CERTIFICATE;
    }
    const KvoStatus signed_ = sign();
    if (bxl::isFailure(signed_)) {
        return signed_;
    }
    return saveToFile(output.c_str());
}

KvoStatus TVmXMLSigner::verifyXMLFile(const char* path)
{
    const KvoStatus st = loadFromFile(path);
    if (bxl::isFailure(st)) {
        return st;
    }
    return verify();
}
