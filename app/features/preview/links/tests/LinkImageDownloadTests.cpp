/*
 * Downloads images over real loopback sockets and checks the files that land on disk or the error
 * that comes back. The network tests give the server its routes, then call the fixture's download,
 * which starts the asynchronous downloader and runs the event loop until the callback has
 * delivered a path or an error. The runtime directory points into a temporary home, so the preview
 * folder is created there. The last test calls the naming and pruning functions directly.
 */
#include "app/features/preview/links/TerminalLinkImageDownloader.h"
#include "app/features/preview/tests/LoopbackHttpServer.h"
#include "app/platform/network/tests/QtTestLoop.h"

#include "common/tests/TemporaryHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <utime.h>

using namespace corvane;
using namespace corvane::testing;
namespace fs = std::filesystem;
using Error = TerminalLinkImageDownloadError;

namespace {

class LinkImageDownload : public ::testing::Test {
protected:
    // The members are built before this body runs, so home already exists here. The preview folder
    // is expected below this directory, so the variable has to be set before the first download.
    LinkImageDownload()
    {
        ::setenv("XDG_RUNTIME_DIR", (home.root() / "run").c_str(), 1);
        fs::create_directories(home.root() / "run");
        fs::permissions(home.root() / "run", fs::perms::owner_all);
    }
    ~LinkImageDownload() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    TerminalLinkImageDownloader::Result download(const std::string& path)
    {
        std::optional<TerminalLinkImageDownloader::Result> result;
        TerminalLinkImageDownloader::start(Url::parse(server.url(path)).value(),
                                           [&](TerminalLinkImageDownloader::Result r) { result = std::move(r); });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); })) << path;
        // After a timeout the expectation above has already failed; the substitute error lets the
        // caller go on instead of throwing on an empty optional.
        return result.value_or(Error{.kind = Error::Kind::transport, .message = "no answer"});
    }

    // The event loop first: the HTTP client runs on it.
    const bool loop = (ensureQtTestLoop(), true);
    TemporaryHome home;
    LoopbackHttpServer server;
};

} // namespace

TEST_F(LinkImageDownload, anImageLandsInAPrivateFolderOfItsOwn)
{
    server.route("/pics/cat.png", {.body = "\x89PNG image"});
    server.route("/shot", {.contentType = "IMAGE/JPEG", .body = "jpeg"});
    const auto first = download("/pics/cat.png");
    ASSERT_TRUE(std::holds_alternative<std::string>(first)) << std::get<Error>(first).description();
    const fs::path file = std::get<std::string>(first);
    EXPECT_EQ(file.filename(), "cat.png");
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "\x89PNG image");

    const fs::path root = TerminalLinkImageDownloader::rootFolder();
    EXPECT_EQ(root, home.root() / "run/corvane/CorvaneLinkPreviews");
    EXPECT_EQ(file.parent_path().parent_path(), root);
    struct stat status {};
    ASSERT_EQ(::stat(root.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // The same name twice does not collide; the media type gives a missing extension.
    const auto second = download("/pics/cat.png");
    ASSERT_TRUE(std::holds_alternative<std::string>(second));
    EXPECT_NE(fs::path(std::get<std::string>(second)).parent_path(), file.parent_path());
    const auto typed = download("/shot");
    ASSERT_TRUE(std::holds_alternative<std::string>(typed));
    EXPECT_EQ(fs::path(std::get<std::string>(typed)).filename(), "shot.jpg");
    // A redirect is followed; the file is named after the address asked for.
    server.route("/moved", {.status = 302, .contentType = "", .location = "/pics/cat.png"});
    const auto moved = download("/moved");
    ASSERT_TRUE(std::holds_alternative<std::string>(moved)) << std::get<Error>(moved).description();
    // The base name comes from /moved, but .png has to come from the final answer, as the redirect
    // itself sends no media type.
    EXPECT_EQ(fs::path(std::get<std::string>(moved)).filename(), "moved.png");
    EXPECT_EQ(server.requests().back(), "/pics/cat.png");

    // A folder of another user's making, or one open to others, is not used.
    fs::permissions(root, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // The mode is now 0705, since permissions replaces the old bits. The route still answers with
    // a good image, so the refusal comes from the folder's state.
    const auto refused = download("/pics/cat.png");
    ASSERT_TRUE(std::holds_alternative<Error>(refused));
    EXPECT_EQ(std::get<Error>(refused).kind, Error::Kind::transport);
}

TEST_F(LinkImageDownload, statusTypeAndSizeAreCheckedWhileItRuns)
{
    const std::string big(TerminalLinkImageDownloader::maxImageBytes + 1, 'x');
    server.route("/missing.png", {.status = 404, .contentType = "image/png", .body = "png"});
    server.route("/page.png", {.contentType = "Text/HTML; charset=utf-8", .body = "<html>"});
    server.route("/untyped.png", {.contentType = "", .body = "x"});
    // One byte is sent, but the header promises one more than the limit, so only the announced
    // length can give tooLarge. The streamed route is the reverse: no length is announced, and
    // only counting the received bytes reveals the excess.
    server.route("/announced.png",
                 {.body = "x", .announcedLength = std::int64_t(TerminalLinkImageDownloader::maxImageBytes + 1)});
    server.route("/streamed.png", {.body = big, .announceLength = false});
    // Whole errors are compared, not just their kind. The page case, for example, expects the type
    // in lower case and without its charset parameter.
    const struct {
        std::string path;
        Error error;
    } cases[] = {
        {"/missing.png", {.kind = Error::Kind::badStatus, .status = 404}},
        {"/page.png", {.kind = Error::Kind::notAnImage, .mimeType = "text/html"}},
        {"/untyped.png", {.kind = Error::Kind::notAnImage}},
        {"/announced.png", {.kind = Error::Kind::tooLarge}},
        {"/streamed.png", {.kind = Error::Kind::tooLarge}},
    };
    for (const auto& c : cases) {
        const auto result = download(c.path);
        ASSERT_TRUE(std::holds_alternative<Error>(result)) << c.path;
        EXPECT_EQ(std::get<Error>(result), c.error) << c.path << " " << std::get<Error>(result).description();
    }

    // Nobody listening: the transport's own description.
    TerminalLinkImageDownloader::Result refused = Error{};
    // A separate flag, because refused holds an Error from the start and could not show whether
    // the callback ran.
    bool arrived = false;
    TerminalLinkImageDownloader::start(Url::parse("http://127.0.0.1:9/x.png").value(), [&](auto r) {
        refused = std::move(r);
        arrived = true;
    });
    ASSERT_TRUE(waitFor([&] { return arrived; }));
    ASSERT_TRUE(std::holds_alternative<Error>(refused));
    EXPECT_EQ(std::get<Error>(refused).kind, Error::Kind::transport);
    EXPECT_FALSE(std::get<Error>(refused).message.empty());
}

TEST_F(LinkImageDownload, fileNamesAndPruning)
{
    // An extension in the address wins over the media type, as with photo.webp sent as image/png.
    // Segments are judged after decoding: %2E%2E counts as .. and a%2Fb would contain a slash, so
    // both fall back to the base name image.
    const struct {
        const char* url;
        std::optional<std::string> type;
        std::string name;
    } cases[] = {
        {"https://h", "image/png", "image.png"},
        {"https://h/", "image/png", "image.png"},
        {"https://h/album/", "image/jpeg", "album.jpg"},
        {"https://h/a/photo.webp", "image/png", "photo.webp"},
        {"https://h/vector", "image/svg+xml", "vector.svg"},
        {"https://h/raw", std::nullopt, "raw"},
        {"https://h/a/..", "image/png", "image.png"},
        {"https://h/a/%2E%2E", "image/png", "image.png"},
        {"https://h/a%2Fb", "image/gif", "image.gif"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalLinkImageDownloader::fileName(Url::parse(c.url).value(), c.type), c.name) << c.url;

    const fs::path root = home.root() / "prune";
    fs::create_directories(root / "old");
    fs::create_directories(root / "new");
    // Sets both times to second 1000. The call below passes 1000 plus the age limit plus 1 as the
    // current time, so old is one second past the limit, while new keeps its real modification
    // time.
    const utimbuf old{1000, 1000};
    ::utime((root / "old").c_str(), &old);
    TerminalLinkImageDownloader::prune(root.string(), 1000 + TerminalLinkImageDownloader::pruneAgeSeconds + 1);
    EXPECT_FALSE(fs::exists(root / "old"));
    EXPECT_TRUE(fs::exists(root / "new"));
}
