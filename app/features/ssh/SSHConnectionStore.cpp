/*
 * Holds the saved hosts in memory and writes the whole list to the user defaults after each
 * change. A change to a saved host looks it up by id, edits a normalized copy and puts it back;
 * import instead matches by name or address, since imported hosts have ids of their own. Changes
 * end in commit, which saves and then signals listeners. Elements that could not be read at load
 * travel beside the list and are added again at each save.
 */
#include "app/features/ssh/SSHConnectionStore.h"

#include "app/features/ssh/OpenSSHConfigImporter.h"
#include "app/features/ssh/SSHConfigMaterializer.h"
#include "app/model/LocalizedCompare.h"
#include "app/platform/XdgPaths.h"
#include "common/Log.h"
#include "common/PrivateFiles.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>

namespace corvane {

namespace {

bool launchedWithFixture()
{
    // Arguments in this file are separated by NUL bytes, so each read yields one whole argument
    // and only an exact match counts. If the file cannot be opened, the loop does not run and the
    // answer is false.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string argument;
    while (std::getline(in, argument, '\0'))
        if (argument == SSHConnectionStore::fixtureArgument)
            return true;
    return false;
}

bool sameHost(const SSHConnectionProfile& a, const SSHConnectionProfile& b)
{
    // When both have a name, the names alone decide: "web" and "Web" are the same host even with
    // different addresses. If either name is empty, host, user and port must all agree.
    if (!a.name.empty() && !b.name.empty())
        return text::lowercased(a.name) == text::lowercased(b.name);
    return text::lowercased(a.host) == text::lowercased(b.host) && text::lowercased(a.user) == text::lowercased(b.user)
           && a.port == b.port;
}

// The imported connection fields over the saved host; everything the user set (its label
// included) stays.
SSHConnectionProfile merged(SSHConnectionProfile saved, const SSHConnectionProfile& imported)
{
    // The saved profile is the base, so a field not assigned below keeps the user's value. A new
    // connection field that imports should update has to be added to this list.
    if (saved.name.empty())
        saved.name = imported.name;
    saved.host = imported.host;
    saved.user = imported.user;
    saved.port = imported.port;
    saved.identityFiles = imported.identityFiles;
    saved.jumpHosts = imported.jumpHosts;
    saved.portForwards = imported.portForwards;
    saved.extraOptions = imported.extraOptions;
    saved.keepAliveEnabled = imported.keepAliveEnabled;
    saved.keepAliveIntervalSeconds = imported.keepAliveIntervalSeconds;
    saved.keepAliveCountMax = imported.keepAliveCountMax;
    saved.connectionReuseEnabled = imported.connectionReuseEnabled;
    saved.connectionReusePersistMinutes = imported.connectionReusePersistMinutes;
    return saved.normalized();
}

} // namespace

SSHConnectionStore::SSHConnectionStore(UserDefaults& defaults) : SSHConnectionStore(defaults, Options{}) {}

// Only a reference to the defaults is kept, so they must outlive the store.
SSHConnectionStore::SSHConnectionStore(UserDefaults& defaults, Options options) : defaults_(defaults)
{
    if (options.uiTestingFixture)
        profiles_ = {fixtureProfile()};
    else
        load();
}

SSHConnectionStore& SSHConnectionStore::shared()
{
    // Built at the first call and kept until the process ends, so the command line is read once.
    static SSHConnectionStore store(UserDefaults::standard(), Options{.uiTestingFixture = launchedWithFixture()});
    return store;
}

SSHConnectionProfile SSHConnectionStore::fixtureProfile()
{
    SSHConnectionProfile p;
    p.name = "UI Test Host";
    p.host = "127.0.0.1";
    p.user = "tester";
    p.groupName = "Fixtures";
    p.tags = {"ui-test"};
    return p;
}

bool SSHConnectionStore::sortsBefore(const SSHConnectionProfile& a, const SSHConnectionProfile& b)
{
    return localizedCaseInsensitiveCompare(a.displayName(), b.displayName()) < 0;
}

void SSHConnectionStore::load()
{
    const Json* stored = defaults_.object(defaultsKey);
    if (!stored)
        return;
    // The value is something other than a list. The store starts empty, and the flag makes the
    // first save copy that value to a file before replacing it.
    if (!stored->is_array()) {
        backupBeforeSave_ = true;
        return;
    }
    for (const auto& element : *stored) {
        // Each element is decoded on its own, so one bad element does not cost the others.
        try {
            auto profile = SSHConnectionProfile::fromJson(element).normalized();
            // Keeps the rule that a listed profile has a host; upsert and importProfiles apply the
            // same test.
            if (!profile.host.empty())
                profiles_.push_back(std::move(profile));
        } catch (const std::exception&) {
            undecodable_.push_back(element);
        }
    }
    backupBeforeSave_ = !undecodable_.empty();
    sort();
}

void SSHConnectionStore::save()
{
    Json list = Json::array();
    // The list is encoded in full before anything stored is touched, so a failure here leaves the
    // old value in place.
    try {
        for (const auto& profile : profiles_)
            list.push_back(profile.normalized().toJson());
    } catch (const std::exception& e) {
        systemLogf("Corvane: failed to persist SSH profiles: %s", e.what());
        return;
    }
    // Unreadable elements go after the profiles, whatever place they had before.
    for (const auto& element : undecodable_)
        list.push_back(element);
    if (backupBeforeSave_) {
        const Json* stored = defaults_.object(defaultsKey);
        try {
            const auto folder = SSHConfigMaterializer::ensureConfigDirectory();
            const auto backup = folder + "/connectionProfiles.backup-"
                                + std::to_string(static_cast<std::int64_t>(Date::now().unixSeconds())) + ".json";
            // Throwing leads to the same log line and early return as a failure to create the
            // folder. If no value is stored any more, there is nothing to copy and the save goes
            // on.
            if (stored && writePrivateFileAtomically(backup, stored->dump()) != PrivateFileError::none)
                throw std::runtime_error("cannot write " + backup);
        } catch (const std::exception& e) {
            // Never replace what cannot be copied first.
            systemLogf("Corvane: failed to persist SSH profiles: %s", e.what());
            return;
        }
        // Cleared only once the copy has succeeded, so a failed backup is tried again at the next
        // save and the stored value stays untouched until then.
        backupBeforeSave_ = false;
    }
    if (!defaults_.set(defaultsKey, std::move(list)))
        systemLog("Corvane: failed to persist SSH profiles: the list cannot be encoded");
}

// The sort is stable, so hosts with equal display names keep their relative order.
void SSHConnectionStore::sort() { std::stable_sort(profiles_.begin(), profiles_.end(), sortsBefore); }

void SSHConnectionStore::commit()
{
    // Save reports failures only to the log, so listeners are told of the change in memory even
    // when it could not be written.
    save();
    changed_.notify();
}

// Gives -1 for an unknown id. The index holds only until the list is next sorted or changed in
// length.
std::ptrdiff_t SSHConnectionStore::indexOf(const Uuid& id) const
{
    const auto it = std::find_if(profiles_.begin(), profiles_.end(), [&](const auto& p) { return p.id == id; });
    return it == profiles_.end() ? -1 : it - profiles_.begin();
}

void SSHConnectionStore::upsert(const SSHConnectionProfile& profile)
{
    auto n = profile.normalized();
    if (n.host.empty())
        return;
    // Replaces by id: the old entry is erased and the new one appended, then sorted into place. A
    // profile without a host has returned above, with no save and no signal.
    std::erase_if(profiles_, [&](const auto& p) { return p.id == n.id; });
    profiles_.push_back(std::move(n));
    sort();
    commit();
}

void SSHConnectionStore::remove(const SSHConnectionProfile& profile)
{
    std::erase_if(profiles_, [&](const auto& p) { return p.id == profile.id; });
    // A file that cannot be deleted is only logged; the host still leaves the list.
    if (!SSHConfigMaterializer::deleteConfigFile(profile))
        systemLog("Corvane: could not delete the SSH configuration of a removed host");
    commit();
}

void SSHConnectionStore::toggleFavorite(const SSHConnectionProfile& profile)
{
    // The new mark is the opposite of the one on the profile passed in, not of the stored one.
    setFavorite(profile, !profile.isFavorite);
}

void SSHConnectionStore::setFavorite(const SSHConnectionProfile& profile, bool favorite)
{
    const auto i = indexOf(profile.id);
    if (i < 0)
        return;
    // Only the id is taken from the argument. The rest comes from the stored entry, so an outdated
    // copy held by the caller cannot undo later edits. No sort is needed, as the order depends on
    // the display name alone.
    auto stored = profiles_[static_cast<std::size_t>(i)].normalized();
    stored.isFavorite = favorite;
    profiles_[static_cast<std::size_t>(i)] = stored.normalized();
    commit();
}

SSHConnectionProfile SSHConnectionStore::recordConnection(const SSHConnectionProfile& profile, Date date)
{
    const auto i = indexOf(profile.id);
    // A host that is not in the list can still be connected to; it is returned normalized and
    // nothing is saved.
    if (i < 0)
        return profile.normalized();
    auto stored = profiles_[static_cast<std::size_t>(i)].normalized();
    stored.lastConnectedAt = date;
    // The count stays at its maximum, since going past it would overflow a signed integer.
    if (stored.connectionOpenCount < std::numeric_limits<std::int64_t>::max())
        ++stored.connectionOpenCount;
    stored = stored.normalized();
    profiles_[static_cast<std::size_t>(i)] = stored;
    commit();
    return stored;
}

void SSHConnectionStore::clearRecent(const SSHConnectionProfile& profile)
{
    const auto i = indexOf(profile.id);
    if (i < 0)
        return;
    auto stored = profiles_[static_cast<std::size_t>(i)].normalized();
    stored.lastConnectedAt.reset();
    stored.connectionOpenCount = 0;
    profiles_[static_cast<std::size_t>(i)] = stored.normalized();
    commit();
}

std::size_t SSHConnectionStore::importProfiles(const std::vector<SSHConnectionProfile>& imported)
{
    std::size_t count = 0;
    for (const auto& incoming : imported) {
        auto n = incoming.normalized();
        if (n.host.empty())
            continue;
        // The search covers hosts added earlier in this same call, so two imported entries for one
        // machine end up as one saved host, though both are counted.
        const auto first = std::find_if(profiles_.begin(), profiles_.end(),
                                        [&](const auto& p) { return sameHost(p, n); });
        if (first == profiles_.end()) {
            profiles_.push_back(std::move(n));
        } else {
            *first = merged(*first, n);
            // The id is copied because the erase below moves elements and makes `first` unusable.
            // The merged host itself usually matches the imported one, so without this id it would
            // be erased with its duplicates.
            const auto keep = first->id;
            // Further saved copies of the same machine are folded into the first.
            std::erase_if(profiles_, [&](const auto& p) { return p.id != keep && sameHost(p, n); });
        }
        ++count;
    }
    // One sort, one save and one signal serve the whole batch; an import that yields nothing
    // writes and signals nothing.
    if (count > 0) {
        sort();
        commit();
    }
    return count;
}

std::size_t SSHConnectionStore::importUserSSHConfig()
{
    const std::string file = xdg::homeDirectory() + "/.ssh/config";
    std::error_code ignored;
    // The error code form of exists does not throw, so a path that cannot be checked is reported
    // as a missing configuration.
    if (!std::filesystem::exists(file, ignored))
        throw SSHConfigImportError(SSHConfigImportError::Kind::missingDefaultConfig);
    // The file is parsed completely before the merge starts, so a read error leaves the saved list
    // as it was.
    return importProfiles(OpenSSHConfigImporter::importProfiles(file));
}

} // namespace corvane
