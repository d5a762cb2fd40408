#pragma once

#include "app/model/profiles/TerminalProfile.h"
#include "app/platform/UserDefaults.h"
#include "common/Signal.h"

#include <optional>
#include <string_view>
#include <vector>

namespace corvane {

// The local launch profiles, kept in profile order (default first, then favourites, then
// creation order, then name), never empty and with a default, stored as a JSON array under
// "terminal.localProfiles.v1". Every operation writes before it returns. Main thread only.
class TerminalProfileStore {
public:
    static constexpr std::string_view storageKey = "terminal.localProfiles.v1";

    // Loads the stored list (nothing is written, the list is not sorted) and makes sure it
    // has a default.
    explicit TerminalProfileStore(UserDefaults& defaults);
    TerminalProfileStore(const TerminalProfileStore&) = delete;
    TerminalProfileStore& operator=(const TerminalProfileStore&) = delete;

    // The one store of the process over the standard user defaults, made on first use.
    [[nodiscard]] static TerminalProfileStore& shared();

    [[nodiscard]] const std::vector<TerminalProfile>& profiles() const { return profiles_; }
    // Delivers the current list at once, then the list after every change (possibly several
    // times per operation).
    [[nodiscard]] Signal<const std::vector<TerminalProfile>&>::Connection
    subscribe(std::function<void(const std::vector<TerminalProfile>&)> observer);
    // Fires before every change of the list.
    Signal<> objectWillChange;

    // The first profile marked default, else the first profile, else a built-in default.
    [[nodiscard]] TerminalProfile defaultProfile() const;
    [[nodiscard]] std::optional<TerminalProfile> profileWithID(const Uuid& id) const;

    // Replaces the first profile with the same id, or appends with the next creation index.
    void upsert(const TerminalProfile& profile);
    // Removes every profile with the id unless it is the default profile's.
    void deleteProfile(const Uuid& id);
    // Makes the profile with the id the only default; an unknown id changes nothing.
    void setDefault(const Uuid& id);

private:
    void change(std::vector<TerminalProfile> profiles);
    void ensureDefaultProfile();
    void applyDefault(std::optional<Uuid> preferred);
    void sortProfiles();
    void persist();
    [[nodiscard]] static std::vector<TerminalProfile> loadProfiles(const UserDefaults& defaults);

    UserDefaults& defaults_;
    std::vector<TerminalProfile> profiles_;
    Signal<const std::vector<TerminalProfile>&> published_;
};

} // namespace corvane
