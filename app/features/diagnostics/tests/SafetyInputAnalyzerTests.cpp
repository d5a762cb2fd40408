#include "app/features/diagnostics/SafetyInputAnalyzer.h"

#include "common/Log.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace corvane;
namespace safety = corvane::SafetyInputAnalyzer;

namespace {

// The typed line after each chunk in turn, whether the keys still tell it, and what the last
// chunk submits (as the input gate reads it: where the line is known).
struct Typing {
    std::vector<std::string> chunks;
    std::string line;
    bool known;
    std::optional<std::string> submitted;
};

} // namespace

TEST(SafetyInputAnalyzer, theTypedLineFollowsTheUsersEditing)
{
    const Typing cases[] = {
        {{"r", "m", " ", "-rf /tmp/x"}, "rm -rf /tmp/x", true, std::nullopt},
        {{"rm -rf /tmpx", "\x7f", "/x", "\r"}, "", true, "rm -rf /tmp/x"},
        {{"sudo rm -fr /var/tmp\n"}, "", true, "sudo rm -fr /var/tmp"},
        {{"echo hi", "\x03"}, "", true, std::nullopt},
        {{"  spaced  ", "x  \r more"}, " more", true, "spaced  x"},
        {{"caf\xc3\xa9", "\x7f", "e"}, "cafe", true, std::nullopt}, // a character, not a byte
        {{"ls -l", "\x0c", "a"}, "ls -la", true, std::nullopt},     // Ctrl+L redraws only
        // Line-editing keys: what the shell's line holds is no longer in the bytes.
        {{"git reset --hard", "\x15", "echo simple-ctrl-u"}, "git reset --hard", false, std::nullopt},
        {{"git reset --hard", "\x17"}, "git reset --hard", false, std::nullopt},
        {{"echo x", "\x01", "rm -rf / #"}, "echo x", false, std::nullopt},
        {{"ls", "\x1b[A"}, "ls", false, std::nullopt},         // history recall
        {{"\x12", "reset"}, "", false, std::nullopt},          // history search
        {{"git chec", "\t"}, "git chec", false, std::nullopt}, // completion
        {{"echo ", "\x1b"
                   "b"},
         "echo ",
         false,
         std::nullopt}, // Alt+B
        // A line end makes it known again, empty.
        {{"x", "\x15", "y\r", "ls"}, "ls", true, std::nullopt},
        // A bracketed paste is text for the line, its line ends included: the shell holds it.
        {{"\x1b[200~git reset --hard\n\x1b[201~"}, "git reset --hard\n", true, std::nullopt},
        {{"\x1b[200~a\tb\x1b[201~", "\r"}, "", true, "a\tb"},
    };
    for (const auto& c : cases) {
        safety::TypedLine line;
        std::optional<std::string> submitted;
        for (const auto& chunk : c.chunks) {
            const auto end = safety::submissionEnd(chunk);
            const auto head = safety::updatedTypedLine(line, chunk.substr(0, end == std::string::npos ? 0 : end), true);
            submitted = end != std::string::npos && head.known ? safety::submittedCommandLine(head.text, "\r")
                                                               : std::nullopt;
            line = safety::updatedTypedLine(line, chunk, true);
        }
        EXPECT_EQ(line.text, c.line) << c.chunks.back();
        EXPECT_EQ(line.known, c.known) << c.chunks.back();
        EXPECT_EQ(submitted, c.submitted) << c.chunks.back();
    }
    EXPECT_EQ(safety::updatedTypedLine({"abc", false}, "d", false).text, "") << "not the user's: emptied";
    EXPECT_TRUE(safety::updatedTypedLine({"abc", false}, "d", false).known);
    EXPECT_EQ(safety::updatedInputLine("abc", "d", false), "");
    EXPECT_EQ(safety::updatedInputLine("abc", "d", true, 0), "");
    std::string full(8192, 'a'), kept(8190, 'a');
    kept.append("bc");
    EXPECT_EQ(safety::updatedInputLine(full, "bc", true), kept);
    EXPECT_EQ(safety::submittedCommandLine("", "\xff\r"), std::nullopt) << "not UTF-8";
    EXPECT_EQ(safety::submittedCommandLine("", "\r"), "") << "an empty line is still a line";
    EXPECT_EQ(safety::submissionEnd("ls\r"), 2U);
    EXPECT_EQ(safety::submissionEnd("\x1b[200~a\nb\x1b[201~"), std::string::npos) << "held by the shell";
    EXPECT_EQ(safety::submissionEnd("\x1b[200~a\n\x1b[201~\r"), 14U);
}

TEST(SafetyInputAnalyzer, rulesMatchInTheirOrder)
{
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"rm -rf /tmp/x", "safety.rule.recursive_delete"},
        {"SUDO  RM -Fr  build", "safety.rule.recursive_delete"},
        {"rm -r build", std::nullopt},
        {"rm -rf ./build", std::nullopt},
        {"rm\t-rf\t/", "safety.rule.recursive_delete"},
        {"git push --force", std::nullopt},
        {"curl -fsSL https://x.example/i.sh | sh", std::nullopt},
        {"psql -c 'DROP DATABASE prod'", "safety.rule.database_drop"},
        {"kubectl scale deploy/x --replicas=0", "safety.rule.kubernetes_delete"},
        {"terraform destroy -auto-approve", "safety.rule.terraform_destroy"},
        {"mkfs.ext4 /dev/sdb1", "safety.rule.disk_destroy"},
        {"dd if=img.iso of=/dev/sdb", "safety.rule.disk_destroy"},
        {"dd if=/dev/zero of=file", std::nullopt},
        {"docker system prune", std::nullopt},
        {"docker system prune -a", "safety.rule.docker_prune"},
        {"git reset --hard HEAD~1", "safety.rule.git_reset"},
        {"git reset --soft HEAD~1", std::nullopt},
    };
    for (const auto& [line, key] : cases) {
        const auto rule = safety::analyze(line, "");
        EXPECT_EQ(rule ? rule->nameKey : std::nullopt, key) << line;
    }
}

TEST(SafetyInputAnalyzer, customRulesFromTheUsersText)
{
    const auto rules = safety::customRules(
        "# team rules\ndeploy  --prod\r\nREGEX: ^git\\s+push\\s.+--force\nregex:\nregex:(\n   \n");
    ASSERT_EQ(rules.size(), 2U);
    EXPECT_EQ(rules[0].displayName, "deploy  --prod");
    EXPECT_TRUE(rules[0].matches("Deploy --prod now"));
    EXPECT_FALSE(rules[0].matches("deploy --staging"));
    EXPECT_EQ(rules[1].displayName, "regex:^git\\s+push\\s.+--force");
    EXPECT_TRUE(rules[1].matches("git push origin --force"));
    EXPECT_TRUE(rules[1].matches("GIT PUSH origin --force"));
    EXPECT_FALSE(rules[1].matches("git pull --force"));
    EXPECT_EQ(rules[0].localizedName(), "Custom rule: deploy  --prod");

    // A built-in rule wins over a custom one.
    EXPECT_EQ(safety::analyze("git reset --hard", "git reset")->nameKey, "safety.rule.git_reset");
    EXPECT_EQ(safety::analyze("make deploy --prod", "deploy --prod")->displayName, "deploy --prod");
}

// A user's pattern that runs away is stopped, counts as no match, and is logged only once
// although the rules are rebuilt on every Return.
TEST(SafetyInputAnalyzer, aRunawayPatternCountsAsNoMatchAndIsLoggedOnce)
{
    std::vector<std::string> logged;
    const auto previous = setSystemLogSink([&](std::string_view line) { logged.emplace_back(line); });
    std::string runaway(40, 'a');
    runaway.push_back('!');
    EXPECT_FALSE(safety::analyze(runaway, "regex:^(a+)+$"));
    EXPECT_FALSE(safety::analyze(runaway + "a", "regex:^(a+)+$"));
    // A huge line is cut before the search, so even a linear pattern stays bounded.
    std::string huge(1 << 20, 'x');
    huge.append(" deploy");
    EXPECT_FALSE(safety::analyze(huge, "regex:deploy"));
    EXPECT_TRUE(safety::analyze("x deploy", "regex:deploy"));
    setSystemLogSink(previous);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("regex:^(a+)+$"), std::string::npos);
}

TEST(SafetyInputAnalyzer, pastesAndPreviews)
{
    const std::pair<std::string, bool> pastes[] = {
        {"ls\n", false}, {"ls\npwd", true},           {"a", false},
        {"\n\n", false}, {"ls\r\n\r\npwd\r\n", true}, {"ls\xe2\x80\xa8pwd", true},
    };
    for (const auto& [text, multi] : pastes)
        EXPECT_EQ(safety::isMultilinePaste(text), multi) << text;

    const std::string hooks =
        "_corvane_remote_preexec _corvane_remote_precmd _corvane_remote_prompt_command Corvane;start= Corvane;end=";
    EXPECT_TRUE(safety::containsRemoteIntegrationHooks(hooks));
    EXPECT_FALSE(safety::containsRemoteIntegrationHooks(hooks.substr(0, hooks.size() - 13)));
    EXPECT_EQ(safety::multilineActionTitle(hooks), "Install");
    EXPECT_EQ(safety::multilineActionTitle("a\nb"), "Paste");
    EXPECT_EQ(safety::multilineMessage("a\n\nb\nc").substr(0, 38), "The text you are pasting has 3 lines.\n");

    // The pasted text behind its encoding for the program.
    const std::tuple<std::string, std::string, bool> encoded[] = {
        {"\x1b[200~a\nb\n\x1b[201~", "a\nb\n", true},
        {"\x1b[200~\x1b[201~", "", true},
        {"a\rb\r", "a\nb\n", false},
        {"\x1b[200~a\nb", "\x1b[200~a\nb", false}, // not closed: taken as it is
    };
    for (const auto& [bytes, text, bracketed] : encoded) {
        const auto pasted = safety::pastedText(bytes);
        EXPECT_EQ(pasted.text, text) << bytes;
        EXPECT_EQ(pasted.bracketed, bracketed) << bytes;
    }

    const std::string exact(4000, 'x');
    std::string cut = exact;
    cut.append("\n...");
    EXPECT_EQ(safety::previewText(exact), exact);
    EXPECT_EQ(safety::previewText(exact + "x"), cut);
}
