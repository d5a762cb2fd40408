#pragma once

#include "common/Locked.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorlith {

enum class ProfilingEvent : uint8_t {
    ioBatch = 0,
    ioParse,
    lockWait,
    lockHold,
    frameTick,
    frameRefresh,
    frameDraw,
    metalDrawable,
    metalBuildDrawData,
    metalEncode,
    metalRowBuild,
    rowAttributedString,
    rowShape,
    frameResize,
    metalRowPlace,
    rowPlain,
};
constexpr int profilingEventCount = 16;

[[nodiscard]] std::optional<ProfilingEvent> profilingEventFromRaw(uint8_t raw) noexcept;
[[nodiscard]] const char* signpostName(ProfilingEvent event) noexcept;
// Only the lock events keep their owner.
[[nodiscard]] constexpr bool carriesOwner(ProfilingEvent e) noexcept
{
    return e == ProfilingEvent::lockWait || e == ProfilingEvent::lockHold;
}

enum class ProfilingOwner : uint8_t { main = 0, parse, timer, other };

[[nodiscard]] std::optional<ProfilingOwner> profilingOwnerFromRaw(uint8_t raw) noexcept;
[[nodiscard]] const char* profilingOwnerName(ProfilingOwner owner) noexcept;
// The kind of the calling thread: main; else its tag; else by thread name.
[[nodiscard]] ProfilingOwner currentProfilingOwner();
// Tags the calling thread (the output worker tags itself parse).
void tagCurrentThread(uint8_t ownerRawValue) noexcept;
inline void markProfilingOwner(ProfilingOwner owner) noexcept { tagCurrentThread(static_cast<uint8_t>(owner)); }
// Classification by thread name alone: "vorlith-parse" is parse, "vorlith-io-timers*" timer.
[[nodiscard]] ProfilingOwner profilingOwnerForThreadName(const std::string& name) noexcept;

// The switches, each read from the environment once per process.
struct TerminalProfiling {
    struct Switches {
        bool signposts = false;
        bool stats = false;
        // Only the exact text "1" turns a switch on.
        static Switches from(const char* profile, const char* profileStats) noexcept;
    };

    static const Switches& switches() noexcept;
    static bool signpostsEnabled() noexcept { return switches().signposts; }
    static bool statsEnabled() noexcept { return switches().stats; }
    static bool isEnabled() noexcept { return switches().signposts || switches().stats; }

    static std::string summaryText();
    static std::string format(const std::vector<struct IntervalSummary>& rows);
    static std::string hopsTable();
    static std::string lockCallersTable();
    static void resetAll();
};

// Monotonic uptime in nanoseconds.
[[nodiscard]] uint64_t uptimeNanoseconds() noexcept;

// One timed event; inactive (free to end) when profiling is off.
struct ProfilingInterval {
    ProfilingEvent event = ProfilingEvent::ioBatch;
    std::optional<ProfilingOwner> owner;
    uint64_t startNs = 0;
    uint64_t id = 0; // signpost identifier; 0 when no signpost was begun
    bool isActive = false;

    // message: the signpost text ("owner=main", "bytes=42"), or empty.
    static ProfilingInterval begin(ProfilingEvent event, std::optional<ProfilingOwner> owner = std::nullopt,
                                   const std::string& message = {});
    void end() const;
};

struct IntervalSummary {
    std::string event;
    std::optional<std::string> owner;
    int64_t count = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    double p999Ms = 0;
    double maxMs = 0;
    double totalMs = 0;
    int64_t dropped = 0;
};

class ProfilingStats {
public:
    static constexpr size_t bucketCount = 64;
    static constexpr size_t maximumSamples = 500000;

    static ProfilingStats& shared();

    void record(ProfilingEvent event, std::optional<ProfilingOwner> owner, uint64_t durationNs);
    [[nodiscard]] std::vector<IntervalSummary> summaries();
    void reset();

private:
    struct State {
        std::array<std::vector<uint64_t>, bucketCount> samples;
        std::array<int64_t, bucketCount> dropped{};
    };
    corvane::Locked<State> state_;
};

// A name-to-count map behind a plain lock.
class ProfilingCounter {
public:
    void record(const std::string& name);
    [[nodiscard]] std::unordered_map<std::string, int64_t> counts();
    void reset();

private:
    corvane::Locked<std::unordered_map<std::string, int64_t>> counts_;
};

struct ProfilingHopCounter {
    static ProfilingCounter& shared();
};
struct ProfilingLockCallers {
    static ProfilingCounter& shared();
};

} // namespace vorlith
