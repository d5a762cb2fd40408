#pragma once

#include "app/features/learned/TerminalQuickPathFiles.h"
#include "common/Signal.h"
#include "common/MainQueue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

class TerminalWorkspace;

// A window's quick paths: loads the workspace's list and blacklist, saves the list 0.75 s
// after the last visit, removal or blacklisting (at once for a path added by hand, and when
// this goes away), and carries out the sidebar's add, remove and blacklist. Main thread.
class WorkspaceQuickPaths : public std::enable_shared_from_this<WorkspaceQuickPaths> {
public:
    static constexpr double saveDelaySeconds = 0.75;
    static constexpr int recentCount = 3;

    [[nodiscard]] static std::shared_ptr<WorkspaceQuickPaths>
    attach(const std::shared_ptr<TerminalWorkspace>& workspace, MainQueue& main, TerminalQuickPathFiles& files);
    // The same, owned by the workspace itself: saved for the last time when it goes away.
    static void install(const std::shared_ptr<TerminalWorkspace>& workspace, MainQueue& main,
                        TerminalQuickPathFiles& files);
    ~WorkspaceQuickPaths();
    WorkspaceQuickPaths(const WorkspaceQuickPaths&) = delete;
    WorkspaceQuickPaths& operator=(const WorkspaceQuickPaths&) = delete;

    // A folder the user picked: counted as a visit (no blacklist check) and written at once.
    std::optional<TerminalQuickPathRecord> addQuickPath(const std::string& path);
    void removeQuickPath(const std::string& path);
    void blacklistQuickPath(const std::string& path);
    void reloadBlacklist();

    [[nodiscard]] std::vector<TerminalQuickPathRecord> recentQuickPaths() const;
    [[nodiscard]] std::vector<TerminalQuickPathRecord> frequentQuickPaths(int limit,
                                                                          const std::set<std::string>& excluded) const;

    void scheduleQuickPathSave();
    void flushQuickPathSave();

private:
    WorkspaceQuickPaths(const std::shared_ptr<TerminalWorkspace>& workspace, MainQueue& main,
                        TerminalQuickPathFiles& files);
    // The normalized existing directory, else the trimmed text; empty when nothing is left.
    [[nodiscard]] static std::string key(const std::string& path);

    std::weak_ptr<TerminalWorkspace> workspace_;
    MainQueue& main_;
    TerminalQuickPathFiles& files_;
    std::uint64_t saveGeneration_ = 0;
    std::optional<std::vector<TerminalQuickPathRecord>> pendingSave_{};
    Signal<>::Connection blacklistNotice_{};
};

} // namespace corvane
