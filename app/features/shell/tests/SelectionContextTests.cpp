/*
 * Pins down what a selection's text is turned into: raw text goes through Context::make, and the
 * derived values (URL, port, pid, hash, JSON, paths, encodings) are compared with exact results.
 * Values that do not apply are expected as nullopt, so the refusals count as much as the matches.
 * The path cases depend on files in the current directory, so that test moves the whole process
 * into a temporary folder and back.
 */
#include "app/features/shell/TerminalSelectionContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace corvane;
using Context = TerminalSelectionContext;

TEST(SelectionContext, blankSelectionsGiveNoContext)
{
    EXPECT_EQ(Context::make(std::nullopt), std::nullopt);
    EXPECT_EQ(Context::make(" \n\t "), std::nullopt);
    const auto c = Context::make("  word \n");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->rawText, "  word \n");
    EXPECT_EQ(c->trimmedText, "word");
}

TEST(SelectionContext, classification)
{
    // The derived fields are independent, so one text can fill several: "1234567" is both a pid
    // and a hash. "2147483648" is one above the largest int32, so it is no pid but still passes as
    // a hash, while 41 hex digits are too many for one. ":8080" has a port but no host, hence no
    // URL. "deploy.yml:3" reads as a file and line, "report.zz:8080" as a host.
    const struct {
        std::string text;
        std::optional<std::string> url;
        std::optional<std::int64_t> port;
        std::optional<std::int32_t> pid;
        bool gitHash;
    } cases[] = {
        {"https://localhost:8443/a?b=1", "https://localhost:8443/a?b=1", 8443, std::nullopt, false},
        {"HTTP://example.com/x", "HTTP://example.com/x", std::nullopt, std::nullopt, false},
        {"buildhost:8080", "http://buildhost:8080", 8080, std::nullopt, false},
        {"localhost:3000/api", "http://localhost:3000/api", 3000, std::nullopt, false},
        {"127.0.0.1:99999", std::nullopt, std::nullopt, std::nullopt, false},
        {":8080", std::nullopt, 8080, std::nullopt, false},
        {":0", std::nullopt, std::nullopt, std::nullopt, false},
        {"main.c:12:5", std::nullopt, std::nullopt, std::nullopt, false},
        {"src/app.py:40", std::nullopt, std::nullopt, std::nullopt, false},
        {"deploy.yml:3", std::nullopt, std::nullopt, std::nullopt, false},
        {"report.zz:8080", "http://report.zz:8080", 8080, std::nullopt, false},
        {"ftp://host/file", std::nullopt, std::nullopt, std::nullopt, false},
        {"4242", std::nullopt, std::nullopt, 4242, false},
        {"0", std::nullopt, std::nullopt, std::nullopt, false},
        {"2147483648", std::nullopt, std::nullopt, std::nullopt, true},
        {"deadbeef", std::nullopt, std::nullopt, std::nullopt, true},
        {"1234567", std::nullopt, std::nullopt, 1234567, true},
        {"a1b2c3d4e5f6a1b2c3d4e5f6a1b2c3d4e5f6a1b2c", std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto context = Context::make(c.text);
        // ASSERT rather than EXPECT, because the lines below dereference the context; a failure
        // ends the test and leaves the later rows unchecked.
        ASSERT_TRUE(context) << c.text;
        EXPECT_EQ(context->normalizedURL, c.url) << c.text;
        EXPECT_EQ(context->port, c.port) << c.text;
        EXPECT_EQ(context->pid, c.pid) << c.text;
        EXPECT_EQ(context->gitHash.has_value(), c.gitHash) << c.text;
    }
}

TEST(SelectionContext, twoLinesKeepOnlyTheWholeTextTransforms)
{
    const auto c = Context::make("{\"b\": 1,\n \"a\": [2]}");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->singleLineText, std::nullopt);
    EXPECT_EQ(c->escapedPathArgument, std::nullopt);
    EXPECT_EQ(c->ripgrepArgument(), std::nullopt);
    EXPECT_FALSE(c->looksLikePath());
    // Keys come out sorted: the input has "b" first, the output "a".
    EXPECT_EQ(c->prettyJSON, "{\n  \"a\": [\n    2\n  ],\n  \"b\": 1\n}");
    EXPECT_EQ(c->markdownCodeBlock().substr(0, 8), "```json\n");
    EXPECT_EQ(Context::make("plain")->markdownCodeBlock(), "```text\nplain\n```");
    // A bare string is valid JSON, yet gets no pretty form, just like text that does not parse.
    EXPECT_EQ(Context::make("\"just a string\"")->prettyJSON, std::nullopt);
    EXPECT_EQ(Context::make("{ not json")->prettyJSON, std::nullopt);
}

TEST(SelectionContext, pathsAndFileNames)
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/cvsel-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    // The temporary stream is closed at the end of the statement, so the file is on disk before
    // the checks look for it.
    std::ofstream("Makefile") << "x";
    std::filesystem::create_directories("a dir");

    // "Makefile" counts as a path because it was created above; "README" looks alike but does not
    // exist here. "report.pdf" and "./build" pass on their form alone, without a file.
    const std::pair<std::string, bool> cases[] = {
        {"report.pdf", true}, {".bashrc", true},         {"./build", true}, {"~/missing", true}, {"'a dir'", true},
        {"a\\ dir", true},    {"Makefile", true},        {"README", false}, {"1.2.3", false},    {"3.14", false},
        {"10.0.0.1", false},  {"http://x.org/a", false}, {"4242", false},   {"deadbeef", false},
    };
    for (const auto& [text, path] : cases)
        EXPECT_EQ(Context::make(text)->looksLikePath(), path) << text;
    EXPECT_TRUE(Context::make("'a dir'")->isExistingDirectory());
    EXPECT_EQ(Context::make("a\\ dir")->resolvedPath(), "a dir");
    EXPECT_EQ(Context::make("-rf")->removeCommand(), "rm -i -- ./'-rf'");
    EXPECT_EQ(Context::expandPath("$'x'"), std::nullopt);
    EXPECT_EQ(Context::expandPath("'open"), std::nullopt);
    EXPECT_EQ(Context::expandPath("it's"), "it's") << "an unbalanced quote stays as written";
    // Single quotes and backslashes are resolved, but double quotes stay in the text.
    EXPECT_EQ(Context::unquotedShellText("a'b c'\\ d\"e\""), "ab c d\"e\"");
    EXPECT_EQ(Context::unquotedShellText("x\\"), std::nullopt);

    // The process must leave the folder before it is deleted, or later current_path() calls would
    // fail. A failed EXPECT does not end the test, so this point is still reached.
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(dir);
}

TEST(SelectionContext, encodings)
{
    EXPECT_EQ(Context::make("aGVsbG8gd29ybGQ=")->base64DecodedText(), "hello world");
    EXPECT_EQ(Context::make("aGVsbG8g d29ybGQ=")->base64DecodedText(), "hello world");
    EXPECT_EQ(Context::make("abc=")->base64DecodedText(), std::nullopt);
    EXPECT_EQ(Context::make("AAECAwQFBgc=")->base64DecodedText(), std::nullopt) << "control characters";
    EXPECT_EQ(Context::make("hello world")->base64EncodedText(), "aGVsbG8gd29ybGQ=");
    EXPECT_EQ(Context::make("a b&c")->urlEncodedText(), "a%20b&c");
    EXPECT_EQ(Context::make("a%20b")->urlDecodedText(), "a b");
    // Text without a percent escape yields nullopt rather than an unchanged copy.
    EXPECT_EQ(Context::make("plain")->urlDecodedText(), std::nullopt);
    EXPECT_EQ(Context::make("bad%zz")->urlDecodedText(), std::nullopt);
    EXPECT_EQ(Context::make("needle here")->ripgrepArgument(), "'needle here'");
    EXPECT_EQ(Context::make("-v")->ripgrepArgument(), "./'-v'");
    EXPECT_EQ(Context::make(std::string(241, 'x'))->ripgrepArgument(), std::nullopt);
}
