/*
 * Checks the findings behind a profile's health summary: security warnings drawn from its extra
 * option lines, and preflight issues drawn from its port forwards and the key files on disk. Key
 * files are created in the test home with a chosen mode, the analyzers run over profiles that
 * refer to them, and healthSummary() joins both kinds into counts and a short text. Findings are
 * compared as whole lists, so their order is part of what is tested.
 */
#include "app/features/ssh/SSHProfileHealth.h"
#include "app/features/ssh/tests/SSHTestSupport.h"
#include "app/model/L10n.h"

#include <sys/stat.h>

using namespace corvane;
using W = SSHProfileSecurityWarningKind;
using I = SSHProfilePreflightIssueKind;

class SSHProfileHealthTest : public corvane::testing::SSHTestHome {
protected:
    // Returns the path with "~", so the analyzer has to resolve it against the test home. The
    // content is no real key; only the file's presence and mode count.
    std::string key(const std::string& name, mode_t mode) const
    {
        const auto path = home.root() / ".ssh" / name;
        writeFile(path, "key");
        ::chmod(path.c_str(), mode);
        return "~/.ssh/" + name;
    }
};

TEST_F(SSHProfileHealthTest, riskyOptionsAreWarnedAboutInCaseOrder)
{
    using V = std::vector<W>;
    // Keywords match in any case, and a value may follow a space or an equals sign. A comment line
    // or a keyword without a value yields nothing. The last row gives its options in the reverse
    // order of the warnings, which shows that the order does not come from the lines.
    struct Case {
        std::vector<std::string> options;
        V warnings;
    } cases[] = {
        {{}, {}},
        {{"ForwardAgent no", "ForwardAgent=yes"}, {W::agentForwarding}},
        {{"ForwardAgent = yes"}, {W::agentForwarding}},
        {{"StrictHostKeyChecking accept-new"}, {}},
        {{"StrictHostKeyChecking=off"}, {W::hostKeyCheckingDisabled}},
        {{"stricthostkeychecking 0"}, {W::hostKeyCheckingDisabled}},
        // Only when no file keeps the keys: a real file beside /dev/null, or the user's files
        // beside no global ones, remember them.
        {{"UserKnownHostsFile ~/.ssh/known_hosts /dev/null"}, {}},
        {{"GlobalKnownHostsFile \"NONE\""}, {}},
        {{"UserKnownHostsFile /tmp/test/known_hosts", "GlobalKnownHostsFile /dev/null"}, {}},
        {{"UserKnownHostsFile \"NONE\" /dev/null"}, {W::knownHostsDisabled}},
        {{"GlobalKnownHostsFile /dev/null", "UserKnownHostsFile=/dev/null"}, {W::knownHostsDisabled}},
        // The client takes an option's first value.
        {{"UserKnownHostsFile ~/.ssh/known_hosts", "UserKnownHostsFile /dev/null"}, {}},
        {{"UserKnownHostsFile none", "UserKnownHostsFile ~/.ssh/known_hosts"}, {W::knownHostsDisabled}},
        {{"# ForwardAgent yes", "ForwardAgent"}, {}},
        {{"UserKnownHostsFile /dev/null", "StrictHostKeyChecking no", "ForwardAgent yes"},
         {W::agentForwarding, W::hostKeyCheckingDisabled, W::knownHostsDisabled}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SSHProfileSecurityAnalyzer::warnings(c.options), c.warnings)
            << (c.options.empty() ? "" : c.options.front());
}

TEST_F(SSHProfileHealthTest, preflightFindsDoubleListenersAndUnusableKeys)
{
    using K = SSHPortForwardKind;
    SSHConnectionProfile p;
    p.host = "h";
    EXPECT_FALSE(healthSummary(p).hasFindings());
    EXPECT_EQ(healthSummary(p).summaryText(), L10n::string("ssh.health.summary.clean"));

    p.portForwards = {
        SSHPortForward{Uuid::random(), K::local, "localhost", 8080, "a", 1},
        SSHPortForward{Uuid::random(), K::local, "localhost", 8080, "b", 1},
        SSHPortForward{Uuid::random(), K::dynamic, "localhost", 8080, "", 0},
        SSHPortForward{Uuid::random(), K::remote, "localhost", 8080, "c", 1},
        SSHPortForward{Uuid::random(), K::local, "127.0.0.1", 8080, "d", 1},
        SSHPortForward{Uuid::random(), K::local, "", 0, "e", 1},
        SSHPortForward{Uuid::random(), K::dynamic, " ", 1, "", 0},
    };
    const auto open = key("id_open", 0644);
    const auto fine = key("id_fine", 0600);
    std::filesystem::create_directories(home.root() / ".ssh/folder");
    // The open key is listed twice, once with spaces, yet reported once. A folder does not count
    // as a key file, and the path with "%r" is left out because ssh fills that in only when
    // connecting.
    p.identityFiles = {open, " " + open + " ", fine, "~/.ssh/missing", "~/.ssh/folder", "~/.ssh/id_%r"};
    p.jumpHosts = {SSHJumpHost{Uuid::random(), "bastion", "b", "", 22, {key("id_jump", 0640)}},
                   SSHJumpHost{Uuid::random(), "", "10.0.0.1", "ops", 22, {"~/.ssh/gone"}}};

    const auto issues = SSHProfilePreflightAnalyzer::issues(p);
    // Listener clashes come first, then the profile's own keys, then those of jump hosts. The own
    // keys are ordered by path and not by position: folder, id_open, missing. A jump host is
    // labelled by its name, or by user and address if it has none.
    const std::vector<SSHProfilePreflightIssue> want{
        {I::duplicatePortForwardListener, "local localhost:8080"},
        {I::duplicatePortForwardListener, "local *:1"},
        {I::identityFileUnavailable, "~/.ssh/folder"},
        {I::identityFilePermissionsTooOpen, "~/.ssh/id_open -> chmod 600 '~/.ssh/id_open'"},
        {I::identityFileUnavailable, "~/.ssh/missing"},
        {I::jumpIdentityFilePermissionsTooOpen, "bastion: ~/.ssh/id_jump -> chmod 600 '~/.ssh/id_jump'"},
        {I::jumpIdentityFileUnavailable, "ops@10.0.0.1: ~/.ssh/gone"},
    };
    EXPECT_EQ(issues, want);
    EXPECT_EQ(SSHProfilePreflightAnalyzer::listenerKey(SSHPortForward{Uuid::random(), K::remote, "", 70000, "x", 1}),
              "remote *:65535");
    // Any right for group or others is too much, while the owner's bits do not matter: 0700 passes
    // and 0604 does not.
    for (const auto& [mode, tooOpen] : std::vector<std::pair<mode_t, bool>>{
             {0600, false}, {0400, false}, {0700, false}, {0640, true}, {0604, true}, {0660, true}})
        EXPECT_EQ(SSHProfilePreflightAnalyzer::permissionsTooOpen(key("k", mode)), tooOpen) << std::oct << mode;
    // A missing file is not too open; it is reported as unavailable instead.
    EXPECT_FALSE(SSHProfilePreflightAnalyzer::permissionsTooOpen("~/.ssh/nothing"));

    p.extraOptions = {"ForwardAgent yes", "StrictHostKeyChecking no"};
    const auto health = healthSummary(p);
    EXPECT_EQ(health.preflightIssueCount(), 7u);
    EXPECT_EQ(health.securityWarningCount(), 2u);
    const auto text = health.summaryText();
    EXPECT_EQ(text.substr(0, text.find('\n')),
              L10n::format("ssh.health.summary.mixed", {std::int64_t{7}, std::int64_t{2}}));
    // A headline, three issues and two warnings are six lines with five breaks, so four of the
    // seven issues appear only in the count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << "three issue lines and two warning lines";
    EXPECT_EQ(issues[0].id(), "duplicatePortForwardListener-local localhost:8080");
}
