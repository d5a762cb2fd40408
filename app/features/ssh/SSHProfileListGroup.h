#pragma once

#include "app/model/ssh/SSHConnectionProfile.h"

#include <string>
#include <vector>

namespace corvane {

// One group of the SSH host list: the favorites, the recent hosts, or one group title.
struct SSHProfileListGroup {
    static constexpr std::string_view favoritesID = "__favorites";
    static constexpr std::string_view recentID = "__recent";
    static constexpr std::size_t maximumRecent = 5;

    // "__favorites", "__recent" or "group:" and the title; independent of the contents.
    std::string id{};
    std::string name{};
    std::vector<SSHConnectionProfile> profiles{};

    bool operator==(const SSHProfileListGroup&) const = default;

    // The profiles (in store order) in display order: favorites, at most five recent hosts,
    // then the named groups with the ungrouped hosts last. Every profile is in one group.
    [[nodiscard]] static std::vector<SSHProfileListGroup> groups(const std::vector<SSHConnectionProfile>& profiles);

    // Whether `a` comes before `b`: by display name, destination, then id text.
    [[nodiscard]] static bool listOrder(const SSHConnectionProfile& a, const SSHConnectionProfile& b);
    // Newest connection first, then the more often opened, then by display name.
    [[nodiscard]] static bool recentOrder(const SSHConnectionProfile& a, const SSHConnectionProfile& b);
    // By name, the ungrouped group last.
    [[nodiscard]] static bool groupOrder(const SSHProfileListGroup& g, const SSHProfileListGroup& h);
};

} // namespace corvane
