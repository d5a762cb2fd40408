#pragma once

#include <string>
#include <string_view>

namespace corvane {

enum class PrivateFileError {
    none,
    symlink,        // the path is a symbolic link
    notDirectory,   // expected a directory
    notRegularFile, // expected a plain file
    wrongOwner,     // owned by another user
    wrongMode,      // group or other permission bits set
    exists,         // exclusive creation found something in the way
    io,             // a system call failed (errno is left set)
};

[[nodiscard]] const char* toString(PrivateFileError error);

// Creates `path` with mode 0700 when missing (parents are not created); then checks it is
// a real directory (not a link) owned by this user with no group or other bits.
[[nodiscard]] PrivateFileError ensurePrivateDirectory(const std::string& path);

// Checks an existing file: a plain file, not a link, owned by this user, no group or other bits.
[[nodiscard]] PrivateFileError checkPrivateFile(const std::string& path);

// Writes through an exclusively created 0600 temporary file in the same folder, flushed,
// then renamed over `path`. On failure nothing is left behind and `path` is unchanged.
[[nodiscard]] PrivateFileError writePrivateFileAtomically(const std::string& path, std::string_view data);

// Creates `path` exclusively with mode 0600 (never follows a link) and writes `data`.
[[nodiscard]] PrivateFileError createPrivateFileExclusively(const std::string& path, std::string_view data);

// Writes all of `data` to `fd`, resuming after interruptions; false with errno set.
[[nodiscard]] bool writeAll(int fd, std::string_view data);

// Reads a whole file of at most `limit` bytes; false when missing, unreadable or too large.
[[nodiscard]] bool readFileBounded(const std::string& path, std::size_t limit, std::string& out);

} // namespace corvane
