#include "app/runtime/tests/RuntimeClientFixture.h"

#include <filesystem>
#include <fstream>

using namespace corvane;
using namespace corvane::testing;
using Kind = TerminalRuntimeConnectionError::Kind;

namespace {

std::vector<TerminalRuntimeSessionInfo> listSessions(const std::string& root, Uuid* epoch = nullptr)
{
    TerminalRuntimeConnection connection(root);
    const auto reply = connection.send(TerminalRuntimeRequest(TerminalRuntimeAction::list));
    if (epoch)
        *epoch = reply.serviceEpoch;
    return reply.sessions.value_or(std::vector<TerminalRuntimeSessionInfo>{});
}

std::string numberedLines(int from, int to)
{
    std::string text;
    char line[32];
    for (int i = from; i <= to; ++i) {
        std::snprintf(line, sizeof line, "line%05d\r\n", i);
        text += line;
    }
    return text;
}

} // namespace

using SessionHandle = RuntimeClientTest;

TEST_F(SessionHandle, newTabCreatesItsSessionOnceAndCarriesInputBothWays)
{
    auto tab = makeTab();
    startNew(*tab, shellLaunch("printf 'ready\\n'; exec cat"));
    ASSERT_TRUE(runUntil([&] { return tab->output.find("ready") != std::string::npos && tab->handle->connected(); }))
        << tab->output;
    Uuid epoch;
    const auto sessions = listSessions(root_, &epoch);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].id, tab->handle->id());
    EXPECT_EQ(tab->creationRequests, 1);
    EXPECT_EQ(tab->lastCreationEpoch, epoch);
    EXPECT_TRUE(tab->handle->createdNewPTY());
    EXPECT_FALSE(tab->handle->features().empty());
    ASSERT_TRUE(tab->handle->renderedCursor());
    EXPECT_EQ(tab->handle->renderedCursor()->generation, sessions[0].generation);

    std::optional<TerminalRuntimeResult<TerminalRuntimeResponse>> sent;
    ASSERT_TRUE(
        tab->handle->sendDirect("hello\n", TerminalRuntimeInputSource::human, std::nullopt,
                                [&](TerminalRuntimeResult<TerminalRuntimeResponse> r) { sent = std::move(r); }));
    ASSERT_TRUE(runUntil([&] { return sent.has_value(); }));
    EXPECT_TRUE(std::holds_alternative<TerminalRuntimeResponse>(*sent));
    ASSERT_TRUE(runUntil([&] { return tab->output.find("hello\r\nhello") != std::string::npos; })) << tab->output;
    EXPECT_EQ(tab->handle->io().pendingInputBytes(), 0);

    // Refusals cost nothing: empty, too large, or over the outstanding budget.
    EXPECT_FALSE(tab->handle->sendDirect("", TerminalRuntimeInputSource::human, std::nullopt));
    EXPECT_FALSE(tab->handle->sendDirect(std::string(65537, 'x'), TerminalRuntimeInputSource::human, std::nullopt));

    // close ends the daemon session; a later detach sends nothing more.
    tab->handle->close();
    tab->handle->detach();
    EXPECT_TRUE(waitFor([&] { return listSessions(root_).empty(); }));
    EXPECT_EQ(tab->failures, 0);
}

TEST_F(SessionHandle, bytesWaitedForReachTheSessionWholeAndInOrderBeforeADetach)
{
    auto tab = makeTab();
    const std::string file = base_ + "/received";
    const std::string first = "first-";
    std::string rest;
    for (std::size_t i = 0; i < 300000; ++i)
        rest += static_cast<char>('a' + (i * 7919 % 26));
    const auto size = std::to_string(first.size() + rest.size());
    startNew(*tab, shellLaunch("stty raw -echo; printf 'ready\\n'; head -c " + size + " > '" + file
                               + "'; printf 'got\\n'; exec cat"));
    ASSERT_TRUE(runUntil([&] { return tab->output.find("ready") != std::string::npos && tab->handle->connected(); }))
        << tab->output;

    // Posted input first; the waited bytes, more than the input budget holds at once, behind it.
    ASSERT_TRUE(tab->handle->sendDirect(first, TerminalRuntimeInputSource::human, std::nullopt));
    EXPECT_TRUE(tab->handle->sendDirectAndWait(rest, TerminalRuntimeInputSource::human, 30));
    tab->handle->detach();
    // With no one attached any more, the session still reads every byte.
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(file) && std::filesystem::file_size(file) >= 300006; }))
        << (std::filesystem::exists(file) ? std::filesystem::file_size(file) : 0);
    std::ifstream in(file, std::ios::binary);
    const std::string received{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(received == first + rest) << received.size();
    // A detached handle delivers nothing and says so.
    EXPECT_FALSE(tab->handle->sendDirectAndWait("late", TerminalRuntimeInputSource::human, 1));
}

TEST_F(SessionHandle, outputSurvivesReaderRestartsAndALaterRunWithoutLossOrDoubling)
{
    const Uuid id = Uuid::random();
    auto first = makeTab(id);
    startNew(*first, shellLaunch("seq -f 'line%05g' 1 20000; exec cat"));
    // Restart the subscription three times while output flows; it resumes after the last
    // acknowledged batch each time.
    for (const std::size_t mark : {20000u, 80000u, 150000u}) {
        ASSERT_TRUE(runUntil([&] { return first->output.size() >= mark; })) << first->output.size();
        first->handle->reconnect();
    }
    const std::string expected = numberedLines(1, 20000);
    ASSERT_TRUE(runUntil([&] { return first->output.size() >= expected.size(); })) << first->output.size();
    main_.runFor(0.3);
    EXPECT_EQ(first->output, expected);
    EXPECT_EQ(first->fresh, expected) << "a new tab has no history";
    EXPECT_EQ(first->failures, 0);
    const auto rendered = first->handle->renderedCursor();
    ASSERT_TRUE(rendered);
    const auto generation = first->handle->info()->generation;
    first->handle->detach();

    // A later run attaches with what the tab had rendered: the history comes again, marked
    // as such, and only what follows is new.
    auto second = makeTab(id);
    second->handle->start(shellLaunch("unused"), generation, true, rendered, std::nullopt, false, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return second->output.size() >= expected.size() && second->handle->connected(); }));
    EXPECT_FALSE(second->handle->createdNewPTY());
    EXPECT_EQ(second->creationRequests, 0);
    EXPECT_EQ(second->output, expected);
    EXPECT_EQ(second->fresh, "");
    ASSERT_TRUE(second->handle->sendDirect("more\n", TerminalRuntimeInputSource::human, std::nullopt));
    ASSERT_TRUE(runUntil([&] { return second->fresh == "more\r\nmore\r\n"; })) << second->fresh;
    EXPECT_EQ(first->output + second->fresh, second->output);
}

TEST_F(SessionHandle, startupChoosesAttachCreateOrSessionMissing)
{
    // Required to exist but unknown: sessionMissing at once, without retries.
    auto missing = makeTab();
    missing->handle->start(shellLaunch("exec cat"), Uuid::random(), true, std::nullopt, std::nullopt, false,
                           std::nullopt);
    ASSERT_TRUE(runUntil([&] { return missing->failures > 0; }));
    EXPECT_TRUE(isConnectionError(*missing->lastFailure, Kind::sessionMissing));
    EXPECT_EQ(missing->handle->lastErrorStage(), "startup");
    EXPECT_EQ(missing->recoveries, 0);
    EXPECT_EQ(missing->creationRequests, 0);

    // The same tab restored as a local shell is created anew, with no history boundary.
    auto restored = makeTab();
    restored->handle->start(shellLaunch("printf 'again\\n'; exec cat"), Uuid::random(), true, std::nullopt,
                            std::nullopt, true, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return restored->output.find("again") != std::string::npos; }));
    EXPECT_TRUE(restored->handle->createdNewPTY());
    EXPECT_EQ(restored->creationRequests, 1);

    // A refused creation asks the owner twice (the second time with no epoch) and fails.
    auto refused = makeTab(restored->handle->id()); // the daemon already has this id
    startNew(*refused, shellLaunch("exec cat"));
    ASSERT_TRUE(runUntil([&] { return refused->failures > 0 || refused->handle->connected(); }));
    EXPECT_TRUE(refused->handle->connected()) << "a listed id is attached, never created twice";
    EXPECT_EQ(refused->creationRequests, 0);

    auto badLaunch = makeTab();
    TerminalRuntimeLaunch relative("relative/program", "/tmp");
    startNew(*badLaunch, relative);
    ASSERT_TRUE(runUntil([&] { return badLaunch->failures > 0; }));
    const auto* error = connectionError(*badLaunch->lastFailure);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::rejected);
    EXPECT_EQ(badLaunch->creationRequests, 2);
    EXPECT_EQ(badLaunch->lastCreationEpoch, std::nullopt);

    // An owner that cannot record the creation stops it before anything is sent.
    auto unrecorded = makeTab();
    unrecorded->handle->onCreationRequested = [](std::optional<Uuid>) -> std::optional<TerminalRuntimeClientError> {
        return std::make_error_code(std::errc::read_only_file_system);
    };
    startNew(*unrecorded, shellLaunch("exec cat"));
    ASSERT_TRUE(runUntil([&] { return unrecorded->failures > 0; }));
    for (const auto& s : listSessions(root_))
        EXPECT_NE(s.id, unrecorded->handle->id());
}

TEST_F(SessionHandle, killedDaemonIsReportedByThePolicyAndItsSessionsAreGoneAfterARestart)
{
    auto tab = makeTab();
    startNew(*tab, shellLaunch("printf 'up\\n'; exec cat"));
    ASSERT_TRUE(runUntil([&] { return tab->output.find("up") != std::string::npos; }));
    const Uuid generation = tab->handle->info()->generation;
    const pid_t pid = daemonPid(root_);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);

    // The subscription notices, announces its retries and gives up after the policy's three.
    ASSERT_TRUE(runUntil([&] { return tab->failures > 0; }, 60));
    EXPECT_EQ(tab->recoveries, 3);
    EXPECT_FALSE(tab->handle->connected());
    EXPECT_EQ(tab->handle->lastErrorStage(), "subscription");
    EXPECT_TRUE(isConnectionError(*tab->lastFailure, Kind::unavailable));

    // A new daemon knows nothing of the session: a request is refused as a changed service,
    // the reconnect reports the daemon's answer, and a restart of the tab finds it missing.
    TerminalRuntimeService::connectOrLaunch(root_, daemonExecutable());
    tab->handle->resize(100, 30);
    ASSERT_TRUE(runUntil([&] { return tab->failures > 1; }));
    EXPECT_TRUE(isConnectionError(*tab->lastFailure, Kind::serviceChanged));
    EXPECT_EQ(tab->handle->lastErrorStage(), "resize");

    tab->handle->reconnect();
    ASSERT_TRUE(runUntil([&] { return tab->failures > 2; }));
    const auto* refused = connectionError(*tab->lastFailure);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), Kind::rejected);
    EXPECT_EQ(tab->handle->lastErrorStage(), "subscription");

    auto again = makeTab(tab->handle->id());
    again->handle->start(shellLaunch("exec cat"), generation, true, tab->handle->renderedCursor(), std::nullopt, false,
                         std::nullopt);
    ASSERT_TRUE(runUntil([&] { return again->failures > 0; }));
    EXPECT_TRUE(isConnectionError(*again->lastFailure, Kind::sessionMissing));
    EXPECT_EQ(again->handle->lastError()->localizationKey(), "runtime.issue.sessionEnded");
}
