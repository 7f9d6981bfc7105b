// The PKI object base: base behaviour of its operations, role flags from extensions and profile,
// names and caption, identifiers, additional data, media information and the owning pointer.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <baselib/TCMemoryIOStream.h>
#include <pkiapi/TKvoDeviceDescriptor.h>
#include <pkiapi/kvo_devices.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/TKvoDBDescriptor.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>
#include <testsupport/vectors.h>

#include "objects_fixture.h"

namespace {

using kvo::ossl::kNidCommonName;
using kvo::ossl::kNidGivenName;
using kvo::ossl::kNidOrganizationName;
using kvo::ossl::kNidSerialNumber;
using kvo::ossl::kNidSurname;

// The x509v3ext constructor parses the text and reports nothing here. A caller whose text must
// parse has to check isValid() on the inserted item, as FlagsFromExtensions does.
void addExt(TestObject& o, int nid, const std::string& value)
{
    o.exts.insert(new x509v3ext(nid, TCString(value.c_str()), nullptr));
}

} // namespace

// The plain base class stands for a kind that overrides nothing, so these values are what a
// derived class inherits: text answers are empty, pointers are null, and operations without an
// implementation return KVO_E_NOT_SUPPORTED.
TEST(ObjectBase, BaseObjectAnswersWithItsDefaults)
{
    TKvo509Base o;
    EXPECT_EQ(kcnBase, o.getClass());
    EXPECT_TRUE(o.empty());
    EXPECT_EQ(KVO_E_NOT_SUPPORTED, static_cast<unsigned>(o.sign(nullptr)));
    EXPECT_EQ(KVO_E_NOT_SUPPORTED, static_cast<unsigned>(o.verify(nullptr)));
    EXPECT_EQ(0u, o.getFlags());
    EXPECT_EQ("", str(o.getKindDescirption(false)));
    EXPECT_EQ("", str(o.fileNameFromID(nullptr)));
    EXPECT_EQ(nullptr, o.duplicate());
    EXPECT_EQ(0, o.getIssuersCount());
    EXPECT_TRUE(o.getIssuer().empty());
    EXPECT_EQ(nullptr, o.getExtList());
    // The two numbers differ when there is no profile: scanning an absent identifier gives -1,
    // while getProfileID() without a descriptor gives 0. Callers must not test both against the
    // same value.
    EXPECT_EQ(-1, o.scanProfileID());
    EXPECT_EQ(nullptr, o.profile());
    EXPECT_EQ(0, o.getProfileID());
    EXPECT_EQ("", str(o.getMediaInfoStr()));
    EXPECT_EQ(0, o.getPubKeyHesh(false).getLength());
    EXPECT_EQ(KVO_E_READ,
              static_cast<unsigned>(o.x509Load(TCString("/nonexistent/object.crt"), nullptr, nullptr)));
    // A null certificate is refused instead of being followed.
    EXPECT_EQ(KVO_E_MISSING_PARAM, static_cast<unsigned>(o.x509verify(nullptr)));
    // The x509 forms look at their argument first, so null gives KVO_E_MISSING_PARAM here,
    // although sign(nullptr) above answers KVO_E_NOT_SUPPORTED. With a real certificate the base
    // x509verify reaches KVO_E_NOT_SUPPORTED, as the next test shows.
    EXPECT_EQ(KVO_E_MISSING_PARAM, static_cast<unsigned>(o.x509Sign(nullptr)));
}

TEST(ObjectBase, IssuerCertificateGivesIssuerAndVerifyKey)
{
    // The object keeps this very pointer, not a copy, and must not delete it, since the issuer
    // lives on the stack. It is declared before the object so that it is destroyed after it.
    TKvo509 issuer;
    TKvo509Name name;
    ASSERT_TRUE(name.addEntryByNid(kNidCommonName, TCString("Issuing CA")));
    issuer.setSubject(name);
    TKvo509Base o;
    o.setIssuerCrt(&issuer);
    EXPECT_EQ(1, o.getIssuersCount());
    EXPECT_EQ(&issuer, o.getIssuerCrtNum(0));
    // One issuer is linked, so index 0 is the only valid one and the next index gives null.
    EXPECT_EQ(nullptr, o.getIssuerCrtNum(1));
    // The issuer name comes from the subject of the linked certificate; the object itself has no
    // issuer field filled in.
    EXPECT_EQ("Issuing CA", str(o.issuerName()));
    EXPECT_EQ(KVO_E_NOT_SUPPORTED, static_cast<unsigned>(o.x509verify(&issuer)));
    // init clears the links the object was given.
    o.init(kcnBase);
    EXPECT_EQ(0, o.getIssuersCount());
}

TEST(ObjectBase, FileNameFromKeyIdentifier)
{
    // Twenty bytes run from 0xA0 to 0xA0 + 19 = 0xB3, so the expected text is forty upper-case hex
    // digits, from "A0" to "B3", with no separators.
    std::vector<unsigned char> id(20);
    for (size_t i = 0; i < id.size(); ++i) {
        id[i] = static_cast<unsigned char>(0xA0 + i);
    }
    TestObject o;
    o.keyID.set(id.data(), static_cast<int>(id.size()));
    // The extension is passed without its dot, and fileNameFromID adds the dot. For this object
    // the key identifier also serves as the database identifier.
    EXPECT_EQ("A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3.crt", str(o.fileNameFromID("crt")));
    EXPECT_EQ("A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3", str(o.getKeyIDStr()));
    EXPECT_EQ(str(o.getKeyIDStr()), str(o.getDBIDStr()));
}

TEST(ObjectBase, ProfileNumberFromProfileId)
{
    struct Row
    {
        const char* name;
        const char* oid;
        int number;
    };
    // The number is what follows the last dot: "1.3.6.1.4.1.7845.3.12" gives 12. A bare "12" is
    // refused although it is numeric, because it has no dot, and "1.2.x" is refused because its
    // last arc is not a number.
    const Row rows[] = {
        {"last arc", "1.3.6.1.4.1.7845.3.12", 12},
        {"no dot", "12", -1},
        {"empty", "", -1},
        {"not a number", "1.2.x", -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TestObject o;
        o.profileOid = r.oid;
        EXPECT_EQ(r.number, o.scanProfileID());
    }
}

TEST(ObjectBase, FlagsFromExtensions)
{
    struct Row
    {
        const char* name;
        int nid;
        std::string value;
        unsigned flags;
        const char* kind;
    };
    // Expected in every row, because these objects have an extension list but no profile that
    // grants key control.
    const unsigned noControl = kvoRfNoKeyControl;
    // Dotted identifiers and a short name may be mixed in one comma-separated value. The first
    // three purposes each give one flag; serverAuth gives none, so it must leave the word
    // unchanged.
    const std::string eku = oidOf(KVO_NID_UAExtKeyUsage_RA) + "," + oidOf(KVO_NID_hiddenCert) + "," +
                            oidOf(KVO_NID_genKAKeys) + ",serverAuth";
    const Row rows[] = {
        {"signature and key agreement", 83, "digitalSignature,keyAgreement",
         kvoRfSign | kvoRfKeyAgreement | noControl, ""},
        {"signature only", 83, "digitalSignature,nonRepudiation", kvoRfSign | noControl, " ЭЦП"},
        {"key agreement only", 83, "keyAgreement", kvoRfKeyAgreement | noControl, " связи"},
        {"other usage grants nothing", 83, "keyCertSign", noControl, ""},
        // Without a key usage extension no right is granted (never "all bits").
        {"no key usage", 126, "clientAuth", noControl, ""},
        {"system purposes", 126, eku, kvoRfConfirmRequests | kvoRfHidden | kvoRfGenKAKeys | noControl, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new object for each row, since the flag word is kept once computed and would carry
        // over to the next row.
        TestObject o;
        addExt(o, r.nid, r.value);
        ASSERT_EQ(1, o.exts.getCount());
        // Without this check, a value that failed to parse could look like an extension that
        // grants nothing, and the rows expecting only noControl would pass for the wrong reason.
        ASSERT_TRUE(o.exts.at(0)->isValid());
        EXPECT_EQ(r.flags, o.getFlags());
        // The kind text is given only when exactly one of the signing and key-agreement rights is
        // present; both together, or neither, give an empty text. The leading space is part of the
        // text.
        EXPECT_EQ(r.kind, str(o.getKindDescirption(false)));
    }
}

TEST(ObjectBase, FlagsFromKeyAgreementParametersAndProfile)
{
    // The descriptor is found by address and not copied, so it has to outlive the scope that
    // registers it.
    TCXProfileDescriptor control;
    control.profileOID = "1.3.6.1.4.1.7845.2.1.12.7";
    control.flags = pfKeyControl | pfCALocal;
    ProfileScope scope({&control});

    TestObject o;
    // The value is just a DER NULL: the presence of the extension is enough for kvoRfGenKAKeys.
    // The other two flags come from the profile, pfKeyControl giving kvoRfKeyControl and pfCALocal
    // giving kvoRfLocalAdmin. With key control granted, kvoRfNoKeyControl is absent.
    addRawExt(o.exts, KVO_NID_kaPars, {0x05, 0x00});
    o.profileOid = control.profileOID;
    EXPECT_EQ(kvoRfGenKAKeys | kvoRfKeyControl | kvoRfLocalAdmin, o.getFlags());
    EXPECT_TRUE(o.isVPKIControl());
    EXPECT_TRUE(o.isLocalAdmin());

    // The word is kept until cleared, then computed again.
    o.setFlag(kvoRfHiddenObject, true);
    EXPECT_TRUE(o.isHidden());
    o.clearFlags();
    EXPECT_FALSE(o.isHidden());
    EXPECT_EQ(kvoRfGenKAKeys | kvoRfKeyControl | kvoRfLocalAdmin, o.getFlags());

    // The enforced policy among others.
    TestObject enforced;
    addRawExt(enforced.exts, 89, policiesValue(oidOf(Kvo_OBJ_sn2nid("UAEnforced")).c_str()));
    EXPECT_EQ(kvoRfEnforced | kvoRfNoKeyControl, enforced.getFlags());
    TestObject other;
    addRawExt(other.exts, 89, policiesValue("1.2.3.4"));
    EXPECT_EQ(kvoRfNoKeyControl, other.getFlags());

    TestObject none;
    // No extension list at all gives a zero word, without even kvoRfNoKeyControl. That differs
    // from the object above, whose list exists but holds an unrelated policy.
    none.withExts = false;
    EXPECT_EQ(0u, none.getFlags());
}

TEST(ObjectBase, ProfileLookedUpOnceAndRetriedWhileMissing)
{
    TCXProfileDescriptor p;
    p.profileOID = "1.3.6.1.4.1.7845.2.1.12.3";
    p.number = 3;
    ProfileScope scope({});
    TestObject o;
    o.profileOid = p.profileOID;
    // The lookup counter is shared by all scopes, so the test compares differences and not
    // absolute values.
    const int before = ProfileScope::lookups();
    EXPECT_EQ(nullptr, o.profile());
    EXPECT_EQ(nullptr, o.profile());
    // A miss is not remembered: both calls searched again, so a profile registered later can still
    // be found by the same object.
    EXPECT_EQ(before + 2, ProfileScope::lookups());
    {
        ProfileScope found({&p});
        const int start = ProfileScope::lookups();
        EXPECT_EQ(&p, o.profile());
        EXPECT_EQ(3, o.getProfileID());
        // The first profile() call searched and kept the result, and getProfileID() used it, so
        // two calls cost one lookup. After clean() the kept pointer is gone and the next call
        // makes the second.
        EXPECT_EQ(start + 1, ProfileScope::lookups());
        o.clean();
        EXPECT_EQ(&p, o.profile());
        EXPECT_EQ(start + 2, ProfileScope::lookups());
    }
}

TEST(ObjectBase, NameOfPersonOrBodyAndCaption)
{
    struct Row
    {
        const char* name;
        std::vector<std::pair<int, const char*>> entries;
        const char* expected;
        const char* caption;
    };
    // The choice goes by kind of name, not by order of entry: in the first row the organisation is
    // entered first, yet the common name wins. Next come surname and given name joined by a space,
    // then the organisation. The caption adds a comma, a space and the serial number, and keeps
    // the separator even when both sides are empty.
    const Row rows[] = {
        {"common name first",
         {{kNidOrganizationName, "Org"}, {kNidCommonName, "Олена"}, {kNidSurname, "Коваль"}},
         "Олена",
         "Олена, "},
        {"surname and given name",
         {{kNidSurname, "Коваль"}, {kNidGivenName, "Олена"}, {kNidOrganizationName, "Org"}},
         "Коваль Олена",
         "Коваль Олена, "},
        {"given name alone is not used",
         {{kNidGivenName, "Олена"}, {kNidOrganizationName, "Org"}},
         "Org",
         "Org, "},
        {"organisation",
         {{kNidOrganizationName, "Org"}, {kNidSerialNumber, "3322110099"}},
         "Org",
         "Org, 3322110099"},
        {"nothing", {}, "", ", "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TestObject o;
        for (const auto& [nid, value] : r.entries) {
            ASSERT_TRUE(o.subject().addEntryByNid(nid, TCString(value)));
        }
        EXPECT_EQ(r.expected, str(o.commonName()));
        EXPECT_EQ(r.caption, str(o.getCaption()));
    }
}

TEST(ObjectBase, CleanDropsCachesButKeepsStatusAndLinks)
{
    TestObject o;
    ASSERT_TRUE(o.subject().addEntryByNid(kNidCommonName, TCString("First")));
    o.setStatus(0x2002);
    o.setLockPassword("lock");
    // Caption and user identifier are asked for before clean() so that any cached text exists by
    // then. Without these calls a clean() that forgot the caches would go unnoticed.
    EXPECT_EQ("First, ", str(o.getCaption()));
    const TCString user = o.getUserIDStr();
    EXPECT_FALSE(user.isEmpty());
    o.clean();
    EXPECT_TRUE(o.getSubject()->empty());
    EXPECT_EQ(", ", str(o.getCaption()));
    EXPECT_EQ("", str(o.getUserIDStr()));
    // Status and lock password are set from outside and not derived from the content, so they must
    // survive where the derived texts do not.
    EXPECT_EQ(0x2002, *o.status());
    EXPECT_EQ("lock", str(*o.getLockPassword()));
}

TEST(ObjectBase, StatusTravelsAsAdditionalData)
{
    TKvo509Base o;
    o.setStatus(0x2104);
    TCMemoryIOStream stream;
    ASSERT_EQ(0, o.writeAdditionalData(&stream));
    ASSERT_EQ(4u, stream.length());
    // Writing has moved the stream position past the four bytes, so it must go back to the start
    // before each read. The value 0x2104 is stored with 04 first and 21 next.
    ASSERT_EQ(0, stream.seek(0, SEEK_SET));
    unsigned char bytes[4] = {};
    ASSERT_EQ(4, stream.read(bytes, 4));
    EXPECT_EQ(0x04, bytes[0]); // little-endian, as stored containers carry it
    EXPECT_EQ(0x21, bytes[1]);

    TKvo509Base back;
    ASSERT_EQ(0, stream.seek(0, SEEK_SET));
    ASSERT_EQ(0, back.readAdditionalData(&stream));
    EXPECT_EQ(0x2104, *back.status());

    // Three bytes are not a status: the object keeps its own.
    TCMemoryIOStream shortStream(bytes, 3, 0);
    EXPECT_EQ(KVO_E_LOAD_OBJECT, static_cast<unsigned>(back.readAdditionalData(&shortStream)));
    EXPECT_EQ(0x2104, *back.status());
    EXPECT_EQ(KVO_E_SAVE_OBJECT, static_cast<unsigned>(back.writeAdditionalData(nullptr)));
}

TEST(ObjectBase, PublicKeyHashAndIdentifierMatchTheModel)
{
    const auto c = testsupport::readVectors(KVO_TEST_DATA "/user_ids.vec", "pubkey_hash").at(0);
    const auto bits = c.bytes("Bits");
    TestObject o;
    o.pub = X509_PUBKEY_new();
    // On success X509_PUBKEY_set0_param takes over the buffer and frees it later with the key, so
    // it must be an OpenSSL heap copy and not the vector's own memory. The call does not decode
    // the bits, so they need not form a key of the named algorithm.
    auto* enc = static_cast<unsigned char*>(OPENSSL_memdup(bits.data(), bits.size()));
    ASSERT_EQ(1, X509_PUBKEY_set0_param(o.pub, OBJ_nid2obj(NID_rsaEncryption), V_ASN1_NULL, nullptr, enc,
                                        static_cast<int>(bits.size())));
    const TCASN1OctetString hash = o.getPubKeyHesh(false);
    EXPECT_EQ(testsupport::toHex(c.bytes("Hash")), testsupport::toHex(hash.getData(), hash.getLength()));
    const TCASN1OctetString imit = o.getPubKeyHesh(true);
    EXPECT_EQ(testsupport::toHex(c.bytes("Imit")), testsupport::toHex(imit.getData(), imit.getLength()));
}

TEST(ObjectBase, MediaInformationFromTokenExtension)
{
    struct Row
    {
        const char* name;
        std::vector<unsigned char> der;
        bool ok;
        const char* text;
    };
    // SEQUENCE { INTEGER type, maker, serial }, each entry an IA5String or NULL.
    std::vector<unsigned char> longSerial = {0x30, 0x1A, 0x02, 0x01, 0x05, 0x05, 0x00, 0x16, 0x13};
    for (char ch = 'A'; ch < 'A' + 19; ++ch) {
        longSerial.push_back(static_cast<unsigned char>(ch));
    }
    // The sequence is complete with its 3 + 2 + 2 = 7 content bytes; the last zero lies outside
    // it, and that alone makes the value unacceptable.
    std::vector<unsigned char> trailing = {0x30, 0x07, 0x02, 0x01, 0x64, 0x05, 0x00, 0x05, 0x00, 0x00};
    const Row rows[] = {
        {"serial cut to 16", longSerial, true, "ABCDEFGHIJKLMNOP"},
        {"null serial", {0x30, 0x07, 0x02, 0x01, 0x64, 0x05, 0x00, 0x05, 0x00}, true, ""},
        {"two fields", {0x30, 0x05, 0x02, 0x01, 0x05, 0x05, 0x00}, false, nullptr},
        {"serial of another type",
         {0x30, 0x09, 0x02, 0x01, 0x05, 0x05, 0x00, 0x04, 0x02, 0x41, 0x42},
         false,
         nullptr},
        {"bytes after the value", trailing, false, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TestObject o;
        addRawExt(o.exts, KVO_NID_tokenInfo, r.der);
        TKvoQFSDevInfo info;
        // Filling the record with a non-zero pattern shows that getMediaInfo itself ends the
        // serial with a zero and clears the label. In a zeroed record, fields left untouched would
        // pass.
        std::memset(&info, 0x5A, sizeof info);
        ASSERT_EQ(r.ok, o.getMediaInfo(&info));
        if (!r.ok) {
            EXPECT_EQ("", str(o.getMediaInfoStr()));
            continue;
        }
        EXPECT_STREQ(r.text, info.mediaSerial);
        EXPECT_EQ(0, info.label[0]);
        // The text is the prefix for the media type followed by the serial as cut, so a null
        // serial leaves the prefix alone. A value that fails to decode gives no prefix either.
        EXPECT_EQ(std::string(Kvo_GetTokenPfx(static_cast<int>(info.mediaType))) + r.text,
                  str(o.getMediaInfoStr()));
    }
}

namespace {

struct RecordingDescriptor : TKvoDBDescriptor
{
    void assignObjectByFlags(TKvo509Base* obj, std::uint64_t m) override
    {
        seen = obj;
        mask = m;
    }
    TKvo509Base* seen = nullptr;
    std::uint64_t mask = 0;
};

// Counts destructions in a variable of the test, which must outlive the object because only a
// reference is held.
struct DeleteCounter : TKvo509Base
{
    explicit DeleteCounter(int& n) : count(n) {}
    ~DeleteCounter() override { ++count; }
    int& count;
};

} // namespace

TEST(ObjectBase, DatabaseDescriptorAndOwningPointer)
{
    TKvo509Base o;
    RecordingDescriptor d;
    // The mask has bits 0 and 32 set, so passing it through a 32-bit type would turn it into 1 and
    // be noticed.
    o.appendDBDescriptor(&d, 0x100000001ull);
    EXPECT_EQ(&o, d.seen);
    EXPECT_EQ(0x100000001ull, d.mask);

    int deleted = 0;
    {
        TKvo509BaseAPtr held(new DeleteCounter(deleted));
    }
    EXPECT_EQ(1, deleted);
    auto* kept = new DeleteCounter(deleted);
    {
        TKvo509BaseAPtr held(kept);
        // unlockObj() gives up ownership without deleting, so the count stays at 1 when the holder
        // goes out of scope. The test must then delete the object itself, which brings it to 2.
        held.unlockObj();
    }
    EXPECT_EQ(1, deleted);
    delete kept;
    EXPECT_EQ(2, deleted);
}
