/*
 * Arranges SSH profiles into list sections: favourites, recently connected ones, then groups by
 * title. `groups` fills the first two, notes their ids and spreads the remaining profiles over the
 * titled groups, so a profile is not listed in two sections. The comparison functions are strict
 * orders, as `std::stable_sort` requires.
 */
#include "app/features/ssh/SSHProfileListGroup.h"

#include "app/features/ssh/SSHProfileTexts.h"
#include "app/model/L10n.h"
#include "app/model/LocalizedCompare.h"

#include <algorithm>
#include <map>
#include <set>

namespace corvane {

bool SSHProfileListGroup::listOrder(const SSHConnectionProfile& a, const SSHConnectionProfile& b)
{
    if (const int c = localizedCaseInsensitiveCompare(a.displayName(), b.displayName()); c != 0)
        return c < 0;
    if (const int c = localizedCaseInsensitiveCompare(a.destination(), b.destination()); c != 0)
        return c < 0;
    // The id settles equal names and destinations, so the result does not depend on the input
    // order.
    return a.id.toString() < b.id.toString();
}

bool SSHProfileListGroup::recentOrder(const SSHConnectionProfile& a, const SSHConnectionProfile& b)
{
    // A missing time counts as the distant past.
    if (a.lastConnectedAt != b.lastConnectedAt)
        return b.lastConnectedAt < a.lastConnectedAt;
    if (a.connectionOpenCount != b.connectionOpenCount)
        return a.connectionOpenCount > b.connectionOpenCount;
    // Profiles that tie on the name too stay in input order, since the sort is stable.
    return localizedCaseInsensitiveCompare(a.displayName(), b.displayName()) < 0;
}

bool SSHProfileListGroup::groupOrder(const SSHProfileListGroup& g, const SSHProfileListGroup& h)
{
    const auto ungrouped = L10n::string("ssh.group.ungrouped");
    // Tested before `h`, so two ungrouped entries compare false both ways, as a strict order must.
    if (g.name == ungrouped)
        return false;
    if (h.name == ungrouped)
        return true;
    return localizedCaseInsensitiveCompare(g.name, h.name) < 0;
}

std::vector<SSHProfileListGroup> SSHProfileListGroup::groups(const std::vector<SSHConnectionProfile>& profiles)
{
    std::vector<SSHConnectionProfile> favorites;
    std::vector<SSHConnectionProfile> recent;
    for (const auto& p : profiles) {
        if (p.isFavorite)
            favorites.push_back(p);
        else if (p.lastConnectedAt)
            recent.push_back(p);
    }
    std::stable_sort(favorites.begin(), favorites.end(), listOrder);
    std::stable_sort(recent.begin(), recent.end(), recentOrder);
    // Cut after sorting, so the latest stay. The ids are collected below from what is left, and a
    // profile cut here goes to its titled group instead.
    if (recent.size() > maximumRecent)
        recent.resize(maximumRecent);

    std::set<Uuid> listed;
    for (const auto& p : favorites)
        listed.insert(p.id);
    for (const auto& p : recent)
        listed.insert(p.id);
    std::vector<SSHProfileListGroup> named;
    std::map<std::string, std::size_t> byTitle;
    for (const auto& p : profiles) {
        if (listed.contains(p.id))
            continue;
        const auto title = groupTitle(p);
        // Maps a title to an index in `named`, not a pointer, because `push_back` may move the
        // elements. `named.size()` is the place a new group is about to take.
        auto [at, added] = byTitle.try_emplace(title, named.size());
        if (added)
            named.push_back({.id = "group:" + title, .name = title, .profiles = {}});
        named[at->second].profiles.push_back(p);
    }
    for (auto& g : named)
        std::stable_sort(g.profiles.begin(), g.profiles.end(), listOrder);
    std::stable_sort(named.begin(), named.end(), groupOrder);

    std::vector<SSHProfileListGroup> result;
    if (!favorites.empty())
        result.push_back({std::string(favoritesID), L10n::string("ssh.group.favorites"), std::move(favorites)});
    if (!recent.empty())
        result.push_back({std::string(recentID), L10n::string("ssh.group.recent"), std::move(recent)});
    result.insert(result.end(), std::make_move_iterator(named.begin()), std::make_move_iterator(named.end()));
    return result;
}

} // namespace corvane
