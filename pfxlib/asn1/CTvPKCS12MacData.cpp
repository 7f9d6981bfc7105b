// PKCS#12 MacData and DigestInfo.
#include <pfxlib/asn1/CTvPKCS12MacData.h>

#include "der_impl.h"
#include "x509_impl.h"

#include <pfxlib/asn1/CTvDERInteger.h>
#include <pfxlib/asn1/CTvDEROctetString.h>
#include <pfxlib/asn1/CTvDERSequence.h>

namespace tev::asn1 {

// --- DigestInfo

CASN1Object* CTvDigestInfo::clone() const
{
    return new CTvDigestInfo(*this);
}

void CTvDigestInfo::encode(ITvOutputStream& out) const
{
    // Tested before the SEQUENCE is opened, so a DigestInfo without an algorithm fails before any
    // output.
    if (!algorithm_) {
        throw asn1Error("DigestInfo: отсутствует алгоритм хэширования.");
    }
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) {
        algorithm_->encode(body);
        // digest_ is kept as plain bytes and gets its OCTET STRING wrapper only for writing.
        CTvDEROctetString(digest_).encode(body);
    });
}

// Takes a decoded SEQUENCE or a ready DigestInfo, which is copied; anything else, null included,
// is refused. Errors in either field are wrapped with the field's name, so a nested failure can be
// located.
std::shared_ptr<CTvDigestInfo> CTvDigestInfo::getInstanceSPtr(const CTvObject* object)
{
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        if (const auto* info = dynamic_cast<const CTvDigestInfo*>(object)) {
            return cloneAs(*info);
        }
        throw factoryError(object, "DigestInfo");
    }
    if (seq->count() != 2) {
        throw asn1Error("DigestInfo: недопустимый размер SEQUENCE: %u.", seq->count());
    }
    TvAlgorithmIdentifierPtr algorithm;
    try {
        algorithm = TvAlgorithmIdentifierFactory(seq->elementAt(0));
    } catch (CTvException* e) {
        throw new CASN1Exception(e, "DigestInfo: ошибка в формате 'digestAlgorithm'.");
    }
    try {
        // The digest's length is not compared with the algorithm here; the bytes are taken as they
        // stand.
        const CTvDEROctetString digest = CTvDEROctetString::getInstance(seq->elementAt(1));
        return std::make_shared<CTvDigestInfo>(std::move(algorithm), digest.bytes());
    } catch (CTvException* e) {
        throw new CASN1Exception(e, "DigestInfo: ошибка в формате 'digest'.");
    }
}

// --- MacData

CASN1Object* CTvPKCS12MacData::clone() const
{
    return new CTvPKCS12MacData(*this);
}

void CTvPKCS12MacData::encode(ITvOutputStream& out) const
{
    if (!mac_) {
        throw asn1Error("PKCS12MacData: отсутствует 'mac'.");
    }
    // The order follows PKCS#12: the digest, the salt, then the iteration count. The count is
    // written even when it is 1, so a MacData read from two elements is written back with three.
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) {
        mac_->encode(body);
        CTvDEROctetString(salt_).encode(body);
        // The braces widen the 32-bit count to 64 bits explicitly and would reject a narrowing
        // conversion.
        CTvDERInteger(std::int64_t{iterations_}).encode(body);
    });
}

std::shared_ptr<CTvPKCS12MacData> CTvPKCS12MacData::getInstanceSPtr(const CTvObject* object)
{
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        if (const auto* data = dynamic_cast<const CTvPKCS12MacData*>(object)) {
            return cloneAs(*data);
        }
        throw factoryError(object, "PKCS12MacData");
    }
    // Two elements mean that the iteration count was left out, three that it is present.
    const std::uint32_t n = seq->count();
    if (n != 2 && n != 3) {
        throw asn1Error("PKCS12MacData: недопустимый размер SEQUENCE: %u.", n);
    }
    std::shared_ptr<CTvDigestInfo> mac;
    // DigestInfo reports its own field errors. Wrapping them once more yields a chain from MacData
    // through DigestInfo to the actual cause.
    try {
        mac = CTvDigestInfo::getInstanceSPtr(seq->elementAt(0));
    } catch (CTvException* e) {
        throw new CASN1Exception(e, "PKCS12MacData: ошибка в формате 'mac'.");
    }
    // The salt has to be an OCTET STRING already; no conversion is tried, and the error names the
    // type that was found.
    const auto* salt = dynamic_cast<const CTvDEROctetString*>(seq->elementAt(1));
    if (salt == nullptr) {
        throw asn1Error("PKCS12MacData: недопустимый тип 'mac_salt': %s.",
                        tevTypeName(seq->elementAt(1)).c_str());
    }
    // PKCS#12 gives the count a default of 1, so SEQUENCE { mac, salt } yields 1, while SEQUENCE {
    // mac, salt, 2048 } yields 2048.
    std::int32_t iterations = 1;
    if (n == 3) {
        const auto* count = dynamic_cast<const CTvDERInteger*>(seq->elementAt(2));
        if (count == nullptr) {
            throw asn1Error("PKCS12MacData: недопустимый тип 'iterations': %s.",
                            tevTypeName(seq->elementAt(2)).c_str());
        }
        iterations = count->toInt32();
    }
    return std::make_shared<CTvPKCS12MacData>(std::move(mac), salt->bytes(), iterations);
}

} // namespace tev::asn1
