/*
 * Tests the line-breaking layout on plain sizes, then drives a real panel whose links to the
 * outside are replaced. The fixture gives the panel a scanner that returns a prepared port list, a
 * statistics file under the test's home folder, and hooks that record typed text, opened URLs and
 * copied text. A test prepares tabs and ports, creates the panel, waits for its first scan and
 * then reads widgets by object name or clicks them. Changes reach the widgets through a scheduled
 * rebuild, so events are settled before the widgets are read again.
 */
#include "app/model/L10n.h"
#include "app/ui/tasks/TaskPanelRows.h"
#include "app/ui/tasks/TaskPortPanelView.h"
#include "app/ui/tasks/WrappingHStack.h"
#include "app/ui/tests/Photograph.h"
#include "app/ui/tests/WindowWorkspaceTest.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

using namespace corvane;
using namespace corvane::ui;

namespace {

using Rows = std::vector<std::vector<int>>;

Rows lines(const WrappingHStack::Rows& rows)
{
    Rows out;
    for (const auto& row : rows.rows) {
        out.emplace_back();
        for (const auto& item : row.items)
            out.back().push_back(item.index);
    }
    return out;
}

TEST(WrappingHStackGeometry, BreaksLinesAtTheWidth)
{
    const int inf = std::numeric_limits<int>::max() / 4;
    struct Case {
        const char* name;
        std::vector<QSize> sizes;
        int limit;
        Rows rows;
        QSize size;
    };
    const std::vector<Case> cases{
        {"no children", {}, 100, {}, {0, 0}},
        {"unspecified width: one line each",
         {{30, 10}, {20, 12}, {40, 8}},
         0,
         {{0}, {1}, {2}},
         {40, 10 + 12 + 8 + 2 * 6}},
        {"infinite width: one line", {{30, 10}, {20, 12}, {40, 8}}, inf, {{0, 1, 2}}, {30 + 20 + 40 + 2 * 6, 12}},
        {"exactly the limit stays", {{30, 10}, {20, 10}}, 56, {{0, 1}}, {56, 10}},
        {"one point more wraps", {{30, 10}, {21, 10}}, 56, {{0}, {1}}, {30, 26}},
        {"a wide child sits alone", {{10, 10}, {200, 10}, {10, 10}}, 50, {{0}, {1}, {2}}, {200, 42}},
        {"heights 10 and 20: lines of 20", {{20, 10}, {20, 20}, {20, 10}, {20, 20}}, 50, {{0, 1}, {2, 3}}, {46, 46}},
    };
    for (const auto& c : cases) {
        // Both spacings are 6. The wide-child case gives three lines of height 10, so 30 + 2 * 6 =
        // 42, and its width of 200 exceeds the limit of 50 because sizes are not cut down.
        const auto rows = WrappingHStack::makeRows(c.sizes, c.limit, 6, 6);
        EXPECT_EQ(lines(rows), c.rows) << c.name;
        EXPECT_EQ(QSize(rows.width, rows.height), c.size) << c.name;
    }

    // Placement breaks again for narrower bounds; lines are left-aligned and share their top.
    const std::vector<QSize> sizes{{20, 10}, {20, 20}, {20, 10}};
    EXPECT_EQ(lines(WrappingHStack::makeRows(sizes, 100, 6, 6)), (Rows{{0, 1, 2}}));
    // In 50 pixels, 20 + 6 + 20 = 46 fits and a third item would need 72. The second item starts
    // at 5 + 20 + 6 = 31, and the second line at 7 + 20 + 6 = 33, below the taller item of the
    // first line.
    const auto frames = WrappingHStack::placements(sizes, QRect(5, 7, 50, 100), 6, 6);
    EXPECT_EQ(frames, (std::vector<QRect>{QRect(5, 7, 20, 10), QRect(31, 7, 20, 20), QRect(5, 33, 20, 10)}));
}

// Fixture with one local and one SSH tab, the local one selected. Tests fill portsToFind before
// they create the panel, because the scan reads it when it runs, and then look at typed, opened,
// copied and closes for what the panel asked of the outside.
class TaskPanelTest : public corvane::testing::WindowWorkspaceTest {
protected:
    void SetUp() override
    {
        w = workspace();
        local = w->openNewTab();
        ssh = w->openSSHTab(SSHConnectionProfile{});
        w->select(local);
        scanner = LocalServiceScanner::make(main, [this] { return portsToFind; });
        stats = std::make_shared<PersistentCommandStatsStore>(
            (home.root() / "Stats" / "daily-command-stats.json").string());
    }

    std::unique_ptr<TaskPortPanelView> panel()
    {
        // The hooks write to fixture members through this, which works because a test's local view
        // is destroyed before the fixture. The browser hook returns browserFound, so a test can
        // make opening fail.
        auto view = std::make_unique<TaskPortPanelView>(TaskPortPanelView::Dependencies{
            .workspace = w,
            .preferences = preferences,
            .close = [this] { ++closes; },
            .scanner = scanner,
            .dailyStats = stats,
            .hooks = {.sendInput = [this](TerminalSession& tab,
                                          const std::string& bytes) { typed.emplace_back(tab.id, bytes); },
                      .openURL =
                          [this](const std::string& url) {
                              opened.push_back(url);
                              return browserFound;
                          },
                      .copyText = [this](const std::string& text) { copied.push_back(text); }}});
        view->resize(TaskPortPanelView::panelWidth, 900);
        view->show();
        return view;
    }

    void settleScan()
    {
        ASSERT_TRUE(main.runUntil([&] { return !scanner->isScanning(); }, 10));
        settle();
    }

    // Takes a command from start to end in the tracker, with no shell behind it. A start without
    // the finish leaves the command running, which the tests use for the running section.
    static void finish(TerminalSession& tab, const char* command, std::int32_t exitCode)
    {
        tab.commands().shellIntegrationCommandStarted(command, TerminalTranscript{}, std::nullopt);
        tab.commands().finishActiveCommand(exitCode, TerminalCommandCompletionSource::shellIntegration,
                                           TerminalTranscript{});
    }

    template <class T = QWidget>
    static std::vector<T*> named(QWidget* root, const QString& prefix)
    {
        std::vector<T*> out;
        // The search covers all descendants, and the cast is not checked, so a prefix must match
        // only widgets of type T.
        for (auto* child : root->findChildren<QWidget*>())
            if (child->objectName().startsWith(prefix))
                out.push_back(static_cast<T*>(child));
        return out;
    }
    static QString count(QWidget* root, const QString& header)
    {
        auto* row = root->findChild<QWidget*>(header);
        // A missing header gives a null string, which differs from "0", so an absent section is
        // not mistaken for an empty one.
        return row ? row->findChild<QLabel*>(QStringLiteral("count"))->text() : QString();
    }

    std::shared_ptr<TerminalWorkspace> w;
    std::shared_ptr<TerminalSession> local;
    std::shared_ptr<TerminalSession> ssh;
    std::shared_ptr<LocalServiceScanner> scanner;
    std::shared_ptr<PersistentCommandStatsStore> stats;
    std::vector<LocalListeningPort> portsToFind;
    std::vector<std::pair<Uuid, std::string>> typed;
    std::vector<std::string> opened;
    bool browserFound = true;
    std::vector<std::string> copied;
    int closes = 0;
};

TEST_F(TaskPanelTest, EmptyWindowShowsTheEmptyTexts)
{
    auto view = panel();
    settleScan();
    auto* content = view->content();
    EXPECT_EQ(count(content, "header-stats.title"), "0");
    EXPECT_TRUE(content->findChild<QLabel*>("stats.empty"));
    EXPECT_TRUE(content->findChild<QLabel*>("stats.today_empty"));
    EXPECT_TRUE(content->findChild<QLabel*>("task_panel.no_running_commands"));
    EXPECT_TRUE(content->findChild<QLabel*>("task_panel.no_ports"));
    auto* updated = content->findChild<QLabel*>("updated");
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->text().toStdString(),
              L10n::format("task_panel.updated", {taskPanelClockText(*scanner->updatedAt()).toStdString()}));
    EXPECT_FALSE(content->findChild<QLabel*>("scanning"));
}

TEST_F(TaskPanelTest, PopulatedPanelListsCommandsStatisticsAndPorts)
{
    // Nine successes and one failure make ten finished commands, and the one left running makes
    // eleven. The window's count includes the running command, while today's count takes it in
    // when it ends: 11 against 10 at first, and 11 for today after the finish below.
    for (int i = 0; i < 9; ++i)
        finish(*local, "make test", 0);
    finish(*ssh, "false", 1);
    ssh->commands().shellIntegrationCommandStarted("npm run dev", TerminalTranscript{}, std::nullopt);
    // The three ports differ in what is known: the first has no folder, the second has all fields,
    // and the third has an empty command and no service, which leads to the text for an unknown
    // process.
    portsToFind = {
        {.pid = 512, .command = "nginx", .endpoint = "*:80", .port = 80, .serviceName = "http"},
        {.pid = 4321,
         .command = "node",
         .endpoint = "127.0.0.1:3000",
         .port = 3000,
         .serviceName = "node-dev",
         .workingDirectory = "/home/u/web"},
        {.pid = 77, .command = "", .endpoint = "[::1]:5432", .port = 5432},
    };
    auto view = panel();
    settleScan();
    auto* content = view->content();
    corvane::testing::photograph(*view, "task-panel");

    EXPECT_EQ(count(content, "header-stats.title"), "11");
    const auto tiles = named<StatTile>(content->findChild<QWidget*>("task-panel-stats"), "stat-");
    std::vector<QString> values;
    for (auto* tile : tiles)
        values.push_back(tile->value());
    EXPECT_EQ(values, (std::vector<QString>{"11", "1", "1", "3"}));
    auto* badges = content->findChild<FlowBadgeRow*>("achievements");
    ASSERT_TRUE(badges);
    EXPECT_EQ(badges->badges(),
              (QStringList{QString::fromStdString(L10n::string("stats.achievement.ten_commands")),
                           QString::fromStdString(L10n::string("stats.achievement.service_online"))}));
    EXPECT_EQ(count(content, "header-stats.today_title"), "10");
    EXPECT_EQ(stats->today().failureCount, 1);

    EXPECT_EQ(count(content, "header-task_panel.running_commands"), "1");
    const auto running = named(content, "running-row-");
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0]->findChild<QLabel*>("command")->text(), "npm run dev");
    EXPECT_EQ(running[0]->findChild<QLabel*>("tab-title")->text().toStdString(), ssh->displayTitle());

    EXPECT_EQ(count(content, "header-task_panel.local_ports"), "3");
    auto rows = named<ListeningPortRow>(content, "port-row-");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->findChild<QLabel*>("port-number")->text(), ":80");
    EXPECT_EQ(rows[0]->findChild<QLabel*>("pid")->text(), "PID 512");
    EXPECT_EQ(rows[0]->findChild<QLabel*>("service")->text(), "http");
    EXPECT_FALSE(rows[0]->findChild<QLabel*>("folder"));
    EXPECT_EQ(rows[1]->findChild<QLabel*>("folder")->toolTip(), "/home/u/web");
    EXPECT_FALSE(rows[2]->findChild<QLabel*>("service"));
    EXPECT_EQ(rows[2]->findChild<QLabel*>("process")->text().toStdString(), L10n::string("task_panel.unknown_process"));

    // The search filters at once; the count follows the filtered list.
    view->portSearchField()->setText("NODE web");
    settle();
    // Only the node row has both words: "node" in its command, whatever the case of the letters,
    // and "web" in its working directory.
    EXPECT_EQ(count(content, "header-task_panel.local_ports"), "1");
    view->portSearchField()->setText("redis");
    settle();
    EXPECT_EQ(count(content, "header-task_panel.local_ports"), "0");
    EXPECT_TRUE(content->findChild<QLabel*>("task_panel.no_matching_ports"));
    EXPECT_EQ(count(content, "header-stats.title"), "11"); // statistics count all ports
    view->portSearchField()->setText("");
    settle();

    // A command that ends leaves the running section and counts into today.
    ssh->commands().finishActiveCommand(0, TerminalCommandCompletionSource::shellIntegration, TerminalTranscript{});
    view->model().tick();
    settle();
    EXPECT_EQ(count(content, "header-task_panel.running_commands"), "0");
    EXPECT_EQ(count(content, "header-stats.today_title"), "11");

    // Port actions.
    rows = named<ListeningPortRow>(content, "port-row-");
    rows[1]->openButton()->click();
    EXPECT_EQ(opened, (std::vector<std::string>{"http://127.0.0.1:3000"}));
    settle();
    EXPECT_EQ(content->findChild<QLabel*>("message")->text().toStdString(),
              L10n::format("task_panel.opened_url", {std::string("http://127.0.0.1:3000")}));
    // Nothing could open it: the panel says so instead of claiming it opened.
    browserFound = false;
    // Rows are looked up again after events were settled, because a rebuild may have replaced the
    // widgets and left the old pointers dangling.
    rows = named<ListeningPortRow>(content, "port-row-");
    rows[1]->openButton()->click();
    settle();
    EXPECT_EQ(content->findChild<QLabel*>("message")->text().toStdString(),
              L10n::format("task_panel.open_url_failed", {std::string("http://127.0.0.1:3000")}));
    rows = named<ListeningPortRow>(content, "port-row-");
    rows[1]->copyButton()->click();
    EXPECT_EQ(copied, (std::vector<std::string>{"127.0.0.1:3000"}));
    rows[1]->killButton()->click();
    ASSERT_EQ(typed.size(), 1u);
    // The text has no line end: it waits at the prompt of the selected tab until the user runs it.
    EXPECT_EQ(typed[0], std::make_pair(local->id, std::string("kill 4321")));
    settle();
    EXPECT_EQ(content->findChild<QLabel*>("message")->text().toStdString(),
              L10n::format("task_panel.kill_staged", {std::int64_t{4321}}));

    view->closeButton()->click();
    EXPECT_EQ(closes, 1);
}

// Checks that a failed scan reports an error without losing the ports and the time of the last
// good one. This scanner can be held in the middle of a scan, so the state during scanning can be
// seen too.
TEST_F(TaskPanelTest, ScanFailureKeepsTheLastList)
{
    portsToFind = {{.pid = 1, .command = "a", .endpoint = "*:22", .port = 22}};
    bool fail = false;
    std::mutex lock;
    std::condition_variable wake;
    bool release = true;
    // The lambda refers to locals of this test, so no scan may still be running when the test
    // ends; the last settleScan waits for that.
    scanner = LocalServiceScanner::make(main, [&]() -> std::vector<LocalListeningPort> {
        std::unique_lock guard(lock);
        // Waiting gives up the mutex, so the test can take it to change the flags while a scan is
        // held.
        wake.wait(guard, [&] { return release; });
        if (fail)
            throw LocalServiceScannerError();
        return portsToFind;
    });
    auto view = panel();
    settleScan();
    auto* content = view->content();
    const auto updated = scanner->updatedAt();

    {
        // Both flags are set before the click, so the next scan is held first and fails once
        // released.
        std::lock_guard guard(lock);
        fail = true;
        release = false;
    }
    view->refreshButton()->click();
    // Only pending events are handled here: settleScan would wait for the held scan until its
    // limit ran out.
    settle();
    EXPECT_FALSE(view->refreshButton()->isEnabled());
    EXPECT_TRUE(content->findChild<QLabel*>("scanning"));
    EXPECT_FALSE(content->findChild<QLabel*>("updated"));
    {
        std::lock_guard guard(lock);
        release = true;
        wake.notify_all();
    }
    settleScan();
    EXPECT_TRUE(view->refreshButton()->isEnabled());
    auto* error = content->findChild<QLabel*>("error");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text().toStdString(), L10n::string("task_panel.error_lsof_unavailable"));
    EXPECT_TRUE(content->findChild<QLabel*>("updated")); // the last good scan's time stays
    EXPECT_EQ(scanner->updatedAt(), updated);
    EXPECT_EQ(count(content, "header-task_panel.local_ports"), "1");
}

TEST_F(TaskPanelTest, SessionToolsStageIntoTheCurrentTab)
{
    auto view = panel();
    settleScan();
    auto& model = view->model();
    using A = TaskPortPanelModel::PIDAction;

    // Blanks around the number, one leading plus and leading zeros are accepted; zero, negative
    // numbers, other characters and a second plus are not. A value past the 64-bit range gives
    // nothing instead of wrapping, while the largest signed 64-bit value is still accepted.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> pids{
        {" 42\n", 42},
        {"+007", 7},
        {"0", std::nullopt},
        {"-3", std::nullopt},
        {"12a", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"++4", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"9223372036854775807", 9223372036854775807LL},
    };
    for (const auto& [textValue, value] : pids)
        EXPECT_EQ(TaskPortPanelModel::parsePID(textValue), value) << textValue;

    view->pidField()->setText(" +0042 ");
    view->findChild<QToolButton*>("stage-pid-term")->click();
    ASSERT_EQ(typed.size(), 1u);
    // The command is built from the parsed number, so " +0042 " becomes 42, while the field keeps
    // the text as it was typed.
    EXPECT_EQ(typed.back().second, "kill -TERM 42");
    EXPECT_EQ(model.message, L10n::string("task_panel.command_staged"));
    EXPECT_EQ(view->pidField()->text(), " +0042 ");
    model.stagePIDCommand(A::details);
    EXPECT_EQ(typed.back().second, "ps -p 42 -o pid,ppid,stat,%cpu,%mem,etime,command");
    model.stagePIDCommand(A::kill);
    EXPECT_EQ(typed.back().second, "kill -KILL 42");

    view->pidField()->setText("abc");
    model.stagePIDCommand(A::kill);
    // Still the three from TERM, details and KILL: an invalid PID types nothing and only changes
    // the message.
    EXPECT_EQ(typed.size(), 3u);
    EXPECT_EQ(model.message, L10n::string("task_panel.invalid_pid"));

    // The port listing goes to SSH tabs too, unchanged and without a line end.
    w->select(ssh);
    view->findChild<QToolButton*>("stage-port-scan")->click();
    EXPECT_EQ(typed.back(), std::make_pair(ssh->id, std::string(TaskPortPanelModel::portScanCommand)));
    EXPECT_EQ(TaskPortPanelModel::portScanCommand.size(), 270u);
    model.stageProcessList();
    EXPECT_EQ(typed.back().second, "ps -eo pid,ppid,stat,%cpu,%mem,command | head -40");

    // A port's kill needs a local tab.
    model.stageKill({.pid = 9, .endpoint = "*:1", .port = 1});
    // Three PID commands, the port listing and the process list make five; the refused kill adds
    // none. The ports were found on this computer, so their PIDs mean nothing in an SSH session.
    EXPECT_EQ(typed.size(), 5u);
    EXPECT_EQ(model.message, L10n::string("task_panel.local_kill_requires_local_tab"));
}

// The blocking states are set one at a time and ended before the next, so a refusal can be traced
// to a single cause.
TEST_F(TaskPanelTest, StagingIsRefusedWhileSomethingElseReadsTheTab)
{
    auto view = panel();
    settleScan();
    auto& model = view->model();
    // Tries a plain command and a port's kill, since both have to respect the same refusal. The
    // message is read once, after the second attempt.
    const auto refusedWith = [&](const char* key) {
        const auto before = typed.size();
        model.stageProcessList();
        model.stageKill({.pid = 9, .endpoint = "*:1", .port = 1});
        EXPECT_EQ(typed.size(), before) << key;
        EXPECT_EQ(model.message, L10n::string(key));
    };

    local->aiLease.set(TerminalAILease{.owner = "agent", .expiresAt = Date::now().addingSeconds(60)});
    refusedWith("task_panel.stage_refused.ai_lease");
    local->aiLease.set(std::nullopt);

    local->sessionTunnelStatus.set(SessionTunnelStatus{.phase = SessionTunnelPhase::running});
    refusedWith("task_panel.stage_refused.tunnel");
    // A failed tunnel, and below a failed transfer, is left in place from here on; the staging at
    // the end shows that neither blocks the tab.
    local->sessionTunnelStatus.set(SessionTunnelStatus{.phase = SessionTunnelPhase::failed});

    local->fileTransferStatus.set(TerminalFileTransferStatus{.phase = TerminalFileTransferPhase::transferring});
    refusedWith("task_panel.stage_refused.file_transfer");
    local->fileTransferStatus.set(TerminalFileTransferStatus{.phase = TerminalFileTransferPhase::failed});

    // Busy has two sources: a command known to the tracker and, below, a foreground process
    // reported by the host controller when no command is tracked.
    local->commands().shellIntegrationCommandStarted("vim notes.txt", TerminalTranscript{}, std::nullopt);
    refusedWith("task_panel.stage_refused.busy");
    local->commands().finishActiveCommand(0, TerminalCommandCompletionSource::shellIntegration, TerminalTranscript{});

    (void)local->controller();
    controllerLog->foregroundProcess = true;
    refusedWith("task_panel.stage_refused.busy");
    controllerLog->foregroundProcess = false;

    model.stageProcessList();
    EXPECT_EQ(typed.back(), std::make_pair(local->id, std::string(TaskPortPanelModel::processListCommand)));
    EXPECT_EQ(model.message, L10n::string("task_panel.command_staged"));
}

} // namespace
