// Output a tab shows again from its session's journal, in the real window: clipboard requests a
// program made earlier are drawn again after the window was quit and started, but they ask
// nothing and answer nothing, whether the person had allowed them for the tab or denied them;
// the program running now receives only the answers to its own requests.

#include "tests/window/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvane::testing;

namespace replayedoutput {

// The program run in the tab, in raw mode on its terminal. "ask": a clipboard read, a clipboard
// write and an OSC 52 read, one after another, each answer awaited (the last until the test
// says go); "capture": records every byte the terminal sends it and, on the first "Z", makes a
// read of its own, ending once that is answered.
const std::string probeProgram = std::string(ttyProbePrelude) + R"PY(
import base64, select

mode = sys.argv[2]

def write(text):
    os.write(fd, text.encode())

def b64(text):
    return base64.b64encode(text.encode()).decode()

def osc5522(body):
    return '\x1b]5522;' + body + '\x1b\\'

got = b''
def read_until(done):
    global got
    while not done():
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            got += os.read(fd, 4096)
            if mode == 'capture':
                mark('captured', got)

plain = b64('text/plain')
try:
    if mode == 'ask':
        write(osc5522('type=read:id=r1;' + plain))
        read_until(lambda: b'id=r1' in got and (b'status=DONE' in got or b'status=E' in got))
        write(osc5522('type=write:id=w1') + osc5522('type=wdata:mime=' + plain + ';' + b64('from the past'))
              + osc5522('type=wdata'))
        read_until(lambda: b'type=write:status=' in got)
        write('\x1b]52;c;?\x1b\\')
        read_until(lambda: os.path.exists(os.path.join(folder, 'go')))
        # An allowed OSC 52 read is answered after the person's answers: its reply must reach
        # this program, not the shell after it (a refused one gets none).
        settled = time.time() + 5
        read_until(lambda: b'\x1b]52;' in got or time.time() > settled)
        mark('asked', got)
    else:
        mark('capturing')
        read_until(lambda: b'Z' in got)
        write(osc5522('type=read:id=now;' + plain))
        read_until(lambda: b'id=now' in got and got.endswith(b'\x1b\\'))
        mark('captured', got)
finally:
    termios.tcsetattr(fd, termios.TCSANOW, saved)
    mark('done-' + mode)
)PY";

std::string escaped(const std::string& bytes)
{
    std::string out;
    for (const unsigned char c : bytes)
        out += c == 0x1b ? std::string("\\e") : std::string(1, static_cast<char>(c));
    return out;
}

// Keys the person pressed for the earlier program's questions: denied each, or allowed reading
// and writing for the tab (then its OSC 52 read is answered without a question).
struct Answers {
    const char* name;
    std::vector<std::string> keys;
};

class ReplayedOutputWindowTest : public WindowTest, public ::testing::WithParamInterface<Answers> {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (::access("/usr/bin/xclip", X_OK) != 0)
            GTEST_SKIP() << "xclip is needed (scripts/setup.sh installs it)";
    }
    // The keys go to the main window, which a closed question may have left without the focus.
    void focusMain() const { (void)runProgram({"xdotool", "windowactivate", "--sync", windowID().value_or("")}); }
    void runProbe(const std::string& mode)
    {
        focusMain();
        command("python3 " + result("probe.py").string() + " " + results_.string() + " " + mode);
    }
    bool waitForFile(const std::string& name, double seconds = 30)
    {
        return waitUntil([&] { return std::filesystem::exists(result(name)); }, seconds);
    }
    // Text on the clipboard from another program, so that a read finds something to ask about.
    void putOnClipboard(const std::string& text) const
    {
        ASSERT_EQ(std::system(("printf %s '" + text + "' | xclip -i -selection clipboard").c_str()), 0);
    }
    static std::optional<std::string> question(const std::filesystem::path& scratch)
    {
        return windowTitled(scratch, "Clipboard Access.*");
    }
    // Answers the window's clipboard question with `keys` once it shows.
    void answer(const std::string& keys, const std::string& shot)
    {
        std::optional<std::string> shown;
        ASSERT_TRUE(waitUntil([&] { return (shown = question(results_)).has_value(); }, 60)) << "no question";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        screenshot(shot);
        (void)runProgram({"xdotool", "windowactivate", "--sync", *shown});
        key(keys);
        ASSERT_TRUE(waitUntil([&] { return question(results_) != shown; }));
    }
    // Ctrl+Shift+Q in the window, and the program's end.
    void quitWithKeys()
    {
        focusMain();
        key("ctrl+shift+q");
        int status = -1;
        ASSERT_TRUE(waitUntil([&] { return ::waitpid(app_, &status, WNOHANG) == app_; })) << "Quit did not end it";
        app_ = -1;
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
};

} // namespace replayedoutput

using replayedoutput::ReplayedOutputWindowTest;

TEST_P(ReplayedOutputWindowTest, clipboardRequestsShownAgainAfterARestartAskNothingAndAnswerNothing)
{
    const auto& answers = GetParam();
    const std::string name = answers.name;
    startWindowManager();
    std::ofstream(result("probe.py")) << replayedoutput::probeProgram;
    putOnClipboard("on the clipboard");
    startApplication();
    const auto shell = ask("shell", "echo $$");

    runProbe("ask");
    for (std::size_t i = 0; i < answers.keys.size(); ++i)
        answer(answers.keys[i], "replay-" + name + "-question-" + std::to_string(i + 1));
    std::ofstream(result("go")) << "go";
    ASSERT_TRUE(waitForFile("asked")) << readText(home_.root() / "app.log");
    const auto asked = readText(result("asked"));
    EXPECT_NE(asked.find("type=write:status="), std::string::npos) << replayedoutput::escaped(asked);
    ASSERT_TRUE(waitForFile("done-ask"));

    // Another program runs when the window goes and comes back.
    runProbe("capture");
    ASSERT_TRUE(waitForFile("capturing"));
    quitWithKeys();
    putOnClipboard("on the clipboard again");
    startApplication();
    // The restored tab draws the earlier requests again; then its program gets a key and asks
    // for the clipboard itself: that is the only question, and its answer the only bytes.
    bool askedAgain = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            if ((askedAgain = question(results_).has_value()))
                return true;
            focusMain();
            key("Z");
            return waitForFile("captured", 2);
        },
        60));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screenshot("replay-" + name + "-restored");
    ASSERT_FALSE(askedAgain) << "a request shown again asks";
    answer("Escape", "replay-" + name + "-question-now");
    ASSERT_TRUE(waitForFile("done-capture")) << readText(home_.root() / "app.log");
    auto captured = readText(result("captured"));
    std::erase(captured, 'Z');
    EXPECT_EQ(replayedoutput::escaped(captured), "\\e]5522;type=read:status=EPERM:id=now\\e\\")
        << replayedoutput::escaped(readText(result("captured")));
    EXPECT_FALSE(question(results_)) << "a question stays open";

    // Nothing was typed into the shell's line either: a command runs as typed.
    focusMain();
    EXPECT_EQ(ask("shell-after", "echo $$"), shell);
}

INSTANTIATE_TEST_SUITE_P(, ReplayedOutputWindowTest,
                         ::testing::Values(replayedoutput::Answers{"denied", {"Escape", "Escape", "Escape"}},
                                           replayedoutput::Answers{"allowedForTheTab", {"alt+t", "alt+t"}}),
                         [](const auto& info) { return std::string(info.param.name); });
