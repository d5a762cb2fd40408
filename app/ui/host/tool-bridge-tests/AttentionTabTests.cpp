// Attention, notifications, agents and AI control end to end: real bash tabs in the real
// daemon, the tool bridge's files, the desktop's notification service on the private session
// bus this program runs in (with a notification server of the test's own), and the views.

#include "app/features/agents/TerminalNotificationCoordinator.h"
#include "app/platform/notifications/FreedesktopNotificationCenter.h"
#include "app/platform/notifications/tests/NotificationServer.h"
#include "app/ui/agents/TerminalAIControlMask.h"
#include "app/ui/agents/TerminalAgentBadge.h"
#include "app/ui/agents/TerminalAttentionEntry.h"
#include "app/ui/host/tool-bridge-tests/ToolBridgeTabFixture.h"
#include "app/ui/tablist/TabRowView.h"

#include <QPushButton>

#include <regex>

#include <sys/stat.h>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

class AttentionTab : public ToolBridgeTab {
protected:
    AttentionTab() { preferences_->toolBridgeWritesEnabled.set(true); }

    static void type(TerminalSession& tab, const std::string& line) { hostController(tab)->sendInput(line + "\r"); }

    // A stand-in for an AI coding agent, named as one in the home's bin: a bash script of `lines`.
    [[nodiscard]] fs::path writeAgent(const std::string& lines) const
    {
        const auto bin = home_.root() / "bin";
        fs::create_directories(bin);
        const auto agent = bin / "claude";
        std::ofstream(agent) << "#!/bin/bash\n" << lines;
        fs::permissions(agent, fs::perms::owner_all);
        return agent;
    }

    const std::shared_ptr<TerminalAttentionStore>& store() { return workspace_->sessionRegistry.attention(); }

    std::optional<TerminalAttentionItem> openItem(const TerminalSession& tab, TerminalAttentionKind kind)
    {
        for (const auto& item : store()->activeItems())
            if (item.tabID == tab.id && item.kind == kind)
                return item;
        return std::nullopt;
    }
};

} // namespace

TEST_F(AttentionTab, theInboxGathersALongCommandABellAndAnAgentsQuestionFromTheDaemon)
{
    preferences_->longCommandNotificationThresholdSeconds.set(1);
    auto front = openBashTab();
    // zsh tells where each command starts, so the daemon keeps its record and its reminder.
    auto back = openShownShellTab(*workspace_, home_.root().string(), window_, ProfileShellKind::zsh);
    workspace_->select(front);
    TerminalAttentionEntry entry(store(), workspace_, false);

    // In the tab in the background: a command that runs long enough, then a bell.
    type(*back, "sleep 1.5; echo slept");
    ASSERT_TRUE(spinUntil([&] { return openItem(*back, TerminalAttentionKind::commandCompleted).has_value(); }))
        << screen(*back);
    type(*back, "printf '\\a'");
    ASSERT_TRUE(spinUntil([&] { return openItem(*back, TerminalAttentionKind::bell).has_value(); })) << screen(*back);

    // An agent in the front tab binds through the bridge and asks a question.
    auto bound = ask({{"action", "bind_agent"}, {"tab", front->id.toString()}, {"agentKind", "claude"}});
    ASSERT_EQ(bound["ok"], true) << bound.dump();
    auto report = bound["agentGrant"];
    report["sequence"] = 1;
    report["activity"] = "blocked";
    report["blockReason"] = "question";
    auto asked = ask({{"action", "report_agent_state"}, {"tab", front->id.toString()}, {"agentReport", report}});
    ASSERT_EQ(asked["ok"], true) << asked.dump();
    ASSERT_TRUE(spinUntil([&] { return openItem(*front, TerminalAttentionKind::question).has_value(); }));

    // The inbox counts the three; the question comes first.
    ASSERT_TRUE(spinUntil([&] {
        return entry.accessibleName() == QString::fromStdString(L10n::format("attention.entry", {std::int64_t{3}}));
    })) << entry.accessibleName().toStdString();
    EXPECT_EQ(store()->activeItems().front().kind, TerminalAttentionKind::question);
    auto listed = ask({{"action", "list_attention"}, {"tab", back->id.toString()}});
    ASSERT_EQ(listed["ok"], true) << listed.dump();
    EXPECT_EQ(listed["attentionItems"].size(), 2u);

    // Opening the bell from the list brings its tab forward; the daemon takes the read mark and
    // the bell leaves the inbox.
    const auto rung = *openItem(*back, TerminalAttentionKind::bell);
    entry.setPresented(true);
    auto* row = entry.popover()->row(rung.id);
    ASSERT_TRUE(row);
    entry.popover()->open(rung);
    EXPECT_EQ(workspace_->selectedID(), back->id);
    ASSERT_TRUE(spinUntil([&] { return !openItem(*back, TerminalAttentionKind::bell); }));
    EXPECT_TRUE(openItem(*back, TerminalAttentionKind::commandCompleted)) << "only that item was read";

    // A tool acknowledges the finished command at the version it saw.
    const auto finished = *openItem(*back, TerminalAttentionKind::commandCompleted);
    auto stale = ask({{"action", "acknowledge_attention"},
                      {"attentionID", finished.id.toString()},
                      {"attentionVersion", finished.version + 1}});
    EXPECT_EQ(stale["error"], "staleVersion");
    auto acknowledged = ask({{"action", "acknowledge_attention"},
                             {"attentionID", finished.id.toString()},
                             {"attentionVersion", finished.version}});
    ASSERT_EQ(acknowledged["ok"], true) << acknowledged.dump();
    ASSERT_TRUE(spinUntil([&] { return !openItem(*back, TerminalAttentionKind::commandCompleted); }));
    ASSERT_TRUE(spinUntil([&] {
        return entry.accessibleName() == QString::fromStdString(L10n::format("attention.entry", {std::int64_t{1}}));
    }));
}

TEST_F(AttentionTab, aFailureInTheBackgroundNotifiesOnTheBusAndItsClickLeadsToTheTab)
{
    NotificationServer server;
    ASSERT_TRUE(server.start());
    auto center = std::make_shared<FreedesktopNotificationCenter>("Corvane", "Show Tab");
    auto coordinator = TerminalNotificationCoordinator::make({.main = qtMain_, .center = center});
    preferences_->failureNotificationMinimumDurationSeconds.set(0);
    preferences_->includeCommandInNotifications.set(true);
    auto front = openBashTab();
    auto back = openShownShellTab(*workspace_, home_.root().string(), window_, ProfileShellKind::zsh);
    workspace_->select(front);
    coordinator->configure(workspace_, preferences_);
    ASSERT_TRUE(spinUntil([&] { return coordinator->canPostNotifications(); }));

    type(*back, "sh -c 'exit 3'");
    ASSERT_TRUE(spinUntil([&] { return !server.calls.empty(); })) << screen(*back);
    const auto failed = openItem(*back, TerminalAttentionKind::commandFailed);
    ASSERT_TRUE(failed);
    const auto& call = server.calls.front();
    // It says which tab ran what, and for how long.
    EXPECT_EQ(call.summary.toStdString(), L10n::string("notification.command_failed.title"));
    const auto body = call.body.toStdString();
    EXPECT_TRUE(body.starts_with(back->displayTitle() + ": ")) << body;
    EXPECT_NE(body.find("sh -c 'exit 3'"), std::string::npos) << body;
    const std::regex duration(R"(after [0-9]+(\.[0-9])?s)");
    EXPECT_TRUE(std::regex_search(body, duration)) << body;

    // The user clicks it: the tab comes forward and its item is read.
    server.invoke(call.answeredID);
    ASSERT_TRUE(spinUntil([&] { return workspace_->selectedID() == back->id; }));
    ASSERT_TRUE(spinUntil([&] { return !openItem(*back, TerminalAttentionKind::commandFailed); }));
    EXPECT_EQ(server.calls.size(), 1u);
}

TEST_F(AttentionTab, anAgentProgramInTheForegroundWearsItsBadgeWithTheActivityItsScreenShows)
{
    // Like the agent it stands for, it asks at the bottom of the screen.
    const auto agent = writeAgent("for i in $(seq 40); do echo; done\n"
                                  "printf 'Do you want to proceed?\\n\\u276f 1. Yes\\n  2. No\\n'\n"
                                  "sleep 60\n");
    auto tab = openBashTab();
    type(*tab, agent.string());
    ASSERT_TRUE(spinUntil([&] {
        const auto& status = tab->agentStatus();
        return status && status->activity == TerminalAgentActivity::blocked;
    })) << screen(*tab)
        << (tab->agentStatus() ? tab->agentStatus()->toJson().dump() : std::string("no agent"));
    EXPECT_EQ(tab->agentStatus()->kind, TerminalAgentKind::claude);
    EXPECT_EQ(tab->agentStatus()->blockReason, TerminalAgentBlockReason::approval);

    TabRowView row(tab, false, true, std::nullopt, preferences_->skin(), {}, false);
    TerminalAgentBadge* badge = nullptr;
    for (auto* child : row.findChildren<QWidget*>())
        if (auto* found = dynamic_cast<TerminalAgentBadge*>(child))
            badge = found;
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->objectName().toStdString(), "agent-state-" + tab->agentStatus()->instanceID.toString());
    EXPECT_EQ(badge->status().activity, TerminalAgentActivity::blocked);
    row.resize(300, row.sizeHint().height());
    const auto shot = fs::temp_directory_path() / "corvane-agent-badge-row.png";
    row.grab().scaled(row.width() * 3, row.height() * 3).save(QString::fromStdString(shot.string()));
    std::cout << "badge picture: " << shot << "\n";

    // Once the program is gone the badge goes with its agent's state.
    hostController(*tab)->sendInput(std::string(1, '\x03'));
    ASSERT_TRUE(spinUntil([&] {
        const auto& status = tab->agentStatus();
        return !status || status->activity != TerminalAgentActivity::blocked;
    }));
}

// The daemon keeps the tab's shell and its terminal items, the application watches its agent:
// an approval menu on the screen of a tab in the background is an inbox item and a notice.
TEST_F(AttentionTab, anAgentSeenWaitingInABackgroundTabIsAnItemAndANotification)
{
    NotificationServer server;
    ASSERT_TRUE(server.start());
    auto center = std::make_shared<FreedesktopNotificationCenter>("Corvane", "Show Tab");
    auto coordinator = TerminalNotificationCoordinator::make({.main = qtMain_, .center = center});
    const auto agent = writeAgent("printf 'Do you want to proceed?\\n\\u276f 1. Yes\\n  2. No\\n'\n"
                                  "sleep 60\n");
    auto back = openBashTab();
    auto front = openBashTab();
    workspace_->select(front);
    coordinator->configure(workspace_, preferences_);
    ASSERT_TRUE(spinUntil([&] { return coordinator->canPostNotifications(); }));
    TerminalAttentionEntry entry(store(), workspace_, false);

    type(*back, agent.string());
    ASSERT_TRUE(spinUntil([&] { return openItem(*back, TerminalAttentionKind::approval).has_value(); }))
        << screen(*back);
    const auto waiting = *openItem(*back, TerminalAttentionKind::approval);
    EXPECT_EQ(waiting.source, TerminalAgentSource::foregroundProcess);
    EXPECT_TRUE(back->hasUnreadAttention());
    EXPECT_EQ(entry.accessibleName(), QString::fromStdString(L10n::format("attention.entry", {std::int64_t{1}})));
    auto listed = ask({{"action", "list_attention"}, {"tab", back->id.toString()}});
    ASSERT_EQ(listed["ok"], true) << listed.dump();
    ASSERT_EQ(listed["attentionItems"].size(), 1u) << listed.dump();
    EXPECT_EQ(listed["attentionItems"][0]["kind"], "approval");
    ASSERT_TRUE(spinUntil([&] { return !server.calls.empty(); }));
    EXPECT_EQ(server.calls.front().body.toStdString(), L10n::string("attention.kind.approval"));
    // The tab's agent state names the agent that waits.
    auto state = ask({{"action", "get_agent_state"}, {"tab", back->id.toString()}});
    ASSERT_EQ(state["ok"], true) << state.dump();
    ASSERT_TRUE(state.contains("agent")) << state.dump();
    EXPECT_EQ(state["agent"]["kind"], "claude") << state.dump();
    EXPECT_EQ(state["agent"]["activity"], "blocked") << state.dump();
    ASSERT_TRUE(openItem(*back, TerminalAttentionKind::approval)) << "reading the state keeps the item";

    // Looked at, the wait stays until the agent moves on; its program's end closes it.
    workspace_->select(back);
    ASSERT_TRUE(spinUntil([&] {
        const auto item = openItem(*back, TerminalAttentionKind::approval);
        return item && item->readAt;
    }));
    hostController(*back)->sendInput(std::string(1, '\x03'));
    ASSERT_TRUE(spinUntil([&] { return !openItem(*back, TerminalAttentionKind::approval); }));
}

// An approval answered: the agent works on and its program ends by itself; its run is over and
// so is the item.
TEST_F(AttentionTab, anAnsweredApprovalIsResolvedOnceItsProgramEnds)
{
    const auto agent = writeAgent("printf 'Do you want to proceed?\\n\\u276f 1. Yes\\n  2. No\\n'\n"
                                  "read -r answer\n"
                                  "clear; printf 'Working on it (answer %s)\\n' \"$answer\"\n"
                                  "sleep 2\n");
    auto back = openBashTab();
    auto front = openBashTab();
    workspace_->select(front);

    type(*back, agent.string());
    ASSERT_TRUE(spinUntil([&] { return openItem(*back, TerminalAttentionKind::approval).has_value(); }))
        << screen(*back);
    auto state = ask({{"action", "get_agent_state"}, {"tab", back->id.toString()}});
    ASSERT_EQ(state["ok"], true) << state.dump();
    EXPECT_EQ(state.value("agent", nlohmann::json::object()).value("kind", ""), "claude") << state.dump();

    hostController(*back)->sendInput("1\r");
    ASSERT_TRUE(spinUntil([&] { return screen(*back).find("Working on it (answer 1)") != std::string::npos; }))
        << screen(*back);
    ASSERT_TRUE(spinUntil([&] {
        const auto& blocks = back->commandBlocks();
        return !blocks.empty() && blocks.back().endedAt.has_value();
    })) << screen(*back);
    EXPECT_TRUE(spinUntil([&] { return !openItem(*back, TerminalAttentionKind::approval); }))
        << ask({{"action", "list_attention"}, {"tab", back->id.toString()}}).dump();
}

TEST_F(AttentionTab, aToolsLeaseIsArchivedPrivatelyMaskedAndTakenBackByTheUser)
{
    auto tab = openBashTab();
    const auto tabID = tab->id.toString();
    TerminalAIControlMask mask(tab, preferences_->skin(), hostController(*tab)->view());
    EXPECT_TRUE(mask.isHidden());

    auto taken = ask({{"action", "takeover_tab"}, {"tab", tabID}, {"controlID", "agent-a"}});
    ASSERT_EQ(taken["ok"], true) << taken.dump();
    ASSERT_TRUE(spinUntil([&] { return tab->aiLease() && !mask.isHidden(); }));
    auto typed = ask(
        {{"action", "send_text"}, {"tab", tabID}, {"controlID", "agent-a"}, {"text", "echo leased-$((4*5)) /tmp\r"}});
    ASSERT_EQ(typed["ok"], true) << typed.dump();
    ASSERT_TRUE(spinUntil([&] { return screen(*tab).find("leased-20") != std::string::npos; })) << screen(*tab);
    spin(0.3);
    // Looked at: the mask over the tab's bash, written for the reviewer.
    const auto shot = fs::temp_directory_path() / "corvane-ai-control-mask-over-bash.png";
    window_.grab().save(QString::fromStdString(shot.string()));
    std::cout << "mask picture: " << shot << "\n";

    // The user takes the tab back through the mask: the daemon ends the lease, the mask goes,
    // and the tool must take the tab over again.
    mask.unlockButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !tab->aiLease() && mask.isHidden(); }));
    auto refused = ask({{"action", "send_text"}, {"tab", tabID}, {"controlID", "agent-a"}, {"text", "echo no\r"}});
    EXPECT_EQ(refused["error"], L10n::string("ai_control.error.retake"));

    // The archive: a private file with the takeover, the line typed and the end of control.
    const auto folder = TerminalAIArchive::directory();
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(files[0].c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::vector<std::string> events;
    std::ifstream in(files[0]);
    for (std::string line; std::getline(in, line);) {
        const auto json = Json::parse(line);
        events.push_back(json["event"].get<std::string>()
                         + (json.contains("input") ? ":" + json["input"].get<std::string>() : ""));
    }
    EXPECT_EQ(events, (std::vector<std::string>{"takeover", "input:echo leased-$((4*5)) /tmp", "backend_released"}));
}
