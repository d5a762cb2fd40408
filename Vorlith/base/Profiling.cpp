/*
 * Measures how long engine events take, counts named occurrences, and turns both into Markdown
 * tables. ProfilingInterval::begin() notes a start time when a switch is on, and end() sends the
 * elapsed nanoseconds to the process-wide ProfilingStats, an end mark to syslog, or both.
 * ProfilingStats keeps raw samples in one bucket per event and owner, and works out percentiles
 * only when summaries() is called. The two shared counters are fed through record() directly,
 * which does not consult the switches.
 */
#include "Vorlith/base/Profiling.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <sys/syscall.h>
#include <syslog.h>
#include <unistd.h>

namespace vorlith {

namespace {

// Indexed by the raw event value, so the order must follow the enum; a swap would mislabel rows
// without a build error.
constexpr const char* eventNames[profilingEventCount] = {
    "IO.Batch",   "IO.Parse",       "Lock.Wait",           "Lock.Hold",    "Frame.Tick",     "Frame.Refresh",
    "Frame.Draw", "Metal.Drawable", "Metal.BuildDrawData", "Metal.Encode", "Metal.RowBuild", "Row.AttributedString",
    "Row.Shape",  "Frame.Resize",   "Metal.RowPlace",      "Row.Plain",
};
constexpr const char* ownerNames[4] = {"main", "parse", "timer", "other"};

// The thread's own tag (the thread-dictionary entry under "<identifier>.profiling-owner").
thread_local int threadOwnerTag = -1;

// On Linux the main thread's id equals the process id.
bool isMainThread() noexcept { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

void signpost(const char* phase, ProfilingEvent event, uint64_t id, const std::string& message)
{
    // Gives, for example, "Vorlith IOProfile begin Lock.Wait id=1 owner=main"; the space before
    // the message appears only when there is one.
    syslog(LOG_DEBUG, "Vorlith IOProfile %s %s id=%llu%s%s", phase, signpostName(event),
           static_cast<unsigned long long>(id), message.empty() ? "" : " ", message.c_str());
}

} // namespace

std::optional<ProfilingEvent> profilingEventFromRaw(uint8_t raw) noexcept
{
    if (raw >= profilingEventCount)
        return std::nullopt;
    return static_cast<ProfilingEvent>(raw);
}

const char* signpostName(ProfilingEvent event) noexcept
{
    // The modulo keeps the index in range for a cast value that names no event: 16 would give
    // entry 0.
    return eventNames[static_cast<size_t>(event) % profilingEventCount];
}

std::optional<ProfilingOwner> profilingOwnerFromRaw(uint8_t raw) noexcept
{
    if (raw >= 4)
        return std::nullopt;
    return static_cast<ProfilingOwner>(raw);
}

const char* profilingOwnerName(ProfilingOwner owner) noexcept { return ownerNames[static_cast<size_t>(owner) & 3]; }

// A raw value above 3 is stored as it is but ignored on reading, so that thread is classified by
// its name.
void tagCurrentThread(uint8_t raw) noexcept { threadOwnerTag = raw; }

ProfilingOwner profilingOwnerForThreadName(const std::string& name) noexcept
{
    if (name == "vorlith-parse")
        return ProfilingOwner::parse;
    if (name.rfind("vorlith-io-timers", 0) == 0)
        return ProfilingOwner::timer;
    return ProfilingOwner::other;
}

ProfilingOwner currentProfilingOwner()
{
    // Tested before the tag, so tagging the main thread has no effect.
    if (isMainThread())
        return ProfilingOwner::main;
    if (threadOwnerTag >= 0 && threadOwnerTag < 4)
        return static_cast<ProfilingOwner>(threadOwnerTag);
    char name[64] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0)
        return ProfilingOwner::other;
    return profilingOwnerForThreadName(name);
}

TerminalProfiling::Switches TerminalProfiling::Switches::from(const char* profile, const char* profileStats) noexcept
{
    const auto on = [](const char* v) { return v != nullptr && v[0] == '1' && v[1] == '\0'; };
    return {on(profile), on(profileStats)};
}

const TerminalProfiling::Switches& TerminalProfiling::switches() noexcept
{
    // Fixed by the first call, which may come from the first TerminalLock::lock(); later changes
    // to the environment are not seen.
    static const Switches value = Switches::from(std::getenv("VORLITH_PROFILE"), std::getenv("VORLITH_PROFILE_STATS"));
    return value;
}

uint64_t uptimeNanoseconds() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

ProfilingInterval ProfilingInterval::begin(ProfilingEvent event, std::optional<ProfilingOwner> owner,
                                           const std::string& message)
{
    ProfilingInterval interval;
    interval.event = event;
    if (!TerminalProfiling::isEnabled())
        return interval;
    interval.owner = owner;
    interval.startNs = uptimeNanoseconds();
    interval.isActive = true;
    if (TerminalProfiling::signpostsEnabled()) {
        // Ids start at 1, which keeps 0 for "no signpost". Relaxed order is enough because only
        // uniqueness matters.
        static std::atomic<uint64_t> nextId{1};
        interval.id = nextId.fetch_add(1, std::memory_order_relaxed);
        signpost("begin", event, interval.id, message);
    }
    return interval;
}

// Call once per interval: nothing marks it as ended, so a second call would record a second
// sample.
void ProfilingInterval::end() const
{
    if (!isActive)
        return;
    // The duration is taken before the end signpost, so that syslog call is not timed. Dropping
    // the owner of other events keeps all their samples in one bucket, hence one row per event.
    if (TerminalProfiling::statsEnabled())
        ProfilingStats::shared().record(event, carriesOwner(event) ? owner : std::nullopt,
                                        uptimeNanoseconds() - startNs);
    if (TerminalProfiling::signpostsEnabled())
        signpost("end", event, id, {});
}

ProfilingStats& ProfilingStats::shared()
{
    static ProfilingStats stats;
    return stats;
}

void ProfilingStats::record(ProfilingEvent event, std::optional<ProfilingOwner> owner, uint64_t durationNs)
{
    // Four slots per event: lockHold (3) held by timer (2) lands in 3 * 4 + 2 = 14. Sixteen events
    // fill the 64 buckets exactly, so a new event needs a larger bucketCount. A missing owner
    // shares main's slot.
    const size_t bucket = static_cast<size_t>(event) * 4 + static_cast<size_t>(owner.value_or(ProfilingOwner::main));
    state_.withLock([&](State& s) {
        // A full bucket keeps its first 500,000 samples and only counts the rest, which bounds
        // memory; percentiles, maximum and total then cover the kept samples alone.
        if (s.samples[bucket].size() >= maximumSamples)
            ++s.dropped[bucket];
        else
            s.samples[bucket].push_back(durationNs);
    });
}

std::vector<IntervalSummary> ProfilingStats::summaries()
{
    // Sorting below works on this copy, so the recorded samples keep their order.
    State copy = state_.load();
    std::vector<IntervalSummary> rows;
    for (int e = 0; e < profilingEventCount; ++e) {
        const auto event = static_cast<ProfilingEvent>(e);
        for (int o = 0; o < 4; ++o) {
            auto& samples = copy.samples[static_cast<size_t>(e * 4 + o)];
            // Also keeps size() - 1 below from wrapping on an empty bucket.
            if (samples.empty())
                continue;
            std::sort(samples.begin(), samples.end());
            const auto last = static_cast<double>(samples.size() - 1);
            // Nearest rank without interpolation. With four samples last is 3, so q = 0.5 gives
            // round(1.5) = 2, the third smallest, and q = 0.99 gives round(2.97) = 3, the largest.
            const auto at = [&](double q) {
                const auto index = std::min(last, std::round(last * q));
                return static_cast<double>(samples[static_cast<size_t>(index)]) / 1e6;
            };
            IntervalSummary row;
            row.event = signpostName(event);
            if (carriesOwner(event))
                row.owner = ownerNames[o];
            row.count = static_cast<int64_t>(samples.size());
            row.p50Ms = at(0.5);
            row.p99Ms = at(0.99);
            row.p999Ms = at(0.999);
            row.maxMs = static_cast<double>(samples.back()) / 1e6;
            // Summed as whole nanoseconds and converted once, so no rounding error builds up.
            uint64_t total = 0;
            for (const uint64_t s : samples)
                total += s;
            row.totalMs = static_cast<double>(total) / 1e6;
            row.dropped = copy.dropped[static_cast<size_t>(e * 4 + o)];
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

void ProfilingStats::reset()
{
    state_.withLock([](State& s) {
        for (auto& bucket : s.samples)
            bucket.clear();
        s.dropped.fill(0);
    });
}

void ProfilingCounter::record(const std::string& name)
{
    counts_.withLock([&](auto& map) { ++map[name]; });
}

std::unordered_map<std::string, int64_t> ProfilingCounter::counts() { return counts_.load(); }

void ProfilingCounter::reset()
{
    counts_.withLock([](auto& map) { map.clear(); });
}

ProfilingCounter& ProfilingHopCounter::shared()
{
    static ProfilingCounter counter;
    return counter;
}

ProfilingCounter& ProfilingLockCallers::shared()
{
    static ProfilingCounter counter;
    return counter;
}

std::string TerminalProfiling::format(const std::vector<IntervalSummary>& rows)
{
    if (rows.empty())
        return {};
    std::string out = "| Interval | n | p50 ms | p99 ms | p999 ms | max ms | total ms |\n"
                      "| --- | --- | --- | --- | --- | --- | --- |\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        std::string label = r.event;
        if (r.owner)
            label += " owner=" + *r.owner;
        if (r.dropped > 0)
            label += " (+" + std::to_string(r.dropped) + " dropped)";
        char line[512];
        std::snprintf(line, sizeof line, "| %s | %lld | %.3f | %.3f | %.3f | %.3f | %.1f |", label.c_str(),
                      static_cast<long long>(r.count), r.p50Ms, r.p99Ms, r.p999Ms, r.maxMs, r.totalMs);
        // Newlines go between rows, so the text does not end in one, unlike the counter tables.
        if (i > 0)
            out += "\n";
        out += line;
    }
    return out;
}

std::string TerminalProfiling::summaryText() { return format(ProfilingStats::shared().summaries()); }

namespace {

std::string counterTable(ProfilingCounter& counter, const char* header)
{
    auto map = counter.counts();
    if (map.empty())
        return {};
    std::vector<std::pair<std::string, int64_t>> entries(map.begin(), map.end());
    // Equal counts come out in no fixed order: the map is unordered and std::sort is not stable.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string out = header;
    for (const auto& [name, count] : entries)
        out += "| `" + name + "` | " + std::to_string(count) + " |\n";
    return out;
}

} // namespace

std::string TerminalProfiling::hopsTable()
{
    return counterTable(ProfilingHopCounter::shared(), "| Callback | Main-queue hops |\n| --- | --- |\n");
}

std::string TerminalProfiling::lockCallersTable()
{
    return counterTable(ProfilingLockCallers::shared(),
                        "| Call site | Main-thread lock acquisitions |\n| --- | --- |\n");
}

void TerminalProfiling::resetAll()
{
    ProfilingStats::shared().reset();
    ProfilingHopCounter::shared().reset();
    ProfilingLockCallers::shared().reset();
}

} // namespace vorlith
