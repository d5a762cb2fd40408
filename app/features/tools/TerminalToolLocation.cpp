#include "app/features/tools/TerminalToolLocation.h"

#include "common/PrivateFiles.h"
#include "common/Uuid.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace corvane {

namespace {

[[noreturn]] void throwErrno(int error, const std::string& what)
{
    throw std::system_error(error, std::generic_category(), what);
}

// mkdir -p with 0700 on every folder it creates, then 0700 on the folder itself.
void makePrivateDirectory(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            throwErrno(errno, prefix);
        if (slash == std::string::npos)
            break;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throwErrno(errno, path);
    if (!S_ISDIR(info.st_mode))
        throwErrno(EEXIST, path);
    if (::chmod(path.c_str(), 0700) != 0)
        throwErrno(errno, path);
}

std::string parentOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool hasJsonExtension(std::string_view name)
{
    // "x.json" but not ".json" (a hidden name has no extension).
    const auto dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "json";
}

} // namespace

void TerminalToolLocation::prepareDirectories() const
{
    makePrivateDirectory(root);
    makePrivateDirectory(requestsDirectory());
    makePrivateDirectory(responsesDirectory());
    if (volatileRoot != root) {
        makePrivateDirectory(volatileRoot);
        // Screens and histories go here: it must be this user's own folder, not a link.
        struct stat info {};
        if (::lstat(volatileRoot.c_str(), &info) != 0)
            throwErrno(errno, volatileRoot);
        if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
            throwErrno(EPERM, volatileRoot);
    }
}

namespace TerminalToolPrivateWriter {

void write(std::string_view data, const std::string& destination)
{
    const std::string temporary = parentOf(destination) + "/." + Uuid::random().toString() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throwErrno(errno, temporary);
    if (!writeAll(fd, data)) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        throwErrno(error, temporary);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throwErrno(error, temporary);
    }
    if (::rename(temporary.c_str(), destination.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throwErrno(error, destination);
    }
}

} // namespace TerminalToolPrivateWriter

namespace TerminalToolResponseRetention {

void prune(const std::string& responsesDirectory, Date now)
{
    DIR* dir = ::opendir(responsesDirectory.c_str());
    if (!dir)
        throwErrno(errno, responsesDirectory);
    struct Entry {
        std::string path;
        double modified;
    };
    std::vector<Entry> entries;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!hasJsonExtension(name))
            continue;
        std::string path = responsesDirectory + "/" + std::string(name);
        struct stat info {};
        const double modified = ::lstat(path.c_str(), &info) == 0
                                    ? static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9
                                    : -std::numeric_limits<double>::infinity();
        entries.push_back({std::move(path), modified});
    }
    const int listError = errno;
    ::closedir(dir);
    if (listError != 0)
        throwErrno(listError, responsesDirectory);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
    const std::size_t n = entries.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double age = now.unixSeconds() - entries[i].modified;
        if (age > maximumAge || (n - i > maximumCount && age > overflowGrace)) {
            if (::unlink(entries[i].path.c_str()) != 0)
                throwErrno(errno, entries[i].path);
        }
    }
}

} // namespace TerminalToolResponseRetention

} // namespace corvane
