#include "runtime-core/text/IcuRegex.h"
#include "runtime-core/text/UnicodeText.h"

#include <gtest/gtest.h>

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
    for (const auto& [in, out] : table)
        EXPECT_EQ(text::trimmed(in), out) << in;
}

TEST(UnicodeText, tokensAndLinesSplitAtTheirSeparators)
{
    EXPECT_EQ(text::tokens("  git\u3000status\n--short  "),
              (std::vector<std::string_view>{"git", "status", "--short"}));
    EXPECT_TRUE(text::tokens(" \t\n").empty());
    EXPECT_EQ(text::lines("a\r\nb\u2029c"), (std::vector<std::string_view>{"a", "", "b", "c"}));
    EXPECT_EQ(text::lines(""), (std::vector<std::string_view>{""}));
    EXPECT_EQ(text::lines("x\n"), (std::vector<std::string_view>{"x", ""}));
}

TEST(UnicodeText, graphemeClustersCountAsOneCharacter)
{
    const std::string family =
        "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"; // ZWJ sequence
    const std::string decomposed = "e\xcc\x81";                                     // e + acute
    const std::string text = "a" + decomposed + family + "z";
    EXPECT_EQ(text::graphemePrefix(text, 2), "a" + decomposed);
    EXPECT_EQ(text::graphemePrefix(text, 3), "a" + decomposed + family);
    EXPECT_EQ(text::graphemePrefix(text, 10), text);
    EXPECT_EQ(text::graphemeSuffix(text, 2), family + "z");
    EXPECT_EQ(text::graphemeSuffix(text, 0), "");
    EXPECT_EQ(text::graphemeSuffix("\r\nx", 2), "\r\nx"); // CR LF is one cluster
    EXPECT_EQ(text::graphemeCount(text), 4u);
    EXPECT_EQ(text::graphemeCount("\r\nx"), 2u);
    EXPECT_EQ(text::graphemeCount(""), 0u);
}

TEST(UnicodeText, validatesUtf8Strictly)
{
    for (std::string_view ok : {"", "plain", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf"})
        EXPECT_TRUE(text::isValidUtf8(ok)) << ok;
    for (std::string_view bad :
         {"\xff", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "abcdefgh\x80", "\xc3"})
        EXPECT_FALSE(text::isValidUtf8(bad));
    EXPECT_EQ(text::repairedUtf8("a\xffz"), "a\xef\xbf\xbdz");
}

TEST(UnicodeText, foldsCaseNormalisesAndNamesPathComponents)
{
    EXPECT_EQ(text::lowercased("Fatal ERROR"), "fatal error");
    EXPECT_EQ(text::lowercased("\xc3\x89TAT"), "\xc3\xa9tat");
    EXPECT_EQ(text::nfc("e\xcc\x81"), "\xc3\xa9");
    EXPECT_EQ(text::nfc("plain"), "plain");
    const std::pair<std::string_view, std::string_view> paths[] = {
        {"/usr/local/bin/claude", "claude"}, {"claude", "claude"}, {"./bin/codex/", "codex"}, {"/", "/"}, {"", ""}};
    for (const auto& [in, out] : paths)
        EXPECT_EQ(text::lastPathComponent(in), out) << in;
}

TEST(IcuRegex, findsAllMatchesAndStopsAtTheStepLimit)
{
    const IcuRegex digits(u"\\d+");
    EXPECT_EQ(digits.findAll(u"a1 b22 c333"),
              (std::vector<std::pair<std::size_t, std::size_t>>{{1, 2}, {4, 6}, {8, 11}}));
    EXPECT_TRUE(digits.matches(u"x9"));
    EXPECT_FALSE(digits.matches(u"none"));

    // Catastrophic backtracking ends at the limit instead of running for ages.
    const IcuRegex nested(u"^(a+)+$");
    std::u16string evil(40, u'a');
    evil.push_back(u'!');
    EXPECT_FALSE(nested.matches(evil));
    EXPECT_TRUE(nested.findAll(evil).empty());

    EXPECT_THROW(IcuRegex(u"(unclosed"), std::logic_error);
}

TEST(IcuRegex, matchesWholeNeedsTheWholeUncutText)
{
    const IcuRegex anchored(u"^[0-9]{1,3}(?:;[0-9]{1,3})*$");
    const std::pair<std::u16string, bool> cases[] = {
        {u"1;22;333", true}, {u"1;22;", false}, {u"x1", false}, {u"1\n", false}, {u"", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(anchored.matchesWhole(text), expected) << text::toUtf8(text);

    const IcuRegex any(u"a*");
    const std::u16string longest(IcuRegex::maximumInputLength, u'a');
    EXPECT_TRUE(any.matchesWhole(longest));
    EXPECT_FALSE(any.matchesWhole(longest + u'a')); // never cut to fit
    EXPECT_TRUE(any.matches(longest + u'a'));
}

TEST(IcuRegex, firstMatchGroupsGivesTheFirstMatchAndItsGroups)
{
    using Range = std::optional<std::pair<std::size_t, std::size_t>>;
    const IcuRegex counts(u"(\\d+)\\s*/\\s*(\\d+)(x)?");
    EXPECT_EQ(counts.firstMatchGroups(u"at 12 / 345 and 6/7"),
              (std::vector<Range>{std::pair(3, 11), std::pair(3, 5), std::pair(8, 11), std::nullopt}));
    EXPECT_EQ(counts.firstMatchGroups(u"no counts"), std::nullopt);
}
