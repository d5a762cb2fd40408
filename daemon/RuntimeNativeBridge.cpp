// The native-tools folder: layout, private reads and writes, and the per-pass work.
#include "daemon/RuntimeNativeBridge.h"

#include "common/Log.h"
#include "common/Uuid.h"
#include "runtime-core/protocol/AppVersion.h"
#include "runtime-core/protocol/TerminalRuntimeLimits.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <system_error>
#include <unistd.h>

namespace corvane {
namespace {

bool isOwnEntry(const char* name) { return std::string_view(name) == "." || std::string_view(name) == ".."; }

bool isJsonName(const char* name)
{
    const std::string_view n(name);
    return n.size() >= 5 && n.ends_with(".json") && n.find('/') == std::string_view::npos;
}

void createDirectories(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), "mkdir");
        if (slash == std::string::npos)
            return;
    }
}

void requirePrivateDirectory(const std::string& path)
{
    createDirectories(path);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::getuid() || !S_ISDIR(st.st_mode) || (st.st_mode & 077) != 0)
        fail(RuntimeFailure::invalidCapability);
}

// Reads at most `limit` entries of a folder and hands each JSON file to visit(dir, name).
// True when the folder was read to its end and held nothing but "." and "..".
template <typename Visit>
bool visitJsonFiles(const std::string& folder, std::size_t limit, Visit&& visit)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    bool empty = true;
    bool ended = false;
    for (std::size_t read = 0; read < limit; ++read) {
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            ended = true;
            break;
        }
        empty = empty && isOwnEntry(entry->d_name);
        if (isJsonName(entry->d_name))
            visit(dir, entry->d_name);
    }
    ::closedir(dir);
    return ended && empty;
}

// Removes stale request or response files left by an earlier daemon.
void removeStale(const std::string& folder, std::size_t scanLimit)
{
    std::size_t removed = 0;
    visitJsonFiles(folder, scanLimit + 1, [&](DIR* dir, const char* name) {
        if (::unlinkat(::dirfd(dir), name, 0) == 0)
            ++removed;
    });
    if (removed > scanLimit)
        fail(RuntimeFailure::resourceLimit);
}

double wallSeconds()
{
    timeval now{};
    ::gettimeofday(&now, nullptr);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1e6;
}

} // namespace

RuntimeNativeBridge::RuntimeNativeBridge(const std::string& root, TerminalSessionEventStore& events)
    : root_(root), requests_(root + "/requests"), responses_(root + "/responses"), events_(events)
{
    for (const auto* folder : {&root_, &requests_, &responses_})
        requirePrivateDirectory(*folder);
    removeStale(requests_, staleScanLimit);
    removeStale(responses_, staleScanLimit);

    Json metadata = Json::object();
    put(metadata, "schemaVersion", std::int64_t{1});
    put(metadata, "appEpoch", events_.appEpoch());
    put(metadata, "pid", static_cast<std::int32_t>(::getpid()));
    put(metadata, "version", std::string(AppVersion::value));
    put(metadata, "cursor", events_.cursor());
    writeFile(root_ + "/runtime.json", encodeNativeFile(metadata));
    watchFolders();
}

RuntimeNativeBridge::~RuntimeNativeBridge() { stopWatching(); }

void RuntimeNativeBridge::watchFolders()
{
    watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ < 0)
        return;
    // Anything that can make an empty folder non-empty, and the folder itself going away.
    constexpr std::uint32_t mask = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR
                                   | IN_DONT_FOLLOW;
    requestsWatch_ = ::inotify_add_watch(watch_, requests_.c_str(), mask);
    responsesWatch_ = ::inotify_add_watch(watch_, responses_.c_str(), mask);
    if (requestsWatch_ < 0 || responsesWatch_ < 0)
        stopWatching();
}

void RuntimeNativeBridge::stopWatching()
{
    if (watch_ >= 0)
        ::close(watch_);
    watch_ = -1;
    requestsMayHoldEntries_ = true;
    responsesMayHoldEntries_ = true;
}

void RuntimeNativeBridge::takeWatchEvents()
{
    alignas(inotify_event) char buffer[4096];
    while (watch_ >= 0) {
        const ssize_t n = ::read(watch_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        if (n <= 0) {
            stopWatching();
            return;
        }
        for (ssize_t at = 0; at < n;) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            at += static_cast<ssize_t>(sizeof event + event.len);
            // A lost event or a folder moved or removed: no longer sure of anything.
            if (event.mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
                stopWatching();
                return;
            }
            if (event.wd == requestsWatch_)
                requestsMayHoldEntries_ = true;
            else if (event.wd == responsesWatch_)
                responsesMayHoldEntries_ = true;
        }
    }
}

std::string RuntimeNativeBridge::readPrivate(const std::string& path) const
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fail(RuntimeFailure::invalidRequest);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0
        || st.st_size > TerminalRuntimeLimits::maximumFrameBytes)
        fail(RuntimeFailure::invalidCapability);
    const std::size_t limit = static_cast<std::size_t>(TerminalRuntimeLimits::maximumFrameBytes) + 1;
    std::string bytes(limit, '\0');
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, bytes.data() + got, limit - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::system_error(errno, std::generic_category(), "read");
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got > static_cast<std::size_t>(TerminalRuntimeLimits::maximumFrameBytes))
        fail(RuntimeFailure::resourceLimit);
    bytes.resize(got);
    return bytes;
}

void RuntimeNativeBridge::writeFile(const std::string& path, const std::string& bytes)
{
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::string temporary = folder + "/" + Uuid::random().toString() + ".pending";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(RuntimeFailure::unavailable);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(temporary.c_str());
            throw std::system_error(error, std::generic_category(), "write");
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw std::system_error(error, std::generic_category(), "close");
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        fail(RuntimeFailure::unavailable);
    }
}

void RuntimeNativeBridge::writePrivate(const std::string& name, const std::string& bytes)
{
    const std::string target = responses_ + "/" + name + ".json";
    writeFile(target, bytes);
    if (responseOrder_.size() >= keptResponses) {
        ::unlink(responseOrder_.front().c_str());
        responseOrder_.pop_front();
    }
    responseOrder_.push_back(target);
}

void RuntimeNativeBridge::process(RuntimeSessionMap& sessions)
{
    takeWatchEvents();
    if (requestsMayHoldEntries_)
        takeRequests(sessions);
    publishWaitResults();
    if (responsesMayHoldEntries_)
        sweepResponses();
}

void RuntimeNativeBridge::takeRequests(RuntimeSessionMap& sessions)
{
    const bool empty = visitJsonFiles(requests_, requestSlotsPerPass,
                                      [&](DIR*, const char* name) { handleRequestFile(name, sessions); });
    if (watch_ >= 0 && empty)
        requestsMayHoldEntries_ = false;
}

void RuntimeNativeBridge::handleRequestFile(const std::string& name, RuntimeSessionMap& sessions)
{
    const std::string path = requests_ + "/" + name;
    std::optional<RuntimeNativeRequest> request;
    try {
        request = RuntimeNativeRequest::fromJson(parseBounded(readPrivate(path)));
    } catch (...) {
        systemLog("Corvane runtime removed an unreadable native-tools request: "
                  + failureText(std::current_exception()));
        ::unlink(path.c_str());
        return;
    }
    if (!Uuid::parse(request->id) || name != request->id + ".json") {
        systemLog("Corvane runtime removed a native-tools request whose id does not match its file name");
        ::unlink(path.c_str());
        return;
    }
    ::unlink(path.c_str());
    std::optional<RuntimeNativeResponse> response;
    try {
        response = perform(*request, sessions);
    } catch (...) {
        systemLog("Corvane runtime dropped the native-tools request " + request->id
                  + " unanswered: " + failureText(std::current_exception()));
        return;
    }
    if (!response || request->noResponse.value_or(false))
        return;
    try {
        writePrivate(request->id, encodeNativeFile(response->toJson()));
    } catch (...) {
        // The request stays consumed; the client times out.
        systemLog("Corvane runtime could not write the native-tools response " + request->id + ": "
                  + failureText(std::current_exception()));
    }
}

void RuntimeNativeBridge::publishWaitResults()
{
    if (!waits_)
        return;
    waits_->expire();
    for (const auto& result : waits_->drainCompletions()) {
        try {
            auto response = prepared(result.waitID, "wait_session");
            response.waitResult = result;
            writePrivate(result.waitID, encodeNativeFile(response.toJson()));
        } catch (...) {
            systemLog("Corvane runtime could not publish a bounded wait result: "
                      + failureText(std::current_exception()));
        }
    }
}

void RuntimeNativeBridge::sweepResponses()
{
    const double now = wallSeconds();
    const bool empty = visitJsonFiles(responses_, sweepSlotsPerPass, [&](DIR* dir, const char* name) {
        struct stat st {};
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0
            && now - static_cast<double>(st.st_mtim.tv_sec) > responseLifetimeSeconds)
            ::unlinkat(::dirfd(dir), name, 0);
    });
    if (watch_ >= 0 && empty)
        responsesMayHoldEntries_ = false;
}

} // namespace corvane
