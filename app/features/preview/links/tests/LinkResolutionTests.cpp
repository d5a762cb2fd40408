/*
 * Cuts words out of rows of cells, then resolves words to targets or failures and compares the
 * results with the expected ones. The resolver tests share a fixture that builds a small project
 * and a home folder on disk, because names, folders and permission bits found there decide the
 * outcome. Each case names a word and, where it matters, the tab's directory; the fixture supplies
 * the rest of the context.
 */
#include "app/features/preview/links/TerminalLinkResolver.h"

#include "common/tests/TemporaryHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace corvane;
using corvane::testing::TemporaryHome;
namespace fs = std::filesystem;
using Kind = TerminalLinkTarget::Kind;
using FailureKind = TerminalLinkResolutionFailure::Kind;

namespace {

// One character per cell, as the view reads a row.
std::vector<std::string> row(const std::string& text)
{
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte of a UTF-8 sequence gives its length: 0xC3, the first byte of é, lies
        // below 0xE0 and means two bytes. The text must be well-formed, and a combining mark would
        // get a cell of its own.
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        cells.push_back(text.substr(i, n));
        i += n;
    }
    return cells;
}

Url web(const std::string& text) { return Url::parse(text).value(); }

} // namespace

TEST(LinkWordExtractor, cutsTheWordUnderTheClickAndTrimsItsEnds)
{
    const std::string line = "see https://example.com/a.png, then";
    // Indexes count cells, not bytes, so 6 in the accented row is the e of the second word. A
    // space, an index past the end or a run that trimming empties gives no word. In
    // ./src/main.cpp:12:4: the inner colons stay and only the last one goes.
    const struct {
        std::string text;
        std::size_t index;
        std::optional<std::string> word;
    } cases[] = {
        {line, 10, "https://example.com/a.png"},
        {line, 3, std::nullopt},
        {line, 1, "see"},
        {"open ./src/main.cpp:12:4: error", 8, "./src/main.cpp:12:4"},
        {"=,:;=", 2, std::nullopt},
        {"(~/notes.md)", 3, "~/notes.md"},
        {"key=value;", 2, "key=value"},
        {"caf\u00e9 men\u00fc", 6, "men\u00fc"},
        {"ab", 5, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalLinkWordExtractor::word(row(c.text), c.index), c.word) << c.text << " @" << c.index;

    // The right half of a wide character reads as an empty cell, which ends a word.
    const std::vector<std::string> wide{"a", "b", "\xe4\xb8\xad", std::string(1, '\0'), "c"};
    // The wide character still belongs to the word; the scan stops at the NUL cell after it, which
    // leaves c as a word of its own.
    EXPECT_EQ(TerminalLinkWordExtractor::word(wide, 0), "ab\xe4\xb8\xad");
    EXPECT_EQ(TerminalLinkWordExtractor::word(wide, 3), std::nullopt);
    EXPECT_EQ(TerminalLinkWordExtractor::word(wide, 4), "c");
}

class LinkResolver : public ::testing::Test {
protected:
    // The files separate the reasons for a result: build.sh has a script extension but no execute
    // bit, run-me has the bit but no extension, and Tool.app is a folder.
    LinkResolver()
    {
        fs::create_directories(root / "project/src");
        fs::create_directories(root / "project/Tool.app");
        fs::create_directories(root / "home");
        touch(root / "project/src/main.cpp", false);
        touch(root / "project/build.sh", false);
        touch(root / "project/run-me", true);
        touch(root / "project/tool.py", true);
        touch(root / "project/notes.txt", false);
        touch(root / "project/Launcher.desktop", false);
        touch(root / "project/App.AppImage", false);
        touch(root / "project/go.command", false);
        touch(root / "home/todo.md", false);
        touch(root / "project/my notes.txt", false);
    }

    // Sets the mode outright to 0700 or 0600, so the umask has no say in whether a file is
    // executable.
    void touch(const fs::path& path, bool executable) const
    {
        std::ofstream(path) << "x";
        fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    }

    // Leaving out directory means the project folder, not a context without one. The lookup is the
    // real one, so the files must exist before the call.
    TerminalLinkResolver::Result resolve(const std::string& word, bool remote = false,
                                         std::optional<std::string> directory = std::nullopt) const
    {
        return TerminalLinkResolver::resolve(
            word, {directory ? directory : std::optional((root / "project").string()), remote},
            (root / "home").string(), TerminalLinkResolver::defaultFileInfo);
    }

    Url local(const std::string& relative, bool folder = false) const
    {
        return Url::fromLocalFile((root / relative).string() + (folder ? "/" : ""));
    }

    // Must stay declared before root, which is initialised from it.
    TemporaryHome home;
    fs::path root = home.root();
};

TEST_F(LinkResolver, webAddressesAndOtherSchemes)
{
    // The image extension is found in the path, whatever its case and despite a query, so
    // A.JPEG?x=1 counts. Failures carry the word as it was given, even the two blanks.
    const struct {
        std::string word;
        TerminalLinkResolver::Result result;
    } cases[] = {
        {"https://example.com/a.png", TerminalLinkTarget{Kind::webImage, web("https://example.com/a.png")}},
        {"http://example.com/pics/A.JPEG?x=1",
         TerminalLinkTarget{Kind::webImage, web("http://example.com/pics/A.JPEG?x=1")}},
        {"HTTPS://Example.com/docs", TerminalLinkTarget{Kind::webPage, web("https://example.com/docs")}},
        {"https://example.com", TerminalLinkTarget{Kind::webPage, web("https://example.com")}},
        {"mailto:me@example.com", TerminalLinkTarget{Kind::otherScheme, web("mailto:me@example.com")}},
        {"ftp://files.example.com/x", TerminalLinkTarget{Kind::otherScheme, web("ftp://files.example.com/x")}},
        {"ssh:host", TerminalLinkTarget{Kind::otherScheme, web("ssh:host")}},
        {"https://", TerminalLinkResolutionFailure{FailureKind::invalid, "https://"}},
        {"  ", TerminalLinkResolutionFailure{FailureKind::invalid, "  "}},
        // One slash only: no address, a relative path.
        {"https:/nothing", TerminalLinkResolutionFailure{FailureKind::notFound, "https:/nothing"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve(c.word), c.result) << c.word;
}

TEST_F(LinkResolver, pathsWithLineNumbersHomeAndFileUrls)
{
    const std::string project = (root / "project").string();
    // A position such as :12:4, or an unfinished :12:, does not reach the URL, but a failure keeps
    // the full word, as missing.txt:3 shows. An empty third column stands for the project folder.
    // With a blank directory notes.txt is not found, although the project has one.
    const struct {
        std::string word;
        TerminalLinkResolver::Result result;
        std::optional<std::string> directory;
    } cases[] = {
        {"src/main.cpp:12:4", TerminalLinkTarget{Kind::localItem, local("project/src/main.cpp")}, {}},
        {"src/main.cpp:12:", TerminalLinkTarget{Kind::localItem, local("project/src/main.cpp")}, {}},
        {"./src/../src/main.cpp", TerminalLinkTarget{Kind::localItem, local("project/src/main.cpp")}, {}},
        {"src", TerminalLinkTarget{Kind::localItem, local("project/src", true)}, {}},
        {"~/todo.md", TerminalLinkTarget{Kind::localItem, local("home/todo.md")}, {}},
        {"~", TerminalLinkTarget{Kind::localItem, local("home", true)}, {}},
        {project + "/notes.txt", TerminalLinkTarget{Kind::localItem, local("project/notes.txt")}, {}},
        {"file://" + project + "/notes.txt", TerminalLinkTarget{Kind::localItem, local("project/notes.txt")}, {}},
        {"file://" + project + "/my%20notes.txt",
         TerminalLinkTarget{Kind::localItem, local("project/my notes.txt")},
         {}},
        {"notes.txt", TerminalLinkTarget{Kind::localItem, local("project/notes.txt")}, "file://" + project},
        {"todo.md", TerminalLinkTarget{Kind::localItem, local("home/todo.md")}, "~"},
        {"$HOME", TerminalLinkResolutionFailure{FailureKind::notFound, "$HOME"}, {}},
        {"missing.txt:3", TerminalLinkResolutionFailure{FailureKind::notFound, "missing.txt:3"}, {}},
        {"notes.txt", TerminalLinkResolutionFailure{FailureKind::notFound, "notes.txt"}, " "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve(c.word, false, c.directory), c.result) << c.word;

    // A remote tab's paths name files on another machine, whatever they look like.
    EXPECT_EQ(resolve("src/main.cpp", true),
              (TerminalLinkResolver::Result{TerminalLinkResolutionFailure{FailureKind::remotePath, "src/main.cpp"}}));
    // The file exists on this machine, yet the remote flag wins. The failure names the path, not
    // the file URL that was clicked.
    EXPECT_EQ(
        resolve("file://" + project + "/notes.txt", true),
        (TerminalLinkResolver::Result{TerminalLinkResolutionFailure{FailureKind::remotePath, project + "/notes.txt"}}));
}

TEST_F(LinkResolver, whatCouldRunIsOnlyShown)
{
    // Either sign is enough: the execute bit, as on run-me, or the extension, as on build.sh. A
    // folder's search permission uses the same execute bits, so they must not count there: src is
    // opened, while Tool.app is held back by its extension.
    const struct {
        std::string word;
        Kind kind;
    } cases[] = {
        {"run-me", Kind::revealInFinder},
        {"tool.py", Kind::revealInFinder},
        {"build.sh", Kind::revealInFinder},
        {"go.command", Kind::revealInFinder},
        {"Tool.app", Kind::revealInFinder},
        {"Launcher.desktop", Kind::revealInFinder},
        {"App.AppImage", Kind::revealInFinder},
        {"notes.txt", Kind::localItem},
        {"src", Kind::localItem},
    };
    for (const auto& c : cases) {
        const auto result = resolve(c.word);
        ASSERT_TRUE(std::holds_alternative<TerminalLinkTarget>(result)) << c.word;
        EXPECT_EQ(std::get<TerminalLinkTarget>(result).kind, c.kind) << c.word;
    }
    // An executable file with an extension is only shown, too.
    touch(root / "project/tool.txt", true);
    EXPECT_EQ(std::get<TerminalLinkTarget>(resolve("tool.txt")).kind, Kind::revealInFinder);
}
