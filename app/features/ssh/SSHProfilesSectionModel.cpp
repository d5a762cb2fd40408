/*
 * Holds the state behind the SSH host list and carries out its actions. Queries read the store
 * anew on each call, filter by search text and tag, and then group the result. Actions either
 * change the model's own state and fire `changed`, or go to the store, whose own signal reports
 * the change. Clipboard, tabs, addresses and the beep are reached through optional callbacks, each
 * tested before use because calling an empty std::function throws.
 */
#include "app/features/ssh/SSHProfilesSectionModel.h"

#include "app/features/ssh/OpenSSHConfigImporter.h"
#include "app/features/ssh/SSHConfigMaterializer.h"
#include "app/model/L10n.h"
#include "app/model/LocalizedCompare.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>

namespace corvane {

namespace {

// The pointer form of dynamic_cast gives null for other exception types, which then fall back to
// what().
std::string errorText(const std::exception& error)
{
    if (const auto* import = dynamic_cast<const SSHConfigImportError*>(&error))
        return import->errorDescription();
    return error.what();
}

} // namespace

// Only a reference to the store is kept, so the store must outlive the model.
SSHProfilesSectionModel::SSHProfilesSectionModel(SSHConnectionStore& store, SSHProfilesSectionServices services)
    : store_(store), services_(std::move(services))
{}

// The query is built once, before the loop, so the search text is not split again for each
// profile. The result holds copies and stays valid when the store changes.
std::vector<SSHConnectionProfile> SSHProfilesSectionModel::filteredProfiles() const
{
    const SSHProfileSearchQuery query(searchText_, selectedTag_);
    std::vector<SSHConnectionProfile> out;
    for (const auto& profile : store_.profiles())
        if (query.matches(profile))
            out.push_back(profile);
    return out;
}

// Filtering comes before grouping, so the limit on recent hosts counts only those that pass the
// search.
std::vector<SSHProfileListGroup> SSHProfilesSectionModel::profileGroups() const
{
    return SSHProfileListGroup::groups(filteredProfiles());
}

// Reads all stored profiles rather than the filtered ones, so choosing a tag does not make the
// other chips vanish. With "Prod" stored before "prod", the first spelling is kept and the second
// skipped.
std::vector<std::string> SSHProfilesSectionModel::availableTags() const
{
    std::vector<std::string> tags;
    std::vector<std::string> seen;
    for (const auto& profile : store_.profiles())
        for (const auto& tag : profile.tags) {
            auto lower = text::lowercased(tag);
            if (std::find(seen.begin(), seen.end(), lower) != seen.end())
                continue;
            seen.push_back(std::move(lower));
            tags.push_back(tag);
        }
    // Sorting comes last, because store order decides which spelling survives. Being stable, it
    // leaves tags that compare equal in the order they were met.
    std::stable_sort(tags.begin(), tags.end(), [](const std::string& a, const std::string& b) {
        return localizedCaseInsensitiveCompare(a, b) < 0;
    });
    return tags;
}

// The first chip's missing tag equals an unset selectedTag_, so isSelected marks it when no tag is
// chosen. The "#" belongs to the title only; the tag itself is what selectTag expects.
std::vector<SSHProfileTagChip> SSHProfilesSectionModel::tagChips() const
{
    std::vector<SSHProfileTagChip> chips{{std::nullopt, L10n::string("ssh.tags.all")}};
    for (const auto& tag : availableTags())
        chips.push_back({tag, "#" + tag});
    return chips;
}

// Setting the same text again fires no signal, which spares listeners a needless refresh.
void SSHProfilesSectionModel::setSearchText(std::string text)
{
    if (text == searchText_)
        return;
    searchText_ = std::move(text);
    changed.notify();
}

void SSHProfilesSectionModel::clearSearch() { setSearchText({}); }

// No tag means all profiles. Unlike setSearchText, this fires even when the value stays the same.
void SSHProfilesSectionModel::selectTag(std::optional<std::string> tag)
{
    selectedTag_ = std::move(tag);
    changed.notify();
}

void SSHProfilesSectionModel::toggleGroup(const std::string& groupID)
{
    // erase returns how many ids it removed: 1 means the group was collapsed and is now open, 0
    // means it was open and gets inserted.
    if (!collapsed_.erase(groupID))
        collapsed_.insert(groupID);
    changed.notify();
}

void SSHProfilesSectionModel::expandAllGroups()
{
    collapsed_.clear();
    changed.notify();
}

// Collapses the groups that exist under the current search and tag. The set is cleared first, so
// ids of groups not shown at the moment are forgotten and those groups count as expanded.
void SSHProfilesSectionModel::collapseAllGroups()
{
    collapsed_.clear();
    for (const auto& group : profileGroups())
        collapsed_.insert(group.id);
    changed.notify();
}

// Opens the editor on a default profile. Nothing reaches the store until saveEditing, so
// cancelling leaves no trace.
void SSHProfilesSectionModel::addProfile()
{
    editingProfile_ = SSHConnectionProfile{};
    changed.notify();
}

// Standard exceptions end here as a status message instead of reaching the caller. An import that
// brings in nothing has its own text, apart from failure.
void SSHProfilesSectionModel::importOpenSSHConfig()
{
    try {
        const auto count = store_.importUserSSHConfig();
        setMessage(count == 0 ? L10n::string("ssh.import.none")
                              : L10n::format("ssh.import.success", {static_cast<std::int64_t>(count)}));
    } catch (const std::exception& error) {
        setMessage(L10n::format("ssh.import.failed", {errorText(error)}));
    }
}

// The connection is recorded first, and the tab gets the profile that the store returns, not the
// one passed in. Without a clock callback the current time is used.
void SSHProfilesSectionModel::connect(const SSHConnectionProfile& profile)
{
    const Date now = services_.now ? services_.now() : Date::now();
    const auto recorded = store_.recordConnection(profile, now);
    if (services_.openSSHTab)
        services_.openSSHTab(recorded);
}

// This and the next two actions do not fire `changed`; listeners learn of them from the store's
// signal.
void SSHProfilesSectionModel::toggleFavorite(const SSHConnectionProfile& profile) { store_.toggleFavorite(profile); }

void SSHProfilesSectionModel::clearRecent(const SSHConnectionProfile& profile) { store_.clearRecent(profile); }

void SSHProfilesSectionModel::remove(const SSHConnectionProfile& profile) { store_.remove(profile); }

// The sheet works on a copy, so the stored profile stays as it is until the edit is saved.
void SSHProfilesSectionModel::edit(const SSHConnectionProfile& profile)
{
    editingProfile_ = profile;
    changed.notify();
}

void SSHProfilesSectionModel::openConfigPreview(const SSHConnectionProfile& profile)
{
    configPreviewProfile_ = profile;
    changed.notify();
}

void SSHProfilesSectionModel::openDiagnosticPlan(const SSHConnectionProfile& profile)
{
    diagnosticProfile_ = profile;
    changed.notify();
}

void SSHProfilesSectionModel::copyConfiguration(const SSHConnectionProfile& profile)
{
    writePasteboard(SSHConfigMaterializer::copyableConfigText(profile));
    setMessage(L10n::format("ssh.copy_config.copied", {profile.displayName()}));
}

// The command is built completely before the clipboard is written, so a failure leaves the
// clipboard as it was and only sets the message.
void SSHProfilesSectionModel::copySSHCommand(const SSHConnectionProfile& profile)
{
    std::string command;
    try {
        command = SSHConfigMaterializer::commandText(profile);
    } catch (const std::exception& error) {
        setMessage(L10n::format("ssh.copy_command.failed", {errorText(error)}));
        return;
    }
    writePasteboard(command);
    setMessage(L10n::format("ssh.copy_command.copied", {profile.displayName()}));
}

void SSHProfilesSectionModel::copyPortForwards(const SSHConnectionProfile& profile)
{
    const auto text = portForwardCopyText(profile);
    // Without usable forwards both the clipboard and the status line keep what they had.
    if (text.empty())
        return;
    writePasteboard(text);
    setMessage(L10n::format("ssh.copy_port_forwards.copied", {profile.displayName()}));
}

void SSHProfilesSectionModel::copyPortForwardEntry(const std::string& address)
{
    writePasteboard(address);
    setMessage(L10n::format("ssh.copy_port_forward_entry.copied", {address}));
}

// A missing callback and one that returns false are handled alike: a beep, if there is one, and
// the failure message.
void SSHProfilesSectionModel::openPortForwardEntry(const std::string& address)
{
    if (services_.openURL && services_.openURL(address)) {
        setMessage(L10n::format("ssh.open_port_forward_entry.opened", {address}));
        return;
    }
    if (services_.beep)
        services_.beep();
    setMessage(L10n::format("ssh.open_port_forward_entry.failed", {address}));
}

void SSHProfilesSectionModel::cancelEditing()
{
    editingProfile_.reset();
    changed.notify();
}

// The order matters. `profile` may refer to the very object that editingProfile() hands out, so it
// must be stored before the reset destroys it. If the store throws, the sheet also stays open with
// its contents.
void SSHProfilesSectionModel::saveEditing(const SSHConnectionProfile& profile)
{
    store_.upsert(profile);
    editingProfile_.reset();
    changed.notify();
}

void SSHProfilesSectionModel::closeDiagnosticPlan()
{
    diagnosticProfile_.reset();
    changed.notify();
}

void SSHProfilesSectionModel::closeConfigPreview()
{
    configPreviewProfile_.reset();
    changed.notify();
}

std::string SSHProfilesSectionModel::routeSymbol(const SSHConnectionProfile& profile)
{
    return profile.jumpHosts.empty() ? "network" : "point.3.connected.trianglepath.dotted";
}

// Optional parts are added only when they have text. An entry may itself hold several lines, as
// the capabilities and the forwards do.
std::string SSHProfilesSectionModel::hostRowTooltip(const SSHConnectionProfile& profile,
                                                    const SSHProfileHealthSummary& health)
{
    std::vector<std::string> lines{profile.displayName()};
    lines.push_back(profile.jumpHosts.empty() ? profile.destination()
                                              : L10n::format("ssh.tooltip_route", {profile.routeSummary()}));
    if (auto recent = recentSummary(profile))
        lines.push_back(std::move(*recent));
    if (auto capabilities = capabilitySummary(profile); !capabilities.empty())
        lines.push_back(std::move(capabilities));
    if (health.hasFindings())
        lines.push_back(health.summaryText());
    if (auto forwards = portForwardCopyText(profile); !forwards.empty())
        lines.push_back(std::move(forwards));
    std::string out;
    for (const auto& line : lines) {
        // Tests the text so far rather than a position, so an empty first entry does not cause a
        // leading newline.
        if (!out.empty())
            out += '\n';
        out += line;
    }
    return out;
}

// Uses the normalized tags, so the "#" added here is the only change to them.
std::string SSHProfilesSectionModel::tagLine(const SSHConnectionProfile& profile)
{
    std::string out;
    for (const auto& tag : profile.normalized().tags) {
        if (!out.empty())
            out += ' ';
        out += "#" + tag;
    }
    return out;
}

// Status texts pass through here, so each replaces the one before it and fires `changed` once.
void SSHProfilesSectionModel::setMessage(std::string message)
{
    importMessage_ = std::move(message);
    changed.notify();
}

// Without a clipboard callback this does nothing.
void SSHProfilesSectionModel::writePasteboard(const std::string& text) const
{
    if (services_.writePasteboard)
        services_.writePasteboard(text);
}

} // namespace corvane
