// A program in a real tab asks for the engine's protocols and records what comes back: Kitty
// graphics replies, images read back from the screen on both drawing paths, Kitty keyboard
// bytes, and clipboard reads and writes behind the window's question.
#include "tests/window/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

using namespace corvane::testing;

namespace protocolwindow {

// The program run in the tab. It talks to its terminal in raw mode, writes each answer into
// a file of `folder`, and waits at each drawing stage until the test has looked.
const std::string probeProgram = std::string(ttyProbePrelude) + R"PY(
import base64, select

mode = sys.argv[2]

def write(data):
    os.write(fd, data if isinstance(data, bytes) else data.encode())

def read_until(done, seconds):
    got, deadline = b'', time.time() + seconds
    while time.time() < deadline and not done(got):
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            got += os.read(fd, 4096)
    return got

def b64(data):
    return base64.b64encode(data if isinstance(data, bytes) else data.encode()).decode()

def apc(control, data=b''):
    return '\x1b_G' + control + (';' + b64(data) if data else '') + '\x1b\\'

def rgb(w, h, colour):
    return bytes(colour) * (w * h)

def placeholder(*marks):
    return '\U0010EEEE' + ''.join(chr(m) for m in marks)

def osc5522(body):
    return '\x1b]5522;' + body + '\x1b\\'

def reply_for(needle):
    return lambda got: needle in got and got.endswith(b'\x1b\\')

try:
    write('\x1b[?25l\x1b[2J\x1b[H')
    write(apc('i=31,s=1,v=1,a=q,t=d,f=24', b'\0\0\0'))
    mark('query', read_until(reply_for(b'i=31'), 10))

    # Stage 1: a red sixel image, a green Kitty image and a blue image in placeholder cells.
    write('\x1b[3;3H\x1bPq"1;1;60;36#1;2;100;0;0' + '#1!60~-' * 6 + '\x1b\\')
    write('\x1b[3;30H' + apc('a=T,f=24,s=48,v=48,i=5,p=1,q=2', rgb(48, 48, (0, 255, 0))))
    write(apc('a=t,f=24,s=40,v=20,i=7,q=2', rgb(40, 20, (0, 0, 255))))
    write(apc('a=p,i=7,U=1,c=4,r=1,q=2'))
    write('\x1b[12;3H\x1b[38;5;7m' + placeholder(0x0305) + placeholder() * 3 + '\x1b[39m')
    mark('stage1'); wait_for('go1')
    # Stage 2: the Kitty placement moves and shows a second, red frame.
    write('\x1b[8;50H' + apc('a=p,i=5,p=1,q=2'))
    write(apc('a=f,i=5,f=24,s=48,v=48,q=2', rgb(48, 48, (255, 0, 0))))
    write(apc('a=a,i=5,c=2,q=2'))
    mark('stage2'); wait_for('go2')
    # Stage 3: deleted.
    write(apc('a=d,d=I,i=5,q=2'))
    mark('stage3'); wait_for('go3')

    if mode == 'all':
        write('\x1b[>1u')
        mark('keys-ready')
        mark('keys', read_until(lambda got: got.endswith(b'a'), 20))
        write('\x1b[>8u')
        mark('keys8-ready')
        mark('keys8', read_until(lambda got: got.endswith(b'u'), 20))
        write('\x1b[<2u')

        text = b64('text/plain')
        write(osc5522('type=write:id=w1:name=' + b64('probe')))
        write(osc5522('type=wdata:mime=' + text + ';' + b64('hello from the probe')))
        write(osc5522('type=wdata'))
        mark('write', read_until(reply_for(b'id=w1'), 60))
        write(osc5522('type=read:id=r1;' + text))
        mark('read1', read_until(lambda got: b'status=DONE:id=r1' in got or b'status=E' in got, 60))
        write(osc5522('type=read:id=r2;' + text))
        mark('read2', read_until(reply_for(b'id=r2'), 60))
        write('\x1b]52;c;?\x1b\\')
        mark('osc52a', read_until(lambda got: got.endswith(b'\x1b\\'), 60))
        write('\x1b]52;c;?\x1b\\')
        mark('osc52b', read_until(lambda got: got.endswith(b'\x1b\\'), 20))
finally:
    termios.tcsetattr(fd, termios.TCSANOW, saved)
    write('\x1b[?25h\x1b[2J\x1b[H')
    mark('done')
)PY";

// A looping two-frame Kitty animation (green, then red, 300 ms each) played by the terminal's
// own timer: the program writes nothing more while it plays.
const std::string animationProgram = std::string(ttyProbePrelude) + R"PY(
import base64

def write(data):
    os.write(fd, data.encode())

def apc(control, data=b''):
    return '\x1b_G' + control + (';' + base64.b64encode(data).decode() if data else '') + '\x1b\\'

try:
    write('\x1b[?25l\x1b[2J\x1b[5;10H')
    write(apc('a=T,f=24,s=48,v=48,i=9,p=1,q=2', bytes((0, 255, 0)) * 48 * 48))
    write(apc('a=f,i=9,f=24,s=48,v=48,z=300,q=2', bytes((255, 0, 0)) * 48 * 48))
    write(apc('a=a,i=9,r=1,z=300,q=2'))
    write(apc('a=a,i=9,s=3,v=1,q=2'))
    open(os.path.join(folder, 'animating'), 'w').close()
    while not os.path.exists(os.path.join(folder, 'stop')):
        time.sleep(0.05)
finally:
    termios.tcsetattr(fd, termios.TCSANOW, saved)
    write('\x1b[?25h\x1b[2J\x1b[H')
)PY";

// An image is stretched over the cells it covers: its pixel size, rounded up to whole cells.
void expectCellsOf(const ScreenBox& box, int width, int height)
{
    constexpr int largestCell = 24;
    EXPECT_GE(box.width, width - 1);
    EXPECT_LT(box.width, width + largestCell);
    EXPECT_GE(box.height, height - 1);
    EXPECT_LT(box.height, height + largestCell);
}

std::string escaped(const std::string& bytes)
{
    std::string out;
    for (const unsigned char c : bytes)
        out += c == 0x1b ? std::string("\\e") : std::string(1, static_cast<char>(c));
    return out;
}

class TerminalProtocolWindowTest : public corvane::testing::WindowTest {
protected:
    void startWithOpacity(double opacity)
    {
        std::filesystem::create_directories(home_.defaultsFile().parent_path());
        std::ofstream(home_.defaultsFile()) << nlohmann::json{{"terminal.terminalOpacity", opacity}}.dump();
        startWindowManager();
        startApplication();
        std::ofstream(result("probe.py")) << probeProgram;
    }

    void runProbe(const std::string& mode)
    {
        command("python3 " + result("probe.py").string() + " " + results_.string() + " " + mode);
    }

    bool waitForFile(const std::string& name, double seconds = 30)
    {
        return waitUntil([&] { return std::filesystem::exists(result(name)); }, seconds);
    }

    void go(const std::string& name) { std::ofstream(result(name)) << "go"; }

    // The screen grabbed again until `drawn` holds of it (a loaded machine draws late), or the last grab.
    std::filesystem::path grabWhen(const std::string& name,
                                   const std::function<bool(const std::filesystem::path&)>& drawn)
    {
        auto shot = grabScreen(results_, name);
        for (int attempt = 0; attempt < 40 && !drawn(shot); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            shot = grabScreen(results_, name);
        }
        return shot;
    }

    // The animation's frames take turns on the screen with no output to draw them: the frames
    // seen in screenshots over a few seconds change colour more than once.
    void checkAnimationPlays(const std::string& path)
    {
        std::ofstream(result("animation.py")) << animationProgram;
        command("python3 " + result("animation.py").string() + " " + results_.string());
        ASSERT_TRUE(waitForFile("animating")) << readText(home_.root() / "app.log");
        std::string seen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int changes = 0;
        while (changes < 3 && std::chrono::steady_clock::now() < deadline) {
            const auto shot = grabScreen(results_, path + "-animation");
            const char* now = colourBox(shot, "#00ff00") ? "green" : colourBox(shot, "#ff0000") ? "red" : "";
            if (*now && seen != now) {
                changes += seen.empty() ? 0 : 1;
                seen = now;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        screenshot(path + "-animation");
        go("stop");
        EXPECT_GE(changes, 3) << "the shown frame did not follow the animation's timer on the " << path << " path";
    }

    // The reply, the three drawing stages and their pixels.
    void checkGraphics(const std::string& path)
    {
        ASSERT_TRUE(waitForFile("query")) << readText(home_.root() / "app.log");
        EXPECT_EQ(escaped(readText(result("query"))), "\\e_Gi=31;OK\\e\\");

        ASSERT_TRUE(waitForFile("stage1"));
        const auto first = grabWhen(path + "-stage1", [](const auto& shot) {
            return colourBox(shot, "#ff0000") && colourBox(shot, "#00ff00") && colourBox(shot, "#0000ff");
        });
        screenshot(path + "-stage1");
        const auto sixel = colourBox(first, "#ff0000");
        ASSERT_TRUE(sixel) << "no sixel image on the screen";
        expectCellsOf(*sixel, 60, 36);
        const auto green = colourBox(first, "#00ff00");
        ASSERT_TRUE(green) << "no Kitty image on the screen";
        expectCellsOf(*green, 48, 48);
        EXPECT_GT(green->x, sixel->x + 60);
        const auto blue = colourBox(first, "#0000ff");
        ASSERT_TRUE(blue) << "no placeholder image on the screen";
        EXPECT_GT(blue->y, green->y + 48);
        EXPECT_GT(blue->width, blue->height);
        go("go1");

        ASSERT_TRUE(waitForFile("stage2"));
        const auto second = grabWhen(path + "-stage2", [&](const auto& shot) {
            const auto red = colourBox(shot, "#ff0000");
            return !colourBox(shot, "#00ff00") && red && red->x + red->width > green->x + 48 + 100;
        });
        screenshot(path + "-stage2");
        EXPECT_FALSE(colourBox(second, "#00ff00")) << "the first frame is still shown";
        const auto moved = colourBox(second, "#ff0000");
        ASSERT_TRUE(moved);
        // The sixel image and the moved placement's red frame: the box reaches right and down.
        EXPECT_GT(moved->x + moved->width, green->x + 48 + 100);
        EXPECT_GT(moved->y + moved->height, green->y + 48);
        go("go2");

        ASSERT_TRUE(waitForFile("stage3"));
        const auto third = grabWhen(path + "-stage3", [&](const auto& shot) {
            const auto red = colourBox(shot, "#ff0000");
            return red && red->width < 60 + 20;
        });
        const auto left = colourBox(third, "#ff0000");
        ASSERT_TRUE(left);
        expectCellsOf(*left, 60, 36); // only the sixel image is left
        go("go3");
    }
};

} // namespace protocolwindow

using protocolwindow::TerminalProtocolWindowTest;

TEST_F(TerminalProtocolWindowTest, theCpuPathAnswersAndDrawsAndKeysAndClipboardsFollowThePrograms)
{
    startWithOpacity(0.86);
    runProbe("all");
    checkGraphics("cpu");

    // Kitty keyboard flags pushed by the program.
    ASSERT_TRUE(waitForFile("keys-ready"));
    key("Escape");
    type("a");
    ASSERT_TRUE(waitForFile("keys"));
    EXPECT_EQ(protocolwindow::escaped(readText(result("keys"))), "\\e[27ua");
    ASSERT_TRUE(waitForFile("keys8-ready"));
    type("a");
    ASSERT_TRUE(waitForFile("keys8"));
    EXPECT_EQ(protocolwindow::escaped(readText(result("keys8"))), "\\e[97u");

    // Each clipboard use waits for the window's question, which names the tab.
    const auto answer = [&](const std::string& keys, const std::string& shot) {
        std::optional<std::string> prompt;
        EXPECT_TRUE(waitUntil([&] { return (prompt = windowTitled(results_, "Clipboard Access.*")).has_value(); }))
            << "no question";
        if (!prompt)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        screenshot(shot);
        (void)runProgram({"xdotool", "windowactivate", "--sync", *prompt});
        key(keys);
        // The next question may follow at once, in a window of its own.
        EXPECT_TRUE(waitUntil([&] { return windowTitled(results_, "Clipboard Access.*") != prompt; }));
    };
    answer("alt+t", "prompt-write"); // allowed for the tab: writing asks no more
    ASSERT_TRUE(waitForFile("write", 60));
    EXPECT_NE(readText(result("write")).find("type=write:status=DONE:id=w1"), std::string::npos)
        << protocolwindow::escaped(readText(result("write")));

    answer("alt+o", "prompt-read"); // reading is asked separately, allowed once
    ASSERT_TRUE(waitForFile("read1", 60));
    const std::string read1 = readText(result("read1"));
    EXPECT_NE(read1.find("status=DONE:id=r1"), std::string::npos) << protocolwindow::escaped(read1);
    EXPECT_NE(read1.find("aGVsbG8gZnJvbSB0aGUgcHJvYmU="), std::string::npos) << protocolwindow::escaped(read1);

    answer("Escape", "prompt-read-again"); // allowed once, so asked again: denied
    ASSERT_TRUE(waitForFile("read2", 60));
    EXPECT_NE(readText(result("read2")).find("type=read:status=EPERM:id=r2"), std::string::npos)
        << protocolwindow::escaped(readText(result("read2")));

    answer("alt+t", "prompt-osc52"); // OSC 52 asks too; allowed for the tab, the second read asks nothing
    ASSERT_TRUE(waitForFile("osc52a", 60));
    EXPECT_EQ(protocolwindow::escaped(readText(result("osc52a"))), "\\e]52;c;aGVsbG8gZnJvbSB0aGUgcHJvYmU=\\e\\");
    ASSERT_TRUE(waitForFile("osc52b", 30));
    EXPECT_EQ(readText(result("osc52b")), readText(result("osc52a")));
    EXPECT_FALSE(windowTitled(results_, "Clipboard Access.*"));
    ASSERT_TRUE(waitForFile("done"));
}

TEST_F(TerminalProtocolWindowTest, theGlPathAnswersAndDrawsTheSameImages)
{
    startWithOpacity(1.0);
    runProbe("graphics");
    checkGraphics("gl");
    ASSERT_TRUE(waitForFile("done"));
    EXPECT_EQ(readText(home_.root() / "app.log").find("draws on the CPU path"), std::string::npos)
        << readText(home_.root() / "app.log");
}

TEST_F(TerminalProtocolWindowTest, anAnimationPlayedByTheTerminalsTimerIsDrawnOnTheCpuPath)
{
    startWithOpacity(0.86);
    checkAnimationPlays("cpu");
}

TEST_F(TerminalProtocolWindowTest, anAnimationPlayedByTheTerminalsTimerIsDrawnOnTheGlPath)
{
    startWithOpacity(1.0);
    checkAnimationPlays("gl");
}
