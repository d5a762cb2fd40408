#pragma once

#include "app/features/tools/TerminalToolRequest.h"
#include "app/features/tools/TerminalToolResponse.h"
#include "common/Date.h"
#include "common/Uuid.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// How request files are taken from the tool folder's `requests` and where their answers go.
namespace corvane::TerminalToolRequestIntake {

// Preview images travel as base64, so a request may be large; anything bigger is refused.
inline constexpr std::size_t maximumRequestBytes = 32 * 1024 * 1024;
inline constexpr std::size_t maximumResponseIDBytes = 128;
// How long an acting request without a deadline of its own stays valid after it was written.
inline constexpr double defaultAcceptanceSeconds = 30;

// The actions that change something: the tool-write switch and a paired token gate them,
// and they expire.
[[nodiscard]] const std::set<std::string, std::less<>>& writeActions();

// The names of the `.json` entries directly inside `requestsDirectory`, in listing order
// (hidden names included); none when the folder cannot be listed.
[[nodiscard]] std::optional<std::vector<std::string>> pendingFiles(const std::string& requestsDirectory);

// One request file taken in: the request, or why it could not be read (a localized text),
// with the file's modification time where it could be read.
struct Taken {
    std::string fileID; // the file name without ".json"
    std::optional<TerminalToolRequest> request{};
    std::string error{};
    std::optional<Date> writtenAt{};
};

// The reader's description of a request that did not decode: "The request is not valid: key: problem".
[[nodiscard]] std::string invalidRequestDescription(const JsonDecodeError& error);

// Reads and decodes `fileName` in `requestsDirectory` without following links or blocking:
// it must be a regular file of this user of at most `maximumRequestBytes`. The entry is then
// removed whatever it held; where it cannot be removed its content is cleared, so no token
// stays behind.
[[nodiscard]] Taken take(const std::string& requestsDirectory, const std::string& fileName);

// Whether `id` may name a response file: not empty, at most 128 bytes, no "/" or NUL, and no
// leading ".".
[[nodiscard]] bool isValidResponseID(std::string_view id);

// Whether an acting request is too old to carry out: written for another run of the
// application, past its deadline, written before this run started, or (without a deadline)
// written more than `defaultAcceptanceSeconds` ago. Other actions never expire.
[[nodiscard]] bool isExpired(const TerminalToolRequest& request, std::optional<Date> writtenAt, Date now,
                             const Uuid& appEpoch, Date runStartedAt);

// The answer to a file that could not be taken in: named after the file, no action.
[[nodiscard]] TerminalToolResponse failureForFile(const Taken& taken, std::int64_t snapshotSequence);
// The answer to an acting request that expired before it could be carried out.
[[nodiscard]] TerminalToolResponse expired(const TerminalToolRequest& request, std::int64_t snapshotSequence);

// Writes `response` as <id>.json in `responsesDirectory` through the private writer, replacing
// an earlier answer of that name. An id that cannot name a response file writes nothing;
// failures are logged. True when the file was written.
bool writeResponse(const std::string& responsesDirectory, const TerminalToolResponse& response);

} // namespace corvane::TerminalToolRequestIntake
