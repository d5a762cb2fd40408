// Input written ahead of its list (the session is listed only after a refusal): whatever
// state the caller based it on, the session ends up with what an input sent after the list
// would have done, and input the daemon finds stale is refused.

#include "app/runtime/tests/RuntimeClientFixture.h"

#include <mutex>

using namespace corvane;
using namespace corvane::testing;
using Source = TerminalRuntimeInputSource;

namespace {

std::string outcomeOf(const TerminalRuntimeResult<TerminalRuntimeResponse>& result)
{
    if (std::holds_alternative<TerminalRuntimeResponse>(result))
        return "ok";
    if (const auto* e = connectionError(std::get<TerminalRuntimeClientError>(result)))
        return e->code();
    return "other";
}

} // namespace

class SessionRequests : public RuntimeClientTest {
protected:
    std::shared_ptr<Tab> tab;

    void open()
    {
        tab = makeTab();
        startNew(*tab, shellLaunch("stty -echo; printf 'ready\\n'; exec cat"));
        ASSERT_TRUE(
            runUntil([&] { return tab->output.find("ready") != std::string::npos && tab->handle->connected(); }));
    }

    // One input job on the session's commands queue, based on `state`; its outcome.
    std::string send(const std::string& bytes, Source source, const TerminalRuntimeSessionInfo& state)
    {
        auto& io = tab->handle->io();
        EXPECT_TRUE(io.reserveInput(bytes.size()));
        std::mutex lock;
        std::optional<std::string> outcome;
        io.postInput({.data = bytes, .source = source}, state,
                     [&](TerminalRuntimeResult<TerminalRuntimeResponse> result) {
                         std::lock_guard guard(lock);
                         outcome = outcomeOf(result);
                     });
        EXPECT_TRUE(runUntil([&] {
            std::lock_guard guard(lock);
            return outcome.has_value();
        }));
        std::lock_guard guard(lock);
        return outcome.value_or("none");
    }

    TerminalRuntimeSessionInfo current() { return *tab->handle->info(); }

    void changeControl(TerminalRuntimeAction action)
    {
        bool done = false;
        tab->handle->changeControl(action, "agent-1", [&](auto) { done = true; });
        ASSERT_TRUE(runUntil([&] { return done; }));
    }
};

TEST_F(SessionRequests, inputBasedOnAnOlderStateCarriesTheListedOneOrIsRefusedAsBefore)
{
    open();
    const TerminalRuntimeSessionInfo first = current();
    EXPECT_EQ(send("one\n", Source::human, first), "ok");
    // The same state again: its sequence number has been used meanwhile.
    EXPECT_EQ(send("two\n", Source::human, first), "ok");
    EXPECT_EQ(send("three\n", Source::human, current()), "ok");
    ASSERT_TRUE(runUntil([&] { return tab->output.find("three\r\n") != std::string::npos; })) << tab->output;
    EXPECT_NE(tab->output.find("one\r\ntwo\r\nthree\r\n"), std::string::npos) << tab->output;

    // A lease taken and given back moves the control epoch: typed input based on the state
    // before is refused unsent; a terminal reply does not need the epoch and goes through.
    const TerminalRuntimeSessionInfo before = current();
    changeControl(TerminalRuntimeAction::acquireControl);
    changeControl(TerminalRuntimeAction::releaseControl);
    ASSERT_NE(current().controlEpoch, before.controlEpoch);
    struct Case {
        std::string bytes;
        Source source;
        std::string outcome;
    };
    for (const Case& c : {Case{"stale\n", Source::human, "control_changed"},
                          Case{"\x1b[1;1R", Source::protocolReply, "ok"}, Case{"fresh\n", Source::human, "ok"}}) {
        SCOPED_TRACE(c.bytes);
        const auto& state = c.bytes == "fresh\n" ? current() : before;
        EXPECT_EQ(send(c.bytes, c.source, state), c.outcome);
    }
    ASSERT_TRUE(runUntil([&] { return tab->output.find("fresh\r\n") != std::string::npos; })) << tab->output;
    EXPECT_EQ(tab->output.find("stale"), std::string::npos);
    EXPECT_NE(tab->output.find("\x1b[1;1R"), std::string::npos);
    EXPECT_EQ(tab->handle->io().pendingInputBytes(), 0);
    EXPECT_EQ(tab->failures, 0);
}
