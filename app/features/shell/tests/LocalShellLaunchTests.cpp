#include "app/features/shell/LocalShellLaunch.h"
#include "app/features/shell/TerminalGraphicsPolicy.h"
#include "app/features/shell/TerminalShellIntegrationFiles.h"
#include "app/features/shell/tests/ShellTestHome.h"
#include "common/Log.h"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

using namespace corvane;
using namespace corvane::testing;
namespace launch = corvane::LocalShellLaunch;
namespace files = corvane::TerminalShellIntegrationFiles;

namespace {

TerminalProfile profileWith(ProfileShellKind kind, std::string custom = "")
{
    TerminalProfile p;
    p.id = Uuid::random();
    p.shell = kind;
    p.customShellPath = std::move(custom);
    return p;
}

std::map<std::string, std::string> environmentOf(const LocalShellLaunchDescriptor& d)
{
    return launch::environmentDictionary(d.environment);
}

class LocalShellLaunchTest : public ShellTestHome {
protected:
    launch::Environment inherited{{"PATH", "/usr/bin:/bin"},         {"HOME", home},
                                  {"XDG_DATA_HOME", home + "/data"}, {"TERM", "screen"},
                                  {"CORVANE_AGENT_CONTEXT", "x"},    {"BREVIK_AGENT_CONTEXT", "y"}};
};

} // namespace

TEST_F(LocalShellLaunchTest, eachShellKindGetsItsArgumentsAndArgumentZero)
{
    std::filesystem::create_symlink("/bin/bash", home + "/bash5");
    const std::string bashFile = integrationFolder() + "/bash/corvane.bashrc";
    const std::string fishFile = integrationFolder() + "/fish/corvane.fish";
    const struct {
        TerminalProfile profile;
        std::string executable;
        std::vector<std::string> args;
        std::string execName;
    } cases[] = {
        {profileWith(ProfileShellKind::bash), "/bin/bash", {"--rcfile", bashFile, "-i"}, "bash"},
        {profileWith(ProfileShellKind::zsh), "/bin/zsh", {}, "-zsh"},
        {profileWith(ProfileShellKind::fish), "/usr/bin/fish", {"-C", "source '" + fishFile + "'"}, "-fish"},
        {profileWith(ProfileShellKind::custom, " /usr/bin/bash\n"),
         "/usr/bin/bash",
         {"--rcfile", bashFile, "-i"},
         "bash"},
        {profileWith(ProfileShellKind::custom, home + "/bash5"), home + "/bash5", {}, "-bash5"},
        {profileWith(ProfileShellKind::custom, "/nonexistent/shell"), launch::loginShellPath(), {}, ""},
    };
    for (const auto& c : cases) {
        const auto d = launch::localShellDescriptor(c.profile, inherited);
        EXPECT_EQ(d.executable, c.executable);
        EXPECT_EQ(d.shellName, std::filesystem::path(c.executable).filename().string());
        if (!c.execName.empty()) {
            EXPECT_EQ(d.args, c.args) << c.executable;
            EXPECT_EQ(d.execName, c.execName);
        }
        EXPECT_EQ(environmentOf(d).at("SHELL"), c.executable);
        EXPECT_TRUE(std::is_sorted(d.environment.begin(), d.environment.end()));
    }
    // No profile: the login shell of the user database.
    EXPECT_EQ(launch::localShellDescriptor(std::nullopt, inherited).executable, launch::loginShellPath());
}

TEST_F(LocalShellLaunchTest, environmentRules)
{
    auto base = inherited;
    base["LANG"] = "de_DE.UTF-8";
    base["POWERLEVEL9K_INSTANT_PROMPT"] = "quiet";
    const auto env = environmentOf(launch::localShellDescriptor(profileWith(ProfileShellKind::bash), base));
    const std::pair<std::string, std::string> expected[] = {
        {"TERM", "xterm-256color"},
        {"LANG", "de_DE.UTF-8"},
        {"POWERLEVEL9K_INSTANT_PROMPT", "quiet"},
        {"CORVANE_TERMINAL", "1"},
        {"COLORTERM", "truecolor"},
        {"LC_TERMINAL", "Corvane"},
        {"TERM_PROGRAM", "Corvane"},
        {"CORVANE_GRAPHICS_PROTOCOLS", "kitty,iterm2,sixel"},
        {"CORVANE_ORIGINAL_XDG_CACHE_HOME", ""},
        {"XDG_CACHE_HOME", home + "/cache/Corvane/ShellCache"},
        {"CORVANE_SHELL_INTEGRATION", "bash"},
        {"CORVANE_REAL_HOME", home},
        {"PATH", "/usr/bin:/bin"},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(env.count(name) ? env.at(name) : "<absent>", value) << name;
    EXPECT_EQ(env.count("CORVANE_AGENT_CONTEXT") + env.count("BREVIK_AGENT_CONTEXT")
                  + env.count("CORVANE_PROFILE_PROMPT_STYLE"),
              0U);

    // Without LANG and P10K: the defaults; an inherited cache folder is remembered.
    auto plain = inherited;
    plain["XDG_CACHE_HOME"] = "/somewhere/cache";
    const auto env2 = environmentOf(launch::localShellDescriptor(std::nullopt, plain));
    EXPECT_EQ(env2.at("LANG"), "en_US.UTF-8");
    EXPECT_EQ(env2.at("POWERLEVEL9K_INSTANT_PROMPT"), "off");
    EXPECT_EQ(env2.at("CORVANE_ORIGINAL_XDG_CACHE_HOME"), "/somewhere/cache");
}

TEST_F(LocalShellLaunchTest, profileVariablesAndPromptStyle)
{
    auto p = profileWith(ProfileShellKind::zsh);
    p.environment = {{"TERM", "vt100"}, {"ZDOTDIR", "/mine"}, {"  SPACED ", "v"}};
    p.promptStyle = PromptStyle::custom;
    auto env = environmentOf(launch::localShellDescriptor(p, inherited));
    EXPECT_EQ(env.at("TERM"), "vt100");
    EXPECT_EQ(env.at("ZDOTDIR"), "/mine") << "the profile wins, even over the integration folder";
    EXPECT_EQ(env.at("SPACED"), "v");
    EXPECT_EQ(env.at("CORVANE_PROFILE_PROMPT_STYLE"), "custom");
    EXPECT_EQ(env.count("CORVANE_PROFILE_CUSTOM_PROMPT"), 0U);

    p.environment.clear();
    p.customPrompt = "\\u ❯ ";
    env = environmentOf(launch::localShellDescriptor(p, inherited));
    EXPECT_EQ(env.at("CORVANE_PROFILE_CUSTOM_PROMPT"), "\\u ❯") << "as the normalized profile has it";
    EXPECT_EQ(env.at("ZDOTDIR"), integrationFolder() + "/zsh");
    EXPECT_EQ(env.at("CORVANE_REAL_ZDOTDIR"), home);
    EXPECT_EQ(env.at("CORVANE_SHELL_INTEGRATION"), "zsh");

    // The user's own ZDOTDIR is kept for the wrappers; an empty one counts as absent.
    auto withZdotdir = inherited;
    withZdotdir["ZDOTDIR"] = home + "/zdot";
    EXPECT_EQ(environmentOf(launch::localShellDescriptor(profileWith(ProfileShellKind::zsh), withZdotdir))
                  .at("CORVANE_REAL_ZDOTDIR"),
              home + "/zdot");
    withZdotdir["ZDOTDIR"] = "";
    EXPECT_EQ(environmentOf(launch::localShellDescriptor(profileWith(ProfileShellKind::zsh), withZdotdir))
                  .at("CORVANE_REAL_ZDOTDIR"),
              home);

    p.promptStyle = PromptStyle::system;
    env = environmentOf(launch::localShellDescriptor(p, inherited));
    EXPECT_EQ(env.count("CORVANE_PROFILE_PROMPT_STYLE") + env.count("CORVANE_PROFILE_CUSTOM_PROMPT"), 0U);
}

TEST(LocalShellLaunch, environmentListsAndDictionaries)
{
    const auto dict = launch::environmentDictionary({"A=1=2", "B", "A=3", "CORVANE_AGENT_CONTEXT=z", "C="});
    EXPECT_EQ(dict, (launch::Environment{{"A", "3"}, {"C", ""}}));
    EXPECT_EQ(launch::environmentArray({{"b", "2"}, {"B", "1"}, {"a", "x=y"}}),
              (std::vector<std::string>{"B=1", "a=x=y", "b=2"}));
    EXPECT_EQ(launch::fishQuoted("/a b/it's\\x"), "'/a b/it\\'s\\\\x'");
    EXPECT_EQ(launch::firstExecutablePath({"", "/nonexistent", "/etc/passwd", "/bin/sh", "/bin/bash"}), "/bin/sh");
    EXPECT_EQ(launch::firstExecutablePath({"/tmp"}), std::nullopt);
}

TEST(TerminalGraphicsPolicy, limitsAndOptions)
{
    const std::pair<std::int64_t, std::int64_t> clamps[] = {{0, 32}, {100, 100}, {4096, 512}, {-5, 32}};
    for (const auto& [in, out] : clamps)
        EXPECT_EQ(TerminalGraphicsPolicy::clampImageCacheMegabytes(in), out) << in;
    EXPECT_EQ(TerminalGraphicsPolicy::terminalOptions(4096).kittyGraphics.storageLimitBytesPerScreen, 512U * 1048576U);
    EXPECT_TRUE(TerminalGraphicsPolicy::terminalOptions(64).enableSixelReported);
    EXPECT_EQ(TerminalGraphicsPolicy::environment("9.9").at("LC_TERMINAL_VERSION"), "9.9");
}

namespace {

struct LogCapture {
    LogCapture()
    {
        previous = setSystemLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { setSystemLogSink(previous); }
    std::vector<std::string> lines;
    SystemLogSink previous;
};

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST_F(LocalShellLaunchTest, startupFilesAreWrittenPrivatelyAndOnlyWhenChanged)
{
    launch::Environment env;
    const auto bash = files::writeBashIntegration(env);
    ASSERT_TRUE(bash);
    files::prepareZshIntegration("/usr/bin/zsh", env);
    ASSERT_TRUE(files::writeFishIntegration(env));
    for (const char* folder : {"", "/bash", "/zsh", "/fish"})
        EXPECT_EQ(modeOf(integrationFolder() + folder), 0700U) << folder;
    for (const char* file : {"/bash/corvane.bashrc", "/fish/corvane.fish", "/zsh/.zshenv", "/zsh/.zprofile",
                             "/zsh/.zlogin", "/zsh/.zshrc"})
        EXPECT_EQ(modeOf(integrationFolder() + file), 0600U) << file;

    // Unchanged: not written again (the inode stays); edited: restored.
    struct stat before {};
    ::stat(bash->c_str(), &before);
    ASSERT_TRUE(files::writeBashIntegration(env));
    struct stat after {};
    ::stat(bash->c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    {
        std::ofstream(*bash) << "echo tampered\n";
    }
    ASSERT_TRUE(files::writeBashIntegration(env));
    std::ifstream in(*bash);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "# Generated by Corvane. Do not edit; user bash startup files are sourced below.");

    std::ifstream zshenv(integrationFolder() + "/zsh/.zshenv");
    std::getline(zshenv, first);
    EXPECT_EQ(first, "# Generated by Corvane. Do not edit; your original .zshenv is sourced below.");
}

// A folder that others may write to, or that is a link, is never used: the shell starts
// without integration and one line says why.
TEST_F(LocalShellLaunchTest, anUnsafeIntegrationFolderDisablesIntegration)
{
    const struct {
        const char* what;
        std::function<void(const std::string& folder)> spoil;
    } cases[] = {
        {"group-writable", [](const std::string& f) { ::chmod(f.c_str(), 0770); }},
        {"symlink",
         [this](const std::string& f) {
             std::filesystem::remove_all(f);
             std::filesystem::create_directories(home + "/elsewhere");
             std::filesystem::create_symlink(home + "/elsewhere", f);
         }},
        {"a file in the way",
         [](const std::string& f) {
             std::filesystem::remove_all(f);
             std::ofstream(f) << "x";
         }},
    };
    for (const auto& c : cases) {
        launch::Environment env;
        ASSERT_TRUE(files::writeBashIntegration(env));
        c.spoil(integrationFolder() + "/bash");
        LogCapture log;
        const auto d = launch::localShellDescriptor(profileWith(ProfileShellKind::bash), inherited);
        EXPECT_TRUE(d.args.empty()) << c.what;
        EXPECT_EQ(d.execName, "-bash") << c.what;
        EXPECT_EQ(environmentOf(d).count("CORVANE_SHELL_INTEGRATION"), 0U) << c.what;
        ASSERT_EQ(log.lines.size(), 1U) << c.what;
        EXPECT_TRUE(log.lines[0].starts_with("Corvane bash integration disabled: ")) << log.lines[0];
        std::filesystem::remove_all(integrationFolder() + "/bash");
    }
    // A zsh folder in the same state leaves ZDOTDIR alone.
    std::filesystem::create_directories(integrationFolder() + "/zsh");
    ::chmod((integrationFolder() + "/zsh").c_str(), 0777);
    LogCapture log;
    const auto env = environmentOf(launch::localShellDescriptor(profileWith(ProfileShellKind::zsh), inherited));
    EXPECT_EQ(env.count("ZDOTDIR") + env.count("CORVANE_REAL_ZDOTDIR"), 0U);
    ASSERT_EQ(log.lines.size(), 1U);
    EXPECT_TRUE(log.lines[0].starts_with("Corvane shell integration disabled: "));
}

TEST_F(LocalShellLaunchTest, shellCacheDropsStaleInstantPromptCaches)
{
    const std::string cache = home + "/cache/Corvane/ShellCache";
    std::filesystem::create_directories(cache + "/p10k-instant-prompt-dir");
    std::ofstream(cache + "/p10k-instant-prompt-root.zsh") << "x";
    std::ofstream(cache + "/keep.me") << "x";
    EXPECT_EQ(files::shellCacheDirectory(), cache);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(cache))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"keep.me"});
}
