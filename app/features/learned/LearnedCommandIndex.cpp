/*
 * Keeps learned commands in a hash map by id and counts finished blocks into them. Observing a
 * block filters it, derives the id from the normalized command and its context, then finds or
 * creates the record and updates its counters. The ranked list is computed afresh as copies on
 * each request, so the map itself has no order. Changes to an id that is not in the map do
 * nothing.
 */
#include "app/features/learned/LearnedCommandIndex.h"

#include "app/features/learned/LearnedCommandEligibility.h"

#include <algorithm>

namespace corvane {

LearnedCommandIndex::LearnedCommandIndex(const std::vector<LearnedCommandRecord>& records)
{
    for (const auto& record : records)
        recordsByID_.insert_or_assign(record.id, record);
}

std::vector<LearnedCommandRecord> LearnedCommandIndex::sortedRecords(Date now) const
{
    // The score is computed once per record, so all comparisons of one sort see the same value.
    // The pointers refer into the map, which does not change until the copies are made.
    struct Ranked {
        const LearnedCommandRecord* record;
        double score;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(recordsByID_.size());
    for (const auto& [id, record] : recordsByID_)
        ranked.push_back({&record, record.rankingScore(now)});
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.record->isPinned != b.record->isPinned)
            return a.record->isPinned;
        if (a.score != b.score)
            return a.score > b.score;
        return a.record->lastSeenAt > b.record->lastSeenAt;
    });
    std::vector<LearnedCommandRecord> out;
    out.reserve(ranked.size());
    for (const auto& r : ranked)
        out.push_back(*r.record);
    return out;
}

std::optional<LearnedCommandRecord> LearnedCommandIndex::observe(const TerminalCommandBlock& block,
                                                                 const TerminalExecutionContext& context, Date now)
{
    if (context.confidence != TerminalExecutionContextConfidence::observed)
        return std::nullopt;
    if (!LearnedCommandEligibility::isEligible(block))
        return std::nullopt;
    const std::string command = LearnedCommandRecord::normalizedCommand(block.command);
    // The context is part of the id, so one command run in two scopes gives two records.
    const std::string id = LearnedCommandRecord::makeID(command, context);
    const auto state = block.commandLifecycleState();
    if (state != TerminalCommandLifecycleState::succeeded && state != TerminalCommandLifecycleState::failed)
        return std::nullopt;
    const bool failed = state == TerminalCommandLifecycleState::failed;
    auto existing = recordsByID_.find(id);
    // Skipped failures leave lastFailureAt alone, so the window runs from the last counted one: a
    // command failing every 20 s is counted at 0, 60 and 120 s. Successes are not limited.
    if (failed && existing != recordsByID_.end() && existing->second.lastFailureAt
        && now.secondsSince(*existing->second.lastFailureAt) < failureRepeatWindowSeconds)
        return std::nullopt;
    if (existing == recordsByID_.end()) {
        LearnedCommandRecord record;
        record.id = id;
        record.command = command;
        record.category = LearnedCommandClassifier::category(command);
        record.firstSeenAt = now;
        record.lastSeenAt = now;
        // Points the iterator at the new record, so new and known commands share the counting
        // below.
        existing = recordsByID_.emplace(id, std::move(record)).first;
    }
    auto& record = existing->second;
    // The newest context replaces the stored one; the id still fits, since both gave the same
    // scope key.
    record.context = context;
    record.observationCount += 1;
    if (failed) {
        record.failureCount += 1;
        record.lastFailureAt = now;
    } else {
        record.successCount += 1;
    }
    record.lastSeenAt = now;
    return record;
}

void LearnedCommandIndex::setPinned(bool isPinned, const std::string& id)
{
    if (auto it = recordsByID_.find(id); it != recordsByID_.end()) {
        // Also lifts a dismissal, even when unpinning. Together with dismiss this keeps a record
        // from being left both pinned and dismissed.
        it->second.isPinned = isPinned;
        it->second.isDismissed = false;
    }
}

void LearnedCommandIndex::dismiss(const std::string& id)
{
    if (auto it = recordsByID_.find(id); it != recordsByID_.end()) {
        // The record stays and goes on counting, but is not recommended until setPinned clears the
        // flag.
        it->second.isDismissed = true;
        it->second.isPinned = false;
    }
}

void LearnedCommandIndex::remove(const std::string& id) { recordsByID_.erase(id); }

void LearnedCommandIndex::markExecuted(const std::string& id, Date date)
{
    // Leaves the counters and lastSeenAt alone, so running a command from the list does not by
    // itself raise its rank.
    if (auto it = recordsByID_.find(id); it != recordsByID_.end())
        it->second.lastExecutedAt = date;
}

} // namespace corvane
