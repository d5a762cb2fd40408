#include "app/features/learned/RunbookMarkdownExporter.h"
#include "app/model/L10n.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

using namespace corvane;
namespace R = RunbookMarkdownExporter;

namespace {

std::string goldenPath(const std::string& name)
{
    std::string path = CORVANE_SOURCE_DIR "/app/features/learned/tests/golden/";
    path += name;
    return path;
}

// CORVANE_WRITE_GOLDEN=1 writes the files instead of comparing.
void expectGolden(const std::string& text, const std::string& name)
{
    if (std::getenv("CORVANE_WRITE_GOLDEN")) {
        std::ofstream(goldenPath(name), std::ios::binary) << text;
        return;
    }
    std::ifstream in(goldenPath(name), std::ios::binary);
    ASSERT_TRUE(in) << name;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(text, expected.str()) << name;
}

Uuid uuid(int n)
{
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return *Uuid::parse(text);
}

Date at(double seconds) { return Date::fromUnixSeconds(1'735'636'502.0 + seconds); } // 2024-12-31T09:15:02Z

TerminalCommandBlock block(int n, std::string command, std::optional<std::int32_t> exitCode, double start,
                           std::optional<double> end)
{
    TerminalCommandBlock b;
    b.id = uuid(n);
    b.command = std::move(command);
    b.workingDirectory = "/home/alice/app";
    b.startedAt = at(start);
    if (end)
        b.endedAt = at(*end);
    b.exitCode = exitCode;
    b.commandStartSource = TerminalCommandStartSource::shellIntegration;
    if (end)
        b.completionSource = TerminalCommandCompletionSource::shellIntegration;
    return b;
}

// A session of four commands: a clean one, a failing test run whose output holds a token, a
// failing push, and one still running.
std::vector<TerminalCommandBlock> session()
{
    auto status = block(1, "git status --short", 0, 0, 0.25);
    status.outputTail = " M src/main.c\n";
    status.outputCharacterCount = 14;

    auto tests = block(2, "npm test -- --token=ghp_abcdefghijklmnopqrstuvwxyz0123456789", 1, 10, 12.5);
    tests.outputTail = "Authorization: Bearer abc.def.ghi\nError: expected 3 to equal 4\n    at test/app.test.js:12:5";
    tests.outputCharacterCount = 92;
    TerminalOutputSummary summary;
    summary.insightKinds = {TerminalOutputInsightKind::error, TerminalOutputInsightKind::stackTrace};
    summary.errorLine = "Error: expected 3 to equal 4";
    summary.stackTraceLine = "at test/app.test.js:12:5";
    tests.outputSummary = summary;

    auto push = block(3, "git push origin main # deploy", 128, 20, 21);
    push.outputTail = "fatal: could not read from remote repository";
    push.outputCharacterCount = 44;

    auto watch = block(4, "tail -f /home/alice/app/log.txt", 2, 30, std::nullopt);
    return {status, tests, push, watch};
}

} // namespace

TEST(RunbookMarkdownExporter, documentsMatchTheirGoldenFiles)
{
    const RunbookTab tab{"alice@web: ~/app", std::string("web.example.com"), TerminalEnvironmentKind::production};
    const RunbookReplayVariableOverrides overrides{"/home/alice", ""};
    const auto now = at(3600.123);

    // Redaction on, replay script with variables and step confirmation, a note with a secret.
    expectGolden(R::markdown(tab, session(), " git ", false, "  Deploy check.\nPASSWORD=hunter2  ", true, true, true,
                             true, overrides, now),
                 "redacted.md");

    // Redaction off, no replay script, failures only; backticks and fences in the texts.
    auto blocks = session();
    blocks[0].command = "";
    blocks[0].outputTail = "```\ncode\n```";
    blocks[1].workingDirectory = "/tmp/`odd`";
    const RunbookTab odd{"build `main`", std::nullopt, TerminalEnvironmentKind::local};
    expectGolden(R::markdown(odd, blocks, "", true, "", false, false, true, true, {}, now), "raw.md");
}

TEST(RunbookMarkdownExporter, emptyListGivesEmptyText)
{
    EXPECT_EQ(R::markdown(RunbookTab{"t"}, {}, "", false, "note", true, true, true, true, {}), "");
}

TEST(RunbookMarkdownExporter, sectionsFollowTheBlocksAndTheirFlags)
{
    const auto blocks = session();
    const auto text = R::markdown(RunbookTab{"t"}, blocks, "", false, "", false, true, false, false, {});
    // Redaction off: the secret stays, the header counts the outputs that hold one.
    EXPECT_NE(text.find("Bearer abc.def.ghi"), std::string::npos);
    EXPECT_NE(text.find("- " + L10n::string("runbook.sensitive_outputs") + ": 1\n- " + L10n::string("runbook.redaction")
                        + ": " + L10n::string("runbook.redaction_off") + "\n"),
              std::string::npos);
    // Without parameterized paths there are no variable lines.
    EXPECT_EQ(text.find("RUNBOOK_HOME:"), std::string::npos);
    // The running block has no end and no duration even with an exit code.
    const auto running = text.substr(text.find("## 4. "));
    EXPECT_EQ(running.find(L10n::string("runbook.ended") + ":"), std::string::npos);
    EXPECT_EQ(running.find(L10n::string("runbook.duration") + ":"), std::string::npos);
    EXPECT_NE(running.find(L10n::string("command_inspector.status.running")), std::string::npos);

    // A replay script of blank commands leaves an empty fence.
    auto blank = blocks;
    for (auto& b : blank)
        b.command = "  ";
    const auto empty = R::markdown(RunbookTab{"t"}, blank, "", false, "", false, true, true, true, {});
    EXPECT_NE(empty.find("```bash\n\n```"), std::string::npos);
    EXPECT_NE(empty.find("## 1. " + L10n::string("runbook.untitled_command") + "\n"), std::string::npos);
    EXPECT_NE(empty.find("```bash\n  \n```"), std::string::npos) << "the command fence keeps the command as stored";
}

TEST(RunbookMarkdownExporter, suggestedFileNames)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const auto now = at(0);
    const struct {
        std::string title;
        std::string expected;
    } cases[] = {
        {"Build Server", "corvane-build-server-20241231-091502.md"},
        {"日本語", "corvane-runbook-20241231-091502.md"},
        {"?!/", "corvane-runbook-20241231-091502.md"},
        {"..alice@web: ~/app..", "corvane-alice-web-app-20241231-091502.md"},
        {"v1.2_final-Éclat", "corvane-v1.2_final--clat-20241231-091502.md"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(R::suggestedFileName(c.title, now), c.expected) << c.title;
}
