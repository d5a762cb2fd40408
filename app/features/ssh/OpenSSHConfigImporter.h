#pragma once

#include "app/model/ssh/SSHConnectionProfile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// There is no ~/.ssh/config to import.
class SSHConfigImportError : public std::runtime_error {
public:
    enum class Kind { missingDefaultConfig };
    explicit SSHConfigImportError(Kind kind);
    [[nodiscard]] Kind kind() const { return kind_; }
    // Localized: "ssh.import.error.missing_config".
    [[nodiscard]] std::string errorDescription() const;

private:
    Kind kind_;
};

// A configuration file that cannot be read: missing, unreadable, not UTF-8, not a regular file,
// too large, or includes nested or fanned out beyond the limits.
class OpenSSHConfigReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the user's OpenSSH client configuration into profiles: includes expanded in place,
// one profile per concrete Host alias, options of matching wildcard blocks inherited.
namespace OpenSSHConfigImporter {

inline constexpr std::size_t maxFileBytes = 1 << 20;
inline constexpr std::size_t maxIncludeDepth = 16;
inline constexpr std::size_t maxIncludedFiles = 512;

struct ParsedLine {
    std::string key{};
    std::vector<std::string> args{};
    std::string originalOption{};
    bool operator==(const ParsedLine&) const = default;
};

struct HostBlock {
    std::vector<std::string> aliases{};
    std::vector<ParsedLine> options{};
};

// The file's profiles; throws OpenSSHConfigReadError.
[[nodiscard]] std::vector<SSHConnectionProfile> importProfiles(const std::string& path);
[[nodiscard]] std::string expandedConfigText(const std::string& path);
[[nodiscard]] std::vector<SSHConnectionProfile> parseProfiles(std::string_view text);

// Regular files the include argument names, in natural order.
[[nodiscard]] std::vector<std::string> includeFiles(std::string_view argument, const std::string& baseFolder);
[[nodiscard]] std::vector<std::string> expandGlob(const std::string& absolutePath);
[[nodiscard]] bool fileNameMatches(std::string_view pattern, std::string_view name);
[[nodiscard]] std::optional<ParsedLine> parseLine(std::string_view line);
[[nodiscard]] std::vector<HostBlock> hostBlocks(std::string_view text);
[[nodiscard]] std::vector<std::string> concreteAliases(const std::vector<std::string>& aliases);
[[nodiscard]] bool isConcreteAlias(std::string_view alias);
[[nodiscard]] bool hostPatternMatches(std::string_view pattern, std::string_view alias);
[[nodiscard]] std::vector<SSHConnectionProfile> profilesForBlock(const HostBlock& block,
                                                                 const std::vector<HostBlock>& all);
[[nodiscard]] std::optional<SSHConnectionProfile>
makeProfile(const std::vector<ParsedLine>& own, std::string_view alias, const std::vector<ParsedLine>& inherited);
[[nodiscard]] std::string expandTokens(std::string_view text, std::string_view alias, std::string_view host,
                                       std::string_view user);
[[nodiscard]] std::vector<SSHJumpHost> jumpHosts(const std::optional<std::string>& value);
struct JumpDestination {
    std::string user{};
    std::string host{};
    std::int64_t port = 22;
};
[[nodiscard]] JumpDestination parseJumpDestination(std::string_view piece);
struct ForwardEndpoint {
    std::string host{};
    std::int64_t port = 0;
};
[[nodiscard]] std::optional<ForwardEndpoint> parseForwardEndpoint(std::string_view text, bool bindSide);
[[nodiscard]] std::optional<std::int64_t> persistMinutes(std::string_view lowercasedValue);
// Natural order of file names: digit runs by value, the rest ignoring case.
[[nodiscard]] bool naturalLess(std::string_view a, std::string_view b);

} // namespace OpenSSHConfigImporter

} // namespace corvane
