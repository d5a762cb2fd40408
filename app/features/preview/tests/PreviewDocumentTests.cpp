/*
 * Tests how a preview document loads a file, a text or an image, follows later changes and fetches
 * web images. Loads run apart from the test, and their results reach the document through the
 * tab's main queue. A test therefore has to let settle() run until the state it wants is there
 * before it reads content or error. open() does this for the first load, while tests about loads
 * under way call make() directly.
 */
#include "app/platform/images/tests/EncodedImages.h"
#include "app/features/preview/TerminalPreviewDocument.h"
#include "app/features/preview/tests/LoopbackHttpServer.h"
#include "app/platform/network/tests/QtTestLoop.h"

#include "app/model/L10n.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace corvane;
using namespace corvane::testing;
namespace fs = std::filesystem;

namespace {

// The temporary stream is closed at the end of the statement, so the bytes are on file when the
// function returns. Opening truncates, so a second call replaces the earlier text.
void writeFile(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class PreviewDocument : public WorkspaceTest {
protected:
    PreviewDocument()
    {
        ensureQtTestLoop(); // the HTTP client of web images runs on it
        workspace = makeWorkspace();
        tab = workspace->openNewTab();
        // Set before any document is made, because a document's sourceTitle is compared with this
        // title.
        tab->title.set("build tab");
    }
    // Runs before the members and the base fixture are destroyed, so no load is still running when
    // the workspace and its main queue go away.
    ~PreviewDocument() override { TerminalPreviewDocument::waitForLoads(); }

    // Returns a document whose first load has ended, in content or in an error. A wait that fails
    // is recorded with EXPECT, since ASSERT can't be used in a function that returns a value.
    std::shared_ptr<TerminalPreviewDocument> open(std::optional<std::string> path,
                                                  std::optional<std::string> text = std::nullopt)
    {
        auto document = TerminalPreviewDocument::make(*tab, std::move(path), std::move(text));
        EXPECT_TRUE(settle([&] { return !document->loading(); }));
        return document;
    }

    // Runs the tab's main queue and the HTTP client's loop until `condition` holds.
    template <class Condition>
    bool settle(Condition condition)
    {
        // The queue runs before each check, so a result that has just been handed back is already
        // applied when the condition looks at it.
        return waitFor([&] {
            main.runPending();
            return condition();
        });
    }

    std::string file(const std::string& name) const { return (home.root() / name).string(); }

    std::shared_ptr<TerminalWorkspace> workspace;
    std::shared_ptr<TerminalSession> tab;
};

} // namespace

TEST_F(PreviewDocument, aFileDocumentFollowsItsFileAndATextDocumentStaysPut)
{
    writeFile(file("notes.md"), "# First");
    auto document = open(file("notes.md"));
    EXPECT_EQ(document->sourceID, tab->id);
    EXPECT_EQ(document->sourceTitle, "build tab");
    EXPECT_EQ(document->displayTitle(), "notes.md");
    EXPECT_TRUE(document->hasChangeTimer());
    ASSERT_TRUE(document->content());
    EXPECT_EQ(document->content()->markdown, "# First");

    // An edit reloads within about a second; a deletion shows the load error.
    writeFile(file("notes.md"), "# Second, longer");
    // The condition runs many times, so it tests content() before reading through it.
    ASSERT_TRUE(settle([&] { return document->content() && document->content()->markdown == "# Second, longer"; }));
    fs::remove(file("notes.md"));
    // The error takes the place of the loaded content; the last good text is not kept beside it.
    ASSERT_TRUE(settle([&] { return document->error().has_value(); }));
    EXPECT_EQ(document->error(), L10n::string("preview.load_error"));
    EXPECT_FALSE(document->content());

    const auto text = open(std::nullopt, "*selected*");
    EXPECT_FALSE(text->hasChangeTimer());
    EXPECT_EQ(text->displayTitle(), L10n::string("preview.selection"));
    EXPECT_NE(text->content()->html->find("<em>selected</em>"), std::string::npos);

    // Made directly because open() passes no image or title. The empty title is kept as it is, and
    // no default such as the one for selected text replaces it.
    const auto image = TerminalPreviewDocument::make(*tab, std::nullopt, std::nullopt, solidPng(7, 3), "");
    ASSERT_TRUE(settle([&] { return !image->loading(); }));
    EXPECT_FALSE(image->hasChangeTimer());
    EXPECT_EQ(image->displayTitle(), "");
    EXPECT_EQ(image->providedImage, solidPng(7, 3).bytes);
    EXPECT_EQ(decodedSize(*image->content()->imageData), (ImageSize{7, 3}));
}

TEST_F(PreviewDocument, waitingForLoadsReturnsOnlyOnceEveryRunningLoadHasHandedBackItsResult)
{
    writeFile(file("big.png"), solidPicture(1600, 1200));
    writeFile(file("b.md"), "# B");
    // open() would wait for each load to end, leaving nothing for waitForLoads() to wait for.
    const auto picture = TerminalPreviewDocument::make(*tab, file("big.png"), std::nullopt);
    const auto text = TerminalPreviewDocument::make(*tab, file("b.md"), std::nullopt);
    // After this wait both results must already be queued, so a single pass of the main queue
    // applies them. A result handed back later would leave loading() true below.
    TerminalPreviewDocument::waitForLoads();
    main.runPending();
    EXPECT_FALSE(picture->loading());
    EXPECT_FALSE(text->loading());
    ASSERT_TRUE(picture->content());
    EXPECT_EQ(decodedSize(picture->content()->imageData.value_or("")), (ImageSize{1600, 1200}));
}

TEST_F(PreviewDocument, onlyTheNewestLoadIsApplied)
{
    writeFile(file("a.md"), "old");
    auto document = open(file("a.md"));
    writeFile(file("a.md"), "new text");
    // The main queue doesn't run between the two calls, so the second load starts before the first
    // can be applied. Loading ends with the newer one.
    document->reload();
    document->reload();
    EXPECT_TRUE(document->loading());
    ASSERT_TRUE(settle([&] { return !document->loading(); }));
    EXPECT_EQ(document->content()->markdown, "new text");

    // 2 MiB is 2,097,152 bytes, so this file is one byte too long and ends in an error without
    // content.
    writeFile(file("big.md"), std::string(2'097'153, 'x'));
    const auto big = open(file("big.md"));
    EXPECT_FALSE(big->content());
    EXPECT_TRUE(big->error());
}

TEST_F(PreviewDocument, webImagesAreDownloadedOneByOneOnRequest)
{
    LoopbackHttpServer server;
    server.route("/good.png", {.body = solidPicture(9, 5)});
    // The first address fails; the second still arrives and the page embeds it.
    const std::string markdown = "![bad](" + server.url("/missing.png") + ") ![good](" + server.url("/good.png") + ")";
    auto document = open(std::nullopt, markdown);
    ASSERT_EQ(document->content()->remoteImages.size(), 2u);
    // Until the images are requested the page has no image element at all, only the list of remote
    // addresses.
    EXPECT_EQ(document->content()->html->find("<img"), std::string::npos);

    document->loadRemoteImages();
    EXPECT_TRUE(document->loadingRemote());
    document->loadRemoteImages(); // a second run while one is under way does nothing
    // The checks below read the downloads as well as the page built from them, so both flags have
    // to be down.
    ASSERT_TRUE(settle([&] { return !document->loadingRemote() && !document->loading(); }));
    // One request for each address, in the order of the text, also shows that the second call
    // above started nothing.
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"/missing.png", "/good.png"}));
    // One failed address sets the error but doesn't discard the image that arrived.
    EXPECT_EQ(document->remoteError(), L10n::string("preview.remote_error"));
    EXPECT_TRUE(document->remoteCache().contains(server.url("/good.png")));
    EXPECT_NE(document->content()->html->find("<img alt=\"good\""), std::string::npos);
    EXPECT_EQ(document->content()->html->find("<img alt=\"bad\""), std::string::npos);

    // Content without web images starts no run.
    auto plain = open(std::nullopt, "no images");
    plain->loadRemoteImages();
    EXPECT_FALSE(plain->loadingRemote());
}
