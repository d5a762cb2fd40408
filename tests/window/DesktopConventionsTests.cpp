// What a Linux desktop expects of a terminal window, end to end: the command line, the
// clipboard and the primary selection, quitting, zooming and a second start.

#include "tests/window/WindowTestSupport.h"

#include <regex>

using namespace corvane::testing;

namespace {

struct Run {
    int status = -1;
    std::string output;
};

// Runs the program with its output (standard output and error together) in a file.
Run runCapturing(const std::vector<std::string>& argv, const std::filesystem::path& output)
{
    const pid_t pid = spawnProgram(argv, output.string());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(output)};
}

} // namespace

TEST(CommandLine, helpVersionAndABadOptionAnswerWithoutAWindow)
{
    TemporaryHome home;
    ::unsetenv("DISPLAY");
    const std::string program = std::string(CORVANE_BINARY_DIR) + "/app/corvane";
    const auto out = home.root() / "out";

    const auto help = runCapturing({program, "--help"}, out);
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--help", "--version", "-e COMMAND", "--working-directory DIR"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option << " missing from:\n" << help.output;

    std::filesystem::remove(out);
    const auto version = runCapturing({program, "--version"}, out);
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_match(version.output, std::regex("Corvane [0-9]+\\.[0-9]+\\.[0-9]+.*"))) << version.output;

    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{program, "--bogus"}, "bogus"},
        {{program, "-e"}, "-e needs a command"},
        {{program, "stray"}, "unexpected argument 'stray'"},
        {{program, "--working-directory", "/no/such/folder"}, "no such folder"},
    };
    for (const auto& [argv, message] : bad) {
        std::filesystem::remove(out);
        const auto run = runCapturing(argv, out);
        EXPECT_EQ(run.status, 2) << argv.back();
        EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
    }
}

class DesktopTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (::access("/usr/bin/xclip", X_OK) != 0)
            GTEST_SKIP() << "xclip is needed (scripts/setup.sh installs it)";
        startWindowManager();
    }

    // "clipboard" or "primary", as xclip names them.
    [[nodiscard]] std::string selectionText(const std::string& which) const
    {
        const auto out = home_.root() / ("selection-" + which);
        std::filesystem::remove(out);
        (void)std::system(("xclip -o -selection " + which + " > '" + out.string() + "' 2>/dev/null").c_str());
        return readText(out);
    }

    static void setSelection(const std::string& which, const std::string& text)
    {
        ASSERT_EQ(std::system(("printf %s '" + text + "' | xclip -i -selection " + which).c_str()), 0);
    }

    // Starts `cat` writing what it reads into a result file; the file is there once cat runs.
    std::filesystem::path startCat(const std::string& name)
    {
        const auto file = result(name);
        command("cat > " + file.string());
        EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(file); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return file;
    }

    // Ends cat (Ctrl+D on an empty line) and gives what it read.
    std::string endCat(const std::filesystem::path& file)
    {
        key("Return");
        key("ctrl+d");
        const auto mark = ask(file.filename().string() + "-done", "echo done");
        EXPECT_EQ(mark, "done");
        return readText(file);
    }

    void pointAtWindowCentre()
    {
        const auto id = windowID();
        ASSERT_TRUE(id);
        ASSERT_EQ(runProgram({"xdotool", "mousemove", "--window", *id, "--polar", "0", "0"}), 0);
    }
};

TEST_F(DesktopTest, copyNeverReachesTheProgramAndPastePathsDeliverTheClipboardAndPrimary)
{
    startApplication();
    command("echo copy-source-marker");
    const auto file = startCat("cat-copy");
    // Nothing selected: Copy does nothing at all, and Ctrl+Shift+C is no Ctrl+C for cat.
    setSelection("clipboard", "left-alone");
    key("ctrl+shift+c");
    EXPECT_EQ(selectionText("clipboard"), "left-alone");
    key("ctrl+shift+a");
    key("ctrl+shift+c");
    ASSERT_TRUE(waitUntil([&] { return selectionText("clipboard").find("copy-source-marker") != std::string::npos; }))
        << "Select All then Copy puts the screen on the clipboard";
    type("still-cat");
    EXPECT_EQ(endCat(file), "still-cat") << "cat got no byte from the copy keys and is still running";

    const auto pasted = startCat("cat-paste");
    setSelection("clipboard", "from-clipboard");
    key("ctrl+shift+v");
    type("+");
    key("shift+Insert");
    type("+");
    setSelection("primary", "from-primary");
    pointAtWindowCentre();
    ASSERT_EQ(runProgram({"xdotool", "click", "2"}), 0);
    EXPECT_EQ(endCat(pasted), "from-clipboard+from-clipboard+from-primary");
}

TEST_F(DesktopTest, doubleAndTripleClickSelectionsBecomeThePrimarySelection)
{
    startApplication();
    // The whole screen is one long word, so whatever cell the pointer is on belongs to it.
    const auto file = result("cat-hold");
    command("clear; python3 -c \"print(('zz' + 'word') * 2000)\"; cat > " + file.string());
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(file); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    pointAtWindowCentre();
    setSelection("primary", "before");
    ASSERT_EQ(runProgram({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"}), 0);
    EXPECT_TRUE(waitUntil([&] { return selectionText("primary").find("zzword") != std::string::npos; }, 5))
        << "double click: " << selectionText("primary");
    setSelection("primary", "before");
    ASSERT_EQ(runProgram({"xdotool", "click", "--repeat", "3", "--delay", "80", "1"}), 0);
    EXPECT_TRUE(waitUntil([&] { return selectionText("primary").find("zzword") != std::string::npos; }, 5))
        << "triple click: " << selectionText("primary");
    EXPECT_EQ(endCat(file), "");
}

TEST_F(DesktopTest, zoomChangesTheGridOfTheShellForThisRunAndActualSizeReturnsToTheChosenSize)
{
    // 13 pt chosen in Settings: zoom never writes over it, and Actual Size comes back to it.
    std::filesystem::create_directories(home_.defaultsFile().parent_path());
    std::ofstream(home_.defaultsFile()) << R"({"terminal.fontSize": 13})";
    startApplication();
    const auto chosen = ask("size-chosen", "stty size");
    const auto shell = ask("shell", "echo $$");
    const auto sizeNow = [&] { return ask("size-" + std::to_string(std::rand()), "stty size"); };
    key("ctrl+shift+equal");
    key("ctrl+shift+equal");
    std::string zoomed;
    ASSERT_TRUE(waitUntil([&] { return (zoomed = sizeNow()) != chosen; })) << "the grid did not follow the zoom";
    int rowsBefore = 0, colsBefore = 0, rows = 0, cols = 0;
    std::istringstream(chosen) >> rowsBefore >> colsBefore;
    std::istringstream(zoomed) >> rows >> cols;
    EXPECT_LT(rows, rowsBefore);
    EXPECT_LT(cols, colsBefore);
    key("ctrl+shift+0");
    EXPECT_TRUE(waitUntil([&] { return sizeNow() == chosen; })) << "Actual Size is the size chosen in Settings";
    key("ctrl+shift+minus");
    EXPECT_TRUE(waitUntil([&] { return sizeNow() != chosen; }));

    key("ctrl+shift+q");
    int status = -1;
    ASSERT_TRUE(waitUntil([&] { return ::waitpid(app_, &status, WNOHANG) == app_; })) << "Quit did not end the program";
    app_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(::kill(std::stoi(shell), 0), 0) << "the shell stays with the daemon";
    const auto stored = nlohmann::json::parse(readText(home_.defaultsFile()));
    EXPECT_EQ(stored.value("terminal.fontSize", 0.0), 13.0) << stored.dump();

    // The zoom was for that run: the next start draws the chosen size.
    startApplication();
    EXPECT_TRUE(waitUntil([&] { return sizeNow() == chosen; }));
}

TEST_F(DesktopTest, aSecondStartHandsItsCommandToTheRunningInstance)
{
    startApplication();
    const int windows = visibleWindowCount();
    const auto out = result("second-start");
    const auto made = result("made-by-command");
    const auto second = runCapturing(
        {applicationPath(), "-e", "sh", "-c", "echo x > " + made.string() + "; exec sleep 60"}, out);
    EXPECT_EQ(second.status, 0) << second.output;
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(made); })) << readText(home_.root() / "app.log");
    EXPECT_EQ(readText(made), "x");
    EXPECT_EQ(visibleWindowCount(), windows) << "no second window";
    // The command runs under the daemon, in a tab of its own: the next tab is the shell again.
    key("ctrl+shift+1");
    EXPECT_FALSE(ask("first-tab", "echo $$").empty());
}

// Help → About in a dark and a light skin: the About window comes up with the application's
// own icon, as the screenshots show.
TEST_F(DesktopTest, helpAboutOpensTheAboutWindowInTheSkinsColours)
{
    for (const char* skin : {"", "seaSalt"}) {
        std::filesystem::create_directories(home_.defaultsFile().parent_path());
        std::ofstream(home_.defaultsFile())
            << (*skin ? nlohmann::json{{"terminal.skin", skin}} : nlohmann::json::object()).dump();
        startApplication();
        (void)ask(std::string("ready-") + skin, "echo ready");
        const auto window = windowID().value_or("");
        std::optional<std::string> about;
        ASSERT_TRUE(waitUntil(
            [&] {
                clickAt(window, 174, 9);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                key("Down");
                key("Return");
                return waitUntil([&] { return (about = windowTitled(home_.root(), "About Corvane")).has_value(); }, 3);
            },
            20))
            << readText(home_.root() / "app.log");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        screenshot(std::string("about-") + (*skin ? skin : "default"));
        EXPECT_EQ(quitApplication(), 0);
    }
}
