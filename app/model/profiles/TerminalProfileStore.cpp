/*
 * Keeps the launch profiles in memory and writes them to the user defaults. The list is not edited
 * in place: each step alters a copy and hands it to change(), which announces, replaces and
 * publishes it. upsert(), deleteProfile() and setDefault() first alter the list or its default
 * mark, then sort, and persist last, so the stored order is the sorted one. Subscribers can
 * therefore see intermediate lists within one operation.
 */
#include "app/model/profiles/TerminalProfileStore.h"

#include "app/model/LocalizedCompare.h"
#include "common/Log.h"

#include <algorithm>
#include <limits>

namespace corvane {

// Only a reference to defaults is kept, so it must outlive the store.
TerminalProfileStore::TerminalProfileStore(UserDefaults& defaults)
    : defaults_(defaults), profiles_(loadProfiles(defaults))
{
    ensureDefaultProfile();
}

TerminalProfileStore& TerminalProfileStore::shared()
{
    static TerminalProfileStore store(UserDefaults::standard());
    return store;
}

Signal<const std::vector<TerminalProfile>&>::Connection
TerminalProfileStore::subscribe(std::function<void(const std::vector<TerminalProfile>&)> observer)
{
    // The first delivery has to come before connecting, because the next line moves observer away.
    observer(profiles_);
    return published_.connect(std::move(observer));
}

TerminalProfile TerminalProfileStore::defaultProfile() const
{
    for (const auto& profile : profiles_)
        if (profile.isDefault)
            return profile;
    if (!profiles_.empty())
        return profiles_.front();
    return TerminalProfile::builtInDefault();
}

std::optional<TerminalProfile> TerminalProfileStore::profileWithID(const Uuid& id) const
{
    for (const auto& profile : profiles_)
        if (profile.id == id)
            return profile;
    return std::nullopt;
}

void TerminalProfileStore::change(std::vector<TerminalProfile> profiles)
{
    // Listeners here still find the old list in profiles(); those of published_ find the new one.
    objectWillChange.notify();
    profiles_ = std::move(profiles);
    published_.notify(profiles_);
}

void TerminalProfileStore::upsert(const TerminalProfile& profile)
{
    auto n = profile.normalized();
    auto list = profiles_;
    const auto it = std::find_if(list.begin(), list.end(), [&](const TerminalProfile& p) { return p.id == n.id; });
    if (it != list.end()) {
        *it = n;
    } else {
        // Starting from 0 keeps new indices positive even if stored ones are negative: indices 1,
        // 4 and 2 give 5, while a list holding only -3 gives 1.
        std::int64_t largest = 0;
        for (const auto& p : list)
            largest = std::max(largest, p.sortIndex);
        // No room above the largest index: the new profile shares it.
        n.sortIndex = list.empty() ? 1 : largest == std::numeric_limits<std::int64_t>::max() ? largest : largest + 1;
        list.push_back(n);
    }
    change(std::move(list));
    // A profile marked default takes the mark from the others. Otherwise the existing mark is
    // kept, and if the replacement has just removed the only one, the first profile receives it.
    applyDefault(n.isDefault ? std::optional<Uuid>(n.id) : std::nullopt);
    sortProfiles();
    persist();
}

void TerminalProfileStore::deleteProfile(const Uuid& id)
{
    // Returns before any change, so a refused deletion notifies nobody and writes nothing.
    if (id == defaultProfile().id)
        return;
    auto list = profiles_;
    std::erase_if(list, [&](const TerminalProfile& p) { return p.id == id; });
    change(std::move(list));
    ensureDefaultProfile();
    sortProfiles();
    persist();
}

void TerminalProfileStore::setDefault(const Uuid& id)
{
    // applyDefault() does not check the id it is given; an unknown one would match no profile and
    // clear every mark.
    if (!profileWithID(id))
        return;
    applyDefault(id);
    sortProfiles();
    persist();
}

// Fills in a missing default only. If several profiles are marked, they stay so until
// applyDefault() reduces them to one target.
void TerminalProfileStore::ensureDefaultProfile()
{
    if (profiles_.empty()) {
        change({TerminalProfile::builtInDefault()});
        return;
    }
    if (std::any_of(profiles_.begin(), profiles_.end(), [](const TerminalProfile& p) { return p.isDefault; }))
        return;
    auto list = profiles_;
    list.front().isDefault = true;
    change(std::move(list));
}

void TerminalProfileStore::applyDefault(std::optional<Uuid> preferred)
{
    if (profiles_.empty())
        return;
    Uuid target = profiles_.front().id;
    if (preferred) {
        target = *preferred;
    } else {
        const auto marked = std::find_if(profiles_.begin(), profiles_.end(),
                                         [](const TerminalProfile& p) { return p.isDefault; });
        if (marked != profiles_.end())
            target = marked->id;
    }
    // One publication per profile, as each is marked in turn.
    for (std::size_t i = 0; i < profiles_.size(); ++i) {
        // Copied anew each round because change() has replaced profiles_. Moving the default from
        // the first of two profiles to the second publishes a list without a default in between,
        // so subscribers must cope with that.
        auto list = profiles_;
        list[i].isDefault = list[i].id == target;
        change(std::move(list));
    }
}

void TerminalProfileStore::sortProfiles()
{
    auto list = profiles_;
    // Names decide only between equal indices, as when new profiles share the largest possible
    // one. The stable sort leaves full ties in their present order, so repeated sorting does not
    // shuffle them.
    std::stable_sort(list.begin(), list.end(), [](const TerminalProfile& a, const TerminalProfile& b) {
        if (a.isDefault != b.isDefault)
            return a.isDefault;
        if (a.isFavorite != b.isFavorite)
            return a.isFavorite;
        if (a.sortIndex != b.sortIndex)
            return a.sortIndex < b.sortIndex;
        return localizedCaseInsensitiveCompare(a.displayName(), b.displayName()) < 0;
    });
    change(std::move(list));
}

void TerminalProfileStore::persist()
{
    Json array = Json::array();
    for (const auto& profile : profiles_)
        array.push_back(profile.normalized().toJson());
    // Profile environments often hold tokens: the log never carries a value.
    if (!defaults_.set(storageKey, std::move(array)))
        systemLog("Corvane: failed to persist terminal profiles: a profile holds text that cannot be stored");
}

std::vector<TerminalProfile> TerminalProfileStore::loadProfiles(const UserDefaults& defaults)
{
    const Json* stored = defaults.object(storageKey);
    if (stored == nullptr)
        return {};
    try {
        // The list is decoded as a whole: one refused entry leads to the empty list below, for
        // which the constructor supplies the built-in default.
        auto profiles = codec::decode<std::vector<TerminalProfile>>(*stored);
        for (auto& profile : profiles)
            profile = profile.normalized();
        return profiles;
    } catch (const JsonDecodeError&) {
        return {};
    }
}

} // namespace corvane
