/*
 * Hands out 16-bit codes for stored values and takes them back for reuse. registerValue() prefers
 * a released code and otherwise extends the map, whose size stays lastUsed + 1. A reused code
 * reads as its new value, so release a code only when nothing refers to it any more.
 */
#include "Vorlith/base/TinyAtom.h"

namespace vorlith {

std::optional<uint16_t> FreeAtomCodes::pop()
{
    if (head >= static_cast<int64_t>(codes.size()))
        return std::nullopt;
    const int64_t oldHead = head;
    const uint16_t code = codes[static_cast<size_t>(head)];
    ++head;
    // Compact once the consumed prefix dominates, so the queue does not grow without bound.
    if (oldHead >= 64 && static_cast<int64_t>(codes.size()) < 2 * head) {
        // With 200 codes queued, the 101st pop makes 200 < 202 true and drops 101 entries, leaving
        // 99.
        codes.erase(codes.begin(), codes.begin() + head);
        head = 0;
    }
    return code;
}

corvane::Locked<TinyAtom::State>& TinyAtom::table()
{
    static corvane::Locked<State> state;
    return state;
}

std::optional<TinyAtom> TinyAtom::registerValue(std::any value)
{
    return table().withLock([&](State& s) -> std::optional<TinyAtom> {
        if (const auto code = s.free.pop()) {
            s.map[*code] = std::move(value);
            return TinyAtom{*code};
        }
        if (s.lastUsed >= maximumCode)
            return std::nullopt;
        ++s.lastUsed;
        s.map.emplace_back(std::move(value));
        return TinyAtom{s.lastUsed};
    });
}

std::optional<std::any> TinyAtom::value(uint16_t code)
{
    if (code == 0)
        return std::nullopt;
    return table().withLock([&](State& s) -> std::optional<std::any> {
        if (code >= s.map.size())
            return std::nullopt;
        return s.map[code];
    });
}

void TinyAtom::release(State& state, std::span<const uint16_t> codes)
{
    for (const uint16_t code : codes) {
        // Skips 0, unknown and already released codes. Without this, {5, 5} would queue 5 twice
        // and later give it to two values.
        if (code >= state.map.size() || !state.map[code])
            continue;
        state.map[code].reset();
        state.free.push(code);
    }
}

void TinyAtom::releaseOne(TinyAtom atom)
{
    table().withLock([&](State& s) { release(s, std::span<const uint16_t>(&atom.code, 1)); });
}

} // namespace vorlith
