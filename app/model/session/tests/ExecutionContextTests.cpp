/*
 * Checks how an execution context cleans and shows its fields, which of them form its scope key,
 * and when a launch or a shell's report fits it. The helpers at the top build profiles and reports
 * with just the values a case is about. The tests share no state, so each can run alone.
 */
#include "app/model/session/TerminalExecutionContext.h"
#include "app/model/session/TerminalLaunchConfiguration.h"
#include "app/model/ssh/SSHConnectionProfile.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

SSHConnectionProfile sshProfile(std::string user, std::string host, std::int64_t port)
{
    SSHConnectionProfile p;
    p.user = std::move(user);
    p.host = std::move(host);
    p.port = port;
    p.name = "prod";
    return p;
}

// A field left at nullopt stands for a shell that did not report it. The directory comes first, so
// a report of only a user has to pass nullopt before it.
TerminalShellReportedContext report(std::optional<std::string> directory = std::nullopt,
                                    std::optional<std::string> user = std::nullopt)
{
    TerminalShellReportedContext r;
    r.workingDirectory = std::move(directory);
    r.user = std::move(user);
    return r;
}

// Each call draws a new id, so two of these are different profiles although both are named "Work".
TerminalProfile localProfile()
{
    TerminalProfile p;
    p.id = Uuid::random();
    p.name = "Work";
    return p;
}

} // namespace

TEST(ExecutionContext, normalizedFieldsAndNames)
{
    TerminalExecutionContext c;
    // Trimming, taking the last path component and lowercasing all have to happen to get "fish"
    // from this.
    c.shell = "  /usr/local/bin/Fish \n";
    c.workingDirectory = " \n";
    c.user = " ops ";
    EXPECT_EQ(c.normalizedShellName(), "fish");
    EXPECT_EQ(c.normalizedWorkingDirectory(), std::nullopt);
    EXPECT_EQ(c.normalizedUser(), "ops");
    // A blank text counts as missing, not as an empty name.
    c.shell = "  ";
    EXPECT_EQ(c.normalizedShellName(), std::nullopt);

    // The fallback goes from target name to host to "Local", and a blank value is passed over at
    // each step.
    c.targetName = " ";
    c.host = "srv";
    EXPECT_EQ(c.displayTargetName(), "srv");
    c.host = " ";
    EXPECT_EQ(c.displayTargetName(), "Local");
}

TEST(ExecutionContext, summaryAndScopeKey)
{
    TerminalExecutionContext c{.targetKind = TerminalExecutionTargetKind::ssh,
                               .targetName = "prod",
                               .workingDirectory = "/var/log",
                               .user = "ops",
                               .shell = "/bin/ZSH"};
    // The shell is set but does not appear in the summary. Fields that are reset below take their
    // separators with them.
    EXPECT_EQ(c.summaryText(), "SSH \u00B7 prod \u00B7 /var/log \u00B7 as ops");
    c.workingDirectory.reset();
    c.user.reset();
    EXPECT_EQ(c.summaryText(), "SSH \u00B7 prod");

    c.targetFingerprint = "fp";
    // The order is kind, target, directory, user, shell; empty fields keep their separators, so
    // positions do not shift. The literal is split after \x1f because the "f" of "fp" would
    // otherwise be read as another hex digit.
    EXPECT_EQ(c.scopeKey(), "ssh\x1f"
                            "fp\x1f\x1f\x1fzsh");
    const Uuid id = Uuid::random();
    // With an id the fingerprint, though still set, no longer appears in the key. The directory
    // goes in trimmed, and the port is left out.
    c.targetID = id;
    c.workingDirectory = " /srv ";
    c.uid = 5;
    c.port = 22;
    const auto key = c.scopeKey();
    EXPECT_EQ(key, "ssh\x1f" + id.toString() + "\x1f/srv\x1f\x1fzsh");
    c.uid = 6;
    c.capturedAt = Date::fromUnixSeconds(99);
    EXPECT_EQ(c.scopeKey(), key) << "uid and time are not part of the scope";
}

TEST(ExecutionContext, matchesLaunches)
{
    const auto profile = localProfile();
    const auto withProfile = TerminalExecutionContext::make(
        TerminalLaunchConfiguration::localShell(std::nullopt, profile), std::nullopt, std::nullopt, std::nullopt,
        Date::now());
    const auto system = TerminalExecutionContext::make(TerminalLaunchConfiguration::localShell(), std::nullopt,
                                                       std::nullopt, std::nullopt, Date::now());
    // The match is one-sided: a context made with a profile refuses a launch without one, while a
    // context without a profile accepts a launch that has one. The start directory "/tmp" does not
    // count.
    EXPECT_FALSE(withProfile.matches(TerminalLaunchConfiguration::localShell()));
    EXPECT_TRUE(withProfile.matches(TerminalLaunchConfiguration::localShell("/tmp", profile)));
    EXPECT_TRUE(system.matches(TerminalLaunchConfiguration::localShell(std::nullopt, localProfile())));

    auto ssh = sshProfile("admin", "db", 2222);
    const auto sshContext = TerminalExecutionContext::make(TerminalLaunchConfiguration::ssh(ssh), std::nullopt,
                                                           std::nullopt, report(std::nullopt, "deploy"), Date::now());
    // The reported user replaces the profile's in the context's user field but must stay out of
    // the fingerprint, or the launch of the very same profile would no longer match.
    EXPECT_EQ(sshContext.user, "deploy");
    EXPECT_TRUE(sshContext.targetFingerprint.ends_with("|admin|db|2222")) << "the profile's user, not the reported one";
    EXPECT_TRUE(sshContext.matches(TerminalLaunchConfiguration::ssh(ssh)));
    EXPECT_FALSE(sshContext.matches(TerminalLaunchConfiguration::localShell()));
    EXPECT_FALSE(system.matches(TerminalLaunchConfiguration::ssh(ssh)));
    // A changed port is enough to make it another target.
    ssh.port = 2200;
    EXPECT_FALSE(sshContext.matches(TerminalLaunchConfiguration::ssh(ssh)));
}

TEST(ExecutionContext, reportsSatisfyByUserAndStandardizedDirectory)
{
    // The first two fields are what the context asks for, user before directory, the reverse of
    // report(). An unset field asks for nothing, so the last row passes with an empty report,
    // while a set one fails on a missing or blank report. Directories are compared after cleaning:
    // "/home/a/b/../src" and " /home/a/src " both become "/home/a/src". User names are compared
    // with their case.
    const struct {
        std::optional<std::string> user, directory;
        TerminalShellReportedContext report;
        bool satisfied;
    } cases[] = {
        {std::nullopt, "/home/a/./src/", report("/home/a/src"), true},
        {std::nullopt, "/home/a/b/../src", report(" /home/a/src "), true},
        {std::nullopt, "/home/a/src", report("/home/a"), false},
        {std::nullopt, "/home/a/src", report(), false},
        {"ops", std::nullopt, report(std::nullopt, " "), false},
        {"ops", std::nullopt, report(std::nullopt, "ops"), true},
        {"ops", std::nullopt, report(std::nullopt, "Ops"), false},
        {std::nullopt, std::nullopt, report(), true},
    };
    for (const auto& c : cases) {
        TerminalExecutionContext context{.workingDirectory = c.directory, .user = c.user};
        EXPECT_EQ(context.isSatisfied(c.report), c.satisfied)
            << c.directory.value_or("-") << " " << c.user.value_or("-");
    }
}
