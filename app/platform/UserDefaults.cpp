/*
 * Keeps settings as one JSON object in memory, read from a file at construction and written back
 * whole after each change. Reads look only at the memory copy. A change goes through set or
 * remove, which update that copy, call persist and then notify listeners. A file that load finds
 * unreadable or malformed sets damagedFileInPlace_, and persist must move it aside before writing
 * a new one. Failures are kept in loadError_ and lastWriteError_ and logged without any stored
 * value.
 */
#include "app/platform/UserDefaults.h"

#include "app/platform/XdgPaths.h"
#include "common/Date.h"
#include "common/Log.h"
#include "common/PrivateFiles.h"
#include "common/Utf8.h"
#include "runtime-core/codec/JsonCodec.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

// Far above anything the settings reach; a bigger file is treated as damaged.
constexpr std::size_t maximumFileBytes = 32u << 20;
constexpr std::size_t maximumNesting = 64;

// "/a/b.json" gives "/a", "/b.json" gives "/" and a bare "b.json" gives the current folder.
std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates missing parents of `folder` (each new one 0700); existing ones are left as they are.
bool makeParents(const std::string& folder)
{
    // Starts at 1 to skip the leading slash. Only prefixes that end before a slash are made, so
    // "/a/b/c" creates "/a" and "/a/b" and leaves the last folder to the caller.
    for (std::size_t at = 1; at < folder.size(); ++at) {
        if (folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// The file's folder made private: created 0700 when missing; a folder of ours with group or
// other bits is narrowed to 0700; a link or another user's folder is refused.
bool preparePrivateFolder(const std::string& folder, bool create)
{
    if (create && !makeParents(folder))
        return false;
    // When only reading, a missing folder is fine and is not created; load then finds no file and
    // keeps empty defaults.
    if (!create) {
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0)
            return errno == ENOENT;
    }
    auto result = ensurePrivateDirectory(folder);
    // Only a wrong mode is repaired, and the folder is then checked again from the start; other
    // refusals stand.
    if (result == PrivateFileError::wrongMode && ::chmod(folder.c_str(), 0700) == 0)
        result = ensurePrivateDirectory(folder);
    return result == PrivateFileError::none;
}

void logProblem(const char* what, const std::string& path, UserDefaultsError error, int err = 0)
{
    std::string line = std::string("Corvane ") + what + " user defaults at " + path + ": " + toString(error);
    if (err != 0)
        line += std::string(" (") + std::strerror(err) + ")";
    systemLog(line);
}

} // namespace

const char* toString(UserDefaultsError error)
{
    // There is no default case, so a compiler can warn when an enumerator is added without a text
    // here.
    switch (error) {
    case UserDefaultsError::none: return "none";
    case UserDefaultsError::unreadable: return "unreadable";
    case UserDefaultsError::malformed: return "malformed";
    case UserDefaultsError::unsafeFolder: return "unsafe_folder";
    case UserDefaultsError::writeFailed: return "write_failed";
    case UserDefaultsError::backupFailed: return "backup_failed";
    case UserDefaultsError::notEncodable: return "not_encodable";
    }
    return "unreadable";
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) { load(); }

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults(xdg::defaultsFilePath());
    return defaults;
}

void UserDefaults::load()
{
    // The folder is checked before the file is opened; if it is refused, the file is not touched
    // and the defaults stay empty.
    if (!preparePrivateFolder(folderOf(path_), false)) {
        loadError_ = UserDefaultsError::unsafeFolder;
        logProblem("could not read", path_, loadError_);
        return;
    }
    // O_NOFOLLOW makes a link at this path fail to open, and O_NONBLOCK keeps a named pipe there
    // from blocking the start.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return;
        // Saved at once, since later calls may overwrite errno.
        const int err = errno;
        loadError_ = UserDefaultsError::unreadable;
        damagedFileInPlace_ = true;
        logProblem("could not read", path_, loadError_, err);
        return;
    }
    struct stat st {};
    // Usable means a plain file owned by the effective user and no larger than the limit; exactly
    // 33554432 bytes still passes.
    bool usable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
                  && static_cast<std::size_t>(st.st_size) <= maximumFileBytes;
    // Ours but readable by others (copied in by hand): narrowed before anything is read.
    if (usable && (st.st_mode & 077) != 0)
        usable = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    std::string text;
    if (!usable || !readFileBounded(path_, maximumFileBytes, text)) {
        loadError_ = UserDefaultsError::unreadable;
        damagedFileInPlace_ = true;
        logProblem("could not read", path_, loadError_);
        return;
    }
    try {
        auto parsed = parseBounded(text, maximumNesting);
        // Valid JSON of another kind, such as a list, is thrown into the handler below. values_ is
        // assigned only after this check, so it stays an object, which lookups and insertion by
        // key rely on.
        if (!parsed.is_object())
            throw JsonDecodeError({}, "not an object");
        values_ = std::move(parsed);
    } catch (const std::exception&) {
        // The reason stays out of the log: parser messages can quote the file's bytes.
        loadError_ = UserDefaultsError::malformed;
        damagedFileInPlace_ = true;
        logProblem("could not read", path_, loadError_);
    }
}

// The pointer leads into values_, so it should not be kept across a set or remove of that key.
const UserDefaults::Json* UserDefaults::object(std::string_view key) const
{
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : &*it;
}

std::optional<bool> UserDefaults::boolValue(std::string_view key) const
{
    const Json* value = object(key);
    if (value == nullptr || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<double> UserDefaults::doubleValue(std::string_view key) const
{
    const Json* value = object(key);
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

std::optional<std::int64_t> UserDefaults::integerValue(std::string_view key) const
{
    const Json* value = object(key);
    if (value == nullptr)
        return std::nullopt;
    // Must come before the general integer test, which is also true for unsigned values.
    // 9223372036854775808 does not fit in the result and gives nullopt instead of wrapping to a
    // negative number.
    if (value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    if (value->is_number_float()) {
        // The lower bound is -2^63, which fits; the upper bound is 2^63, which does not, hence the
        // strict comparison. Both are exact as doubles, so the cast stays in range.
        const double d = value->get<double>();
        // Exact conversions only: 3000.0 reads as 3000, 3000.5 does not.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<std::string> UserDefaults::stringValue(std::string_view key) const
{
    const Json* value = object(key);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(std::string_view key) const
{
    const Json* value = object(key);
    if (value == nullptr || !value->is_array())
        return std::nullopt;
    std::vector<std::string> out;
    out.reserve(value->size());
    // One element that is not text rejects the whole array, so callers don't get a shortened list.
    for (const auto& element : *value) {
        if (!element.is_string())
            return std::nullopt;
        out.push_back(element.get<std::string>());
    }
    return out;
}

bool UserDefaults::set(std::string_view key, Json value)
{
    try {
        // Refuses non-finite numbers and text that is not UTF-8 before anything changes.
        (void)value.dump(-1, ' ', false, Json::error_handler_t::strict);
        if (!isValidUtf8(key))
            throw JsonEncodeError("key is not UTF-8");
        bool finite = true;
        // The dump above writes NaN and infinity as null without failing, so numbers are searched
        // for separately, through nested arrays and objects. The lambda receives itself as an
        // argument because it has no name to recurse by.
        auto check = [&](auto& self, const Json& v) -> void {
            if (v.is_number_float() && !std::isfinite(v.get<double>()))
                finite = false;
            else if (v.is_structured())
                for (const auto& element : v)
                    self(self, element);
        };
        check(check, value);
        if (!finite)
            throw JsonEncodeError("non-finite number");
    } catch (const std::exception&) {
        lastWriteError_ = UserDefaultsError::notEncodable;
        // Only the key is logged, and "?" replaces it when it is not UTF-8.
        systemLog("Corvane did not store a value that JSON cannot hold under "
                  + std::string(isValidUtf8(key) ? key : "?"));
        return false;
    }
    const std::string name(key);
    // From here the new value is visible to readers even if the write fails. The return value true
    // means the value was accepted; lastWriteError tells whether it reached the file.
    values_[name] = std::move(value);
    persist();
    // Notified after persist, so a listener that reads the key or lastWriteError sees the finished
    // state.
    changed_.notify(name);
    return true;
}

void UserDefaults::remove(std::string_view key)
{
    const auto it = values_.find(key);
    if (it == values_.end())
        return;
    values_.erase(it);
    const std::string name(key);
    persist();
    changed_.notify(name);
}

bool UserDefaults::moveDamagedFileAside()
{
    std::string stamp = Date::now().iso8601();
    // Colons in the time are replaced, so 03:04:05 becomes 03-04-05 in the file name.
    for (auto& c : stamp)
        if (c == ':')
            c = '-';
    std::string target = path_ + ".damaged-" + stamp;
    struct stat st {};
    // rename would replace an existing file, so a free name is sought first: the plain stamp, then
    // "-2", "-3" and so on. lstat also counts a dangling link as taken.
    for (int n = 2; ::lstat(target.c_str(), &st) == 0; ++n)
        target = path_ + ".damaged-" + stamp + "-" + std::to_string(n);
    // A file that has vanished meanwhile counts as success, as nothing is left to preserve.
    if (::rename(path_.c_str(), target.c_str()) != 0 && errno != ENOENT)
        return false;
    systemLog("Corvane moved damaged user defaults aside to " + target);
    return true;
}

// The order matters: the folder is made private first, then a damaged file is moved away, and only
// then is the new text written. Any failure stops here with the old file left in place and the
// change kept in memory, so the next change tries to write everything again.
void UserDefaults::persist()
{
    if (!preparePrivateFolder(folderOf(path_), true)) {
        lastWriteError_ = UserDefaultsError::unsafeFolder;
        logProblem("could not write", path_, lastWriteError_, errno);
        return;
    }
    if (damagedFileInPlace_) {
        if (!moveDamagedFileAside()) {
            lastWriteError_ = UserDefaultsError::backupFailed;
            logProblem("could not write", path_, lastWriteError_, errno);
            return;
        }
        // Cleared only after a successful move; until then each write retries the move and does
        // not overwrite the damaged file.
        damagedFileInPlace_ = false;
    }
    const std::string text = values_.dump(2, ' ', false, Json::error_handler_t::strict) + "\n";
    if (writePrivateFileAtomically(path_, text) != PrivateFileError::none) {
        lastWriteError_ = UserDefaultsError::writeFailed;
        logProblem("could not write", path_, lastWriteError_, errno);
        return;
    }
    lastWriteError_ = UserDefaultsError::none;
}

} // namespace corvane
