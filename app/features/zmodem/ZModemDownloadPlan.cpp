/*
 * Stages a ZModem download in a folder of its own and then hands the received file over to the
 * chosen destination. Construction reduces the remote path to a name and creates the folder,
 * finish picks the received file there and moves it out, and cleanUp deletes the folder. The
 * object keeps only paths, so its state lives on disk. finish leaves the folder behind, so the
 * owner has to call cleanUp itself, and only after finish, because it deletes a file not yet
 * moved.
 */
#include "app/features/zmodem/ZModemDownloadPlan.h"

#include "app/model/L10n.h"
#include "common/PrivateFiles.h"
#include "common/Uuid.h"
#include "runtime-core/text/UnicodeText.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace fs = std::filesystem;

namespace {

std::string_view key(ZModemDownloadPlanError::Code code)
{
    return code == ZModemDownloadPlanError::Code::remoteBasename ? "file_transfer.error.remote_basename"
                                                                 : "file_transfer.error.download_missing";
}

// Turns the helper's result code into exceptions. An I/O failure carries errno; another refusal
// becomes a plain std::runtime_error with the reason as text. A handler for std::runtime_error
// catches both, since std::system_error derives from it.
void ensurePrivate(const std::string& folder)
{
    const auto error = ensurePrivateDirectory(folder);
    if (error == PrivateFileError::none)
        return;
    if (error == PrivateFileError::io)
        throw std::system_error(errno, std::generic_category(), "cannot make the download folder " + folder);
    throw std::runtime_error("cannot use the download folder " + folder + ": " + toString(error));
}

// A value that is unset, relative or not a directory falls back to the temporary folder, where the
// user id keeps the names of different users apart: user 1000 gets "corvane-1000".
std::string volatileFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
        return std::string(runtime) + "/corvane";
    return (fs::temp_directory_path() / ("corvane-" + std::to_string(::getuid()))).string();
}

void moveItem(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::rename(from, to, error);
    if (!error)
        return;
    // Only a move between file systems is worth a copy; other failures are reported with both
    // paths.
    if (error != std::errc::cross_device_link)
        throw fs::filesystem_error("cannot move the downloaded file", from, to, error);
    // Another file system: copied beside the destination first, so that a copy that fails
    // half way never stands at the destination.
    const fs::path part = to.parent_path() / ("." + to.filename().string() + "." + Uuid::random().toString() + ".part");
    try {
        fs::copy_file(from, part);
        // The part file lies in the destination's folder, so this rename stays within one file
        // system.
        fs::rename(part, to);
    } catch (...) {
        // The non-throwing overload keeps the copy's exception as the one that is rethrown.
        std::error_code ignored;
        fs::remove(part, ignored);
        throw;
    }
    // The source goes last, so a failure before this point still leaves the received file in the
    // folder.
    fs::remove(from);
}

} // namespace

ZModemDownloadPlanError::ZModemDownloadPlanError(Code code) : std::runtime_error(L10n::string(key(code))), code_(code)
{}

// Walks the pieces between slashes and keeps the last non-empty one, so doubled and trailing
// slashes do not matter: " /srv/data/ " gives "data", while "///" gives none. A piece of "." or
// ".." is returned as it stands; finish deals with it.
std::optional<std::string> ZModemDownloadPlan::remoteBasename(std::string_view remotePath)
{
    const std::string repaired = text::repairedUtf8(remotePath);
    std::string_view path = text::trimmed(repaired);
    std::optional<std::string> last;
    std::size_t at = 0;
    while (at < path.size()) {
        const auto slash = path.find('/', at);
        const auto piece = path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        if (!piece.empty())
            last = std::string(piece);
        if (slash == std::string_view::npos)
            break;
        at = slash + 1;
    }
    return last;
}

std::string ZModemDownloadPlan::temporaryRoot()
{
    const auto base = volatileFolder();
    ensurePrivate(base);
    const auto root = base + "/CorvaneZModem";
    ensurePrivate(root);
    return root;
}

ZModemDownloadPlan::ZModemDownloadPlan(std::string_view remotePath, std::string destinationFile)
    : destinationFile_(std::move(destinationFile))
{
    // The name is checked before anything is created, so a path without one leaves no folder
    // behind.
    auto name = remoteBasename(remotePath);
    if (!name)
        throw ZModemDownloadPlanError(ZModemDownloadPlanError::Code::remoteBasename);
    remoteBasename_ = std::move(*name);
    temporaryDirectory_ = temporaryRoot() + "/" + Uuid::random().toString();
    ensurePrivate(temporaryDirectory_);
}

void ZModemDownloadPlan::finish() const
{
    const fs::path folder(temporaryDirectory_);
    // "." and ".." name the folder and its parent, never a received file.
    const bool plainName = remoteBasename_ != "." && remoteBasename_ != "..";
    fs::path source = folder / remoteBasename_;
    std::error_code error;
    if (!plainName || !fs::exists(fs::symlink_status(source, error))) {
        source.clear();
        // Reached when the tool saved the file under another name. The iteration order is
        // unspecified, so with several candidates the choice is not fixed. Links and folders are
        // passed over, as symlink_status does not follow a link.
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().starts_with('.'))
                continue;
            std::error_code statusError;
            if (entry.symlink_status(statusError).type() == fs::file_type::regular && !statusError) {
                source = entry.path();
                break;
            }
        }
        if (source.empty())
            throw ZModemDownloadPlanError(ZModemDownloadPlanError::Code::downloadMissing);
    }
    // The existence check below does not follow links either, so a link at the destination is
    // itself removed and its target stays.
    const fs::path destination(destinationFile_);
    if (destination.has_parent_path())
        fs::create_directories(destination.parent_path());
    // A file in the way goes; a folder there is never emptied for it.
    if (fs::exists(fs::symlink_status(destination, error)))
        fs::remove(destination);
    moveItem(source, destination);
}

void ZModemDownloadPlan::cleanUp() const noexcept
{
    // A folder that is already gone is no error, so a second call does nothing.
    std::error_code ignored;
    fs::remove_all(temporaryDirectory_, ignored);
}

} // namespace corvane
