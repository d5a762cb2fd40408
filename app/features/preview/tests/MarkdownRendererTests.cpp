/*
 * Renders Markdown to HTML and checks the markup, above all what a document may pull in: links,
 * local images, web images and the limits around them. The helper body builds a fresh renderer for
 * each call, so nothing carries over; tests that read counts or lists afterwards construct a
 * renderer themselves. Local pictures are real PNG files in a temporary folder, and web pictures
 * are handed in through a cache. The last test goes through the loader to check the limit on text
 * size.
 */
#include "app/platform/images/tests/EncodedImages.h"
#include "app/features/preview/TerminalMarkdownRenderer.h"
#include "app/features/preview/TerminalPreviewLoader.h"

#include "common/Base64.h"
#include "common/tests/TemporaryHome.h"
#include "runtime-core/codec/Failure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace corvane;
using corvane::testing::TemporaryHome;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened yields an empty string, not an error, so a missing golden page
// shows up as a mismatch.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& path, std::string_view bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string png(int width, int height, bool noise = false)
{
    return noise ? corvane::testing::noisyPicture(width, height) : corvane::testing::solidPicture(width, height);
}

std::string body(const std::string& markdown, std::optional<std::string> base = std::nullopt,
                 TerminalPreviewRemoteCache cache = {})
{
    TerminalMarkdownRenderer renderer(std::move(base), std::move(cache));
    return renderer.renderDocument(markdown);
}

// Counts matches that do not overlap, as each search resumes behind the last match. The part must
// not be empty, or the search would never advance.
std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

} // namespace

// Each golden/NAME.md renders (without a folder) to the body in golden/NAME.html; with
// CORVANE_UPDATE_GOLDEN set the bodies are written instead, to be read before they are kept.
TEST(MarkdownRenderer, goldenPages)
{
    // Guards against a pass with nothing checked, for instance when the folder holds no .md files.
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(CORVANE_PREVIEW_GOLDEN_DIR)) {
        if (entry.path().extension() != ".md")
            continue;
        // Writing comes before reading, so an update run compares each page with what it has just
        // written and cannot show a regression.
        if (std::getenv("CORVANE_UPDATE_GOLDEN"))
            writeFile(fs::path(entry.path()).replace_extension(".html"), body(readFile(entry.path())) + "\n");
        auto expected = readFile(fs::path(entry.path()).replace_extension(".html"));
        // The update run appends a newline that is not part of the body, so trailing newlines are
        // taken off the expected side.
        while (!expected.empty() && expected.back() == '\n')
            expected.pop_back();
        EXPECT_EQ(body(readFile(entry.path())), expected) << entry.path().filename();
        ++checked;
    }
    EXPECT_GE(checked, 5);
}

TEST(MarkdownRenderer, thePageLoadsNothingAndRunsNothing)
{
    // The policy forbids every load except data: images and inline styles, which is why pictures
    // have to be embedded in the page itself.
    const auto page = TerminalMarkdownRenderer::page("<p>x</p>");
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
    EXPECT_NE(page.find("content=\"default-src 'none'; img-src data:; style-src 'unsafe-inline'; base-uri 'none'; "
                        "form-action 'none'\""),
              std::string::npos);
    EXPECT_TRUE(page.ends_with("<body><p>x</p></body></html>"));
    // Each input character is replaced once; the ampersands that the replacements bring in are not
    // escaped again.
    EXPECT_EQ(TerminalMarkdownRenderer::escape("&<>\"'"), "&amp;&lt;&gt;&quot;&#39;");
}

// Which destinations count as web addresses, mail addresses or none at all, as the page has
// always told them (each case checked against the renderer on the Qt URL parser).
TEST(MarkdownRenderer, linksAndImagesFollowOnlyDestinationsThatParse)
{
    // A refused link keeps only its label as plain text. Refused are, among others, a port above
    // 65535 (99999), a broken percent escape (%zz) and an ASCII host label that begins or ends
    // with a hyphen; in a label with a non-ASCII letter a leading hyphen passes.
    const struct {
        const char* markdown;
        // Some literals are split because a hex escape takes in all hex digits after it: \x8b
        // directly before b.example would read as one longer escape. In the image row, a source
        // that parses but has no picture gives a placeholder, and one that does not parse gives a
        // bare span.
        const char* html;
    } cases[] = {
        {"[a](https://example.com/x) [b](HTTP://Example.COM) [c](mailto:me@example.com) [d](javascript:alert(1)) "
         "[e](ftp://x/y)",
         "<p><a href=\"https://example.com/x\">a</a> <a href=\"HTTP://Example.COM\">b</a> <a "
         "href=\"mailto:me@example.com\">c</a> d e</p>"},
        {"[a](https://-bad.example/) [b](https://a..b/) [c](https://exa~mple.com/) [d](https://a-.example/) "
         "[e](https://a_b.example./)",
         "<p>a b c d <a href=\"https://a_b.example./\">e</a></p>"},
        {"[a](https://[v1.x]/) [b](https://[1:2]/) [c](https://[::1]:8080/) [d](https://[fe80::1%25eth0]/) "
         "[e](https://a:99999/)",
         "<p><a href=\"https://[v1.x]/\">a</a> b <a href=\"https://[::1]:8080/\">c</a> <a "
         "href=\"https://[fe80::1%25eth0]/\">d</a> e</p>"},
        {"[a](https://caf\xc3\xa9"
         ".example/) [b](https://\xc3\xa4"
         "~b/) [c](https://-\xc3\xa4"
         ".example/) [d](https://a\xe2\x80\x8b"
         "b.example/) [e](https://\xef\xbd\x81"
         ".example/)",
         "<p><a href=\"https://caf\xc3\xa9"
         ".example/\">a</a> b <a href=\"https://-\xc3\xa4"
         ".example/\">c</a> <a href=\"https://a\xe2\x80\x8b"
         "b.example/\">d</a> <a href=\"https://\xef\xbd\x81"
         ".example/\">e</a></p>"},
        {"[a](<https://a b/>) [b](https://a/%zz) [c](https://a/%41) [d](notes.md) [e](12:30) [f](https://a/{x}) "
         "[g](https://a/\xc3\xa9"
         ")",
         "<p>a b <a href=\"https://a/%41\">c</a> d e f <a href=\"https://a/\xc3\xa9"
         "\">g</a></p>"},
        {"https://-x.example/ and https://ok.example/ and www.example.com and me@example.com",
         "<p>https://-x.example/ and <a href=\"https://ok.example/\">https://ok.example/</a> and <a "
         "href=\"http://www.example.com\">www.example.com</a> and <a "
         "href=\"mailto:me@example.com\">me@example.com</a></p>"},
        {"![i](https://-bad.example/p.png) ![j](https://good.example/p.png) ![k](https://[v1.x]/p.png) "
         "![l](https://\xc3\xa4"
         "~b/p.png) ![m](javascript:x) ![n](https://a..b/p.png) ![o](<my pic.png>)",
         "<p><span>i</span> <span class=\"image-placeholder\">\xe2\x96\xa7"
         " j</span> <span class=\"image-placeholder\">\xe2\x96\xa7"
         " k</span> <span>l</span> <span class=\"image-placeholder\">\xe2\x96\xa7"
         " m</span> <span>n</span> <span>o</span></p>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(body(c.markdown), c.html) << c.markdown;
}

TEST(MarkdownRenderer, nodesPastTheDepthLimitRenderAsNothing)
{
    // Of 130 nested quotes 127 are rendered, and the text inside the innermost one is dropped with
    // the levels past the limit. At 120 levels the text is still there.
    const auto deep = body(std::string(130, '>') + " hidden text");
    EXPECT_EQ(count(deep, "<blockquote>"), 127u);
    EXPECT_EQ(deep.find("hidden"), std::string::npos);
    EXPECT_NE(body(std::string(120, '>') + " shown").find("shown"), std::string::npos);
}

TEST(MarkdownRenderer, localImagesComeOnlyFromInsideTheFolder)
{
    TemporaryHome home;
    const auto folder = home.root() / "notes";
    const auto outside = home.root() / "outside.png";
    writeFile(folder / "pic.png", png(3, 2));
    writeFile(folder / "sub" / "pic.png", png(3, 2));
    writeFile(folder / "my pic.png", png(3, 2));
    writeFile(outside, png(3, 2));
    // Both links lie in the folder, but this one leads out of it and the next stays inside, so
    // only following them tells the two apart.
    fs::create_symlink(outside, folder / "link.png");
    fs::create_symlink(folder / "pic.png", folder / "inside-link.png");

    // The decoded and normalised path decides: my%20pic.png finds the file with a space,
    // ./sub/../pic.png stays inside, and %2E%2E/outside.png is refused like its plain form.
    const struct {
        std::string source;
        bool embedded;
    } cases[] = {
        {"pic.png", true},
        {"sub/pic.png", true},
        {"./sub/../pic.png", true},
        {"my%20pic.png", true},
        {"inside-link.png", true},
        {"../outside.png", false},
        {"%2E%2E/outside.png", false},
        {outside.string(), false},
        {"link.png", false},
        {"missing.png", false},
        {"sub", false},
        {"file:///etc/hosts", false},
        {"data:image/png;base64,AAAA", false},
    };
    for (const auto& c : cases) {
        const auto html = body("![alt](" + c.source + ")", folder.string());
        EXPECT_EQ(html.find("<img alt=\"alt\" src=\"data:image/png;base64,") != std::string::npos, c.embedded)
            << c.source << " " << html;
        if (!c.embedded) {
            EXPECT_NE(html.find("<span class=\"image-placeholder\">\u25A7 alt</span>"), std::string::npos)
                << c.source << " " << html;
        }
    }
    // Without a folder every relative image is a placeholder; an unparsable source is its text.
    EXPECT_NE(body("![alt](pic.png)").find("image-placeholder"), std::string::npos);
    // The file does exist; the raw space in the source is what stops it. The label is escaped all
    // the same.
    EXPECT_EQ(body("![a <b>](<my pic.png>)", folder.string()), "<p><span>a &lt;b&gt;</span></p>");

    // A plain prefix test would accept /notesx, so a separator has to follow the folder's name. A
    // folder is not inside itself, and the root is a special case because its path already ends in
    // a slash.
    EXPECT_TRUE(TerminalMarkdownRenderer::isInsideFolder("/notes/pic.png", "/notes"));
    EXPECT_FALSE(TerminalMarkdownRenderer::isInsideFolder("/notesx/pic.png", "/notes"));
    EXPECT_FALSE(TerminalMarkdownRenderer::isInsideFolder("/notes", "/notes"));
    EXPECT_TRUE(TerminalMarkdownRenderer::isInsideFolder("/pic.png", "/"));
    EXPECT_FALSE(TerminalMarkdownRenderer::isInsideFolder("/", "/"));
}

TEST(MarkdownRenderer, webImagesWaitForTheirDownloadAndAreListedOnce)
{
    const std::string address = "https://example.com/a.png";
    const std::string markdown = "![one](" + address + ") ![again](" + address + ") ![two](http://example.com/b)";
    TerminalMarkdownRenderer renderer(std::nullopt, {});
    const auto before = renderer.renderDocument(markdown);
    // Three images share two addresses: each use gets its placeholder, while remoteImages lists an
    // address once, in order of first appearance.
    EXPECT_EQ(count(before, "image-placeholder"), 3u);
    EXPECT_EQ(renderer.remoteImages(), (std::vector<std::string>{address, "http://example.com/b"}));

    const auto after = body(markdown, std::nullopt, {{address, png(2, 2)}});
    EXPECT_EQ(count(after, "<img alt=\"one\""), 1u);
    EXPECT_EQ(count(after, "<img alt=\"again\""), 1u);
    EXPECT_EQ(count(after, "image-placeholder"), 1u);

    // 40 distinct web images: 32 handled and listed, the rest only their text.
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "![i" + std::to_string(i) + "](https://example.com/" + std::to_string(i) + ".png) ";
    // Images i0 to i31 fill the limit, and i32 to i39 are text. Nothing is cached here, so an
    // embeddedCount of 32 shows that placeholders use up places too.
    TerminalMarkdownRenderer forty(std::nullopt, {});
    const auto html = forty.renderDocument(many);
    EXPECT_EQ(forty.remoteImages().size(), 32u);
    EXPECT_EQ(count(html, "image-placeholder"), 32u);
    EXPECT_NE(html.find("<span>i39</span>"), std::string::npos);
    EXPECT_EQ(forty.embeddedCount(), 32u);
}

TEST(MarkdownRenderer, theEmbeddedBudgetSkipsWhatDoesNotFitAndStillTakesSmallerImages)
{
    TemporaryHome home;
    const auto folder = home.root() / "notes";
    // A noisy picture whose PNG is large, then a small one.
    const auto large = png(2000, 2000, true);
    // At more than half the limit, two copies cannot both fit. The first use of large.png is
    // embedded, the second is skipped, and the small picture after it still gets in.
    ASSERT_GT(large.size(), TerminalPreviewLoader::imageByteLimit / 2);
    writeFile(folder / "large.png", large);
    writeFile(folder / "small.png", png(4, 4));
    TerminalMarkdownRenderer renderer(folder.string(), {});
    const auto html = renderer.renderDocument("![a](large.png) ![b](large.png) ![c](small.png)");
    EXPECT_NE(html.find("<img alt=\"a\""), std::string::npos);
    EXPECT_EQ(html.find("<img alt=\"b\""), std::string::npos);
    EXPECT_NE(html.find("<img alt=\"c\""), std::string::npos);
    EXPECT_LE(renderer.embeddedBytes(), TerminalPreviewLoader::imageByteLimit);

    // A local file bigger than the budget left is not read at all.
    std::string huge = png(2, 2);
    // The padding takes the file one byte past the limit, while its start is still that of a real
    // PNG.
    huge.resize(TerminalPreviewLoader::imageByteLimit + 1, '\0');
    writeFile(folder / "huge.png", huge);
    EXPECT_NE(body("![h](huge.png)", folder.string()).find("image-placeholder"), std::string::npos);
}

TEST(MarkdownRenderer, onlyTheTextSizeFailsARendering)
{
    // The limit is inclusive: 2,097,152 bytes, or 2 * 1024 * 1024, still render, and one byte more
    // throws.
    EXPECT_NO_THROW((void)TerminalPreviewLoader::renderMarkdown(std::string(2'097'152, 'm'), std::nullopt, {}));
    try {
        (void)TerminalPreviewLoader::renderMarkdown(std::string(2'097'153, 'm'), std::nullopt, {});
        FAIL();
    } catch (const Failure<TerminalPreviewError>& failure) {
        EXPECT_EQ(failure.error, TerminalPreviewError::tooLarge);
    }
    // Empty text is a valid document: it gives the full page around an empty body, and no image
    // data.
    const auto content = TerminalPreviewLoader::renderMarkdown("", std::nullopt, {});
    EXPECT_EQ(content.markdown, "");
    EXPECT_EQ(content.html, TerminalMarkdownRenderer::page(""));
    EXPECT_FALSE(content.imageData);
}
