#pragma once

#include "app/model/workspace/TerminalQuickPathRecord.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

class SerialQueue;

namespace TerminalQuickPathStore {

inline constexpr std::int64_t frequentVisitThreshold = 4;

// One record per path (trimmed, "~" expanded; with `resolveDirectories` only paths that are
// existing directories, in their normalized form), counts at least 1, most recent first
// (equal times by path in file-browser order), at most 80.
[[nodiscard]] std::vector<TerminalQuickPathRecord> normalized(std::vector<TerminalQuickPathRecord> records,
                                                              bool resolveDirectories);
[[nodiscard]] std::vector<TerminalQuickPathRecord> recentRecords(std::vector<TerminalQuickPathRecord> records, int n);
// Visited more than four times and not excluded; most visited first, then most recent.
[[nodiscard]] std::vector<TerminalQuickPathRecord> frequentRecords(std::vector<TerminalQuickPathRecord> records, int n,
                                                                   const std::set<std::string>& excluded);
// The folder's name, or "parent / Folder" for Desktop, Documents, Downloads and Library.
[[nodiscard]] std::string displayName(const TerminalQuickPathRecord& record);

} // namespace TerminalQuickPathStore

// The files of quick paths: "local-paths.json" and "blacklisted-paths.json" in the
// application-support folder's "QuickPaths", a private folder (0700) of 0600 files; files of
// another owner or open to others are refused. One per process: every write, the immediate
// ones included, goes through its one serial queue, so the file always ends with the list of
// the last save asked for.
class TerminalQuickPathFiles {
public:
    static constexpr std::size_t maximumFileBytes = 4u << 20;

    explicit TerminalQuickPathFiles(std::optional<std::string> directory = std::nullopt);
    ~TerminalQuickPathFiles();
    TerminalQuickPathFiles(const TerminalQuickPathFiles&) = delete;
    TerminalQuickPathFiles& operator=(const TerminalQuickPathFiles&) = delete;

    [[nodiscard]] static TerminalQuickPathFiles& shared();
    [[nodiscard]] std::string directory() const;

    // Missing: empty, not logged. Unreadable or undecodable: "Corvane quick path load failed: ...".
    [[nodiscard]] std::vector<TerminalQuickPathRecord> load() const;
    // Queues the write of the normalized list and returns.
    void save(const std::vector<TerminalQuickPathRecord>& records);
    // Writes the normalized list behind every queued write and returns when it is on disk.
    void saveNow(const std::vector<TerminalQuickPathRecord>& records);

    // Entries with "~" expanded.
    [[nodiscard]] std::set<std::string> loadBlacklist() const;
    void saveBlacklist(const std::set<std::string>& paths);
    // Read-modify-write on the queue, so windows never drop each other's entries; the set stored.
    std::set<std::string> insertBlacklisted(const std::string& path);
    std::set<std::string> removeBlacklisted(const std::string& path);

    void waitForPendingWrites();

private:
    void write(const std::string& name, const std::string& text, const char* failurePrefix) const;
    void writeBlacklist(const std::set<std::string>& paths) const;

    std::optional<std::string> directory_;
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace corvane
