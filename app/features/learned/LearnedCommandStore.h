#pragma once

#include "app/features/learned/LearnedCommandRecord.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

class SerialQueue;

// The files of learned commands: "learned-commands.json" (at most 240 records, most recently
// seen first) and "blacklisted-commands.json" (sorted command lines) in the application-support
// folder's "LearnedCommands" (the former product's folder while only that exists). The folder
// is private (0700) and the files 0600; a file or folder of another owner, or open to others,
// is refused.
//
// One store serves the whole process, and every write of either file goes through its one
// serial queue, so writes land in the order they were asked for and an immediate write never
// overtakes a queued one. Blacklist changes are read-modify-write steps on that queue, so
// windows that blacklist in turn never drop each other's entries.
class LearnedCommandStore {
public:
    static constexpr std::size_t maximumRetainedRecords = 240;
    static constexpr std::size_t maximumFileBytes = 32u << 20;
    static constexpr const char* learnedFileName = "learned-commands.json";
    static constexpr const char* blacklistFileName = "blacklisted-commands.json";

    // `directory` fixed (tests), or looked up anew for every load and save.
    explicit LearnedCommandStore(std::optional<std::string> directory = std::nullopt);
    ~LearnedCommandStore();
    LearnedCommandStore(const LearnedCommandStore&) = delete;
    LearnedCommandStore& operator=(const LearnedCommandStore&) = delete;

    // The process's store, made on first use.
    [[nodiscard]] static LearnedCommandStore& shared();
    // The application-support lookup of "LearnedCommands"; creates nothing.
    [[nodiscard]] static std::string defaultDirectory();
    [[nodiscard]] std::string directory() const;

    // Sorted by lastSeenAt, latest first, cut to 240.
    [[nodiscard]] static std::vector<LearnedCommandRecord> retainedRecords(std::vector<LearnedCommandRecord> records);

    // A missing file gives an empty list (not logged); an unreadable, unsafe or undecodable
    // one logs "Corvane learned command load failed: ..." and gives an empty list.
    [[nodiscard]] std::vector<LearnedCommandRecord> load() const;
    // Queues a write of the retained records and returns at once.
    void scheduleSave(std::vector<LearnedCommandRecord> records);

    // Same rules as load, logged as "Corvane learned command blacklist load failed: ...".
    [[nodiscard]] std::set<std::string> loadBlacklist() const;
    // Each writes the blacklist behind every queued write and returns when it is on disk,
    // answering the set now stored. Insert and remove start from the file's current set.
    std::set<std::string> saveBlacklist(const std::set<std::string>& commands);
    std::set<std::string> insertBlacklisted(const std::string& command);
    std::set<std::string> removeBlacklisted(const std::string& command);

    // Returns when every write queued before it has finished.
    void waitForPendingWrites();

private:
    [[nodiscard]] bool prepareDirectory(const std::string& folder, const char* failurePrefix) const;
    void writeRecords(const std::vector<LearnedCommandRecord>& records, const std::string& folder) const;
    void writeBlacklist(const std::set<std::string>& commands, const std::string& folder) const;

    std::optional<std::string> directory_;
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace corvane
