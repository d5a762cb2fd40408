/*
 * Feeds fixed text to the analyzer's free functions and compares what they find. insights is the
 * base: it yields typed findings, which the helpers here filter by kind and reduce to their
 * values. outputSummary condenses the same text to one line or value per kind, summary prints it
 * as grouped text, and formattedJSON reprints a JSON document. The last test builds a
 * TerminalOutputSummary by hand to pin down its text and JSON forms.
 */
#include "runtime-core/commands/TerminalOutputInsightAnalyzer.h"

#include <gtest/gtest.h>

using namespace corvane;
namespace Analyzer = TerminalOutputInsightAnalyzer;
using Kind = TerminalOutputInsightKind;

namespace {

// Keeps the analyzer's order, so the comparisons below also check which finding comes first.
std::vector<TerminalOutputInsight> ofKind(const std::vector<TerminalOutputInsight>& all, Kind kind)
{
    std::vector<TerminalOutputInsight> out;
    for (const auto& i : all)
        if (i.kind == kind)
            out.push_back(i);
    return out;
}

// Reduces the findings of one kind to their values; an empty result means the kind was not found.
std::vector<std::string> values(const std::vector<TerminalOutputInsight>& all, Kind kind)
{
    std::vector<std::string> out;
    for (const auto& i : ofKind(all, kind))
        out.push_back(i.value);
    return out;
}

} // namespace

TEST(TerminalOutputInsightAnalyzer, blankTextGivesNothing)
{
    for (std::string_view blank : {"", "  \n\t\r\n  "}) {
        EXPECT_TRUE(Analyzer::insights(blank).empty());
        EXPECT_FALSE(Analyzer::outputSummary(blank));
        EXPECT_EQ(Analyzer::summary(blank), "");
    }
    // Text that is not blank but holds no finding also gives no summary, rather than an empty one.
    EXPECT_FALSE(Analyzer::outputSummary("all good\nnothing to see"));
}

TEST(TerminalOutputInsightAnalyzer, linesGiveErrorsWarningsAndStackTracesAtMostThreeEach)
{
    // The same line twice gives a single finding.
    const auto twice = Analyzer::insights("fatal: bad\nfatal: bad\n");
    EXPECT_EQ(values(twice, Kind::error), (std::vector<std::string>{"fatal: bad"}));

    // Past three, the later lines are dropped, not the earlier ones.
    const auto five = Analyzer::insights("e1 error\ne2 error\ne3 error\ne4 error\ne5 error");
    EXPECT_EQ(values(five, Kind::error), (std::vector<std::string>{"e1 error", "e2 error", "e3 error"}));

    // One line can count for several kinds: the first holds both "Error" and "warning" and appears
    // in both lists. Letter case does not matter, and the surrounding spaces are trimmed from the
    // values.
    const auto mixed = Analyzer::insights("  Error: disk warning ahead  \n"
                                          "Traceback (most recent call last):\n"
                                          "    at com.example.Main.run(Main.java)\n"
                                          "Exception in thread main\n"
                                          "warn: deprecated\n");
    EXPECT_EQ(values(mixed, Kind::error),
              (std::vector<std::string>{"Error: disk warning ahead", "Exception in thread main"}));
    EXPECT_EQ(values(mixed, Kind::warning),
              (std::vector<std::string>{"Error: disk warning ahead", "warn: deprecated"}));
    EXPECT_EQ(values(mixed, Kind::stackTrace),
              (std::vector<std::string>{"Traceback (most recent call last):", "at com.example.Main.run(Main.java)"}));
    // The line field is trimmed too, not only the value.
    EXPECT_EQ(ofKind(mixed, Kind::error)[0].line, "Error: disk warning ahead");
}

TEST(TerminalOutputInsightAnalyzer, longLinesGiveTheirFirst180Characters)
{
    std::string line = "error ";
    for (int i = 0; i < 300; ++i)
        line += "e\xcc\x81"; // one character, three bytes
    const auto found = ofKind(Analyzer::insights(line), Kind::error);
    ASSERT_EQ(found.size(), 1u);
    const auto error = found[0];
    // Normalised to NFC: each é is now two bytes; 6 + 174 characters.
    EXPECT_EQ(error.value.size(), 6u + 174u * 2u);
    EXPECT_GT(error.line.size(), error.value.size());
    // The summary takes the uncut line, not the shortened value.
    EXPECT_EQ(Analyzer::outputSummary(line)->errorLine, error.line);
}

TEST(TerminalOutputInsightAnalyzer, addressesAndPathsLoseTrailingPunctuation)
{
    // A closing full stop, bracket, angle bracket or comma is left out, while the colon, question
    // mark and equals sign inside an address stay.
    const std::pair<const char*, const char*> urls[] = {
        {"Docs at https://example.com/docs.", "https://example.com/docs"},
        {"(see https://example.com/x)", "https://example.com/x"},
        {"link <https://example.com/y> here", "https://example.com/y"},
        {"fetch http://host:8080/a?b=c, then", "http://host:8080/a?b=c"},
    };
    for (const auto& [line, url] : urls)
        EXPECT_EQ(values(Analyzer::insights(line), Kind::url), (std::vector<std::string>{url})) << line;

    // The line and column numbers belong to the path.
    EXPECT_EQ(values(Analyzer::insights("Sources/App/main.swift:10:5: note"), Kind::filePath),
              (std::vector<std::string>{"Sources/App/main.swift:10:5"}));
    // Without a slash, a file name is not taken as a path.
    EXPECT_TRUE(values(Analyzer::insights("main.swift:10:5: note"), Kind::filePath).empty());
    // Path segments take spaces and colons, so the words after a colon belong to the path.
    EXPECT_EQ(values(Analyzer::insights("cannot open /var/log/app: permission denied;"), Kind::filePath),
              (std::vector<std::string>{"/var/log/app: permission denied"}));
}

TEST(TerminalOutputInsightAnalyzer, commitHashesNeedContextAndLowerCase)
{
    const std::string hash = "3f2a9c1d0e4b5a6978812345abcdef0123456789";
    // The word "commit" before the digits is what makes them a hash; the same digits after
    // "merged" below give nothing.
    EXPECT_EQ(values(Analyzer::insights("HEAD is now at commit " + hash), Kind::commitHash),
              (std::vector<std::string>{hash}));
    // Seven digits are enough, "Rev" matches despite its capital, and a colon may stand between
    // word and hash.
    EXPECT_EQ(values(Analyzer::insights("Rev: abc1234."), Kind::commitHash), (std::vector<std::string>{"abc1234"}));
    EXPECT_TRUE(values(Analyzer::insights("merged " + hash), Kind::commitHash).empty());
    EXPECT_TRUE(values(Analyzer::insights("commit 3F2A9C1D0E4B"), Kind::commitHash).empty());
    // The context word must stand whole: "commits" does not count as "commit".
    EXPECT_TRUE(values(Analyzer::insights("commits abc1234"), Kind::commitHash).empty());
}

// Lines that hold what a pattern needs only barely, or among other scripts, still give it.
TEST(TerminalOutputInsightAnalyzer, findsInsightsAmongOtherLinesAndScripts)
{
    // values is the complete expected list for kind, so an extra finding fails the case as well as
    // a missing one.
    struct Case {
        std::string text;
        Kind kind;
        std::vector<std::string> values;
    };
    // Two literals are split after their escapes because a hex escape swallows every hex digit
    // that follows, and the "c" of "chec" and the "a" of "at" are hex digits. In the first case
    // the address keeps the Chinese character joined to it and ends at the space. In the last, the
    // wide space U+3000 is trimmed like an ordinary one.
    const std::vector<Case> cases = {
        {"plain words\n\xe4\xb8\xad\xe6\x96\x87 https://example.com/\xe4\xb8\xad \xe6\x96\x87\nmore",
         Kind::url,
         {"https://example.com/\xe4\xb8\xad"}},
        {"no address here\nftp://host/x then http://a.b", Kind::url, {"http://a.b"}},
        {"\xc3\xa9"
         "chec /opt/app/\xc3\xa9t\xc3\xa9.log",
         Kind::filePath,
         {"/opt/app/\xc3\xa9t\xc3\xa9.log"}},
        {"see src/app/main.py:4", Kind::filePath, {"src/app/main.py:4"}},
        {"\xc5\xbfha abc1234", Kind::commitHash, {"abc1234"}}, // long s folds to s
        {"SHA abc1234\nREVISION def5678", Kind::commitHash, {"abc1234", "def5678"}},
        {"nothing\n\xe3\x80\x80"
         "at Foo.bar(Foo.java:3)",
         Kind::stackTrace,
         {"at Foo.bar(Foo.java:3)"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(values(Analyzer::insights(c.text), c.kind), c.values) << c.text;
}

TEST(TerminalOutputInsightAnalyzer, recognisesJsonAndYamlDocuments)
{
    // The keys are out of order at both levels, which lets the position checks below show that
    // formatting sorts nested objects too.
    const std::string json = "{\n  \"b\": [1, {\"z\": true, \"a\": null}],\n  \"a\": \"x\"\n}";
    const auto found = Analyzer::insights(json);
    ASSERT_EQ(ofKind(found, Kind::json).size(), 1u);
    // The value is a fixed label and the line is the first line of the document, not its whole
    // text.
    EXPECT_EQ(ofKind(found, Kind::json)[0], (TerminalOutputInsight{Kind::json, "JSON", "{"}));
    // Blank space around the document is tolerated.
    const auto formatted = Analyzer::formattedJSON("  " + json + "\n");
    ASSERT_TRUE(formatted);
    EXPECT_EQ(Json::parse(*formatted), Json::parse(json));
    EXPECT_LT(formatted->find("\"a\": \"x\""), formatted->find("\"b\""));
    EXPECT_LT(formatted->find("\"a\": null"), formatted->find("\"z\""));

    EXPECT_TRUE(ofKind(Analyzer::insights("{ not json"), Kind::json).empty());
    EXPECT_FALSE(Analyzer::formattedJSON("{ not json"));
    // A bare string is valid JSON but is not accepted as a document.
    EXPECT_FALSE(Analyzer::formattedJSON("\"just text\""));
    // The brackets balance, so only the depth of 600 can be the reason for refusal.
    EXPECT_FALSE(Analyzer::formattedJSON(std::string(600, '[') + std::string(600, ']'))); // nests too deep

    // Two key lines make it YAML and the comment is not counted; with only one left, the next
    // check finds none.
    EXPECT_EQ(ofKind(Analyzer::insights("# config\nname: corvane\n- item: 1\n"), Kind::yaml).size(), 1u);
    EXPECT_EQ(ofKind(Analyzer::insights("# config\nname: corvane\n"), Kind::yaml).size(), 0u);
    // "#a: b" looks like a key line but is a comment, which again leaves just one.
    EXPECT_EQ(ofKind(Analyzer::insights("name: corvane\n#a: b\nplain words"), Kind::yaml).size(), 0u);
}

TEST(TerminalOutputInsightAnalyzer, summaryListsKindsInTheFixedOrder)
{
    // The address comes first in the text, yet error and warning lead the list: order follows the
    // kind, not the position.
    const std::string output = "see https://example.com/help\nbuild failed\nwarning: unused\n";
    const auto summary = Analyzer::outputSummary(output);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->insightKinds, (std::vector<Kind>{Kind::error, Kind::warning, Kind::url, Kind::filePath}));
    EXPECT_EQ(summary->errorLine, "build failed");
    EXPECT_EQ(summary->warningLine, "warning: unused");
    EXPECT_EQ(summary->url, "https://example.com/help");
    EXPECT_EQ(summary->filePath, "/example.com/help"); // an address also reads as a path
    EXPECT_FALSE(summary->commitHash);
    // The error line is preferred although a warning was found as well.
    EXPECT_EQ(summary->primaryDiagnosticLine(), "build failed");

    EXPECT_EQ(Analyzer::summary(output), "error:\n- build failed\nwarning:\n- warning: unused\nurl:\n"
                                         "- https://example.com/help\nfilePath:\n- /example.com/help");
    // For a JSON text the formatted document comes first, then a blank line, then the groups.
    EXPECT_EQ(Analyzer::summary("[1]"), "formattedJSON:\n[\n  1\n]\n\njson:\n- JSON");
}

TEST(TerminalOutputSummary, textFormsAndJson)
{
    TerminalOutputSummary s;
    EXPECT_TRUE(s.isEmpty());
    // Six line breaks join seven fields. Empty fields keep their place, so each one stays at a
    // fixed position.
    EXPECT_EQ(s.searchableText(), "\n\n\n\n\n\n");
    EXPECT_EQ(s.aiContextText(), "");
    EXPECT_FALSE(s.primaryDiagnosticLine());

    s.insightKinds = {Kind::filePath, Kind::commitHash};
    s.filePath = "src/a.rs";
    s.commitHash = "abc1234";
    // Blank but set: primaryDiagnosticLine passes over it and falls through to the path, while
    // both text forms and the JSON keep it.
    s.errorLine = "   ";
    EXPECT_FALSE(s.isEmpty());
    EXPECT_EQ(s.primaryDiagnosticLine(), "src/a.rs");
    EXPECT_EQ(s.searchableText(), "filePath commitHash\n   \n\n\nsrc/a.rs\nabc1234\n");
    EXPECT_EQ(s.aiContextText(), "Output insight kinds: filePath, commitHash\nOutput error:    \n"
                                 "Output path: src/a.rs\nOutput commit: abc1234");

    // Unset fields are left out of the object rather than written as null.
    const Json j = s.toJson();
    EXPECT_EQ(j, Json::parse(R"({"insightKinds":["filePath","commitHash"],"errorLine":"   ",)"
                             R"("filePath":"src/a.rs","commitHash":"abc1234"})"));
    EXPECT_EQ(TerminalOutputSummary::fromJson(j), s);
    // On reading, null means the same as a missing key.
    EXPECT_EQ(TerminalOutputSummary::fromJson(Json::parse(R"({"insightKinds":[],"url":null})")),
              TerminalOutputSummary{});
    // insightKinds is the one key that may not be missing here; an empty list is accepted.
    EXPECT_THROW((void)TerminalOutputSummary::fromJson(Json::parse(R"({"url":"x"})")), JsonDecodeError);
    // Kind names are matched with their case, so "Error" is unknown.
    EXPECT_THROW((void)TerminalOutputSummary::fromJson(Json::parse(R"({"insightKinds":["Error"]})")), JsonDecodeError);

    const TerminalOutputInsight insight{Kind::stackTrace, "at x", "at x(y)"};
    EXPECT_EQ(insight.id(), "stackTrace:at x:at x(y)");
    EXPECT_EQ(labelKey(Kind::commitHash), "output_insight.commitHash");
    EXPECT_EQ(TerminalOutputInsight::fromJson(insight.toJson()), insight);
    // A finding without its line is rejected.
    EXPECT_THROW((void)TerminalOutputInsight::fromJson(Json::parse(R"({"kind":"url","value":"v"})")), JsonDecodeError);
}
