/*
 * Checks how typed words become a run, help, version or error outcome, and how a launch request
 * survives its trip through one line of JSON. The command line cases go through a small helper
 * that supplies the program name and a starting folder, while the JSON cases build their requests
 * directly.
 */
#include "app/ui/app/CorvaneCommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace corvane::ui;
using Outcome = CorvaneCommandLine::Outcome;

namespace {

CorvaneCommandLine parse(std::vector<std::string> words, const std::string& here = "/tmp")
{
    // The parser gets the program name as its first word, as in argv, so the cases list only what
    // a user types.
    words.insert(words.begin(), "corvane");
    return CorvaneCommandLine::parse(words, here);
}

} // namespace

TEST(CorvaneCommandLine, wordsAfterTheCommandMarkerBelongToTheCommand)
{
    // The first -e ends the options: --help and the second -e stay plain words of the vim command.
    const auto e = parse({"-e", "vim", "--help", "-e", "x"});
    EXPECT_EQ(e.outcome, Outcome::run);
    EXPECT_EQ(e.request.command, (std::vector<std::string>{"vim", "--help", "-e", "x"}));
    EXPECT_EQ(e.request.workingDirectory, "/tmp") << "a command runs where it was started";

    const auto dashes = parse({"--working-directory", "/", "--", "ls", "-la"});
    EXPECT_EQ(dashes.request.command, (std::vector<std::string>{"ls", "-la"}));
    EXPECT_EQ(dashes.request.workingDirectory, "/");

    const auto plain = parse({});
    EXPECT_EQ(plain.outcome, Outcome::run);
    EXPECT_FALSE(plain.request.opensTab());

    // The relative folder is resolved against the starting folder, so .. from /usr/share gives
    // /usr. A folder without a command is enough to ask for a tab.
    const auto relative = parse({"--working-directory", ".."}, "/usr/share");
    EXPECT_EQ(relative.request.workingDirectory, "/usr");
    EXPECT_TRUE(relative.request.opensTab());
    EXPECT_TRUE(relative.request.command.empty());
}

TEST(CorvaneCommandLine, helpVersionAndErrors)
{
    EXPECT_EQ(parse({"-h"}).outcome, Outcome::help);
    EXPECT_EQ(parse({"--version"}).outcome, Outcome::version);
    EXPECT_EQ(parse({"--version"}).exitStatus(), 0);
    // Both markers need a command after them, and an empty command word is refused like a missing
    // one.
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"--nope"}, {"-e"}, {"--"}, {"word"}, {"--working-directory"}, {"-e", ""}}) {
        const auto result = parse(words);
        EXPECT_EQ(result.outcome, Outcome::error) << words.front();
        EXPECT_EQ(result.exitStatus(), 2);
        EXPECT_NE(result.text.find("--help"), std::string::npos) << result.text;
    }
}

TEST(CorvaneLaunchRequest, travelsAsOneJsonLineAndRefusesOtherShapes)
{
    // The last word ends in a newline, which must travel escaped: the only raw newline allowed is
    // the one that ends the line.
    const CorvaneLaunchRequest request{{"sh", "-c", "echo 'a b' \"$HOME\"\n"}, "/home/x y"};
    const QByteArray line = request.toJsonLine();
    EXPECT_TRUE(line.endsWith('\n'));
    EXPECT_EQ(line.count('\n'), 1);
    EXPECT_EQ(CorvaneLaunchRequest::fromJsonLine(line), request);
    for (const char* bad : {"", "[]", "{\"command\":\"ls\"}", "{\"command\":[1]}", "{\"workingDirectory\":\"rel\"}",
                            "{\"workingDirectory\":3}", "not json"})
        EXPECT_FALSE(CorvaneLaunchRequest::fromJsonLine(bad)) << bad;
    // Both fields may be left out; an empty object reads as the default request.
    EXPECT_EQ(CorvaneLaunchRequest::fromJsonLine("{}"), CorvaneLaunchRequest{});
}
