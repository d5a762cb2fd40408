#pragma once

#include "app/features/ssh/SSHConnectionStore.h"
#include "app/features/ssh/SSHProfileHealth.h"
#include "app/features/ssh/SSHProfileListGroup.h"
#include "app/features/ssh/SSHProfileTexts.h"
#include "common/Signal.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

// What the SSH host list needs of its window and desktop: opening an SSH tab, the clipboard,
// opening an address with its default application, and the beep.
struct SSHProfilesSectionServices {
    std::function<void(const SSHConnectionProfile& profile)> openSSHTab{};
    std::function<void(const std::string& text)> writePasteboard{};
    // False when the text is no address or nothing opens it.
    std::function<bool(const std::string& url)> openURL{};
    std::function<void()> beep{};
    std::function<Date()> now{};
};

// One tag chip of the host list: the all-tags chip has no tag.
struct SSHProfileTagChip {
    std::optional<std::string> tag{};
    std::string title{};
    bool operator==(const SSHProfileTagChip&) const = default;
};

// The sidebar's SSH host list without its widgets: the search, tag and group states, the
// sheets it presents and the row actions with the status line they write. The profiles are
// the store's; the list keeps nothing of them between redraws. Main thread only.
class SSHProfilesSectionModel {
public:
    SSHProfilesSectionModel(SSHConnectionStore& store, SSHProfilesSectionServices services);

    [[nodiscard]] SSHConnectionStore& store() const { return store_; }
    // Fires after every change of a state below (the store has its own signal).
    Signal<> changed;

    // The profiles that pass the search and the tag, in store order.
    [[nodiscard]] std::vector<SSHConnectionProfile> filteredProfiles() const;
    [[nodiscard]] std::vector<SSHProfileListGroup> profileGroups() const;
    // Every stored profile's tags, one spelling per lower-cased tag (the first met), sorted.
    [[nodiscard]] std::vector<std::string> availableTags() const;
    // The all-tags chip, then "#tag" for every available tag.
    [[nodiscard]] std::vector<SSHProfileTagChip> tagChips() const;
    [[nodiscard]] bool isSelected(const SSHProfileTagChip& chip) const { return chip.tag == selectedTag_; }
    [[nodiscard]] bool isCollapsed(const std::string& groupID) const { return collapsed_.contains(groupID); }

    [[nodiscard]] const std::string& searchText() const { return searchText_; }
    [[nodiscard]] const std::optional<std::string>& selectedTag() const { return selectedTag_; }
    [[nodiscard]] const std::set<std::string>& collapsedProfileGroups() const { return collapsed_; }
    [[nodiscard]] const std::string& importMessage() const { return importMessage_; }
    [[nodiscard]] const std::optional<SSHConnectionProfile>& editingProfile() const { return editingProfile_; }
    [[nodiscard]] const std::optional<SSHConnectionProfile>& diagnosticProfile() const { return diagnosticProfile_; }
    [[nodiscard]] const std::optional<SSHConnectionProfile>& configPreviewProfile() const
    {
        return configPreviewProfile_;
    }

    // The list's own controls.
    void setSearchText(std::string text);
    void clearSearch();
    void selectTag(std::optional<std::string> tag);
    void toggleGroup(const std::string& groupID);
    void expandAllGroups();
    void collapseAllGroups();
    void addProfile();
    void importOpenSSHConfig();

    // The row's actions.
    void connect(const SSHConnectionProfile& profile);
    void toggleFavorite(const SSHConnectionProfile& profile);
    void clearRecent(const SSHConnectionProfile& profile);
    void remove(const SSHConnectionProfile& profile);
    void edit(const SSHConnectionProfile& profile);
    void openConfigPreview(const SSHConnectionProfile& profile);
    void openDiagnosticPlan(const SSHConnectionProfile& profile);
    void copyConfiguration(const SSHConnectionProfile& profile);
    void copySSHCommand(const SSHConnectionProfile& profile);
    void copyPortForwards(const SSHConnectionProfile& profile);
    void copyPortForwardEntry(const std::string& address);
    void openPortForwardEntry(const std::string& address);

    // The sheets' ways out.
    void cancelEditing();
    void saveEditing(const SSHConnectionProfile& profile);
    void closeDiagnosticPlan();
    void closeConfigPreview();

    // "network", or "point.3.connected.trianglepath.dotted" with jump hosts.
    [[nodiscard]] static std::string routeSymbol(const SSHConnectionProfile& profile);
    // The row's tooltip: name, route or destination, recent, capabilities, findings, forwards.
    [[nodiscard]] static std::string hostRowTooltip(const SSHConnectionProfile& profile,
                                                    const SSHProfileHealthSummary& health);
    // "#db #ops" of the normalized tags; empty without tags.
    [[nodiscard]] static std::string tagLine(const SSHConnectionProfile& profile);

private:
    void setMessage(std::string message);
    void writePasteboard(const std::string& text) const;

    SSHConnectionStore& store_;
    SSHProfilesSectionServices services_;
    std::string searchText_{};
    std::optional<std::string> selectedTag_{};
    std::set<std::string> collapsed_{};
    std::string importMessage_{};
    std::optional<SSHConnectionProfile> editingProfile_{};
    std::optional<SSHConnectionProfile> diagnosticProfile_{};
    std::optional<SSHConnectionProfile> configPreviewProfile_{};
};

} // namespace corvane
