// Certificate profiles and their registry: reading profile elements (flags and defaults, missing
// parts), registration with its profile OID and preset extensions, re-registration and release
// while the new-keys list holds a profile, the C functions and their defaults, template files,
// print texts and editable excluded attributes.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <baselib/journal.h>
#include <pkicore/keys/TCXProfilesList.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/objects/xml/TCXMLParser.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <testsupport/temp_dir.h>

#include "xml_test_util.h"

namespace {

// Uses the stored length rather than the terminating zero, and gives googletest a type it can
// compare and print.
std::string s(const TCString& t)
{
    return std::string(t.c_str(), t.length());
}

// Parses xml and keeps the tree while the holder lives.
struct Xml
{
    // EXPECT rather than ASSERT, because googletest's fatal assertions return from the function
    // and cannot be used in a constructor.
    explicit Xml(const std::string& text)
    {
        parser.setDirectives(false);
        TCString xml(text.c_str());
        EXPECT_EQ(0, parser.doParse(xml));
    }
    TCXMLNode* root() { return parser.rootPtr(); }
    TCXMLNodeParser parser{false};
};

// initProfile refuses a profile that lacks either element, so rows that test something else add
// this pair.
const char* const kExts = "<presetExts/><editedExts/>";

// A read profile, or null when initProfile refused it.
TCXProfileDescriptor* readProfile(const std::string& xml)
{
    // The tree is destroyed on return, so a descriptor that pointed into it would fail in the
    // tests. The caller owns the result; on refusal the unique_ptr frees the half-filled
    // descriptor.
    Xml doc(xml);
    auto p = std::make_unique<TCXProfileDescriptor>();
    return initProfile(doc.root(), p.get()) ? p.release() : nullptr;
}

class Profiles : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }
    void TearDown() override
    {
        // The registries and the default life are process-wide. Without this reset, profiles of
        // one test would show up in the counts and lookups of the next.
        releaseProfileRegistries();
        pfSetDefCertLifeDays(0);
    }
};

} // namespace

TEST_F(Profiles, FlagsAndDefaults)
{
    std::unique_ptr<TCXProfileDescriptor> def(readProfile(
        std::string("<pf_csDefault capt=\"Основний\" id=\"0\" flags=\"0\">") + kExts + "</pf_csDefault>"));
    ASSERT_NE(nullptr, def);
    EXPECT_EQ("pf_csDefault", s(*def));
    // The attribute says 0, yet 0x220 comes out: these two bits are on by default unless a
    // profileFlags element turns them off.
    EXPECT_EQ(0x220u, def->flags);
    EXPECT_EQ("Основний", s(def->shortCaption));
    // Captions fall back in steps: the genitive one to the short one, and the short one to capt.
    // With capt alone, all of them read the same.
    EXPECT_EQ("Основний", s(def->genitiveCaption));
    // With the attributes absent, reading fills in 14 and 7 days, while the life stays 0, which
    // the lookup functions take as the process default.
    EXPECT_EQ(14, def->changeWarnDays);
    EXPECT_EQ(7, def->startLifeDays);
    EXPECT_EQ(0, def->lifeDays);

    struct Row
    {
        const char* name;
        const char* attributes;
        const char* flagsElement;
        unsigned flags;
    };
    // Bits that have a named flag do not come from the number: 0x1004 keeps 0x1000, loses 0x004
    // and gains the default 0x220, which makes 0x1220. In the profileFlags row, 1, yes and Y count
    // as true and add 0x800, 0x004 and 0x002, while 0 clears the default 0x200; 0x020 is not
    // mentioned and stays, giving 0x826. An unreadable number counts as 0 and does not refuse the
    // profile.
    const Row rows[] = {
        {"bits outside the table survive", "flags=\"0x1004\"", "", 0x1220},
        {"octal", "flags=\"010\"", "", 0x220},
        {"flags element", "flags=\"0\"",
         "<profileFlags pfKeyControl=\"1\" pfMayBeForSign=\"0\" pfAddCertPolicy=\"yes\" "
         "pfAjustNotBeforeTime=\"Y\"/>",
         0x826},
        {"unreadable flags", "flags=\"zz\"", "", 0x220},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<TCXProfileDescriptor> p(readProfile(std::string("<p capt=\"c\" id=\"3\" ") +
                                                            r.attributes + " shCapt=\"s\">" + kExts +
                                                            r.flagsElement + "</p>"));
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(r.flags, p->flags);
        EXPECT_EQ("s", s(p->genitiveCaption)) << "the genitive caption falls back to the short one";
    }
}

TEST_F(Profiles, MissingParts)
{
    struct Row
    {
        const char* name;
        std::string xml;
        const char* attribute;
    };
    // The last field is the attribute or element name the journal must mention. An empty caption
    // counts as missing, -1 is not accepted as a number, and trailing characters such as in 1x
    // spoil the whole number.
    const Row rows[] = {
        {"no caption", std::string("<p id=\"1\">") + kExts + "</p>", "capt"},
        {"empty caption", std::string("<p capt=\"\" id=\"1\">") + kExts + "</p>", "capt"},
        {"no number", std::string("<p capt=\"c\">") + kExts + "</p>", "id"},
        {"number -1", std::string("<p capt=\"c\" id=\"-1\">") + kExts + "</p>", "id"},
        {"number not a number", std::string("<p capt=\"c\" id=\"1x\">") + kExts + "</p>", "id"},
        {"no preset extensions", "<p capt=\"c\" id=\"1\"><editedExts/></p>", "presetExts"},
        {"no edited extensions", "<p capt=\"c\" id=\"1\"><presetExts/></p>", "editedExts"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new recorder for each row, so that the count below covers one refusal.
        xmltest::JournalRecorder journal;
        // Should a bad profile be accepted after all, the temporary unique_ptr frees it.
        EXPECT_EQ(nullptr, std::unique_ptr<TCXProfileDescriptor>(readProfile(r.xml)));
        // A refusal writes a single line that names both the element and what it lacks; reading
        // stops at the first missing part.
        ASSERT_EQ(1u, journal.lines().size());
        EXPECT_TRUE(journal.has(0xC0D00001u, std::string("\"p\"")));
        EXPECT_TRUE(journal.has(0xC0D00001u, std::string("\"") + r.attribute + "\""));
    }
}

TEST_F(Profiles, ReadWholeElement)
{
    std::unique_ptr<TCXProfileDescriptor> p(readProfile(
        "<pfUser capt=\"User\" g_capt=\"of user\" id=\"7\" subj=\"CN,O,serialNumber\" template=\"abc\" "
        "lifeDays=\"365\" "
        "changeWarn=\"30\" startLifeDays=\"2\" uidMask=\"CN\" uniqueFields=\"u\" reqPropsEditors=\"r\" "
        "certPropsEditors=\"e\">"
        "<presetExts><basicConstraints crit=\"1\"><CA val=\"FALSE\"/></basicConstraints></presetExts>"
        "<editedExts><subjectAltName><email/><DNS/></subjectAltName></editedExts>"
        "<certExcludedAttributes><subjectAltName val=\"email\"/></certExcludedAttributes>"
        "</pfUser>"));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(7, p->number);
    EXPECT_EQ("CN,O,serialNumber", s(p->subjectTemplate));
    EXPECT_EQ("of user", s(p->genitiveCaption));
    EXPECT_EQ(365, p->lifeDays);
    EXPECT_EQ(30, p->changeWarnDays);
    EXPECT_EQ(2, p->startLifeDays);
    EXPECT_EQ("abc", s(p->templateName));
    EXPECT_EQ("r", s(p->reqPropsEditors));
    EXPECT_EQ("e", s(p->certPropsEditors));
    ASSERT_EQ(1, p->presetExts.count());
    EXPECT_TRUE(p->presetExts.at(0)->isCritical());
    ASSERT_EQ(1, p->editedExts.count());
    EXPECT_EQ(2, p->editedExts.at(0)->paramCount());
    // Excluding email under subjectAltName sets bit 0x100, the same bit that appears in the flags
    // of the first editable entry further down.
    EXPECT_EQ(0x100u, p->excludedMask);

    TCX509NameList names;
    EXPECT_TRUE(p->intNameList(names));
    EXPECT_EQ(3, names.count());
    TCXExtList exts;
    // Both calls append to the same list: one preset and one edited extension make two. The
    // entries are copies, so changing the list leaves the profile alone.
    p->intExtList(exts);
    p->intEditExtList(exts);
    ASSERT_EQ(2, exts.count());
    EXPECT_NE(p->presetExts.at(0), exts.at(0)) << "copies";

    TCXEditsList editable;
    // The one excluded attribute yields two entries: attribute descriptor 0, carrying 0x100 in its
    // flags, and email, looked up among the parameters of the edited extensions.
    EXPECT_EQ(2, p->intExcludedExtList(editable, true));
    ASSERT_EQ(2, editable.count());
    EXPECT_EQ(getAttrDescriptorByIndex(0), editable.at(0)->objectPtr());
    EXPECT_EQ(0x100u, editable.at(0)->getFlags() & 0x100u);
    EXPECT_STREQ("email", editable.at(1)->c_str()) << "found among the edited extensions' parameters";
    EXPECT_EQ(getAttrDescriptorByName("email"), editable.at(1)->objectPtr());

    TCStringList hidden;
    hidden.add("email");
    hidden.add("CN");
    hidden.add("unknown");
    p->removeHiddenMissingAttrs(&hidden);
    // Two left with CN in front means that email, the first one added, was removed; the unknown
    // name does no harm and stays.
    ASSERT_EQ(2, hidden.count());
    EXPECT_STREQ("CN", hidden.at(0)->c_str());

    // Set just before copying, so that the empty header in the copy shows a deliberate omission.
    // The excluded mask is left out in the same way, whereas the extension lists are duplicated
    // entry by entry.
    p->printHeader = "<b>h</b>";
    TCXProfileDescriptor copy(*p);
    EXPECT_EQ("pfUser", s(copy));
    EXPECT_EQ(1, copy.presetExts.count());
    EXPECT_NE(p->presetExts.at(0), copy.presetExts.at(0));
    EXPECT_EQ("", s(copy.printHeader)) << "print texts are not copied";
    EXPECT_EQ(0u, copy.excludedMask);
    copy.clear();
    // clear() resets the fields and lists, but the name, which is the descriptor's own string
    // value, survives it.
    EXPECT_EQ("pfUser", s(copy)) << "the name stays";
    EXPECT_EQ(0, copy.presetExts.count());
    EXPECT_EQ(0, copy.number);
}

TEST_F(Profiles, RegistrationAndProfileOid)
{
    auto* p = new TCXProfileDescriptor("pfSeven", "Seven", "", 7, "CN");
    // The registry takes over the object, so the test does not delete it. Registration builds the
    // profile OID from a fixed prefix and the number, here ending in .7, and creates a NID for it.
    registerXProfile(p);
    EXPECT_EQ("1.3.6.1.4.1.7845.2.1.12.7", s(p->profileOID));
    EXPECT_NE(0, p->profileNid);
    EXPECT_EQ(p->profileNid, Kvo_OBJ_txt2nid("1.3.6.1.4.1.7845.2.1.12.7"));
    TCX509ExtEntry* pid = p->presetExts.findEntry(TCString("velmarProfileID"));
    ASSERT_NE(nullptr, pid);
    EXPECT_EQ("1.3.6.1.4.1.7845.2.1.12.7", s(pid->getValue()));
    // The policy extension is added on request, through pfAddCertPolicy; the profile-ID extension
    // is added unless pfNoAddPIDExt is set.
    EXPECT_EQ(nullptr, p->presetExts.findEntry(TCString("certificatePolicies")));
    std::unique_ptr<x509v3ext> ext(pid->createV3Ext());
    ASSERT_NE(nullptr, ext) << "the profile-ID template builds its extension";
    EXPECT_EQ(pid->getNid(), ext->nid());

    // The same object is found by OID, by number and by name, the last without regard to case.
    EXPECT_EQ(p, getXProfileStr(TCString("1.3.6.1.4.1.7845.2.1.12.7")));
    EXPECT_EQ(p, getXProfileInt(7));
    EXPECT_EQ(p, getDefPFList()->findProfile("PFSEVEN"));
    EXPECT_EQ(nullptr, getXProfileInt(0)) << "no default profile yet";

    auto* q = new TCXProfileDescriptor("pfEight", "Eight", "", 8, nullptr);
    // Flags and presets must be in place before registration, which is when they are acted on.
    q->flags = pfNoAddPIDExt | pfAddCertPolicy;
    q->presetExts.parse("certificatePolicies?set:1.2.3");
    registerXProfile(q);
    EXPECT_EQ(nullptr, q->presetExts.findEntry(TCString("velmarProfileID")));
    // An existing policy list is extended after a comma, not replaced.
    EXPECT_EQ("1.2.3,1.3.6.1.4.1.7845.2.1.12.8",
              s(q->presetExts.findEntry(TCString("certificatePolicies"))->getValue()));

    auto* r = new TCXProfileDescriptor("pfNine", "Nine", "", 9, nullptr);
    r->flags = pfAddCertPolicy;
    registerXProfile(r);
    // Without a policy preset, registration creates one that holds just the profile's OID.
    EXPECT_EQ("1.3.6.1.4.1.7845.2.1.12.9",
              s(r->presetExts.findEntry(TCString("certificatePolicies"))->getValue()));
    // Text that is not an OID is refused before anything changes, so the earlier OID stays.
    EXPECT_FALSE(r->setNewProfileObject(TCString("not.an.oid")));
    EXPECT_EQ("1.3.6.1.4.1.7845.2.1.12.9", s(r->profileOID));

    ASSERT_EQ(3, getDefPFList()->count());
    // Registered as Seven, Eight, Nine but listed as pfEight, pfNine, pfSeven. An index outside
    // the list gives null at either end.
    EXPECT_EQ(q, getXProfileAt(0)) << "name order";
    EXPECT_EQ(nullptr, getXProfileAt(3));
    EXPECT_EQ(nullptr, getXProfileAt(-1));
    std::string visited;
    // The lambda captures nothing, so the result string travels through the user pointer.
    // Returning false ends the walk.
    pfEnumerate(&visited, [](void* user, TCXProfileDescriptor* d) {
        *static_cast<std::string*>(user) += d->c_str();
        return std::string(d->c_str()) != "pfSeven";
    });
    EXPECT_EQ("pfEightpfNinepfSeven", visited) << "stops when the callback says so";
}

// Re-registering or unregistering a number the new-keys list holds leaves no dangling pointer
// there (the sanitizer build reads the list afterwards).
TEST_F(Profiles, ReRegistrationAndNewKeys)
{
    auto* first = new TCXProfileDescriptor("p1", "First", "", 5, nullptr);
    registerXProfile(first);
    auto* def = new TCXProfileDescriptor("pf_csDefault", "Default", "", 0, nullptr);
    registerXProfile(def);
    EXPECT_EQ(def, getXProfileInt(0));

    std::string shown;
    // The display callback is a plain function without a context argument, so a captureless lambda
    // reaches the local string through this static pointer.
    static std::string* sink = nullptr;
    sink = &shown;
    const TDisplayFunc previous = csSetDisplayFunc([](const char* text) -> int32_t {
        *sink += text;
        return 0;
    });
    const int level = csGetDebugDisplayLevel();
    csSetDebugDisplayLevel(1);
    // Blanks around names are trimmed, empty items are skipped, and an unknown name is reported
    // and left out. Of the four items, two remain.
    initNewKeysItemList("p1, nosuch ,,pf_csDefault");
    // Level and callback are put back before the test goes on; otherwise later messages would be
    // appended through sink to a string that no longer exists once the test returns.
    csSetDebugDisplayLevel(level);
    csSetDisplayFunc(previous);
    ASSERT_EQ(2, newKeysItemList()->getCount());
    EXPECT_TRUE(isUsableProfile(5));
    EXPECT_TRUE(isUsableProfile(0));
    EXPECT_NE(std::string::npos, shown.find("Профиль \"nosuch\" не поддерживается текущей конфигурацией"))
        << shown;

    // The same number under a new name: registration frees the old profile, so first must not be
    // dereferenced from here on. Its successor does not inherit the place in the new-keys list.
    auto* second = new TCXProfileDescriptor("p1b", "Second", "", 5, nullptr);
    registerXProfile(second);
    EXPECT_EQ(second, getXProfileInt(5));
    EXPECT_EQ(2, getDefPFList()->count());
    EXPECT_FALSE(isUsableProfile(5)) << "the freed profile left the new-keys list";
    ASSERT_EQ(1, newKeysItemList()->getCount());
    EXPECT_EQ(def, newKeysItemList()->at(0));

    // A profile of the same name under another number replaces the first one as well.
    auto* renamed = new TCXProfileDescriptor("P1B", "Again", "", 6, nullptr);
    // Names match regardless of case, so P1B with number 6 displaces p1b with number 5, and number
    // 5 is free afterwards.
    registerXProfile(renamed);
    EXPECT_EQ(nullptr, getXProfileInt(5));
    EXPECT_EQ(renamed, getXProfileInt(6));

    // Frees def. As the default profile was the last one in the new-keys list, that list becomes
    // empty too.
    unRegisterXProfile(0);
    EXPECT_EQ(nullptr, getXProfileInt(0)) << "the default pointer is dropped with its profile";
    EXPECT_EQ(0, newKeysItemList()->getCount());
    EXPECT_FALSE(isUsableProfile(0));

    // Refills the list first, so that the release has an entry to clear in both the registry and
    // the new-keys list.
    initNewKeysItemList("P1B");
    EXPECT_TRUE(isUsableProfile(6));
    releaseProfileRegistries();
    EXPECT_EQ(0, getDefPFList()->count());
    EXPECT_EQ(0, newKeysItemList()->getCount());
}

// A profile whose object cannot be made (its number gives no identifier) is refused whole: freed,
// with a journal line, leaving the profile of its name, the default and the new-keys list as they
// were. It used to be kept without its profile-ID template, in place of the profile of its name.
TEST_F(Profiles, ProfileWithoutItsObjectIsRefused)
{
    auto* kept = new TCXProfileDescriptor("pfKept", "Kept", "", 13, nullptr);
    EXPECT_TRUE(registerXProfile(kept));
    auto* def = new TCXProfileDescriptor("pf_csDefault", "Default", "", 0, nullptr);
    EXPECT_TRUE(registerXProfile(def));
    initNewKeysItemList("pfKept");
    // Registering the same pointer again must succeed without replacing the entry, since
    // replacement would free the very object being registered.
    EXPECT_TRUE(registerXProfile(kept)) << "a profile registered already";

    // Created after the setup, so that it records the refusals alone.
    xmltest::JournalRecorder journal;
    // Built to tempt a replacement: the name matches pfKept when case is ignored. The number -13
    // yields an OID with a negative last part, for which no object can be made. The refused
    // descriptor is freed by the call.
    EXPECT_FALSE(registerXProfile(new TCXProfileDescriptor("PFKEPT", "Refused", "", -13, nullptr)));
    // Null is refused silently, which is why the journal still holds a single line.
    EXPECT_FALSE(registerXProfile(nullptr));
    ASSERT_EQ(1u, journal.lines().size());
    EXPECT_TRUE(journal.has(0xC0D00001u, std::string("\"PFKEPT\"")));
    EXPECT_TRUE(journal.has(0xC0D00001u, std::string("1.3.6.1.4.1.7845.2.1.12.-13")));
    EXPECT_EQ(kept, getXProfileInt(13));
    EXPECT_EQ(nullptr, getXProfileInt(-13));
    EXPECT_EQ(def, getXProfileInt(0));
    EXPECT_EQ(2, getDefPFList()->count());
    EXPECT_TRUE(isUsableProfile(13));
}

TEST_F(Profiles, LookupDefaults)
{
    pfSetDefCertLifeDays(365);
    // lifeDays and changeWarnDays are left at the constructor's 0 here, which makes the lookups
    // fall back to the defaults.
    auto* p = new TCXProfileDescriptor("pfLife", "Life", "", 11, "CN,O");
    p->startLifeDays = 7;
    registerXProfile(p);
    auto* q = new TCXProfileDescriptor("pfLong", "Long", "", 12, "");
    q->lifeDays = 730;
    q->changeWarnDays = 30;
    registerXProfile(q);
    const TCString oid("1.3.6.1.4.1.7845.2.1.12.11");

    EXPECT_EQ(14, pfGetChangeWarnDays(99));
    EXPECT_EQ(14, pfGetChangeWarnDays(11)) << "0 means the default";
    EXPECT_EQ(30, pfGetChangeWarnDays(12));
    EXPECT_EQ(365, pfGetCertLifeDays(11, false)) << "life 0: the process default";
    // The second argument selects the starting life, so the profile's 7 days are returned instead
    // of the default 365.
    EXPECT_EQ(7, pfGetCertLifeDays(11, true));
    EXPECT_EQ(730, pfGetCertLifeDays(12, false));
    // No profile has the number 99, so there is no starting life to pick and the process default
    // applies even with true.
    EXPECT_EQ(365, pfGetCertLifeDays(99, true));
    EXPECT_EQ(7, pfGetCertLifeDaysStr(oid, true));
    EXPECT_EQ(365, pfGetCertLifeDaysStr(TCString(""), true));
    EXPECT_EQ(365, pfGetCertLifeDaysStr(TCString("1.2.3"), false));
    EXPECT_EQ("Life", s(getProfileCaptionInt(11)));
    EXPECT_EQ("", s(getProfileCaptionInt(0)));
    EXPECT_EQ("", s(getProfileCaptionInt(99)));
    EXPECT_EQ("Life", s(getProfileCaption(oid)));
    EXPECT_EQ("", s(getProfileCaption(TCString(""))));

    // defNameEntries() hands out a writable process-wide buffer. TearDown does not reset it, so
    // the test empties it itself at the end.
    std::strcpy(defNameEntries(), "CN,OU");
    EXPECT_STREQ("CN,O", pfGetNameEntries(oid));
    EXPECT_STREQ("CN,OU", pfGetNameEntries(TCString("1.3.6.1.4.1.7845.2.1.12.12"))) << "empty template";
    EXPECT_STREQ("CN,OU", pfGetNameEntries(TCString("")));
    defNameEntries()[0] = '\0';
}

TEST_F(Profiles, TemplateFiles)
{
    testsupport::TempDir dir;
    const std::string folder = dir.path().string();
    TCXProfileDescriptor p;
    const std::string def = folder + "/nctx/kvo509Template.pft";
    // The default path is composed without looking at the disk: the nctx folder does not exist
    // yet.
    EXPECT_EQ(def, s(getDefTemplateFileName(folder.c_str())));
    EXPECT_EQ(def, s(p.getTemplateFileName(folder.c_str()))) << "no template name";
    p.templateName = "abc";
    EXPECT_EQ(def, s(p.getTemplateFileName(folder.c_str()))) << "the named file does not exist";
    std::filesystem::create_directory(dir.path() / "nctx");
    // The temporary stream closes at the end of the statement, so the file exists when the name is
    // looked up again. This time the named template wins over the default.
    std::ofstream(dir.file("nctx/abc.pft")) << "x";
    EXPECT_EQ(folder + "/nctx/abc.pft", s(p.getTemplateFileName(folder.c_str())));
}

TEST_F(Profiles, PrintTexts)
{
    registerXProfile(new TCXProfileDescriptor("pfA", "A", "", 21, nullptr));
    registerXProfile(new TCXProfileDescriptor("pfB", "B", "", 22, nullptr));
    // pfA has an element of its own and pfB does not, so pfB takes its texts from the default
    // element. The missing footer of pfA is not filled from there. Square-bracket tags become
    // angle-bracket ones.
    Xml doc("<prints><pfA><header>[b]Сертифікат[/b]</header></pfA>"
            "<default><Header>dh</Header><Footer>[i]df[/i]</Footer></default></prints>");
    initXMLProfilePrints(doc.root());
    EXPECT_EQ("<b>Сертифікат</b>", s(getXProfileInt(21)->printHeader))
        << "found ignoring case, UTF-8 converted";
    EXPECT_EQ("", s(getXProfileInt(21)->printFooter)) << "a missing child leaves the text";
    EXPECT_EQ("dh", s(getXProfileInt(22)->printHeader));
    EXPECT_EQ("<i>df</i>", s(getXProfileInt(22)->printFooter));
}
