/*
 * Keeps each workspace's recovery record as one JSON file named after its id. The folder must
 * belong to the current user and be closed to group and others; writing, reading and removing
 * check that before they touch a record, listing once the folder exists. Records are validated
 * before they are written and again after decoding, so a bad one ends in an error and is not
 * handed on.
 */
#include "app/runtime/TerminalRuntimeWorkspaceStore.h"

#include "common/PrivateFiles.h"
#include "runtime-core/codec/Failure.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace corvane {

namespace {

using StoreError = TerminalRuntimeWorkspaceStoreError;

// mkdir -p with mode 0700 for every folder it creates.
void createFolders(const std::string& path)
{
    // Each pass makes the prefix up to the next slash, and the last one, with `at` at npos, the
    // whole path: "/a/b/c" gives "/a", "/a/b", "/a/b/c".
    for (std::size_t at = 1; at != std::string::npos;) {
        at = path.find('/', at + 1);
        const std::string prefix = path.substr(0, at);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), "mkdir");
    }
}

} // namespace

void TerminalRuntimeWorkspaceStore::ensureDirectory() const
{
    createFolders(directory_);
    struct stat st {};
    // lstat does not follow links, so a link in the folder's place fails the directory test. mkdir
    // leaves an existing folder's mode alone, hence the mode check.
    if (::lstat(directory_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 077) != 0)
        fail(StoreError::noPermission);
}

void TerminalRuntimeWorkspaceStore::write(const TerminalRuntimeWorkspaceRecord& record) const
{
    TerminalRuntimeWorkspaceRecord::validate(record);
    ensureDirectory();
    const std::string text = record.encoded();
    if (text.size() > maximumRecordBytes)
        throw Failure<TerminalProjectLayoutError>(TerminalProjectLayoutError::invalidLayout);
    if (writePrivateFileAtomically(pathOf(record.workspaceID), text) != PrivateFileError::none)
        throw std::system_error(errno ? errno : EIO, std::generic_category(), "write");
}

TerminalRuntimeWorkspaceRecord TerminalRuntimeWorkspaceStore::read(const Uuid& workspaceID) const
{
    ensureDirectory();
    // O_NONBLOCK keeps the open from hanging on a FIFO, which the check on the open descriptor
    // then turns away. A missing file reports noPermission too.
    const int fd = ::open(pathOf(workspaceID).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        fail(StoreError::noPermission);
    std::string text;
    try {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || !S_ISREG(st.st_mode) || (st.st_mode & 077) != 0
            || st.st_size > static_cast<off_t>(maximumRecordBytes))
            fail(StoreError::noPermission);
        char chunk[65536];
        while (text.size() <= maximumRecordBytes) {
            // Asks for at most one byte past the limit, so a file that grew after the size check
            // stops at 1048577 bytes and counts as corrupt.
            const std::size_t want = std::min(sizeof chunk, maximumRecordBytes + 1 - text.size());
            const ssize_t n = ::read(fd, chunk, want);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw std::system_error(errno, std::generic_category(), "read");
            if (n == 0)
                break;
            text.append(chunk, static_cast<std::size_t>(n));
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (text.size() > maximumRecordBytes)
        fail(StoreError::corruptFile);
    TerminalRuntimeWorkspaceRecord record = TerminalRuntimeWorkspaceRecord::decode(text);
    if (record.workspaceID != workspaceID)
        fail(StoreError::corruptFile);
    TerminalRuntimeWorkspaceRecord::validate(record);
    return record;
}

std::vector<Uuid> TerminalRuntimeWorkspaceStore::list() const
{
    struct stat st {};
    // No folder yet means no records; listing does not create it.
    if (::lstat(directory_.c_str(), &st) != 0 && errno == ENOENT)
        return {};
    ensureDirectory();
    DIR* folder = ::opendir(directory_.c_str());
    if (!folder)
        throw std::system_error(errno, std::generic_category(), "opendir");
    std::vector<Uuid> ids;
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name(entry->d_name);
        if (!name.ends_with(".json"))
            continue;
        if (const auto id = Uuid::parse(name.substr(0, name.size() - 5)))
            ids.push_back(*id);
    }
    // readdir returns null at the end and on failure alike; errno tells them apart and is saved
    // before closedir can change it.
    const int error = errno;
    ::closedir(folder);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "readdir");
    std::sort(ids.begin(), ids.end(), [](const Uuid& a, const Uuid& b) { return a.toString() < b.toString(); });
    return ids;
}

void TerminalRuntimeWorkspaceStore::remove(const Uuid& workspaceID) const
{
    ensureDirectory();
    // A record already gone counts as removed.
    if (::unlink(pathOf(workspaceID).c_str()) != 0 && errno != ENOENT)
        fail(StoreError::writeFailed);
}

} // namespace corvane
