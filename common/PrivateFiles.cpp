/*
 * Creates, checks, writes and reads files meant for the current user alone. Both path checks take
 * their facts from lstat and share checkStat for the verdict, while both writers share writeAll
 * and remove their own file when a step fails. Results come back as error codes or false, not as
 * exceptions.
 */
#include "common/PrivateFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

const char* toString(PrivateFileError error)
{
    switch (error) {
    case PrivateFileError::none: return "none";
    case PrivateFileError::symlink: return "symlink";
    case PrivateFileError::notDirectory: return "not_directory";
    case PrivateFileError::notRegularFile: return "not_regular_file";
    case PrivateFileError::wrongOwner: return "wrong_owner";
    case PrivateFileError::wrongMode: return "wrong_mode";
    case PrivateFileError::exists: return "exists";
    case PrivateFileError::io: return "io";
    }
    return "io";
}

namespace {

// Expects facts from lstat, since stat would follow a link and the first test could never match.
// The mask 077 picks out group and other bits: 0640 leaves 040 and is refused, 0700 leaves 0 and
// passes.
PrivateFileError checkStat(const struct stat& st, bool directory)
{
    if (S_ISLNK(st.st_mode))
        return PrivateFileError::symlink;
    if (directory && !S_ISDIR(st.st_mode))
        return PrivateFileError::notDirectory;
    if (!directory && !S_ISREG(st.st_mode))
        return PrivateFileError::notRegularFile;
    if (st.st_uid != geteuid())
        return PrivateFileError::wrongOwner;
    if ((st.st_mode & 077) != 0)
        return PrivateFileError::wrongMode;
    return PrivateFileError::none;
}

} // namespace

PrivateFileError ensurePrivateDirectory(const std::string& path)
{
    // Something already there is no failure yet; the check below decides whether it is acceptable.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return PrivateFileError::io;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return PrivateFileError::io;
    return checkStat(st, true);
}

PrivateFileError checkPrivateFile(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return PrivateFileError::io;
    return checkStat(st, false);
}

PrivateFileError writePrivateFileAtomically(const std::string& path, std::string_view data)
{
    const auto slash = path.rfind('/');
    // "a/b" gives "a", and a bare name gives the current directory. The temporary file must share
    // the target's folder because rename cannot cross file systems.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string temp = folder + "/.tmp-XXXXXX";
    // Replaces the X characters in place, so temp holds the real name afterwards.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return PrivateFileError::io;
    // The data is flushed before the rename, so that a crash cannot leave the final name on
    // unwritten contents.
    const bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    // Closing and unlinking can overwrite errno, so the cause of the failure is kept and put back
    // for the caller.
    const int saved = errno;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = ok ? errno : saved;
        ::unlink(temp.c_str());
        errno = err;
        return PrivateFileError::io;
    }
    return PrivateFileError::none;
}

PrivateFileError createPrivateFileExclusively(const std::string& path, std::string_view data)
{
    // O_EXCL also refuses a symbolic link at the path, even a dangling one, and reports it as
    // exists.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? PrivateFileError::exists : PrivateFileError::io;
    // The umask may have removed bits from the mode given to open; this sets exactly 0600.
    const bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, data);
    ::close(fd);
    if (!ok) {
        ::unlink(path.c_str());
        return PrivateFileError::io;
    }
    return PrivateFileError::none;
}

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may accept only part: if 4 of 10 bytes go out, the next turn offers the other 6.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool readFileBounded(const std::string& path, std::size_t limit, std::string& out)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // A failed open leaves the caller's string untouched, but a later failure can leave part of
    // the file in it.
    out.clear();
    char buffer[16384];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // Tested before appending, so the string never outgrows the limit. A file of exactly limit
        // bytes passes and one byte more fails.
        if (out.size() + static_cast<std::size_t>(n) > limit) {
            ok = false;
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

} // namespace corvane
