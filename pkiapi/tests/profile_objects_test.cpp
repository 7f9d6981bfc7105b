// Profiles whose name or caption another object holds already (an attribute type, an earlier
// profile, a built-in profile): each still gets its profile object and profile-ID template, its
// requests carry the profile ID, and the certificates issued from them, and the request of a key
// change made from such a certificate, read back as that profile. A profile whose identifier
// cannot be made is refused with a journal line and displaces nothing.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <pkiapi/TCBaseRequestParamMaker.h>
#include <pkiapi/kvo_init.h>
#include <pkicore/keys/TCXProfilesList.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <testsupport/journal_recorder.h>

#include "maker_request.h"
#include "test_ca.h"

namespace {

using testsupport::JournalRecorder;

std::string s(const TCString& t)
{
    return std::string(t.c_str(), t.length());
}

std::string oidOf(int number)
{
    return "1.3.6.1.4.1.7845.2.1.12." + std::to_string(number);
}

// The profile numbers of this file: profile objects stay for the life of the process, and the
// registered profiles of these numbers are unregistered after each test.
constexpr int kNumbers[] = {9201, 9202, 9203, 9204, 9205, 9206};

class ProfileObjects : public testca::CaHolder, public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit());
        ASSERT_EQ(0u, Kvo_Initalize());
    }
    void TearDown() override
    {
        for (const int n : kNumbers) {
            unRegisterXProfile(n);
        }
    }

    // A profile that differs from the default one in everything a certificate reads back.
    static TCXProfileDescriptor* profile(const char* name, const char* caption, int number)
    {
        auto* p = new TCXProfileDescriptor(name, caption, caption, number, "CN,C=UA");
        p->lifeDays = 400;
        p->changeWarnDays = 33;
        p->flags = pfKeyControl | pfCALocal | pfMayBeForSign | pfStoreFullChain;
        return p;
    }
};

} // namespace

TEST_F(ProfileObjects, NamesHeldByOtherObjectsLeaveTheProfileWhole)
{
    makeCa(365);
    ASSERT_FALSE(HasFatalFailure());
    const int organisation = Kvo_OBJ_sn2nid("O");
    ASSERT_STREQ("Организация", Kvo_OBJ_nid2ln(organisation));
    const int caProfile = Kvo_OBJ_txt2nid(oidOf(1).c_str());
    ASSERT_NE(0, caProfile);
    ASSERT_STREQ("Центр сертификации", Kvo_OBJ_nid2ln(caProfile));

    struct Row
    {
        const char* clash;
        const char* earlierName; // a profile registered first, or null
        int earlierNumber;
        const char* name;
        const char* caption;
        int number;
    };
    const Row rows[] = {
        {"caption is the organisation name's long name", nullptr, 0, "pfObjOrg", "Организация", 9201},
        {"caption of a registered profile", "pfObjFirst", 9202, "pfObjSecond", "Профиль 9202", 9203},
        {"name is the common name's short name", nullptr, 0, "CN", "Профиль 9204", 9204},
        {"caption of a built-in profile", nullptr, 0, "pfObjCa", "Центр сертификации", 9205},
    };
    // Each row runs alone: a failed assertion ends its own row only.
    const auto check = [this, organisation, caProfile](const Row& r) {
        if (r.earlierName != nullptr) {
            registerXProfile(profile(r.earlierName, r.caption, r.earlierNumber));
            ASSERT_NE(nullptr, getXProfileInt(r.earlierNumber));
        }
        TCXProfileDescriptor* p = profile(r.name, r.caption, r.number);
        registerXProfile(p);
        ASSERT_EQ(p, getXProfileInt(r.number));
        const std::string oid = oidOf(r.number);

        // The object is the identifier's; the names other objects hold still answer those objects.
        ASSERT_NE(0, p->profileNid);
        EXPECT_EQ(p->profileNid, Kvo_OBJ_txt2nid(oid.c_str()));
        EXPECT_EQ(organisation, Kvo_OBJ_ln2nid("Организация"));
        EXPECT_EQ(13, Kvo_OBJ_sn2nid("CN"));
        EXPECT_EQ(caProfile, Kvo_OBJ_ln2nid("Центр сертификации"));
        TCX509ExtEntry* pid = p->presetExts.findEntry(TCString("velmarProfileID"));
        ASSERT_NE(nullptr, pid) << "the profile-ID template";
        EXPECT_EQ(oid, s(pid->getValue()));

        // A request made under the profile carries its identifier.
        TCBaseRequestParamMaker maker;
        ASSERT_EQ(0, maker.setProfileID(r.number));
        ASSERT_EQ(0, maker.setReqParams((std::string("COMMON_NAME=Owner ") + r.name).c_str()));
        std::unique_ptr<TKvo509Req> req = makeRequest(maker);
        EXPECT_EQ(oid, s(req->getProfileIDStr()));
        EXPECT_EQ(p, req->profile());

        // The certificate issued from it, as another reader gets it, reads back as the profile.
        TKvo509 issued(req.get());
        ASSERT_EQ(0u, ca_->produceCertificate(&issued, now_ - 3600, now_ + 30 * testca::kDay));
        unsigned char* der = nullptr;
        X509* x = issued.get(false);
        const int len = i2d_X509(x, &der);
        ASSERT_GT(len, 0);
        TKvo509 cert(der, len);
        OPENSSL_free(der);
        EXPECT_EQ(oid, s(cert.getProfileIDStr()));
        EXPECT_EQ(p, cert.profile());
        EXPECT_EQ(r.number, cert.getProfileID());
        EXPECT_EQ(r.caption, s(getProfileCaption(cert.getProfileIDStr())));
        EXPECT_EQ(400, pfGetCertLifeDaysStr(cert.getProfileIDStr(), false));
        EXPECT_EQ(33, cert.getChangeWarnDays());
        EXPECT_EQ(kvoRfKeyControl | kvoRfLocalAdmin, cert.getFlags() & (kvoRfKeyControl | kvoRfLocalAdmin));

        // A key change fills the next request's templates from the certificate's extensions.
        TCBaseRequestParamMaker change;
        ASSERT_EQ(0, change.setProfileID(cert.getProfileID()));
        change.setPattern(&cert);
        std::unique_ptr<TKvo509Req> next = makeRequest(change);
        EXPECT_EQ(oid, s(next->getProfileIDStr()));
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.clash);
        check(r);
    }
}

// The built-in profiles' objects are made at set-up by their identifiers, the one whose caption
// the organisation name holds among them.
TEST_F(ProfileObjects, BuiltInProfileObjects)
{
    const int org = Kvo_OBJ_txt2nid(oidOf(4).c_str());
    ASSERT_NE(0, org);
    EXPECT_STREQ("pf_org", Kvo_OBJ_nid2sn(org));
    EXPECT_EQ(Kvo_OBJ_sn2nid("O"), Kvo_OBJ_ln2nid("Организация"));
}

// A profile number whose identifier cannot be made (a negative number) makes no profile: neither
// a registered one, which would displace the profile of its name and be kept without its
// profile-ID extension, nor the maker's renumbered default, which would make requests under the
// default's identifier.
TEST_F(ProfileObjects, ProfileWithoutAnIdentifierIsRefused)
{
    TCXProfileDescriptor* kept = profile("pfObjKeep", "Профиль 9206", 9206);
    registerXProfile(kept);
    ASSERT_EQ(kept, getXProfileInt(9206));
    const int registered = getDefPFList()->count();

    {
        JournalRecorder journal;
        registerXProfile(profile("pfObjKeep", "Профиль -9206", -9206));
        EXPECT_EQ(nullptr, getXProfileInt(-9206));
        EXPECT_EQ(kept, getDefPFList()->findProfile("pfObjKeep")) << "the registered profile stays";
        EXPECT_EQ(registered, getDefPFList()->count());
        EXPECT_TRUE(journal.has(0xC0D00001u, "\"pfObjKeep\""));
        EXPECT_TRUE(journal.has(0xC0D00001u, oidOf(-9206)));
    }

    ASSERT_NE(nullptr, getXProfileInt(0)) << "the default profile a renumbered copy is made of";
    JournalRecorder journal;
    TCBaseRequestParamMaker maker;
    ASSERT_EQ(0, maker.setProfileID(9206));
    EXPECT_EQ(KVO_E_BAD_PROFILE, maker.useProfileOrDefault(-9207));
    EXPECT_TRUE(journal.has(0xC0D00001u, oidOf(-9207)));
    EXPECT_EQ(kept, maker.profile()) << "the maker keeps the profile it had";
}
