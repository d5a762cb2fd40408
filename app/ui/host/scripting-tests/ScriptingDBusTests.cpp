// Scripting end to end: gdbus calls the application's D-Bus service on a private session bus
// while real bash tabs run in the real daemon. The bus also carries a real Secret Service,
// which holds the token of the paired client every call presents.

#include "Vorlith/view/QtMainQueue.h"
#include "app/ui/scripting/CorvaneScriptingDBusService.h"
#include "app/features/scripting/CorvaneScriptingRegistry.h"
#include "app/features/tools/TerminalToolAccess.h"
#include "app/model/L10n.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/profiles/TerminalProfileStore.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/runtime/tests/RuntimeClientFixture.h"
#include "app/ui/host/TerminalHostController.h"
#include "app/ui/host/tests/DaemonTabs.h"
#include "app/ui/host/tests/HostTabTestSupport.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "common/tests/TemporaryHome.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The child started in `call` gets this environment, so gdbus sees the same session bus address
// and home as the test process.
extern char** environ;

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

// Both the pairing in the constructor and the arguments in `call` use this one id, because a token
// is issued for the client it was paired with.
constexpr const char* client = "script-e2e";

// What one gdbus call printed, and whether it succeeded.
struct Reply {
    // True only when gdbus ended by itself with status 0, so an error reply from the service
    // leaves it false.
    bool ok = false;
    // Standard output and standard error in one string: a test finds the returned values and the
    // D-Bus error names in the same place.
    std::string text;
};

// Runs the service and its caller around one workspace: the service answers inside the test
// process, while `call` starts gdbus as a separate process and keeps the event loop turning.
// `RuntimeClientTest` stands first among the bases because `DaemonTabs` is constructed from its
// `root_`.
class ScriptingDBus : public RuntimeClientTest, protected DaemonTabs {
protected:
    ScriptingDBus() : DaemonTabs(root_)
    {
        // The token is issued and the registry configured before the service starts, so the first
        // call that arrives already finds a paired client and a workspace.
        token_ = TerminalToolAccess::pair(client);
        CorvaneScriptingRegistry::configure(workspace_, preferences_, nullptr);
        started_ = service_.start();
    }
    ~ScriptingDBus() override
    {
        // The service stops before the registry is emptied, so no call is served without a
        // workspace. Both happen in the destructor's body, while the members and bases are still
        // alive.
        service_.stop();
        CorvaneScriptingRegistry::configure({}, {}, nullptr);
    }

    // `gdbus call` of a method, with the client's id and token first; the event loop turns
    // while gdbus waits for the answer.
    Reply call(const std::string& path, const std::string& method, std::vector<std::string> arguments,
               const std::string& token = {})
    {
        // The method's own arguments follow the id and the token. gdbus gives up after 60 seconds,
        // below the 90 passed to `spinUntil`, so a silent service shows up as a failed reply with
        // its text.
        std::vector<std::string> argv{"gdbus",
                                      "call",
                                      "--session",
                                      "--dest",
                                      CorvaneScriptingDBusService::serviceName,
                                      "--object-path",
                                      path,
                                      "--method",
                                      method,
                                      "--timeout",
                                      "60",
                                      client,
                                      token.empty() ? token_ : token};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // These pointers lead into the strings of `argv`, which must not grow or change from here
        // until the process has been spawned.
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        // posix_spawnp finds the end of the argument list by this null pointer.
        args.push_back(nullptr);
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Both output streams go into the one pipe, because gdbus prints results on standard
        // output and errors on standard error.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        // The child has no use for the read end. The parent in turn closes its write end after the
        // spawn, since the pipe would otherwise never report its end.
        posix_spawn_file_actions_addclose(&actions, out[0]);
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawnp(&pid, "gdbus", &actions, nullptr, args.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::fcntl(out[0], F_SETFL, O_NONBLOCK);
        Reply reply;
        int status = 0;
        bool exited = false;
        // The service answers on this thread's event loop, so the pipe is non-blocking: a read
        // that waited for gdbus would keep the service from producing the very answer gdbus waits
        // for.
        EXPECT_TRUE(spinUntil(
            [&] {
                char buffer[4096];
                ssize_t n;
                // Takes all that is there now. The loop ends with n at 0 when the pipe has reached
                // its end, and at -1 when there is just nothing to read yet.
                while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
                    reply.text.append(buffer, static_cast<std::size_t>(n));
                // Once the child has been reaped, `exited` stays true and waitpid is not called
                // again, as a second call would no longer find that process.
                exited = exited || ::waitpid(pid, &status, WNOHANG) == pid;
                // Both conditions are needed: a process that has exited may leave output in the
                // pipe, and a closed pipe does not yet give the exit status.
                return exited && n == 0;
            },
            90))
            << method;
        ::close(out[0]);
        // A gdbus killed by a signal or still running at the end of the wait counts as failed, as
        // does one with a nonzero status.
        reply.ok = exited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return reply;
    }
    // For methods of the application object. Calls on a single tab go through `call` with
    // `tabPath`.
    Reply app(const std::string& method, std::vector<std::string> arguments = {})
    {
        return call(CorvaneScriptingDBusService::applicationPath, method, std::move(arguments));
    }
    static std::string tabPath(const TerminalSession& tab)
    {
        std::string hex = tab.id.toString();
        // A D-Bus object path allows only letters, digits and underscores between its slashes, so
        // the dashes of the id are dropped: "12ab-34cd" would become "12ab34cd".
        std::erase(hex, '-');
        return CorvaneScriptingDBusService::tabPathPrefix + hex;
    }

    // Constructed after the bases, so the main queue it is given already exists, and destroyed
    // before them.
    CorvaneScriptingDBusService service_{qtMain_};
    // The result of `start` is kept for the tests to assert, because a fatal gtest assertion can't
    // be used in a constructor.
    bool started_ = false;
    std::string token_;
};

TEST_F(ScriptingDBus, EveryCallNeedsThePairedTokenAndInputNeedsConsent)
{
    ASSERT_TRUE(started_);
    auto tab = openBashTab();
    // The client id is the paired one and just the token is wrong, so the refusal is due to the
    // token.
    const auto denied = call(CorvaneScriptingDBusService::applicationPath,
                             "com.corvane.terminal.Application.GetProperties", {}, "not-the-token");
    EXPECT_FALSE(denied.ok);
    EXPECT_NE(denied.text.find(CorvaneScriptingDBusService::accessDeniedError), std::string::npos) << denied.text;

    const auto properties = app("com.corvane.terminal.Application.GetProperties");
    ASSERT_TRUE(properties.ok) << properties.text;
    EXPECT_NE(properties.text.find(tabPath(*tab)), std::string::npos) << properties.text;
    // This test leaves the preference untouched, so the value reported here is its default.
    EXPECT_NE(properties.text.find("'scriptInputAllowed': <false>"), std::string::npos) << properties.text;

    // Off until the user turns it on: nothing is typed.
    const auto refused = app("com.corvane.terminal.Application.WriteText", {"<'echo never'>", "{}"});
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.text.find("com.corvane.terminal.Error.InputDisabled"), std::string::npos) << refused.text;
    EXPECT_NE(refused.text.find(L10n::string("applescript.error.input_disabled")), std::string::npos);
    // That something does not appear can't be waited for, so the tab gets a fixed time in which
    // typed text would have reached the screen.
    spin(0.3);
    EXPECT_FALSE(shows(*tab, "never"));

    std::ifstream audit(home_.root() / "data" / "Corvane" / "Tools" / "access-audit.jsonl");
    const std::string lines((std::istreambuf_iterator<char>(audit)), std::istreambuf_iterator<char>());
    // The only WriteText call of this test was the refused one, so refused calls are recorded too.
    EXPECT_NE(lines.find("dbus.WriteText"), std::string::npos) << lines;
    EXPECT_EQ(lines.find(token_), std::string::npos) << "no token in the audit";
}

TEST_F(ScriptingDBus, ScriptsTypeIntoADaemonTabAndExecuteWaitsForTheCommand)
{
    ASSERT_TRUE(started_);
    // Input is off by default, and the commands below would be refused with InputDisabled without
    // this.
    preferences_->appleScriptInputEnabled.set(true);
    auto tab = openBashTab();
    ASSERT_TRUE(tab->controller().runtimeHandle()) << "the tab's shell lives in the daemon";

    // Arguments are in GVariant text form: `<...>` wraps a value in a variant, and the braces hold
    // the options, here the target tab as an object path.
    const auto written = app("com.corvane.terminal.Application.WriteText",
                             {"<'echo written-$((20+1))'>", "{'targetTab': <objectpath '" + tabPath(*tab) + "'>}"});
    ASSERT_TRUE(written.ok) << written.text;
    // The typed line shows `$((20+1))` and only the shell turns it into 21, so "written-21" proves
    // that the command ran and was not merely echoed.
    EXPECT_TRUE(spinUntil([&] { return shows(*tab, "written-21"); })) << screenText(*hostController(*tab)->view());
    EXPECT_TRUE(spinUntil([&] { return !tab->aiLease(); })) << "the passing lease is given back";

    // Interrupted once its list runs (a Ctrl-C then ends the whole list), and its block closed.
    ASSERT_TRUE(app("com.corvane.terminal.Application.WriteText", {"<'echo zz-$((1+1)); sleep 30'>", "{}"}).ok);
    // The sum is printed just before `sleep 30` begins, so seeing "zz-2" means that the list is
    // running and Ctrl-C will reach it, not an idle prompt.
    ASSERT_TRUE(spinUntil([&] { return shows(*tab, "zz-2"); })) << screen(*tab);
    const auto interrupted = app("com.corvane.terminal.Application.SendKey", {"<'ctrl_c'>", "{}"});
    ASSERT_TRUE(interrupted.ok) << interrupted.text;
    // The next command is sent only when no block is active and the last one, identified by its
    // text, has an end. Otherwise Execute could meet a shell still busy with the interrupted list.
    EXPECT_TRUE(spinUntil([&] {
        const auto& blocks = tab->commandBlocks();
        return !tab->activeCommandBlockID() && !blocks.empty() && blocks.back().endedAt
               && blocks.back().command.find("sleep 30") != std::string::npos;
    }));
    // Compared as optionals, so a block without an exit code passes as well as one with a nonzero
    // code.
    EXPECT_NE(tab->commandBlocks().back().exitCode, std::optional<std::int32_t>(0)) << "interrupted";

    // The blanks around the command are deliberate: the tab's properties further down list it
    // without them.
    const auto executed = app("com.corvane.terminal.Application.Execute", {"<'  echo exec-$((6*7)) '>", "{}"});
    ASSERT_TRUE(executed.ok) << executed.text;
    EXPECT_NE(executed.text.find("'succeeded': <true>"), std::string::npos) << executed.text;
    EXPECT_NE(executed.text.find("'exitCode': <int64 0>"), std::string::npos) << executed.text;
    EXPECT_NE(executed.text.find("exec-42"), std::string::npos) << executed.text;

    // The parentheses start a subshell, so status 3 is reported without ending the tab's own
    // shell. The D-Bus call succeeds all the same: a failing command is a result, not a call
    // error.
    const auto failed = app("com.corvane.terminal.Application.Execute", {"<'(exit 3)'>", "{}"});
    ASSERT_TRUE(failed.ok) << failed.text;
    EXPECT_NE(failed.text.find("'succeeded': <false>"), std::string::npos) << failed.text;
    EXPECT_NE(failed.text.find("'exitCode': <int64 3>"), std::string::npos) << failed.text;

    // One second is allowed for a command of twenty, so here the call itself fails, unlike the
    // failing command above.
    const auto late = app("com.corvane.terminal.Application.Execute", {"<'sleep 20'>", "{'timeout': <1>}"});
    EXPECT_FALSE(late.ok);
    EXPECT_NE(late.text.find("com.corvane.terminal.Error.Timeout"), std::string::npos) << late.text;
    // Ends the sleep that the timed-out call left running. The key is written with a hyphen here
    // and with an underscore earlier, and both spellings are accepted.
    ASSERT_TRUE(app("com.corvane.terminal.Application.SendKey", {"<'ctrl-c'>", "{}"}).ok);

    // The same tab asked through its own object path, which must give its state, its commands and
    // its text.
    const auto properties = call(tabPath(*tab), "com.corvane.terminal.Tab.GetProperties", {});
    ASSERT_TRUE(properties.ok) << properties.text;
    EXPECT_NE(properties.text.find("'stateText': <'running'>"), std::string::npos) << properties.text;
    EXPECT_NE(properties.text.find("'commandText': <'echo exec-$((6*7))'>"), std::string::npos) << properties.text;
    EXPECT_NE(properties.text.find("written-21"), std::string::npos) << "the screen" << properties.text;
}

// A command sent while an earlier one still runs is answered with its own block: the shell
// runs it once the earlier one ends.
TEST_F(ScriptingDBus, ExecuteAfterOneThatTimedOutAnswersItsOwnCommand)
{
    ASSERT_TRUE(started_);
    preferences_->appleScriptInputEnabled.set(true);
    auto tab = openBashTab();
    // The call gives up after one second, but the shell goes on: it sleeps for two and then prints
    // "first-1".
    const auto late = app("com.corvane.terminal.Application.Execute",
                          {"<'sleep 2; echo first-$((0+1))'>", "{'timeout': <1>}"});
    EXPECT_FALSE(late.ok);
    EXPECT_NE(late.text.find("com.corvane.terminal.Error.Timeout"), std::string::npos) << late.text;

    const auto next = app("com.corvane.terminal.Application.Execute", {"<'echo second-$((1+1))'>", "{}"});
    ASSERT_TRUE(next.ok) << next.text;
    EXPECT_NE(next.text.find("second-2"), std::string::npos) << next.text;
    // The earlier output appears while this call is waiting, so an answer taken from the wrong
    // block would contain it.
    EXPECT_EQ(next.text.find("first-1"), std::string::npos) << next.text;
    EXPECT_NE(next.text.find("'exitCode': <int64 0>"), std::string::npos) << next.text;

    // The second command could run only after the first had ended, so by now the block of the
    // first is complete.
    const auto& blocks = tab->commandBlocks();
    const auto first = std::find_if(blocks.begin(), blocks.end(),
                                    [](const auto& b) { return b.command == "sleep 2; echo first-$((0+1))"; });
    // Fatal, because the lines below dereference the iterator.
    ASSERT_NE(first, blocks.end());
    EXPECT_EQ(first->exitCode, 0) << "the earlier command kept its own end";
    EXPECT_NE(first->outputTail.find("first-1"), std::string::npos) << first->outputTail;
}

TEST_F(ScriptingDBus, TabsAreOpenedSelectedAndClosedByScripts)
{
    ASSERT_TRUE(started_);
    auto first = openBashTab();
    const auto created = app("com.corvane.terminal.Application.CreateTab", {"<''>", "{}"});
    ASSERT_TRUE(created.ok) << created.text;
    // Fatal, because the next line takes the element at index 1.
    ASSERT_EQ(workspace_->tabs().size(), 2u);
    auto second = workspace_->tabs()[1];
    const auto secondPath = tabPath(*second);
    EXPECT_NE(created.text.find(secondPath), std::string::npos) << created.text;

    // Selects the first tab explicitly, so the check does not depend on which tab creation left
    // selected.
    ASSERT_TRUE(call(tabPath(*first), "com.corvane.terminal.Tab.Select", {}).ok);
    EXPECT_EQ(workspace_->selectedID(), first->id);
    const auto found = app("com.corvane.terminal.Application.TabWithUniqueID", {second->id.toString()});
    EXPECT_NE(found.text.find("(true, objectpath '" + secondPath + "')"), std::string::npos) << found.text;
    // Gives up the test's own hold on the tab before it is closed. The path was saved in
    // `secondPath` because `second` is null from here on.
    second.reset();

    // There are two tabs, so a third can't be found. The target is a string here and an integer in
    // the next call.
    const auto missing = app("com.corvane.terminal.Application.CloseTab", {"<'3'>", "{}"});
    EXPECT_NE(missing.text.find("com.corvane.terminal.Error.TabNotFound"), std::string::npos) << missing.text;
    // Positions count from 1: of the two tabs, 2 is the one created by the script, as the query of
    // its path below confirms.
    const auto closed = app("com.corvane.terminal.Application.CloseTab", {"<2>", "{'skipConfirmation': <true>}"});
    ASSERT_TRUE(closed.ok) << closed.text;
    EXPECT_EQ(workspace_->tabs().size(), 1u);
    spin(0.2);
    // The path of a closed tab still answers, with the state "unknown" instead of an error.
    const auto gone = call(secondPath, "com.corvane.terminal.Tab.GetProperties", {});
    ASSERT_TRUE(gone.ok) << gone.text;
    EXPECT_NE(gone.text.find("'stateText': <'unknown'>"), std::string::npos) << gone.text;
}

TEST_F(ScriptingDBus, AScriptPlaysAShortcutIntoADaemonTabButNotProtectedInput)
{
    ASSERT_TRUE(started_);
    preferences_->appleScriptInputEnabled.set(true);
    auto tab = openBashTab();
    // Builds a shortcut of a single event with a fresh id, and returns it in its normalized form.
    const auto make = [](std::string title, TerminalShortcutEvent event) {
        TerminalShortcut s;
        s.id = Uuid::random();
        s.title = std::move(title);
        s.events = {std::move(event)};
        return s.normalized();
    };
    // Marked as needing echo off and given a vault reference, with text no other part of the test
    // uses, so one search of the screen would reveal a leak.
    auto hidden = make("Login", TerminalShortcutEvent(Uuid::random(), 0, {}, true, "vault/login", "pw-zq7\r"));
    workspace_->shortcuts.set(
        {make("Greet", TerminalShortcutEvent(Uuid::random(), 0, "echo played-$((2+3))\r", false, std::nullopt, {})),
         hidden});

    // Asked for in lower case while the title is "Greet": the lookup ignores case.
    const auto played = app("com.corvane.terminal.Application.PlayShortcut", {"<'greet'>", "{}"});
    ASSERT_TRUE(played.ok) << played.text;
    EXPECT_TRUE(spinUntil([&] { return shows(*tab, "played-5"); })) << screen(*tab);
    // Playback is over before the refusals are tried, so they can't come from a shortcut still
    // being played.
    EXPECT_TRUE(spinUntil([&] { return !tab->isPlayingShortcut(); }));

    // The first title exists but holds protected input, the second is not in the list, and each
    // must give its own error.
    const struct {
        const char* title;
        const char* error;
    } refusals[] = {
        {"Login", "com.corvane.terminal.Error.ShortcutNotPlayable"},
        {"Nowhere", "com.corvane.terminal.Error.ShortcutNotFound"},
    };
    for (const auto& r : refusals) {
        const auto refused = app("com.corvane.terminal.Application.PlayShortcut",
                                 {std::string("<'") + r.title + "'>", "{}"});
        EXPECT_FALSE(refused.ok) << r.title;
        EXPECT_NE(refused.text.find(r.error), std::string::npos) << refused.text;
    }
    EXPECT_FALSE(shows(*tab, "pw-zq7")) << "protected input is never typed for a script";
}

// Only an absent target means the selected tab: a target that names no live tab is refused,
// whatever the command, and nothing is typed anywhere and no selection moves.
TEST_F(ScriptingDBus, ATargetThatNamesNoLiveTabIsRefusedAndNothingReachesTheSelectedTab)
{
    ASSERT_TRUE(started_);
    preferences_->appleScriptInputEnabled.set(true);
    auto first = openBashTab();
    auto second = openBashTab();
    // Makes the first tab the selected one, so that it is where a command would land if a bad
    // target fell back to the selection.
    ASSERT_TRUE(call(tabPath(*first), "com.corvane.terminal.Tab.Select", {}).ok);
    ASSERT_EQ(workspace_->selectedID(), first->id);
    // The text begins with "never-" like that of the other commands, so one search at the end
    // covers all four methods.
    workspace_->shortcuts.set({[] {
        TerminalShortcut s;
        s.id = Uuid::random();
        s.title = "Greet";
        s.events = {TerminalShortcutEvent(Uuid::random(), 0, "echo never-played\r", false, std::nullopt, {})};
        return s.normalized();
    }()});
    // A tab that existed once: its object path is well formed, its tab is gone.
    auto closing = openBashTab();
    // The path must be taken while the tab is still at hand, as `closing` is reset below.
    const auto closedPath = tabPath(*closing);
    ASSERT_TRUE(workspace_->closeTab(closing, true));
    closing.reset();
    // Opening and closing the third tab may have moved the selection, and the loop below compares
    // against the first tab.
    ASSERT_TRUE(call(tabPath(*first), "com.corvane.terminal.Tab.Select", {}).ok);

    // In order: text that is no path, a tab path with 8 digits instead of 32, one of full length
    // for which no tab exists, the path of the closed tab, and a path without a tab part.
    const std::string targets[] = {
        "<'zzz'>",
        "<objectpath '/com/corvane/terminal/tab/DEADBEEF'>",
        "<objectpath '/com/corvane/terminal/tab/" + std::string(32, '0') + "'>",
        "<objectpath '" + closedPath + "'>",
        "<objectpath '/com/corvane/terminal'>",
    };
    // Each method with its first argument, valid in itself, so that the target is the only reason
    // to refuse.
    const struct {
        const char* method;
        const char* direct;
    } commands[] = {
        {"Execute", "<'echo never-executed'>"},
        {"WriteText", "<'echo never-written'>"},
        {"SendKey", "<'enter'>"},
        {"PlayShortcut", "<'Greet'>"},
    };
    const auto notFound = L10n::format("tools.error.tab_not_found", {"selected"});
    // Five targets with four methods make twenty calls, and the selection is checked after each
    // one so that a failure names its pair.
    for (const auto& target : targets) {
        for (const auto& command : commands) {
            const auto refused = app(std::string("com.corvane.terminal.Application.") + command.method,
                                     {command.direct, "{'targetTab': " + target + "}"});
            EXPECT_FALSE(refused.ok) << command.method << " " << target << ": " << refused.text;
            EXPECT_NE(refused.text.find("com.corvane.terminal.Error.TabNotFound"), std::string::npos)
                << command.method << " " << target << ": " << refused.text;
            EXPECT_NE(refused.text.find(notFound), std::string::npos) << refused.text;
            EXPECT_EQ(workspace_->selectedID(), first->id) << command.method << " " << target;
        }
    }
    EXPECT_FALSE(first->isPlayingShortcut());
    // The command blocks are searched as well as the screens, in both tabs, so a command that ran
    // without visible output would be noticed too.
    for (const auto& tab : {first, second})
        for (const auto& block : tab->commandBlocks())
            EXPECT_EQ(block.command.find("never-"), std::string::npos) << block.command;
    EXPECT_FALSE(shows(*first, "never-"));
    EXPECT_FALSE(shows(*second, "never-"));

    // Absent, the target is the selected tab; given, the tab named.
    const auto selected = app("com.corvane.terminal.Application.Execute", {"<'echo absent-$((2*3))'>", "{}"});
    ASSERT_TRUE(selected.ok) << selected.text;
    EXPECT_NE(selected.text.find("absent-6"), std::string::npos) << selected.text;
    EXPECT_TRUE(shows(*first, "absent-6"));
    const auto named = app("com.corvane.terminal.Application.Execute",
                           {"<'echo named-$((3*3))'>", "{'targetTab': <objectpath '" + tabPath(*second) + "'>}"});
    ASSERT_TRUE(named.ok) << named.text;
    EXPECT_NE(named.text.find("named-9"), std::string::npos) << named.text;
    EXPECT_TRUE(shows(*second, "named-9"));
    EXPECT_FALSE(shows(*first, "named-9"));
    EXPECT_FALSE(shows(*second, "absent-6"));
    EXPECT_EQ(workspace_->selectedID(), second->id) << "the tab typed into becomes the selected one";
}

} // namespace
