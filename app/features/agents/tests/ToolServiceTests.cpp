// The agent and attention actions of the tool bridge against a window's registry and tabs.

#include "app/features/agents/TerminalAgentToolService.h"
#include "app/features/agents/TerminalAttentionToolService.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

class ToolServiceTest : public WorkspaceTest {
protected:
    void SetUp() override
    {
        workspace = makeWorkspace();
        tab = workspace->openNewTab();
    }

    TerminalToolResponse agent(TerminalToolRequest request, bool authorized = true)
    {
        request.id = Uuid::random().toString();
        request.tab = request.tab.value_or(tab->id.toString());
        return TerminalAgentToolService::handle(request, workspace->sessionRegistry, 7, [&, authorized] {
            ++authorizations;
            return authorized;
        });
    }

    TerminalToolResponse attention(TerminalToolRequest request, bool authorized = true)
    {
        request.id = Uuid::random().toString();
        return TerminalAttentionToolService::handle(request, workspace->sessionRegistry, 7, [&, authorized] {
            ++authorizations;
            return authorized;
        });
    }

    static TerminalToolRequest action(std::string name)
    {
        TerminalToolRequest request;
        request.action = std::move(name);
        return request;
    }

    static TerminalAgentReport reportOf(const TerminalAgentGrant& grant, std::uint64_t sequence,
                                        TerminalAgentActivity activity)
    {
        TerminalAgentReport report;
        report.instanceID = grant.instanceID;
        report.runID = grant.runID;
        report.token = grant.token;
        report.sequence = sequence;
        report.activity = activity;
        return report;
    }

    TerminalToolRequest reporting(const TerminalAgentReport& report)
    {
        auto request = action("report_agent_state");
        request.agentReport = report;
        return request;
    }

    TerminalToolRequest binding(std::optional<TerminalAgentKind> kind = TerminalAgentKind::claude)
    {
        auto request = action("bind_agent");
        request.agentKind = kind;
        return request;
    }

    std::shared_ptr<TerminalWorkspace> workspace;
    std::shared_ptr<TerminalSession> tab;
    int authorizations = 0;
};

TEST_F(ToolServiceTest, anAgentBindsReportsUnderItsGrantAndEndsItsBinding)
{
    auto empty = agent(action("get_agent_state"));
    EXPECT_TRUE(empty.ok);
    EXPECT_FALSE(empty.agent) << "no agent, no member";
    EXPECT_EQ(empty.snapshotSequence, 7);
    EXPECT_EQ(empty.action, "get_agent_state");

    const auto bound = agent(binding());
    ASSERT_TRUE(bound.ok) << bound.error.value_or("");
    EXPECT_EQ(authorizations, 1);
    ASSERT_TRUE(bound.agentGrant);
    ASSERT_TRUE(bound.agent);
    EXPECT_EQ(bound.agent->reason, TerminalAgentReason::bound);
    const auto grant = *bound.agentGrant;

    auto blocked = reportOf(grant, 1, TerminalAgentActivity::blocked);
    EXPECT_EQ(agent(reporting(blocked)).error, "invalidState") << "blocked needs a reason";
    blocked.blockReason = TerminalAgentBlockReason::question;
    const auto accepted = agent(reporting(blocked));
    ASSERT_TRUE(accepted.ok) << accepted.error.value_or("");
    EXPECT_EQ(accepted.agent->activity, TerminalAgentActivity::blocked);
    EXPECT_EQ(agent(reporting(blocked)).error, "staleSequence");
    auto working = reportOf(grant, 2, TerminalAgentActivity::working);
    working.result = TerminalAgentResult::completed;
    EXPECT_EQ(agent(reporting(working)).error, "invalidState");
    EXPECT_EQ(agent(action("report_agent_state")).error, "invalidState") << "no report";

    // A second binding takes the place of the first, whose token no longer reports.
    const auto rebound = agent(binding(TerminalAgentKind::codex));
    ASSERT_TRUE(rebound.ok);
    EXPECT_EQ(agent(reporting(reportOf(grant, 9, TerminalAgentActivity::working))).error, "invalidCapability");
    const auto second = *rebound.agentGrant;
    EXPECT_TRUE(agent(reporting(reportOf(second, 1, TerminalAgentActivity::exited))).ok);
    EXPECT_EQ(agent(reporting(reportOf(second, 2, TerminalAgentActivity::working))).error, "invalidCapability");

    // Without a pairing or a kind the agent binds nothing, and is audited once per binding.
    EXPECT_EQ(agent(binding(), false).error, "invalidCapability");
    EXPECT_EQ(agent(binding(std::nullopt)).error, "invalidCapability");
    EXPECT_EQ(authorizations, 4);
}

TEST_F(ToolServiceTest, aBindingLivesOnThroughExpiryUntilTheNextReport)
{
    const auto grant = *agent(binding()).agentGrant;
    // A report two minutes and a second ago: the next read finds it aged.
    tab->reportAgent(reportOf(grant, 1, TerminalAgentActivity::working), Date::now().addingSeconds(-121));
    const auto aged = agent(action("get_agent_state"));
    ASSERT_TRUE(aged.agent);
    EXPECT_EQ(aged.agent->activity, TerminalAgentActivity::unknown);
    EXPECT_EQ(aged.agent->reason, TerminalAgentReason::expired);
    const auto later = agent(reporting(reportOf(grant, 2, TerminalAgentActivity::idle)));
    ASSERT_TRUE(later.ok) << later.error.value_or("");
    EXPECT_EQ(later.agent->activity, TerminalAgentActivity::idle);
}

TEST_F(ToolServiceTest, tabsTheServiceCannotServeAreUnavailableAndTheNativeBindingNeverPasses)
{
    auto unknown = binding();
    unknown.tab = Uuid::random().toString();
    EXPECT_EQ(agent(unknown).error, "unavailable");
    auto notUUID = binding();
    notUUID.tab = "1";
    EXPECT_EQ(agent(notUUID).error, "unavailable");

    auto native = action("bind_native_agent");
    native.agentKind = TerminalAgentKind::fenmoor;
    native.nativeAgentToken = "anything";
    EXPECT_EQ(agent(native).error, "invalidCapability");
    EXPECT_EQ(authorizations, 0);

    workspace->sessionRegistry.setAgentMonitoringEnabled(false);
    EXPECT_EQ(agent(binding()).error, "unavailable");
    EXPECT_EQ(agent(native).error, "invalidCapability");
    EXPECT_EQ(agent(reporting(TerminalAgentReport{})).error, "unavailable");
    workspace->sessionRegistry.setAgentMonitoringEnabled(true);

    tab->state.set(TerminalSession::State::exited(0));
    EXPECT_EQ(agent(binding()).error, "unavailable") << "only a running tab binds";

    // A tab in the daemon: the daemon's route answers for it, not this service.
    auto daemonTab = workspace->openNewTab();
    daemonTab->runtimeRequiresExisting = true;
    auto request = action("get_agent_state");
    request.tab = daemonTab->id.toString();
    EXPECT_EQ(agent(request).error, "unavailable");
}

TEST_F(ToolServiceTest, theEventLogIsReadAfterACursorWithinItsBounds)
{
    const auto now = agent(action("read_session_events"));
    ASSERT_TRUE(now.eventBatch);
    EXPECT_TRUE(now.eventBatch->events.empty()) << "without a cursor: the present";
    EXPECT_EQ(now.eventBatch->nextCursor, workspace->sessionRegistry.events()->cursor());

    (void)workspace->openNewTab(); // two events now
    auto fromStart = action("read_session_events");
    fromStart.eventCursor = TerminalEventCursor{workspace->sessionRegistry.events()->appEpoch(), 0};
    fromStart.eventLimit = 0;
    const auto one = agent(fromStart);
    ASSERT_TRUE(one.ok) << one.error.value_or("");
    EXPECT_EQ(one.eventBatch->events.size(), 1u);
    EXPECT_TRUE(one.eventBatch->hasMore);
    fromStart.eventLimit = 5000;
    EXPECT_LE(agent(fromStart).eventBatch->events.size(), 1024u);

    auto other = fromStart;
    other.eventCursor = TerminalEventCursor{Uuid::random(), 0};
    EXPECT_EQ(agent(other).error, "app_restarted");
    other.eventCursor = TerminalEventCursor{workspace->sessionRegistry.events()->appEpoch(), 1'000'000};
    EXPECT_EQ(agent(other).error, "future_cursor");
}

TEST_F(ToolServiceTest, openItemsAreListedAndOneVersionIsAcknowledged)
{
    auto& store = *workspace->sessionRegistry.attention();
    auto listing = attention(action("list_attention"));
    ASSERT_TRUE(listing.ok);
    ASSERT_TRUE(listing.attentionItems) << "present when empty";
    EXPECT_TRUE(listing.attentionItems->empty());

    using Kind = TerminalAttentionTerminalContext::Kind;
    const auto bell = *store.recordTerminal({Kind::bell, Uuid::random(), std::nullopt, std::nullopt, false}, tab->id);
    const auto otherTab = workspace->openNewTab();
    (void)store.recordTerminal({Kind::bell, Uuid::random(), std::nullopt, std::nullopt, false}, otherTab->id);
    auto mine = action("list_attention");
    mine.tab = tab->id.toString(); // upper case, as UUIDs are written
    EXPECT_EQ(attention(mine).attentionItems->size(), 1u);
    std::string lower = tab->id.toString();
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    mine.tab = lower;
    EXPECT_EQ(attention(mine).attentionItems->size(), 1u);
    mine.tab = "1";
    const auto none = attention(mine);
    EXPECT_TRUE(none.ok);
    EXPECT_TRUE(none.attentionItems->empty()) << "a tab text that is not an id matches nothing";
    EXPECT_EQ(authorizations, 0) << "listing asks for nothing";

    auto acknowledge = action("acknowledge_attention");
    acknowledge.attentionID = bell.id;
    EXPECT_EQ(attention(acknowledge).error, "notFound") << "no version";
    acknowledge.attentionVersion = bell.version;
    EXPECT_EQ(attention(acknowledge, false).error, "notFound") << "not paired";
    EXPECT_EQ(authorizations, 2);
    EXPECT_FALSE(attention(acknowledge, false).attentionItems);
    const auto done = attention(acknowledge);
    ASSERT_TRUE(done.ok);
    EXPECT_EQ(done.attentionItems->size(), 1u) << "the read bell is resolved: only the other tab's is left";
    EXPECT_EQ(attention(acknowledge).error, "notFound") << "no longer open";
}

TEST_F(ToolServiceTest, aReadQuestionStaysOpenAndADaemonsTabWithoutConnectionIsUnavailable)
{
    auto& store = *workspace->sessionRegistry.attention();
    TerminalAttentionItem question;
    question.id = Uuid::random();
    question.tabID = tab->id;
    question.instanceID = Uuid::random();
    question.kind = TerminalAttentionKind::question;
    question.version = 1;
    store.setItems({question});
    auto acknowledge = action("acknowledge_attention");
    acknowledge.attentionID = question.id;
    acknowledge.attentionVersion = 1;
    const auto read = attention(acknowledge);
    ASSERT_TRUE(read.ok);
    ASSERT_EQ(read.attentionItems->size(), 1u);
    EXPECT_TRUE(read.attentionItems->front().readAt);
    EXPECT_EQ(read.attentionItems->front().version, 2);
    EXPECT_EQ(attention(acknowledge).error, "staleVersion");
    acknowledge.attentionVersion = 2;
    EXPECT_TRUE(attention(acknowledge).ok) << "already read at this version";

    // The daemon owns the tab's items and no connection takes the mark.
    const auto daemonTab = workspace->openNewTab();
    store.markRuntimeAuthorityExternal(daemonTab->id);
    TerminalAttentionItem bell;
    bell.id = Uuid::random();
    bell.tabID = daemonTab->id;
    bell.kind = TerminalAttentionKind::bell;
    bell.version = 1;
    bell.terminal = TerminalAttentionTerminalContext(TerminalAttentionTerminalContext::Kind::bell, Uuid::random(),
                                                     std::nullopt, std::nullopt, false);
    store.adoptAgentItems({bell}, daemonTab->id, std::nullopt);
    acknowledge.attentionID = bell.id;
    acknowledge.attentionVersion = 1;
    EXPECT_EQ(attention(acknowledge).error, "unavailable");
    store.externalAcknowledgement[daemonTab->id] = [](const Uuid&, std::int64_t) { return false; };
    EXPECT_EQ(attention(acknowledge).error, "unavailable");
}

} // namespace
