// `cmake --install` of this build into a staging folder (DESTDIR): the programs, the desktop
// entry and the icons land where the desktop and the application look for them, and the
// installed application starts its installed daemon.

#include "tests/window/WindowTestSupport.h"

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvane::testing;
namespace fs = std::filesystem;

namespace {

// The exit status of a program run to its end with its output in `logFile`.
int runLogged(const std::vector<std::string>& argv, const fs::path& logFile)
{
    const pid_t pid = spawnProgram(argv, logFile.string());
    if (pid < 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One installation per test program, removed when the program ends.
class Stage {
public:
    static const Stage& get()
    {
        static Stage stage;
        return stage;
    }

    // An installed file by its path below the prefix.
    [[nodiscard]] fs::path operator/(const std::string& path) const
    {
        return destdir / fs::path(CORVANE_INSTALL_PREFIX).relative_path() / path;
    }

    fs::path destdir;
    int status = -1;
    std::string log;

private:
    Stage()
    {
        std::string pattern = (fs::temp_directory_path() / "corvane-stage-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        destdir = fs::path(pattern) / "root";
        const fs::path logFile = fs::path(pattern) / "install.log";
        status = runLogged(
            {"env", "DESTDIR=" + destdir.string(), CORVANE_CMAKE_COMMAND, "--install", CORVANE_BINARY_DIR}, logFile);
        log = readText(logFile);
    }
    ~Stage()
    {
        std::error_code ignored;
        if (!destdir.empty())
            fs::remove_all(destdir.parent_path(), ignored);
    }
};

const std::string bindir = CORVANE_INSTALL_BINDIR;
const std::string privatedir = CORVANE_INSTALL_PRIVATE_DIR;
const std::string datadir = CORVANE_INSTALL_DATADIR;

// The keys of the [Desktop Entry] group.
std::map<std::string, std::string> desktopEntry(const fs::path& file)
{
    std::map<std::string, std::string> keys;
    std::ifstream in(file);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (inGroup && equals != std::string::npos)
            keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

class Installation : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Stage::get().status, 0) << Stage::get().log; }
    static const Stage& stage() { return Stage::get(); }
};

} // namespace

TEST_F(Installation, putsTheProgramsInBinAndTheDaemonAndTunnelBuildsInThePrivateFolder)
{
    // The preview's web view module lies beside the daemon, where the program looks for it; a
    // library, so it needs no execute bits.
    const std::string module = privatedir + "/libcorvane-preview-web.so";
    for (const std::string& path : {bindir + "/corvane", privatedir + "/corvane-runtime",
                                    privatedir + "/SessionTunnelHelpers/corvane-tunnel-linux-amd64",
                                    privatedir + "/SessionTunnelHelpers/corvane-tunnel-linux-arm64", module}) {
        SCOPED_TRACE(path);
        const fs::path file = stage() / path;
        struct stat st {};
        ASSERT_EQ(::lstat(file.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "not a plain file";
        EXPECT_EQ(st.st_mode & 0644, 0644u);
        if (path != module) {
            EXPECT_EQ(st.st_mode & 0755, 0755u);
        }
        std::ifstream in(file, std::ios::binary);
        std::string magic(4, '\0');
        in.read(magic.data(), 4);
        EXPECT_EQ(magic, "\x7f"
                         "ELF");
    }
    // Nothing else lands in bin/: the daemon is no command of its own.
    std::vector<std::string> commands;
    for (const auto& entry : fs::directory_iterator(stage() / bindir))
        commands.push_back(entry.path().filename().string());
    EXPECT_EQ(commands, std::vector<std::string>{"corvane"});
    // The installed tunnel build runs here: without arguments it names its usage and exits 2.
    EXPECT_EQ(runProgram({(stage() / (privatedir + "/SessionTunnelHelpers/corvane-tunnel-linux-amd64")).string()}), 2);
}

TEST_F(Installation, desktopEntryStartsTheInstalledProgramAndPassesValidation)
{
    const fs::path entry = stage() / (datadir + "/applications/corvane.desktop");
    ASSERT_TRUE(fs::is_regular_file(entry));
    const auto keys = desktopEntry(entry);
    const std::map<std::string, std::string> expected = {
        {"Type", "Application"},
        {"Name", "Corvane"},
        {"Exec", std::string(CORVANE_INSTALL_PREFIX) + "/" + bindir + "/corvane"},
        {"Icon", "corvane"},
        {"Terminal", "false"},
        {"Categories", "System;TerminalEmulator;"},
        {"StartupWMClass", "Corvane"},
    };
    for (const auto& [key, value] : expected) {
        ASSERT_TRUE(keys.count(key)) << key;
        EXPECT_EQ(keys.at(key), value) << key;
    }
    const fs::path report = entry.parent_path().parent_path() / "validation.txt";
    EXPECT_EQ(runProgram({"sh", "-c", "desktop-file-validate \"$0\" > \"$1\" 2>&1", entry.string(), report.string()}), 0)
        << readText(report);
    EXPECT_EQ(readText(report), "") << "warnings or hints";
}

// Where the system's polkitd reads actions, whatever the prefix (a /usr/local install too).
TEST_F(Installation, thePolkitActionOfProtectedPlaybackIsInstalledWherePolkitdReadsIt)
{
    const fs::path policy = Stage::get().destdir / "usr/share/polkit-1/actions/com.corvane.terminal.policy";
    ASSERT_TRUE(fs::is_regular_file(policy));
    const auto text = readText(policy);
    EXPECT_NE(text.find("<action id=\"com.corvane.terminal.play-shortcut\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<allow_active>auth_self</allow_active>"), std::string::npos) << "the user's own password";
}

// A user installing below their home cannot write where polkitd reads actions (here a file
// stands where its folder would be, which stops root too): the rest is installed, and the
// install says where the action goes and how.
TEST_F(Installation, aPolkitFolderThatCannotBeWrittenLeavesTheRestInstalledAndSaysHowToAddTheAction)
{
    const fs::path destdir = Stage::get().destdir.parent_path() / "no-polkit";
    fs::create_directories(destdir / "usr/share");
    std::ofstream(destdir / "usr/share/polkit-1") << "not a folder";
    const fs::path logFile = destdir.parent_path() / "no-polkit.log";
    EXPECT_EQ(runLogged({"env", "DESTDIR=" + destdir.string(), CORVANE_CMAKE_COMMAND, "--install", CORVANE_BINARY_DIR},
                        logFile),
              0);
    const auto log = readText(logFile);
    const fs::path prefix = destdir / fs::path(CORVANE_INSTALL_PREFIX).relative_path();
    EXPECT_TRUE(fs::is_regular_file(prefix / bindir / "corvane"));
    EXPECT_TRUE(fs::is_regular_file(prefix / datadir / "icons/hicolor/512x512/apps/corvane.png"));
    EXPECT_NE(
        log.find("The polkit action could not be written to " + (destdir / "usr/share/polkit-1/actions").string()),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("sudo install -D -m 644 '"), std::string::npos) << log;
}

TEST_F(Installation, iconIsAPngOfEachHicolorSize)
{
    for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        SCOPED_TRACE(name);
        const fs::path file = stage() / (datadir + "/icons/hicolor/" + name + "/apps/corvane.png");
        QImageReader reader(QString::fromStdString(file.string()));
        EXPECT_EQ(reader.format().toStdString(), "png");
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.width(), size);
        EXPECT_EQ(image.height(), size);
        // The drawn tile: clear corners around an opaque middle.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255);
    }
}

class InstalledApplication : public WindowTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Stage::get().status, 0) << Stage::get().log;
        WindowTest::SetUp();
    }
};

TEST_F(InstalledApplication, startsTheInstalledDaemonAndCarriesTheWindowClassItsEntryNames)
{
    const Stage& stage = Stage::get();
    ASSERT_TRUE(fs::exists(stage / (privatedir + "/corvane-runtime")));
    const fs::path daemon = fs::canonical(stage / (privatedir + "/corvane-runtime"));
    const std::string windowClass = desktopEntry(stage / (datadir + "/applications/corvane.desktop"))["StartupWMClass"];
    ASSERT_FALSE(windowClass.empty());

    app_ = spawnProgram({(stage / (bindir + "/corvane")).string()}, (home_.root() / "app.log").string());
    ASSERT_GT(app_, 0);
    ASSERT_TRUE(waitUntil([&] { return windowID().has_value(); })) << "no main window appeared\n"
                                                                   << readText(home_.root() / "app.log");
    // WM_CLASS is the instance and the class; the entry names the class, matched exactly.
    const fs::path property = home_.root() / "wm-class";
    ASSERT_EQ(runProgram({"sh", "-c", "xprop -id \"$0\" WM_CLASS > \"$1\"", *windowID(), property.string()}), 0);
    EXPECT_EQ(readText(property), "WM_CLASS(STRING) = \"corvane\", \"" + windowClass + "\"");
    EXPECT_TRUE(waitUntil([&] {
        for (const pid_t pid : daemonsForHome(home_.root())) {
            std::error_code error;
            if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == daemon)
                return true;
        }
        return false;
    })) << "the installed daemon did not start\n"
        << readText(home_.root() / "app.log");
}
