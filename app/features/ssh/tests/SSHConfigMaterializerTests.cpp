/*
 * Covers the path from a connection profile to a running ssh client. Generated configuration text
 * is compared whole with golden files, then a launch is made and its arguments, written file and
 * folder modes are examined. Further tests check which control socket folder is refused, and that
 * no configuration file is left behind when it is. The last one pins down the helpers that split
 * option lines, format endpoints and quote shell words. Launching writes to disk, so those tests
 * work on the home and runtime folders of the fixture.
 */
#include "app/features/ssh/SSHConfigMaterializer.h"
#include "app/features/ssh/tests/SSHTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;
namespace M = corvane::SSHConfigMaterializer;

namespace {

// Golden files hold the mark @HOME@ because the test home differs from run to run. The search
// restarts at the beginning after each replacement, so the loop ends only as long as the home path
// does not contain the mark itself.
std::string golden(const std::string& name, const std::string& home)
{
    auto text = corvane::testing::SSHTestHome::readFile(std::string(CORVANE_SOURCE_DIR)
                                                        + "/app/features/ssh/tests/golden/" + name);
    for (std::size_t at; (at = text.find("@HOME@")) != std::string::npos;)
        text.replace(at, 6, home);
    return text;
}

// Uses lstat, so a link reports its own mode rather than that of its target. The mask drops the
// file type and keeps the permission, set-id and sticky bits. After a failed lstat the zeroed
// struct gives 0, which matches none of the expected modes.
mode_t modeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

} // namespace

class SSHConfigMaterializerTest : public corvane::testing::SSHTestHome {};

TEST_F(SSHConfigMaterializerTest, generatedConfigurationsMatchTheirGoldenFiles)
{
    SSHConnectionProfile plain;
    // The id becomes part of the Host alias, so it has to be fixed for the text to match a stored
    // file.
    plain.id = *Uuid::parse("11111111-2222-4333-8444-555555555555");
    plain.host = " db.example.com ";
    plain.user = "deploy";

    SSHConnectionProfile route;
    route.id = *Uuid::parse("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
    route.host = "10.0.0.5";
    route.port = 2200;
    // The second path contains a double quote and a backslash, the characters that matter inside a
    // quoted value.
    route.identityFiles = {"~/.ssh/id_b", "/keys/we\"ird\\key"};
    // These hops get random ids while the expected text is fixed, so the output must not depend on
    // a hop's id. The second host already carries brackets and the third is blank.
    route.jumpHosts = {
        SSHJumpHost{Uuid::random(), "bastion", "bastion.example.com", "ops", 22, {"~/.ssh/id_jump"}},
        SSHJumpHost{Uuid::random(), "", "[2001:db8::1]", "", 2222, {}},
        SSHJumpHost{Uuid::random(), "gone", "  ", "", 22, {}},
    };
    // Covers the three kinds of forward, a bind address with and without brackets, and a last
    // entry whose destination is blank.
    route.portForwards = {
        SSHPortForward{Uuid::random(), SSHPortForwardKind::local, "::1", 8080, "db", 5432},
        SSHPortForward{Uuid::random(), SSHPortForwardKind::remote, "", 9000, "localhost", 3000},
        SSHPortForward{Uuid::random(), SSHPortForwardKind::dynamic, "[::1]", 1080, "", 0},
        SSHPortForward{Uuid::random(), SSHPortForwardKind::local, "", 1, " ", 2},
    };
    route.keepAliveEnabled = false;
    // Several of these overlap settings the profile also has as fields, in mixed case, with "="
    // and with a comment line between them.
    route.extraOptions = {"ServerAliveInterval 15",
                          "ControlMaster no",
                          "controlpersist=5m",
                          "# note",
                          "Port 2201",
                          "ControlPath \"~/data/Corvane/SSH/cm-%C\""};

    SSHConnectionProfile options;
    options.id = *Uuid::parse("0f0f0f0f-0000-4000-8000-000000000001");
    options.host = "app.internal";
    options.user = "me";
    options.keepAliveIntervalSeconds = 60;
    options.connectionReusePersistMinutes = 5000;
    options.jumpHosts = {SSHJumpHost{Uuid::random(), "", "jump.internal", "", 22, {}}};
    options.portForwards = {
        SSHPortForward{Uuid::random(), SSHPortForwardKind::local, "127.0.0.1", 5432, "db.internal", 5432}};
    options.extraOptions = {"ControlPath none", "ServerAliveCountMax 2", "exitonforwardfailure no"};

    const std::string homePath = home.root().string();
    // The whole text is compared, so even a changed blank fails. An intended change of the output
    // needs the golden files updated along with it.
    EXPECT_EQ(M::copyableConfigText(plain), golden("plain.conf", homePath));
    EXPECT_EQ(M::copyableConfigText(route), golden("route.conf", homePath));
    EXPECT_EQ(M::copyableConfigText(options), golden("options.conf", homePath));

    // Without keep-alive or reuse and no forwards the target block holds only where to go.
    plain.keepAliveEnabled = false;
    plain.connectionReuseEnabled = false;
    plain.user = "";
    const auto bare = M::copyableConfigText(plain);
    // The blanks around the host are trimmed, an empty user writes no User line, and the port is
    // written even when it is the default.
    EXPECT_EQ(bare, std::string(M::header)
                        + "\n\nHost corvane-11111111-2222-4333-8444-555555555555-target\n"
                          "  HostName db.example.com\n  Port 22\n");
}

TEST_F(SSHConfigMaterializerTest, launchWritesAPrivateFileAndReturnsTheClientCommand)
{
    SSHConnectionProfile p;
    p.host = "web1";
    // Blank entries are dropped and the others trimmed, which leaves "cd /srv" and "ls".
    p.startupCommands = {" cd /srv ", "", "ls"};
    const auto d = M::launchDescriptor(p);
    EXPECT_EQ(d.executable, "/usr/bin/ssh");
    const auto alias = M::hostAliases(p.normalized()).target;
    // ssh runs LocalCommand on this machine once the connection is up, but only if
    // PermitLocalCommand allows it, so the two options go together. The printf emits an escape
    // sequence that marks the connection as made. -tt forces a terminal on the remote side.
    EXPECT_EQ(d.args, (std::vector<std::string>{"-tt", "-o", "PermitLocalCommand=yes", "-o",
                                                "LocalCommand=printf '\\033]777;Corvane;ssh=connected\\007'", "-F",
                                                p.configURL(), alias}));
    // A local command of the profile's own stays: the client then prints no marker.
    auto own = p;
    // Options on the command line take precedence over the file given with -F, so adding the
    // marker would silently replace the profile's own command.
    own.extraOptions = {"LocalCommand notify-send up"};
    EXPECT_FALSE(M::reportsConnection(own));
    EXPECT_EQ(M::launchDescriptor(own).args, (std::vector<std::string>{"-tt", "-F", own.configURL(), alias}));
    EXPECT_EQ(d.configURL, p.configURL());
    EXPECT_EQ(d.startupCommands, (std::vector<std::string>{"cd /srv", "ls"}));
    EXPECT_EQ(home.root() / "data/Corvane/SSH", std::filesystem::path(M::configDirectory()));

    const auto sockets = (runtimeDir / "cvssh").string();
    const auto text = readFile(d.configURL);
    // The path is quoted, and the socket name is derived from the normalized profile, as the alias
    // is.
    EXPECT_NE(text.find("  ControlPath \"" + sockets + "/" + M::controlSocketName(p.normalized()) + "\"\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(modeOf(M::configDirectory()), 0700u);
    EXPECT_EQ(modeOf(d.configURL), 0600u);
    EXPECT_EQ(modeOf(sockets), 0700u);

    // A folder made by an older build with open modes is closed again.
    ASSERT_EQ(::chmod(M::configDirectory().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(sockets.c_str(), 0777), 0);
    (void)M::launchDescriptor(p);
    EXPECT_EQ(modeOf(M::configDirectory()), 0700u);
    EXPECT_EQ(modeOf(sockets), 0700u);

    // The text form leaves out the marker options, although launching this same profile adds them.
    EXPECT_EQ(M::commandText(p), "/usr/bin/ssh -tt -F " + p.configURL() + " " + alias);
    EXPECT_TRUE(M::deleteConfigFile(p));
    EXPECT_FALSE(std::filesystem::exists(p.configURL()));
    EXPECT_TRUE(M::deleteConfigFile(p)) << "already gone is no error";
}

TEST_F(SSHConfigMaterializerTest, theControlSocketFolderMustBeARealFolderOfThisUser)
{
    SSHConnectionProfile p;
    p.host = "web1";
    const auto sockets = runtimeDir / "cvssh";

    // A link planted where the folder belongs is refused, and nothing is written.
    std::filesystem::create_directories(home.root() / "elsewhere");
    // The link leads to an existing folder of the same user, so a check that follows links would
    // accept it.
    std::filesystem::create_directory_symlink(home.root() / "elsewhere", sockets);
    EXPECT_THROW((void)M::launchDescriptor(p), std::exception);
    // The folder has to be checked before the configuration is written; in the other order a
    // refused launch would leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(p.configURL()));
    // Removes the link and not its target, which frees the path for a real folder.
    std::filesystem::remove(sockets);

    std::filesystem::create_directories(sockets);
    // Giving a folder to another user takes root rights, so this part is passed over in an
    // ordinary run.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(sockets.c_str(), 65534, 65534), 0);
        // Caught by hand because domain, code and message are compared too, not just the exception
        // type.
        try {
            (void)M::launchDescriptor(p);
            ADD_FAILURE() << "a folder of another user was accepted";
        } catch (const SSHConfigError& e) {
            EXPECT_EQ(e.domain(), "Corvane.SSHControlPath");
            EXPECT_EQ(e.code(), 1);
            EXPECT_EQ(std::string(e.what()),
                      "SSH control socket directory is not owned by the current user: " + sockets.string());
        }
        EXPECT_FALSE(std::filesystem::exists(p.configURL()));
    }

    // Without a runtime folder the sockets go to /tmp/cvssh-<uid>.
    ::unsetenv("XDG_RUNTIME_DIR");
    // The user id in the name keeps users of the shared /tmp apart. The variable stays unset for
    // the process until it is set again, so checks that rely on runtimeDir belong before this
    // point.
    EXPECT_EQ(M::controlSocketDirectory(), "/tmp/cvssh-" + std::to_string(::getuid()));
}

TEST_F(SSHConfigMaterializerTest, optionLinesEndpointsAndShellWords)
{
    using V = std::vector<std::string>;
    // One split is allowed, so the rest keeps its leading blank.
    EXPECT_EQ(M::splitAtBlanks("a  b", 1, true), (V{"a", " b"}));
    EXPECT_EQ(M::splitAtBlanks("a  b", 1, false), (V{"a", " b"}));
    EXPECT_EQ(M::splitAtBlanks("a b c", 5, true), (V{"a", "b", "c"}));
    // The last argument decides whether empty pieces are omitted: for empty text that means no
    // piece at all or one empty piece.
    EXPECT_EQ(M::splitAtBlanks("", 1, true), V{});
    EXPECT_EQ(M::splitAtBlanks("", 1, false), V{""});
    EXPECT_EQ(M::splitAtBlanks("a b", 0, true), V{"a b"});
    EXPECT_EQ(M::splitAtBlanksOrEquals("Port=22", 1, true), (V{"Port", "22"}));

    // The key keeps its spelling, so callers that compare keys have to ignore case themselves. A
    // comment or blank line has an empty key.
    EXPECT_EQ(M::optionKey("  controlpersist=5m"), "controlpersist");
    EXPECT_EQ(M::optionKey("# ControlPath x"), "");
    EXPECT_EQ(M::optionKey("   "), "");
    // The equals sign and the blanks around it are removed, while quotes stay until
    // unquotedOptionValue takes them off.
    EXPECT_EQ(M::optionValue("ControlPath = \"/x y\" "), "\"/x y\"");
    EXPECT_EQ(M::optionValue("ControlPath"), "");
    EXPECT_EQ(M::unquotedOptionValue("'/x y'"), "/x y");
    // Quotes are removed only as a matching pair. A single quote character is both first and last,
    // so the length has to be checked as well.
    EXPECT_EQ(M::unquotedOptionValue("\"/x'"), "\"/x'");
    EXPECT_EQ(M::unquotedOptionValue("\""), "\"");

    EXPECT_EQ(M::endpointText("::1", 8080), "[::1]:8080");
    // Brackets already present are not doubled.
    EXPECT_EQ(M::endpointText("[::1]", 8080), "[::1]:8080");
    EXPECT_EQ(M::endpointText(" db ", 5432), "db:5432");

    // An empty argument needs quotes to survive as a word. An inner single quote closes the
    // quoting, adds an escaped quote and opens it again. A tilde is special to the shell at the
    // start of a word, so a~b stays bare.
    EXPECT_EQ(M::shellCommandLine({"", "corvane-ab-target", "/a b/c.conf", "it's", "~/x", "a~b"}),
              "'' corvane-ab-target '/a b/c.conf' 'it'\\''s' '~/x' a~b");
    EXPECT_TRUE(M::needsShellQuoting("$(reboot)"));
    EXPECT_FALSE(M::needsShellQuoting("user@host:22"));
}
