#pragma once

#include "common/Locked.h"

#include <any>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vorlith {

// Released atom codes waiting for reuse, first released first reused.
struct FreeAtomCodes {
    std::vector<uint16_t> codes;
    int64_t head = 0;

    std::optional<uint16_t> pop();
    void push(uint16_t code) { codes.push_back(code); }
};

// A 16-bit code for a payload value (in practice an OSC 8 hyperlink) that fits into a packed
// cell. Codes come from one process-wide table; 0 means no payload.
struct TinyAtom {
    uint16_t code = 0;

    static constexpr uint16_t maximumCode = 0xFFFE;

    struct State {
        std::vector<std::optional<std::any>> map{std::nullopt}; // index = code; entry 0 always empty
        uint16_t lastUsed = 0;
        FreeAtomCodes free;
    };

    // The process-wide table; every operation on it holds its lock. Taken after the terminal lock.
    static corvane::Locked<State>& table();

    // A new atom for the value, or none when all 65,534 codes are live.
    // (The registering operation; `register` itself is reserved in C++.)
    static std::optional<TinyAtom> registerValue(std::any value);
    // A copy of the value of a live code; none for 0, unknown and released codes.
    static std::optional<std::any> value(uint16_t code);
    // Releases codes in a state the caller already holds locked (through table().withLock).
    static void release(State& state, std::span<const uint16_t> codes);
    // Takes the lock and releases one atom.
    static void releaseOne(TinyAtom atom);

    friend bool operator==(TinyAtom, TinyAtom) = default;
};

} // namespace vorlith
