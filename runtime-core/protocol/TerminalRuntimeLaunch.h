#pragma once

#include "runtime-core/codec/JsonCodec.h"
#include "runtime-core/commands/TerminalReminderPolicy.h"
#include "runtime-core/protocol/TerminalRuntimeLimits.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// What the daemon is to start for a new session.
struct TerminalRuntimeLaunch {
    TerminalRuntimeLaunch(std::string executable, std::string directory)
        : executable(std::move(executable)), directory(std::move(directory))
    {}

    std::string executable{};
    std::vector<std::string> arguments{};
    std::optional<std::string> executableName{}; // argv[0]; `executable` when absent
    std::map<std::string, std::string> environment{};
    std::string directory{};
    std::int64_t columns = TerminalRuntimeLimits::defaultColumns;
    std::int64_t rows = TerminalRuntimeLimits::defaultRows;
    std::optional<TerminalReminderPolicy> reminderPolicy{}; // the default policy when absent

    // What the daemon checks before it starts anything: absolute paths, bounded counts and
    // sizes, no NUL bytes, a sane terminal size and a valid reminder policy.
    [[nodiscard]] bool isAcceptable() const;

    bool operator==(const TerminalRuntimeLaunch&) const = default;

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalRuntimeLaunch fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
