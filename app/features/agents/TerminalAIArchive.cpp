#include "app/features/agents/TerminalAIArchive.h"

#include "app/features/tools/TerminalToolPaths.h"
#include "common/Log.h"
#include "runtime-core/codec/JsonCodec.h"
#include "runtime-core/text/RunbookSensitiveRedactor.h"
#include "runtime-core/text/UnicodeText.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace corvane {

namespace {

constexpr std::string_view archiveSuffix = ".jsonl";

[[noreturn]] void throwErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// "<tab UUID>-<UUID>.jsonl", as archives are named.
bool isArchiveName(std::string_view name)
{
    constexpr std::size_t uuid = 36;
    if (name.size() != uuid + 1 + uuid + archiveSuffix.size() || !name.ends_with(archiveSuffix) || name[uuid] != '-')
        return false;
    return Uuid::parse(name.substr(0, uuid)) && Uuid::parse(name.substr(uuid + 1, uuid));
}

// The platform JSON writer's form: compact, sorted keys, "/" written as "\/".
std::string lineText(const Json& object)
{
    const std::string text = object.dump();
    std::string line;
    line.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '/')
            line += '\\';
        line += c;
    }
    line += '\n';
    return line;
}

} // namespace

std::string TerminalAIArchive::directory()
{
    return (std::filesystem::path(TerminalToolPaths::toolsDirectory()).parent_path() / "AI Archives").string();
}

TerminalAIArchiveFactory TerminalAIArchive::factory()
{
    return {.directory = directory(), .open = [](const Uuid& tabID, const std::string& folder) {
                return std::unique_ptr<TerminalAIArchiving>(std::make_unique<TerminalAIArchive>(tabID, folder));
            }};
}

void TerminalAIArchive::prepareDirectory(const std::string& folder)
{
    const std::filesystem::path path(folder);
    std::filesystem::path partial;
    for (const auto& part : path) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            throwErrno("Corvane could not create " + partial.string());
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        throwErrno("Corvane could not examine " + folder);
    // A link or another user's folder could show or swap what AI tools typed.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        errno = EACCES;
        throwErrno("Corvane will not keep AI archives in " + folder);
    }
    if (::chmod(folder.c_str(), 0700) != 0)
        throwErrno("Corvane could not protect " + folder);
}

std::size_t TerminalAIArchive::prune(const std::string& folder, Date now)
{
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    const double cutoff = now.unixSeconds() - retentionSeconds;
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!isArchiveName(name))
            continue;
        struct stat file {};
        if (::fstatat(::dirfd(dir), entry->d_name, &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st_mode)
            || file.st_uid != ::geteuid())
            continue;
        const double written = static_cast<double>(file.st_mtim.tv_sec) + file.st_mtim.tv_nsec / 1e9;
        if (written < cutoff && ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

TerminalAIArchive::TerminalAIArchive(const Uuid& tabID, const std::string& folder, Date now)
{
    prepareDirectory(folder);
    if (const auto removed = prune(folder, now); removed > 0)
        systemLog("Corvane removed " + std::to_string(removed) + " AI archives older than 30 days");
    path_ = (std::filesystem::path(folder)
             / (tabID.toString() + "-" + Uuid::random().toString() + std::string(archiveSuffix)))
                .string();
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throwErrno("Corvane could not create " + path_);
    if (::fchmod(fd_, 0600) != 0) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        errno = error;
        throwErrno("Corvane could not protect " + path_);
    }
    try {
        append("takeover", std::nullopt);
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
}

TerminalAIArchive::~TerminalAIArchive()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void TerminalAIArchive::append(std::string_view event, std::optional<std::string_view> input)
{
    Json object = Json::object();
    object["timestamp"] = Date::now().iso8601();
    object["event"] = text::repairedUtf8(event);
    if (input) {
        // The whole line, not only the secret in it.
        const std::string text = text::repairedUtf8(*input);
        object["input"] = RunbookSensitiveRedactor::containsSensitiveData(text) ? std::string("[REDACTED]") : text;
    }
    const std::string line = lineText(object);
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd_, line.data() + written, line.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwErrno("Corvane could not write " + path_);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd_) != 0)
        throwErrno("Corvane could not write " + path_);
}

void TerminalAIArchive::record(std::string_view bytes, bool echoEnabled)
{
    if (!echoEnabled) {
        // Hidden input is never written; what was typed before it on the line goes too.
        pending_.clear();
        suppressed_ = bytes.find_first_of("\r\n") == std::string_view::npos;
        append("hidden_input_omitted", std::nullopt);
        return;
    }
    for (const char byte : bytes) {
        if (byte == '\x03' || byte == '\n' || byte == '\r') {
            flush();
        } else if (pending_.size() >= maximumLineBytes || suppressed_) {
            pending_.clear();
            suppressed_ = true;
        } else {
            pending_ += byte;
        }
    }
}

void TerminalAIArchive::flush()
{
    const std::string text = text::repairedUtf8(pending_);
    if (contains(text, "-----BEGIN ") && contains(text, "PRIVATE KEY-----"))
        omittingPrivateKey_ = true;
    if (omittingPrivateKey_) {
        append("private_key_input_omitted", std::nullopt);
        if (contains(text, "-----END ") && contains(text, "PRIVATE KEY-----"))
            omittingPrivateKey_ = false;
    } else if (!pending_.empty()) {
        append("input", text);
    }
    if (suppressed_)
        append("input_omitted", std::nullopt);
    pending_.clear();
    suppressed_ = false;
}

} // namespace corvane
