#pragma once

#include "common/Date.h"

#include <string>
#include <string_view>

namespace corvane {

// The tool folder and the files and folders in it. `volatileRoot` holds the state file
// (screens and histories); it is the tool folder itself where no runtime folder exists.
struct TerminalToolLocation {
    explicit TerminalToolLocation(std::string root) : root(root), volatileRoot(std::move(root)) {}
    TerminalToolLocation(std::string root, std::string volatileRoot)
        : root(std::move(root)), volatileRoot(std::move(volatileRoot))
    {}

    std::string root;
    std::string volatileRoot;

    [[nodiscard]] std::string stateURL() const { return volatileRoot + "/state.json"; }
    [[nodiscard]] std::string runtimeURL() const { return root + "/runtime.json"; }
    [[nodiscard]] std::string requestsDirectory() const { return root + "/requests"; }
    [[nodiscard]] std::string responsesDirectory() const { return root + "/responses"; }
    [[nodiscard]] std::string auditURL() const { return root + "/access-audit.jsonl"; }

    // Creates or repairs the tool folder (with missing parents), `requests`, `responses` and
    // the volatile folder, each left at 0700; the volatile folder must then be a real folder
    // of this user. Throws std::system_error for the first step that fails.
    void prepareDirectories() const;
};

// The one way the application puts a file into the tool folder: an exclusively created
// 0600 temporary file ".<UUID>.tmp" beside the destination, renamed over it.
namespace TerminalToolPrivateWriter {
// Throws std::system_error; the destination is then unchanged and no temporary file is left.
void write(std::string_view data, const std::string& destination);
} // namespace TerminalToolPrivateWriter

// Deletes response files that no client collected.
namespace TerminalToolResponseRetention {
inline constexpr double maximumAge = 300;
inline constexpr std::size_t maximumCount = 512;
inline constexpr double overflowGrace = 10;
// Throws std::system_error for a listing failure or the first deletion that fails.
void prune(const std::string& responsesDirectory, Date now);
} // namespace TerminalToolResponseRetention

} // namespace corvane
