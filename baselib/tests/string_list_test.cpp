// String lists: splitting and joining, searches, name=value lines, text files, sorted lists.
#include <baselib/TCCodesList.h>
#include <baselib/TCNSSortedCollection.h>
#include <baselib/TCSortedStringList.h>
#include <baselib/TCStringList.h>

#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

std::vector<std::string> elements(const TCStringList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) {
        out.emplace_back(list.at(i)->c_str(), list.at(i)->length());
    }
    return out;
}

TCStringList listOf(std::initializer_list<const char*> xs)
{
    TCStringList list;
    for (const char* x : xs) {
        list.add(x);
    }
    return list;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using Strings = std::vector<std::string>;

} // namespace

TEST(StringList, SplitCases)
{
    struct Row
    {
        const char* name;
        const char* text;
        char delimiter;
        const char* set; // used instead of the delimiter when not null
        Strings expected;
    } const rows[] = {
        {"empty part kept", "a,b,,c", ',', nullptr, {"a", "b", "", "c"}},
        {"trailing delimiter", "a,b,", ',', nullptr, {"a", "b", ""}},
        {"empty text", "", ',', nullptr, {}},
        {"escaped delimiter passed over", "a\\,b,c", ',', nullptr, {"a\\,b", "c"}},
        {"escaped delimiter at position 1", "\\,a", ',', nullptr, {"\\,a"}},
        {"only the first escape is passed over", "a\\,b\\,c", ',', nullptr, {"a\\,b\\", "c"}},
        {"delimiter at the start", ",a", ',', nullptr, {"", "a"}},
        {"set tried in its order", "a;b,c", '\0', ",;", {"a;b", "c"}},
        {"set on empty text", "", '\0', ",;", {""}},
        {"empty set", "a,b", '\0', "", {"a,b"}},
        {"set without escapes", "a\\,b", '\0', ",", {"a\\", "b"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const TCStringList list = r.set != nullptr ? TCStringList(TCString(r.text), r.set)
                                                   : TCStringList(TCString(r.text), r.delimiter);
        EXPECT_EQ(elements(list), r.expected);
    }
    EXPECT_STREQ(prettyDN(" CN = x ,  O=y\\, z ,C=UA ").c_str(), "CN = x,O=y\\, z,C=UA");
}

TEST(StringList, JoinCases)
{
    const TCStringList abc = listOf({"a", "b", "c"});
    const TCStringList ab = listOf({"a", "b"});
    const TCStringList withDelims = listOf({"a,", "", "b"});
    struct Row
    {
        const char* name;
        TCString got;
        const char* expected;
    } const rows[] = {
        {"join keeps last separator", ab.join(";"), "a;b;"},
        {"fastText", ab.fastText('\n'), "a\nb\n"},
        {"NUL delimiter", ab.oneLine('\0'), "ab"},
        {"after 0", abc.textAfter(0, false, ','), "b,c"},
        {"after 0 inclusive", abc.textAfter(0, true, ','), "a,b,c"},
        {"before 1", abc.textBefore(1, false, ','), "a,b"},
        {"before 1 inclusive", abc.textBefore(1, true, ','), "a"},
        {"before beyond the end", abc.textBefore(5, false, ','), "a,b,c"},
        {"before negative", abc.textBefore(-1, false, ','), ""},
        {"after the end", abc.textAfter(3, false, ','), ""},
        {"no doubled delimiters", withDelims.textAfter(0, true, ','), "a,b"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(r.got.c_str(), r.expected);
    }
    EXPECT_EQ(abc.strLen(), 3u);
}

TEST(StringList, Searches)
{
    TCStringList xyx = listOf({"x", "y", "X"});
    EXPECT_EQ(xyx.find("X"), xyx.at(2));
    EXPECT_EQ(xyx.find("X", true), xyx.at(0));
    EXPECT_EQ(xyx.findNext(xyx.at(0), "x", true), xyx.at(2));
    EXPECT_EQ(xyx.findNext(xyx.at(0), "x", false), nullptr);
    TCString stranger("x");
    EXPECT_EQ(xyx.findNext(&stranger, "x", true), nullptr);

    TCStringList sub = listOf({"xab", "abc"});
    EXPECT_EQ(sub.findContainedSubString(sub.at(0), "ab"), sub.at(1));
    EXPECT_EQ(sub.findContainedSubString(sub.at(0), "AB", true), sub.at(1));
    EXPECT_EQ(sub.findContainedSubString(&stranger, "ab"), nullptr);
}

TEST(StringList, NameValueAndEditing)
{
    TCStringList kv = listOf({" key = first ", "key=second", "plain"});
    EXPECT_STREQ(kv.valueOf("key").c_str(), "first");
    EXPECT_STREQ(kv.name(0).c_str(), "key");
    EXPECT_STREQ(kv.value(1).c_str(), "second");
    EXPECT_STREQ(kv.name(2).c_str(), "");
    EXPECT_STREQ(kv.value(7).c_str(), "");
    EXPECT_STREQ(kv.valueOf("none").c_str(), "");

    TCStringList blanks = listOf({"a", "  ", "", "\tb "});
    EXPECT_EQ(blanks.removeEmptyLines(), 2);
    EXPECT_EQ(elements(blanks), (Strings{"a", "b"}));

    TCStringList split = listOf({"hello", "x"});
    split.splitLine(0, 2);
    EXPECT_EQ(elements(split), (Strings{"he", "llo", "x"}));
    split.splitLine(split.at(3 - 1), 5);
    EXPECT_EQ(elements(split), (Strings{"he", "llo", "x", ""}));

    TCStringList grown;
    grown[5] = "six";
    EXPECT_EQ(grown.count(), 6);
    EXPECT_STREQ(grown.at(5)->c_str(), "six");
    const TCStringList& constant = grown;
    EXPECT_STREQ(constant[6].c_str(), "!!!Invalid Index!!!");
    EXPECT_THROW(grown.at(6), TCArraysLimitException);

    TCStringList copy(grown);
    EXPECT_EQ(copy.compareLists(grown), 0);
    copy.at(0)->assign("A");
    EXPECT_GT(copy.compare(grown, false), 0);
    grown.at(0)->assign("a");
    EXPECT_EQ(copy.compare(grown, true), 0);
    EXPECT_EQ(copy.compareLists(listOf({"a"})), 5);
    copy.assignFrom(listOf({"q"}));
    EXPECT_EQ(elements(copy), (Strings{"q"}));
    EXPECT_EQ(copy.appendFrom(listOf({"r", "s"})), 2);
    EXPECT_EQ(copy.count(), 3);

    TCString* taken = copy.at(1);
    copy.remove(taken);
    EXPECT_EQ(copy.count(), 2);
    delete taken; // handed over by remove
}

TEST(StringList, HexDump)
{
    const unsigned char bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0xAB};
    TCStringList dump;
    EXPECT_EQ(dump.assignBuffer(bytes, 10, biaByte, 4, nullptr, true, true), 3);
    EXPECT_STREQ(dump.at(0)->c_str(), " 0000\t 00 01 02 03");
    EXPECT_STREQ(dump.at(1)->c_str(), " 0004\t 04 05 06 07");
    EXPECT_STREQ(dump.at(2)->c_str(), " 0008\t 08 ab");
    TCStringList words;
    words.assignBuffer(bytes, 4, biaWord, 0, "0x", false, false); // no items per line: one per element
    EXPECT_EQ(elements(words), (Strings{"0x0100", "0x0302"}));
    // Items per line whose byte count wraps to 0 in 32 bits: the dump never moved on and added
    // empty elements until memory ran out.
    TCStringList wide;
    EXPECT_EQ(wide.assignBuffer(bytes, 8, biaDWord, 0x40000000, "", false, false), 1);
    EXPECT_EQ(elements(wide), (Strings{"0302010007060504"}));
}

TEST(StringList, ReadingTextFiles)
{
    testsupport::TempDir dir;
    const std::string longLine(3000, 'z');
    struct Row
    {
        const char* name;
        std::string bytes;
        Strings expected;
    } const rows[] = {
        {"empty line, no final newline", "a\n\nb", {"a", "", "b"}},
        {"CR LF lines", "a\r\nb\r\n", {"a", "b"}},
        {"long line is one element", longLine + "\nq\n", {longLine, "q"}},
        {"line of exactly one chunk", std::string(1024, 'y') + "\n", {std::string(1024, 'y')}},
        {"NUL byte ends what is kept of a line", std::string("ab\0cd\nef\n", 9), {"ab", "ef"}},
        {"empty file", "", {}},
        {"newline only", "\n", {""}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = dir.file("in.txt");
        writeFile(path, r.bytes);
        TCStringList list;
        list.add("old");
        EXPECT_EQ(list.loadFromFile(path.c_str()), static_cast<int>(r.expected.size()));
        EXPECT_EQ(elements(list), r.expected);
    }
    TCStringList kept = listOf({"keep"});
    EXPECT_EQ(kept.loadFromFile(dir.file("missing.txt").c_str()), -1);
    EXPECT_EQ(elements(kept), Strings{"keep"});
    EXPECT_EQ(kept.appendFromFile(dir.file("missing.txt").c_str()), -1);

    writeFile(dir.file("two.txt"), "x\ny\n");
    TCString text;
    ASSERT_TRUE(loadStr(text, dir.file("two.txt").c_str()));
    EXPECT_STREQ(text.c_str(), "x\ny\n");
    EXPECT_FALSE(loadStr(text, dir.file("missing.txt").c_str()));
}

TEST(StringList, SavingReplacesTheFileWhole)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("out.txt");
    writeFile(path, "old contents\n");
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const TCStringList list = listOf({"a", "", "b"});
    EXPECT_EQ(list.saveToFile(path.c_str()), 3);
    EXPECT_EQ(readFile(path), "a\n\nb\n");
    // The replaced file keeps its permissions and no temporary file is left behind.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
        1);
    TCStringList back;
    EXPECT_EQ(back.loadFromFile(path.c_str()), 3);
    EXPECT_EQ(back.compareLists(list), 0);

    // A folder that does not exist: nothing is created and the result says so.
    EXPECT_EQ(list.saveToFile(dir.file("no/such/out.txt").c_str()), -1);
    // A target that cannot be replaced (a folder): the save fails and the folder is untouched.
    std::filesystem::create_directory(dir.file("sub"));
    writeFile(dir.file("sub/inner"), "x");
    EXPECT_EQ(list.saveToFile(dir.file("sub").c_str()), -1);
    EXPECT_EQ(readFile(dir.file("sub/inner")), "x");
}

TEST(SortedStringList, CaseRulesAndReplacement)
{
    struct Row
    {
        const char* name;
        bool caseSensitive;
        Strings expected;
    } const rows[] = {
        {"case sensitive", true, {"B", "a", "b"}},
        {"ignoring case keeps the later of b and B", false, {"a", "B"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A list given its collection follows the same rules as one that makes its own.
        TCSortedStringList own(r.caseSensitive);
        TCSortedStringList given(new TCNSSortedCollection(0, 8, defStringListCompare), r.caseSensitive);
        for (TCSortedStringList* list : {&own, &given}) {
            for (const char* s : {"b", "B", "a"}) {
                list->add(s);
            }
            EXPECT_EQ(elements(*list), r.expected);
            EXPECT_NE(list->find("a"), nullptr);
        }
    }

    TCSortedStringList list(true);
    for (const char* s : {"delta", "alpha", "Charlie", "bravo"}) {
        list.add(s);
    }
    EXPECT_EQ(elements(list), (Strings{"Charlie", "alpha", "bravo", "delta"}));
    EXPECT_NE(list.find("bravo"), nullptr);
    EXPECT_EQ(list.find("BRAVO"), nullptr);
    EXPECT_EQ(list.find("zulu"), nullptr);
    list.setCaseSensitive(false);
    EXPECT_EQ(elements(list), (Strings{"alpha", "bravo", "Charlie", "delta"}));
    EXPECT_EQ(list.find("CHARLIE", true), list.at(2));
    EXPECT_EQ(list.findNext(list.at(0), "delta", true), list.at(3));
    EXPECT_EQ(list.findNext(list.at(3), "delta", true), nullptr);
    list.sort(true);
    EXPECT_EQ(elements(list), (Strings{"delta", "Charlie", "bravo", "alpha"}));

#ifndef KVO_LITERALS_UTF8 // the literals are code page 1251 bytes only under g++
    // Cyrillic letters of code page 1251 follow the case rule too.
    TCSortedStringList cyr(false);
    cyr.add("Ключ");
    cyr.add("КЛЮЧ");
    EXPECT_EQ(cyr.count(), 1);
    EXPECT_NE(cyr.find("ключ", true), nullptr);
#endif
}

// Every search finds what the list holds, whichever case rule the list is ordered by and whichever
// the search asks for: a halving search under one rule over an order made under the other misses.
TEST(SortedStringList, SearchesFindWhatTheListHolds)
{
    struct Row
    {
        const char* name;
        bool caseSensitive;
        std::vector<const char*> held;
    } const rows[] = {
        {"ignoring case", false, {"a", "b", "C", "D", "e"}},
        {"case sensitive", true, {"Ab", "B", "C", "a", "ab", "b", "c"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TCSortedStringList list(r.caseSensitive);
        for (const char* s : r.held) {
            list.add(s);
        }
        ASSERT_EQ(list.count(), static_cast<int>(r.held.size()));
        for (int i = 0; i < list.count(); ++i) {
            TCString* const element = list.at(i);
            const TCString text(element->c_str());
            SCOPED_TRACE(text.c_str());
            EXPECT_EQ(list.find(text), element);
            EXPECT_EQ(list.find(text, false), element);
            EXPECT_EQ(list.indexOf(element), i);
            // Ignoring case, the first element (in list order) equal to the text ignoring case.
            TCString* firstIC = nullptr;
            for (int k = 0; k < list.count() && firstIC == nullptr; ++k) {
                if (list.at(k)->compareIC(text.c_str()) == 0) {
                    firstIC = list.at(k);
                }
            }
            TCString upper(text);
            upper.toUpper();
            TCString lower(text);
            lower.toLower();
            EXPECT_EQ(list.find(upper, true), firstIC);
            EXPECT_EQ(list.find(lower, true), firstIC);
            // The other spelling is found exactly only when the list holds it.
            for (const TCString* other : {&upper, &lower}) {
                TCString* held = nullptr;
                for (int k = 0; k < list.count(); ++k) {
                    if (list.at(k)->compare(other->c_str()) == 0) {
                        held = list.at(k);
                    }
                }
                EXPECT_EQ(list.find(*other, false), held);
            }
            EXPECT_EQ(list.findNext(element, text, false), nullptr);
            EXPECT_EQ(list.findNext(nullptr, text, false), element);
        }
        EXPECT_EQ(list.find("x", false), nullptr);
        EXPECT_EQ(list.find("X", true), nullptr);
    }

    // Ordered exactly, searched ignoring case: findNext walks the matches in list order.
    TCSortedStringList exact(true);
    for (const char* s : {"ab", "B", "Ab", "aB"}) {
        exact.add(s);
    }
    EXPECT_EQ(elements(exact), (Strings{"Ab", "B", "aB", "ab"}));
    TCString* const first = exact.find("AB", true);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->c_str(), "Ab");
    TCString* const second = exact.findNext(first, "AB", true);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->c_str(), "aB");
    EXPECT_STREQ(exact.findNext(second, "AB", true)->c_str(), "ab");

    // A list made case sensitive and then set to ignore case may hold two spellings side by side.
    TCSortedStringList both(true);
    both.add("b");
    both.add("B");
    both.setCaseSensitive(false);
    ASSERT_EQ(both.count(), 2);
    EXPECT_STREQ(both.find("b")->c_str(), "b");
    EXPECT_STREQ(both.find("B")->c_str(), "B");

    // Such a list holding four spellings of one word: a search ignoring case answers the first of
    // the run and findNext visits every one of them, once, in list order.
    TCSortedStringList four(true);
    for (const char* s : {"ab", "AB", "Ab", "aB"}) {
        four.add(s);
    }
    four.add("b");
    four.add("A");
    four.setCaseSensitive(false);
    ASSERT_EQ(four.count(), 6);
    for (const char* asked : {"ab", "AB", "aB"}) {
        SCOPED_TRACE(asked);
        EXPECT_EQ(four.find(asked, true), four.at(1));
        std::vector<TCString*> walked;
        for (TCString* e = four.find(asked, true); e != nullptr && walked.size() < 8;
             e = four.findNext(e, asked, true)) {
            walked.push_back(e);
        }
        EXPECT_EQ(walked, (std::vector<TCString*>{four.at(1), four.at(2), four.at(3), four.at(4)}));
        // The exact search finds the one spelling the list holds.
        TCString* const exactly = four.find(asked, false);
        ASSERT_NE(exactly, nullptr);
        EXPECT_STREQ(exactly->c_str(), asked);
    }
}

namespace {

// The compare function of the list under test looks at the list while a search runs.
const TCNSSortedCollection* watched = nullptr;
std::vector<int> valuesSeen;

int watchingCompare(void* a, void* b, int value)
{
    if (watched != nullptr) {
        valuesSeen.push_back(watched->getCompareValue());
    }
    return defStringListCompare(a, b, value);
}

} // namespace

// A search writes nothing into the list: registries filled at start-up are searched by many threads
// at once, and a compare value written by one search is what another one reads.
TEST(SortedStringList, SearchesLeaveTheListAsItWas)
{
    for (const bool caseSensitive : {true, false}) {
        SCOPED_TRACE(caseSensitive ? "case sensitive" : "ignoring case");
        TCSortedStringList list(caseSensitive, watchingCompare);
        for (const char* s : {"a", "b", "C", "D", "e"}) {
            list.add(s);
        }
        const int own = list.sList()->getCompareValue();
        valuesSeen.clear();
        watched = list.sList();
        for (const bool ignoreCase : {true, false}) {
            EXPECT_NE(list.find("C", ignoreCase), nullptr);
            EXPECT_NE(list.findNext(list.at(0), "D", ignoreCase), nullptr);
        }
        watched = nullptr;
        EXPECT_FALSE(valuesSeen.empty());
        for (const int v : valuesSeen) {
            EXPECT_EQ(v, own) << "the compare value was changed during a search";
        }
        EXPECT_EQ(list.sList()->getCompareValue(), own);
    }

    // Threads searching one list under both rules each find exactly what they ask for.
    TCSortedStringList shared(true);
    for (const char* s : {"B", "C", "a", "b", "c"}) {
        shared.add(s);
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&shared, &wrong, t] {
            const bool ignoreCase = t % 2 == 1;
            for (int i = 0; i < 20000; ++i) {
                const TCString* found = shared.find(ignoreCase ? "A" : "C", ignoreCase);
                if (found == nullptr || std::strcmp(found->c_str(), ignoreCase ? "a" : "C") != 0) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& th : readers) {
        th.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(shared.sList()->getCompareValue(), 0);
}

namespace {

struct Tagged : TCString
{
    int tag = 42;
};

} // namespace

// A sorted or typed list copied through the string list's copy would hold plain strings in an
// unsorted collection, which the typed find and at then take for elements of their own class: the
// copy is refused. The plain list stays copyable.
static_assert(!std::is_copy_constructible_v<TCSortedStringList>);
static_assert(!std::is_copy_assignable_v<TCSortedStringList>);
static_assert(!std::is_copy_constructible_v<TTCSortedStringList<Tagged>>);
static_assert(!std::is_copy_assignable_v<TTCSortedStringList<Tagged>>);
static_assert(!std::is_copy_constructible_v<TCCodesList>);
static_assert(std::is_copy_constructible_v<TCStringList>);

TEST(SortedStringList, TypedListMakesItsOwnElements)
{
    TTCSortedStringList<Tagged> list(false);
    list.add("b");
    list.add("a");
    Tagged* found = list.find("B", true);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->tag, 42);
    EXPECT_STREQ(list.at(0)->c_str(), "a");
}
