// Counting the grapheme clusters of a transcript of CJK, emoji and combining marks between
// ASCII words (2000 lines of 20-100 columns, as in the Unicode payload): the whole text at
// once, and a line index reading one such transcript after another (a flood, where every line
// is new), beside ICU's character break iterator alone walking a transcript in the same run
// (grapheme/<case>: time per transcript).

#include "Vorlith/unicode/Utf8.h"
#include "runtime-core/text/GraphemeLineIndex.h"
#include "runtime-core/text/UnicodeText.h"

#include <benchmark/benchmark.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The fixed seed makes the text repeatable. Lines are drawn in order, so a shorter transcript is
// the beginning of a longer one.
std::string transcript(std::size_t lines)
{
    // Each entry is several code points that form one cluster; the family, for example, is three
    // emoji held together by two joiners.
    static const std::vector<std::u32string> sequences = {
        U"\U0001F468\u200D\U0001F469\u200D\U0001F467",
        U"\u2764\uFE0F\u200D\U0001F525",
        U"\u2764\uFE0F",
        U"\u2714\uFE0E",
        U"1\uFE0F\u20E3",
        U"\U0001F44B\U0001F3FD",
        U"\U0001F1E9\U0001F1EA",
    };
    std::mt19937 random(29);
    // Both ends are included, hence the + 1.
    const auto between = [&](char32_t lo, char32_t hi) { return lo + static_cast<char32_t>(random() % (hi - lo + 1)); };
    std::string out;
    for (std::size_t line = 0; line < lines; ++line) {
        const std::size_t target = 20 + random() % 81;
        std::size_t columns = 0;
        while (columns < target) {
            std::u32string piece;
            switch (random() % 8) {
            case 0:
            case 1:
                for (std::size_t n = 2 + random() % 6; n > 0; --n)
                    piece += between('a', 'z');
                break;
            case 2:
                for (std::size_t n = 1 + random() % 8; n > 0; --n)
                    piece += between(0x4E00, 0x9FFF);
                break;
            case 3:
                for (std::size_t n = 1 + random() % 6; n > 0; --n)
                    piece += between(0x3041, 0x3096);
                break;
            case 4:
                for (std::size_t n = 1 + random() % 5; n > 0; --n)
                    piece += between(0xAC00, 0xD7A3);
                break;
            case 5: piece = between(0x1F600, 0x1F64F); break;
            case 6: piece = sequences[random() % sequences.size()]; break;
            // About one letter in three gets a combining acute accent, which adds a code point but
            // no cluster.
            default:
                for (std::size_t n = 2 + random() % 6; n > 0; --n) {
                    piece += between('a', 'z');
                    if (random() % 3 == 0)
                        piece += U'\u0301';
                }
            }
            for (const char32_t c : piece)
                vorlith::appendUtf8(out, c);
            out += ' ';
            // A rough width that counts two columns per code point plus the space, even for ASCII:
            // a five-letter word adds 11. The line ends once the sum reaches its target of 20 to
            // 100.
            columns += piece.size() * 2 + 1;
        }
        out += '\n';
    }
    return out;
}

const std::string& text()
{
    static const std::string t = transcript(2000);
    return t;
}

void setBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().size()));
}

void count(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(corvane::text::graphemeCount(text()));
    setBytes(state);
}

// One index reading text after text, as snapshots during a flood: each of its lines new.
void lineIndex(benchmark::State& state)
{
    // Static, because the library may call this function several times while it settles the
    // iteration count, and the texts need building only once.
    static const std::vector<std::string> readings = [] {
        std::vector<std::string> out;
        const std::string all = transcript(8 * 2000);
        std::size_t from = 0;
        for (int r = 0; r < 8; ++r) {
            std::size_t to = from;
            // Each step moves just past the next newline, so after 2000 steps the piece holds
            // whole lines, its last newline included.
            for (int line = 0; line < 2000; ++line)
                to = all.find('\n', to) + 1;
            out.push_back(all.substr(from, to - from));
            from = to;
        }
        return out;
    }();
    // Lives across iterations, so each reading meets the state left by the one before.
    corvane::GraphemeLineIndex index;
    std::size_t r = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        index.index(readings[r]);
        // Summed per reading because the eight texts differ in length, so setBytes(), which
        // assumes text(), would not fit.
        bytes += readings[r].size();
        benchmark::DoNotOptimize(index.count());
        r = (r + 1) % readings.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void icuBreakIterator(benchmark::State& state)
{
    // ICU calls do nothing when handed a status that already holds an error, so one check after
    // both opens is enough.
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    UText* ut = utext_openUTF8(nullptr, text().data(), static_cast<int64_t>(text().size()), &status);
    if (U_FAILURE(status)) {
        state.SkipWithError("ICU refused the break iterator");
        return;
    }
    for (auto _ : state) {
        // Puts the iterator back at the start; without it, later iterations would begin at the end
        // and count nothing.
        ubrk_setUText(it, ut, &status);
        std::size_t n = 0;
        // Each call gives the next boundary after the start, so the number of boundaries equals
        // the number of clusters: "ab" yields 1, 2 and then UBRK_DONE, for a count of 2.
        while (ubrk_next(it) != UBRK_DONE)
            ++n;
        benchmark::DoNotOptimize(n);
    }
    utext_close(ut);
    ubrk_close(it);
    setBytes(state);
}

} // namespace

BENCHMARK(count)->Name("grapheme/count")->Unit(benchmark::kMicrosecond);
// One iteration is one reading of 2000 lines, so its time compares directly with the other two
// cases.
BENCHMARK(lineIndex)->Name("grapheme/line_index")->Unit(benchmark::kMicrosecond);
BENCHMARK(icuBreakIterator)->Name("grapheme/icu_break_iterator")->Unit(benchmark::kMicrosecond);
