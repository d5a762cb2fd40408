/*
 * Pairs each workspace with a stored record and keeps that record current until the application
 * quits. restoreWorkspace picks a record, builds and registers the workspace, then starts a
 * background query whose answer returns through the main queue to finishDiscovery. The hooks set
 * at registration lead, at once or through a delayed task, to flush, which is where records are
 * written or removed. Workspaces are held weakly in entries_, so tasks and answers that arrive
 * late find nothing and do nothing. prepareForExit flushes every live workspace before it sets
 * preparingForExit_, which turns later scheduling off.
 */
#include "app/runtime/TerminalRuntimeWorkspaceLifecycle.h"

#include "app/runtime/TerminalRuntimeConnection.h"
#include "common/Log.h"

#include <sys/stat.h>
#include <thread>

namespace corvane {

namespace {
using Kind = TerminalRuntimeConnectionError::Kind;
using WorkspacePointer = std::shared_ptr<TerminalRuntimeRecoverableWorkspace>;
} // namespace

// The constructor is private, so std::make_shared cannot reach it. The object has to be owned by a
// shared_ptr, because the hooks and tasks depend on weak_from_this.
std::shared_ptr<TerminalRuntimeWorkspaceLifecycle>
TerminalRuntimeWorkspaceLifecycle::make(MainQueue& main, std::string root, WorkspaceFactory makeWorkspace, bool enabled)
{
    return std::shared_ptr<TerminalRuntimeWorkspaceLifecycle>(
        new TerminalRuntimeWorkspaceLifecycle(main, std::move(root), std::move(makeWorkspace), enabled));
}

// Members are initialised in the order of their declaration: store_ comes before root_, so it
// reads root before the string is moved away. Swapping the two declarations would hand store_ a
// moved-from string.
TerminalRuntimeWorkspaceLifecycle::TerminalRuntimeWorkspaceLifecycle(MainQueue& main, std::string root,
                                                                     WorkspaceFactory makeWorkspace, bool enabled)
    : main_(main), store_(root), enabled_(enabled), root_(std::move(root)), makeWorkspace_(std::move(makeWorkspace))
{}

// Skips workspaces that are gone but leaves their entries in the map. The returned pointers keep
// the others alive while the caller works through them.
std::vector<WorkspacePointer> TerminalRuntimeWorkspaceLifecycle::liveWorkspaces() const
{
    std::vector<WorkspacePointer> live;
    for (const auto& [id, entry] : entries_)
        if (auto workspace = entry.lock())
            live.push_back(std::move(workspace));
    return live;
}

WorkspacePointer TerminalRuntimeWorkspaceLifecycle::restoreWorkspace(bool automaticallyStartProcesses)
{
    // When disabled, the workspace gets no record, no hooks and no discovery.
    if (!enabled_)
        return makeWorkspace_(automaticallyStartProcesses, std::nullopt, false);
    bool issue = false;
    std::optional<TerminalRuntimeWorkspaceRecord> chosen;
    try {
        // Takes the first readable record that is not claimed. With A claimed, B unreadable and C
        // readable, B becomes claimed, issue turns true and C is restored.
        for (const Uuid& id : store_.list()) {
            if (claimed_.contains(id))
                continue;
            claimed_.insert(id); // before reading: an unreadable record is not tried again this run
            try {
                chosen = store_.read(id);
                break;
            } catch (...) {
                // The record stays where it is, untouched; the window moves on to the next.
                systemLog("Corvane retained an unreadable workspace recovery record");
                issue = true;
            }
        }
    } catch (...) {
        // The window still opens, without a record but with the recovery issue set.
        systemLog("Corvane could not read workspace recovery directory");
        issue = true;
    }
    // Read before chosen is moved from. Without a record the first tab is put off until
    // finishDiscovery, which opens one if no session was adopted.
    const bool deferInitialTab = !chosen;
    WorkspacePointer workspace = makeWorkspace_(automaticallyStartProcesses, std::move(chosen), deferInitialTab);
    workspace->setRuntimeRecoveryIssue(issue);
    workspace->setRuntimeRecoveryRoot(root_);
    // Has to come before discovery, since finishDiscovery ignores a workspace that is not in
    // entries_.
    registerWorkspace(workspace);
    discoverRetainedSessions(workspace);
    return workspace;
}

void TerminalRuntimeWorkspaceLifecycle::registerWorkspace(const WorkspacePointer& workspace)
{
    const Uuid id = workspace->runtimeWorkspaceID();
    entries_[id] = workspace;
    // Keeps a later restoreWorkspace from opening this workspace's own record in a second window.
    claimed_.insert(id);
    // The workspace is given these hooks, so a strong pointer to it inside them could keep it
    // alive for good.
    const std::weak_ptr<TerminalRuntimeWorkspaceLifecycle> self = weak_from_this();
    const std::weak_ptr<TerminalRuntimeRecoverableWorkspace> weak = workspace;
    workspace->setRuntimeHooks({
        .onRuntimePersistenceNeeded =
            [self, weak] {
                auto lifecycle = self.lock();
                auto w = weak.lock();
                if (lifecycle && w)
                    lifecycle->scheduleSave(w);
            },
        .onRuntimeCreationPersistence = [self, weak]() -> std::optional<TerminalRuntimeClientError> {
            auto lifecycle = self.lock();
            auto w = weak.lock();
            // Reported as an error rather than skipped, so the caller learns that the record was
            // not written. An empty result means that flush succeeded.
            if (!lifecycle || !w || lifecycle->preparingForExit_)
                return TerminalRuntimeConnectionError(Kind::unavailable);
            try {
                // Writes at once instead of scheduling, because the caller needs the outcome as
                // the return value.
                lifecycle->flush(*w);
            } catch (...) {
                return currentClientError();
            }
            return std::nullopt;
        },
        .onRuntimeOutputRendered =
            [self, weak] {
                auto lifecycle = self.lock();
                auto w = weak.lock();
                if (lifecycle && w)
                    lifecycle->scheduleRenderedCheckpoint(w);
            },
        .onRuntimeRecordRemovalNeeded =
            [self, weak] {
                auto lifecycle = self.lock();
                auto w = weak.lock();
                if (!lifecycle || !w)
                    return;
                try {
                    // flush removes the record only if no session is registered any more;
                    // otherwise it writes the current state.
                    lifecycle->flush(*w);
                } catch (...) {
                    w->setRuntimeRecoveryIssue(true);
                    systemLog("Corvane could not remove a closed workspace recovery record");
                }
            },
    });
    scheduleSave(workspace);
}

// Stores a new task under the workspace's id and posts it. It replaces an earlier entry without
// cancelling it, so scheduleSave cancels first and scheduleRenderedCheckpoint returns early.
void TerminalRuntimeWorkspaceLifecycle::schedule(std::map<Uuid, std::shared_ptr<Task>>& tasks,
                                                 const WorkspacePointer& workspace, const char* failureLine)
{
    auto task = std::make_shared<Task>();
    tasks[workspace->runtimeWorkspaceID()] = task;
    const std::weak_ptr<TerminalRuntimeWorkspaceLifecycle> self = weak_from_this();
    const std::weak_ptr<TerminalRuntimeRecoverableWorkspace> weak = workspace;
    // The closure shares ownership of the task, so its cancelled flag can still be read after
    // flush has erased the map entry.
    main_.postAfter(saveDelay, [self, weak, task, failureLine] {
        auto lifecycle = self.lock();
        auto w = weak.lock();
        if (task->cancelled || !lifecycle || !w)
            return;
        try {
            lifecycle->flush(*w);
        } catch (...) {
            w->setRuntimeRecoveryIssue(true);
            systemLog(failureLine);
        }
    });
}

// Each call restarts the delay. Calls at 0.0, 0.2 and 0.4 seconds cancel the first two tasks and
// leave one write, at about 0.7.
void TerminalRuntimeWorkspaceLifecycle::scheduleSave(const WorkspacePointer& workspace)
{
    if (preparingForExit_)
        return;
    if (const auto it = pending_.find(workspace->runtimeWorkspaceID()); it != pending_.end())
        it->second->cancelled = true;
    schedule(pending_, workspace, "Corvane could not save workspace recovery record");
}

// Unlike scheduleSave, a waiting checkpoint is kept and further calls are dropped, so steady
// output cannot postpone the write forever. Of calls at 0.0, 0.2 and 0.4 seconds, the first writes
// at about 0.3 and the third starts a new delay.
void TerminalRuntimeWorkspaceLifecycle::scheduleRenderedCheckpoint(const WorkspacePointer& workspace)
{
    if (preparingForExit_ || renderedPending_.contains(workspace->runtimeWorkspaceID()))
        return;
    schedule(renderedPending_, workspace, "Corvane could not save rendered output checkpoint");
}

void TerminalRuntimeWorkspaceLifecycle::flush(TerminalRuntimeRecoverableWorkspace& workspace)
{
    const Uuid id = workspace.runtimeWorkspaceID();
    // This write covers both kinds of waiting task, so both are cancelled. Erasing them before
    // touching the store matters when the store throws: a leftover entry in renderedPending_ would
    // block later checkpoints.
    for (auto* tasks : {&pending_, &renderedPending_})
        if (const auto it = tasks->find(id); it != tasks->end()) {
            it->second->cancelled = true;
            tasks->erase(it);
        }
    if (!workspace.registeredSessionIDs().empty())
        store_.write(workspace.runtimeRecord());
    else
        store_.remove(id);
}

// Static and free of shared members, so the discovery thread can run it without keeping the
// lifecycle alive.
TerminalRuntimeResult<std::vector<TerminalRuntimeSessionInfo>>
TerminalRuntimeWorkspaceLifecycle::listRetainedSessions(const std::string& root)
{
    struct stat st {};
    // Without a socket entry there is nothing to ask, and the answer is an empty list, not an
    // error.
    if (::lstat((root + "/runtime.sock").c_str(), &st) != 0)
        return std::vector<TerminalRuntimeSessionInfo>{};
    try {
        TerminalRuntimeConnection connection(root);
        auto reply = connection.send(TerminalRuntimeRequest(TerminalRuntimeAction::list));
        return reply.sessions.value_or(std::vector<TerminalRuntimeSessionInfo>{});
    } catch (...) {
        return currentClientError();
    }
}

void TerminalRuntimeWorkspaceLifecycle::discoverRetainedSessions(const WorkspacePointer& workspace)
{
    workspace->setRuntimeDiscoveryInProgress(true);
    const std::weak_ptr<TerminalRuntimeWorkspaceLifecycle> self = weak_from_this();
    const std::weak_ptr<TerminalRuntimeRecoverableWorkspace> weak = workspace;
    // The thread uses the queue by reference, so the queue must outlive it.
    MainQueue& main = main_;
    std::thread([self, weak, &main, root = root_] {
        auto listed = listRetainedSessions(root);
        // The weak pointers are locked only once the answer is back on the main queue, so the
        // thread never holds the workspace itself.
        main.post([self, weak, listed = std::move(listed)] {
            auto lifecycle = self.lock();
            auto w = weak.lock();
            if (lifecycle && w)
                lifecycle->finishDiscovery(w, listed);
        });
    }).detach();
}

void TerminalRuntimeWorkspaceLifecycle::finishDiscovery(
    const WorkspacePointer& workspace, const TerminalRuntimeResult<std::vector<TerminalRuntimeSessionInfo>>& listed)
{
    // Cleared before the early returns, so the workspace does not stay marked as discovering.
    workspace->setRuntimeDiscoveryInProgress(false);
    if (preparingForExit_)
        return;
    const auto entry = entries_.find(workspace->runtimeWorkspaceID());
    // The answer counts only if this very object is still the one registered under its id.
    if (entry == entries_.end() || entry->second.lock() != workspace)
        return;
    // Collects the session ids already spoken for, first from live workspaces and then from stored
    // records.
    std::set<Uuid> known;
    for (const auto& live : liveWorkspaces())
        for (const auto& id : live->registeredSessionIDs())
            known.insert(id);
    bool adopt = true;
    try {
        for (const Uuid& id : store_.list()) {
            try {
                const auto record = store_.read(id);
                for (const Json& tab : record.snapshot["tabs"])
                    if (const auto terminal = optional<Uuid>(tab, "terminalID"))
                        known.insert(*terminal);
            } catch (...) {
                workspace->setRuntimeRecoveryIssue(true);
                systemLog("Corvane retained an unreadable recovery record during discovery");
            }
        }
    } catch (...) {
        workspace->setRuntimeRecoveryIssue(true);
        systemLog("Corvane could not recover retained terminals");
        // Without the directory listing, known is incomplete, and a session that belongs to a
        // stored record could be taken for an orphan.
        adopt = false;
    }
    if (adopt) {
        if (const auto* error = std::get_if<TerminalRuntimeClientError>(&listed)) {
            // An unavailable service is an ordinary state here and raises no recovery issue.
            if (!isConnectionError(*error, Kind::unavailable)) {
                workspace->setRuntimeRecoveryIssue(true);
                systemLog("Corvane could not discover retained terminal sessions");
            }
        } else {
            // If the service lists S1, S2 and S3, with S1 in a live workspace and S2 in a stored
            // record, only S3 is offered for adoption.
            std::vector<TerminalRuntimeSessionInfo> orphans;
            for (const auto& session : std::get<std::vector<TerminalRuntimeSessionInfo>>(listed))
                if (!known.contains(session.id))
                    orphans.push_back(session);
            try {
                workspace->adoptRetainedSessions(orphans, root_);
            } catch (...) {
                workspace->setRuntimeRecoveryIssue(true);
                systemLog("Corvane could not recover retained terminals");
            }
        }
    }
    // Covers a new window that adopted nothing as well as failed discovery; a workspace that
    // already has sessions gets no extra tab.
    if (workspace->registeredSessionIDs().empty())
        workspace->openNewTab();
    scheduleSave(workspace);
}

void TerminalRuntimeWorkspaceLifecycle::prepareForExit()
{
    const auto workspaces = liveWorkspaces();
    // All writes come before the flag and the detaching. If one throws, preparingForExit_ is still
    // false and no workspace has been detached, so the application can carry on.
    for (const auto& workspace : workspaces)
        flush(*workspace);
    // Set before the second pass, so saves requested while workspaces detach are no longer
    // scheduled.
    preparingForExit_ = true;
    for (const auto& workspace : workspaces)
        workspace->prepareForExit();
}

TerminalRuntimeWorkspaceLifecycle::Termination
TerminalRuntimeWorkspaceLifecycle::terminationReply(const std::function<void(const TerminalRuntimeExitAlert&)>& tell)
{
    try {
        prepareForExit();
        return Termination::terminate;
    } catch (...) {
        // Quitting now would leave tabs whose records are stale: the shells would be orphaned.
        if (tell)
            tell(TerminalRuntimeExitAlert{});
        return Termination::cancel;
    }
}

} // namespace corvane
