#pragma once

#include "runtime-core/codec/JsonCodec.h"

#include <string>

namespace corvane {

// What binding an agent yields: the run's identities and the token its reports must carry.
struct TerminalAgentGrant {
    Uuid instanceID{};
    Uuid runID{};
    std::string token{};

    // Two fresh random UUID texts joined: 72 characters from the secure random source.
    [[nodiscard]] static std::string makeToken();
    // Compares a presented token with the grant's in constant time.
    [[nodiscard]] static bool tokenMatches(std::string_view expected, std::string_view presented);

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalAgentGrant fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
