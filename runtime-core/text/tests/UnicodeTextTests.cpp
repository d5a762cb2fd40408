/*
 * Checks the text helpers, the grapheme line index and the regex wrapper by comparing their
 * answers with fixed tables and with ICU. The cluster tests share two helpers: one makes texts
 * from awkward pieces using a seeded generator, and the other walks ICU's own character iterator
 * to get the reference boundaries as byte offsets. Counts, prefixes, suffixes and index positions
 * are then held against those boundaries. The line index is also read repeatedly over changing
 * text and compared with a fresh count, because its results depend on what the previous reading
 * left behind. The regex tests cover offsets, groups, the step limit and the input length limit.
 */
#include "runtime-core/text/GraphemeLineIndex.h"
#include "runtime-core/text/IcuRegex.h"
#include "runtime-core/text/UnicodeText.h"

#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <cstdint>
#include <random>
#include <thread>

using namespace corvane;

TEST(UnicodeText, trimsUnicodeWhiteSpaceAndLineBreaksOnly)
{
    const std::pair<std::string_view, std::string_view> table[] = {
        {"  ls \n", "ls"},
        {"\t\r\n\v\f x y \xc2\x85", "x y"},               // U+0085
        {"\xc2\xa0\xe3\x80\x80word\xe2\x80\xa8", "word"}, // NBSP, ideographic space, U+2028
        {"\xe2\x80\x8bword", "\xe2\x80\x8bword"},         // zero-width space is not white space
        {"   ", ""},
        {"", ""},
    };
    // The input is streamed into the failure message, since the rows have no names of their own.
    for (const auto& [in, out] : table)
        EXPECT_EQ(text::trimmed(in), out) << in;
}

TEST(UnicodeText, tokensAndLinesSplitAtTheirSeparators)
{
    // Runs of separators collapse and those at either end yield nothing, so the double spaces
    // leave no empty tokens. U+3000 separates words just as an ASCII space does.
    EXPECT_EQ(text::tokens("  git\u3000status\n--short  "),
              (std::vector<std::string_view>{"git", "status", "--short"}));
    EXPECT_TRUE(text::tokens(" \t\n").empty());
    // CR and LF each end a line here, so the pair leaves an empty line between "a" and "b". This
    // differs from the cluster functions, where CR LF is a single unit.
    EXPECT_EQ(text::lines("a\r\nb\u2029c"), (std::vector<std::string_view>{"a", "", "b", "c"}));
    // Splitting never yields an empty list: empty text is one empty line, and a trailing separator
    // is followed by one more.
    EXPECT_EQ(text::lines(""), (std::vector<std::string_view>{""}));
    EXPECT_EQ(text::lines("x\n"), (std::vector<std::string_view>{"x", ""}));
}

TEST(UnicodeText, graphemeClustersCountAsOneCharacter)
{
    // Three emoji of 4 bytes and two joiners of 3 bytes make 18 bytes but one cluster.
    const std::string family =
        "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"; // ZWJ sequence
    const std::string decomposed = "e\xcc\x81";                                     // e + acute
    // This is 1 + 3 + 18 + 1 = 23 bytes in four clusters, so an answer that counted bytes or code
    // points would show up in the checks below.
    const std::string text = "a" + decomposed + family + "z";
    EXPECT_EQ(text::graphemePrefix(text, 2), "a" + decomposed);
    EXPECT_EQ(text::graphemePrefix(text, 3), "a" + decomposed + family);
    // Asking for 10 clusters is below the 23 bytes but above the 4 clusters, so the walk has to
    // stop at the end of the text by itself.
    EXPECT_EQ(text::graphemePrefix(text, 10), text);
    EXPECT_EQ(text::graphemeSuffix(text, 2), family + "z");
    EXPECT_EQ(text::graphemeSuffix(text, 0), "");
    // Two clusters from the end cover three bytes; a cut between CR and LF would return only
    // "\nx".
    EXPECT_EQ(text::graphemeSuffix("\r\nx", 2), "\r\nx"); // CR LF is one cluster
    EXPECT_EQ(text::graphemeCount(text), 4u);
    EXPECT_EQ(text::graphemeCount("\r\nx"), 2u);
    EXPECT_EQ(text::graphemeCount(""), 0u);
}

namespace {

// Every boundary ICU's character break iterator finds over the whole text, start and end included.
std::vector<std::size_t> icuClusterBoundaries(std::string_view text)
{
    // ICU calls return at once when the status passed in already holds a failure, so the single
    // check after the setup covers the three calls before it.
    UErrorCode status = U_ZERO_ERROR;
    // Opening the UTF-8 bytes directly makes the iterator report byte offsets. Going through
    // UTF-16 would give indices that can't be compared with the sizes of UTF-8 prefixes.
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    ubrk_setUText(it, ut, &status);
    EXPECT_TRUE(U_SUCCESS(status));
    // The iterator's first step already moves past offset 0, so the start is put in by hand. The
    // cluster count is therefore the size minus one, and empty text gives {0}, which is zero
    // clusters.
    std::vector<std::size_t> out{0};
    for (int32_t b = ubrk_next(it); b != UBRK_DONE; b = ubrk_next(it))
        out.push_back(static_cast<std::size_t>(b));
    // Both handles are plain C objects with no owner to release them, so they are closed by hand.
    ubrk_close(it);
    utext_close(ut);
    return out;
}

// Texts drawn from pieces that join into clusters in every way the rules know: CR LF, marks
// after ASCII and after CJK, ZWJ emoji, skin tones, variation selectors, keycaps, flags,
// Hangul jamo and syllables, Indic virama and prepended marks, controls and invalid bytes.
std::string mixedText(std::mt19937& random, std::size_t pieces)
{
    // Built once and shared by later calls. The order of entries matters for reproducibility: a
    // seed selects by position, so inserting a piece changes the texts that the seeded tests see.
    static const std::vector<std::string> pool = {
        "a",
        "Z",
        " ",
        "\t",
        "\r",
        "\n",
        "\r\n",
        "\x1b",
        "\x7f",
        "e\xcc\x81",
        "\xcc\x81",
        "\xcd\x8f",
        "\xe4\xb8\xad",
        "\xe3\x81\x82",
        "\xed\x95\x9c", // Han, kana, Hangul LV(T)
        "\xe1\x84\x80",
        "\xe1\x85\xa1",
        "\xe1\x86\xa8",
        "\xea\xb0\x80", // jamo L, V, T, syllable LV
        "\xf0\x9f\x98\x80",
        "\xf0\x9f\x91\x8b\xf0\x9f\x8f\xbd", // emoji, with a skin tone
        "\xe2\x80\x8d",
        "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x92\xbb", // ZWJ alone, in a sequence
        "\xe2\x9d\xa4\xef\xb8\x8f",
        "\xef\xb8\x8e",
        "1\xef\xb8\x8f\xe2\x83\xa3", // VS16, VS15, keycap
        "\xf0\x9f\x87\xa9",
        "\xf0\x9f\x87\xaa", // regional indicators
        "\xe0\xa4\x95",
        "\xe0\xa5\x8d",
        "\xe0\xa4\xbf",
        "\xe0\xb8\x81\xe0\xb8\xb3", // Devanagari ka, virama, i; Thai
        "\xe0\xa4\xb7",
        "\xe0\xa4\xbc",
        "\xe2\x80\x8c", // Devanagari ssa, nukta; ZWNJ (between a virama and a consonant)
        "\xe0\xa6\x95",
        "\xe0\xa7\x8d",
        "\xe0\xae\x95",
        "\xe0\xaf\x8d", // Bengali and Tamil ka and virama
        "\xf0\x9f\x8f\xbd",
        "\xef\xb8\x8f",
        "\xea\xb0\x81", // skin tone and VS16 alone, Hangul LVT
        "\xd8\x80",
        "\xe2\x80\x8b",
        "\xc2\xa9",
        "\xe2\x80\xa8", // prepend, ZWSP, (c), U+2028
        "\xff",
        "\xe2\x82",
        "\xc3",
        "\x80",
        "\xf0\x9f\x98", // invalid and cut sequences
    };
    std::string out;
    // Neighbouring pieces can merge, so the piece count says nothing about the cluster count. The
    // cut sequence "\xe2\x82" followed by "\x80", for example, becomes the valid character U+2080.
    // That is why expected values come from ICU and not from the pieces.
    for (std::size_t i = 0; i < pieces; ++i)
        out += pool[random() % pool.size()];
    return out;
}

} // namespace

// Each rule that joins code points, at the edges where counting without the break iterator
// must still give its answer: boundaries, counts and line index positions all ICU's.
TEST(UnicodeText, clusterBoundariesAgreeWithIcuAtEveryJoiningRule)
{
    // The counts are written by hand from the joining rules. Regional indicators pair from the
    // left, so five give 2 + 2 + 1, three clusters. "a\r\nb\r\r\n\n\r" splits into a, CR LF, b,
    // CR, CR LF, LF, CR, which is seven. A cut sequence such as "\xe2\x82" counts as one cluster.
    const struct {
        std::string_view name;
        std::string text;
        std::size_t clusters;
    } table[] = {
        {"jamo L V T", "\u1100\u1161\u11a8", 1},
        {"jamo L L V, then T L", "\u1100\u1100\u1161\u11a8\u1100", 2},
        {"syllable LV then T, LVT then T", "\uac00\u11a8\ud55c\u11a8", 2},
        {"syllable LVT then V", "\ud55c\u1161", 2},
        {"syllables after CJK", "\u4e2d\ud55c\uad6d\uc5b4", 4},
        {"one regional indicator", "a\U0001f1e9", 2},
        {"two regional indicators", "a\U0001f1e9\U0001f1ea", 2},
        {"three regional indicators", "\u4e2d\U0001f1e9\U0001f1ea\U0001f1eb", 3},
        {"four regional indicators", "\U0001f1e9\U0001f1ea\U0001f1eb\U0001f1f7x", 3},
        {"five regional indicators", "\U0001f1e6\U0001f1e7\U0001f1e8\U0001f1e9\U0001f1ea", 3},
        {"ZWJ family", "\U0001f468\u200d\U0001f469\u200d\U0001f467", 1},
        {"ZWJ sequence with a skin tone", "\U0001f469\U0001f3fd\u200d\U0001f52c", 1},
        {"ZWJ after a letter, then an emoji", "a\u200d\U0001f468", 2},
        {"ZWJ after an emoji, then a letter", "\U0001f468\u200da", 2},
        {"skin tone after an emoji and after CJK", "\U0001f44b\U0001f3fd\u4e2d\U0001f3fd", 2},
        {"VS16 and keycap", "\u2764\ufe0f1\ufe0f\u20e3", 2},
        {"heart on fire", "\u2764\ufe0f\u200d\U0001f525\u4e2d", 2},
        {"Devanagari conjunct", "\u0915\u094d\u0937", 1},
        {"Devanagari conjunct with a vowel sign", "\u0915\u094d\u0937\u093f\u0915", 2},
        {"Devanagari conjunct through nukta and ZWJ", "\u0915\u093c\u094d\u200d\u0937", 1},
        {"Devanagari virama then ZWNJ", "\u0915\u094d\u200c\u0937", 2},
        {"Bengali conjunct", "\u0995\u09cd\u09b7", 1},
        {"Tamil virama", "\u0b95\u0bcd\u0bb7", 2},
        {"virama before a letter", "\u0915\u094da", 2},
        {"combining marks after CJK and kana", "\u4e2d\u0301\u0302\u6587\u3042\u0301", 3},
        {"prepend before a digit", "\u06001", 1},
        {"prepend before a line feed and at the end", "\u0600\na\u0600", 4},
        {"CR LF and lone CR and LF", "a\r\nb\r\r\n\n\r", 7},
        {"mark after a control", "\x1b\u0301\t\u4e2d\x7f", 5},
        {"invalid bytes",
         "a\xff\xe2\x82"
         "b\xc3",
         5},
        {"a mark after invalid bytes", "\xff\u0301\u4e2d\xf0\x9f\x98", 3},
    };
    for (const auto& [name, text, clusters] : table) {
        const auto boundaries = icuClusterBoundaries(text);
        // Holds the hand-written count against ICU first. If this check fails, the linked ICU's
        // rules differ from the table; if only the later ones fail, the library differs from ICU.
        EXPECT_EQ(boundaries.size() - 1, clusters) << name;
        EXPECT_EQ(text::graphemeCount(text), boundaries.size() - 1) << name;
        GraphemeLineIndex index;
        index.index(text);
        EXPECT_EQ(index.count(), boundaries.size() - 1) << name;
        // boundaries[n] is where the first n clusters end, so n runs from 0, the empty prefix,
        // through the cluster count, the whole text.
        for (std::size_t n = 0; n < boundaries.size(); ++n) {
            if (n < text.size()) {
                EXPECT_EQ(text::graphemePrefix(text, n).size(), boundaries[n]) << name << " " << n;
            }
            EXPECT_EQ(index.offsetOfCluster(n), boundaries[n]) << name << " " << n;
        }
    }
}

TEST(UnicodeText, clusterCountsAndEndsAgreeWithIcuOverWholeTexts)
{
    // A fixed seed makes a failing text come back on the next run.
    std::mt19937 random(49);
    // Small cases the generator may not hit: empty text, one byte, and line endings in which CR LF
    // must join while a lone CR or LF must not.
    std::vector<std::string> texts = {"", "x", "\r\n", "\r\r\n\n", "plain ascii text\r\n"};
    for (int i = 0; i < 400; ++i)
        texts.push_back(mixedText(random, 1 + random() % 40));
    for (int i = 0; i < 40; ++i)
        texts.push_back(mixedText(random, 100 + random() % 200));
    for (const auto& text : texts) {
        const auto boundaries = icuClusterBoundaries(text);
        const std::size_t clusters = text.empty() ? 0 : boundaries.size() - 1;
        ASSERT_EQ(text::graphemeCount(text), clusters) << text;
        // Goes one past the cluster count to check that asking for too many gives the whole text.
        for (std::size_t n = 0; n <= clusters + 1; ++n) {
            const std::size_t prefixEnd = text.empty() ? 0 : boundaries[std::min(n, clusters)];
            // The last n clusters start n boundaries before the end. For "a\r\nb" the boundaries
            // are 0, 1, 3, 4 with three clusters, so a suffix of 1 starts at boundaries[2] = 3 and
            // a suffix of 2 at boundaries[1] = 1.
            const std::size_t suffixStart = text.empty() ? 0 : boundaries[clusters - std::min(n, clusters)];
            // Texts shorter in bytes than the count asked for come back whole, as before.
            ASSERT_EQ(text::graphemePrefix(text, n).size(), n >= text.size() ? text.size() : prefixEnd) << text;
            ASSERT_EQ(text::graphemeSuffix(text, n).size(), n >= text.size() ? text.size() : text.size() - suffixStart)
                << text;
        }
    }
}

// Threads walking texts at once each keep their own break iterators.
TEST(UnicodeText, clusterCountsAgreeAcrossThreads)
{
    std::mt19937 random(11);
    std::vector<std::string> texts;
    std::vector<std::size_t> clusters;
    for (int i = 0; i < 200; ++i) {
        texts.push_back(mixedText(random, 1 + random() % 30));
        // Expected counts are worked out on the main thread before any worker starts, so the
        // workers merely read both vectors and need no lock.
        clusters.push_back(texts.back().empty() ? 0 : icuClusterBoundaries(texts.back()).size() - 1);
    }
    // One slot per thread, so no two threads write the same element. Each wrong count adds 1 to
    // its thread's slot.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes t while earlier threads are still
    // running; the vectors are captured by reference and outlive the joins below.
    for (std::size_t t = 0; t < mismatches.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round)
                for (std::size_t i = 0; i < texts.size(); ++i)
                    mismatches[t] += text::graphemeCount(texts[i]) != clusters[i];
        });
    // Joining first makes the workers' writes visible here and lets the main thread do the
    // asserting.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// A scrollback read again and again as it changes: output appended in pieces of every size,
// lines leaving its front, the last line rewritten. Each reading's positions are the whole
// text's, counted afresh.
TEST(UnicodeText, lineIndexAgreesWithWholeTextCountsAcrossReadings)
{
    // The steps of one change are applied in a fixed order: lines are dropped from the front, then
    // the last line is cut, then new pieces are appended.
    struct Change {
        std::size_t appendPieces;
        std::size_t dropLines;
        bool rewriteLastLine;
    };
    // The last history drops 100 lines after one reading of 80 pieces. A piece holds at most one
    // line feed and one more may be added, so there are at most 81 feeds and the drop always
    // empties the text before it is refilled.
    const std::vector<std::vector<Change>> histories = {
        {{1, 0, false}, {1, 0, false}, {1, 0, false}, {1, 0, false}},
        {{40, 0, false}, {3, 0, false}, {0, 0, true}, {25, 0, false}},
        {{60, 0, false}, {20, 2, false}, {20, 3, false}, {0, 5, false}, {30, 1, true}},
        {{80, 0, false}, {80, 100, false}, {5, 0, true}, {5, 0, true}, {0, 0, false}},
    };
    std::mt19937 random(7);
    for (int round = 0; round < 25; ++round) {
        for (const auto& history : histories) {
            // Index and text live through a whole history, so each reading starts from what the
            // one before it left in the index.
            GraphemeLineIndex index;
            std::string scrollback;
            for (const auto& change : history) {
                for (std::size_t d = 0; d < change.dropLines; ++d) {
                    // Removes through the first line feed. When none is left the remaining text
                    // goes, and further drops on the empty string do nothing.
                    const auto feed = scrollback.find('\n');
                    scrollback.erase(0, feed == std::string::npos ? scrollback.size() : feed + 1);
                }
                if (change.rewriteLastLine) {
                    // Cuts back to just after the last line feed. Text that already ends in a line
                    // feed keeps its length, as its last line is empty.
                    const auto feed = scrollback.rfind('\n');
                    scrollback.resize(feed == std::string::npos ? 0 : feed + 1);
                }
                scrollback += mixedText(random, change.appendPieces) + (random() % 2 ? "\n" : "");
                index.index(scrollback);
                // Counted from the whole text without the index, so positions wrongly kept from an
                // earlier reading show up as a difference.
                const std::size_t clusters = text::graphemeCount(scrollback);
                ASSERT_EQ(index.count(), clusters) << scrollback;
                for (std::size_t n = 0; n <= clusters + 1; ++n) {
                    ASSERT_EQ(index.prefix(n), text::graphemePrefix(scrollback, n)) << scrollback << " " << n;
                    ASSERT_EQ(index.suffix(n), text::graphemeSuffix(scrollback, n)) << scrollback << " " << n;
                }
            }
        }
    }
}

// Readings one after another in one index: each must give what a fresh index of the same
// text gives, and a reading that keeps whole lines of the last counts only what follows them.
TEST(UnicodeText, lineIndexReadingOnFromTheLastAgreesWithAFreshIndex)
{
    const std::string family = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9"; // man ZWJ woman
    const std::string acute = "\xcc\x81";
    struct Case {
        std::string name;
        std::vector<std::string> readings;
        std::vector<std::size_t> bytesIndexed; // by each reading
    };
    // Text is kept through the last line feed that both readings share, and the rest is counted
    // again. "one\ntwo\nthree\n" is 14 bytes; changing its last line keeps 8 and counts 6.
    // Changing "b" in "a\nb\nc\nd\n" keeps 2 and counts 6, although the later lines are the same.
    // An unfinished line is counted again because a mark, a joiner or, after CR, a line feed may
    // still join it. A break always follows a line feed, so nothing appended can alter the lines
    // before it.
    const std::vector<Case> cases = {
        {"appended whole lines",
         {"ab\n\xe6\x97\xa5\n", "ab\n\xe6\x97\xa5\ncd\n", "ab\n\xe6\x97\xa5\ncd\nef"},
         {7, 3, 2}},
        {"a combining mark joins the unfinished last line", {"x\ne", "x\ne" + acute, "x\ne" + acute + "\n"}, {3, 3, 4}},
        {"a line feed after a carriage return", {"a\nb\r", "a\nb\r\nc"}, {4, 4}},
        {"an emoji sequence completed across readings",
         {"hi\n\xf0\x9f\x91\xa8", "hi\n" + family, "hi\n" + family + "\n"},
         {7, 11, 12}},
        {"the last lines rewritten", {"one\ntwo\nthree\n", "one\ntwo\nTHREE\n", "one\nTWO\n"}, {14, 6, 4}},
        {"a middle line rewritten", {"a\nb\nc\nd\n", "a\nB\nc\nd\n"}, {8, 6}},
        {"lines leaving the front", {"first\nsecond\nthird\n", "second\nthird\nfourth\n"}, {19, 20}},
        {"cleared and written again", {"old\ntext\n", "", "new\n", "new\n"}, {9, 0, 4, 0}},
        {"cut inside a line", {"abc\ndef\n", "abc\nd"}, {8, 1}},
        {"the same text again", {"\xe2\x82\xac" + acute + "\nz", "\xe2\x82\xac" + acute + "\nz"}, {7, 1}},
    };
    for (const auto& c : cases) {
        GraphemeLineIndex index;
        for (std::size_t r = 0; r < c.readings.size(); ++r) {
            const std::string& text = c.readings[r];
            index.index(text);
            // A new index has no earlier reading to go on from, so it shows what the reused one
            // should give.
            GraphemeLineIndex fresh;
            fresh.index(text);
            // Checks the work done as well as the answer: an index that recounted the whole text
            // would pass the other checks and fail here.
            EXPECT_EQ(index.bytesIndexedLastCall(), c.bytesIndexed[r]) << c.name << " reading " << r;
            // These stop the test on a mismatch because the loop below takes its range from the
            // count.
            ASSERT_EQ(index.count(), fresh.count()) << c.name << " reading " << r;
            ASSERT_EQ(index.count(), text::graphemeCount(text)) << c.name << " reading " << r;
            for (std::size_t n = 0; n <= index.count() + 1; ++n) {
                EXPECT_EQ(index.offsetOfCluster(n), fresh.offsetOfCluster(n)) << c.name << " reading " << r << " " << n;
                EXPECT_EQ(index.suffix(n), fresh.suffix(n)) << c.name << " reading " << r << " " << n;
            }
        }
    }
}

TEST(UnicodeText, validatesUtf8Strictly)
{
    // Includes the empty string and U+10FFFF, the highest code point.
    for (std::string_view ok : {"", "plain", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf"})
        EXPECT_TRUE(text::isValidUtf8(ok)) << ok;
    // In order: a byte that UTF-8 never uses, overlong forms of two and three bytes, the surrogate
    // U+D800, a value above U+10FFFF, a cut sequence, a stray continuation byte after eight ASCII
    // bytes, and a lead byte with nothing after it.
    for (std::string_view bad :
         {"\xff", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "abcdefgh\x80", "\xc3"})
        EXPECT_FALSE(text::isValidUtf8(bad));
    // The bad byte becomes U+FFFD, which takes three bytes, so repaired text can be longer than
    // its input.
    EXPECT_EQ(text::repairedUtf8("a\xffz"), "a\xef\xbf\xbdz");
}

TEST(UnicodeText, foldsCaseNormalisesAndNamesPathComponents)
{
    EXPECT_EQ(text::lowercased("Fatal ERROR"), "fatal error");
    // Case folding reaches beyond ASCII: U+00C9 becomes U+00E9.
    EXPECT_EQ(text::lowercased("\xc3\x89TAT"), "\xc3\xa9tat");
    // The letter and its combining accent, three bytes, compose into the single two-byte character
    // U+00E9.
    EXPECT_EQ(text::nfc("e\xcc\x81"), "\xc3\xa9");
    EXPECT_EQ(text::nfc("plain"), "plain");
    // A trailing slash doesn't count as an empty component, while "/" alone comes back as itself.
    const std::pair<std::string_view, std::string_view> paths[] = {
        {"/usr/local/bin/claude", "claude"}, {"claude", "claude"}, {"./bin/codex/", "codex"}, {"/", "/"}, {"", ""}};
    for (const auto& [in, out] : paths)
        EXPECT_EQ(text::lastPathComponent(in), out) << in;
}

TEST(IcuRegex, findsAllMatchesAndStopsAtTheStepLimit)
{
    const IcuRegex digits(u"\\d+");
    // Each pair is a start and an end just past the match, in UTF-16 units: "22" occupies units 4
    // and 5, giving {4, 6}.
    EXPECT_EQ(digits.findAll(u"a1 b22 c333"),
              (std::vector<std::pair<std::size_t, std::size_t>>{{1, 2}, {4, 6}, {8, 11}}));
    EXPECT_TRUE(digits.matches(u"x9"));
    EXPECT_FALSE(digits.matches(u"none"));

    // Catastrophic backtracking ends at the limit instead of running for ages.
    const IcuRegex nested(u"^(a+)+$");
    // Forty letters can be divided into runs in 2^39 ways, and the final "!" makes each of them
    // fail at the end anchor.
    std::u16string evil(40, u'a');
    evil.push_back(u'!');
    EXPECT_FALSE(nested.matches(evil));
    // Reaching the limit is reported as finding nothing, not as an exception.
    EXPECT_TRUE(nested.findAll(evil).empty());

    // A malformed pattern fails when the object is built, before any text is matched.
    EXPECT_THROW(IcuRegex(u"(unclosed"), std::logic_error);
}

TEST(IcuRegex, matchesWholeNeedsTheWholeUncutText)
{
    const IcuRegex anchored(u"^[0-9]{1,3}(?:;[0-9]{1,3})*$");
    // The row with the line feed matters most: ICU's $ also matches just before a final line
    // terminator, so a plain search would accept "1\n", while a whole match must not.
    const std::pair<std::u16string, bool> cases[] = {
        {u"1;22;333", true}, {u"1;22;", false}, {u"x1", false}, {u"1\n", false}, {u"", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(anchored.matchesWhole(text), expected) << text::toUtf8(text);

    const IcuRegex any(u"a*");
    // Tests both sides of the limit: a text of exactly the maximum length is accepted and one unit
    // more is refused, even though the pattern itself would match it.
    const std::u16string longest(IcuRegex::maximumInputLength, u'a');
    EXPECT_TRUE(any.matchesWhole(longest));
    EXPECT_FALSE(any.matchesWhole(longest + u'a')); // never cut to fit
    EXPECT_TRUE(any.matches(longest + u'a'));
}

TEST(IcuRegex, firstMatchGroupsGivesTheFirstMatchAndItsGroups)
{
    using Range = std::optional<std::pair<std::size_t, std::size_t>>;
    // In "at 12 / 345" the whole match spans units 3 to 11, with groups at 3 to 5 and 8 to 11. The
    // optional third group takes no part, so it is nullopt and not an empty range. The later "6/7"
    // is ignored.
    const IcuRegex counts(u"(\\d+)\\s*/\\s*(\\d+)(x)?");
    EXPECT_EQ(counts.firstMatchGroups(u"at 12 / 345 and 6/7"),
              (std::vector<Range>{std::pair(3, 11), std::pair(3, 5), std::pair(8, 11), std::nullopt}));
    // No match at all is nullopt, distinct from a match whose groups are unset.
    EXPECT_EQ(counts.firstMatchGroups(u"no counts"), std::nullopt);
}
