// The preview and the image gallery in the real window: a program in the tab shares images
// through its output and receives a pasted image as typed frames; a Ctrl-clicked link to a web
// image is downloaded from a loopback server into the tab's preview, and a file link that `ls`
// writes opens there.

#include "tests/window/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace corvane;
using namespace corvane::testing;

namespace {

// A plain RGB PNG of one colour, written by python3 (the window tests link no image library).
constexpr const char* kPictureScript = R"(import struct, sys, zlib
def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)
path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rgb = bytes(int(v) for v in sys.argv[4].split(","))
rows = b"".join(b"\0" + rgb * width for _ in range(height))
with open(path, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
)";

// A gallery program: greets, lists one image and sends it in pieces, then reads its input raw
// until a whole pasted image has arrived as drop frames, saves it and lists it as its own.
constexpr const char* kGalleryProgram = R"(import base64, os, re, sys, termios, tty
picture, received, ready = sys.argv[1:4]
def frame(body):
    os.write(1, b"\x1b]7771;v=1;" + body.encode() + b"\x07")
frame("hello;")
frame('list;[{"id":"chart","name":"chart.png","mutable":true}]')
data = base64.b64encode(open(picture, "rb").read()).decode()
pieces = [data[i:i + 300] for i in range(0, len(data), 300)]
for index, piece in enumerate(pieces):
    frame("blob;chart;%d;%d;%s" % (index, len(pieces), piece))
old = termios.tcgetattr(0)
tty.setraw(0)
open(ready, "w").close()
seen = b""
try:
    while True:
        seen += os.read(0, 65536)
        drops = re.findall(rb"\x1b\]7771;v=1;drop;([0-9a-f-]{36});(\d+);(\d+);([A-Za-z0-9+/=]+)\x07", seen)
        if drops and len(drops) == int(drops[0][2]):
            break
finally:
    termios.tcsetattr(0, termios.TCSADRAIN, old)
drops.sort(key=lambda d: int(d[1]))
with open(received + ".part", "wb") as f:
    f.write(base64.b64decode(b"".join(d[3] for d in drops)))
os.rename(received + ".part", received)
frame('list;[{"id":"chart","name":"chart.png","mutable":true},{"id":"pasted","name":"pasted.png","mutable":false}]')
frame("ack;%s;pasted" % drops[0][0].decode())
while True:
    os.read(0, 1)
)";

// Serves one folder on a free loopback port, which it writes into a file.
constexpr const char* kServer = R"(import functools, http.server, sys
folder, port_file = sys.argv[1:3]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
with open(port_file + ".part", "w") as f:
    f.write(str(server.server_address[1]))
import os; os.rename(port_file + ".part", port_file)
server.serve_forever()
)";

std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Width and height from a PNG's header.
std::pair<unsigned, unsigned> pngSize(const std::string& png)
{
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0)
        return {0, 0};
    const auto word = [&](std::size_t at) {
        unsigned value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = (value << 8) | static_cast<unsigned char>(png[at + i]);
        return value;
    };
    return {word(16), word(20)};
}

class PreviewGalleryWindowTest : public WindowTest {
protected:
    void TearDown() override
    {
        for (const pid_t pid : helpers_) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        WindowTest::TearDown();
    }

    std::filesystem::path writeScript(const std::string& name, const char* text) const
    {
        const auto path = home_.root() / name;
        std::ofstream(path) << text;
        return path;
    }

    void picture(const std::filesystem::path& path, int width, int height, const std::string& rgb) const
    {
        ASSERT_EQ(runProgram({"python3", writeScript("picture.py", kPictureScript).string(), path.string(),
                              std::to_string(width), std::to_string(height), rgb}),
                  0);
    }

    // Fills the tab's screen with one hyperlink, so that a click anywhere on the terminal hits it.
    void fillScreenWithLink(const std::string& name, const std::string& url)
    {
        const auto script = result(name + ".sh");
        const auto done = result(name + ".done");
        std::ofstream(script) << "clear; line=$(printf 'L%.0s' $(seq $(tput cols))); for i in $(seq $(($(tput "
                                 "lines) - 1))); do printf '\\e]8;;"
                              << url << "\\e\\\\%s\\e]8;;\\e\\\\' \"$line\"; done; touch " << done.string() << "\n";
        command(". " + script.string());
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(done); }));
    }

    // A screenshot once the window has drawn what just changed (only when screenshots are taken).
    static void settledScreenshot(const std::string& name)
    {
        if (!std::getenv("CORVANE_SCREENSHOT_DIR"))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        screenshot(name);
    }

    void ctrlClickTerminal(const std::string& window)
    {
        ASSERT_EQ(runProgram({"xdotool", "mousemove", "--window", window, "420", "300"}), 0);
        ASSERT_EQ(runProgram({"xdotool", "keydown", "ctrl", "click", "1", "keyup", "ctrl"}), 0);
    }

    // Clicks the preview panel's detach button (second from the right in its header) until a
    // window titled `title` shows the page. Qt makes the main window's native window anew once
    // the web view joins it, so the window is looked up again until the click lands.
    bool detachedPreviewShows(const std::string& title)
    {
        const auto geometry = home_.root() / "geometry";
        const auto detachClicked = [&] {
            const auto shown = windowID();
            if (!shown
                || std::system(
                       ("xdotool getwindowgeometry --shell " + *shown + " > '" + geometry.string() + "' 2>/dev/null")
                           .c_str())
                       != 0)
                return false;
            const auto text = readText(geometry);
            const auto widthAt = text.find("WIDTH=");
            if (widthAt == std::string::npos)
                return false;
            const std::string x = std::to_string(std::atoi(text.c_str() + widthAt + 6) - 54);
            return runProgram({"xdotool", "mousemove", "--window", *shown, x, "41", "click", "1"}) == 0
                   && waitUntil([&] { return windowTitled(home_.root(), title).has_value(); }, 3);
        };
        return waitUntil(detachClicked, 30);
    }

    std::vector<pid_t> helpers_;
};

} // namespace

TEST_F(PreviewGalleryWindowTest, aGalleryProgramShowsItsImagesAndReceivesAPastedOneAfterTheUserAgrees)
{
    const auto chart = home_.root() / "chart.png";
    picture(chart, 120, 80, "40,120,200");
    const auto clipboard = home_.root() / "clipboard.png";
    picture(clipboard, 80, 50, "220,90,40");
    const auto program = writeScript("gallery.py", kGalleryProgram);
    const pid_t selection = spawnProgram(
        {"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", clipboard.string()});
    ASSERT_GT(selection, 0);
    helpers_.push_back(selection);
    startApplication();
    (void)ask("ready", "echo ready");
    // No program has greeted the gallery yet: the paste only says so, over the terminal.
    key("ctrl+shift+v");
    settledScreenshot("gallery-paste-notice");

    const auto ready = result("gallery-ready");
    const auto received = result("received.png");
    command("python3 " + program.string() + " " + chart.string() + " " + received.string() + " " + ready.string());
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(ready); })) << readText(home_.root() / "app.log");
    settledScreenshot("gallery-joined");

    key("ctrl+shift+v");
    // The first image for this program waits for the user's yes.
    std::optional<std::string> question;
    ASSERT_TRUE(waitUntil([&] {
        return (question = windowTitled(home_.root(), "Send pasted images to this program\\?")).has_value();
    })) << readText(home_.root() / "app.log");
    settledScreenshot("gallery-consent");
    EXPECT_FALSE(std::filesystem::exists(received)) << "nothing leaves before the user agrees";
    key("shift+Tab");
    key("space");

    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(received); })) << readText(home_.root() / "app.log");
    EXPECT_EQ(pngSize(fileBytes(received)), (std::pair<unsigned, unsigned>{80, 50}));
    // Listed and acknowledged: the column shows both images; a look at the screenshot tells.
    settledScreenshot("gallery-with-pasted-image");
}

TEST_F(PreviewGalleryWindowTest, aCtrlClickedWebImageLinkIsDownloadedIntoTheTabsPreview)
{
    const auto site = home_.root() / "site";
    std::filesystem::create_directories(site);
    picture(site / "pic.png", 300, 200, "30,160,90");
    const auto portFile = home_.root() / "port";
    const pid_t server = spawnProgram(
        {"python3", writeScript("server.py", kServer).string(), site.string(), portFile.string()},
        (home_.root() / "server.log").string());
    ASSERT_GT(server, 0);
    helpers_.push_back(server);
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(portFile); }));
    const std::string url = "http://127.0.0.1:" + readText(portFile) + "/pic.png";

    const auto notes = home_.root() / "notes.md";
    std::ofstream(notes) << "# Release notes\n\n| step | state |\n|---|---|\n| build | done |\n\n- [x] tests\n- [ ] "
                            "screenshots\n\n![chart](chart.png)\n\n```sh\nmake test\n```\n";
    picture(home_.root() / "chart.png", 160, 60, "200,60,120");

    startApplication();
    (void)ask("ready", "echo ready");
    const auto window = windowID();
    ASSERT_TRUE(window.has_value());
    fillScreenWithLink("image-link", url);
    ctrlClickTerminal(*window);

    const auto downloads = runtimeDir_ / "corvane" / "CorvaneLinkPreviews";
    std::filesystem::path downloaded;
    ASSERT_TRUE(waitUntil([&] {
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(downloads, error))
            if (entry.path().filename() == "pic.png")
                downloaded = entry.path();
        return !downloaded.empty();
    })) << readText(home_.root() / "app.log");
    ASSERT_TRUE(waitUntil([&] { return fileBytes(downloaded) == fileBytes(site / "pic.png"); }));
    EXPECT_EQ(std::filesystem::status(downloads).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    settledScreenshot("preview-linked-image");

    // A link to a local Markdown file replaces the tab's preview with the rendered page.
    command("clear");
    fillScreenWithLink("notes-link", "file://" + notes.string());
    ctrlClickTerminal(*window);
    settledScreenshot("preview-markdown");

    // The panel's detach button moves the page into a window of its own, titled with the file's name.
    EXPECT_TRUE(detachedPreviewShows("notes.md")) << readText(home_.root() / "app.log");
    settledScreenshot("preview-detached");
}

TEST_F(PreviewGalleryWindowTest, aFileLinkThatLsWritesWithThisMachinesNameOpensInThePreview)
{
    startApplication();
    (void)ask("ready", "echo ready");
    const auto window = windowID();
    ASSERT_TRUE(window.has_value());
    // `ls --hyperlink` writes file://HOSTNAME/path. A name as wide as the terminal, listed on every
    // row, puts the link under the click wherever it lands.
    const auto done = result("listed");
    const auto folder = home_.root() / "listing";
    std::filesystem::create_directories(folder);
    command("cd " + folder.string()
            + " && name=$(printf 'n%.0s' $(seq $(($(tput cols) - 3)))).md && printf '# "
              "Listed' > $name && clear && for i in $(seq $(($(tput lines) - 1))); do ls --hyperlink=always $name; "
              "done; touch "
            + done.string());
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(done); }));
    std::string name;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        name = entry.path().filename().string();
    ASSERT_FALSE(name.empty());
    ctrlClickTerminal(*window);
    settledScreenshot("preview-ls-link");
    EXPECT_TRUE(detachedPreviewShows(name)) << readText(home_.root() / "app.log");
}
