/*
 * Keeps a hash set for lookups in step with a queue for age, so both hold the same keys after each
 * call.
 */
#include "runtime-core/attention/TerminalAttentionDeduplication.h"

#include <algorithm>

namespace corvane {

std::size_t TerminalAttentionDeduplication::KeyHash::operator()(const Key& key) const noexcept
{
    const std::hash<Uuid> h;
    return h(key.tabID) * 31 + static_cast<std::size_t>(key.kind) * 7 + h(key.eventID);
}

bool TerminalAttentionDeduplication::contains(const Uuid& tabID, const TerminalAttentionTerminalContext& context) const
{
    return keys_.contains(Key{tabID, context.kind, context.eventID});
}

bool TerminalAttentionDeduplication::insert(const Uuid& tabID, const TerminalAttentionTerminalContext& context)
{
    const Key key{tabID, context.kind, context.eventID};
    // A repeated key leaves the queue alone, so it keeps its age and is not saved from eviction by
    // being seen again.
    if (!keys_.insert(key).second)
        return false;
    order_.push_back(key);
    if (order_.size() > static_cast<std::size_t>(capacity)) {
        keys_.erase(order_.front());
        order_.pop_front();
    }
    return true;
}

void TerminalAttentionDeduplication::remove(const Uuid& tabID)
{
    std::erase_if(order_, [&](const Key& key) { return key.tabID == tabID; });
    // The filtered queue keeps its order, and the set is rebuilt from it so that the two agree.
    keys_ = std::unordered_set<Key, KeyHash>(order_.begin(), order_.end());
}

} // namespace corvane
