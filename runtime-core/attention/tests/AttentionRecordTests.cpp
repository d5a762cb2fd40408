/*
 * Checks the records that the attention store is built on: the JSON form of items and terminal
 * contexts, the rules that sort items into agent or terminal and waiting or not, and the memory of
 * terminal events already seen. The JSON cases decode fixed texts and then damage one key at a
 * time. The deduplication cases use the memory directly, without a store, and count keys to find
 * the exact point at which the oldest one leaves.
 */
#include "runtime-core/attention/TerminalAttentionDeduplication.h"
#include "runtime-core/attention/TerminalAttentionItem.h"
#include "runtime-core/attention/TerminalAttentionMutationError.h"

#include <gtest/gtest.h>

using namespace corvane;

using Kind = TerminalAttentionTerminalContext::Kind;

namespace {

// A terminal item: it has a terminal context and no instance id. The times mix a fraction and
// whole numbers, so both forms pass through the round trip.
const char* const terminalItem =
    R"({"id":"00000000-0000-0000-0000-000000000001","tabID":"00000000-0000-0000-0000-000000000002",)"
    R"("kind":"commandFailed","createdAt":50.5,"createdSequence":7,)"
    R"("terminal":{"kind":"commandFinished","eventID":"00000000-0000-0000-0000-000000000003",)"
    R"("commandID":"00000000-0000-0000-0000-000000000003","exitCode":2,"failed":true,"occurrences":1},)"
    R"("version":2,"readAt":60,"resolvedAt":60,"isStale":false})";

// An agent item, unread and unresolved, so that the absent optional keys are covered as well.
const char* const agentItem =
    R"({"id":"00000000-0000-0000-0000-000000000001","tabID":"00000000-0000-0000-0000-000000000002",)"
    R"("instanceID":"00000000-0000-0000-0000-000000000004","runID":"00000000-0000-0000-0000-000000000005",)"
    R"("kind":"approval","createdAt":50.5,"createdSequence":7,"source":"integration","confidence":"high",)"
    R"("context":{"sessionID":"00000000-0000-0000-0000-000000000006","taskID":"t"},"version":1,"isStale":false})";

} // namespace

TEST(AttentionRecords, itemsRoundTripExactJson)
{
    for (const char* text : {terminalItem, agentItem}) {
        const auto item = TerminalAttentionItem::fromJson(Json::parse(text));
        // Compares parsed JSON, so the order of keys does not matter, but an extra or missing key
        // does.
        EXPECT_EQ(item.toJson(), Json::parse(text)) << text;
        EXPECT_EQ(TerminalAttentionItem::fromJson(item.toJson()), item);
    }
    EXPECT_FALSE(TerminalAttentionItem::fromJson(Json::parse(terminalItem)).isAgent());
    EXPECT_TRUE(TerminalAttentionItem::fromJson(Json::parse(agentItem)).isAgent());
}

TEST(AttentionRecords, itemDecodingIsStrict)
{
    // A null stands for removing the key; other values replace it. They cover a negative sequence,
    // a fractional version, and enum names with the wrong case or spelling.
    const std::pair<const char*, Json> breaks[] = {
        {"version", nullptr}, {"isStale", nullptr},       {"createdSequence", -1},   {"version", 1.5},
        {"kind", "Approval"}, {"kind", "command_failed"}, {"source", "Integration"}, {"confidence", "HIGH"},
    };
    for (const auto& [key, value] : breaks) {
        // Parsed anew for each entry, so that exactly one thing is wrong at a time.
        Json j = Json::parse(agentItem);
        if (value.is_null())
            j.erase(key);
        else
            j[key] = value;
        EXPECT_THROW((void)TerminalAttentionItem::fromJson(j), JsonDecodeError) << key << " " << value;
    }
}

// The instance id alone makes an item an agent's. A bell with one counts as an agent item, and an
// approval without one does not, though it still requires an answer.
TEST(AttentionRecords, agentnessFollowsInstanceIdNotKind)
{
    TerminalAttentionItem bell;
    bell.kind = TerminalAttentionKind::bell;
    bell.instanceID = Uuid::random();
    EXPECT_TRUE(bell.isAgent());
    TerminalAttentionItem approval;
    approval.kind = TerminalAttentionKind::approval;
    EXPECT_FALSE(approval.isAgent());
    EXPECT_TRUE(approval.requiresAnswer());
    // Together with approval, checked above, and the two kinds checked after the loop, this fixes
    // which kinds wait for an answer and so stay active after being read.
    for (auto kind : {TerminalAttentionKind::completed, TerminalAttentionKind::failed, TerminalAttentionKind::bell,
                      TerminalAttentionKind::commandCompleted, TerminalAttentionKind::commandFailed,
                      TerminalAttentionKind::processExited})
        EXPECT_FALSE(requiresAnswer(kind)) << toString(kind);
    EXPECT_TRUE(requiresAnswer(TerminalAttentionKind::question));
    EXPECT_TRUE(requiresAnswer(TerminalAttentionKind::blocked));
    auto a = TerminalAttentionItem::fromJson(Json::parse(terminalItem));
    auto b = a;
    // The count lies deep inside the item but must still make it unequal, since an adoption
    // compares whole items to find updates.
    b.terminal->occurrences = 2;
    EXPECT_NE(a, b);
    // These names are the error codes clients see, so neither another spelling nor another case
    // may decode.
    EXPECT_FALSE(fromString<TerminalAttentionMutationError>("stale_version"));
    EXPECT_FALSE(fromString<TerminalAttentionMutationError>("NotFound"));
    EXPECT_EQ(fromString<TerminalAttentionMutationError>("staleVersion"), TerminalAttentionMutationError::staleVersion);
}

TEST(AttentionRecords, terminalContextKindsAndJson)
{
    const Uuid id = Uuid::random();
    EXPECT_EQ(TerminalAttentionTerminalContext(Kind::commandFinished, id, id, 1, true).attentionKind(),
              TerminalAttentionKind::commandFailed);
    EXPECT_EQ(TerminalAttentionTerminalContext(Kind::commandFinished, id, id, 0, false).attentionKind(),
              TerminalAttentionKind::commandCompleted);
    // The failed flag has no effect on the kind of a process exit.
    EXPECT_EQ(TerminalAttentionTerminalContext(Kind::processExited, id, std::nullopt, 1, true).attentionKind(),
              TerminalAttentionKind::processExited);
    const TerminalAttentionTerminalContext bell(Kind::bell, id, std::nullopt, std::nullopt, false);
    EXPECT_EQ(bell.occurrences, 1);
    // The missing command id and exit code must not appear as null keys. The count of 1 is written
    // even though it is the default.
    EXPECT_EQ(bell.toJson(),
              Json::parse(R"({"kind":"bell","eventID":")" + id.toString() + R"(","failed":false,"occurrences":1})"));
    // These four are required when decoding; even the count has no fallback to 1.
    for (const char* key : {"occurrences", "failed", "kind", "eventID"}) {
        Json j = bell.toJson();
        j.erase(key);
        EXPECT_THROW((void)TerminalAttentionTerminalContext::fromJson(j), JsonDecodeError) << key;
    }
    for (const char* kind : {"Bell", "process_exited"}) {
        Json j = bell.toJson();
        j["kind"] = kind;
        EXPECT_THROW((void)TerminalAttentionTerminalContext::fromJson(j), JsonDecodeError) << kind;
    }
}

// A key consists of the tab, the event kind and the event id. The second insert returns false and
// leaves the count at 1.
TEST(AttentionDeduplication, keysAreTabKindAndEventOnly)
{
    TerminalAttentionDeduplication dedup;
    const Uuid tab = Uuid::random(), other = Uuid::random(), event = Uuid::random();
    const TerminalAttentionTerminalContext finished(Kind::commandFinished, event, event, 0, false);
    EXPECT_TRUE(dedup.insert(tab, finished));
    EXPECT_FALSE(dedup.insert(tab, finished));
    EXPECT_EQ(dedup.count(), 1u);
    // Differs from the first context in command id, exit code, failure and count, and is still the
    // same key.
    TerminalAttentionTerminalContext variant(Kind::commandFinished, event, std::nullopt, 9, true);
    variant.occurrences = 5;
    EXPECT_TRUE(dedup.contains(tab, variant));
    EXPECT_FALSE(dedup.contains(tab, TerminalAttentionTerminalContext(Kind::processExited, event, {}, {}, false)));
    EXPECT_FALSE(dedup.contains(other, finished));
    // Removing a tab must leave the keys of other tabs alone.
    dedup.remove(other);
    EXPECT_TRUE(dedup.contains(tab, finished));
}

TEST(AttentionDeduplication, evictsFirstInFirstOut)
{
    TerminalAttentionDeduplication dedup;
    const Uuid tabA = Uuid::random(), tabB = Uuid::random();
    std::vector<TerminalAttentionTerminalContext> contexts;
    // One context more than the memory holds: 1024 fill it, and the last one forces an eviction.
    for (int i = 0; i < 1025; ++i)
        contexts.emplace_back(Kind::commandFinished, Uuid::random(), std::nullopt, std::nullopt, false);
    // Even indexes go to tabA and odd ones to tabB, so that the order of eviction can be followed
    // across tabs.
    for (int i = 0; i < 1024; ++i)
        dedup.insert(i % 2 ? tabB : tabA, contexts[i]);
    for (int i = 0; i < 1024; ++i)
        EXPECT_TRUE(dedup.contains(i % 2 ? tabB : tabA, contexts[i]));
    for (int i = 0; i < 10; ++i)
        (void)dedup.contains(tabA, contexts[0]); // a hit does not make a key younger
    // The memory is full, so this insert pushes out index 0, the oldest key, despite the ten
    // lookups just made.
    dedup.insert(tabA, contexts[1024]);
    EXPECT_FALSE(dedup.contains(tabA, contexts[0]));
    EXPECT_TRUE(dedup.contains(tabB, contexts[1]));
    // Index 0 counts as new again, and its return pushes out index 1, now the oldest.
    EXPECT_TRUE(dedup.insert(tabA, contexts[0]));
    EXPECT_FALSE(dedup.contains(tabB, contexts[1]));

    // After one tab's keys are removed, the others still leave in insertion order.
    dedup.remove(tabA);
    // tabB had 512 keys and lost index 1, which leaves 511.
    EXPECT_EQ(dedup.count(), 511u);
    // 511 and 514 make 1025, one too many, so exactly one key leaves: index 3, the oldest of tabB.
    // Index 5 is next in line and stays.
    for (int i = 0; i < 514; ++i)
        dedup.insert(tabA, TerminalAttentionTerminalContext(Kind::bell, Uuid::random(), {}, {}, false));
    EXPECT_FALSE(dedup.contains(tabB, contexts[3]));
    EXPECT_TRUE(dedup.contains(tabB, contexts[5]));
}
