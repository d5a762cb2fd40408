#pragma once

#include "app/model/profiles/TerminalProfileStore.h"

#include <functional>
#include <optional>
#include <string>

namespace corvane {

class TerminalPreferences;

// What the profiles section needs of its window's workspace: opening a local tab with a
// profile, and the window's preferences (none when they are gone).
struct TerminalProfileWorkspace {
    std::function<void(const TerminalProfile& profile)> openNewTab;
    std::function<TerminalPreferences*()> preferences;
};

// The actions of the sidebar's profiles section. It owns no profile data: the list and its
// rules belong to the store; the section holds only the profile whose editor is open.
class TerminalProfilesSectionModel {
public:
    TerminalProfilesSectionModel(TerminalProfileWorkspace workspace, TerminalProfileStore& store);

    [[nodiscard]] TerminalProfileStore& store() const { return store_; }
    [[nodiscard]] TerminalPreferences* preferences() const;
    [[nodiscard]] const std::optional<TerminalProfile>& editingProfile() const { return editingProfile_; }
    // Fires whenever the editor opens or closes.
    Signal<> editingChanged;

    // Opens the editor for a blank profile with a fresh id (the store is not touched).
    void add();
    void open(const TerminalProfile& profile) const;
    void setDefault(const TerminalProfile& profile);
    void edit(const TerminalProfile& profile);
    void remove(const TerminalProfile& profile);
    // The editor's two callbacks.
    void cancelEditing();
    void saveEditing(const TerminalProfile& profile);

    // Default rows can be neither made default again nor deleted.
    [[nodiscard]] static bool canSetDefault(const TerminalProfile& profile) { return !profile.isDefault; }
    [[nodiscard]] static bool canDelete(const TerminalProfile& profile) { return !profile.isDefault; }
    // "star.fill" for a default profile, else "terminal".
    [[nodiscard]] static std::string iconSymbol(const TerminalProfile& profile);
    // The shell's and the prompt's titles joined by " · ".
    [[nodiscard]] static std::string subtitle(const TerminalProfile& profile);

private:
    void setEditing(std::optional<TerminalProfile> profile);

    TerminalProfileWorkspace workspace_;
    TerminalProfileStore& store_;
    std::optional<TerminalProfile> editingProfile_;
};

} // namespace corvane
