/*
 * Checks the importer from whole files down to its string helpers. The first two tests write a
 * configuration tree below the test home, import it through its path and inspect the profiles that
 * come back, so includes, block matching, token expansion and value limits are exercised together.
 * Device files, pipes, oversized files and include chains then separate what is skipped from what
 * raises OpenSSHConfigReadError. The last test calls the parsing helpers directly, mostly with
 * tables of inputs and expected results.
 */
#include "app/features/ssh/OpenSSHConfigImporter.h"
#include "app/features/ssh/tests/SSHTestSupport.h"

#include <sys/stat.h>

using namespace corvane;
namespace I = corvane::OpenSSHConfigImporter;

namespace {

// Returns the first profile of that name, so a second block with the same alias has to be reached
// by index. Throwing on a missing name fails the test at once instead of dereferencing end(). The
// reference points into the vector, which must outlive it.
const SSHConnectionProfile& named(const std::vector<SSHConnectionProfile>& profiles, std::string_view name)
{
    const auto it = std::find_if(profiles.begin(), profiles.end(), [&](const auto& p) { return p.name == name; });
    if (it == profiles.end())
        throw std::runtime_error("no profile " + std::string(name));
    return *it;
}

} // namespace

class OpenSSHConfigImporterTest : public corvane::testing::SSHTestHome {
protected:
    std::filesystem::path ssh() const { return home.root() / ".ssh"; }
};

TEST_F(OpenSSHConfigImporterTest, aRealShapedConfigurationWithIncludes)
{
    writeFile(ssh() / "config", R"(# global options are not imported
User nobody
Include conf.d/*
Include ~/.ssh/self_including

Host *
  User admin
  ServerAliveInterval 3
  IdentityFile ~/.ssh/id_%r_shared

Host * !bastion
  ProxyJump ops@bastion.corp:2222,[2001:db8::1]:22

Host web db
  HostName 10.0.0.5
  User me
  IdentityFile "~/.ssh/my key"
  IdentityFile ~/.ssh/id_%r
  Port 2222 # office
  LocalForward 8080 localhost:80
  LocalForward [::1]:8081 [fe80::1]:80
  RemoteForward 9000
  DynamicForward 1080
  StrictHostKeyChecking=no
  ControlPath ~/.ssh/cm-%C
  ControlPersist 90s

Host bastion
  HostName %h.example.net
  ProxyJump none
  ControlMaster no

Host web *.corp
  ServerAliveCountMax 0

Match host *.internal
  User matched
Host last
  Port=abc
  ControlPersist 4h
)");
    // Written before file2 although it is expected after it: the import order has to come from
    // comparing names, not from creation order.
    writeFile(ssh() / "conf.d/file10", "Host ten\n");
    writeFile(ssh() / "conf.d/file2", "Host two\n  Include nested/extra\n");
    // Has no Host line of its own, so the port belongs to the block that was open at the Include,
    // which is "two".
    writeFile(ssh() / "conf.d/nested/extra", "  Port 2202\n");
    writeFile(ssh() / "conf.d/.hidden", "Host hidden\n");
    std::filesystem::create_directories(ssh() / "conf.d/folder");
    // Includes itself before declaring its host. The cycle has to be cut while the rest of the
    // file is still read, giving "selfie" exactly once.
    writeFile(ssh() / "self_including", "Include ~/.ssh/self_including\nHost selfie\n");

    const auto profiles = I::importProfiles((ssh() / "config").string());
    std::vector<std::string> order;
    for (const auto& p : profiles)
        order.push_back(p.name);
    // Included hosts come first because the Include lines stand first. Blocks made up of patterns,
    // such as "Host *", yield no profile but still lend their values, and "Host web *.corp" yields
    // a second, separate "web".
    EXPECT_EQ(order,
              (std::vector<std::string>{"hidden", "two", "ten", "selfie", "web", "db", "bastion", "web", "last"}));

    const auto& web = named(profiles, "web");
    EXPECT_EQ(web.host, "10.0.0.5");
    // The "Host *" block with User admin stands earlier in the file, yet the block that names the
    // host wins. Bastion sets no user and so falls back to admin.
    EXPECT_EQ(web.user, "me");
    EXPECT_EQ(web.port, 2222);
    // The keys of both matching blocks are merged, with %r replaced by the final user "me". The
    // expected list is in alphabetical order, not file order.
    EXPECT_EQ(web.identityFiles, (std::vector<std::string>{"~/.ssh/id_me", "~/.ssh/id_me_shared", "~/.ssh/my key"}));
    ASSERT_EQ(web.jumpHosts.size(), 2u);
    EXPECT_EQ(web.jumpHosts[0].user, "ops");
    EXPECT_EQ(web.jumpHosts[0].host, "bastion.corp");
    EXPECT_EQ(web.jumpHosts[0].port, 2222);
    EXPECT_EQ(web.jumpHosts[1].host, "2001:db8::1");
    // Four forwards are configured but three arrive: "RemoteForward 9000" has no destination and
    // is left out.
    ASSERT_EQ(web.portForwards.size(), 3u);
    EXPECT_EQ(web.portForwards[0].bindHost, "");
    EXPECT_EQ(web.portForwards[0].bindPort, 8080);
    EXPECT_EQ(web.portForwards[0].destinationHost, "localhost");
    EXPECT_EQ(web.portForwards[1].bindHost, "::1");
    EXPECT_EQ(web.portForwards[1].destinationHost, "fe80::1");
    EXPECT_EQ(web.portForwards[2].kind, SSHPortForwardKind::dynamic);
    // Options without a profile field are carried over as text, with "=" rewritten to a blank and
    // %C left for the client to expand.
    EXPECT_EQ(web.extraOptions, (std::vector<std::string>{"StrictHostKeyChecking no", "ControlPath ~/.ssh/cm-%C"}));
    EXPECT_TRUE(web.keepAliveEnabled);
    // The configured 3 seconds are raised to 5, and below, 90s of persistence is rounded up to 2
    // whole minutes.
    EXPECT_EQ(web.keepAliveIntervalSeconds, 5);
    EXPECT_EQ(web.connectionReusePersistMinutes, 2);
    EXPECT_EQ(named(profiles, "db").host, "10.0.0.5");
    // An index is needed since named() would return the first "web". The configured count of 0 is
    // raised to 1.
    EXPECT_EQ(profiles[7].keepAliveCountMax, 1) << "the second web block";

    const auto& bastion = named(profiles, "bastion");
    EXPECT_EQ(bastion.host, "bastion.example.net");
    EXPECT_EQ(bastion.user, "admin");
    // Bastion is kept out of the jump block by "!bastion" and also says "ProxyJump none".
    EXPECT_TRUE(bastion.jumpHosts.empty());
    EXPECT_FALSE(bastion.connectionReuseEnabled);
    EXPECT_EQ(named(profiles, "two").port, 2202) << "a relative include resolves against its own file";
    EXPECT_EQ(named(profiles, "last").port, 22);
    EXPECT_EQ(named(profiles, "last").user, "admin") << "the Match block's User is dropped";
    EXPECT_EQ(named(profiles, "last").connectionReusePersistMinutes, 240);
}

// An Include that names a device, a pipe or an endless chain must not hang or exhaust the app.
TEST_F(OpenSSHConfigImporterTest, includesReadOnlyBoundedRegularFiles)
{
    writeFile(ssh() / "config", "Include /dev/zero /dev/null\nInclude fifo\nHost ok\n");
    // Opening a pipe for reading blocks until a writer appears, and none ever does here, so the
    // importer has to recognise the file type instead of simply opening it.
    ASSERT_EQ(::mkfifo((ssh() / "fifo").c_str(), 0600), 0);
    const auto profiles = I::importProfiles((ssh() / "config").string());
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].name, "ok");

    // The same device that is skipped as an include is an error when it is the file asked for.
    EXPECT_THROW((void)I::importProfiles("/dev/zero"), OpenSSHConfigReadError);
    EXPECT_THROW((void)I::importProfiles((ssh() / "missing").string()), OpenSSHConfigReadError);
    // A lone 0xE9 byte followed by a line break is not valid UTF-8.
    writeFile(ssh() / "latin1", "Host caf\xe9\n");
    EXPECT_THROW((void)I::importProfiles((ssh() / "latin1").string()), OpenSSHConfigReadError);
    // One byte over the limit, and all of it comment characters, so nothing but the size can cause
    // the error.
    writeFile(ssh() / "big", std::string(I::maxFileBytes + 1, '#'));
    writeFile(ssh() / "includes-big", "Include big\n");
    EXPECT_THROW((void)I::importProfiles((ssh() / "includes-big").string()), OpenSSHConfigReadError);

    // A chain deeper than the limit fails with an error instead of recursing on.
    for (std::size_t i = 0; i <= I::maxIncludeDepth + 1; ++i)
        writeFile(ssh() / ("chain" + std::to_string(i)), "Include chain" + std::to_string(i + 1) + "\n");
    EXPECT_THROW((void)I::importProfiles((ssh() / "chain0").string()), OpenSSHConfigReadError);
    // Fan-out: every file included many times over is capped too.
    writeFile(ssh() / "fan/leaf", "Host leaf\n");
    // Nesting stays two levels deep and no file includes itself, so neither the depth limit nor
    // the cycle check applies. The total does the harm: 40 includes of fan1 with 40 includes each
    // make 1,600 reads of the leaf.
    std::string wide;
    for (int i = 0; i < 40; ++i)
        wide += "Include fan/*\n";
    writeFile(ssh() / "fan1", wide);
    std::string wider;
    for (int i = 0; i < 40; ++i)
        wider += "Include fan1\n";
    writeFile(ssh() / "fan2", wider);
    EXPECT_THROW((void)I::importProfiles((ssh() / "fan2").string()), OpenSSHConfigReadError);
}

TEST_F(OpenSSHConfigImporterTest, linesPatternsAndValues)
{
    // All spellings must give the same originalOption, which is rebuilt from key and arguments
    // rather than copied from the line.
    for (const char* line : {"Port 2222", "Port=2222", "Port = 2222", "Port =2222", "  Port\t2222 # note"}) {
        const auto parsed = I::parseLine(line);
        ASSERT_TRUE(parsed) << line;
        EXPECT_EQ(parsed->key, "Port") << line;
        EXPECT_EQ(parsed->args, std::vector<std::string>{"2222"}) << line;
        EXPECT_EQ(parsed->originalOption, "Port 2222") << line;
    }
    // A quoted part joins the text that touches it, a backslash keeps the blank after it, and the
    // empty pair of quotes adds no argument.
    EXPECT_EQ(I::parseLine("IdentityFile \"~/a b\"x\\ y ''")->args, std::vector<std::string>{"~/a bx y"});
    EXPECT_FALSE(I::parseLine("   # only a comment"));
    EXPECT_FALSE(I::parseLine("=value"));

    EXPECT_TRUE(I::hostPatternMatches("*.Corp", "db.corp"));
    EXPECT_TRUE(I::hostPatternMatches("w?b", "web"));
    EXPECT_FALSE(I::hostPatternMatches("web", "web1"));
    EXPECT_FALSE(I::hostPatternMatches("", "web"));
    // Names are trimmed, patterns and negations dropped, and the repeated "web" is kept once at
    // its first place.
    EXPECT_EQ(I::concreteAliases({" web ", "*.corp", "!x", "web", "db"}), (std::vector<std::string>{"web", "db"}));
    EXPECT_TRUE(I::fileNameMatches("file*", "file10"));
    // File names are matched with case, unlike the host patterns above.
    EXPECT_FALSE(I::fileNameMatches("File*", "file10"));
    // Digits compare as numbers, 2 before 10; plain text order would put file10 first.
    EXPECT_TRUE(I::naturalLess("file2", "file10"));

    // The alias is trimmed, %% becomes a single percent sign, and the unknown %x and the trailing
    // % stay as written.
    EXPECT_EQ(I::expandTokens("%h-%n-%r-%%-%x-%", " web ", "h", "u"), "h-web-u-%-%x-%");
    EXPECT_EQ(I::expandTokens("~/%d", "a", "h", "u"), "~/" + home.root().string());

    struct Persist {
        const char* value;
        // Empty when the value gives no length of time, as for "yes", "0" and "abc". Bare numbers
        // are seconds, rounded up: "30" gives 1 and "600" gives 10.
        std::optional<std::int64_t> minutes;
    } persist[] = {
        {"yes", std::nullopt}, {"4h", 240},           {"600", 10}, {"90s", 2}, {"30", 1}, {"48h", 2880}, {"5m", 5},
        {"0", std::nullopt},   {"abc", std::nullopt}, {"2min", 1}};
    for (const auto& c : persist)
        EXPECT_EQ(I::persistMinutes(c.value), c.minutes) << c.value;

    struct Jump {
        // Without brackets, several colons mean a bare IPv6 address, and a port that is not a
        // number stays part of the host. Malformed brackets give an empty host.
        const char* piece;
        const char* user;
        const char* host;
        std::int64_t port;
    } jumps[] = {{"ops@bastion:2222", "ops", "bastion", 2222},
                 {"[::1]:2200", "", "::1", 2200},
                 {"[::1]", "", "::1", 22},
                 {"fe80::1", "", "fe80::1", 22},
                 {"host:abc", "", "host:abc", 22},
                 {"[::1]x", "", "", 22},
                 {"[]:22", "", "", 22}};
    for (const auto& c : jumps) {
        const auto d = I::parseJumpDestination(c.piece);
        EXPECT_EQ(d.user, c.user) << c.piece;
        EXPECT_EQ(d.host, c.host) << c.piece;
        EXPECT_EQ(d.port, c.port) << c.piece;
    }
    EXPECT_TRUE(I::jumpHosts(std::string("NONE")).empty());
    // The empty piece and "[x]y" have no host and are dropped, which leaves a and b.
    EXPECT_EQ(I::jumpHosts(std::string("a,,[x]y,b:1")).size(), 2u);

    // The second argument tells whether the host may be left out, as on the listening side; a
    // socket path is refused even then.
    EXPECT_FALSE(I::parseForwardEndpoint("/tmp/socket", true));
    EXPECT_FALSE(I::parseForwardEndpoint("8080", false));
    EXPECT_EQ(I::parseForwardEndpoint(":8080", true)->port, 8080);
    EXPECT_FALSE(I::parseForwardEndpoint(":8080", false));
    // The last colon separates the port, so the earlier ones stay in the address.
    EXPECT_EQ(I::parseForwardEndpoint("fe80::1:80", false)->host, "fe80::1");
}
