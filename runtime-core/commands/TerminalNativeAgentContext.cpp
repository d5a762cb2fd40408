/*
 * Hands out one secret token per context by writing it, with the tab and root, into a JSON file in
 * a private folder, and later checks candidates against it. prepare sets token_ and file_
 * together, and only once the file is written and closed, so a failed call leaves both unset.
 * invalidate clears both and tries to remove the file; the destructor and move assignment go
 * through it.
 */
#include "runtime-core/commands/TerminalNativeAgentContext.h"

#include "common/Crypto.h"
#include "common/Log.h"
#include "common/PrivateFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace corvane {

namespace {

[[noreturn]] void throwErrno(int error) { throw std::system_error(error, std::generic_category()); }

// The platform's "no permission to write" failure; carries nothing about the file.
[[noreturn]] void throwNoPermission() { throwErrno(EACCES); }

// mkdir -p with mode 0700 for every folder it creates; existing folders are accepted.
void createFolders(const std::string& path)
{
    std::size_t at = 0;
    while (at != std::string::npos) {
        // Searching from at + 1 skips a leading slash: "/a/b" gives "/a", then "/a/b", where find
        // returns npos and ends the loop. Doubled slashes give a prefix ending in "/", which is
        // skipped.
        at = path.find('/', at + 1);
        const std::string prefix = path.substr(0, at);
        if (prefix.empty() || prefix.back() == '/')
            continue;
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            throwErrno(errno);
    }
}

} // namespace

Json TerminalNativeAgentContext::Descriptor::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "protocolVersion", protocolVersion, coding);
    put(j, "tabID", tabID, coding);
    put(j, "root", root, coding);
    put(j, "token", token, coding);
    return j;
}

TerminalNativeAgentContext::Descriptor TerminalNativeAgentContext::Descriptor::fromJson(const Json& json,
                                                                                        const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    return {
        .protocolVersion = required<std::int64_t>(j, "protocolVersion", coding),
        .tabID = required<Uuid>(j, "tabID", coding),
        .root = required<std::string>(j, "root", coding),
        .token = required<std::string>(j, "token", coding),
    };
}

TerminalNativeAgentContext::~TerminalNativeAgentContext() { invalidate(); }

TerminalNativeAgentContext::TerminalNativeAgentContext(TerminalNativeAgentContext&& other) noexcept
    : token_(std::move(other.token_)), file_(std::move(other.file_))
{
    // A moved-from optional still has a value, so without the resets the source would go on acting
    // as an owner of the file.
    other.token_.reset();
    other.file_.reset();
}

TerminalNativeAgentContext& TerminalNativeAgentContext::operator=(TerminalNativeAgentContext&& other) noexcept
{
    if (this != &other) {
        // Our own file must go before its path is overwritten, or nothing would remove it. The
        // self-assignment test keeps this from deleting the file being kept.
        invalidate();
        token_ = std::move(other.token_);
        file_ = std::move(other.file_);
        other.token_.reset();
        other.file_.reset();
    }
    return *this;
}

std::string TerminalNativeAgentContext::prepare(const Uuid& tabID, const std::string& root)
{
    // Until invalidate is called, further calls return the same path and ignore their arguments.
    if (file_ && token_)
        return *file_;

    if (root.empty())
        throwErrno(ENOENT);
    std::string folder = root;
    // Keeping at least one character stops the root "/" from becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    folder += "/";
    folder += folderName;
    createFolders(folder);

    struct stat st {};
    // createFolders accepts existing folders, so the last one is checked here. lstat does not
    // follow a symbolic link, which therefore fails S_ISDIR. Mode 0700 passes; 0750 fails, as 0750
    // & 077 is 050.
    if (::lstat(folder.c_str(), &st) != 0 || st.st_uid != ::getuid() || !S_ISDIR(st.st_mode) || (st.st_mode & 077) != 0)
        throwNoPermission();

    // The file name gets a UUID of its own, so the path reveals nothing of the token.
    std::string token = Uuid::random().toString() + Uuid::random().toString();
    const std::string path = folder + "/" + Uuid::random().toString() + ".json";
    const std::string content = dumpCompact(Descriptor{1, tabID, root, token}.toJson());

    // O_EXCL makes the call fail if the name exists, so no earlier file is overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throwNoPermission();
    int failure = 0;
    if (!writeAll(fd, content))
        failure = errno;
    // The descriptor is closed even after a failed write, and the first error is the one kept.
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    // A partly written file is removed. The saved code is thrown because unlink may change errno.
    if (failure != 0) {
        ::unlink(path.c_str());
        throwErrno(failure);
    }

    token_ = std::move(token);
    file_ = path;
    return path;
}

bool TerminalNativeAgentContext::authorizes(std::optional<std::string_view> candidate) const
{
    if (!token_ || !candidate)
        return false;
    return constantTimeEquals(*token_, *candidate);
}

void TerminalNativeAgentContext::invalidate() noexcept
{
    // The token goes first, so authorizes refuses from here on even if the file cannot be removed.
    token_.reset();
    if (file_) {
        struct stat st {};
        // A file that is already gone is no failure; only one still present after unlink is
        // logged.
        if (::unlink(file_->c_str()) != 0 && ::lstat(file_->c_str(), &st) == 0)
            systemLog("Corvane could not remove native status context");
        file_.reset();
    }
}

} // namespace corvane
