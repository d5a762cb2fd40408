#pragma once

#include "app/model/ssh/SSHConnectionProfile.h"
#include "app/platform/UserDefaults.h"
#include "common/Signal.h"

#include <cstddef>
#include <string>
#include <vector>

namespace corvane {

// The saved SSH hosts: one list of normalized profiles with a host, kept in the user defaults
// under "ssh.connectionProfiles.v1" and written back at every change. Main thread only.
//
// The process has one store (`shared()`), so two windows never overwrite each other's edits.
// A stored element that cannot be read is kept as it stands and written back with the list,
// and the stored value is copied to a backup file before a save first replaces one that held
// such elements.
class SSHConnectionStore {
public:
    static constexpr std::string_view defaultsKey = "ssh.connectionProfiles.v1";
    static constexpr std::string_view fixtureArgument = "-ui-testing-ssh-fixture";

    struct Options {
        // Start with the one fixture profile instead of the stored list.
        bool uiTestingFixture = false;
    };

    explicit SSHConnectionStore(UserDefaults& defaults);
    SSHConnectionStore(UserDefaults& defaults, Options options);
    SSHConnectionStore(const SSHConnectionStore&) = delete;
    SSHConnectionStore& operator=(const SSHConnectionStore&) = delete;

    // The process's store over the standard defaults; the fixture when the process was started
    // with "-ui-testing-ssh-fixture".
    [[nodiscard]] static SSHConnectionStore& shared();

    [[nodiscard]] const std::vector<SSHConnectionProfile>& profiles() const { return profiles_; }
    // Emitted after every change of the list.
    Signal<>& changed() { return changed_; }

    void upsert(const SSHConnectionProfile& profile);
    // Removes the profile and its generated configuration file.
    void remove(const SSHConnectionProfile& profile);
    void toggleFavorite(const SSHConnectionProfile& profile);
    void setFavorite(const SSHConnectionProfile& profile, bool favorite);
    SSHConnectionProfile recordConnection(const SSHConnectionProfile& profile, Date date);
    void clearRecent(const SSHConnectionProfile& profile);
    // Merges imported hosts: a saved host that describes the same machine takes the imported
    // connection fields and keeps its id, favorite mark, history, environment, safety policy,
    // group, tags and start-up commands. Returns how many hosts were imported.
    std::size_t importProfiles(const std::vector<SSHConnectionProfile>& imported);
    // Imports ~/.ssh/config with its includes; throws SSHConfigImportError or the read error.
    std::size_t importUserSSHConfig();

    // Whether a sorts before b by display name, case-insensitively in the user's locale.
    [[nodiscard]] static bool sortsBefore(const SSHConnectionProfile& a, const SSHConnectionProfile& b);
    // The profile "-ui-testing-ssh-fixture" starts with.
    [[nodiscard]] static SSHConnectionProfile fixtureProfile();
    // Elements of the stored list that could not be read, kept as they were.
    [[nodiscard]] const std::vector<Json>& undecodableElements() const { return undecodable_; }

private:
    void load();
    void save();
    void sort();
    void commit();
    [[nodiscard]] std::ptrdiff_t indexOf(const Uuid& id) const;

    UserDefaults& defaults_;
    std::vector<SSHConnectionProfile> profiles_;
    std::vector<Json> undecodable_;
    // The stored value is not ours to replace without a copy (unreadable elements, not a list).
    bool backupBeforeSave_ = false;
    Signal<> changed_;
};

} // namespace corvane
