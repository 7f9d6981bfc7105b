// Speed of the string class and the text conversions: appending, comparison ignoring case and
// code-page conversion of large texts.
#include <baselib/TCString.h>
#include <baselib/text_codepage.h>
#include <baselib/text_utf8.h>
#include <baselib/wildcard_mask.h>

#include <benchmark/benchmark.h>
#include <testsupport/bench_rate.h>

#include <string>

namespace {

// One million single-character appends into one string.
void BM_Append1MChars(benchmark::State& state)
{
    const int count = 1000000;
    for (auto _ : state) {
        // Starts empty in each iteration, so the cost of growing the string is part of the result.
        TCString s;
        for (int i = 0; i < count; ++i) {
            s += "x";
        }
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Append1MChars)->Unit(benchmark::kMillisecond);

void BM_Append1MPrintf(benchmark::State& state)
{
    const int count = 1000000;
    for (auto _ : state) {
        TCString s;
        for (int i = 0; i < count; ++i) {
            // The character cycles from 'a' to 'z', and each one passes through formatting;
            // compare with the plain append above.
            s.cat_printf("%c", 'a' + i % 26);
        }
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Append1MPrintf)->Unit(benchmark::kMillisecond);

std::string cyrillicText(std::size_t n)
{
    // Code page 1251 letters of both cases with Latin, digits and blanks between.
    std::string s;
    // The letters run through 0xC0..0xFF and start again after 64. No byte is ever 0, so callers
    // that pass the text as a C string convert or compare all of it. The first pass adds 0xC0, a
    // blank and 'A'.
    for (std::size_t i = 0; s.size() < n; ++i) {
        s += static_cast<char>(0xC0 + i % 64);
        if (i % 7 == 0) {
            s += ' ';
        }
        if (i % 11 == 0) {
            s += static_cast<char>('A' + i % 26);
        }
    }
    // One pass can add three bytes, so the text may be up to two bytes too long before this cut.
    s.resize(n);
    return s;
}

std::string swapCase(std::string s)
{
    for (char& c : s) {
        // Where char is signed, bytes from 0x80 up are negative and would fail the 0xC0 test
        // below.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0xC0) {
            // Code page 1251 keeps the capitals at 0xC0..0xDF and their small letters 0x20 higher,
            // so flipping that bit swaps case both ways: 0xC0 becomes 0xE0.
            c = static_cast<char>(b ^ 0x20);
        } else if ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') {
            c = static_cast<char>(b ^ 0x20);
        }
    }
    return s;
}

// Two texts equal but for case: the whole length is compared.
void BM_CompareIC(benchmark::State& state)
{
    const std::string a = cyrillicText(static_cast<std::size_t>(state.range(0)));
    const TCString s(a.c_str());
    const std::string b = swapCase(a);
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.compareIC(b.c_str()));
    }
    testsupport::setBytesProcessed(state, state.iterations() * state.range(0));
}
BENCHMARK(BM_CompareIC)->Arg(32)->Arg(1024)->Arg(1 << 20);

constexpr std::size_t kMegabyte = 1 << 20;

void BM_Cp1251ToUtf8_1MB(benchmark::State& state)
{
    const std::string text = cyrillicText(kMegabyte);
    for (auto _ : state) {
        TCString s;
        s.toUtf8(text.c_str());
        benchmark::DoNotOptimize(s.c_str());
    }
    // Counts the single-byte side, as the reverse conversion does, so the two rates compare
    // although each Cyrillic letter takes two bytes in UTF-8.
    testsupport::setBytesProcessed(state, state.iterations() * static_cast<std::int64_t>(kMegabyte));
}
BENCHMARK(BM_Cp1251ToUtf8_1MB)->Unit(benchmark::kMillisecond);

void BM_Utf8ToCp1251_1MB(benchmark::State& state)
{
    TCString utf8;
    // Prepared before the loop, so only the way back to code page 1251 is timed.
    utf8.toUtf8(cyrillicText(kMegabyte).c_str());
    for (auto _ : state) {
        TCString s;
        s.fromUtf8(utf8.c_str());
        benchmark::DoNotOptimize(s.c_str());
    }
    testsupport::setBytesProcessed(state, state.iterations() * static_cast<std::int64_t>(kMegabyte));
}
BENCHMARK(BM_Utf8ToCp1251_1MB)->Unit(benchmark::kMillisecond);

void BM_Cp1251ToCp866_1MB(benchmark::State& state)
{
    std::string text = cyrillicText(kMegabyte);
    for (auto _ : state) {
        // Both conversions work in place. The second must follow the first, so that the next
        // iteration again starts from code page 1251 text; the letters, blanks and Latin used here
        // exist in both code pages.
        toOem(text.c_str(), text.data());
        toAnsi(text.c_str(), text.data());
        benchmark::DoNotOptimize(text.data());
    }
    // The factor 2 is there because each iteration converts the megabyte twice.
    testsupport::setBytesProcessed(state, state.iterations() * 2 * static_cast<std::int64_t>(kMegabyte));
}
BENCHMARK(BM_Cp1251ToCp866_1MB)->Unit(benchmark::kMillisecond);

// A mask of many stars against a long text that almost matches.
void BM_ContainsMaskManyStars(benchmark::State& state)
{
    // The text holds no 'b', which the mask needs at its end, so the match fails only after the
    // stars have been tried. If the rate drops sharply from 1000 to 100000 characters, matching
    // time grows faster than the text.
    const std::string text(static_cast<std::size_t>(state.range(0)), 'a');
    for (auto _ : state) {
        benchmark::DoNotOptimize(containsMask(text.c_str(), "*a*a*a*a*a*a*a*a*b"));
    }
    testsupport::setBytesProcessed(state, state.iterations() * state.range(0));
}
BENCHMARK(BM_ContainsMaskManyStars)->Arg(1000)->Arg(100000);

} // namespace
