// A consumer slower than the program: its late acknowledgements hold the subscription, the
// daemon holds the session, and the program waits instead of its output being lost.
#include "app/runtime/tests/RuntimeClientFixture.h"
#include "common/tests/DeterministicStream.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

// The session's output offset in the daemon now, asked on a connection of its own.
std::uint64_t liveOutputOffset(const std::string& root, const Uuid& id)
{
    TerminalRuntimeConnection connection(root);
    const auto reply = connection.send(TerminalRuntimeRequest(TerminalRuntimeAction::list));
    for (const auto& s : reply.sessions.value_or(std::vector<TerminalRuntimeSessionInfo>{}))
        if (s.id == id)
            return s.outputOffset;
    return 0;
}

// What reached the consumer. Shared with the callback, which may outlive the test body.
struct Rendered {
    std::string bytes;              // delivered
    std::uint64_t acknowledged = 0; // of those, rendered and acknowledged
    int batches = 0;
    bool gap = false;
    std::optional<double> since; // when the program was let go
};

} // namespace

using SlowConsumer = RuntimeClientTest;

TEST_F(SlowConsumer, streamRenderedAtTenMegabytesASecondArrivesWholeWhileTheProgramWaits)
{
    const std::string script = base_ + "/stream.py";
    const std::string digestPath = base_ + "/stream.sha256";
    const std::string go = base_ + "/go";
    {
        std::ofstream out(script);
        out << deterministicStreamProgram;
    }

    // Each batch is acknowledged (rendered) only when the bytes so far are due at 10 MB/s,
    // without blocking the main thread.
    constexpr double bytesPerSecond = 10e6;
    auto rendered = std::make_shared<Rendered>();
    auto tab = makeTab();
    tab->handle->onOutput = [this, rendered](const TerminalRuntimeResponse& response, std::int64_t,
                                             TerminalRuntimeSessionHandle::Acknowledge acknowledge) {
        ++rendered->batches;
        rendered->gap = rendered->gap || response.hasGap.value_or(false);
        rendered->bytes += response.data.value_or("");
        const double wait = rendered->since
                                ? *rendered->since + static_cast<double>(rendered->bytes.size()) / bytesPerSecond
                                      - monotonicSeconds()
                                : 0;
        auto render = [rendered, upTo = rendered->bytes.size(), acknowledge = std::move(acknowledge)] {
            rendered->acknowledged = upTo;
            acknowledge();
        };
        if (wait > 0)
            main_.postAfter(wait, std::move(render));
        else
            render();
    };
    // The program starts only once the subscription is in place, so the stream is all there is.
    startNew(*tab, shellLaunch("while [ ! -e " + go + " ]; do sleep 0.02; done; exec /usr/bin/python3 " + script + " "
                               + digestPath));
    ASSERT_TRUE(runUntil([&] { return rendered->batches > 0; }));
    ASSERT_TRUE(rendered->bytes.empty()) << rendered->bytes.substr(0, 200);
    std::ofstream(go).put('\n');
    rendered->since = monotonicSeconds();

    // How far the daemon ever read ahead of what the consumer rendered, sampled a few times a second.
    std::uint64_t widestLead = 0;
    double sampledAt = 0;
    const bool arrived = runUntil(
        [&] {
            if (monotonicSeconds() - sampledAt >= 0.25) {
                sampledAt = monotonicSeconds();
                const std::uint64_t offset = liveOutputOffset(root_, tab->handle->id());
                if (offset > rendered->acknowledged)
                    widestLead = std::max(widestLead, offset - rendered->acknowledged);
            }
            return rendered->bytes.size() >= deterministicStreamBytes || tab->failures > 0;
        },
        120);
    ASSERT_TRUE(arrived) << rendered->bytes.size() << " bytes in " << rendered->batches << " batches";
    EXPECT_EQ(rendered->bytes.size(), deterministicStreamBytes);
    EXPECT_FALSE(rendered->gap);
    EXPECT_EQ(tab->failures, 0);
    EXPECT_EQ(tab->recoveries, 0) << "the subscription was dropped or timed out on the way";
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(digestPath); }));
    EXPECT_EQ(sha256Hex(rendered->bytes), readWholeFile(digestPath));
    // Held back, not buffered: the journal, the daemon's queue and the socket's buffers are a
    // couple of MiB, while a client reading ahead of its consumer would let the program finish
    // tens of MiB ahead of it.
    EXPECT_LT(widestLead, std::uint64_t{8} << 20);
}
