/*
 * Fetches a linked image over HTTP into memory and writes it to a new folder below a private root.
 * The three handlers of the one request share a Download: the head handler rejects early, the body
 * handler collects and bounds the bytes, and the end handler saves them. The first to settle the
 * outcome takes the completion, so a later one finds nothing to call. Saving runs in a fixed
 * order: root, pruning, new folder, file name, write.
 */
#include "app/features/preview/links/TerminalLinkImageDownloader.h"

#include "app/platform/XdgPaths.h"
#include "app/platform/http/HttpClient.h"
#include "common/PrivateFiles.h"
#include "common/Uuid.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace corvane {

namespace {

// Null, empty and relative paths count as no directory, so an unset or odd XDG_RUNTIME_DIR leads
// to the cache folder. stat follows links, so a link to a directory passes.
bool isDirectory(const char* path)
{
    struct stat status {};
    return path && path[0] == '/' && ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

void ensurePrivate(const std::string& folder)
{
    if (const auto error = ensurePrivateDirectory(folder); error != PrivateFileError::none)
        throw std::runtime_error(folder + ": " + toString(error));
}

// Missing folders of a path made 0700, as the XDG rules ask for the user's own folders.
void makeParents(const std::string& path)
{
    std::string prefix;
    // An absolute path yields "/" as its first part, so "/home/u/.cache" is tried as "/", "/home",
    // "/home/u" and "/home/u/.cache". The test for "/" avoids a double slash after the root.
    for (const auto& part : std::filesystem::path(path)) {
        prefix = prefix.empty() || prefix == "/" ? prefix + part.string() : prefix + "/" + part.string();
        // EEXIST is the normal case for the upper folders, which keep the mode they have.
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error(prefix + ": " + std::strerror(errno));
    }
}

using Error = TerminalLinkImageDownloadError;
using Downloader = TerminalLinkImageDownloader;

// The media type of a Content-Type value: lower case, without its parameters.
std::optional<std::string> mediaType(const std::optional<std::string>& contentType)
{
    if (!contentType || contentType->empty())
        return std::nullopt;
    // Without a ';' find returns npos and substr takes the whole value. " Image/PNG ; q=1" ends as
    // "image/png"; a value of blanks alone ends as an empty string, which the head handler
    // rejects.
    std::string type = contentType->substr(0, contentType->find(';'));
    const auto first = type.find_first_not_of(" \t");
    const auto last = type.find_last_not_of(" \t");
    type = first == std::string::npos ? std::string() : type.substr(first, last - first + 1);
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return type;
}

std::optional<std::uint64_t> contentLength(const std::optional<std::string>& value)
{
    // Nineteen digits are at most 9,999,999,999,999,999,999, which fits 64 unsigned bits, so
    // stoull cannot overflow. Anything else counts as an unknown length.
    if (!value || value->empty() || value->size() > 19
        || !std::all_of(value->begin(), value->end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoull(*value);
}

// The state of one download, shared by the exchange's handlers.
struct Download {
    Url url;
    Downloader::Completion completion;
    std::string received{};
    std::optional<std::string> mimeType{};

    void finish(Downloader::Result result)
    {
        // The member is emptied before the call, so the completion runs once however many handlers
        // report an outcome.
        if (auto done = std::exchange(completion, nullptr))
            done(std::move(result));
    }
    // Returns false so that a handler can report the error and give its own return value in one
    // statement.
    bool fail(Error error)
    {
        finish(std::move(error));
        return false;
    }
};

} // namespace

std::string TerminalLinkImageDownloadError::description() const
{
    switch (kind) {
    case Kind::badStatus: return "badStatus(" + std::to_string(status) + ")";
    case Kind::notAnImage: return "notAnImage(" + mimeType.value_or("") + ")";
    case Kind::transport: return "transport(" + message + ")";
    case Kind::tooLarge: return "tooLarge";
    }
    return {};
}

void TerminalLinkImageDownloader::start(const Url& url, Completion completion)
{
    // Each handler holds this pointer, so the state lives as long as one of them does and start
    // need not keep it.
    auto download = std::make_shared<Download>(Download{url, std::move(completion)});
    HttpRequest request;
    request.url = url.toString();
    request.timeoutSeconds = requestTimeoutMilliseconds / 1000.0;
    request.totalTimeoutSeconds = resourceTimeoutMilliseconds / 1000.0;
    request.redirects = HttpRedirects::noLessSafe;
    request.ephemeral = true;
    HttpHandlers handlers;
    handlers.onHead = [download](const HttpResponseHead& head) {
        if (head.status < 200 || head.status > 299)
            return download->fail({.kind = Error::Kind::badStatus, .status = head.status});
        download->mimeType = mediaType(head.header("Content-Type"));
        const auto& type = download->mimeType;
        if (!type || !type->starts_with("image/"))
            return download->fail({.kind = Error::Kind::notAnImage, .mimeType = type});
        // A declared length can only end the download early. If it is missing or too small, the
        // count in the body handler decides.
        if (const auto length = contentLength(head.header("Content-Length")); length && *length > maxImageBytes)
            return download->fail({.kind = Error::Kind::tooLarge});
        return true;
    };
    handlers.onBody = [download](std::string_view bytes) {
        // The bytes are added before the test, so memory may exceed the limit by up to one chunk.
        download->received.append(bytes);
        if (download->received.size() > maxImageBytes)
            return download->fail({.kind = Error::Kind::tooLarge});
        return true;
    };
    handlers.onEnd = [download](std::optional<HttpError> failure) {
        if (failure) {
            // If the head or body handler has already failed the download, the completion is gone
            // and this does nothing.
            download->fail({.kind = Error::Kind::transport, .message = failure->message});
            return;
        }
        // save throws when a folder or the file cannot be made; the catch turns that into an error
        // for the caller, under the transport kind.
        try {
            download->finish(save(download->url, download->mimeType, download->received));
        } catch (const std::exception& e) {
            download->fail({.kind = Error::Kind::transport, .message = e.what()});
        }
    };
    (void)HttpClient::shared().send(std::move(request), std::move(handlers));
}

std::string TerminalLinkImageDownloader::rootFolder()
{
    std::string parent;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); isDirectory(runtime)) {
        parent = std::string(runtime) + "/corvane";
    } else {
        makeParents(xdg::cacheHome());
        parent = xdg::cacheHome() + "/Corvane";
    }
    // The parent is checked before the root is made in it, so nothing is created below a folder
    // that failed the check.
    ensurePrivate(parent);
    const std::string root = parent + "/" + folderName;
    ensurePrivate(root);
    return root;
}

void TerminalLinkImageDownloader::prune(const std::string& root, double nowSeconds)
{
    DIR* directory = ::opendir(root.c_str());
    if (!directory)
        return;
    // Paths are gathered first and removed after closedir, so the listing does not change while it
    // is read.
    std::vector<std::string> old;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat status {};
        const std::string path = root + "/" + name;
        // lstat gives a link's own time, not that of its target, so a link is judged and removed
        // as an entry in its own right.
        if (::lstat(path.c_str(), &status) != 0)
            continue;
        if (static_cast<double>(status.st_mtime) < nowSeconds - pruneAgeSeconds)
            old.push_back(path);
    }
    ::closedir(directory);
    for (const auto& path : old) {
        // The error code overload does not throw for a failed removal, so one stubborn entry does
        // not stop the others or the save that follows.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
}

std::string TerminalLinkImageDownloader::fileName(const Url& url, const std::optional<std::string>& mimeType)
{
    std::string_view path = url.path;
    while (path.size() > 1 && path.ends_with('/'))
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    // Decoding comes after the split, so an encoded slash can appear only now: "a%2Fb.png" decodes
    // to "a/b.png" and is replaced by "image" below.
    std::string name = percentDecoded(slash == std::string_view::npos ? path : path.substr(slash + 1));
    // Nothing that names another folder or no file at all.
    if (name.empty() || name == "/" || name == "." || name == ".." || name.find('/') != std::string::npos
        || name.find('\0') != std::string::npos)
        name = "image";
    const auto dot = name.rfind('.');
    // A dot at the start or the end makes no extension, so ".png" and "photo." still get one from
    // the media type.
    const bool hasExtension = dot != std::string::npos && dot != 0 && dot + 1 < name.size();
    if (!hasExtension && mimeType) {
        // "/pics/42" with "image/jpeg" is saved as "42.jpg", and "image/svg+xml" gives "svg".
        // Cutting at the last slash keeps any slash out of the name.
        std::string subtype = mimeType->substr(mimeType->rfind('/') + 1);
        if (subtype == "jpeg") {
            subtype = "jpg";
        } else {
            for (auto at = subtype.find("+xml"); at != std::string::npos; at = subtype.find("+xml"))
                subtype.erase(at, 4);
        }
        if (!subtype.empty())
            name += "." + subtype;
    }
    return name;
}

std::string TerminalLinkImageDownloader::save(const Url& url, const std::optional<std::string>& mimeType,
                                              const std::string& bytes)
{
    const std::string root = rootFolder();
    prune(root, static_cast<double>(std::time(nullptr)));
    // A random folder for each download lets two images of the same name stand side by side; mkdir
    // fails if the folder exists, so it is always a new one.
    const std::string folder = root + "/" + Uuid::random().toString();
    if (::mkdir(folder.c_str(), 0700) != 0)
        throw std::runtime_error(folder + ": " + std::strerror(errno));
    const std::string file = folder + "/" + fileName(url, mimeType);
    if (const auto error = writePrivateFileAtomically(file, bytes); error != PrivateFileError::none)
        throw std::runtime_error(file + ": " + toString(error));
    return file;
}

} // namespace corvane
