/*
 * Checks what a launch configuration reports about itself, without starting a terminal. Each test
 * builds a value through the localShell or ssh factory and reads it back through its accessors or
 * by comparison. The SSH cases start from one helper that fills in user, host and jump hosts, and
 * then change single fields of the returned profile before handing it to the factory. The
 * accessors answer from the profile after normalizing, so the raw input and the expected text
 * differ on purpose in some rows.
 */
#include "app/model/L10n.h"
#include "app/model/session/TerminalLaunchConfiguration.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

SSHConnectionProfile profile(std::string user, std::string host, int jumps = 0)
{
    SSHConnectionProfile p;
    p.user = std::move(user);
    p.host = std::move(host);
    // The names count from zero: jumps = 2 gives hop0 and hop1, and the default of 0 leaves the
    // list empty.
    for (int i = 0; i < jumps; ++i)
        p.jumpHosts.push_back(SSHJumpHost{.host = "hop" + std::to_string(i)});
    return p;
}

} // namespace

TEST(LaunchConfiguration, aBareLocalShellHasNoDirectoryProfileOrSSHTexts)
{
    const auto local = TerminalLaunchConfiguration::localShell();
    EXPECT_TRUE(local.isLocalShell());
    EXPECT_EQ(local.startDirectory(), std::nullopt);
    EXPECT_EQ(local.localProfile(), std::nullopt);
    EXPECT_EQ(local.sshDisplayName(), std::nullopt);
    EXPECT_EQ(local.sshSubtitle(), std::nullopt);
    EXPECT_EQ(local.environmentKind(), TerminalEnvironmentKind::local);
    EXPECT_EQ(local.safetyPolicy(), SSHSafetyConfirmationPolicy::inherit);
}

TEST(LaunchConfiguration, sshTextsComeFromTheProfile)
{
    struct Case {
        SSHConnectionProfile profile;
        std::string displayName;
        std::string subtitle;
    };
    auto named = profile("deploy", "web1");
    named.name = " Web ";
    // Padding around user and host must vanish from the texts. The list holds three jump hosts
    // after the next line, but the blank one must not count, so the subtitle says 2.
    auto spaced = profile(" deploy ", " web1 ", 2);
    spaced.jumpHosts.push_back(SSHJumpHost{.host = "  "}); // dropped by normalizing
    const Case cases[] = {
        {profile("deploy", "web1"), "deploy@web1", "deploy@web1"},
        {profile("", "web1"), "web1", "web1"},
        {named, "Web", "deploy@web1"},
        {spaced, "deploy@web1",
         L10n::format("ssh.tab.subtitle_with_jumps", {std::string("deploy@web1"), std::int64_t{2}})},
    };
    for (const auto& c : cases) {
        const auto ssh = TerminalLaunchConfiguration::ssh(c.profile);
        EXPECT_EQ(ssh.sshDisplayName(), c.displayName);
        EXPECT_EQ(ssh.sshSubtitle(), c.subtitle);
        EXPECT_EQ(ssh.startDirectory(), std::nullopt);
        EXPECT_EQ(ssh.localProfile(), std::nullopt);
    }
    // The row above compares with a text built by the same format call, so it would still match if
    // the template left its arguments out. These checks make sure the address and the count really
    // appear.
    const auto jumped = TerminalLaunchConfiguration::ssh(spaced).sshSubtitle();
    EXPECT_NE(jumped->find("deploy@web1"), std::string::npos);
    EXPECT_NE(jumped->find('2'), std::string::npos);
}

TEST(LaunchConfiguration, environmentAndSafetyReadTheNormalizedProfile)
{
    auto p = profile("u", "h");
    p.environment = TerminalEnvironmentKind::production;
    p.safetyPolicy = SSHSafetyConfirmationPolicy::disableConfirmations;
    const auto ssh = TerminalLaunchConfiguration::ssh(p);
    EXPECT_EQ(ssh.environmentKind(), TerminalEnvironmentKind::production);
    EXPECT_EQ(ssh.safetyPolicy(), SSHSafetyConfirmationPolicy::disableConfirmations);
}

TEST(LaunchConfiguration, equalityComparesCaseAndEveryAssociatedValue)
{
    auto prof = TerminalProfile::builtInDefault();
    const auto p = profile("u", "h");
    EXPECT_EQ(TerminalLaunchConfiguration::localShell("/tmp"), TerminalLaunchConfiguration::localShell("/tmp"));
    EXPECT_EQ(TerminalLaunchConfiguration::localShell(), TerminalLaunchConfiguration::localShell());
    EXPECT_NE(TerminalLaunchConfiguration::localShell("/tmp"), TerminalLaunchConfiguration::localShell("/var"));
    EXPECT_NE(TerminalLaunchConfiguration::localShell("/tmp"), TerminalLaunchConfiguration::localShell());
    EXPECT_NE(TerminalLaunchConfiguration::localShell("/tmp", prof), TerminalLaunchConfiguration::localShell("/tmp"));
    EXPECT_EQ(TerminalLaunchConfiguration::localShell("/tmp", prof),
              TerminalLaunchConfiguration::localShell("/tmp", prof));
    EXPECT_EQ(TerminalLaunchConfiguration::ssh(p), TerminalLaunchConfiguration::ssh(p));
    // Only the port differs here, so equality has to look into the profile and not just at the
    // user and host that make up the visible texts.
    auto other = p;
    other.port = 2222;
    EXPECT_NE(TerminalLaunchConfiguration::ssh(p), TerminalLaunchConfiguration::ssh(other));
    EXPECT_NE(TerminalLaunchConfiguration::ssh(p), TerminalLaunchConfiguration::localShell());
}
