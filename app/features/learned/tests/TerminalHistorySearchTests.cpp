#include "app/features/learned/TerminalHistorySearch.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using TerminalHistorySearch::historySearchResult;
using TerminalHistorySearch::search;

TEST(TerminalHistorySearch, matchesWithoutRegardToCaseOrMarksAndCountsWithoutOverlap)
{
    const auto error = search("error one\nERROR two\n\u00C9rror three", "Error");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->matchCount, 3);
    EXPECT_EQ(error->query, "Error");
    EXPECT_EQ(error->snippet, "error one\nERROR two\n\u00C9rror three");

    EXPECT_EQ(search("aaaa", "aa")->matchCount, 2);
    EXPECT_TRUE(search("$ npm install\n", "npm install"));
    EXPECT_FALSE(search("$ npm  install\n", "npm install"));
    EXPECT_FALSE(search("$ npm\ninstall\n", "npm install"));
    EXPECT_FALSE(search("nothing here", "absent"));
}

// Text pieces joined (GCC 12 misreads chains of + on long strings as out of bounds).
std::string joined(std::initializer_list<std::string_view> pieces)
{
    std::string out;
    for (const auto piece : pieces)
        out.append(piece);
    return out;
}

TEST(TerminalHistorySearch, snippetMarksOnlyTheCutEnds)
{
    const std::string longText = joined({std::string(10, 'a'), "needle", std::string(2984, 'b')});
    const auto early = search(longText, "needle");
    ASSERT_TRUE(early);
    EXPECT_EQ(early->snippet.rfind("aaaaaaaaaaneedle", 0), 0u);
    EXPECT_TRUE(early->snippet.ends_with("b\n..."));
    EXPECT_EQ(early->snippet.size(), 10 + 6 + 1200 + 4);

    const std::string late = joined({std::string(2000, 'x'), " needle ", std::string(100, 'y')});
    const auto cut = search(late, "NEEDLE");
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->snippet.rfind(joined({"...\n", std::string(899, 'x'), " needle"}), 0), 0u);
    EXPECT_TRUE(cut->snippet.ends_with(std::string(100, 'y')));

    // Characters are grapheme clusters: a flag and an accented letter count one each.
    const std::string wide = joined({std::string(5, 'z'), "\U0001F1EB\U0001F1F7e\u0301 needle"});
    const auto clusters = search(wide, "needle");
    ASSERT_TRUE(clusters);
    EXPECT_EQ(clusters->snippet, wide);
    const std::string shortText = joined({std::string(200, 'q'), "needle"});
    EXPECT_EQ(search(shortText, "needle")->snippet, shortText);
}

TEST(TerminalHistorySearch, theCardNeedsATabFreeWordsAndTheUnrestrictedList)
{
    const std::string history = "deploy with token=abc123secret\n";
    EXPECT_FALSE(historySearchResult(nullptr, false, "deploy", false));
    EXPECT_FALSE(historySearchResult(&history, true, "deploy", false));
    EXPECT_FALSE(historySearchResult(&history, false, std::nullopt, false));
    EXPECT_TRUE(historySearchResult(&history, false, "deploy", false));

    const auto raw = historySearchResult(&history, false, "abc123secret", false);
    ASSERT_TRUE(raw);
    EXPECT_NE(raw->snippet.find("abc123secret"), std::string::npos);
    EXPECT_FALSE(historySearchResult(&history, false, "abc123secret", true));
    const auto redacted = historySearchResult(&history, false, "deploy", true);
    ASSERT_TRUE(redacted);
    EXPECT_EQ(redacted->snippet, "deploy with token=[REDACTED]");
}

} // namespace
} // namespace corvane
