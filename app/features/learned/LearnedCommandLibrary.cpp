/*
 * Connects the index of learned commands with the store, the blacklist and the open workspaces. A
 * change of a record goes to the index first, then the ranked copy is rebuilt, a delayed save is
 * posted and listeners are told. Blacklist changes go through the store and are pushed to the
 * attached workspaces. Delayed saves and workspace callbacks hold weak pointers, so they do
 * nothing once the library is gone.
 */
#include "app/features/learned/LearnedCommandLibrary.h"

#include "app/features/learned/RecommendationBlacklistNotice.h"
#include "app/model/workspace/TerminalWorkspace.h"

#include <algorithm>

namespace corvane {

std::shared_ptr<LearnedCommandLibrary> LearnedCommandLibrary::make(MainQueue& main, LearnedCommandStore& store)
{
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<LearnedCommandLibrary>(new LearnedCommandLibrary(main, store));
}

LearnedCommandLibrary::LearnedCommandLibrary(MainQueue& main, LearnedCommandStore& store)
    : main_(main), store_(store), index_(store.load()), blacklistedCommands_(store.loadBlacklist())
{
    learnedCommands_ = index_.sortedRecords();
    // weak_from_this() is still empty inside a constructor, so this handler captures the plain
    // pointer and its connection is kept as a member.
    blacklistNotice_ = recommendationBlacklistChanged().connect([this] { reloadBlacklist(); });
}

LearnedCommandLibrary::~LearnedCommandLibrary()
{
    // The posted save can no longer lock its weak pointer at this point, so a change still waiting
    // has to be handed to the store here.
    if (savePending_)
        store_.scheduleSave(learnedCommands_);
}

std::vector<LearnedCommandRecord> LearnedCommandLibrary::recommendedLearnedCommands() const
{
    std::vector<LearnedCommandRecord> out;
    for (const auto& record : learnedCommands_)
        if (record.isRecommendable() && !blacklistedCommands_.contains(record.command))
            out.push_back(record);
    return out;
}

std::optional<LearnedCommandRecord> LearnedCommandLibrary::record(const std::string& id) const
{
    const auto it = std::find_if(learnedCommands_.begin(), learnedCommands_.end(),
                                 [&](const auto& record) { return record.id == id; });
    if (it == learnedCommands_.end())
        return std::nullopt;
    return *it;
}

bool LearnedCommandLibrary::learnFromCompletedCommand(const TerminalCommandBlock& block,
                                                      const TerminalExecutionContext& context, Date now)
{
    // Blacklist entries are added from records, whose commands are normalized, so the block's text
    // must be normalized before the lookup.
    if (blacklistedCommands_.contains(LearnedCommandRecord::normalizedCommand(block.command)))
        return false;
    if (!index_.observe(block, context, now))
        return false;
    didChange();
    return true;
}

void LearnedCommandLibrary::setPinned(bool isPinned, const std::string& id)
{
    index_.setPinned(isPinned, id);
    didChange();
}

void LearnedCommandLibrary::dismiss(const std::string& id)
{
    index_.dismiss(id);
    didChange();
}

void LearnedCommandLibrary::forget(const std::string& id)
{
    index_.remove(id);
    didChange();
}

void LearnedCommandLibrary::markExecuted(const std::string& id, Date date)
{
    index_.markExecuted(id, date);
    didChange();
}

std::shared_ptr<TerminalSession> LearnedCommandLibrary::run(TerminalWorkspace& workspace,
                                                            const LearnedCommandRecord& record,
                                                            const std::vector<SSHConnectionProfile>& sshProfiles,
                                                            Date now)
{
    auto session = workspace.openSessionForContext(record.context, sshProfiles);
    markExecuted(record.id, now);
    session->queueContextCommand(record.command, record.context);
    return session;
}

void LearnedCommandLibrary::blacklist(const std::string& id)
{
    // A copy, so the command stays valid after the record leaves the index.
    const auto found = record(id);
    if (!found)
        return;
    auto commands = store_.insertBlacklisted(found->command);
    commands.insert(found->command); // kept in memory even when the write failed
    setBlacklist(std::move(commands));
    // Removes this one record; the same command learned in other contexts stays in the index and
    // is held back by the blacklist filter. Listeners are told once, after both changes are in
    // place.
    index_.remove(id);
    didChange();
}

void LearnedCommandLibrary::removeFromBlacklist(const std::string& command)
{
    auto commands = store_.removeBlacklisted(command);
    // Erased in memory too, whatever set the store returned. No record changes, so no save is
    // posted, but records of this command may be recommended again.
    commands.erase(command);
    setBlacklist(std::move(commands));
    changed.notify();
}

void LearnedCommandLibrary::reloadBlacklist()
{
    setBlacklist(store_.loadBlacklist());
    changed.notify();
}

void LearnedCommandLibrary::setBlacklist(std::set<std::string> commands)
{
    blacklistedCommands_ = std::move(commands);
    // Drops closed workspaces first, so the list does not grow with every window ever attached.
    std::erase_if(workspaces_, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : workspaces_)
        if (auto workspace = weak.lock())
            workspace->blacklistedCommands.set(blacklistedCommands_);
}

void LearnedCommandLibrary::didChange()
{
    learnedCommands_ = index_.sortedRecords();
    // Each change posts its own timer, and a timer saves only if no later change raised the
    // number. With changes at 0 and 0.5 s, the first timer fires at 0.7 s, finds a newer
    // generation and stops; the second saves at 1.2 s.
    const auto generation = ++saveGeneration_;
    savePending_ = true;
    main_.postAfter(saveDelaySeconds, [weak = weak_from_this(), generation] {
        auto self = weak.lock();
        if (self && self->savePending_ && self->saveGeneration_ == generation)
            self->flushPendingSave();
    });
    changed.notify();
}

void LearnedCommandLibrary::flushPendingSave()
{
    // Makes timers already posted stale; clearing the flag also keeps the destructor from saving
    // the same list again.
    ++saveGeneration_;
    savePending_ = false;
    store_.scheduleSave(learnedCommands_);
}

void LearnedCommandLibrary::attach(TerminalWorkspace& workspace)
{
    // The workspace must already be held by a shared_ptr, otherwise the entry is expired and later
    // blacklist changes miss it.
    workspaces_.push_back(workspace.weak_from_this());
    workspace.blacklistedCommands.set(blacklistedCommands_);
    // Held weakly, so a workspace does not keep the library alive; once it is gone, blocks are
    // reported as not learned.
    workspace.learnCommand = [weak = weak_from_this()](const TerminalCommandBlock& block,
                                                       const TerminalExecutionContext& context, Date now) {
        auto self = weak.lock();
        return self && self->learnFromCompletedCommand(block, context, now);
    };
}

} // namespace corvane
