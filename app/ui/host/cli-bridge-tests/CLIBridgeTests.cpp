// The installed `corvane` script against a running tool bridge with real bash tabs in the real
// daemon: its commands from a shell's point of view (output, exit status), and its MCP server
// driven by a real MCP client. Runs in a private D-Bus session whose Secret Service holds the
// script's token.

#include "Vorlith/view/QtMainQueue.h"
#include "app/features/cli/CorvaneCLIInstaller.h"
#include "app/features/preview/TerminalPreviewCenter.h"
#include "app/features/preview/TerminalPreviewToolService.h"
#include "app/features/projects/TerminalProjectToolService.h"
#include "app/features/tools/TerminalToolAccess.h"
#include "app/features/tools/TerminalToolBridge.h"
#include "app/features/tools/TerminalToolPaths.h"
#include "app/model/L10n.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/profiles/TerminalProfileStore.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/runtime/tests/RuntimeClientFixture.h"
#include "app/ui/agents/TerminalAIControlMask.h"
#include "app/ui/host/TerminalHostController.h"
#include "app/ui/host/tests/DaemonTabs.h"
#include "app/ui/host/tests/HostTabTestSupport.h"
#include "app/ui/projects/TerminalProjectCanvas.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "common/tests/TemporaryHome.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <pwd.h>
#include <sys/stat.h>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

struct ScriptRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Each test's own runtime folder, so state.json is the one its bridge writes.
bool privateRuntimeFolder(const TemporaryHome& home)
{
    const auto folder = home.root() / "run";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    return true;
}

class CLIBridge : public RuntimeClientTest, protected DaemonTabs {
protected:
    CLIBridge() : DaemonTabs(root_)
    {
        std::ofstream(script_) << CorvaneCLIInstaller::script();
        fs::permissions(script_, fs::perms(0755), fs::perm_options::replace);
        (void)TerminalToolAccess::pair(std::string(TerminalToolAccess::cliClientID));
        bridge_->services.preview = TerminalPreviewToolService::service(workspace_);
        TerminalProjectToolService::install(*bridge_);
        bridge_->attach(workspace_, preferences_);
    }
    ~CLIBridge() override
    {
        bridge_->stop();
        TerminalPreviewDocument::waitForLoads();
    }

    // Runs a program while the bridge's timer keeps answering.
    ScriptRun run(const QString& program, const QStringList& arguments, const std::string& input = {},
                  double patience = 60)
    {
        QProcess process;
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForStarted(10000)) << program.toStdString();
        if (!input.empty())
            process.write(input.data(), static_cast<qint64>(input.size()));
        process.closeWriteChannel();
        EXPECT_TRUE(spinUntil([&] { return process.state() == QProcess::NotRunning; }, patience))
            << arguments.join(' ').toStdString();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(2000);
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
    }
    ScriptRun corvane(const QStringList& arguments, const std::string& input = {})
    {
        return run(QString::fromStdString(script_), arguments, input);
    }
    static Json parsed(const ScriptRun& run)
    {
        auto value = Json::parse(run.out, nullptr, false);
        EXPECT_FALSE(value.is_discarded()) << run.out << run.err;
        return value;
    }

    // A request of another client of the bridge, written the way the bridge expects it.
    Json ask(Json request)
    {
        const std::string id = Uuid::random().toString();
        request["id"] = id;
        request["clientID"] = std::string(TerminalToolAccess::cliClientID);
        request["authToken"] = TerminalToolAccess::token(std::string(TerminalToolAccess::cliClientID));
        request["controlID"] = "test-typist";
        const auto folder = bridge_->location().requestsDirectory();
        std::ofstream(folder + "/." + id + ".tmp") << request.dump();
        fs::rename(folder + "/." + id + ".tmp", folder + "/" + id + ".json");
        const auto answer = bridge_->location().responsesDirectory() + "/" + id + ".json";
        EXPECT_TRUE(spinUntil([&] { return fs::exists(answer); })) << request.dump();
        std::ifstream in(answer);
        std::stringstream text;
        text << in.rdbuf();
        fs::remove(answer);
        return Json::parse(text.str(), nullptr, false);
    }

    std::size_t requestFiles() const
    {
        std::size_t count = 0;
        if (fs::exists(bridge_->location().requestsDirectory()))
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(bridge_->location().requestsDirectory()))
                ++count;
        return count;
    }

    bool runtimeFolder_ = privateRuntimeFolder(home_);
    std::string script_ = (home_.root() / "corvane").string();
    std::shared_ptr<TerminalToolBridge> bridge_ = std::make_shared<TerminalToolBridge>(
        qtMain_, TerminalToolLocation(TerminalToolPaths::toolsDirectory(), TerminalToolPaths::volatileDirectory()));
};

} // namespace

TEST_F(CLIBridge, readCommandsPrintTabsScreensAndCommandBlocksInTheirFormats)
{
    auto first = openBashTab();
    auto second = openBashTab();
    const auto secondID = second->id.toString();
    ASSERT_TRUE(spinUntil([&] { return corvane({"tabs"}).out.find(secondID) != std::string::npos; }));

    const auto tabs = parsed(corvane({"tabs"}));
    ASSERT_EQ(tabs["tabs"].size(), 2u) << tabs.dump();
    EXPECT_EQ(tabs["app"], "Corvane");
    EXPECT_TRUE(tabs.contains("eventCursor"));
    EXPECT_EQ(tabs["tabs"][1]["id"], secondID);
    EXPECT_FALSE(tabs["tabs"][1].contains("screen")) << "summaries leave the screen out";

    // Selector by index, by id prefix; the JSON payload counts characters.
    const auto byIndex = parsed(corvane({"screen", "--tab", "2", "--json", "--chars", "5"}));
    EXPECT_EQ(byIndex["tabID"], secondID);
    EXPECT_EQ(byIndex["field"], "screen");
    EXPECT_EQ(byIndex["limit"], 5);
    EXPECT_EQ(byIndex["returnedCharacters"], 5);
    EXPECT_EQ(byIndex["truncated"], true);
    // A selector of digits alone is an index, so the prefix runs on to the id's first other character.
    const auto prefix = secondID.substr(0, std::max<std::size_t>(8, secondID.find_first_not_of("0123456789") + 1));
    const auto byPrefix = parsed(corvane({"history", "-t", QString::fromStdString(prefix), "--json"}));
    EXPECT_EQ(byPrefix["tabID"], secondID);
    EXPECT_EQ(byPrefix["limit"], nullptr);
    EXPECT_EQ(byPrefix["truncated"], false);
    const auto nothing = parsed(corvane({"screen", "--chars", "0", "--json"}));
    EXPECT_EQ(nothing["text"], "");
    EXPECT_EQ(nothing["truncated"], true);
    // The published state follows the tab's prompt within its write interval.
    std::string text;
    ASSERT_TRUE(spinUntil([&] {
        text = parsed(corvane({"screen", "--tab", QString::fromStdString(secondID), "--json"}))["text"];
        return text.find_first_of("$#") != std::string::npos;
    })) << text;
    const auto plain = corvane({"screen", "--tab", QString::fromStdString(secondID)});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, text.ends_with("\n") ? text : text + "\n");

    const auto commands = parsed(corvane({"commands", "--query", "risk:dangerous state:unknown rm foo:bar"}));
    EXPECT_EQ(commands["commandQueryFilters"],
              Json::parse(R"({"risk":["dangerous"],"lifecycle":["completed_unknown_status"],"boundary":[],)"
                          R"("text":["rm","foo:bar"]})"));
    EXPECT_EQ(commands["commands"], Json::array());
    EXPECT_EQ(commands["diagnostics"].is_object(), true);

    // Failures: a message on standard error and status 1.
    const auto unmatched = corvane({"screen", "--tab", "9"});
    EXPECT_EQ(unmatched.status, 1);
    EXPECT_EQ(unmatched.err, "No Corvane tab matched \"9\".\n");
    EXPECT_EQ(unmatched.out, "");
    const auto unknown = corvane({"frobnicate"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "Unknown command: frobnicate\n");
    const auto help = corvane({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Corvane CLI\n\nCommands:\n")) << help.out;
    EXPECT_NE(help.out.find(R"({"mcpServers":{"corvane":{"command":"corvane","args":["mcp"]}}})"), std::string::npos);
    (void)first;
}

TEST_F(CLIBridge, actionsAnswerWithTheApplicationsMessageOrItsRefusal)
{
    auto tab = openBashTab();
    const auto tabID = QString::fromStdString(tab->id.toString());

    // Writes are off: refused on standard error with status 1, or printed whole with --json.
    const auto refused = corvane({"input", "--tab", tabID, "echo", "hi"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, L10n::string("tools.error.access_denied") + "\n");
    const auto refusedJSON = corvane({"input", "--tab", tabID, "--json", "echo", "hi"});
    EXPECT_EQ(refusedJSON.status, 0);
    EXPECT_EQ(parsed(refusedJSON)["ok"], false);

    // With writes on, an answer of the application is printed; a window without shortcuts lists none.
    preferences_->toolBridgeWritesEnabled.set(true);
    const auto shortcuts = corvane({"shortcuts"});
    EXPECT_EQ(shortcuts.status, 0);
    EXPECT_EQ(shortcuts.out, "");
    EXPECT_EQ(shortcuts.err, "");
    const auto shortcutsJSON = parsed(corvane({"shortcuts", "--json"}));
    EXPECT_EQ(shortcutsJSON["ok"], true);
    EXPECT_EQ(shortcutsJSON["shortcuts"], Json::array());

    // Usage errors never write a request.
    EXPECT_EQ(corvane({"input"}).err, "input requires text.\n");
    EXPECT_EQ(corvane({"key", "--tab", tabID}).err, "key requires a key name, for example enter or ctrl-c.\n");
    EXPECT_EQ(corvane({"input", "--timeout", "0", "x"}).err, "timeout must be positive.\n");
    EXPECT_EQ(corvane({"tunnel", "start", "--target-host", "db"}).err, "tunnel start requires --target-port.\n");
    EXPECT_EQ(corvane({"wait", R"({"condition":"events","after":{},"timeoutSeconds":60.5})"}).err,
              "Wait timeout must be between 0 and 60 seconds.\n");
    EXPECT_EQ(corvane({"attention", "--version"}).err, "Invalid attention option.\n");
    EXPECT_EQ(corvane({"agent", "status", "--tab", tabID.left(8)}).err, "Use an explicit terminal UUID.\n");
    EXPECT_EQ(corvane({"project", "split", "{}", "extra"}).err, "Use corvane project OPERATION [REQUEST_JSON].\n");
    EXPECT_EQ(corvane({"project", "list", R"({"timeout":61})"}).err,
              "Project timeout must be between 0.1 and 60 seconds.\n");
    EXPECT_EQ(corvane({"preview", "--tab", tabID, "--close", "extra"}).err,
              "Use corvane preview [--tab UUID] FILE|--stdin|--close.\n");
    EXPECT_EQ(requestFiles(), 0u);

    // The agent state of a daemon tab comes from the daemon, with the application's date form.
    const auto agent = corvane({"agent", "status", "--tab", tabID});
    EXPECT_EQ(agent.status, 0) << agent.err;
    EXPECT_EQ(parsed(agent)["tabID"], tabID.toStdString());
    const auto events = corvane({"agent", "events"});
    EXPECT_EQ(events.status, 0) << events.err;
    EXPECT_TRUE(parsed(events)["eventBatch"].contains("nextCursor")) << events.out;
    const auto attention = corvane({"attention"});
    EXPECT_EQ(attention.status, 0) << attention.err;
}

TEST_F(CLIBridge, aCommandTypedThroughTheScriptIsWaitedForAndReadBack)
{
    preferences_->toolBridgeWritesEnabled.set(true);
    auto tab = openBashTab();
    const auto tabID = QString::fromStdString(tab->id.toString());
    ASSERT_TRUE(spinUntil([&] { return corvane({"tabs"}).out.find(tabID.toStdString()) != std::string::npos; }));
    const auto cursor = parsed(corvane({"tabs"}))["eventCursor"];

    // A tab nobody controls takes the script's line, and a key ends it.
    const auto typed = corvane({"input", "--tab", tabID, "sleep 0.3; echo cli-$((6*7))"});
    EXPECT_EQ(typed.status, 0) << typed.err;
    const auto entered = corvane({"key", "--tab", tabID, "enter"});
    EXPECT_EQ(entered.status, 0) << entered.err;

    Json block;
    ASSERT_TRUE(spinUntil([&] {
        const auto commands = parsed(corvane({"commands", "--tab", tabID, "--query", "cli-"}));
        if (!commands["commands"].empty())
            block = commands["commands"][0];
        return !block.is_null();
    }));
    const Json spec = {{"condition", "commandFinished"},
                       {"after", cursor},
                       {"tabID", tabID.toStdString()},
                       {"commandID", block["id"]},
                       {"timeoutSeconds", 20}};
    const auto waited = corvane({"wait", QString::fromStdString(spec.dump())});
    ASSERT_EQ(waited.status, 0) << waited.err;
    EXPECT_EQ(parsed(waited)["waitResult"]["outcome"], "matched") << waited.out;

    Json finished;
    ASSERT_TRUE(spinUntil([&] {
        const auto commands = parsed(corvane({"commands", "--tab", tabID, "--query", "lifecycle:succeeded cli-"}));
        if (!commands["commands"].empty())
            finished = commands["commands"][0];
        return !finished.is_null();
    }));
    EXPECT_EQ(finished["exitCode"], 0);
    EXPECT_NE(finished["outputTail"].get<std::string>().find("cli-42"), std::string::npos) << finished.dump();
    EXPECT_EQ(finished["outputTailTruncated"], false);
    EXPECT_NE(corvane({"screen", "--tab", tabID}).out.find("cli-42"), std::string::npos);
    EXPECT_EQ(requestFiles(), 0u);
}

TEST_F(CLIBridge, aCommandStartedThroughTheScriptIsListedWhileItRunsAndWaitedForByItsID)
{
    preferences_->toolBridgeWritesEnabled.set(true);
    auto tab = openBashTab();
    const auto tabID = QString::fromStdString(tab->id.toString());
    ASSERT_TRUE(spinUntil([&] { return corvane({"tabs"}).out.find(tabID.toStdString()) != std::string::npos; }));
    const auto cursor = parsed(corvane({"tabs"}))["eventCursor"];

    // The command runs until the test lets it end.
    const auto release = (home_.root() / "release").string();
    const auto typed = corvane(
        {"input", "--tab", tabID,
         "until [ -e " + QString::fromStdString(release) + " ]; do sleep 0.1; done; echo held-$((6*7))"});
    ASSERT_EQ(typed.status, 0) << typed.err;
    ASSERT_EQ(corvane({"key", "--tab", tabID, "enter"}).status, 0);

    Json running;
    ASSERT_TRUE(spinUntil([&] {
        const auto commands = parsed(corvane({"commands", "--tab", tabID, "--query", "lifecycle:running held-"}));
        if (!commands["commands"].empty())
            running = commands["commands"][0];
        return !running.is_null();
    })) << corvane({"commands", "--tab", tabID}).out;
    ASSERT_TRUE(running["id"].is_string()) << running.dump();
    EXPECT_FALSE(running.contains("endedAt")) << running.dump();
    EXPECT_FALSE(fs::exists(release));

    // A wait on it that starts while it runs ends when it ends.
    QProcess releaser;
    releaser.start("sh", {"-c", QString::fromStdString("sleep 1; touch '" + release + "'")});
    const Json spec = {{"condition", "commandFinished"},
                       {"after", cursor},
                       {"tabID", tabID.toStdString()},
                       {"commandID", running["id"]},
                       {"timeoutSeconds", 30}};
    const auto waited = corvane({"wait", QString::fromStdString(spec.dump())});
    releaser.waitForFinished(5000);
    ASSERT_EQ(waited.status, 0) << waited.out << waited.err;
    const auto result = parsed(waited)["waitResult"];
    EXPECT_EQ(result["outcome"], "matched") << waited.out;
    EXPECT_EQ(result["commandID"], running["id"]) << waited.out;
    EXPECT_EQ(result["commandState"], "succeeded") << waited.out;

    Json finished;
    ASSERT_TRUE(spinUntil([&] {
        const auto commands = parsed(corvane({"commands", "--tab", tabID, "--query", "lifecycle:succeeded held-"}));
        if (!commands["commands"].empty())
            finished = commands["commands"][0];
        return !finished.is_null();
    }));
    EXPECT_EQ(finished["id"], running["id"]) << "the finished command is the one listed while it ran";
    EXPECT_NE(finished["outputTail"].get<std::string>().find("held-42"), std::string::npos) << finished.dump();
}

namespace {

// The answers of one `corvane mcp` connection, in order, one a line.
std::vector<Json> mcpAnswers(const ScriptRun& run)
{
    std::vector<Json> answers;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        answers.push_back(Json::parse(line, nullptr, false));
    return answers;
}

Json toolCall(int id, const std::string& tool, const Json& arguments)
{
    return {{"jsonrpc", "2.0"},
            {"id", id},
            {"method", "tools/call"},
            {"params", {{"name", tool}, {"arguments", arguments}}}};
}

} // namespace

TEST_F(CLIBridge, anMCPAgentTakesATabOverAgainInTheSameConnectionAndInANewOne)
{
    preferences_->toolBridgeWritesEnabled.set(true);
    auto tab = openBashTab();
    const auto tabID = tab->id.toString();
    ASSERT_TRUE(spinUntil([&] { return corvane({"tabs"}).out.find(tabID) != std::string::npos; }));
    const Json onTab = {{"tab", tabID}};
    auto typing = [&](int id, const std::string& word) {
        return toolCall(id, "send_text", {{"tab", tabID}, {"text", "echo " + word + "-$((6*7))\r"}});
    };

    std::string input;
    for (const auto& call :
         {toolCall(1, "takeover_tab", onTab), typing(2, "first"), toolCall(3, "release_tab", onTab),
          toolCall(4, "takeover_tab", onTab), typing(5, "second"), toolCall(6, "release_tab", onTab)})
        input += call.dump() + "\n";
    const auto connection = corvane({"mcp"}, input);
    ASSERT_EQ(connection.status, 0) << connection.err;
    const auto answers = mcpAnswers(connection);
    ASSERT_EQ(answers.size(), 6u) << connection.out;
    for (std::size_t at = 0; at < answers.size(); ++at) {
        EXPECT_EQ(answers[at]["id"], at + 1);
        EXPECT_TRUE(answers[at].contains("result")) << answers[at].dump();
    }
    EXPECT_TRUE(spinUntil([&] { return shows(*tab, "second-42"); })) << screen(*tab);
    EXPECT_TRUE(shows(*tab, "first-42"));

    // The shell's own `corvane input` never took the tab over: the ended lease does not stand
    // in its way.
    const auto typed = corvane({"input", "--tab", QString::fromStdString(tabID), "echo shell-$((6*6))"});
    EXPECT_EQ(typed.status, 0) << typed.err;
    const auto entered = corvane({"key", "--tab", QString::fromStdString(tabID), "enter"});
    EXPECT_EQ(entered.status, 0) << entered.err;
    EXPECT_TRUE(spinUntil([&] { return shows(*tab, "shell-36"); })) << screen(*tab);

    // A new connection takes it again, and gives it back when its input ends.
    const auto next = corvane({"mcp"},
                              toolCall(1, "takeover_tab", onTab).dump() + "\n" + typing(2, "third").dump() + "\n");
    const auto nextAnswers = mcpAnswers(next);
    ASSERT_EQ(nextAnswers.size(), 2u) << next.out << next.err;
    EXPECT_TRUE(nextAnswers[0].contains("result")) << nextAnswers[0].dump();
    EXPECT_TRUE(nextAnswers[1].contains("result")) << nextAnswers[1].dump();
    EXPECT_TRUE(spinUntil([&] { return shows(*tab, "third-42"); })) << screen(*tab);
    EXPECT_TRUE(spinUntil([&] { return !tab->aiLease(); }));
}

// However an agent's lease ends, the shell's `corvane input` and `corvane key` reach the tab
// again as before the takeover; the agent itself takes the tab over anew before it types.
TEST_F(CLIBridge, theShellsInputReachesATabAgainOnceAnAgentsLeaseHasEnded)
{
    preferences_->toolBridgeWritesEnabled.set(true);
    auto tab = openBashTab();
    const auto tabID = tab->id.toString();
    const auto tabArgument = QString::fromStdString(tabID);
    ui::TerminalAIControlMask mask(tab, preferences_->skin(), hostController(*tab)->view());
    auto agentInput = [&](const std::string& owner) {
        return ask({{"action", "send_text"}, {"tab", tabID}, {"controlID", owner}, {"text", "echo agent\r"}});
    };
    auto pressed = [](QWidget* button, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QStringLiteral(" "));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(button, &press);
        QApplication::sendEvent(button, &release);
    };
    const struct {
        const char* way;
        std::function<void(const std::string&)> end;
    } ways[] = {
        {"released by the agent",
         [&](const std::string& owner) {
             EXPECT_EQ(ask({{"action", "release_tab"}, {"tab", tabID}, {"controlID", owner}})["ok"], true);
         }},
        {"taken back with a click", [&](const std::string&) { mask.unlockButton()->click(); }},
        {"taken back from the keyboard",
         [&](const std::string&) {
             mask.unlockButton()->setFocus();
             pressed(mask.unlockButton(), Qt::Key_Space);
         }},
    };
    int round = 0;
    for (const auto& way : ways) {
        ++round;
        const std::string owner = "agent-" + std::to_string(round);
        ASSERT_EQ(ask({{"action", "takeover_tab"}, {"tab", tabID}, {"controlID", owner}})["ok"], true) << way.way;
        ASSERT_TRUE(spinUntil([&] { return tab->aiLease() && !mask.isHidden(); })) << way.way;
        // While the lease runs, the shell's input is another owner's.
        const auto held = corvane({"input", "--tab", tabArgument, "echo held"});
        EXPECT_EQ(held.status, 1) << way.way;
        EXPECT_EQ(held.err, L10n::string("ai_control.error.owned") + "\n") << way.way;

        way.end(owner);
        ASSERT_TRUE(spinUntil([&] { return !tab->aiLease() && mask.isHidden(); })) << way.way;
        const auto word = "after-" + std::to_string(round) + "-";
        const auto typed = corvane(
            {"input", "--tab", tabArgument, QString::fromStdString("echo " + word + "$((40+2))")});
        EXPECT_EQ(typed.status, 0) << way.way << ": " << typed.err;
        const auto entered = corvane({"key", "--tab", tabArgument, "enter"});
        EXPECT_EQ(entered.status, 0) << way.way << ": " << entered.err;
        EXPECT_TRUE(spinUntil([&] { return shows(*tab, word + "42"); })) << way.way << "\n" << screen(*tab);
        EXPECT_FALSE(tab->aiLease()) << way.way << ": the shell's line leaves no lease behind";

        const auto refused = agentInput(owner);
        EXPECT_EQ(refused["ok"], false) << way.way;
        EXPECT_EQ(refused["error"], L10n::string("ai_control.error.retake")) << way.way;
    }
    EXPECT_FALSE(shows(*tab, "held"));
    EXPECT_FALSE(shows(*tab, "echo agent"));
}

TEST_F(CLIBridge, mistakesInArgumentsAreNamedWithWhatIsTakenAndNothingHappens)
{
    preferences_->toolBridgeWritesEnabled.set(true);
    auto tab = openBashTab();
    const auto tabID = tab->id.toString();
    ASSERT_TRUE(spinUntil([&] { return corvane({"tabs"}).out.find(tabID) != std::string::npos; }));
    const std::string epoch = parsed(corvane({"tabs"}))["eventCursor"]["appEpoch"];
    const std::string after = R"("after":{"appEpoch":")" + epoch + R"(","sequence":0})";
    const std::string conditions = "commandFinished, agentState, attention, outputChanged, events";
    // Each command line and the one line it ends with on standard error, before any request is written.
    const std::vector<std::pair<QStringList, std::string>> mistakes{
        {{"screen", "--bogus"},
         "Unknown option for screen: --bogus (screen takes --tab SELECTOR, --chars N and --json)."},
        {{"history", "--chars", "abc"}, R"(--chars takes a whole number of characters, 0 or more; "abc" is not one.)"},
        {{"screen", "--chars", "-3"}, R"(--chars takes a whole number of characters, 0 or more; "-3" is not one.)"},
        {{"screen", "--tab"}, "--tab needs a value."},
        {{"commands", "extra"},
         "Unknown option for commands: extra (commands takes --tab SELECTOR, --chars N and --query QUERY)."},
        {{"tabs", "--all"}, "Unknown option for tabs: --all (tabs takes --json)."},
        {{"wait", "{}"}, "Invalid wait specification: condition must be one of " + conditions + ", not null."},
        {{"wait", R"({"condition":"nonsense",)" + QString::fromStdString(after) + "}"},
         "Invalid wait specification: condition must be one of " + conditions + R"(, not "nonsense".)"},
        {{"wait", R"({"condition":"events"})"},
         R"(Invalid wait specification: after must be an event cursor {"appEpoch":"UUID","sequence":N}, such as )"
         "the eventCursor of corvane tabs."},
        {{"wait", R"({"condition":"commandFinished",)" + QString::fromStdString(after) + R"(,"tabID":")"
                      + QString::fromStdString(tabID) + R"("})"},
         "Invalid wait specification: commandFinished needs commandID."},
        {{"wait", R"({"condition":"attention",)" + QString::fromStdString(after) + R"(,"tabID":"1"})"},
         R"(Invalid wait specification: tabID must be a UUID, not "1".)"},
    };
    for (const auto& [arguments, message] : mistakes) {
        const auto run = corvane(arguments);
        EXPECT_EQ(run.status, 1) << arguments.join(' ').toStdString();
        EXPECT_EQ(run.err, message + "\n") << arguments.join(' ').toStdString();
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(requestFiles(), 0u);

    // The wait's usage describes SPEC_JSON.
    const auto help = corvane({"wait", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("commandFinished  tabID, commandID"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find(R"("after":{"appEpoch":"UUID","sequence":N})"), std::string::npos) << help.out;
    EXPECT_EQ(corvane({"wait"}).err, "Use corvane wait SPEC_JSON (corvane wait --help describes SPEC_JSON).\n");

    // The application names what it takes: the keys there are, a folder that exists.
    const auto key = corvane({"key", "--tab", QString::fromStdString(tabID), "banana"});
    EXPECT_EQ(key.status, 1);
    EXPECT_TRUE(key.err.starts_with("There is no key named “banana”. Known keys: enter, return,")) << key.err;
    EXPECT_NE(key.err.find("ctrl-c"), std::string::npos);
    const auto tabs = workspace_->tabs().size();
    const auto folder = corvane({"tab", "/nonexistent/dir"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_TRUE(folder.err.starts_with("There is no folder “/nonexistent/dir”")) << folder.err;
    EXPECT_EQ(workspace_->tabs().size(), tabs) << "no tab opened elsewhere";

    // MCP arguments of the wrong type are refused with what the tool takes.
    std::string input;
    for (const auto& call :
         {toolCall(1, "read_screen", {{"tab", 12345}}),
          toolCall(2, "read_history", {{"tab", tabID}, {"chars", "lots"}}),
          toolCall(3, "read_screen", {{"tab", tabID}, {"chars", -1}}), toolCall(4, "list_tabs", {{"metadata", "yes"}}),
          toolCall(5, "bind_agent", {{"tab", tabID}, {"kind", "robot"}}),
          toolCall(6, "send_key", {{"tab", tabID}, {"key", "banana"}}),
          toolCall(7, "read_screen", {{"tab", tabID}, {"chars", 3}})})
        input += call.dump() + "\n";
    const auto connection = corvane({"mcp"}, input);
    const auto answers = mcpAnswers(connection);
    ASSERT_EQ(answers.size(), 7u) << connection.out << connection.err;
    const std::vector<std::string> refusals{
        "tab must be a string (selected, an index from 1, an id prefix or a title); 12345 is not.",
        R"(chars must be a whole number; "lots" is not.)",
        "chars takes a whole number of characters, 0 or more; -1 is not one.",
        R"(metadata must be true or false; "yes" is not.)",
        R"(kind must be one of claude, codex, fenmoor; "robot" is not.)",
    };
    for (std::size_t at = 0; at < refusals.size(); ++at) {
        EXPECT_EQ(answers[at]["error"]["code"], -32000) << answers[at].dump();
        EXPECT_EQ(answers[at]["error"]["message"], refusals[at]);
    }
    EXPECT_TRUE(answers[5]["error"]["message"].get<std::string>().starts_with("There is no key named “banana”."))
        << answers[5].dump();
    EXPECT_TRUE(answers[6].contains("result")) << answers[6].dump();
}

TEST_F(CLIBridge, screenReadsGiveTheCellsATabStepsOverAsSpaces)
{
    preferences_->toolBridgeWritesEnabled.set(true);
    auto tab = openBashTab();
    const auto tabID = tab->id.toString();
    auto typed = ask({{"action", "send_text"}, {"tab", tabID}, {"text", "printf 'a\\tb|\\n%s\\t%s|\\n' ab cde\r"}});
    ASSERT_EQ(typed["ok"], true) << typed.dump();
    const std::string rows = "a       b|\nab      cde|\n";
    std::string shown;
    ASSERT_TRUE(spinUntil([&] {
        shown = corvane({"screen", "--tab", QString::fromStdString(tabID)}).out;
        return shown.find(rows) != std::string::npos;
    })) << shown;
    EXPECT_EQ(shown.find('\0'), std::string::npos) << "the screen read holds NUL bytes";

    const auto connection = corvane({"mcp"}, toolCall(1, "read_screen", {{"tab", tabID}}).dump() + "\n");
    const auto answers = mcpAnswers(connection);
    ASSERT_EQ(answers.size(), 1u) << connection.out << connection.err;
    const std::string text = answers[0]["result"]["content"][0]["text"];
    EXPECT_NE(text.find(rows), std::string::npos) << text;
    EXPECT_EQ(text.find('\0'), std::string::npos);
    const std::string history = parsed(corvane({"history", "--tab", QString::fromStdString(tabID), "--json"}))["text"];
    EXPECT_NE(history.find(rows), std::string::npos) << history;
}

namespace {

// Runs the script with an empty environment, as MCP hosts often start it, in a mount namespace
// where the login session's folders are this test's: /run/user/<uid> is its runtime folder and
// the account's home folder its home. `bus`: whether /run/user/<uid>/bus reaches its session bus.
ScriptRun runWithEmptyEnvironment(const TemporaryHome& home, const std::string& script,
                                  const std::vector<std::string>& arguments, const std::string& input, bool bus)
{
    const auto runtime = home.root() / "run";
    fs::remove(runtime / "bus");
    if (bus) {
        const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        const auto path = address.substr(address.find("path=") + 5, address.find(',') - address.find("path=") - 5);
        fs::create_symlink(path, runtime / "bus");
    }
    fs::create_directories(home.root() / ".local" / "share");
    const std::string accountHome = ::getpwuid(::getuid())->pw_dir;
    const std::string userRuntime = "/run/user/" + std::to_string(::getuid());
    const std::string mounts = "set -e; mount -t tmpfs -o mode=0755 none /run/user; mkdir -m 0700 \"$1\"; "
                               "mount --bind \"$2\" \"$1\"; mount --bind \"$3\" \"$4\"; "
                               "mount --bind \"$3/data\" \"$4/.local/share\"; shift 4; exec env -i \"$@\"";
    QStringList argv{"-m",
                     "--propagation",
                     "private",
                     "bash",
                     "-c",
                     QString::fromStdString(mounts),
                     "bash",
                     QString::fromStdString(userRuntime),
                     QString::fromStdString(runtime.string()),
                     QString::fromStdString(home.root().string()),
                     QString::fromStdString(accountHome),
                     QString::fromStdString(script)};
    for (const auto& argument : arguments)
        argv << QString::fromStdString(argument);
    QProcess process;
    process.start(QStringLiteral("unshare"), argv);
    EXPECT_TRUE(process.waitForStarted(10000));
    process.write(input.data(), static_cast<qint64>(input.size()));
    process.closeWriteChannel();
    EXPECT_TRUE(spinUntil([&] { return process.state() == QProcess::NotRunning; }, 60));
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

} // namespace

TEST_F(CLIBridge, anMCPServerStartedWithAnEmptyEnvironmentFindsTheSessionsKeyringOrSaysItCannot)
{
    if (::geteuid() != 0 || ::system("unshare -m --propagation private true 2>/dev/null") != 0)
        GTEST_SKIP() << "a mount namespace is needed to stand in for the login session's /run/user folder";
    preferences_->toolBridgeWritesEnabled.set(true);
    auto tab = openBashTab();
    const auto tabID = tab->id.toString();
    ASSERT_TRUE(spinUntil([&] { return corvane({"tabs"}).out.find(tabID) != std::string::npos; }));
    const Json onTab = {{"tab", tabID}};
    const auto input = toolCall(1, "list_tabs", Json::object()).dump() + "\n"
                       + toolCall(2, "takeover_tab", onTab).dump() + "\n"
                       + toolCall(3, "send_text", {{"tab", tabID}, {"text", "echo empty-$((6*7))\r"}}).dump() + "\n";

    // The session bus is found where the login session keeps it, and with it the token.
    const auto served = runWithEmptyEnvironment(home_, script_, {"mcp"}, input, true);
    ASSERT_EQ(served.status, 0) << served.err;
    auto answers = mcpAnswers(served);
    ASSERT_EQ(answers.size(), 3u) << served.out << served.err;
    for (const auto& answer : answers)
        EXPECT_TRUE(answer.contains("result")) << answer.dump();
    EXPECT_NE(answers[0].dump().find(tabID), std::string::npos) << "reads find state.json";
    EXPECT_TRUE(spinUntil([&] { return shows(*tab, "empty-42"); })) << screen(*tab);
    EXPECT_TRUE(spinUntil([&] { return !tab->aiLease(); }));

    // No bus there: reads still work, writes say why they cannot, and nothing is typed.
    const auto stranded = runWithEmptyEnvironment(home_, script_, {"mcp"}, input, false);
    ASSERT_EQ(stranded.status, 0) << stranded.err;
    answers = mcpAnswers(stranded);
    ASSERT_EQ(answers.size(), 3u) << stranded.out << stranded.err;
    EXPECT_TRUE(answers[0].contains("result")) << answers[0].dump();
    for (const std::size_t at : {1u, 2u}) {
        EXPECT_EQ(answers[at]["error"]["code"], -32000) << answers[at].dump();
        EXPECT_NE(answers[at]["error"]["message"].get<std::string>().find("the keyring cannot be reached"),
                  std::string::npos)
            << answers[at].dump();
    }
    const auto typed = runWithEmptyEnvironment(home_, script_, {"input", "--tab", tabID, "echo lost"}, "", false);
    EXPECT_EQ(typed.status, 1);
    EXPECT_NE(typed.err.find("the keyring cannot be reached"), std::string::npos) << typed.err;
    EXPECT_FALSE(shows(*tab, "echo lost"));
}

TEST_F(CLIBridge, previewRequestsOfTheScriptReachTheSourceTabsPreview)
{
    preferences_->toolBridgeWritesEnabled.set(true);
    auto tab = openBashTab();
    const auto tabID = QString::fromStdString(tab->id.toString());
    auto& center = TerminalPreviewCenter::shared();
    const auto notes = home_.root() / "notes.md";
    std::ofstream(notes) << "# Notes\n\n- [x] done\n";
    // The script reads the application's epoch from runtime.json, which the bridge publishes.
    ASSERT_TRUE(spinUntil([&] { return fs::exists(bridge_->location().runtimeURL()); }));

    const auto file = corvane({"preview", "--tab", tabID, QString::fromStdString(notes.string())});
    ASSERT_EQ(file.status, 0) << file.err;
    const auto answer = parsed(file);
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["tabID"], tabID.toStdString());
    EXPECT_EQ(answer["message"], L10n::string("preview.accepted"));
    ASSERT_TRUE(center.document(tab->id));
    EXPECT_EQ(center.document(tab->id)->path, notes.string());
    ASSERT_TRUE(spinUntil([&] { return center.document(tab->id)->content().has_value(); }));
    EXPECT_NE(center.document(tab->id)->content()->html->find("\u2611 "), std::string::npos);

    const auto text = corvane({"preview", "--tab", tabID, "--stdin"}, "*from stdin*");
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(center.document(tab->id)->selectedText, "*from stdin*");

    // The application's one refusal reaches standard error; the preview stays.
    std::ofstream(home_.root() / "plain.txt") << "text";
    const auto refused = corvane(
        {"preview", "--tab", tabID, QString::fromStdString((home_.root() / "plain.txt").string())});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, L10n::string("preview.request_error") + "\n");
    EXPECT_EQ(center.document(tab->id)->selectedText, "*from stdin*");

    const auto closed = corvane({"preview", "--tab", tabID, "--close"});
    ASSERT_EQ(closed.status, 0) << closed.err;
    EXPECT_FALSE(center.document(tab->id));
    EXPECT_EQ(requestFiles(), 0u);
}

TEST_F(CLIBridge, theProjectCommandArrangesTheWindowsProjectsAroundRealShells)
{
    auto tab = openBashTab();
    ASSERT_TRUE(spinUntil([&] { return tab->isProcessRunning() && fs::exists(bridge_->location().runtimeURL()); }));
    // The window's panes, which start the terminals the service places.
    TerminalProjectCanvas canvas(workspace_, *preferences_, &window_);
    canvas.setGeometry(0, 0, 900, 560);
    canvas.show();

    // Listing needs no write access; changes do, and are refused without it.
    const auto listed = corvane({"project"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto first = parsed(listed)["projectResult"];
    EXPECT_EQ(first["operation"], "list");
    EXPECT_EQ(first["workspaceID"], workspace_->runtimeWorkspaceID.toString());
    ASSERT_EQ(first["layout"]["projects"].size(), 1u);
    const auto refused = corvane({"project", "createProject", R"({"name":"api"})"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "project_access_denied\n");

    preferences_->toolBridgeWritesEnabled.set(true);
    const std::string folder = home_.root().string();
    const auto created = corvane(
        {"project", "createProject", QString::fromStdString(Json{{"name", "api"}, {"directory", folder}}.dump())});
    ASSERT_EQ(created.status, 0) << created.err;
    const auto made = parsed(created);
    const std::string project = made["projectResult"]["projectID"];
    const std::string newTab = made["tabID"];
    EXPECT_EQ(made["projectResult"]["terminalID"], newTab);
    EXPECT_EQ(workspace_->selectedID(), tab->id) << "the user's selection stays";

    // Split the new tab's pane, with the revision the last answer reported.
    const auto revision = made["projectResult"]["revision"].get<std::uint64_t>();
    const auto epoch = made["projectResult"]["appEpoch"].get<std::string>();
    const Json split = {
        {"terminalID", newTab}, {"axis", "vertical"}, {"expectedEpoch", epoch}, {"expectedRevision", revision}};
    const auto splitted = corvane({"project", "split", QString::fromStdString(split.dump())});
    ASSERT_EQ(splitted.status, 0) << splitted.err;
    const auto pane = parsed(splitted)["projectResult"];
    EXPECT_EQ(pane["projectID"], project);
    const auto stale = corvane({"project", "split", QString::fromStdString(split.dump())});
    EXPECT_EQ(stale.err, "project_layout_changed\n") << "the revision moved on";

    // The new pane runs a real shell; closing its layout tab needs consent.
    const auto paneID = *Uuid::parse(pane["terminalID"].get<std::string>());
    auto paneSession = workspace_->sessionRegistry.sessions().at(paneID);
    ASSERT_TRUE(spinUntil([&] { return paneSession->isProcessRunning(); }));
    const Json close = {{"layoutTabID", pane["layoutTabID"]}};
    const auto unconfirmed = corvane({"project", "closeTab", QString::fromStdString(close.dump())});
    EXPECT_EQ(unconfirmed.err, "terminate_running_required\n");
    auto confirmed = close;
    confirmed["terminateRunning"] = true;
    const auto closed = corvane({"project", "closeTab", QString::fromStdString(confirmed.dump())});
    ASSERT_EQ(closed.status, 0) << closed.err;
    const auto removed = parsed(closed)["projectResult"];
    EXPECT_EQ(removed["processClosure"], "requested");
    EXPECT_EQ(removed["removedTerminalIDs"], Json::array({newTab, paneID.toString()}));
    EXPECT_EQ(workspace_->tabs().size(), 1u);
    EXPECT_EQ(workspace_->tabs()[0]->id, tab->id);
}

TEST_F(CLIBridge, withoutTheApplicationTheScriptSaysSoAndLeavesNoRequestBehind)
{
    openBashTab();
    bridge_->stop();
    bridge_->flushWrites();

    // Nothing answers and no run data names an application (this fixture writes none): the
    // script says Corvane is not running, and the request, which carries the token, goes again.
    preferences_->toolBridgeWritesEnabled.set(true);
    const auto late = corvane({"input", "--timeout", "0.3", "echo", "late"});
    EXPECT_EQ(late.status, 1);
    EXPECT_EQ(late.err, "Corvane is not running, so nothing carried out the tool request. Open Corvane first.\n");
    EXPECT_EQ(requestFiles(), 0u);
    const auto project = corvane({"project", "list", R"({"timeout":0.2})"});
    EXPECT_EQ(project.status, 1);
    EXPECT_EQ(requestFiles(), 0u);

    // Nothing published at all.
    fs::remove(TerminalToolPaths::stateURL());
    fs::remove(bridge_->location().stateURL());
    const auto missing = corvane({"tabs"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Corvane is not publishing tool state yet. Open Corvane first.\n");
}

// Fifty rounds of run, wait and read over a real MCP client: no read straight after a wait
// is behind it (the node script asserts each round).
TEST_F(CLIBridge, aReadStraightAfterAWaitHoldsTheCommandsExitCodeAndWholeOutput)
{
    const fs::path sdk = fs::path(CORVANE_BINARY_DIR) / "node/node_modules/@modelcontextprotocol/sdk";
    ASSERT_TRUE(fs::exists(sdk / "package.json")) << "run scripts/setup.sh: it installs the MCP SDK into build/node";
    preferences_->toolBridgeWritesEnabled.set(true);
    // Room for all fifty rounds of output in the tab's scrollback.
    preferences_->scrollbackLines.set(20000);
    auto tab = openBashTab();
    ASSERT_TRUE(spinUntil([&] { return corvane({"tabs"}).out.find(tab->id.toString()) != std::string::npos; }));
    ::setenv("CORVANE_MCP_SDK", sdk.c_str(), 1);
    const auto result = run(QStringLiteral("node"),
                            {QStringLiteral(CORVANE_CLI_TESTS_DIR "/mcp-rounds.mjs"), QString::fromStdString(script_),
                             QString::fromStdString(tab->id.toString()), QStringLiteral("50")},
                            {}, 300);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_TRUE(result.out.ends_with("rounds 50 ok\n")) << result.out << result.err;
    EXPECT_TRUE(spinUntil([&] { return !tab->aiLease(); }));
}

TEST_F(CLIBridge, aRealMCPClientDrivesATabAndHostileLinesGetErrors)
{
    const fs::path sdk = fs::path(CORVANE_BINARY_DIR) / "node/node_modules/@modelcontextprotocol/sdk";
    ASSERT_TRUE(fs::exists(sdk / "package.json")) << "run scripts/setup.sh: it installs the MCP SDK into build/node";
    preferences_->toolBridgeWritesEnabled.set(true);
    auto tab = openBashTab();
    ASSERT_TRUE(spinUntil([&] { return corvane({"tabs"}).out.find(tab->id.toString()) != std::string::npos; }));
    ::setenv("CORVANE_MCP_SDK", sdk.c_str(), 1);
    const auto result = run(QStringLiteral("node"),
                            {QStringLiteral(CORVANE_CLI_TESTS_DIR "/mcp-client.mjs"), QString::fromStdString(script_),
                             QString::fromStdString(tab->id.toString())},
                            {}, 120);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_TRUE(result.out.ends_with("ok\n")) << result.out << result.err;
    EXPECT_NE(result.out.find("wait outcome matched"), std::string::npos) << result.out;
    // The server released its lease when it was done.
    EXPECT_TRUE(spinUntil([&] { return !tab->aiLease(); }));
    // Its preview call reached the tab's preview.
    const auto preview = TerminalPreviewCenter::shared().document(tab->id);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->selectedText, "# From MCP");
}
