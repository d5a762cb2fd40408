/*
 * Boils the workspace down to 64-bit fingerprints, so that the throttle can tell whether the state
 * file would change without building it. Values go through a Feed, which frames them into one byte
 * string, and a SipHasher then hashes that string with a key drawn once per process. Both
 * fingerprints share this path: one covers what the file describes, the other just where the
 * commands stand. What is fed, and in which order, decides which changes count, so a new field in
 * the file that should trigger a write needs a feed here.
 */
#include "app/features/tools/TerminalToolStateWriteThrottle.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "common/Crypto.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace corvane {

namespace {

// SipHash-1-3 over a byte string with a 128-bit key.
class SipHasher {
public:
    // Each key half enters two of the four state words: key[0] goes into v0 and v2, key[1] into v1
    // and v3.
    explicit SipHasher(const std::array<std::uint64_t, 2>& key)
        : v0_(0x736f6d6570736575ULL ^ key[0]), v1_(0x646f72616e646f6dULL ^ key[1]), v2_(0x6c7967656e657261ULL ^ key[0]),
          v3_(0x7465646279746573ULL ^ key[1])
    {}

    // Good for one call per object, since hashing leaves the state words changed and nothing
    // resets them.
    std::uint64_t hash(const std::string& bytes)
    {
        // Rounds down to full 8-byte blocks: 21 bytes give 16 here, and the other 5 go into the
        // last word.
        const std::size_t whole = bytes.size() / 8 * 8;
        for (std::size_t i = 0; i < whole; i += 8)
            compress(load(bytes.data() + i, 8));
        // The length modulo 256 takes the top byte. At most 7 tail bytes remain, so they fill the
        // lower bytes and never touch it; for 21 bytes the top byte is 0x15.
        std::uint64_t last = static_cast<std::uint64_t>(bytes.size() & 0xFF) << 56;
        last |= load(bytes.data() + whole, bytes.size() - whole);
        compress(last);
        v2_ ^= 0xFF;
        // Three closing rounds, against the single round per block in compress, are what the name
        // SipHash-1-3 stands for.
        for (int i = 0; i < 3; ++i)
            round();
        return v0_ ^ v1_ ^ v2_ ^ v3_;
    }

private:
    // Builds the word lowest byte first, whatever the machine's byte order or the pointer's
    // alignment. n must not exceed 8, because a shift by 64 is undefined; n of 0 gives 0. The cast
    // to unsigned char keeps bytes above 0x7F from being sign-extended over the rest.
    static std::uint64_t load(const char* p, std::size_t n)
    {
        std::uint64_t out = 0;
        for (std::size_t i = 0; i < n; ++i)
            out |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
        return out;
    }
    void compress(std::uint64_t m)
    {
        v3_ ^= m;
        round();
        v0_ ^= m;
    }
    void round()
    {
        v0_ += v1_;
        v1_ = std::rotl(v1_, 13);
        v1_ ^= v0_;
        v0_ = std::rotl(v0_, 32);
        v2_ += v3_;
        v3_ = std::rotl(v3_, 16);
        v3_ ^= v2_;
        v0_ += v3_;
        v3_ = std::rotl(v3_, 21);
        v3_ ^= v0_;
        v2_ += v1_;
        v1_ = std::rotl(v1_, 17);
        v1_ ^= v2_;
        v2_ = std::rotl(v2_, 32);
    }
    std::uint64_t v0_, v1_, v2_, v3_;
};

// The function-local static makes the draw happen once, even with several threads. If it throws,
// the static stays unset and the next call tries again.
const std::array<std::uint64_t, 2>& processKey()
{
    static const std::array<std::uint64_t, 2> key = [] {
        std::array<std::uint64_t, 2> k{};
        if (!secureRandomBytes(k.data(), sizeof k))
            throw std::runtime_error("no secure random source for the state signature key");
        return k;
    }();
    return key;
}

// The framed byte stream: absent optionals feed 0, present ones 1 and the value; texts end
// with 0xFF; integers feed their 8 bytes; dates their time value as a 64-bit float.
class Feed {
public:
    void byte(std::uint8_t b) { bytes_.push_back(static_cast<char>(b)); }
    void boolean(bool b) { byte(b ? 1 : 0); }
    // Lowest byte first: 258 feeds 2, 1 and then six zeros.
    void integer(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void integer(std::int64_t v) { integer(static_cast<std::uint64_t>(v)); }
    // Needs no terminator, as an id always has the same number of bytes.
    void uuid(const Uuid& id) { bytes_.append(reinterpret_cast<const char*>(id.bytes().data()), id.bytes().size()); }
    void date(Date d) { integer(std::bit_cast<std::uint64_t>(d.unixSeconds())); }
    // The end byte keeps neighbouring texts apart: "ab" then "c" would otherwise feed the same
    // bytes as "a" then "bc". 0xFF cannot occur inside valid UTF-8.
    void text(std::string_view t)
    {
        bytes_.append(t);
        byte(0xFF);
    }
    // The leading marker separates absent from empty: no text feeds 0, an empty text feeds 1 and
    // then 0xFF.
    template <class T, class F>
    void optional(const std::optional<T>& value, F&& feed)
    {
        byte(value ? 1 : 0);
        if (value)
            feed(*value);
    }
    [[nodiscard]] const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

} // namespace

// Uses revisions, counts and dates in place of bulky content. The updatedAt of a snapshot is the
// moment it was made and has to stay out, or no two signatures would ever match.
std::int64_t TerminalToolStateWriteThrottle::signature(TerminalWorkspace& workspace)
{
    Feed feed;
    const auto selected = workspace.selectedSession();
    feed.optional(selected ? std::optional<Uuid>(selected->id) : std::nullopt, [&](const Uuid& id) { feed.uuid(id); });
    feed.integer(static_cast<std::uint64_t>(workspace.projectLayoutRevision));
    const auto& presets = workspace.sessionTunnelPresets();
    // The count goes first, so the end of the presets cannot be confused with what follows.
    feed.integer(static_cast<std::uint64_t>(presets.size()));
    for (const auto& preset : presets) {
        feed.uuid(preset.id);
        feed.text(preset.name);
        feed.text(preset.targetHost);
        feed.integer(preset.targetPort);
        feed.integer(preset.localPort);
        feed.date(preset.lastUsedAt);
        feed.integer(preset.useCount);
    }
    auto& registry = workspace.sessionRegistry;
    feed.integer(registry.events()->cursor().sequence);
    // Sorted by sequence before feeding, so the registry's own iteration order cannot change the
    // result while the sessions stay the same.
    std::vector<std::shared_ptr<TerminalSession>> registered;
    registered.reserve(registry.sessions().size());
    for (const auto& [id, session] : registry.sessions())
        registered.push_back(session);
    std::stable_sort(registered.begin(), registered.end(),
                     [](const auto& a, const auto& b) { return a->sequence < b->sequence; });
    for (const auto& session : registered) {
        const auto& agent = session->agentStatus();
        feed.optional(agent ? std::optional<Date>(agent->updatedAt) : std::nullopt, [&](Date d) { feed.date(d); });
    }
    for (const auto& tab : workspace.tabs()) {
        feed.uuid(tab->id);
        // Has to run before the lease is read, so that a lease released here is already fed as
        // absent.
        tab->expireAIControlIfNeeded(Date::now());
        const auto& lease = tab->aiLease();
        feed.optional(lease ? std::optional<Date>(lease->expiresAt) : std::nullopt, [&](Date d) { feed.date(d); });
        feed.boolean(tab->aiRequiresTakeover);
        const auto& info = tab->runtimeInfo();
        feed.optional(info ? std::optional<Uuid>(info->generation) : std::nullopt,
                      [&](const Uuid& id) { feed.uuid(id); });
        const auto status = tab->controller().toolStatus();
        feed.optional(status.runtimeConnected, [&](bool b) { feed.boolean(b); });
        feed.optional(status.runtimeErrorCode, [&](const std::string& t) { feed.text(t); });
        feed.optional(status.runtimeErrorStage, [&](const std::string& t) { feed.text(t); });
        // Stands in for the screen and history text, which would be costly to copy and hash on
        // each check.
        feed.integer(status.contentRevision);
        feed.text(tab->displayTitle());
        feed.text(tab->stateLabel());
        // Only the number of blocks; the end and exit code of the newest one are covered by
        // commandBoundaries.
        feed.integer(static_cast<std::uint64_t>(tab->commandBlocks().size()));
        // The tunnel's phase, traffic, connections and failure reach the file as they change.
        feed.optional(tab->sessionTunnelStatus(), [&](const SessionTunnelStatus& tunnel) {
            feed.text(toString(tunnel.phase));
            feed.optional(tunnel.startedAt, [&](Date d) { feed.date(d); });
            feed.integer(tunnel.uploadedBytes);
            feed.integer(tunnel.downloadedBytes);
            feed.integer(static_cast<std::uint64_t>(tunnel.clients.size()));
            feed.optional(tunnel.errorMessage, [&](const std::string& t) { feed.text(t); });
        });
    }
    // The cast keeps the bits and may give a negative number, which is harmless because callers
    // only test for equality.
    return static_cast<std::int64_t>(SipHasher(processKey()).hash(feed.bytes()));
}

std::int64_t TerminalToolStateWriteThrottle::commandBoundaries(const TerminalWorkspace& workspace)
{
    Feed feed;
    for (const auto& tab : workspace.tabs()) {
        feed.uuid(tab->id);
        const auto& blocks = tab->commandBlocks();
        feed.integer(static_cast<std::uint64_t>(blocks.size()));
        // The id and a count of 0 already describe such a tab, and back() on an empty list is
        // undefined.
        if (blocks.empty())
            continue;
        const auto& newest = blocks.back();
        feed.uuid(newest.id);
        feed.optional(newest.endedAt, [&](Date d) { feed.date(d); });
        // Widened explicitly: a 32-bit value would fit both integer overloads equally well and not
        // compile.
        feed.optional(newest.exitCode, [&](std::int32_t code) { feed.integer(static_cast<std::int64_t>(code)); });
    }
    return static_cast<std::int64_t>(SipHasher(processKey()).hash(feed.bytes()));
}

} // namespace corvane
