#pragma once

#include "common/Uuid.h"
#include "runtime-core/codec/EnumTable.h"
#include "runtime-core/codec/JsonCodec.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Which shell a profile starts.
enum class ProfileShellKind { login, zsh, bash, fish, custom };

template <>
struct EnumTable<ProfileShellKind> {
    static constexpr std::array<std::pair<ProfileShellKind, std::string_view>, 5> entries{{
        {ProfileShellKind::login, "login"},
        {ProfileShellKind::zsh, "zsh"},
        {ProfileShellKind::bash, "bash"},
        {ProfileShellKind::fish, "fish"},
        {ProfileShellKind::custom, "custom"},
    }};
};

// Which prompt the shell shows.
enum class PromptStyle { system, minimal, path, git, twoLine, custom };

template <>
struct EnumTable<PromptStyle> {
    static constexpr std::array<std::pair<PromptStyle, std::string_view>, 6> entries{{
        {PromptStyle::system, "system"},
        {PromptStyle::minimal, "minimal"},
        {PromptStyle::path, "path"},
        {PromptStyle::git, "git"},
        {PromptStyle::twoLine, "twoLine"},
        {PromptStyle::custom, "custom"},
    }};
};

// "profile.shell." / "profile.prompt." + raw text.
[[nodiscard]] std::string titleKey(ProfileShellKind shell);
[[nodiscard]] std::string titleKey(PromptStyle style);

// How the shell of a new local tab starts. Its JSON form is the one stored form of a profile.
struct TerminalProfile {
    Uuid id;
    std::string name;
    ProfileShellKind shell = ProfileShellKind::login;
    std::string customShellPath;
    PromptStyle promptStyle = PromptStyle::system;
    std::string customPrompt;
    std::map<std::string, std::string> environment;
    std::vector<std::string> startupCommands;
    std::string workingDirectory;
    bool isDefault = false;
    bool isFavorite = false;
    std::int64_t sortIndex = 0;

    // The trimmed name, or the localized "profile.untitled" when it is blank.
    [[nodiscard]] std::string displayName() const;
    // Environment names and start-up commands trimmed of horizontal white space (entries
    // left empty, or names holding "=", dropped; values untouched); the four texts trimmed
    // of white space and line breaks.
    [[nodiscard]] TerminalProfile normalized() const;
    // Login shell, system prompt, no environment, no commands, no directory (after normalizing).
    [[nodiscard]] bool usesDefaultShellSettings() const;
    // A fresh default profile named by the localized "profile.default.name".
    [[nodiscard]] static TerminalProfile builtInDefault();

    bool operator==(const TerminalProfile&) const = default;

    // All twelve keys written; every key optional on reading, wrong types refused.
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalProfile fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
