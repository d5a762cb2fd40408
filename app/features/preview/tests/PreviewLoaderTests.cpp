/*
 * Checks which paths the preview loader takes, how many bytes it reads and what it returns for
 * markdown and images. Tests write their files under a temporary home and call the loader
 * directly, without a document or a queue. loadError() turns a typed failure into a value to
 * compare, and loadedImage() decodes the returned PNG to get its size.
 */
#include "app/platform/images/tests/EncodedImages.h"
#include "app/features/preview/TerminalPreviewLoader.h"

#include "common/tests/TemporaryHome.h"
#include "runtime-core/codec/Failure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace corvane;
using corvane::testing::decodedSize;
using corvane::testing::solidPicture;
using corvane::testing::TemporaryHome;
namespace fs = std::filesystem;
using Error = TerminalPreviewError;

namespace {

void writeFile(const fs::path& path, std::string_view bytes)
{
    // Does nothing when the folder exists, so files directly under the home root work as well as
    // nested ones.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Empty means the load succeeded. An exception of another type isn't caught here and fails the
// test.
std::optional<Error> loadError(const std::string& path)
{
    try {
        (void)TerminalPreviewLoader::load(path, {});
        return std::nullopt;
    } catch (const Failure<Error>& failure) {
        return failure.error;
    }
}

// The size of the PNG an image file loads as.
std::optional<ImageSize> loadedImage(const std::string& path)
{
    const auto content = TerminalPreviewLoader::load(path, {});
    EXPECT_FALSE(content.markdown);
    EXPECT_TRUE(content.imageData);
    // value_or returns a temporary, which the const reference keeps alive to the end of the
    // function. Missing data becomes an empty string and fails the signature check instead of
    // being dereferenced.
    const auto& png = content.imageData.value_or("");
    EXPECT_TRUE(png.starts_with("\x89PNG"));
    return decodedSize(png);
}

class PreviewLoader : public ::testing::Test {
protected:
    std::string at(const std::string& name) const { return (home.root() / name).string(); }
    TemporaryHome home;
};

} // namespace

TEST_F(PreviewLoader, markdownAndImagesAreKnownByTheirExtension)
{
    // Upper-case and mixed spellings show that the case of the extension doesn't matter.
    for (const char* path : {"/a/NOTES.MD", "/a/x.markdown", "/a/x.mdown", "/a/x.mkd", "/a/p.png", "/a/p.JPG",
                             "/a/p.jpeg", "/a/p.gif", "/a/p.bmp", "/a/p.tiff", "/a/p.webp"})
        EXPECT_TRUE(TerminalPreviewLoader::previewKind(path)) << path;
    // In "/a/.md" the dot starts the name, so there is no extension; "/a/x.md/" ends in a slash
    // and names no file; of "tar.gz" only the last part counts.
    for (const char* path : {"/a/notes.txt", "/a/noext", "/a/.md", "/a/archive.tar.gz", "/a/x.md/", "/a/x.pdf"})
        EXPECT_FALSE(TerminalPreviewLoader::previewKind(path)) << path;
}

TEST_F(PreviewLoader, markdownFilesWithinTheirLimitAndValidUtf8)
{
    writeFile(at("exact.md"), std::string(TerminalPreviewLoader::markdownByteLimit, 'a'));
    writeFile(at("over.md"), std::string(TerminalPreviewLoader::markdownByteLimit + 1, 'a'));
    // The byte c3 opens a two-byte UTF-8 sequence, but 28 is a plain "(" and can't continue it.
    writeFile(at("bad.md"), "ok \xc3\x28 broken");
    writeFile(at("empty.md"), "");
    writeFile(at("CAPS.MD"), "# Hi");
    writeFile(at("plain.txt"), "# Hi");

    const auto exact = TerminalPreviewLoader::load(at("exact.md"), {});
    EXPECT_EQ(exact.markdown->size(), TerminalPreviewLoader::markdownByteLimit);
    EXPECT_TRUE(exact.html);
    EXPECT_EQ(TerminalPreviewLoader::load(at("CAPS.MD"), {}).html->find("<h1>Hi</h1>") != std::string::npos, true);
    const auto empty = TerminalPreviewLoader::load(at("empty.md"), {});
    // Holds only if markdown is present and empty; a missing value would not equal "".
    EXPECT_EQ(empty.markdown, "");
    EXPECT_TRUE(empty.remoteImages.empty());

    EXPECT_EQ(loadError(at("over.md")), Error::tooLarge);
    EXPECT_EQ(loadError(at("bad.md")), Error::invalidText);
    // The same text loads from CAPS.MD, so the extension alone causes this refusal.
    EXPECT_EQ(loadError(at("plain.txt")), Error::unsupported);
}

TEST_F(PreviewLoader, onlyRegularFilesAreRead)
{
    // The names carry supported extensions, so the refusals below come from the kind of file and
    // not from its name.
    fs::create_directories(at("folder.md"));
    // Nobody writes to this pipe. A plain blocking open for reading would wait for a writer and
    // hang the test.
    ASSERT_EQ(::mkfifo(at("pipe.md").c_str(), 0600), 0);
    writeFile(at("target.png"), solidPicture(5, 4));
    fs::create_symlink(at("target.png"), at("link.png"));
    fs::create_symlink("/dev/null", at("device.md"));

    EXPECT_EQ(loadError(at("folder.md")), Error::unsupported);
    EXPECT_EQ(loadError(at("pipe.md")), Error::unsupported);
    EXPECT_EQ(loadError(at("device.md")), Error::unsupported);
    EXPECT_EQ(loadError(at("missing.png")), Error::unsupported);
    // Links are followed and their target is judged: a regular file loads, while the link to a
    // device is refused.
    EXPECT_EQ(loadedImage(at("link.png")), (ImageSize{5, 4}));
    // /dev/zero never ends, yet the error is unsupported and not tooLarge, so the file's kind
    // decides before the limit of 10 bytes.
    try {
        (void)TerminalPreviewLoader::readLimited("/dev/zero", 10);
        FAIL();
    } catch (const Failure<Error>& failure) {
        EXPECT_EQ(failure.error, Error::unsupported);
    }
}

TEST_F(PreviewLoader, imagesComeBackAsUprightPngsOfAtMost4096Pixels)
{
    writeFile(at("wide.png"), solidPicture(10000, 2000));
    writeFile(at("small.jpg"), solidPicture(100, 100, "JPEG"));
    writeFile(at("turned.jpg"), solidPicture(40, 20, "JPEG", true));
    writeFile(at("text.png"), "this is text");
    writeFile(at("empty.png"), "");

    // The longer side shrinks from 10000 to 4096, a factor of 0.4096, and 2000 becomes 819.2, cut
    // to 819. Images already within the limit keep their size.
    EXPECT_EQ(loadedImage(at("wide.png")), (ImageSize{4096, 819}));
    EXPECT_EQ(loadedImage(at("small.jpg")), (ImageSize{100, 100}));
    // The picture is stored as 40 by 20 with a turned orientation; the loader applies the turn, so
    // the sides swap.
    EXPECT_EQ(loadedImage(at("turned.jpg")), (ImageSize{20, 40}));
    EXPECT_EQ(loadError(at("text.png")), Error::invalidImage);
    EXPECT_EQ(loadError(at("empty.png")), Error::invalidImage);
}

TEST_F(PreviewLoader, imageFilesWithinTheirLimit)
{
    // A real PNG padded to the limit by trailing bytes that decoders ignore.
    std::string exact = solidPicture(6, 6);
    // The encoded picture is far smaller than the limit, so resize only appends and leaves the
    // image data whole.
    exact.resize(TerminalPreviewLoader::imageByteLimit, '\0');
    writeFile(at("exact.png"), exact);
    exact.push_back('\0');
    writeFile(at("over.png"), exact);
    EXPECT_EQ(loadedImage(at("exact.png")), (ImageSize{6, 6}));
    // The picture itself would still decode; the one extra byte is what refuses it.
    EXPECT_EQ(loadError(at("over.png")), Error::tooLarge);
}
