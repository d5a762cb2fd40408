// End to end: the real daemon on a temporary root runs real bash, zsh and fish started with
// the shell-integration files; their markers become the session's command blocks.

#include "app/features/diagnostics/CommandBlockDiagnostics.h"
#include "app/features/host/HeadlessHostScreen.h"
#include "app/features/host/TerminalHostRuntime.h"
#include "app/features/host/tests/HostTestSupport.h"
#include "app/features/shell/LocalShellLaunch.h"
#include "app/features/shell/TerminalShellArgumentEscaper.h"
#include "app/model/session/TerminalSessionRegistry.h"
#include "app/runtime/tests/RuntimeClientFixture.h"

#include <filesystem>
#include <fstream>

using namespace corvane;
using namespace corvane::testing;

namespace {

// The headless screen, keeping the raw bytes too.
class RecordingScreen final : public TerminalHostScreen {
public:
    explicit RecordingScreen(std::int64_t columns = 100) : screen_(columns, 30) {}
    void commit(std::string_view bytes) override
    {
        raw.append(bytes);
        screen_.commit(bytes);
    }
    std::string historyText() override { return screen_.historyText(); }
    void holdGrid(std::int64_t columns, std::int64_t rows) override { screen_.holdGrid(columns, rows); }
    void releaseGrid() override { screen_.releaseGrid(); }
    [[nodiscard]] std::int64_t columns() { return screen_.columns(); }
    std::string raw;

private:
    HeadlessHostScreen screen_;
};

std::size_t occurrences(std::string_view text, std::string_view part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class HostRuntimeShell : public RuntimeClientTest, public ::testing::WithParamInterface<ProfileShellKind> {
protected:
    HostRuntimeShell()
    {
        home_ = base_ + "/home";
        std::filesystem::create_directories(home_);
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home_ + "/.local/share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home_ + "/.cache").c_str(), 1);
    }
    ~HostRuntimeShell() override
    {
        runtimes_.clear();
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    TerminalRuntimeLaunch launchFor(ProfileShellKind kind, PromptStyle prompt = PromptStyle::system)
    {
        TerminalProfile profile;
        profile.id = Uuid::random();
        profile.shell = kind;
        profile.promptStyle = prompt;
        const LocalShellLaunch::Environment inherited{{"PATH", "/usr/bin:/bin"}, {"HOME", home_}, {"LANG", "C.UTF-8"}};
        return LocalShellLaunch::localShellDescriptor(profile, inherited).runtimeLaunch(home_, 100, 30);
    }

    std::shared_ptr<TerminalHostRuntime> makeRuntime(const std::shared_ptr<TerminalSession>& session,
                                                     TerminalInputGate::Hooks hooks = {}, std::int64_t columns = 100)
    {
        if (!hooks.hasRuntimeHandle)
            hooks.hasRuntimeHandle = [] { return true; };
        screen_ = std::make_shared<RecordingScreen>(columns);
        auto runtime = TerminalHostRuntime::make(main_, session, screen_, root_, daemonExecutable(), std::move(hooks));
        runtimes_.push_back(runtime);
        return runtime;
    }

    // Types a command and waits for the block it makes to finish.
    const TerminalCommandBlock* run(TerminalHostRuntime& runtime, TerminalSession& session, const std::string& command)
    {
        const auto before = finishedCount(session);
        EXPECT_TRUE(runtime.sendInput(command + "\r")) << command;
        EXPECT_TRUE(runUntil([&] { return finishedCount(session) > before; }))
            << command << "\n"
            << runtime.cachedHistoryText().value_or("<no output>");
        return session.commandBlocks().empty() ? nullptr : &session.commandBlocks().back();
    }

    static std::size_t finishedCount(const TerminalSession& session)
    {
        std::size_t n = 0;
        for (const auto& b : session.commandBlocks())
            n += b.exitCode.has_value() ? 1 : 0;
        return n;
    }

    // The first prompt: bash and zsh report their context once from their start-up file and
    // again before the prompt; fish once, after its configuration. The prompt itself follows the
    // last report: keys sent before it is drawn would reach the shell before its line editor.
    bool waitForPrompt(const TerminalSession& session)
    {
        const std::size_t reports = GetParam() == ProfileShellKind::fish ? 1 : 2;
        return runUntil([&] {
            if (!session.latestReportedContext.has_value()
                || occurrences(screen_->raw, "\x1b]777;Corvane;context=") < reports)
                return false;
            const std::string& raw = screen_->raw;
            const auto end = raw.find('\a', raw.rfind("\x1b]777;Corvane;context="));
            if (end == std::string::npos)
                return false;
            // The prompt is drawn once the printed text, control sequences aside, ends in a
            // prompt's last character and a space.
            const std::string tail = withoutControlSequences(std::string_view(raw).substr(end + 1));
            for (const std::string_view ending : {"# ", "$ ", "% ", "> ", "\xe2\x9d\xaf "})
                if (tail.size() >= ending.size() && tail.substr(tail.size() - ending.size()) == ending)
                    return true;
            return false;
        });
    }

    static std::string withoutControlSequences(std::string_view bytes)
    {
        std::string text;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != '\x1b') {
                if (static_cast<unsigned char>(bytes[i]) >= 0x20 || bytes[i] == '\n')
                    text.push_back(bytes[i]);
                continue;
            }
            if (i + 1 >= bytes.size())
                break;
            const char kind = bytes[++i];
            if (kind == '[') {
                while (i + 1 < bytes.size() && !(bytes[i + 1] >= 0x40 && bytes[i + 1] <= 0x7e))
                    ++i;
                ++i;
            } else if (kind == ']' || kind == 'P' || kind == '_') {
                while (i + 1 < bytes.size() && bytes[i + 1] != '\a' && !(bytes[i + 1] == '\x1b'))
                    ++i;
                ++i;
                if (i < bytes.size() && bytes[i] == '\x1b')
                    ++i; // the string terminator's backslash
            } else if (kind == '(' || kind == ')' || kind == '#') {
                ++i;
            }
        }
        return text;
    }

    std::string home_;
    std::shared_ptr<RecordingScreen> screen_;
    std::vector<std::shared_ptr<TerminalHostRuntime>> runtimes_;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::string shellLabel(const ::testing::TestParamInfo<ProfileShellKind>& info)
{
    return std::string(toString(info.param));
}

} // namespace

TEST_P(HostRuntimeShell, markersBecomeCommandBlocksAndTheDirectoryFollowsCd)
{
    const auto kind = GetParam();
    auto session = makeHostSession(main_);
    auto runtime = makeRuntime(session);
    runtime->startRuntimeSession(launchFor(kind));
    ASSERT_TRUE(waitForPrompt(*session)) << runtime->cachedHistoryText().value_or("<no output>");
    EXPECT_EQ(session->currentDirectory(), home_);
    EXPECT_EQ(session->shellName(), std::string(toString(kind)));
    EXPECT_EQ(session->executionContext().confidence, TerminalExecutionContextConfidence::observed);

    const auto* ok = run(*runtime, *session, "true");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->command, "true");
    EXPECT_EQ(ok->exitCode, 0);
    const auto* failed = run(*runtime, *session, "sh -c 'exit 3'");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->command, "sh -c 'exit 3'");
    EXPECT_EQ(failed->exitCode, 3);

    // The directory follows cd, into folders whose names a shell would otherwise misread.
    for (const std::string name : {"with space", "it's \"quoted\"", "$(touch pwned)", "-dash", "a,b \xc3\xa9"}) {
        const std::string folder = home_ + "/" + name;
        std::filesystem::create_directories(folder);
        const auto word = TerminalShellArgumentEscaper::escape(std::string_view(folder));
        ASSERT_TRUE(word);
        run(*runtime, *session, "cd " + *word);
        EXPECT_TRUE(runUntil([&] { return session->currentDirectory() == folder; }))
            << name << " -> " << session->currentDirectory().value_or("<none>");
    }
    EXPECT_FALSE(std::filesystem::exists(home_ + "/pwned"));
    EXPECT_FALSE(std::filesystem::exists(home_ + "/$(touch pwned)/pwned"));
}

// Each shell sends start markers (bash from PS0): the daemon's id of a command finds its block,
// whether the marker opened the block or confirmed the typed line's.
TEST_P(HostRuntimeShell, commandIdsMatchTheDaemonsLedger)
{
    const auto kind = GetParam();
    auto session = makeHostSession(main_);
    auto runtime = makeRuntime(session);
    runtime->startRuntimeSession(launchFor(kind));
    ASSERT_TRUE(waitForPrompt(*session));
    const auto* block = run(*runtime, *session, "echo ledger");
    ASSERT_TRUE(block);
    const Uuid id = block->id;
    ASSERT_TRUE(runUntil([&] {
        const auto& info = runtime->handle()->info();
        if (!info || !info->commands)
            return false;
        for (const auto& c : *info->commands) {
            const auto* found = session->commands().commandBlock(c.id);
            if (found && found->id == id && c.exitCode == 0)
                return true;
        }
        return false;
    })) << "the daemon's ledger has no command of block "
        << id.toString();
}

// A line typed while a command runs is the shell's next command: each gets its own block with
// its own output, status and times, whether the shell reports starts (zsh, fish) or not (bash).
TEST_P(HostRuntimeShell, aLineTypedWhileACommandRunsGetsItsOwnBlock)
{
    auto session = makeHostSession(main_);
    auto runtime = makeRuntime(session);
    runtime->startRuntimeSession(launchFor(GetParam()));
    ASSERT_TRUE(waitForPrompt(*session));
    const auto before = session->commandBlocks().size();
    const std::string first = "sleep 2; printf 'AA%sBB\\n' one";
    const std::string second = "printf 'CC%sDD\\n' two";
    ASSERT_TRUE(runtime->sendInput(first + "\r"));
    ASSERT_TRUE(runUntil([&] {
        const auto& blocks = session->commandBlocks();
        return blocks.size() > before && blocks.back().command == first && !blocks.back().endedAt;
    })) << runtime->cachedHistoryText().value_or("<no output>");
    ASSERT_TRUE(runtime->sendInput(second + "\r"));
    ASSERT_TRUE(runUntil([&] { return finishedCount(*session) >= before + 2; }, 20))
        << runtime->cachedHistoryText().value_or("<no output>");
    main_.runFor(0.3); // nothing more comes of it

    const auto& blocks = session->commandBlocks();
    std::string made;
    for (const auto& b : blocks)
        made += b.command + " [" + b.outputTail + "]\n";
    ASSERT_EQ(blocks.size(), before + 2) << made;
    const auto& one = blocks[before];
    const auto& two = blocks[before + 1];
    EXPECT_EQ(one.command, first);
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_EQ(one.completionSource, TerminalCommandCompletionSource::shellIntegration);
    EXPECT_NE(one.outputTail.find("AAoneBB"), std::string::npos) << one.outputTail;
    EXPECT_EQ(one.outputTail.find("CCtwoDD"), std::string::npos) << one.outputTail;
    EXPECT_EQ(two.command, second);
    EXPECT_EQ(two.exitCode, 0);
    EXPECT_EQ(two.completionSource, TerminalCommandCompletionSource::shellIntegration);
    EXPECT_NE(two.outputTail.find("CCtwoDD"), std::string::npos) << two.outputTail;
    EXPECT_EQ(two.outputTail.find("AAoneBB"), std::string::npos) << two.outputTail;
    ASSERT_TRUE(one.endedAt && two.endedAt);
    EXPECT_GE(two.startedAt, *one.endedAt) << "the second ran after the first";
}

// A rebuilt controller re-attaches to the running shell; the replayed output opens no block.
TEST_P(HostRuntimeShell, aRebuiltControllerReattachesToItsShell)
{
    const auto kind = GetParam();
    auto session = makeHostSession(main_);
    auto first = makeRuntime(session);
    int firstReady = 0, firstAttached = 0;
    first->events.ready = [&] { ++firstReady; };
    first->events.attachedExisting = [&] { ++firstAttached; };
    first->startRuntimeSession(launchFor(kind));
    ASSERT_TRUE(waitForPrompt(*session));
    ASSERT_TRUE(run(*first, *session, "echo before"));
    EXPECT_EQ(firstReady, 1) << "a new shell is ready once, however much it writes";
    EXPECT_EQ(firstAttached, 0);
    const auto pid = first->handle()->info()->pid;
    const auto blocks = session->commandBlocks().size();
    first->detach();
    runtimes_.clear();
    EXPECT_TRUE(session->runtimeRequiresExisting);

    auto second = makeRuntime(session);
    int secondReady = 0, secondAttached = 0;
    second->events.ready = [&] { ++secondReady; };
    second->events.attachedExisting = [&] { ++secondAttached; };
    second->startRuntimeSession(launchFor(kind));
    ASSERT_TRUE(runUntil([&] { return second->handle()->info().has_value(); }));
    EXPECT_EQ(second->handle()->info()->pid, pid) << "the same shell, not a new one";
    EXPECT_FALSE(second->handle()->createdNewPTY());
    ASSERT_TRUE(runUntil([&] { return second->contentRevision() > 0; }));
    EXPECT_EQ(session->commandBlocks().size(), blocks) << "replayed markers are not read again";
    EXPECT_EQ(secondAttached, 1) << "re-attached: no start-up commands, no cover";
    EXPECT_EQ(secondReady, 0);
    const auto* after = run(*second, *session, "echo after");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->command, "echo after");
    EXPECT_EQ(session->commandBlocks().size(), blocks + 1);
}

// Output whose cursor moves were worked out for the shell's terminal, at 100 columns and then,
// after a resize, at 70, replayed to a screen of 60 when the tab attaches again: each stretch
// lands at the width it was written for and the whole then reflows, so the text is the one the
// shell drew.
TEST_P(HostRuntimeShell, aReattachedScreenOfAnotherWidthShowsTheTextTheShellDrew)
{
    const auto kind = GetParam();
    auto session = makeHostSession(main_);
    auto first = makeRuntime(session);
    first->startRuntimeSession(launchFor(kind));
    ASSERT_TRUE(waitForPrompt(*session));
    // A line of one and a half rows at 100 columns, two and a bit at 70 and 60; the cursor goes
    // up a row and back to the start of that row, and five letters are written over. The
    // prompt comes a row below.
    const auto wordOf = [](char tag) {
        std::string word;
        for (int i = 0; word.size() < 148; ++i)
            word += std::string(1, static_cast<char>('a' + i % 26)) + tag + std::to_string(100 + i);
        word.resize(148);
        return word;
    };
    const auto script = home_ + "/over.sh";
    std::ofstream(script) << "printf '%s\\033[A\\rHELLO\\n\\n' \"$1\"\n";
    const auto wide = wordOf('w');
    ASSERT_TRUE(run(*first, *session, "sh " + script + " " + wide));
    const auto joined = [&] {
        std::string text = screen_->historyText();
        std::erase(text, '\n');
        return text;
    };
    ASSERT_NE(joined().find("HELLO" + wide.substr(5)), std::string::npos) << screen_->historyText();
    // The daemon's terminal narrows (a window made smaller); the shell writes for 70 columns.
    first->handle()->resize(70, 30);
    ASSERT_TRUE(runUntil([&] { return first->handle()->info() && first->handle()->info()->columns == 70; }));
    const auto narrow = wordOf('n');
    ASSERT_TRUE(run(*first, *session, "sh " + script + " " + narrow));
    first->detach();
    runtimes_.clear();

    auto second = makeRuntime(session, {}, 60);
    second->startRuntimeSession(launchFor(kind));
    const auto drawnAt70 = narrow.substr(0, 70) + "HELLO" + narrow.substr(75);
    ASSERT_TRUE(runUntil([&] { return screen_->columns() == 60 && joined().find(drawnAt70) != std::string::npos; }))
        << screen_->columns() << " columns\n"
        << screen_->historyText();
    EXPECT_NE(joined().find("HELLO" + wide.substr(5)), std::string::npos) << screen_->historyText();
    ASSERT_TRUE(run(*second, *session, "echo after"));
}

// Input passes the gate: a dangerous command is held until the user confirms it.
TEST_P(HostRuntimeShell, aDangerousCommandWaitsForConfirmation)
{
    const auto kind = GetParam();
    auto session = makeHostSession(main_);
    bool answer = false;
    int asked = 0;
    TerminalInputGate::Hooks hooks;
    hooks.settings = [] { return TerminalInputGate::SafetySettings{true, true, "regex:^touch .*held"}; };
    hooks.confirm = [&](const SafetyConfirmation&) {
        ++asked;
        return answer;
    };
    auto runtime = makeRuntime(session, hooks);
    runtime->startRuntimeSession(launchFor(kind));
    ASSERT_TRUE(waitForPrompt(*session));

    const std::string marker = home_ + "/held";
    ASSERT_TRUE(runtime->sendInput("touch " + marker + "\r"));
    ASSERT_TRUE(runtime->sendInput("echo next\r"));
    const auto before = finishedCount(*session);
    ASSERT_TRUE(runUntil([&] { return finishedCount(*session) > before; }));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(std::filesystem::exists(marker)) << "declined: never reached the shell";
    EXPECT_EQ(session->commandBlocks().back().command, "echo next");

    answer = true;
    run(*runtime, *session, "touch " + marker);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(std::filesystem::exists(marker));
}

// The shell still reads the user's own start-up file (bash: the first readable login file
// only), and a profile's prompt style replaces the user's prompt.
TEST_P(HostRuntimeShell, theUsersStartupFilesRunAndThePromptStyleApplies)
{
    const auto kind = GetParam();
    const std::string line = "export CORVANE_TEST_MARK=user-files\n";
    switch (kind) {
    case ProfileShellKind::bash:
        std::ofstream(home_ + "/.profile") << line;
        std::ofstream(home_ + "/.bashrc") << "export CORVANE_TEST_MARK=bashrc-too\n";
        break;
    case ProfileShellKind::zsh: std::ofstream(home_ + "/.zshrc") << line; break;
    default:
        std::filesystem::create_directories(home_ + "/.config/fish");
        std::ofstream(home_ + "/.config/fish/config.fish") << "set -gx CORVANE_TEST_MARK user-files\n";
        break;
    }
    auto session = makeHostSession(main_);
    auto runtime = makeRuntime(session);
    runtime->startRuntimeSession(launchFor(kind, PromptStyle::minimal));
    ASSERT_TRUE(waitForPrompt(*session));
    ASSERT_TRUE(run(*runtime, *session, "echo \"[$CORVANE_TEST_MARK]\""));
    const auto text = runtime->cachedHistoryText().value_or("");
    EXPECT_NE(text.find("\n[user-files]"), std::string::npos) << text;
    EXPECT_NE(text.find(" \xe2\x9d\xaf echo"), std::string::npos) << "the minimal prompt: " << text;
}

// A failure that repeats in a real tab: two give the block's diagnostics, the third the retry
// advice of a run.
TEST_P(HostRuntimeShell, repeatedFailuresGiveDiagnosticsAndRetryAdvice)
{
    if (GetParam() != ProfileShellKind::bash)
        GTEST_SKIP() << "one shell is enough for the diagnostics road";
    auto session = makeHostSession(main_);
    auto runtime = makeRuntime(session);
    runtime->startRuntimeSession(launchFor(GetParam()));
    ASSERT_TRUE(waitForPrompt(*session)) << runtime->cachedHistoryText().value_or("<no output>");

    // A short command line, and a few lines of output before the error: where a block's output
    // begins in the screen text can be off by a few characters, which must not cut the error line.
    std::ofstream(home_ + "/fail.sh") << "echo 'compiling step one'\necho 'compiling step two'\n"
                                         "echo 'error: build failed token=abc123secret' >&2\nexit 2\n";
    const std::string failing = "sh fail.sh";
    ASSERT_TRUE(run(*runtime, *session, "true"));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(run(*runtime, *session, failing));
    // The output of a finished block may still be settling when its exit status arrives.
    const auto diagnostics = [&] { return CommandBlockDiagnostics::make(session->commandBlocks(), true); };
    const auto tails = [&] {
        std::string out;
        for (const auto& b : session->commandBlocks())
            out += b.command + " -> [" + b.outputTail + "]\n";
        return out;
    };
    EXPECT_TRUE(runUntil([&] { return diagnostics().recentFailureCommandID == session->commandBlocks().back().id; }))
        << tails();
    const auto twice = diagnostics();
    EXPECT_EQ(twice.failedCommandCount, 2);
    EXPECT_EQ(twice.latestFailedExitCode, 2);
    ASSERT_TRUE(twice.recentFailureDiagnostic) << runtime->cachedHistoryText().value_or("<no output>");
    EXPECT_NE(twice.recentFailureDiagnostic->find("error: build failed"), std::string::npos);
    EXPECT_EQ(twice.recentFailureDiagnostic->find("abc123secret"), std::string::npos);
    EXPECT_FALSE(twice.repeatedFailureDiagnostic);
    EXPECT_EQ(twice.diagnosticSeverity, CommandDiagnosticSeverity::failed);

    ASSERT_TRUE(run(*runtime, *session, failing));
    EXPECT_TRUE(runUntil([&] { return diagnostics().repeatedFailureDiagnostic.has_value(); })) << tails();
    const auto thrice = diagnostics();
    ASSERT_TRUE(thrice.repeatedFailureDiagnostic);
    const auto& repeated = *thrice.repeatedFailureDiagnostic;
    EXPECT_EQ(repeated.count, 3);
    EXPECT_EQ(repeated.matchKind, RepeatedFailureMatchKind::exact);
    EXPECT_EQ(repeated.contextStability, RepeatedFailureContextStability::stable);
    EXPECT_TRUE(repeated.retryPauseRecommended);
    EXPECT_NE(repeated.retryPauseDecision, RepeatedFailureRetryPauseDecision::none);
    EXPECT_EQ(repeated.retryPauseDecisionAnchorCommandID, session->commandBlocks().back().id);
    EXPECT_EQ(thrice.diagnosticSeverity, CommandDiagnosticSeverity::repeated);
    EXPECT_EQ(thrice.diagnosticCategory, CommandDiagnosticCategory::repeated);
    ASSERT_TRUE(thrice.suggestedNextAction);
    EXPECT_EQ(thrice.suggestedNextAction->id, CommandDiagnosticActionID::inspectRepeatContext);
    const auto report = thrice.sessionDiagnosticsText();
    ASSERT_TRUE(report);
    EXPECT_NE(report->find("\nRepeated failure diagnostic: 3x error: build failed"), std::string::npos) << *report;
    EXPECT_EQ(report->find("abc123secret"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Shells, HostRuntimeShell,
                         ::testing::Values(ProfileShellKind::bash, ProfileShellKind::zsh, ProfileShellKind::fish),
                         shellLabel);

namespace {

class HostRuntimeBash : public HostRuntimeShell {};

} // namespace

// Bash reports a command's start from PS0, which can come well after the typed line's block is
// listed: here PS0 is held until the block has been read and a wait begun on its id. The report
// confirms that block, which keeps its id to the end, and the daemon's id of the command finds it.
TEST_P(HostRuntimeBash, aTypedLinesBlockKeepsItsIdWhenTheShellReportsItsStartLater)
{
    TerminalSessionRegistry registry;
    auto session = makeHostSession(main_);
    registry.registerSession(session, TerminalSessionLocation::mainWindow);
    auto runtime = makeRuntime(session);
    runtime->startRuntimeSession(launchFor(GetParam()));
    ASSERT_TRUE(waitForPrompt(*session)) << runtime->cachedHistoryText().value_or("<no output>");
    ASSERT_TRUE(run(*runtime, *session, "PS0='$(until [ -e ~/gate ]; do sleep 0.05; done)'\"$PS0\""));

    const auto before = session->commandBlocks().size();
    const std::string command = "printf 'held%s\\n' back; (exit 4)";
    ASSERT_TRUE(runtime->sendInput(command + "\r"));
    ASSERT_TRUE(runUntil([&] {
        const auto& blocks = session->commandBlocks();
        return blocks.size() > before && blocks.back().command == command;
    })) << runtime->cachedHistoryText().value_or("<no output>");
    const TerminalCommandBlock listed = session->commandBlocks().back();
    ASSERT_EQ(listed.commandStartSource, TerminalCommandStartSource::userInput) << "the start report is held";
    ASSERT_FALSE(listed.endedAt);

    TerminalWaitSpec spec(TerminalWaitCondition::commandFinished, registry.events()->cursor());
    spec.tabID = session->id;
    spec.commandID = listed.id;
    const auto waits = registry.waits();
    waits->begin("00000000-0000-4000-8000-000000000001", "00000000-0000-4000-8000-0000000000AA", spec);
    std::ofstream(home_ + "/gate") << "go\n";

    std::vector<TerminalWaitResult> done;
    ASSERT_TRUE(runUntil(
        [&] {
            for (auto& result : waits->drainCompletions())
                done.push_back(std::move(result));
            return !done.empty();
        },
        20))
        << runtime->cachedHistoryText().value_or("<no output>");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].outcome, TerminalWaitOutcome::matched) << toString(done[0].outcome);
    EXPECT_EQ(done[0].commandID, listed.id);
    EXPECT_EQ(done[0].commandState, TerminalCommandLifecycleState::failed);

    ASSERT_EQ(session->commandBlocks().size(), before + 1);
    const auto& block = session->commandBlocks().back();
    EXPECT_EQ(block.id, listed.id);
    EXPECT_EQ(block.commandStartSource, TerminalCommandStartSource::shellIntegration)
        << "the shell's report confirmed the listed block";
    EXPECT_EQ(block.exitCode, 4);
    EXPECT_NE(block.outputTail.find("heldback"), std::string::npos) << block.outputTail;
    EXPECT_TRUE(runUntil([&] {
        const auto& info = runtime->handle()->info();
        if (!info || !info->commands)
            return false;
        for (const auto& c : *info->commands)
            if (c.exitCode == 4 && c.id != listed.id && session->commands().commandBlock(c.id) == &block)
                return true;
        return false;
    })) << "the daemon's id of the command finds the block";
}

INSTANTIATE_TEST_SUITE_P(Shells, HostRuntimeBash, ::testing::Values(ProfileShellKind::bash), shellLabel);
