#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// A release version such as "1.262.0" or "v1.263.0-rc2": dot-separated numbers (missing
// ones count as 0) and an optional pre-release label after "-". A pre-release comes before
// the release of the same numbers; labels compare piece by piece, digits as numbers
// ("rc2" < "rc10") and letters as text.
struct UpdateVersion {
    std::vector<unsigned long long> numbers;
    std::string preRelease;

    // None for text that does not start with a number (after an optional "v").
    [[nodiscard]] static std::optional<UpdateVersion> parse(std::string_view text);
    [[nodiscard]] std::strong_ordering operator<=>(const UpdateVersion& other) const;
    [[nodiscard]] bool operator==(const UpdateVersion& other) const { return (*this <=> other) == 0; }
};

// One entry of the update feed.
struct AppcastItem {
    std::string title{};
    std::string version{};            // the build version
    std::string shortVersionString{}; // the version shown; may be empty
    std::string releaseNotesLink{};   // https only, else empty
    std::string downloadPage{};       // the item's link, https only, else empty
    std::string minimumSystemVersion{};
    std::string channel{}; // empty: the default channel
};

// The feed's newest entry on the default channel that is newer than `current` (entries whose
// version does not parse are skipped); none when there is no update.
[[nodiscard]] std::optional<AppcastItem> newestUpdate(const std::vector<AppcastItem>& items, std::string_view current);

// The version an entry stands for: its shown version when that parses, else its build version.
[[nodiscard]] std::optional<UpdateVersion> itemVersion(const AppcastItem& item);

} // namespace corvane
