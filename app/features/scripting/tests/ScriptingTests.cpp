// The scripting object model and commands over a workspace whose host controllers only record
// what they are asked (the D-Bus service against real tabs is tested in app/ui/host).
#include "app/features/scripting/CorvaneExecuteScriptCommand.h"
#include "app/features/scripting/CorvaneScriptCommands.h"
#include "app/model/L10n.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"

#include <gtest/gtest.h>

namespace corvane::testing {
namespace {

namespace Code = CorvaneScriptErrorCode;

// Workspace, preferences and profile list reach the commands through the static registry, not as
// arguments, so each test configures it first and clears it afterwards. Tests call a command, wait
// for its outcome, then compare what the controller log recorded.
class Scripting : public WorkspaceTest {
protected:
    void SetUp() override
    {
        workspace = makeWorkspace();
        // Typing commands refuse while this preference is off; the tests of the refusal switch it
        // off themselves.
        preferences->appleScriptInputEnabled.set(true);
        // The lambda reads the member when it is called, so a test can fill storedSSHProfiles
        // after SetUp and the commands still see it.
        CorvaneScriptingRegistry::configure(workspace, preferences, [this] { return storedSSHProfiles; });
        controllerLog->processRunning = true;
        // The length of 6 keeps the NUL and the "x" behind it; built from the bare literal the
        // string would end after "$ ls".
        controllerLog->screen = {.columns = 80, .rows = 2, .screen = std::string("$ ls\0x", 6), .history = {}};
    }
    // The registry outlives a single test, and its profile lambda holds this fixture's address, so
    // both have to be let go before the fixture is destroyed.
    void TearDown() override { CorvaneScriptingRegistry::configure({}, {}, nullptr); }

    std::shared_ptr<TerminalSession> tab()
    {
        // The fixture's uptime moves on before each opening; tests that open a tab through a
        // command do the same by hand.
        uptime += 1;
        return workspace->openNewTab();
    }

    // Runs a command to its outcome.
    template <class Run>
    CorvaneScriptOutcome outcome(Run&& run)
    {
        std::optional<CorvaneScriptOutcome> got;
        run([&](CorvaneScriptOutcome o) { got = std::move(o); });
        // Serves commands that answer before returning as well as those that answer later from the
        // main loop. A missing answer is recorded as a failure, and the default error below lets
        // the caller carry on.
        EXPECT_TRUE(main.runUntil([&] { return got.has_value(); }, 10));
        return got.value_or(CorvaneScriptOutcome(CorvaneScriptError{}));
    }
    static std::optional<CorvaneScriptError> errorOf(const CorvaneScriptOutcome& o)
    {
        // An empty result means the command succeeded, which is why the tests write
        // EXPECT_FALSE(errorOf(...)) for success.
        const auto* e = std::get_if<CorvaneScriptError>(&o);
        return e ? std::optional(*e) : std::nullopt;
    }
    static CorvaneScriptInvocation with(CorvaneScriptValue direct, std::map<std::string, CorvaneScriptValue> args = {})
    {
        return {std::move(direct), std::move(args)};
    }
    CorvaneScriptOutcome write(CorvaneScriptInvocation i)
    {
        return outcome([&](auto done) { CorvaneScriptCommands::writeText(main, i, done); });
    }

    // The bytes the tab's controller took, in order.
    std::vector<std::string> typed() const
    {
        std::vector<std::string> bytes;
        // Only the bytes are compared; the owner stored beside them is dropped. Shortcut playback
        // is logged in a different list, inputs.
        for (const auto& [input, owner] : controllerLog->toolInputs)
            bytes.push_back(input);
        return bytes;
    }

    std::shared_ptr<TerminalPreferences> preferences = std::make_shared<TerminalPreferences>(defaults);
    std::shared_ptr<TerminalWorkspace> workspace;
};

// A script may hold a tab object for longer than the tab lives, so the object must keep its id and
// answer with neutral values once the session is gone.
TEST_F(Scripting, TabObjectsAreSharedAndAClosedTabReadsAsClosed)
{
    auto first = tab();
    auto second = tab();
    const auto tabs = CorvaneScriptRecords::allTabObjects();
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(CorvaneScriptRecords::allTabObjects(), tabs) << "the same objects on every read";
    const auto held = tabs[1];
    auto p = CorvaneScriptRecords::properties(held);
    // Positions count from 1, which leaves 0 free to mean a tab that is no longer in the
    // workspace.
    EXPECT_EQ(p.orderedIndex, 2);
    EXPECT_EQ(p.stateText, "running");
    EXPECT_EQ(p.screenContents, "$ ls x") << "NUL reads as a space";
    EXPECT_TRUE(p.selected);

    ASSERT_TRUE(workspace->closeTab(second, true));
    // The test gives up its own reference too, so the reads below go through a tab object whose
    // session the test no longer holds.
    second.reset();
    EXPECT_EQ(CorvaneScriptRecords::allTabObjects().size(), 1u);
    p = CorvaneScriptRecords::properties(held);
    EXPECT_EQ(p.uniqueID, held->sessionID.toString());
    EXPECT_EQ(p.orderedIndex, 0);
    EXPECT_EQ(p.title, "");
    EXPECT_EQ(p.stateText, "unknown");
    EXPECT_FALSE(p.busy);
    EXPECT_TRUE(p.scriptCommandRecords.empty());

    EXPECT_FALSE(CorvaneScriptRecords::tabWithUniqueID(first->id.toString().insert(0, "x")));
    std::string lower = first->id.toString();
    // The lowered text names the same UUID, so a lookup that parsed the id instead of comparing
    // its text would find the tab and fail here.
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    EXPECT_FALSE(CorvaneScriptRecords::tabWithUniqueID(lower)) << "the comparison is exact";
    EXPECT_EQ(CorvaneScriptRecords::tabWithUniqueID(first->id.toString())->sessionID, first->id);
}

TEST_F(Scripting, TheSelectedTabIsTheFirstUntilOneIsChosen)
{
    auto first = tab();
    auto second = tab();
    // Opening a tab selects it, so the selection has to be cleared by hand to reach the fallback.
    workspace->selectedID.set(std::nullopt);
    EXPECT_EQ(CorvaneScriptRecords::selectedTab()->sessionID, first->id);
    // The fallback holds for the properties as well: the first tab reports itself selected
    // although the workspace has no selected id.
    EXPECT_TRUE(CorvaneScriptRecords::properties(CorvaneScriptRecords::selectedTab()).selected);
    CorvaneScriptRecords::select(*CorvaneScriptRecords::tabObject(second));
    EXPECT_EQ(workspace->selectedID(), second->id);
    // A random id stands for a tab that was closed; the selection made just before must survive
    // the call.
    CorvaneScriptRecords::select(CorvaneScriptTab{Uuid::random(), {}});
    EXPECT_EQ(workspace->selectedID(), second->id) << "a tab that is gone selects nothing";
}

TEST_F(Scripting, TheLastFiftyBlocksBecomeRecords)
{
    auto t = tab();
    for (int i = 1; i <= 60; ++i) {
        t->commands().shellIntegrationCommandStarted("echo " + std::to_string(i), {}, std::nullopt);
        // Block 60 is left active on purpose, so the newest record is a running one.
        if (i < 60)
            t->commands().finishActiveCommand(i % 2, TerminalCommandCompletionSource::shellIntegration, {});
    }
    const auto records = CorvaneScriptRecords::commandRecords(CorvaneScriptRecords::tabObject(t));
    ASSERT_EQ(records.size(), 50u);
    // Sixty blocks less the oldest ten leaves 11 to 60, numbered anew from 0. Block 11 was
    // finished with 11 % 2 = 1, hence the exit code below.
    EXPECT_EQ(records.front().block.command, "echo 11");
    EXPECT_EQ(records.front().index, 0);
    EXPECT_EQ(records.front().exitCodeNumber(), 1);
    const auto& running = records.back();
    EXPECT_TRUE(running.running());
    // A script gets plain numbers, so -1 stands for an exit code or a duration that does not exist
    // yet.
    EXPECT_EQ(running.exitCodeNumber(), -1);
    EXPECT_EQ(running.durationSeconds(), -1);
    // The search gives the index within the same fifty records: 3 is the block of "echo 14", not
    // its place among all sixty.
    const auto found = CorvaneScriptRecords::commandRecordWithUniqueID(CorvaneScriptRecords::tabObject(t),
                                                                       records[3].uniqueID());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->index, 3);
}

TEST_F(Scripting, ADirectParameterNamesATabByPositionOrIdOnly)
{
    auto first = tab();
    auto second = tab();
    // The title makes the "build" case meaningful: a lookup that also matched titles would return
    // this tab.
    second->title.set("build");
    // Whole numbers count as positions whether they come as text, integer or double, and a leading
    // plus is accepted. Positions 0, -1 and 3 lie outside the two open tabs and give nothing, as
    // does an empty value.
    const struct {
        CorvaneScriptValue value;
        std::optional<Uuid> expected;
    } cases[] = {
        {std::string("2"), second->id},       {std::string("+2"), second->id},
        {std::int64_t{1}, first->id},         {2.0, second->id},
        {std::string("0"), std::nullopt},     {std::string("-1"), std::nullopt},
        {std::string("3"), std::nullopt},     {std::string("build"), std::nullopt},
        {first->id.toString(), first->id},    {CorvaneScriptRecords::tabObject(second), second->id},
        {CorvaneScriptValue{}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto target = CorvaneScriptRecords::directParameterTab(c.value);
        EXPECT_EQ(target ? std::optional(target->session->id) : std::nullopt, c.expected)
            << CorvaneScriptRecords::describe(c.value);
    }
}

TEST_F(Scripting, PolicyWaitsAndResults)
{
    EXPECT_TRUE(CorvaneScriptingPolicy::inputAllowed());
    preferences->appleScriptInputEnabled.set(false);
    EXPECT_FALSE(CorvaneScriptingPolicy::inputAllowed());
    // Leaving the preferences out must refuse input rather than fall back to allowing it.
    CorvaneScriptingRegistry::configure(workspace, {}, nullptr);
    EXPECT_FALSE(CorvaneScriptingPolicy::inputAllowed()) << "no preferences: no input";

    // No value means 120 seconds; a given one is held between 1 and 3600, so 0 and -5 become 1 and
    // 5000 becomes 3600.
    const struct {
        std::optional<std::int64_t> given;
        double seconds;
    } waits[] = {{std::nullopt, 120}, {0, 1}, {-5, 1}, {1, 1}, {2, 2}, {5000, 3600}};
    // The -99 is only the label a failure prints for the case without a value.
    for (const auto& w : waits)
        EXPECT_EQ(CorvaneScriptingPolicy::executeTimeout(w.given), w.seconds) << w.given.value_or(-99);

    // The five bytes show both clean-ups: the NUL becomes a space and the trailing line ends go,
    // giving "a b". The duration comes in as milliseconds and leaves as seconds, 1500 to 1.5.
    EXPECT_EQ(CorvaneScriptingPolicy::executeResult(0, std::string("a\0b\n\n", 5), 1500),
              (CorvaneExecuteResult{true, 0, "a b", 1.5}));
    // Without an exit code the run does not count as a success, even though nothing reported a
    // failure.
    EXPECT_EQ(CorvaneScriptingPolicy::executeResult(std::nullopt, "", std::nullopt),
              (CorvaneExecuteResult{false, -1, "", -1}));
    EXPECT_EQ(CorvaneScriptingPolicy::executeResult(2, "x", 0).succeeded, false);
}

TEST_F(Scripting, TypingCommandsCheckInOrderAndTypeThroughTheTabsInputRoad)
{
    auto t = tab();
    const auto closed = CorvaneScriptRecords::tabObject(Uuid::random());
    preferences->appleScriptInputEnabled.set(false);
    // This call has two faults, input switched off and a closed target; the number tells which
    // check ran first.
    EXPECT_EQ(errorOf(write(with(std::string("ls"), {{"targetTab", closed}})))->number, Code::inputDisabled)
        << "the policy comes first";
    preferences->appleScriptInputEnabled.set(true);
    const auto missing = errorOf(write(with(std::string("ls"), {{"targetTab", closed}})));
    // Tab t is open and could have taken the text, but a target that was named and is gone must
    // not be replaced by another tab.
    EXPECT_EQ(*missing, scriptError(Code::tabNotFound, "tools.error.tab_not_found", "selected")) << "no fallback";
    // Empty text is refused only when the newline is off as well, since nothing would be left to
    // type; with the default newline it sends a bare return, as the cases below show.
    EXPECT_EQ(errorOf(write(with(std::string(), {{"newline", false}})))->number, Code::emptyInput);

    // A direct value that is not text, such as 5, types as empty text, and a newline argument that
    // is not a boolean leaves the default of true. Blanks around the text are kept, unlike in
    // execute.
    const struct {
        CorvaneScriptInvocation invocation;
        std::string typed;
    } cases[] = {
        {with(std::string("ls")), "ls\r"},
        {with(std::string("ls"), {{"newline", false}}), "ls"},
        {with(std::string()), "\r"},
        {with(std::int64_t{5}), "\r"},
        {with(std::string(" keep spaces "), {{"newline", std::string("no")}}), " keep spaces \r"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that typed() holds exactly the one write being compared.
        controllerLog->toolInputs.clear();
        EXPECT_FALSE(errorOf(write(c.invocation))) << c.typed;
        EXPECT_EQ(typed(), std::vector<std::string>{c.typed});
    }
    controllerLog->toolInputs.clear();
    const auto key = [&](std::string name) {
        return outcome([&](auto done) { CorvaneScriptCommands::sendKey(main, with(name), done); });
    };
    // Key names are trimmed and matched without regard to case; Ctrl-C arrives as the single byte
    // 3.
    EXPECT_FALSE(errorOf(key(" CTRL_C ")));
    EXPECT_EQ(typed(), std::vector<std::string>{"\x03"});
    EXPECT_EQ(*errorOf(key("hyper-q")), scriptError(Code::unknownKey, "applescript.error.unknown_key", "hyper-q"));

    // A tab whose process does not run gets the attempt after the wait, and the refusal's text.
    controllerLog->processRunning = false;
    controllerLog->toolInputError = TerminalToolError::processUnavailable;
    const auto refused = errorOf(write(with(std::string("ls"))));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->number, Code::inputFailed);
    // The script sees the description of the tool error itself, not a general text for failed
    // input.
    EXPECT_EQ(refused->message, describe(TerminalToolInputError(TerminalToolError::processUnavailable)));
    EXPECT_GE(controllerLog->starts, 1) << "the process was asked to start";
}

TEST_F(Scripting, TabCommandsCloseCreateAndOpenHosts)
{
    auto first = tab();
    auto second = tab();
    const auto close = [&](CorvaneScriptInvocation i) {
        return outcome([&](auto done) { CorvaneScriptCommands::closeTab(i, done); });
    };
    // The error quotes what the script gave, so a missing direct parameter needs a word of its
    // own, checked next.
    EXPECT_EQ(*errorOf(close(with(std::string("3")))),
              scriptError(Code::tabNotFound, "tools.error.tab_not_found", "3"));
    EXPECT_EQ(*errorOf(close(with({}))), scriptError(Code::tabNotFound, "tools.error.tab_not_found", "missing"));
    confirmer->answer = false;
    EXPECT_EQ(errorOf(close(with(std::string("2"))))->number, Code::closeCancelled);
    EXPECT_EQ(workspace->tabs().size(), 2u);
    // The confirmer still answers no here, so the tab can only close because the question is
    // skipped.
    EXPECT_FALSE(errorOf(close(with(std::string("2"), {{"skipConfirmation", true}}))));
    ASSERT_EQ(workspace->tabs().size(), 1u);
    EXPECT_EQ(workspace->tabs().front(), first);

    // The directory argument below has blanks around it and a tilde; the new tab must start in
    // this folder, so both are resolved before the launch.
    const auto folder = dir("projects");
    uptime += 1;
    const auto created = outcome([&](auto done) {
        CorvaneScriptCommands::createTab(with({}, {{"directory", std::string(" ~/projects ")}}), done);
    });
    // The tab sits two variants deep: outcome, then result, then tab pointer. If the command
    // failed, std::get throws and the test ends here.
    const auto* made = std::get_if<std::shared_ptr<CorvaneScriptTab>>(&std::get<CorvaneScriptResult>(created));
    ASSERT_TRUE(made && *made);
    EXPECT_EQ((*made)->sessionID, workspace->selectedSession()->id);
    EXPECT_EQ(workspace->selectedSession()->launchConfiguration.startDirectory(), folder);

    storedSSHProfiles = {sshProfile("me", "db.example.com", "Database")};
    const auto open = [&](std::string name) {
        return outcome([&](auto done) { CorvaneScriptCommands::openSSHProfile(with(name), done); });
    };
    EXPECT_EQ(errorOf(open("  "))->number, Code::emptyInput);
    EXPECT_EQ(*errorOf(open("web")), scriptError(Code::profileNotFound, "applescript.error.profile_not_found", "web"));
    uptime += 1;
    EXPECT_FALSE(errorOf(open("DATABASE"))) << "letter case aside when nothing matches exactly";
    EXPECT_TRUE(workspace->selectedSession()->launchConfiguration.isSSH());
}

TEST_F(Scripting, PlayShortcutRefusesWhatAutomationMayNotPlay)
{
    auto t = tab();
    TerminalShortcut plain;
    plain.id = Uuid::random();
    plain.title = "Deploy";
    plain.events = {TerminalShortcutEvent(Uuid::random(), 0, "make deploy\r", false, std::nullopt, {})};
    // Each copy differs from the playable shortcut by one flag besides id and title, so each
    // refusal can be traced to that flag.
    auto off = plain;
    off.id = Uuid::random();
    off.title = "Manual";
    off.allowsAutomationPlayback = false;
    auto hidden = plain;
    hidden.id = Uuid::random();
    hidden.title = "Login";
    hidden.hasProtectedInput = true;
    workspace->shortcuts.set({plain, off, hidden});
    const auto play = [&](std::string title) {
        return outcome([&](auto done) { CorvaneScriptCommands::playShortcut(main, with(title), done); });
    };
    EXPECT_EQ(*errorOf(play("nothing")),
              scriptError(Code::shortcutNotFound, "applescript.error.shortcut_not_found", "nothing"));
    // The title is found despite its letter case and only then refused, which keeps "not found"
    // apart from "not allowed".
    EXPECT_EQ(errorOf(play("manual"))->number, Code::shortcutAutomationDisabled);
    EXPECT_EQ(errorOf(play("Login"))->number, Code::shortcutNotPlayable);
    EXPECT_FALSE(errorOf(play(" deploy ")));
    // The command may answer before the playback has typed anything, so the input is waited for
    // separately.
    EXPECT_TRUE(main.runUntil([&] { return !controllerLog->inputs.empty(); }, 5));
    EXPECT_EQ(controllerLog->inputs, std::vector<std::string>{"make deploy\r"}) << "typed as keys are";
}

TEST_F(Scripting, ExecuteAnswersWithTheFirstNewBlockSeenFinishedTwice)
{
    auto t = tab();
    auto& commands = t->commands();
    // The baseline gets one finished block and one running block; neither may answer the command
    // started below.
    commands.shellIntegrationCommandStarted("old", {}, std::nullopt);
    commands.finishActiveCommand(0, TerminalCommandCompletionSource::shellIntegration, {});
    commands.shellIntegrationCommandStarted("still running", {}, std::nullopt);
    std::optional<CorvaneScriptOutcome> got;
    (void)CorvaneExecuteScriptCommand::start(main, with(std::string("  make test \n")),
                                             [&](CorvaneScriptOutcome o) { got = std::move(o); });
    ASSERT_TRUE(main.runUntil([&] { return !controllerLog->toolInputs.empty(); }, 5));
    EXPECT_EQ(typed(), std::vector<std::string>{"make test\r"});
    // The block that ran before finishes: it is of the baseline and completes nothing.
    commands.finishActiveCommand(1, TerminalCommandCompletionSource::shellIntegration, {});
    // Gives the waiting command time to look at the finished baseline block and still not answer.
    main.runFor(0.6);
    EXPECT_FALSE(got);
    commands.shellIntegrationCommandStarted("make test", {}, std::nullopt);
    commands.finishActiveCommand(2, TerminalCommandCompletionSource::shellIntegration,
                                 {std::string("make test\nfailed\n\n")});
    // A second new block finishes before the main loop runs again, so both are there at the next
    // look; exit code 2 rather than 0 proves that the earlier one is taken.
    commands.shellIntegrationCommandStarted("second", {}, std::nullopt);
    commands.finishActiveCommand(0, TerminalCommandCompletionSource::shellIntegration, {});
    ASSERT_TRUE(main.runUntil([&] { return got.has_value(); }, 5));
    const auto& result = std::get<CorvaneExecuteResult>(std::get<CorvaneScriptResult>(*got));
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.exitCode, 2) << "the earlier of two new blocks";

    // Without a block before the deadline: the time-out; a closed tab: tab not found.
    got.reset();
    (void)CorvaneExecuteScriptCommand::start(main, with(std::string("sleep 9"), {{"timeout", std::int64_t{1}}}),
                                             [&](CorvaneScriptOutcome o) { got = std::move(o); });
    ASSERT_TRUE(main.runUntil([&] { return got.has_value(); }, 10));
    EXPECT_EQ(*errorOf(*got), scriptError(Code::timeout, "applescript.error.timeout"));
    got.reset();
    (void)CorvaneExecuteScriptCommand::start(main, with(std::string("sleep 9")),
                                             [&](CorvaneScriptOutcome o) { got = std::move(o); });
    // The log is not cleared in this test: "make test" and the two sleeps make three. Waiting for
    // the third makes sure the tab closes after the text was typed, while the command waits for a
    // block.
    ASSERT_TRUE(main.runUntil([&] { return controllerLog->toolInputs.size() == 3; }, 5));
    ASSERT_TRUE(workspace->closeTab(t, true));
    ASSERT_TRUE(main.runUntil([&] { return got.has_value(); }, 5));
    EXPECT_EQ(*errorOf(*got), scriptError(Code::tabNotFound, "tools.error.tab_not_found", t->id.toString()));
    // A new tab is opened for the last case, so that the refusal comes from the blank text and not
    // from a missing tab.
    got.reset();
    (void)tab();
    (void)CorvaneExecuteScriptCommand::start(main, with(std::string(" \n")),
                                             [&](CorvaneScriptOutcome o) { got = std::move(o); });
    // The main loop has not run since start, so the outcome can be read only because the callback
    // was called before start returned.
    EXPECT_EQ(errorOf(*got)->number, Code::emptyInput) << "answered at once";
}

} // namespace
} // namespace corvane::testing
