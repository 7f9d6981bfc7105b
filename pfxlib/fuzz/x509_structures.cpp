// Fuzz target: arbitrary bytes read as every X.509 and CMS structure of the library (certificate,
// CRL, attribute and attribute set, CMS signature values, extension, extension list, name, general
// name, issuer-serial, revoked entry and list, policy, QC statement, distribution point, and each
// extension class from its value). What a structure accepts must
// write DER that the same structure takes again and writes to the same bytes; refusals must be
// the library's exceptions, with nothing leaked.
#include <pfxlib/CTvByteArrayStreams.h>
#include <pfxlib/CTvException.h>
#include <pfxlib/asn1/CTvDER.h>
#include <pfxlib/x509/CTvASN1Time.h>
#include <pfxlib/x509/CTvCmsSignatureValues.h>
#include <pfxlib/x509/CTvGeneralName.h>
#include <pfxlib/x509/CTvX509Attribute.h>
#include <pfxlib/x509/CTvX509CRLEntry.h>
#include <pfxlib/x509/CTvX509Certificate.h>
#include <pfxlib/x509/CTvX509CertificatePolicies.h>
#include <pfxlib/x509/CTvX509Crl.h>
#include <pfxlib/x509/CTvX509DistributionPoint.h>
#include <pfxlib/x509/CTvX509KeyExtensions.h>
#include <pfxlib/x509/CTvX509Name.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using namespace tev;
using namespace tev::asn1;

using Structure = std::function<TvASN1ObjectPtr(const CASN1Object*)>;

TvASN1ObjectPtr readDer(const CTvByteArray& b)
{
    CTvByteArrayInputStream in(b);
    CTvDERInputStream der(&in);
    return TvASN1ObjectPtr(der.readObject());
}

// The structure's object and its DER; false when reading or writing refused (freed). isExtension
// tells whether the object was an extension, which writes a whole Extension SEQUENCE.
bool readAndWrite(const Structure& structure, const CASN1Object* object, CTvByteArray& der, bool& isExtension)
{
    try {
        const TvASN1ObjectPtr result = structure(object);
        isExtension = dynamic_cast<const CTvX509Extension*>(result.get()) != nullptr;
        der = encodeDER(*result);
        return true;
    } catch (CTvException* e) {
        delete e;
        return false;
    }
}

void roundTrip(const Structure& structure, const CASN1Object* object)
{
    CTvByteArray first;
    bool isExtension = false;
    // An empty extension list writes nothing at all: there is nothing to read again.
    if (!readAndWrite(structure, object, first, isExtension) || first.length() == 0) {
        return;
    }
    TvASN1ObjectPtr reread;
    try {
        reread = readDer(first);
    } catch (CTvException* e) {
        delete e;
        std::abort();
    }
    // An extension class wrote its whole Extension: that goes back through the extension factory.
    const Structure again =
        isExtension ? [](const CASN1Object* o) -> TvASN1ObjectPtr { return X509ExtensionFactory(o); }
                    : structure;
    CTvByteArray second;
    bool ignored = false;
    if (!readAndWrite(again, reread.get(), second, ignored) || second.length() != first.length() ||
        std::memcmp(second.data(), first.data(), first.length()) != 0) {
        std::abort();
    }
}

template <class T> TvASN1ObjectPtr shared(const T& value)
{
    return std::make_shared<T>(value);
}

// An extension class's factory over the DER of the object, as the extension factory hands it.
template <class F> Structure fromValue(F factory)
{
    return [factory](const CASN1Object* object) -> TvASN1ObjectPtr {
        const CTvDEROctetString value(encodeDER(*object));
        return factory(value);
    };
}

const Structure kStructures[] = {
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return decodeCertificate(o); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return decodeCrl(o); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return AttributeFactory(o); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return shared(CTvX509AttributeSet::getInstance(o)); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvOtherCertID::getInstanceSPtr(o); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvPKCS7SigningCertificateV2::getInstanceSPtr(o); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvESSCertIDv2::getInstanceSPtr(o); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr {
        return CTvPKCS7SignaturePolicyIdentifier::getInstanceSPtr(o);
    },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return X509ExtensionFactory(o); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return decodeExtensions(o); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return decodeX509Name(o); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr {
        return shared(CTvRelativeDistinguishedName::getInstance(o));
    },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return shared(CTvAttributeTypeAndValue::getInstance(o)); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvGeneralName::getInstanceSPtr(o); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return decodeGeneralNames(o); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvX509IssuerSerial::getInstanceSPtr(o); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr {
        std::unique_ptr<CTvX509Validity> v;
        decodeValidity(o, v);
        return TvASN1ObjectPtr(v.release());
    },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvX509CRLEntry::getInstanceSPtr(o); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvX509CRLEntryList::getInstanceSPtr(o); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvX509PolicyInformation::getInstanceSPtr(o); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return CQCStatement::getInstanceSPtr(o); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvX509DistributionPoint::getInstanceSPtr(o); },
    fromValue([](const CTvDEROctetString& v) { return CTvBasicConstraints::getInstanceSPtr(&v, true); }),
    fromValue([](const CTvDEROctetString& v) { return CTvExtendedKeyUsage::getInstanceSPtr(&v, false); }),
    fromValue([](const CTvDEROctetString& v) { return CQCStatements::getInstanceSPtr(&v, false); }),
    fromValue(
        [](const CTvDEROctetString& v) { return CTvX509SubjectKeyIdentifier::getInstanceSPtr(&v, true); }),
    fromValue([](const CTvDEROctetString& v) { return CTvX509CrlReasonCode::getInstanceSPtr(&v, false); }),
    fromValue(
        [](const CTvDEROctetString& v) { return CTvX509CrlInvalidityDate::getInstanceSPtr(&v, false); }),
    [](const CASN1Object* o) -> TvASN1ObjectPtr {
        return CTvPrivateKeyUsagePeriod::getInstanceSPtr(o, false);
    },
    [](const CASN1Object* o) -> TvASN1ObjectPtr {
        return CTvX509AuthorityKeyIdentifier::getInstanceSPtr(o, false);
    },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvX509SubjectAltName::getInstanceSPtr(o, false); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr { return CTvX509IssuerAltName::getInstanceSPtr(o, false); },
    [](const CASN1Object* o) -> TvASN1ObjectPtr {
        return CTvX509CertificatePolicies::getInstanceSPtr(o, false);
    },
    [](const CASN1Object* o) -> TvASN1ObjectPtr {
        return CCRLDistributionPointsExtension::getInstanceSPtr(o, CTvDERObjectIdentifier("2.5.29.31"),
                                                                false);
    },
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0x100000) {
        return 0;
    }
    TvASN1ObjectPtr object;
    try {
        object = readDer(CTvByteArray(data, static_cast<std::uint32_t>(size)));
    } catch (CTvException* e) {
        delete e;
        return 0;
    }
    for (const Structure& structure : kStructures) {
        roundTrip(structure, object.get());
    }
    return 0;
}
