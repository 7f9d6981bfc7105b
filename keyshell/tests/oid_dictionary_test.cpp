// The OID dictionary: objects and their extension formats, numbering under the prefix, saves that
// replace the file whole or leave it, registration with the system's object table, and dictionary
// files that are damaged or hostile.
#include <app/oids/TKvoOIDNode.h>
#include <app/oids/TKvoOIDsList.h>

#include "harness/ext_formats_scope.h"
#include "harness/gui_test.h"

#include <baselib/file_ops.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/x509/TCXExtList.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <testsupport/hang_bound.h>
#include <testsupport/journal_recorder.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Objects of these tests live under this arc; each test takes its own branch, short and long names,
// since the object table keeps every registration for the whole process and refuses a name twice.
const std::string kArc = "1.3.6.1.4.1.99999.125";

std::string fixture(const char* name)
{
    return std::string(KVO_TEST_DATA) + "/oids/" + name;
}

std::unique_ptr<TKvoOIDNode> newObject(const char* shortName, const char* longName, const std::string& oid,
                                       TCEditsEntryType type, bool critical)
{
    auto node = std::make_unique<TKvoOIDNode>("", nullptr);
    EXPECT_TRUE(node->setShortName(shortName));
    node->setLongName(longName);
    node->setOid(oid.c_str());
    node->setValueType(type);
    node->setCritical(critical);
    return node;
}

int registeredCount(const TKvoOIDsList& d)
{
    int n = 0;
    for (int i = 0; i < d.count(); ++i) {
        n += d.at(i)->nid() != 0 ? 1 : 0;
    }
    return n;
}

// The dictionary file as an independent XML reader (Python's expat) sees it, in the encoding the
// file itself declares: the root's name and prefix, then one line per object, printed in code page
// 1251.
std::string readIndependently(const std::string& path)
{
    const std::string script =
        "import sys, xml.etree.ElementTree as E\n"
        "sys.stdout.reconfigure(encoding='cp1251')\n"
        "r = E.parse(sys.argv[1]).getroot()\n"
        "print(r.tag, r.get('oid'))\n"
        "for c in r:\n"
        "    print(c.tag, c.get('oid'), c.get('ln'), c.get('valtype'), c.get('critical'))\n";
    if (kstest::requiredTool(QStringLiteral("python3"), "python3").isEmpty()) {
        return std::string();
    }
    std::string out;
    const int rc = testsupport::runShell("python3 -c \"" + script + "\" '" + path + "'", &out);
    EXPECT_EQ(rc, 0) << out;
    return out;
}

TEST(OidDictionary, ShortNamesAreLettersDigitsUnderscoreAndDash)
{
    struct Row
    {
        const char* name;
        bool valid;
    };
    const Row rows[] = {
        {"a", true},        {"kvoExt", true}, {"Ext-2_b", true}, {"", false},
        {"1ext", false},    {"_ext", false},  {"-ext", false},   {"ext.a", false},
        {"ext:a", false},   {"ext?a", false}, {"ext|a", false},  {"!ext", false},
        {"ext a", false},   {"ext<a", false}, {"ext/a", false},  {"\xC8\xEC\xFF", false},
        {"ext\xE0", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(TKvoOIDNode::isValidShortName(r.name), r.valid);
        TKvoOIDNode node("before", nullptr);
        EXPECT_EQ(node.setShortName(r.name), r.valid);
        EXPECT_EQ(node.shortName(), r.valid ? TCString(r.name) : TCString("before"))
            << "a refused name changes nothing";
    }
    EXPECT_FALSE(TKvoOIDNode::isValidShortName(nullptr));
}

TEST(OidDictionary, ExtensionFormatOfAnObject)
{
    struct Row
    {
        const char* name;
        const char* attributes[9];
        const char* format;
    };
    const Row rows[] = {
        {"critical",
         {"ln", "Номер клиента", "oid", "1.2.3", "valtype", "str", "critical", "Yes", nullptr},
         "!kvoA?str|Номер клиента:"},
        {"not critical",
         {"ln", "Flag", "oid", "1.2.3", "valtype", "bool", "critical", "No", nullptr},
         "kvoA?bool|Flag:"},
        {"type and criticality missing", {"ln", "Plain", "oid", "1.2.3", nullptr}, "kvoA?none|Plain:"},
        {"type named in another case",
         {"ln", "Time", "oid", "1.2.3", "valtype", "DateTime", nullptr},
         "kvoA?datetime|Time:"},
        {"criticality as a letter", {"ln", "Y", "oid", "1.2.3", "critical", "y", nullptr}, "!kvoA?none|Y:"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TKvoOIDNode node("kvoA", const_cast<const char**>(r.attributes));
        EXPECT_TRUE(node.readAttributes());
        EXPECT_EQ(node.oidExtensionFormat(), TCString(r.format));
    }

    TKvoOIDNode node("kvoB", nullptr);
    EXPECT_FALSE(node.readAttributes()) << "no long name, no OID";
    node.setLongName("Long");
    EXPECT_FALSE(node.readAttributes()) << "no OID";
    node.setOid(" 1.2.4 ");
    EXPECT_TRUE(node.readAttributes());
    EXPECT_EQ(node.oid(), TCString("1.2.4"));
    node.setValueType(xvtBin);
    node.setCritical(true);
    EXPECT_EQ(node.oidExtensionFormat(), TCString("!kvoB?bin|Long:"));
    EXPECT_EQ(node.getAttribute("valtype")->value, TCString("bin"));
    EXPECT_EQ(node.getAttribute("critical")->value, TCString("Yes"));
    node.setCritical(false);
    EXPECT_EQ(node.getAttribute("critical")->value, TCString("No"));
}

// A dictionary made, changed, written, read again: numbers under the prefix, registration of every
// object with the object table and its extension format, and a freed number handed out again.
TEST(OidDictionary, CreatedEditedReloadedAndAFreedNumberReused)
{
    kstest::ExtFormatsScope formats;
    const testsupport::TempDir dir;
    const std::string path = dir.file("made.oids");
    const std::string prefix = kArc + ".20";

    std::vector<int> nids;
    {
        TKvoOIDsList d;
        EXPECT_EQ(d.root()->shortName(), TCString("objects"));
        EXPECT_EQ(d.count(), 0);
        d.setFileName(path.c_str());
        ASSERT_TRUE(d.setPrefix(prefix.c_str()));
        EXPECT_TRUE(fileExists(path.c_str())) << "the prefix is saved at once";
        EXPECT_EQ(d.nextFreeOid(), TCString((prefix + ".1").c_str()));

        const char* names[] = {"kvoMadeA", "kvoMadeB", "kvoMadeC"};
        const char* longNames[] = {"Номер счета", "Признак", "Дата поставки"};
        for (int i = 0; i < 3; ++i) {
            const TCString oid = d.nextFreeOid();
            EXPECT_EQ(oid, TCString((prefix + "." + std::to_string(i + 1)).c_str()));
            auto node = newObject(names[i], longNames[i], oid.c_str(), i == 2 ? xvtDate : xvtStr, i == 0);
            ASSERT_TRUE(d.addObject(node.get(), true));
            TKvoOIDNode* added = node.release();
            ASSERT_NE(added->nid(), 0);
            nids.push_back(added->nid());

            // The object table knows the object by its OID and its names from now on.
            EXPECT_EQ(Kvo_OBJ_txt2nid(oid.c_str()), added->nid());
            EXPECT_EQ(Kvo_OBJ_sn2nid(names[i]), added->nid());
            EXPECT_STREQ(Kvo_OBJ_nid2ln(added->nid()), longNames[i]);
            // And its extension format is registered: the request editor's templates can carry it.
            TCX509ExtEntry* format = formats.list().findEntry(TCString(names[i]));
            ASSERT_NE(format, nullptr);
            EXPECT_EQ(format->getNid(), added->nid());
            EXPECT_EQ(format->isCritical(), i == 0);
            EXPECT_EQ(format->getCaption(), TCString(longNames[i]));
        }
        EXPECT_EQ(d.findByShortName("kvoMadeB"), d.at(1));
        EXPECT_EQ(d.findByShortName("objects"), nullptr) << "the root is no object";
        EXPECT_EQ(d.findByShortName("KVOMADEB"), d.at(1)) << "a name differing in case only is taken";
        EXPECT_EQ(d.findByLongName("ПРИЗНАК"), d.at(1)) << "long names ignore letter case";
        EXPECT_EQ(d.findByOid((prefix + ".3").c_str()), d.at(2));
        EXPECT_EQ(d.findByOid((prefix + ".30").c_str()), nullptr);

        d.at(2)->setLongName("Дата поставки товара");
        d.at(2)->setCritical(true);
        EXPECT_EQ(d.save(), 0);
        ASSERT_TRUE(d.deleteObject(d.at(1)));
        EXPECT_EQ(d.count(), 2);
    }

    EXPECT_EQ(readIndependently(path), "objects " + prefix + "\n" +                            //
                                           "kvoMadeA " + prefix + ".1 Номер счета str Yes\n" + //
                                           "kvoMadeC " + prefix + ".3 Дата поставки товара date Yes\n");

    TKvoOIDsList again;
    ASSERT_EQ(again.load(path.c_str()), 0);
    EXPECT_EQ(again.getFileName(), TCString(path.c_str()));
    EXPECT_EQ(again.getPrefix(), TCString(prefix.c_str()));
    ASSERT_EQ(again.count(), 2);
    EXPECT_EQ(again.at(1)->longName(), TCString("Дата поставки товара"));
    EXPECT_TRUE(again.at(1)->critical());
    EXPECT_EQ(again.at(1)->valueType(), xvtDate);
    // Read again in the same process, the objects keep their numbers: the table makes none twice.
    EXPECT_EQ(again.at(0)->nid(), nids[0]);
    EXPECT_EQ(again.at(1)->nid(), nids[2]);
    EXPECT_EQ(again.nextFreeOid(), TCString((prefix + ".2").c_str())) << "the freed number comes back";

    // The deleted object made again under its old number and name is the same object.
    auto back = newObject("kvoMadeB", "Признак", prefix + ".2", xvtBool, false);
    ASSERT_TRUE(again.addObject(back.get(), true));
    EXPECT_EQ(back.release()->nid(), nids[1]);
    EXPECT_EQ(again.nextFreeOid(), TCString((prefix + ".4").c_str()));
}

TEST(OidDictionary, NumberingUnderThePrefix)
{
    TKvoOIDsList d;
    d.root()->addAttribute("oid", "1.2");
    const char* taken[] = {"1.2.1", "1.2.02", "1.2.3.1", "1.22", "1.2.2x", "1.20.2"};
    for (const char* oid : taken) {
        d.root()->insert(newObject("kvoNum", "N", oid, xvtNone, false).release());
    }
    EXPECT_EQ(d.nextFreeOid(), TCString("1.2.2")) << "only the text prefix.n counts as n";

    TKvoOIDsList full;
    full.root()->addAttribute("oid", "1.5");
    for (int n = 1; n <= TKvoOIDsList::kMaxFreeNumber; ++n) {
        full.root()->insert(newObject("kvoFull", "F", "1.5." + std::to_string(n), xvtNone, false).release());
    }
    EXPECT_EQ(full.nextFreeOid(), TCString("1.5.10000")) << "all numbers used";
    full.at(4999)->setOid("1.5.99999");
    EXPECT_EQ(full.nextFreeOid(), TCString("1.5.5000"));

    TKvoOIDsList none;
    EXPECT_EQ(none.nextFreeOid(), TCString(".1")) << "without a prefix";
}

// Damaged and hostile dictionaries answer a status and a journal line; what fails to read leaves
// the dictionary as it was, and objects that cannot be registered stay unregistered.
TEST(OidDictionary, DamagedAndHostileFiles)
{
    kstest::ExtFormatsScope formats;
    // A system extension's format the dictionary must not replace.
    formats.list().addEntry("keyUsage?flags|Использование ключа:");
    struct Row
    {
        const char* file;
        uint32_t status;
        uint32_t journalled; ///< a code one journal line carries (0: none looked for)
        int journalLines;    ///< lines with that code
        int objects;
        int registered;
    };
    const Row rows[] = {
        {"not_xml.oids", KVO_E_PARSE, KVO_E_PARSE, 1, 0, 0},
        {"empty.oids", KVO_E_PARSE, KVO_E_PARSE, 1, 0, 0},
        {"truncated.oids", KVO_E_PARSE, KVO_E_PARSE, 1, 0, 0},
        {"unclosed_root.oids", KVO_E_PARSE, KVO_E_PARSE, 1, 0, 0},
        {"digit_names.oids", KVO_E_PARSE, KVO_E_PARSE, 1, 0, 0},
        {"no_such_file.oids", KVO_E_READ, KVO_E_READ, 1, 0, 0},
        {"without_prefix.oids", 0, 0, 0, 1, 1},
        {"missing_attributes.oids", 0, KVO_E_MISSING_PARAM, 3, 4, 1},
        {"bad_short_names.oids", 0, KVO_E_PARSE, 4, 5, 1},
        // Long names that would cut their format, add one of keyUsage or preset a value: refused,
        // the good one kept.
        {"bad_long_names.oids", 0, KVO_E_PARSE, 6, 7, 1},
        // Encodings the file names: one the dictionary cannot read, and UTF-8 over code page text.
        {"other_encoding.oids", KVO_E_PARSE, KVO_E_PARSE, 1, 0, 0},
        {"utf8_declared_code_page_text.oids", KVO_E_PARSE, KVO_E_PARSE, 1, 0, 0},
        {"bad_oids.oids", 0, KVO_E_OBJECT_EXISTS, 2, 3, 1},
        {"system_object.oids", 0, KVO_E_OBJECT_EXISTS, 2, 2, 0},
        {"include_directive.oids", 0, KVO_E_MISSING_PARAM, 1, 1, 0},
        {"objects_without_oid.oids", 0, KVO_E_MISSING_PARAM, 2, 2, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        TKvoOIDsList d;
        ASSERT_EQ(d.load(fixture("sample.oids").c_str()), 0);
        ASSERT_EQ(d.count(), 3);
        const testsupport::JournalRecorder journal;
        const std::string path = fixture(r.file);
        EXPECT_EQ(static_cast<uint32_t>(d.load(path.c_str())), r.status);
        int lines = 0;
        for (const auto& line : journal.lines()) {
            lines += line.first == r.journalled ? 1 : 0;
        }
        EXPECT_EQ(lines, r.journalLines);
        if (r.status != 0) {
            EXPECT_EQ(d.count(), 3) << "a file that fails leaves the dictionary";
            EXPECT_EQ(d.getFileName(), TCString(fixture("sample.oids").c_str()));
            continue;
        }
        EXPECT_EQ(d.count(), r.objects);
        EXPECT_EQ(registeredCount(d), r.registered);
    }

    TCX509ExtEntry* keyUsage = formats.list().findEntry(TCString("keyUsage"));
    ASSERT_NE(keyUsage, nullptr);
    EXPECT_EQ(keyUsage->getValueType(), xvtFlags) << "a dictionary object never replaces a system format";
    EXPECT_EQ(formats.list().findEntry(TCString("kvoBasicConstraints")), nullptr);

    // A good object beside bad ones is registered all the same.
    TKvoOIDsList d;
    ASSERT_EQ(d.load(fixture("bad_short_names.oids").c_str()), 0);
    EXPECT_NE(d.findByShortName("kvoGoodName-7")->nid(), 0);
    EXPECT_EQ(d.findByShortName("kvo.dotted")->nid(), 0);
    ASSERT_EQ(d.load(fixture("without_prefix.oids").c_str()), 0);
    EXPECT_EQ(d.getPrefix(), TCString(""));
}

// A FIFO named as the dictionary held the load in the FIFO's open until a writer came: the
// dictionary is read as every file read whole is, a regular file only, and the FIFO is refused at
// once. (Should the open wait all the same, a writer comes after a while and ends the wait, so that
// the test fails instead of hanging.)
TEST(OidDictionary, AFifoNamedAsTheDictionaryIsRefusedAtOnce)
{
    const testsupport::TempDir dir;
    const std::string fifo = dir.file("fifo.oids");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    TKvoOIDsList d;
    ASSERT_EQ(d.load(fixture("sample.oids").c_str()), 0);
    std::atomic<bool> done{false};
    std::atomic<bool> unblocked{false};
    std::thread writer([&] {
        const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangBound;
        while (!done && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        while (!done) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                unblocked = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const int status = d.load(fifo.c_str());
    done = true;
    writer.join();
    EXPECT_FALSE(unblocked) << "the load waited for a writer";
    EXPECT_EQ(static_cast<uint32_t>(status), KVO_E_READ);
    EXPECT_EQ(d.count(), 3) << "a file that fails leaves the dictionary";
}

// A long name goes into the object's extension format after "|": the characters that end a format
// (a backslash, a line break), end its head (":") or part its parameters (",") are refused, by the
// node's setter as on load.
TEST(OidDictionary, LongNamesThatWouldBreakTheFormatAreRefused)
{
    struct Row
    {
        const char* name;
        const char* longName;
        bool valid;
    };
    const Row rows[] = {
        {"backslash", "a\\keyUsage?bin|b", false},
        {"line feed", "a\nb", false},
        {"carriage return", "a\rb", false},
        {"colon", "a:b", false},
        {"comma", "a,b", false},
        {"at the end", "ab,", false},
        {"equals sign", "Rate=15", false},
        {"plain", "Plain - name (1); ok", true},
        {"Cyrillic", "Номер клиента", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(TKvoOIDNode::isValidLongName(r.longName), r.valid);
        TKvoOIDNode node("kvoLongNameRow", nullptr);
        ASSERT_TRUE(node.setLongName("Before"));
        EXPECT_EQ(node.setLongName(r.longName), r.valid);
        EXPECT_EQ(node.longName(), TCString(r.valid ? r.longName : "Before"))
            << "a refused name changes nothing";
        EXPECT_EQ(node.getAttribute("ln")->value, node.longName());
    }
    EXPECT_FALSE(TKvoOIDNode::isValidLongName(nullptr));

    kstest::ExtFormatsScope formats;
    formats.list().addEntry("keyUsage?flags|Использование ключа:");
    const testsupport::JournalRecorder journal;
    TKvoOIDsList d;
    ASSERT_EQ(d.load(fixture("bad_long_names.oids").c_str()), 0);
    EXPECT_TRUE(journal.has(KVO_E_PARSE, "Описатель объекта \"kvoLnComma\": длинное имя не может содержать "
                                         "\"\\\", \":\", \",\", \"=\" и переводы строки!"));
    EXPECT_TRUE(journal.has(KVO_E_PARSE, "Описатель объекта \"kvoLnEquals\": длинное имя"));
    EXPECT_EQ(formats.list().count(), 2) << "keyUsage and the good object's format, nothing else";
    ASSERT_NE(formats.list().findEntry(TCString("kvoLnGood")), nullptr);
    EXPECT_EQ(formats.list().findEntry(TCString("keyUsage"))->getValueType(), xvtFlags);
}

// A file is read in the encoding it says it is in: one another editor wrote in UTF-8, saying so,
// is read converted to the code page.
TEST(OidDictionary, AFileInUtf8IsReadConverted)
{
    kstest::ExtFormatsScope formats;
    TKvoOIDsList d;
    ASSERT_EQ(d.load(fixture("utf8_long_name.oids").c_str()), 0);
    ASSERT_EQ(d.count(), 1);
    EXPECT_EQ(d.at(0)->longName(), TCString("Номер заказа"));
    EXPECT_EQ(d.at(0)->oidExtensionFormat(), TCString("kvoUtf8Name?str|Номер заказа:"));
    EXPECT_EQ(d.findByLongName("номер ЗАКАЗА"), d.at(0));

    ASSERT_EQ(d.load(fixture("sample.oids").c_str()), 0);
    EXPECT_EQ(d.at(0)->longName(), TCString("Номер клиента"));
}

// A long name in the code page whose bytes happen to form UTF-8 ("ВІ ДІ" is C2 B2 20 C4 B2) is read
// as written: from a file of this program's that says it is code page 1251, and from one of an
// earlier version that says nothing. A save after either writes the name back unharmed, under the
// declaration an independent reader goes by.
TEST(OidDictionary, CodePageNamesThatLookLikeUtf8SurviveReadAndSave)
{
    kstest::ExtFormatsScope formats;
    const testsupport::TempDir dir;
    const TCString name("ВІ ДІ");
    ASSERT_EQ(std::string(name.c_str()), "\xC2\xB2\x20\xC4\xB2");
    const std::string made = dir.file("made.oids");
    {
        TKvoOIDsList d;
        d.setFileName(made.c_str());
        ASSERT_TRUE(d.setPrefix((kArc + ".43").c_str()));
        auto node = newObject("kvoUkrMade", name.c_str(), kArc + ".43.1", xvtStr, false);
        ASSERT_TRUE(d.addObject(node.get(), false));
        node.release();
    }
    const std::string old = dir.file("old.oids");
    std::filesystem::copy_file(fixture("ukrainian_without_declaration.oids"), old);
    for (const std::string& path : {made, old}) {
        SCOPED_TRACE(path);
        {
            TKvoOIDsList d;
            ASSERT_EQ(d.load(path.c_str()), 0);
            ASSERT_EQ(d.count(), 1);
            EXPECT_EQ(d.at(0)->longName(), name);
            ASSERT_EQ(d.save(), 0);
        }
        const auto bytes = testsupport::readBytes(path);
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n", 0), 0u) << text;
        EXPECT_NE(text.find("ln=\"\xC2\xB2\x20\xC4\xB2\""), std::string::npos) << text;
        EXPECT_NE(readIndependently(path).find(" ВІ ДІ "), std::string::npos) << readIndependently(path);
        TKvoOIDsList again;
        ASSERT_EQ(again.load(path.c_str()), 0);
        EXPECT_EQ(again.at(0)->longName(), name) << "the second read of the saved file";
    }
}

// A save that cannot be made changes neither the file nor the dictionary.
TEST(OidDictionary, FailedSavesLeaveFileAndDictionary)
{
    kstest::ExtFormatsScope formats;
    const testsupport::TempDir dir;
    std::filesystem::create_directory(dir.file("home"));
    const std::string path = dir.file("home/kept.oids");
    std::filesystem::copy_file(fixture("sample.oids"), path);
    TKvoOIDsList d;
    ASSERT_EQ(d.load(path.c_str()), 0);
    const std::string prefix = kArc + ".1";
    // The folder goes away under the dictionary: every save now fails.
    std::filesystem::rename(dir.file("home"), dir.file("moved"));
    const auto before = testsupport::readBytes(dir.file("moved/kept.oids"));

    const testsupport::JournalRecorder journal;
    EXPECT_FALSE(d.setPrefix("1.2.3"));
    EXPECT_EQ(d.getPrefix(), TCString(prefix.c_str())) << "the old prefix stays";

    auto node = newObject("kvoNotSaved", "Not saved", kArc + ".21.1", xvtStr, false);
    EXPECT_FALSE(d.addObject(node.get(), false));
    EXPECT_EQ(d.count(), 3);
    EXPECT_EQ(node->owner(), nullptr) << "the caller keeps the object";

    TKvoOIDNode* second = d.at(1);
    EXPECT_FALSE(d.deleteObject(second));
    ASSERT_EQ(d.count(), 3);
    EXPECT_EQ(d.at(1), second) << "back in its place";
    EXPECT_TRUE(journal.has(KVO_E_WRITE));

    EXPECT_EQ(testsupport::readBytes(dir.file("moved/kept.oids")), before);
    EXPECT_FALSE(fileExists(path.c_str()));

    TKvoOIDsList fresh;
    EXPECT_FALSE(fresh.setPrefix("1.2.3")) << "no file";
    EXPECT_EQ(fresh.getPrefix(), TCString(""));
    EXPECT_EQ(fresh.root()->getAttribute("oid"), nullptr);
}

TEST(OidDictionary, ResetForgetsObjectsAndFile)
{
    TKvoOIDsList d;
    ASSERT_EQ(d.load(fixture("sample.oids").c_str()), 0);
    d.reset();
    EXPECT_EQ(d.count(), 0);
    EXPECT_EQ(d.getPrefix(), TCString(""));
    EXPECT_TRUE(d.getFileName().isEmpty());
    EXPECT_EQ(d.root()->shortName(), TCString("objects"));
}

} // namespace
