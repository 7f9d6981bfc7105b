// PKCS#12 safe bags, the bag factory and its registry, and safe contents.
#include "pkcs12_fixture.h"

#include <pfxlib/asn1/CTvPKCS12SafeContents.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <typeinfo>

namespace {

using namespace tev;
using namespace tev::asn1;
using namespace pkcs12test;

// Builds SafeBag SEQUENCE { bagId, [0] value, attributes }. Both the value and the attributes are
// finished TLVs copied in as given, so a refusal row can pass a wrong tag for the attributes, and
// an empty attrsHex leaves a SEQUENCE of two elements.
std::string bagHex(const CTvDERObjectIdentifier& id, const std::string& valueHex,
                   const std::string& attrsHex = "")
{
    return tlv(0x30, oidHex(id) + tlv(0xA0, valueHex) + attrsHex);
}

// SEQUENCE { type, [0] inner } of certificate, CRL and secret bags.
std::string typedHex(const CTvDERObjectIdentifier& type, const std::string& innerHex)
{
    // The inner value is not wrapped here: a caller that needs the OCTET STRING around a
    // certificate or CRL adds it, and one row leaves it out to provoke the refusal.
    return tlv(0x30, oidHex(type) + tlv(0xA0, innerHex));
}

// Identifier of a bag kind under the PKCS#12 bag arc. Arcs 1 to 6 are the standard kinds, so
// bagOid(7) and bagOid(8) name kinds that fall to the generic class.
CTvDERObjectIdentifier bagOid(std::uint32_t arc)
{
    CTvDERObjectIdentifier oid("1.2.840.113549.1.12.10.1");
    oid.appendArc(arc);
    return oid;
}

// The parsed tree is a temporary that is released when the return statement ends, so the bag
// handed back must own whatever it keeps from it.
TvPKCS12SafeBagPtr readBag(const std::string& hex)
{
    return SafeBagFactory(parse(hex).get());
}

// SET of two attributes: localKeyId 0A0B and friendlyName "AB". Their SEQUENCE contents take 17
// and 19 bytes, so the encodings begin 3011 and 3013 and already stand in the ascending order DER
// asks of a SET OF. Swapping them would make the round trip depend on whether the writer sorts.
const std::string kAttrs = tlv(0x31, localKeyIdHex("0A0B") + friendlyNameHex("00410042"));

// DSTU 4145 key information with version 0 and curve arc 0 under the little-endian identifier. The
// five key bytes are enough for reading and writing, which is as far as these tests take the key.
std::string keyBagValueHex()
{
    return tlv(0x30, intHex(0) + dstuAlgorithmHex(0, false) + tlv(0x04, "0102030405"));
}

std::string certificateHex()
{
    // The fixture supplies the bare DER certificate; it is compared directly with what the
    // certificate bag holds.
    return pfxtest::hexOf(pfxtest::readFixture("certificate.der"));
}

std::string crlHex()
{
    return pfxtest::hexOf(pfxtest::readFixture("x509_crl_revoked_entries.der"));
}

} // namespace

// The factory and every kind refuse other forms with texts that name the bag; the shrouded-key
// and safe-contents kinds keep the reader's refusal as the cause.
TEST(SafeBags, Refusals)
{
    const std::string cert = tlv(0x04, certificateHex());
    // The rows go from the outside in: first the bag's own SEQUENCE, bagId, tag and attributes,
    // then the values of the separate kinds. An outer row needs an element that is wrong at its
    // own level, as the bagValue "0500" under a valid [0] would otherwise be judged by the reader
    // of the kind.
    const struct
    {
        const char* name;
        std::string hex;
        std::string error;
    } rows[] = {
        {"not a SEQUENCE", "0500", "E:SafeBagFactory: неподдерживаемый тип объекта в фабрике: CTvDERNull."},
        {"one element", tlv(0x30, oidHex(keyBag)), "E:SafeBagFactory: недопустимый размер SEQUENCE: 1."},
        {"four elements", tlv(0x30, oidHex(keyBag) + tlv(0xA0, "0500") + tlv(0x31, "") + "0500"),
         "E:SafeBagFactory: недопустимый размер SEQUENCE: 4."},
        {"bagId not an identifier", tlv(0x30, intHex(1) + tlv(0xA0, "0500")),
         "E:SafeBagFactory: недопустимый тип bagId: CTvDERInteger."},
        {"bagValue not tagged", tlv(0x30, oidHex(keyBag) + "0500"),
         "E:SafeBagFactory: недопустимый тип bagValue: CTvDERNull."},
        {"bagValue under [1]", tlv(0x30, oidHex(keyBag) + tlv(0xA1, "0500")),
         "E:SafeBagFactory: недопустимый номер метки bagValue: 1."},
        {"attributes not a SET", bagHex(bagOid(7), "0500", tlv(0x30, "")),
         "E:SafeBagFactory: недопустимый тип bagAttributes: CTvDERSequence."},
        {"certificate value not a SEQUENCE", bagHex(certBag, "0500"),
         "E:PKCS12CertBag: недопустимый тип bagValue: CTvDERNull"},
        {"certificate value of three elements",
         bagHex(certBag, tlv(0x30, oidHex(x509Certificate) + tlv(0xA0, cert) + "0500")),
         "E:PKCS12CertBag: SEQUENCE должна содержать 2 элемента."},
        {"certId not an identifier", bagHex(certBag, tlv(0x30, intHex(1) + tlv(0xA0, cert))),
         "E:PKCS12CertBag: недопустимый тип certId: CTvDERInteger"},
        {"certValue not tagged", bagHex(certBag, tlv(0x30, oidHex(x509Certificate) + cert)),
         "E:PKCS12CertBag: недопустимый тип certValue: CTvDEROctetString"},
        {"certValue under [1]", bagHex(certBag, tlv(0x30, oidHex(x509Certificate) + tlv(0xA1, cert))),
         "E:PKCS12CertBag: недопустимый номер метки certValue: 1."},
        {"certificate not in an OCTET STRING", bagHex(certBag, typedHex(x509Certificate, certificateHex())),
         "E:PKCS12CertBag: недопустимый тип в помеченном объекте [0]: CTvDERSequence"},
        {"unknown certificate type",
         bagHex(certBag, typedHex(CTvDERObjectIdentifier("1.2.840.113549.1.9.22.3"), cert)),
         "E:PKCS12CertBag: недопустимый тип сертификата: 1.2.840.113549.1.9.22.3"},
        {"CRL under the CRL type identifier",
         bagHex(crlBag, typedHex(CTvDERObjectIdentifier("1.2.840.113549.1.9.23.1"), tlv(0x04, crlHex()))),
         "E:PKCS12CrlBag: неподдерживаемый тип СОС: 1.2.840.113549.1.9.23.1"},
        {"crlValue under [2]",
         bagHex(crlBag, tlv(0x30, oidHex(x509Certificate) + tlv(0xA2, tlv(0x04, crlHex())))),
         "E:PKCS12CrlBag: недопустимый номер метки crlValue: 2."},
        {"secret of one element", bagHex(secretBag, tlv(0x30, oidHex("1.2.3.4"))),
         "E:PKCS12SecretBag: SEQUENCE должна содержать 2 элемента."},
        {"secretTypeId not an identifier", bagHex(secretBag, tlv(0x30, "0500" + tlv(0xA0, "0500"))),
         "E:PKCS12SecretBag: недопустимый тип secretTypeId: CTvDERNull"},
        {"key of two elements", bagHex(keyBag, tlv(0x30, intHex(0) + rsaAlgorithmHex())),
         "E:TvPrivateKeyInfoFactory: недопустимый размер SEQUENCE: 2."},
        {"shrouded key of one element", bagHex(pkcs8ShroudedKeyBag, tlv(0x30, pfxtest::derHex(*pbes2()))),
         "E:PKCS8ShroudedKeyBag: недопустимый формат EncryptedPrivateKeyInfo. Причина: "
         "EncryptedPrivateKeyInfo: "
         "SEQUENCE должна содержать два элемента: 1."},
        {"safe contents holding a NULL", bagHex(safeContentsBag, tlv(0x30, "0500")),
         "E:PKCS12SafeContentsBag: ошибка в формате 'bagValue'. Причина: SafeBagFactory: неподдерживаемый "
         "тип "
         "объекта в фабрике: CTvDERNull."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The tree needs a name because the lambda below passes a raw pointer into it.
        const auto obj = parse(r.hex);
        // The whole text is compared, so a change of wording in a reader breaks its row. A plain
        // key bag lets the key reader's refusal through unchanged, while the shrouded-key and
        // safe-contents rows expect a prefix of their own before the cause.
        EXPECT_EQ(pfxtest::thrown<CASN1Exception>([&] { SafeBagFactory(obj.get()); }), r.error);
    }
}

// Every kind reads into its class and writes back the bytes it was read from, attributes and
// nesting included; the factory picks the class by bagId alone.
TEST(SafeBags, KindsRoundTrip)
{
    // Safe contents with a single secret bag, whose value is the UTF8String "key". It becomes the
    // value of the safe-contents row, so reading that row runs the factory a second time inside
    // itself.
    const std::string nested =
        tlv(0x30, bagHex(secretBag, typedHex(CTvDERObjectIdentifier("1.2.3.4"), tlv(0x0C, "6B6579"))));
    const struct
    {
        const char* name;
        std::string hex;
        // The expected number equals the last arc of bagId, whatever comes before it. Identifier
        // 1.2.3.4.5 therefore gives 5, the same as a secret bag, so bagType alone does not tell
        // the kind.
        std::uint32_t type;
        // A reference, since type_info cannot be copied; the objects that typeid names live until
        // the program ends.
        const std::type_info& cls;
    } rows[] = {
        {"key", bagHex(keyBag, keyBagValueHex(), kAttrs), 1, typeid(CTvPKCS12KeyBag)},
        {"shrouded key",
         bagHex(pkcs8ShroudedKeyBag, tlv(0x30, pfxtest::derHex(*pbes2()) + tlv(0x04, "0102")), kAttrs), 2,
         typeid(CTvPKCS8ShroudedKeyBag)},
        {"certificate", bagHex(certBag, typedHex(x509Certificate, tlv(0x04, certificateHex())), kAttrs), 3,
         typeid(CTvPKCS12CertBag)},
        {"CRL", bagHex(crlBag, typedHex(x509Certificate, tlv(0x04, crlHex()))), 4, typeid(CTvPKCS12CrlBag)},
        {"secret", bagHex(secretBag, typedHex(CTvDERObjectIdentifier("1.2.3.4"), tlv(0x04, "00112233"))), 5,
         typeid(CTvPKCS12SecretBag)},
        {"safe contents", bagHex(safeContentsBag, nested, kAttrs), 6, typeid(CTvPKCS12SafeContentsBag)},
        {"unknown kind", bagHex(bagOid(7), tlv(0x04, "CAFE"), kAttrs), 7, typeid(CTvPKCS12SafeBagGeneric)},
        {"unknown kind without attributes", bagHex(CTvDERObjectIdentifier("1.2.3.4.5"), intHex(9)), 5,
         typeid(CTvPKCS12SafeBagGeneric)},
    };
    std::string all;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto bag = readBag(r.hex);
        // typeid of a reference to a polymorphic object gives its dynamic type, so the check
        // demands the exact class, where a dynamic_cast would also accept a derived one.
        const auto& read = *bag;
        EXPECT_EQ(typeid(read), r.cls);
        EXPECT_EQ(bag->bagType(), r.type);
        EXPECT_EQ(pfxtest::derHex(*bag), r.hex);
        // clone returns a raw pointer that the caller owns.
        const std::unique_ptr<CASN1Object> copy(bag->clone());
        EXPECT_TRUE(copy->equals(bag.get()));
        EXPECT_EQ(pfxtest::derHex(*copy), r.hex);
        // The bags are joined in row order, and the checks below pick them by index: 0 is the key,
        // 2 the certificate, 3 the CRL and 5 the nested safe contents. A row inserted among the
        // first six shifts these indexes.
        all += r.hex;
    }
    // The whole list as safe contents: from the SEQUENCE, from an OCTET STRING and from bytes.
    const std::string contentsHex = tlv(0x30, all);
    const auto fromSeq = decodeSafeContents(parse(contentsHex).get());
    ASSERT_EQ(fromSeq->bags().size(), std::size(rows));
    EXPECT_EQ(pfxtest::derHex(*fromSeq), contentsHex);
    // Certificates compare their extension lists by identity, so separately read copies are
    // compared by their DER.
    const CTvDEROctetString octets(pfxtest::hexBytes(contentsHex.c_str()));
    EXPECT_EQ(pfxtest::derHex(*decodeSafeContents(&octets)), contentsHex);
    const CTvByteArray bytes = pfxtest::hexBytes(contentsHex.c_str());
    EXPECT_EQ(pfxtest::derHex(*decodeSafeContents(&bytes)), contentsHex);
    // An object that is already safe contents is accepted as input too. equals can be used here
    // because the result comes from the same objects and not from a second parse.
    EXPECT_TRUE(decodeSafeContents(fromSeq.get())->equals(fromSeq.get()));
    const CTvDERNull null;
    EXPECT_EQ(pfxtest::thrown<CASN1Exception>([&] { decodeSafeContents(&null); }),
              "E:PKCS12SafeContents: неподдерживаемый объект в фабрике: CTvDERNull");

    // What the typed kinds hold.
    const auto key = std::dynamic_pointer_cast<CTvPKCS12KeyBag>(fromSeq->bags()[0]);
    ASSERT_TRUE(key);
    EXPECT_NE(dynamic_cast<const tev::crypto::CTvDSTU4145PrivateKeyInfo*>(key->privateKeyInfo().get()),
              nullptr);
    ASSERT_TRUE(key->attributes()->findLocalKeyId());
    EXPECT_EQ(pfxtest::hexOf(key->attributes()->findLocalKeyId()->id().bytes()), "0A0B");
    const auto cert = std::dynamic_pointer_cast<CTvPKCS12CertBag>(fromSeq->bags()[2]);
    // A certificate bag holds either a parsed certificate or another value; the X.509 type fills
    // the first and leaves the second null.
    ASSERT_TRUE(cert && cert->certificate());
    EXPECT_FALSE(cert->otherValue());
    EXPECT_EQ(pfxtest::derHex(*cert->certificate()), certificateHex());
    const auto crl = std::dynamic_pointer_cast<CTvPKCS12CrlBag>(fromSeq->bags()[3]);
    ASSERT_TRUE(crl && crl->crl());
    EXPECT_EQ(pfxtest::derHex(*crl->crl()), crlHex());
    const auto nestedBag = std::dynamic_pointer_cast<CTvPKCS12SafeContentsBag>(fromSeq->bags()[5]);
    ASSERT_TRUE(nestedBag);
    ASSERT_EQ(nestedBag->safeContents()->bags().size(), 1u);
    // The inner bag is the secret from the nested list, reached through the outer safe-contents
    // bag.
    EXPECT_EQ(nestedBag->safeContents()->bags()[0]->bagType(), 5u);
}

// Bags built in code write the layout a reader expects, and an empty attribute SET that was read
// is kept but not written back.
TEST(SafeBags, BuiltBagsAndEmptyAttributes)
{
    const auto keyInfo = tev::crypto::TvPrivateKeyInfoFactory(parse(keyBagValueHex()).get());
    const CTvPKCS12KeyBag key(keyInfo, nullptr);
    EXPECT_EQ(pfxtest::derHex(key), bagHex(keyBag, keyBagValueHex()));
    // Null attributes above and an empty attribute set here must give the same output, a bag of
    // two elements without a trailing SET.
    const CTvPKCS12SecretBag secret(CTvDERObjectIdentifier("1.2.3.4"), std::make_shared<CTvDERNull>(),
                                    std::make_shared<CTvX509AttributeSet>());
    EXPECT_EQ(pfxtest::derHex(secret),
              bagHex(secretBag, typedHex(CTvDERObjectIdentifier("1.2.3.4"), "0500")));

    // "3100" is a SET of length zero. The bag still reports an attributes object, but its encoding
    // loses these two bytes, so such input does not come back byte for byte.
    const auto emptySet = readBag(bagHex(bagOid(7), "0500", "3100"));
    ASSERT_TRUE(emptySet->attributes());
    EXPECT_TRUE(emptySet->attributes()->attributes().empty());
    EXPECT_EQ(pfxtest::derHex(*emptySet), bagHex(bagOid(7), "0500"));
}

// Another certificate value (an SDSI certificate) is written back as it was read, so saving a
// file again and again does not wrap it in one more OCTET STRING each time.
TEST(SafeBags, OtherCertificateValueStaysAsRead)
{
    // An IA5String holding "sdsi", not an OCTET STRING, so a writer that added a wrapper would
    // change the tag and show up in the comparison.
    const std::string hex = bagHex(certBag, typedHex(sdsiCertificate, tlv(0x16, "73647369")));
    const auto bag = std::dynamic_pointer_cast<CTvPKCS12CertBag>(readBag(hex));
    ASSERT_TRUE(bag);
    EXPECT_FALSE(bag->certificate());
    ASSERT_TRUE(bag->otherValue());
    EXPECT_EQ(bag->otherValue()->className(), "CTvDERIA5String");
    const std::string once = pfxtest::derHex(*bag);
    EXPECT_EQ(once, hex);
    // A second pass through reader and writer shows that the output is stable and does not grow.
    EXPECT_EQ(pfxtest::derHex(*readBag(once)), hex);
}

// Equality: the kind, the attributes and the value all count; safe contents compare in order.
TEST(SafeBags, Equality)
{
    const auto generic = readBag(bagHex(bagOid(7), intHex(1), kAttrs));
    const auto cert = readBag(bagHex(certBag, typedHex(x509Certificate, tlv(0x04, certificateHex()))));
    const auto secretA = readBag(bagHex(secretBag, typedHex(CTvDERObjectIdentifier("1.2.3.4"), intHex(1))));
    // Two rows hold the contents equal to isolate the type. The certificate row puts the same
    // bytes under the SDSI identifier, and the last row gives a generic bag the secret's own bagId
    // and value, so just the class differs.
    const struct
    {
        const char* name;
        TvPKCS12SafeBagPtr a;
        TvPKCS12SafeBagPtr b;
        bool equal;
    } rows[] = {
        {"same generic bag read twice", generic, readBag(bagHex(bagOid(7), intHex(1), kAttrs)), true},
        {"generic bags with other values", generic, readBag(bagHex(bagOid(7), intHex(2), kAttrs)), false},
        {"generic bags with other identifiers", generic, readBag(bagHex(bagOid(8), intHex(1), kAttrs)),
         false},
        {"attributes against none", generic, readBag(bagHex(bagOid(7), intHex(1))), false},
        {"certificate against another value", cert,
         readBag(bagHex(certBag, typedHex(sdsiCertificate, tlv(0x04, certificateHex())))), false},
        {"secrets of other types", secretA,
         readBag(bagHex(secretBag, typedHex(CTvDERObjectIdentifier("1.2.3.5"), intHex(1)))), false},
        {"secret against a generic bag with its identifier", secretA,
         std::make_shared<CTvPKCS12SafeBagGeneric>(
             secretBag, parse(typedHex(CTvDERObjectIdentifier("1.2.3.4"), intHex(1))), nullptr),
         false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.a->equals(r.b.get()), r.equal);
        // equals is dispatched on the left object's class, so the reverse call runs the other
        // class's code and must agree.
        EXPECT_EQ(r.b->equals(r.a.get()), r.equal);
    }

    // Both lists share the same two bag objects, so order is the sole difference between ab and
    // ba.
    CTvPKCS12SafeContents ab;
    ab.add(generic);
    ab.add(cert);
    CTvPKCS12SafeContents ba;
    ba.add(cert);
    ba.add(generic);
    // A strict prefix of ab, which would pass for equal if the comparison stopped at the end of
    // the shorter list.
    CTvPKCS12SafeContents shorter;
    shorter.add(generic);
    EXPECT_FALSE(ab.equals(&ba));
    EXPECT_FALSE(ab.equals(&shorter));
    const std::unique_ptr<CASN1Object> copy(ab.clone());
    EXPECT_TRUE(copy->equals(&ab));
}

// Safe contents held in OCTET STRINGs inside one another are read up to the nesting bound and
// refused past it, however deep the input goes, without exhausting the stack.
TEST(SafeBags, NestingBound)
{
    // Puts the given number of OCTET STRINGs around the hex; zero levels return it unchanged.
    const auto wrap = [](std::string hex, unsigned levels) {
        for (unsigned i = 0; i < levels; ++i) {
            hex = tlv(0x04, hex);
        }
        return hex;
    };
    const std::string empty = tlv(0x30, "");
    const unsigned limit = CTvPKCS12SafeContents::kMaxNesting;
    // The SEQUENCE counts as a level of its own: with a bound of 32, 31 OCTET STRINGs around it
    // make 32 levels and pass, while 32 make 33 and are refused.
    EXPECT_TRUE(decodeSafeContents(parse(wrap(empty, limit - 1)).get())->bags().empty());
    // The bound is written out in this text, so changing kMaxNesting means changing it here as
    // well.
    const std::string refused = "E:PKCS12SafeContents: глубина вложенности SafeContents больше 32.";
    const auto tooDeep = parse(wrap(empty, limit));
    EXPECT_EQ(pfxtest::thrown<CASN1Exception>([&] { decodeSafeContents(tooDeep.get()); }), refused);

    // Safe-contents bags whose values are OCTET STRINGs, nested far past the bound.
    std::string deep = empty;
    // Each round wraps the previous contents in an OCTET STRING and makes that the value of one
    // safe-contents bag in a new list. The ASN.1 parser sees an OCTET STRING as plain bytes, so
    // parsing stays shallow and the depth unfolds in decodeSafeContents.
    for (int i = 0; i < 1000; ++i) {
        const std::string octets = pfxtest::derTlv(0x04, deep);
        deep = pfxtest::derTlv(
            0x30, pfxtest::derTlv(0x30, oidHex(safeContentsBag) + pfxtest::derTlv(0xA0, octets)));
    }
    const auto deepObj = parse(deep);
    const std::string text = pfxtest::thrown<CASN1Exception>([&] { decodeSafeContents(deepObj.get()); });
    // Safe-contents bags put their own text before the cause, so the refusal is searched for
    // inside a chain of prefixes. substr(2) drops the leading "E:", which causes do not carry, and
    // the failure output is cut to 200 characters because the chain is long.
    EXPECT_NE(text.find(refused.substr(2)), std::string::npos) << text.substr(0, 200);
}

// The registry holds the library's six kinds in their search order; registering an identifier again
// replaces its kind.
TEST(SafeBags, Registry)
{
    const CTvDERObjectIdentifier* expected[] = {&certBag,         &crlBag,    &keyBag,
                                                &safeContentsBag, &secretBag, &pkcs8ShroudedKeyBag};
    const auto& records = CTvPKCS12SafeBagFactory::records();
    // At least six, not exactly six: the registry is shared by the whole process and may hold
    // kinds registered elsewhere. The library's own must still come first.
    ASSERT_GE(records.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(records[i]->bagId->equals(expected[i])) << i;
    }

    // The identifier is registered by address and its record outlasts this test, so it has static
    // storage. That also lets the lambda below use it and the counter without capturing anything.
    static const CTvDERObjectIdentifier custom("1.2.840.113549.1.12.10.1.99");
    static int calls = 0;
    // The return type is spelled out because make_shared yields a pointer to the generic class,
    // which has to convert to the base pointer. The value arrives as a borrowed raw pointer, so it
    // is cloned to give the bag an object of its own.
    const auto counting = [](const CASN1Object* value,
                             const TvX509AttributeSetPtr& attributes) -> TvPKCS12SafeBagPtr {
        ++calls;
        return std::make_shared<CTvPKCS12SafeBagGeneric>(custom, TvASN1ObjectPtr(value->clone()), attributes);
    };
    CTvPKCS12SafeBagFactory::registerBag(&custom, counting);
    CTvPKCS12SafeBagFactory::registerBag(&custom, counting);
    const std::size_t count = CTvPKCS12SafeBagFactory::records().size();
    // Two registrations of one identifier must leave a single record, found by comparing
    // identifiers and not addresses.
    EXPECT_EQ(std::count_if(CTvPKCS12SafeBagFactory::records().begin(),
                            CTvPKCS12SafeBagFactory::records().end(),
                            [](const auto& r) { return r->bagId->equals(&custom); }),
              1);
    // Reading one bag with this identifier must reach the registered function exactly once, which
    // also shows that the factory consults the registry and does not fall back to the generic
    // class by itself.
    readBag(bagHex(custom, "0500"));
    EXPECT_EQ(calls, 1);
    // The new kind stands at the end of the list, so adding it leaves the search order of the
    // earlier ones as it was.
    EXPECT_TRUE(CTvPKCS12SafeBagFactory::records()[count - 1]->bagId->equals(&custom));
}
