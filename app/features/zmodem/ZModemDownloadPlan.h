#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane {

// A download plan's own failure, of the domain "CorvaneZModem": 1, the remote path names no
// file; 2, the transfer left no file. The description is the localized text.
class ZModemDownloadPlanError : public std::runtime_error {
public:
    enum class Code { remoteBasename = 1, downloadMissing = 2 };
    static constexpr std::string_view domain = "CorvaneZModem";

    explicit ZModemDownloadPlanError(Code code);
    [[nodiscard]] Code code() const { return code_; }

private:
    Code code_;
};

// Where one download lands before it reaches the file the user chose: a new private folder
// (0700) of its own under the user's volatile folder, the working folder of the local rz.
// Main thread only. Folder and file errors are thrown as std::filesystem::filesystem_error
// or std::system_error.
class ZModemDownloadPlan {
public:
    // Names the remote file and makes the folder; throws ZModemDownloadPlanError
    // (remoteBasename) for a path without a last component.
    ZModemDownloadPlan(std::string_view remotePath, std::string destinationFile);

    // The last component of the trimmed path, "/" trimmed at both ends; none when nothing is left.
    [[nodiscard]] static std::optional<std::string> remoteBasename(std::string_view remotePath);
    // The private folder that holds every download's folder: "CorvaneZModem" in the user's
    // volatile folder ($XDG_RUNTIME_DIR/corvane, else a 0700 folder of the user's own in the
    // temporary folder). Made and checked (owner, mode, no link) on each call; throws.
    [[nodiscard]] static std::string temporaryRoot();

    [[nodiscard]] const std::string& remoteBasename() const { return remoteBasename_; }
    [[nodiscard]] const std::string& destinationFile() const { return destinationFile_; }
    [[nodiscard]] const std::string& temporaryDirectory() const { return temporaryDirectory_; }

    // Moves the received file (the one of the remote name, else the first regular file that is
    // not hidden) onto the destination, replacing a file there; throws ZModemDownloadPlanError
    // (downloadMissing) when there is none.
    void finish() const;
    // Removes the folder with everything in it; never fails.
    void cleanUp() const noexcept;

private:
    std::string remoteBasename_;
    std::string destinationFile_;
    std::string temporaryDirectory_;
};

} // namespace corvane
