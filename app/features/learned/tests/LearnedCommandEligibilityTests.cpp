/*
 * Checks the gate a finished terminal command must pass before it is learned, and the sorting of
 * command lines into categories. The tests share no state: they feed tables of command lines, or
 * blocks with altered fields, to static functions and compare the answers. Eligibility depends
 * both on the command text and on how the block was recorded, while program name and category are
 * read from the text alone.
 */
#include "app/features/learned/LearnedCommandEligibility.h"
#include "app/features/learned/tests/LearnedTestSupport.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using learnedtest::finishedBlock;

TEST(LearnedCommandEligibility, turnsAwayWhatMustNotBeLearned)
{
    const struct {
        const char* command;
        bool expected;
    } cases[] = {
        {"ls -la", true},
        {"git status\r\n", true},
        {"make\nmake test", false},
        {"echo a\u2028b", false},
        {"", false},
        {"   ", false},
        {"export PRIVATE_KEY=abc", false},
        {"curl --password=x host", false},
        {"TOKEN = abc", false},
        {"MY_API_KEY=abc make", true},
        {"echo password", true},
        {"curl -H 'Authorization: Bearer abc.def' https://x", false},
        {"rm -rf /tmp/build", false}, // dangerous
        {"git reset --hard HEAD~1", false},
        {"cd", false},
        {"CD src", false},
        {"pushd ..", false},
        {"ssh host", false},
        {"su -", false},
        {"clear", false},
        {"popd x", true},
        {"exit 1", true},
        {"vim notes.txt", false},
        {"sudo vim /etc/hosts", false},
        {"/bin/zsh -l", false},
        {"less log.txt", false},
        {"SUDO vim x", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LearnedCommandEligibility::isEligible(finishedBlock(c.command)), c.expected) << c.command;
}

TEST(LearnedCommandEligibility, needsAnEndedNonInteractiveBlockOfEnoughBoundaryConfidence)
{
    // Each variant starts from a new "ls -la" block, which the table above accepts, so a refusal
    // can only come from the fields changed here.
    auto running = finishedBlock("ls -la");
    running.endedAt.reset();
    EXPECT_FALSE(LearnedCommandEligibility::isEligible(running));

    auto interactive = finishedBlock("ls -la");
    interactive.isInteractive = true;
    EXPECT_FALSE(LearnedCommandEligibility::isEligible(interactive));

    auto medium = finishedBlock("ls -la");
    medium.commandStartSource = TerminalCommandStartSource::userInput;
    // Asserting the confidence first proves that the changed source really produces the level
    // under test; otherwise the next line could pass for another reason.
    ASSERT_EQ(medium.commandBoundaryConfidence(), TerminalCommandBoundaryConfidence::medium);
    EXPECT_TRUE(LearnedCommandEligibility::isEligible(medium));

    auto low = finishedBlock("ls -la");
    low.commandStartSource.reset();
    low.completionSource.reset();
    ASSERT_EQ(low.commandBoundaryConfidence(), TerminalCommandBoundaryConfidence::low);
    EXPECT_FALSE(LearnedCommandEligibility::isEligible(low));
}

TEST(LearnedCommandEligibility, programNameSkipsSudoOptionsOnlyForExactSudo)
{
    // Option words after sudo are skipped but their values are not, so "sudo -u alice make" yields
    // "alice". With nothing left after the options the answer falls back to "sudo". A directory is
    // cut off in "/usr/bin/git" but kept behind sudo, as in "/usr/bin/vim".
    const struct {
        const char* command;
        const char* program;
    } cases[] = {
        {"/usr/bin/git status", "git"},
        {"./Build.sh --fast", "build.sh"},
        {"sudo -u alice make", "alice"},
        {"sudo", "sudo"},
        {"sudo -E", "sudo"},
        {"SUDO ls", "sudo"},
        {"sudo /usr/bin/Vim x", "/usr/bin/vim"},
        {"  \t ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LearnedCommandEligibility::programName(c.command), c.program) << c.command;
}

TEST(LearnedCommandClassifier, firstMatchingRuleGivesTheCategory)
{
    using C = LearnedCommandCategory;
    // Several rows match more than one rule and so fix the rule order: "xcodebuild test" is test
    // although xcodebuild alone means build, and "yarn deploy" is development while "make deploy"
    // is deploy.
    const struct {
        const char* command;
        C category;
    } cases[] = {
        {"git push", C::git},
        {"sudo git pull", C::git},
        {"npm test", C::test},
        {"npm run test:unit", C::test},
        {"ruby spec/a_spec.rb", C::test},
        {"ruby inspect.rb", C::test},
        {"npm run build", C::build},
        {"swift build", C::build},
        {"xcodebuild -scheme App", C::build},
        {"xcodebuild test", C::test},
        {"cargo run", C::development},
        {"yarn deploy", C::development},
        {"make deploy", C::deploy},
        {"rsync -a a b", C::deploy},
        {"kubectl get pods", C::service},
        {"psql -c x", C::database},
        {"ss -ltn", C::network},
        {"ps aux", C::system},
        {"make", C::custom},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LearnedCommandClassifier::category(c.command), c.category) << c.command;
}

} // namespace
} // namespace corvane
