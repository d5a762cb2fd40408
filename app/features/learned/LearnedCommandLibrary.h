#pragma once

#include "app/features/learned/LearnedCommandIndex.h"
#include "app/features/learned/LearnedCommandStore.h"
#include "common/MainQueue.h"
#include "common/Signal.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace corvane {

class TerminalSession;
class TerminalWorkspace;
struct SSHConnectionProfile;

// The learned commands of the whole application: one index and one blacklist that every
// window's workspace reads and changes, so windows never write over each other's lists. The
// ranked list is republished after every change and saved 0.7 s after the last one through
// the store's write queue; the blacklist is written at once. Main thread; held by shared_ptr.
class LearnedCommandLibrary : public std::enable_shared_from_this<LearnedCommandLibrary> {
public:
    static constexpr double saveDelaySeconds = 0.7;

    // Loads the list and the blacklist from the store.
    [[nodiscard]] static std::shared_ptr<LearnedCommandLibrary> make(MainQueue& main, LearnedCommandStore& store);
    // Writes a pending save at once.
    ~LearnedCommandLibrary();
    LearnedCommandLibrary(const LearnedCommandLibrary&) = delete;
    LearnedCommandLibrary& operator=(const LearnedCommandLibrary&) = delete;

    // After every change of the list or the blacklist.
    Signal<> changed;

    [[nodiscard]] const std::vector<LearnedCommandRecord>& learnedCommands() const { return learnedCommands_; }
    [[nodiscard]] const std::set<std::string>& blacklistedCommands() const { return blacklistedCommands_; }
    // Recommendable records, in ranking order, whose command is not blacklisted.
    [[nodiscard]] std::vector<LearnedCommandRecord> recommendedLearnedCommands() const;
    [[nodiscard]] std::optional<LearnedCommandRecord> record(const std::string& id) const;

    // A finished block of a tab; true when a record changed. Blacklisted commands are skipped.
    bool learnFromCompletedCommand(const TerminalCommandBlock& block, const TerminalExecutionContext& context,
                                   Date now);
    void setPinned(bool isPinned, const std::string& id);
    void dismiss(const std::string& id);
    void forget(const std::string& id);
    void markExecuted(const std::string& id, Date date);
    // Opens a tab for the record's context in `workspace`, marks the record executed and types
    // its command there once the shell reports the context's place. Throws
    // TerminalContextExecutionError before anything is opened or marked.
    std::shared_ptr<TerminalSession> run(TerminalWorkspace& workspace, const LearnedCommandRecord& record,
                                         const std::vector<SSHConnectionProfile>& sshProfiles, Date now);
    // Adds the record's command to the blacklist (written at once) and forgets the record.
    void blacklist(const std::string& id);
    // The settings' removal of a blacklist entry.
    void removeFromBlacklist(const std::string& command);
    void reloadBlacklist();

    // Cancels the pending delayed save and queues the list's current value at once.
    void flushPendingSave();

    // Lets the workspace count its tabs' finished blocks here and keeps its blacklist in step.
    void attach(TerminalWorkspace& workspace);

private:
    LearnedCommandLibrary(MainQueue& main, LearnedCommandStore& store);
    void didChange();
    void setBlacklist(std::set<std::string> commands);

    MainQueue& main_;
    LearnedCommandStore& store_;
    LearnedCommandIndex index_;
    std::vector<LearnedCommandRecord> learnedCommands_{};
    std::set<std::string> blacklistedCommands_{};
    Signal<>::Connection blacklistNotice_{};
    std::uint64_t saveGeneration_ = 0;
    bool savePending_ = false;
    std::vector<std::weak_ptr<TerminalWorkspace>> workspaces_{};
};

} // namespace corvane
