#pragma once

#include "runtime-core/codec/EnumTable.h"
#include "runtime-core/codec/JsonCodec.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The coding-agent tools whose local histories the import scanner reads, in reading order.
enum class TerminalProjectImportSource { claude, codex, fenmoor, plovis, workbuddy, dsh };

template <>
struct EnumTable<TerminalProjectImportSource> {
    using E = TerminalProjectImportSource;
    static constexpr std::array<std::pair<E, std::string_view>, 6> entries{{
        {E::claude, "claude"},
        {E::codex, "codex"},
        {E::fenmoor, "fenmoor"},
        {E::plovis, "plovis"},
        {E::workbuddy, "workbuddy"},
        {E::dsh, "dsh"},
    }};
};

// The localized name of a tool ("project.import.source." and its raw value).
[[nodiscard]] std::string title(TerminalProjectImportSource source);

// One folder that may become a project; `directory` is its identity.
struct TerminalProjectImportCandidate {
    std::string directory{};
    std::string name{};
    // Empty only for a folder the user chose by hand.
    std::set<TerminalProjectImportSource> sources{};

    [[nodiscard]] const std::string& id() const { return directory; }
    bool operator==(const TerminalProjectImportCandidate&) const = default;
};

struct TerminalProjectImportResult {
    std::vector<TerminalProjectImportCandidate> candidates{};
    // Inputs that exist but could not be read.
    std::int64_t skippedRecords = 0;
    // A folder walk stopped at its entry limit.
    bool truncated = false;

    bool operator==(const TerminalProjectImportResult&) const = default;
};

// Any scalar below U+0020.
[[nodiscard]] bool containsControlCharacter(std::string_view text);

// Finds folders the user worked in with coding-agent tools from the files those tools keep
// under the home folder. Only reads; bounded in what it walks and reads, so a huge or
// hostile history cannot stall it; an input it cannot read is counted, never fatal. Blocking
// file I/O: run it away from the main thread. One scanner serves one scan.
class TerminalProjectImportScanner {
public:
    static constexpr std::int64_t maximumJSONBytes = 8 * 1024 * 1024;
    static constexpr std::size_t maximumWalkEntries = 4000;
    // Folders are entered down to this nesting level (entries of the root are level 1).
    static constexpr std::size_t deepestEnteredLevel = 8;
    static constexpr std::size_t sessionLogHeadBytes = 128 * 1024;
    static constexpr std::size_t sessionLogLines = 32;

    using Environment = std::map<std::string, std::string>;

    // The current user's home folder and this process's environment unless given.
    explicit TerminalProjectImportScanner(std::optional<std::string> home = std::nullopt,
                                          std::optional<Environment> environment = std::nullopt);

    [[nodiscard]] const std::string& home() const { return home_; }
    [[nodiscard]] const std::map<std::string, TerminalProjectImportCandidate>& records() const { return records_; }

    // Runs every reader in the order of the sources, then sorts the candidates by name (as a
    // file browser lists names; equal names by folder). Never fails.
    TerminalProjectImportResult scan();

    // A recorded folder as a candidate's directory: "~" expanded, absolute, no control
    // character, an existing folder (links followed), in canonical form with links resolved.
    [[nodiscard]] static std::optional<std::string> normalizedDirectory(std::string_view path);

    [[nodiscard]] static Environment processEnvironment();

private:
    void addRecord(const Json* value, const Json* title, TerminalProjectImportSource source);
    [[nodiscard]] std::string configurationDirectory(const std::string& key, std::string_view defaultPath) const;
    [[nodiscard]] std::optional<Json> readJSONObject(const std::string& path);
    [[nodiscard]] std::vector<std::string> listFiles(const std::string& root, bool descend);
    void readSessionLog(const std::string& path, TerminalProjectImportSource source);
    void scanProjectsFolder(const std::string& folder, TerminalProjectImportSource source);

    void readClaude();
    void readCodex();
    void readFenmoor();
    void readDsh();

    std::string home_;
    Environment environment_;
    std::map<std::string, TerminalProjectImportCandidate> records_;
    TerminalProjectImportResult result_;
};

} // namespace corvane
