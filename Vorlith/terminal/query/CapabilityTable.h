#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vorlith {

// The terminfo capabilities answered to XTGETTCAP. Keys are the capability names as upper-case
// hex ("636F6C6F7273" for colors); values are the whole 7-bit reply,
// ESC P 1 + r <name> [= <hex value>] ESC \, so an answer costs one lookup.
class CapabilityTable {
public:
    // Built once per process on first use; safe to call from any thread.
    [[nodiscard]] static const std::unordered_map<std::string, std::string>& entries();
    // The stored reply for an upper-case hex name, or none.
    [[nodiscard]] static std::optional<std::string_view> lookup(std::string_view hexName);

    // The upper-case hex form of bytes, two digits each.
    [[nodiscard]] static std::string hexEncode(std::string_view bytes);
    // A whole reply for a name and, unless boolean, its value.
    [[nodiscard]] static std::string reply(std::string_view name, std::optional<std::string_view> value);
};

} // namespace vorlith
