// Extension lists meet extension templates: merging the extensions templates make into a list,
// and reading single values (subject directory attributes among them) of an object's extensions
// through template lines.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <pkicore/objects/object_routines.h>
#include <pkicore/objects/x509/TCXExtList.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/ext/kvo_v3_own.h>

#include "objects_fixture.h"

namespace {

class ExtMerge : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite. Kvo_OSSLInit reports success by returning
    // this identifier.
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }
};

} // namespace

TEST_F(ExtMerge, MergeTemplates)
{
    TX509v3ExtList list;
    list.addExt(83, TCString("critical,keyCertSign"), nullptr);
    list.addExt(87, TCString("CA:FALSE"), nullptr);
    list.addExt(82, TCString("hash"), nullptr);
    ASSERT_EQ(2, list.getCount()) << "a key identifier needs a certificate to hash";

    TCXExtList templates;
    // The three templates cover three outcomes: basicConstraints replaces an existing extension,
    // keyUsage without a value removes one, and extendedKeyUsage adds one. mergeExt counts all
    // three, while the list ends with 2 - 1 + 1 = 2 extensions.
    templates.parse("!basicConstraints:CA,pathlen\\keyUsage:\\extendedKeyUsage=clientAuth:");
    templates.at(0)->byName("CA")->setValue("TRUE");
    EXPECT_EQ(3, list.mergeExt(&templates));
    EXPECT_EQ(0, list.mergeExt(nullptr));

    ASSERT_NE(nullptr, list.byNid(87));
    EXPECT_TRUE(list.byNid(87)->getCritical()) << "the template's extension replaced the old one";
    auto* bc = static_cast<BASIC_CONSTRAINTS*>(list.byNid(87)->d2i());
    ASSERT_NE(nullptr, bc);
    EXPECT_NE(0, bc->ca);
    BASIC_CONSTRAINTS_free(bc);
    EXPECT_EQ(nullptr, list.byNid(83)) << "an emptied template removes its extension";
    EXPECT_NE(nullptr, list.byNid(126));
    EXPECT_EQ(2, list.getCount());
}

TEST_F(ExtMerge, ExtensionTexts)
{
    TestObject o;
    // The attributes go in by identifier and are looked up below by caption, so a caption must
    // lead back to its identifier, as the first one does to 1033.
    addRawExt(o.exts, 769, attributesDer({{1033, "1234567890"}, {864, "+380441234567"}}));
    o.exts.addExt(87, TCString("critical,CA:TRUE,pathlen:2"), nullptr);

    EXPECT_EQ("1234567890", str(getSubjectDirAttributeStr(&o, "ИНН")));
    EXPECT_EQ("+380441234567", str(getSubjectDirAttributeStr(&o, "Телефон")));
    EXPECT_EQ("", str(getSubjectDirAttributeStr(&o, "Код ЕДРПОУ"))) << "not among the attributes";
    EXPECT_EQ("", str(getSubjectDirAttributeStr(&o, "no such name")));

    struct Row
    {
        const char* name;
        const char* line;
        const char* text;
    };
    // A template with one parameter gives that parameter's value, but two parameters give no text
    // even though both have values. A simple template, with nothing after the colon, gives the
    // extension's whole text.
    const Row rows[] = {
        {"one parameter", "basicConstraints:pathlen", "2"},
        {"several parameters", "basicConstraints:CA,pathlen", ""},
        {"own value of a simple template", "basicConstraints:", "CA:TRUE; pathlen:2"},
        {"absent extension", "keyUsage:digitalSignature", ""},
        {"not a template line", "basicConstraints", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.text, str(getExtText(&o, r.line)));
    }
    // An object without a list and a null object both give an empty text, the same as an absent
    // extension, so a caller cannot tell these cases apart.
    o.withExts = false;
    EXPECT_EQ("", str(getExtText(&o, "basicConstraints:pathlen"))) << "no extension list";
    EXPECT_EQ("", str(getExtText(nullptr, "basicConstraints:pathlen")));
}
