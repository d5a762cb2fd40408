#pragma once

#include "runtime-core/attention/TerminalAttentionTerminalContext.h"

#include <cstdint>
#include <deque>
#include <unordered_set>

namespace corvane {

// A first-in-first-out memory of the terminal events (tab, kind, event id) that already
// raised an attention item; the 1025th distinct key evicts the oldest.
class TerminalAttentionDeduplication {
public:
    static constexpr std::int64_t capacity = 1024;

    [[nodiscard]] bool contains(const Uuid& tabID, const TerminalAttentionTerminalContext& context) const;
    // True when the key was new.
    bool insert(const Uuid& tabID, const TerminalAttentionTerminalContext& context);
    void remove(const Uuid& tabID);
    [[nodiscard]] std::size_t count() const { return order_.size(); }

private:
    struct Key {
        Uuid tabID;
        TerminalAttentionTerminalContext::Kind kind;
        Uuid eventID;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };

    std::unordered_set<Key, KeyHash> keys_{};
    std::deque<Key> order_{};
};

} // namespace corvane
