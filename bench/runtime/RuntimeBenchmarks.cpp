// Output journal throughput, subscription frame encoding and event publishing with pending waits.
#include "runtime-core/events/TerminalSessionEventStore.h"
#include "runtime-core/journal/TerminalRuntimeOutputJournal.h"
#include "runtime-core/protocol/TerminalRuntimeResponse.h"
#include "runtime-core/waits/TerminalWaitCoordinator.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace corvane;

namespace {

constexpr std::size_t chunkBytes = 64 * 1024;

std::string payload(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 0x9e3779b9u;
    for (auto& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<char>(state >> 24);
    }
    return bytes;
}

void journalAppend(benchmark::State& state)
{
    TerminalRuntimeOutputJournal journal;
    const std::string chunk = payload(chunkBytes);
    for (auto _ : state) {
        journal.append(chunk);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunkBytes));
}
BENCHMARK(journalAppend);

void journalReadByOffset(benchmark::State& state)
{
    TerminalRuntimeOutputJournal journal;
    const std::string chunk = payload(chunkBytes);
    for (int i = 0; i < 24; ++i)
        journal.append(chunk); // wrapped ring: reads cross the end now and then
    const std::uint64_t end = journal.cursor().offset;
    std::uint64_t offset = end - TerminalRuntimeOutputJournal::defaultCapacity;
    for (auto _ : state) {
        auto batch = journal.read(TerminalRuntimeOutputCursor{journal.generation(), offset},
                                  static_cast<std::int64_t>(chunkBytes));
        benchmark::DoNotOptimize(batch.data.data());
        offset += 4099; // walk through the ring at odd offsets
        if (offset + chunkBytes > end)
            offset = end - TerminalRuntimeOutputJournal::defaultCapacity;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunkBytes));
}
BENCHMARK(journalReadByOffset);

void subscriptionFrame64KiB(benchmark::State& state)
{
    TerminalRuntimeResponse response(Uuid::random(), Uuid::random(), TerminalRuntimeAction::subscribe);
    response.data = payload(chunkBytes);
    response.cursor = TerminalRuntimeOutputCursor{Uuid::random(), 1 << 20};
    response.latestOffset = 1 << 20;
    response.hasGap = false;
    response.attention = std::vector<TerminalAttentionItem>{};
    response.eventHead = TerminalEventCursor{Uuid::random(), 4242};
    response.foregroundPID = 4321;
    TerminalRuntimeSessionInfo session;
    session.id = Uuid::random();
    session.generation = response.cursor->generation;
    session.controlEpoch = Uuid::random();
    session.directory = "/home/user/projects/corvane";
    session.columns = 120;
    session.rows = 40;
    session.outputRevision = 77;
    session.reminderPolicy = TerminalReminderPolicy{};
    session.commands = std::vector<TerminalRuntimeCommandInfo>(8);
    response.session = session;
    std::size_t frameBytes = 0;
    for (auto _ : state) {
        const std::string frame = response.encodedTransportFrame();
        frameBytes = frame.size();
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunkBytes));
    state.counters["frameBytes"] = static_cast<double>(frameBytes);
}
BENCHMARK(subscriptionFrame64KiB);

// One publish on a tab whose pending waits are all looked at and none ends.
void publishWithPendingWaits(benchmark::State& state)
{
    const auto waiters = static_cast<int>(state.range(0));
    auto log = std::make_shared<TerminalSessionEventStore>();
    const Uuid tab = Uuid::random();
    const Uuid command = Uuid::random();
    TerminalAgentSnapshot agent;
    agent.instanceID = Uuid::random();
    agent.runID = Uuid::random();
    agent.activity = TerminalAgentActivity::working;
    TerminalWaitTargetSnapshot target{agent, 1, {}};
    for (int i = 0; i < 8; ++i)
        target.commands[i == 0 ? command : Uuid::random()] = {false, TerminalCommandLifecycleState::running};
    TerminalWaitCoordinator coordinator(
        log, [&](const Uuid&) { return std::optional(target); }, [] { return std::vector<TerminalAttentionItem>{}; },
        [] { return true; }, [] { return 0.0; });
    for (int i = 0; i < waiters; ++i) {
        constexpr TerminalWaitCondition conditions[] = {TerminalWaitCondition::commandFinished,
                                                        TerminalWaitCondition::agentState,
                                                        TerminalWaitCondition::outputChanged};
        TerminalWaitSpec spec(conditions[i % 3], log->cursor());
        spec.tabID = tab;
        spec.commandID = command;
        spec.instanceID = agent.instanceID;
        spec.runID = agent.runID;
        spec.activity = TerminalAgentActivity::idle;
        spec.revision = 1000;
        spec.timeoutSeconds = 60;
        coordinator.begin(Uuid::random().toString(), Uuid::random().toString(), spec);
    }
    if (coordinator.pendingCount() != static_cast<std::size_t>(waiters))
        state.SkipWithError("waits did not stay pending");
    for (auto _ : state)
        log->publish(tab, TerminalSessionEventKind::outputChanged, {.revision = 1});
    if (coordinator.pendingCount() != static_cast<std::size_t>(waiters))
        state.SkipWithError("waits ended during the run");
    state.counters["pendingWaits"] = waiters;
}
BENCHMARK(publishWithPendingWaits)->Arg(0)->Arg(16)->Arg(128);

} // namespace

BENCHMARK_MAIN();
