/*
 * Checks how a tab gets its title, second line and state label. The first tests cover the free
 * functions that pick a user@host out of a title and decide whether it means this machine. The
 * later ones set a session's title, directory or state and read back the derived texts. For shell
 * tabs a remote user@host wins, then the started program, then the directory, then a numbered
 * default title; SSH tabs take both lines from their profile.
 */
#include "app/model/L10n.h"
#include "app/model/session/LocalMachine.h"
#include "app/model/session/tests/SessionFixture.h"

using namespace corvane;
using namespace corvane::testing;

using TabTitles = SessionTest;

TEST(TabTitleRules, userAtHostFindsTheFirstUserAndHost)
{
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    } cases[] = {
        {"kim@build01: ~/src", "kim@build01"},
        {"ssh admin@db01", "admin@db01"},
        {"scp:/x/root@h.example.com", "root@h.example.com"},
        {"path/u_1@host-2 and b@c", "u_1@host-2"},
        {"\tuser@host", "user@host"},
        {"x@", std::nullopt},
        {"@db01", std::nullopt},
        {"mail:me", std::nullopt},
        {"a+b@host", std::nullopt}, // '+' is neither a separator nor a user character
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(userAtHost(c.text), c.expected) << c.text;
}

// The host is cut to its short name and compared without regard to case, and it matches when
// either name begins with the other. With "macbook" local, "mac" and "macbook-pro" both match, but
// "macintosh" doesn't, since neither is a prefix of the other. The user name must match exactly,
// including its case.
TEST(TabTitleRules, localUserAtHostMatchesTheShortNameOrItsBeginning)
{
    const std::vector<std::string> local{"webdev", "kims-laptop", "macbook"};
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"kim@webdev", true},
        {"kim@WebDev", true},
        {"kim@webdev.local", true},
        {"kim@webdev.example.com", true},
        {"kim@kims-laptop.local", true},
        {"kim@web", true},     // the beginning of a local name
        {"kim@webdev2", true}, // a name that begins with a local name
        {"kim@macbook-pro", true},
        {"kim@mac", true},
        {"kim@mac.local", true},
        {"kim@macintosh", false}, // shares a beginning only
        {"kim@build01", false},
        {"kim@db", false},
        {"root@webdev", false}, // another user
        {"Kim@webdev", false},
        {"kim@", false},
        {"kim", false},
        {"@webdev", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isLocalUserAtHost(c.text, "kim", local), c.expected) << c.text;
}

// The result is lower-cased and ends before the domain. Leading dots are skipped, so "..x" gives
// "x" and not an empty name.
TEST(TabTitleRules, shortHostNames)
{
    EXPECT_EQ(shortHostName("Build01.Example.COM"), "build01");
    EXPECT_EQ(shortHostName("mac.local"), "mac");
    EXPECT_EQ(shortHostName(".LOCAL"), ".local"); // nothing left: the lower-cased host
    EXPECT_EQ(shortHostName("..x"), "x");
}

TEST_F(TabTitles, localTabTitlesAndSecondLines)
{
    const std::string login = localMachine::loginName();
    std::string localHost;
    // The host comes from the machine that runs the test, so the local rows below are built at run
    // time. The last non-empty candidate is the one used.
    for (const auto& candidate : localMachine::hostNameCandidates()) {
        if (!candidate.empty())
            localHost = candidate;
    }
    // Without a host name the local rows would hold no usable user@host and would no longer test
    // the local fallback.
    ASSERT_FALSE(localHost.empty());
    // The 7 must equal the number given to `makeSession` in the loop below, as the default title
    // contains it.
    const auto defaultTitle = L10n::format("tab.default_title", {std::int64_t{7}});

    // The second line avoids repeating the first: when the directory is already the title, there
    // is no subtitle. When the title comes from elsewhere, the subtitle is the directory's last
    // component, or "~" if none is known. Empty and "~" directories count as unknown, while "/" is
    // kept as a name. A file address is reduced to its path and unescaped, so "my%20dir" becomes
    // "my dir".
    struct Case {
        std::string name;
        std::string title;
        std::optional<std::string> directory;
        std::string displayTitle;
        std::optional<std::string> subtitle;
    } cases[] = {
        {"remote user in the title", "kim@build01-elsewhere: ~/src", "/Users/kim/src/app", "kim@build01-elsewhere",
         "app"},
        {"directory", "zsh", "/Users/kim/src/app", "app", std::nullopt},
        {"local user falls back to the directory", login + "@" + localHost + ": ~", "/srv/data", "data", std::nullopt},
        {"local user on .local", login + "@" + shortHostName(localHost) + ".local", "/srv/data", "data", std::nullopt},
        {"local user at a longer name", login + "@" + shortHostName(localHost) + "-pro", "/srv/data", "data",
         std::nullopt},
        {"local user at a shortened name", login + "@" + shortHostName(localHost).substr(0, 1), "/srv/data", "data",
         std::nullopt},
        {"root directory", "", "/", "/", std::nullopt},
        {"file address", "", "file:///Users/kim/work/", "work", std::nullopt},
        {"file address with escapes", "", "file://host/tmp/my%20dir", "my dir", std::nullopt},
        {"no directory", "", std::nullopt, defaultTitle, "~"},
        {"empty directory", "", "", defaultTitle, "~"},
        {"tilde", "", "~", defaultTitle, "~"},
        {"remote user without directory", "deploy@web9", std::nullopt, "deploy@web9", "~"},
    };
    for (const auto& c : cases) {
        // A new session for each row keeps the title and directory of one case from reaching the
        // next.
        auto session = makeSession(TerminalLaunchConfiguration::localShell(), 7);
        session->title.set(c.title);
        session->currentDirectory.set(c.directory);
        EXPECT_EQ(session->displayTitle(), c.displayTitle) << c.name;
        EXPECT_EQ(session->displaySubtitle(), c.subtitle) << c.name;
    }
}

// The name is the last path component of the command's first word, so "/usr/bin/top" with
// arguments gives "top". As the program takes the title, the directory moves to the second line,
// with "~" when there is none.
TEST_F(TabTitles, aTabStartedWithACommandIsNamedAfterItsProgramOverItsDirectory)
{
    struct Case {
        std::vector<std::string> command;
        std::string title;
        std::optional<std::string> directory;
        std::string displayTitle;
        std::optional<std::string> subtitle;
    } cases[] = {
        {{"htop"}, "htop", "/home", "htop", "home"},
        {{"/usr/bin/top", "-d", "1"}, "", "/srv/data", "top", "data"},
        {{"sh", "-c", "exit 5"}, "", std::nullopt, "sh", "~"},
        // A remote user and host the program names still win, as for a shell.
        {{"ssh", "admin@db01"}, "admin@db01: ~", "/srv/data", "admin@db01", "data"},
    };
    for (const auto& c : cases) {
        auto session = makeSession(TerminalLaunchConfiguration::localShell(std::nullopt, std::nullopt, c.command), 4);
        session->title.set(c.title);
        session->currentDirectory.set(c.directory);
        EXPECT_EQ(session->displayTitle(), c.displayTitle) << c.command.front();
        EXPECT_EQ(session->displaySubtitle(), c.subtitle) << c.command.front();
    }
}

TEST_F(TabTitles, sshTabsShowTheirProfile)
{
    // The spaces around the user name must be gone from both lines. The two jump hosts leave the
    // title alone and only add their count, 2, to the second line.
    auto withJumps = sshProfile(" deploy ", "web1");
    withJumps.jumpHosts = {SSHJumpHost{.host = "a"}, SSHJumpHost{.host = "b"}};
    // A profile name replaces the title only, and the second line still shows the connection.
    // Without a user name the host stands alone, with no stray @.
    struct Case {
        SSHConnectionProfile profile;
        std::string title;
        std::optional<std::string> subtitle;
    } cases[] = {
        {sshProfile("deploy", "web1"), "deploy@web1", "deploy@web1"},
        {sshProfile("", "web1"), "web1", "web1"},
        {sshProfile("deploy", "web1", "Web"), "Web", "deploy@web1"},
        {withJumps, "deploy@web1",
         L10n::format("ssh.tab.subtitle_with_jumps", {std::string("deploy@web1"), std::int64_t{2}})},
    };
    for (const auto& c : cases) {
        auto session = makeSession(TerminalLaunchConfiguration::ssh(c.profile));
        session->title.set("root@elsewhere: /var"); // the shell's title never names an SSH tab
        EXPECT_EQ(session->displayTitle(), c.title);
        EXPECT_EQ(session->displaySubtitle(), c.subtitle);
    }
}

TEST_F(TabTitles, stateLabelsAndResolvedTitles)
{
    auto session = makeSession(TerminalLaunchConfiguration::localShell(), 2);
    // An exit without a code and an exit with code 0 are different states: the first reads
    // "exited", the second "exited(0)".
    const struct {
        TerminalSession::State state;
        const char* label;
    } states[] = {
        {TerminalSession::State::makeRunning(), "running"}, {TerminalSession::State::exited(), "exited"},
        {TerminalSession::State::exited(0), "exited(0)"},   {TerminalSession::State::exited(130), "exited(130)"},
        {TerminalSession::State::exited(-1), "exited(-1)"},
    };
    for (const auto& s : states) {
        session->state.set(s.state);
        EXPECT_EQ(session->stateLabel(), s.label);
    }

    // A title of nothing but spaces counts as empty and gives the default title, yet " top " comes
    // back with its spaces: blankness is tested on the trimmed text, but the original is returned.
    session->title.set("   ");
    EXPECT_EQ(session->resolvedTitle(), L10n::format("tab.default_title", {std::int64_t{2}}));
    session->title.set(" top ");
    EXPECT_EQ(session->resolvedTitle(), " top ");
}
