#include "app/features/learned/WorkspaceQuickPaths.h"

#include "app/features/learned/RecommendationBlacklistNotice.h"
#include "app/model/session/TerminalWorkingDirectory.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>

namespace corvane {

std::shared_ptr<WorkspaceQuickPaths> WorkspaceQuickPaths::attach(const std::shared_ptr<TerminalWorkspace>& workspace,
                                                                 MainQueue& main, TerminalQuickPathFiles& files)
{
    std::shared_ptr<WorkspaceQuickPaths> paths(new WorkspaceQuickPaths(workspace, main, files));
    // Visits the workspace recorded while its tabs were restored count on top of the stored list.
    auto records = files.load();
    for (const auto& visit : workspace->quickPathRecords())
        records = TerminalQuickPathStore::recordVisit(visit.path, std::move(records), visit.lastVisitedAt);
    workspace->quickPathRecords.set(std::move(records));
    workspace->blacklistedQuickPaths.set(files.loadBlacklist());
    workspace->onQuickPathsChanged = [weak = std::weak_ptr(paths)] {
        if (auto self = weak.lock())
            self->scheduleQuickPathSave();
    };
    workspace->removeQuickPath = [weak = std::weak_ptr(paths)](const std::string& path) {
        if (auto self = weak.lock())
            self->removeQuickPath(path);
    };
    return paths;
}

void WorkspaceQuickPaths::install(const std::shared_ptr<TerminalWorkspace>& workspace, MainQueue& main,
                                  TerminalQuickPathFiles& files)
{
    auto paths = attach(workspace, main, files);
    // The workspace's own hook holds the keeper, so it lives exactly as long as the workspace.
    workspace->onQuickPathsChanged = [paths] { paths->scheduleQuickPathSave(); };
}

WorkspaceQuickPaths::WorkspaceQuickPaths(const std::shared_ptr<TerminalWorkspace>& workspace, MainQueue& main,
                                         TerminalQuickPathFiles& files)
    : workspace_(workspace), main_(main), files_(files)
{
    blacklistNotice_ = recommendationBlacklistChanged().connect([this] { reloadBlacklist(); });
}

WorkspaceQuickPaths::~WorkspaceQuickPaths()
{
    // Every change arms a save, so a pending one holds the last list; without one the file is
    // already current.
    if (auto workspace = workspace_.lock())
        files_.saveNow(workspace->quickPathRecords());
    else if (pendingSave_)
        files_.saveNow(*pendingSave_);
}

std::string WorkspaceQuickPaths::key(const std::string& path)
{
    if (auto directory = TerminalWorkingDirectory::normalized(path))
        return *directory;
    const std::string valid = text::isValidUtf8(path) ? path : text::repairedUtf8(path);
    return std::string(text::trimmed(valid));
}

std::optional<TerminalQuickPathRecord> WorkspaceQuickPaths::addQuickPath(const std::string& path)
{
    auto workspace = workspace_.lock();
    const auto directory = TerminalWorkingDirectory::normalized(path);
    if (!workspace || !directory)
        return std::nullopt;
    workspace->quickPathRecords.set(
        TerminalQuickPathStore::recordVisit(*directory, workspace->quickPathRecords(), Date::now()));
    flushQuickPathSave();
    for (const auto& record : workspace->quickPathRecords())
        if (record.path == *directory)
            return record;
    return std::nullopt;
}

void WorkspaceQuickPaths::removeQuickPath(const std::string& path)
{
    auto workspace = workspace_.lock();
    const std::string k = key(path);
    if (!workspace || k.empty())
        return;
    workspace->quickPathRecords.modify(
        [&](auto& records) { std::erase_if(records, [&](const auto& r) { return r.path == k; }); });
    scheduleQuickPathSave();
}

void WorkspaceQuickPaths::blacklistQuickPath(const std::string& path)
{
    auto workspace = workspace_.lock();
    const std::string k = key(path);
    if (!workspace || k.empty())
        return;
    auto blacklist = files_.insertBlacklisted(k);
    blacklist.insert(k); // kept in memory even when the write failed
    workspace->blacklistedQuickPaths.set(std::move(blacklist));
    workspace->quickPathRecords.modify(
        [&](auto& records) { std::erase_if(records, [&](const auto& r) { return r.path == k; }); });
    scheduleQuickPathSave();
}

void WorkspaceQuickPaths::reloadBlacklist()
{
    if (auto workspace = workspace_.lock())
        workspace->blacklistedQuickPaths.set(files_.loadBlacklist());
}

std::vector<TerminalQuickPathRecord> WorkspaceQuickPaths::recentQuickPaths() const
{
    auto workspace = workspace_.lock();
    if (!workspace)
        return {};
    auto records = workspace->quickPathRecords();
    std::erase_if(records, [&](const auto& r) { return workspace->blacklistedQuickPaths().contains(r.path); });
    return TerminalQuickPathStore::recentRecords(std::move(records), recentCount);
}

std::vector<TerminalQuickPathRecord>
WorkspaceQuickPaths::frequentQuickPaths(int limit, const std::set<std::string>& excluded) const
{
    auto workspace = workspace_.lock();
    if (!workspace)
        return {};
    auto all = excluded;
    all.insert(workspace->blacklistedQuickPaths().begin(), workspace->blacklistedQuickPaths().end());
    return TerminalQuickPathStore::frequentRecords(workspace->quickPathRecords(), limit, all);
}

void WorkspaceQuickPaths::scheduleQuickPathSave()
{
    auto workspace = workspace_.lock();
    if (!workspace)
        return;
    // The list as it stands now is what the delayed save writes.
    pendingSave_ = workspace->quickPathRecords();
    const auto generation = ++saveGeneration_;
    main_.postAfter(saveDelaySeconds, [weak = weak_from_this(), generation] {
        auto self = weak.lock();
        if (!self || self->saveGeneration_ != generation || !self->pendingSave_)
            return;
        self->files_.save(*self->pendingSave_);
        self->pendingSave_.reset();
    });
}

void WorkspaceQuickPaths::flushQuickPathSave()
{
    ++saveGeneration_;
    pendingSave_.reset();
    if (auto workspace = workspace_.lock())
        files_.saveNow(workspace->quickPathRecords());
}

} // namespace corvane
