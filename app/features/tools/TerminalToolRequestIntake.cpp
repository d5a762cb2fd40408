/*
 * Takes request files from a folder one at a time and turns each into a decoded request or an
 * error text, then builds and writes the answers. `pendingFiles` lists candidate names and `take`
 * reads, decodes and removes one of them; a file is thus consumed on the attempt, whether or not
 * it was usable. `isExpired` then judges the decoded request with the file time that `take`
 * recorded. Answers go out through `writeResponse`, which refuses ids that cannot serve as a file
 * name. No state is kept between calls apart from the constant action set.
 */
#include "app/features/tools/TerminalToolRequestIntake.h"

#include "app/features/tools/TerminalToolJson.h"
#include "app/features/tools/TerminalToolLocation.h"
#include "app/model/L10n.h"
#include "common/Log.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::TerminalToolRequestIntake {

namespace {

// Looks at the last dot, and the match is case-sensitive: "a.json" and ".a.json" pass,
// "a.json.tmp" and "a.JSON" do not. A bare ".json" is refused by `dot != 0`, since it would leave
// an empty file ID in `take`.
bool hasJsonExtension(std::string_view name)
{
    const auto dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "json";
}

// Joins both parts of the timestamp into fractional seconds: 10 s and 250000000 ns give 10.25. The
// fraction matters where `isExpired` compares a file with the start of the run.
Date modificationDate(const struct stat& info)
{
    return Date::fromUnixSeconds(static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9);
}

// Removes the entry; a file that cannot be removed is emptied instead.
void discard(const std::string& path)
{
    // An entry that has already gone counts as removed.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return;
    // Linux reports EISDIR when `unlink` meets a directory. `rmdir` removes it if it is empty; a
    // directory with content stays, as the open for writing below fails on it.
    if (errno == EISDIR && ::rmdir(path.c_str()) == 0)
        return;
    // O_NOFOLLOW keeps the truncation from reaching the target of a link, and O_NONBLOCK keeps a
    // FIFO without a reader from hanging the call.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        (void)::ftruncate(fd, 0);
    ::close(fd);
}

// Reads the whole file into `out`, or answers why not.
std::optional<std::string> readRequest(const std::string& path, std::string& out, std::optional<Date>& writtenAt)
{
    // Opened before it is examined, so the checks below apply to the very file that is read even
    // if the name is replaced meanwhile. O_NONBLOCK avoids waiting on a FIFO, and with O_NOFOLLOW
    // a link as the last path component fails with ELOOP.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ELOOP ? L10n::string("tools.error.request_not_regular_file")
                              : L10n::string("tools.error.request_unreadable");
    // Closes the descriptor on each of the returns that follow.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return L10n::string("tools.error.request_unreadable");
    if (!S_ISREG(info.st_mode))
        return L10n::string("tools.error.request_not_regular_file");
    if (info.st_uid != ::geteuid())
        return L10n::string("tools.error.request_not_owned");
    // The limit is inclusive: 33554432 bytes pass, one more is refused before any memory is
    // reserved.
    if (static_cast<std::uintmax_t>(info.st_size) > maximumRequestBytes)
        return L10n::string("tools.error.request_too_large");
    // Set once the file has passed its checks, so a read that fails later still leaves the time,
    // while a refused file has none.
    writtenAt = modificationDate(info);
    out.clear();
    out.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return L10n::string("tools.error.request_unreadable");
        if (n == 0)
            break;
        // The file may grow while it is read.
        if (out.size() + static_cast<std::size_t>(n) > maximumRequestBytes)
            return L10n::string("tools.error.request_too_large");
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

} // namespace

const std::set<std::string, std::less<>>& writeActions()
{
    // The transparent comparator allows lookup by `string_view` without building a string.
    // `isExpired` consults this set, so an action left out of it does not expire.
    static const std::set<std::string, std::less<>> actions{
        "preview",
        "takeover_tab",
        "renew_tab_control",
        "release_tab",
        "create_tab",
        "open_ssh_profile",
        "play_shortcut",
        "save_shortcut",
        "input",
        "send_text",
        "send_key",
        "send_mouse",
        "start_session_tunnel",
        "stop_session_tunnel",
    };
    return actions;
}

std::optional<std::vector<std::string>> pendingFiles(const std::string& requestsDirectory)
{
    DIR* dir = ::opendir(requestsDirectory.c_str());
    if (!dir)
        return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // The name is copied because the directory entry may be overwritten by the next `readdir`.
        // The kind of entry is not examined here; `readRequest` does that.
        if (name != "." && name != ".." && hasJsonExtension(name))
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

std::string invalidRequestDescription(const JsonDecodeError& error)
{
    // With a key the text reads like "bytes[2]: a byte must lie between 0 and 255"; an error
    // without a key, which concerns the value as a whole, gives the problem alone.
    return L10n::format("tools.error.invalid_request",
                        {error.key().empty() ? error.problem() : error.key() + ": " + error.problem()});
}

Taken take(const std::string& requestsDirectory, const std::string& fileName)
{
    // Expects a name from `pendingFiles`: the last five characters are cut unchecked, so "a.json"
    // gives "a".
    Taken taken{.fileID = fileName.substr(0, fileName.size() - std::string_view(".json").size())};
    const std::string path = requestsDirectory + "/" + fileName;
    std::string text;
    if (auto problem = readRequest(path, text, taken.writtenAt)) {
        taken.error = std::move(*problem);
    } else {
        // Parsing and decoding are tried separately so that broken JSON and a wrong member get
        // different texts. The optional stays empty after a parse failure, which skips the
        // decoding.
        std::optional<Json> json;
        try {
            json = parseBounded(text);
        } catch (const std::exception&) {
            taken.error = L10n::string("tools.error.request_not_json");
        }
        if (json) {
            try {
                taken.request = TerminalToolRequest::fromJson(*json, toolJsonCoding);
            } catch (const JsonDecodeError& e) {
                taken.error = invalidRequestDescription(e);
            }
        }
    }
    // Comes after the content has been copied into `text` and is reached on the handled failures
    // too, so a bad file is not offered again once removed.
    discard(path);
    return taken;
}

bool isValidResponseID(std::string_view id)
{
    // The id becomes part of a path, so a slash could lead to another folder, and a leading dot
    // would allow hidden names. The size counts bytes, not characters: 64 two-byte characters just
    // fit.
    return !id.empty() && id.size() <= maximumResponseIDBytes && !id.starts_with('.')
           && id.find('/') == std::string_view::npos && id.find('\0') == std::string_view::npos;
}

bool isExpired(const TerminalToolRequest& request, std::optional<Date> writtenAt, Date now, const Uuid& appEpoch,
               Date runStartedAt)
{
    if (!writeActions().contains(request.action))
        return false;
    if (request.appEpoch && *request.appEpoch != appEpoch)
        return true;
    // A file older than this run was written for an earlier one, whatever its deadline says.
    if (writtenAt && *writtenAt < runStartedAt)
        return true;
    // A deadline replaces the default age limit, in either direction; a request is still accepted
    // at the exact moment of its deadline.
    if (request.deadline)
        return now > *request.deadline;
    // A file written at 100 s is accepted at 130 s and expired at 130.5 s. Without a known write
    // time there is nothing to measure, and the request counts as current.
    return writtenAt && now.secondsSince(*writtenAt) > defaultAcceptanceSeconds;
}

TerminalToolResponse failureForFile(const Taken& taken, std::int64_t snapshotSequence)
{
    TerminalToolResponse response;
    // No decoded request exists to supply an id, so the file name is the one link back to the
    // client.
    response.id = taken.fileID;
    response.ok = false;
    response.snapshotSequence = snapshotSequence;
    response.error = taken.error;
    return response;
}

TerminalToolResponse expired(const TerminalToolRequest& request, std::int64_t snapshotSequence)
{
    TerminalToolResponse response;
    response.id = request.id;
    response.ok = false;
    response.action = request.action;
    response.snapshotSequence = snapshotSequence;
    response.error = L10n::string("tools.error.request_expired");
    return response;
}

bool writeResponse(const std::string& responsesDirectory, const TerminalToolResponse& response)
{
    // Checked before the path is built; a refused id returns false without an exception or a log
    // entry.
    if (!isValidResponseID(response.id))
        return false;
    try {
        TerminalToolPrivateWriter::write(encodeToolJson(response.toJson(toolJsonCoding)),
                                         responsesDirectory + "/" + response.id + ".json");
        return true;
    } catch (const std::exception& e) {
        systemLog(std::string("Corvane tool bridge failed to write response: ") + e.what());
        return false;
    }
}

} // namespace corvane::TerminalToolRequestIntake
