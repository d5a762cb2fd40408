/*
 * Turns a path or a Markdown text into preview content, or throws the reason why it cannot. load
 * picks the way by the file's extension: Markdown is read, checked as UTF-8 and rendered, an image
 * is read and normalised to PNG. Both go through readLimited, which bounds the bytes taken from
 * disk. The functions share no changing state, only extension sets filled on first use, which
 * suits document loads running on several threads.
 */
#include "app/features/preview/TerminalPreviewLoader.h"

#include "app/features/preview/TerminalMarkdownRenderer.h"
#include "app/platform/ImageCodec.h"
#include "common/Utf8.h"
#include "runtime-core/codec/Failure.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace corvane::TerminalPreviewLoader {

namespace {

std::string resolvedPath(const std::string& path)
{
    // Links are resolved first because readLimited opens with O_NOFOLLOW, which would refuse a
    // path that ends in a link. If resolving fails, the path goes on unchanged and open decides.
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer))
        return buffer;
    return path;
}

// Closes the file on every way out, including a thrown failure. Keep one holder: a copy would
// close the same number twice.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            (void)::close(fd);
    }
};

} // namespace

// The formats the image decoder reads, by their usual extensions.
const std::set<std::string, std::less<>>& imageExtensions()
{
    // Filled once, even when several loads arrive together, since a local static is initialised by
    // one thread while the others wait.
    static const std::set<std::string, std::less<>> extensions = [] {
        auto out = ImageCodec::shared().readableFormats();
        if (out.contains("jpeg"))
            out.insert("jpe");
        return out;
    }();
    return extensions;
}

const std::set<std::string, std::less<>>& markdownExtensions()
{
    static const std::set<std::string, std::less<>> extensions{"md", "markdown", "mdown", "mkd"};
    return extensions;
}

std::string lowercasedExtension(std::string_view path)
{
    const auto slash = path.rfind('/');
    // The folders are cut off first, so "notes.d/README" has no extension, while "a/Read.Me.MD"
    // gives "md".
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return {};
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool isMarkdownPath(std::string_view path) { return markdownExtensions().contains(lowercasedExtension(path)); }

bool previewKind(std::string_view path)
{
    const auto extension = lowercasedExtension(path);
    return markdownExtensions().contains(extension) || imageExtensions().contains(extension);
}

TerminalPreviewContent load(const std::string& path, const TerminalPreviewRemoteCache& remoteCache)
{
    if (isMarkdownPath(path)) {
        const auto bytes = readLimited(path, markdownByteLimit);
        if (!isValidUtf8(bytes))
            fail(TerminalPreviewError::invalidText);
        const auto slash = path.rfind('/');
        // The folder in which the renderer looks for local images: "/d/a.md" gives "/d", "/a.md"
        // gives "/" rather than an empty string, and "a.md" gives ".".
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        return renderMarkdown(bytes, folder, remoteCache);
    }
    if (!previewKind(path))
        fail(TerminalPreviewError::unsupported);
    TerminalPreviewContent content;
    content.imageData = normalizedImage(readLimited(path, imageByteLimit));
    return content;
}

std::string readLimited(const std::string& path, std::size_t limit)
{
    // O_NONBLOCK keeps the open of a named pipe without a writer from hanging; the check for a
    // regular file then refuses it.
    Descriptor file{::open(resolvedPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)};
    if (file.fd < 0)
        fail(TerminalPreviewError::unsupported);
    struct stat status {};
    // Asks the open descriptor, not the path, so the answer holds for the very file that is read
    // below.
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode))
        fail(TerminalPreviewError::unsupported);
    if (static_cast<std::uint64_t>(status.st_size) > limit)
        fail(TerminalPreviewError::tooLarge);
    // Bounded by the limit and one byte: a file that grew since fstat is still refused.
    std::string bytes;
    bytes.resize(limit + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        // A read may return fewer bytes than asked for, so the loop goes on until the end of the
        // file or a full buffer.
        const auto n = ::read(file.fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "read " + path);
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // With a limit of 10 the buffer holds 11 bytes: 10 read bytes pass, and an eleventh proves the
    // file too large.
    if (got > limit)
        fail(TerminalPreviewError::tooLarge);
    bytes.resize(got);
    return bytes;
}

EncodedImage normalizedPicture(std::string_view bytes)
{
    auto image = ImageCodec::shared().normalizedPng(bytes, maxImagePixelSize);
    // Bytes the codec cannot turn into a PNG end here, so callers never receive a missing picture.
    if (!image)
        fail(TerminalPreviewError::invalidImage);
    return std::move(*image);
}

std::string normalizedImage(std::string_view bytes) { return normalizedPicture(bytes).bytes; }

TerminalPreviewContent renderMarkdown(std::string_view text, const std::optional<std::string>& base,
                                      const TerminalPreviewRemoteCache& remoteCache)
{
    // Checked here as well because selected text arrives without passing readLimited; a text of
    // exactly the limit is accepted.
    if (text.size() > markdownByteLimit)
        fail(TerminalPreviewError::tooLarge);
    TerminalMarkdownRenderer renderer(base, remoteCache);
    TerminalPreviewContent content;
    // Rendering must come before remoteImages() is read, since the renderer gathers the addresses
    // while it walks the document.
    content.html = TerminalMarkdownRenderer::page(renderer.renderDocument(text));
    content.markdown = std::string(text);
    content.remoteImages = renderer.remoteImages();
    return content;
}

} // namespace corvane::TerminalPreviewLoader
