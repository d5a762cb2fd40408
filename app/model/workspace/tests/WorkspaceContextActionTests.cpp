/*
 * Checks how a session holds back a command or shortcut meant for a certain directory and user
 * until its shell reports being there, and how a workspace opens a tab for such a context. The
 * tests play the shell's part: they mark the start-up commands finished, signal a command's end
 * for the prompt, then send reports by hand, in the order the session waits for. What gets typed
 * is read back from the shared controller log, and quoted text is also run through real bash to
 * show that it survives the shell's parsing.
 */
#include "app/model/workspace/TerminalContextExecutionError.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"

#include <cstdio>
#include <fstream>

using namespace corvane;
using namespace corvane::testing;

namespace {

// An absent directory or user asks for nothing, so a report with any value there satisfies it.
// Tests that need another target change the returned copy.
TerminalExecutionContext localContext(std::optional<std::string> directory, std::optional<std::string> user)
{
    TerminalExecutionContext c;
    c.targetKind = TerminalExecutionTargetKind::local;
    c.targetFingerprint = "local";
    c.workingDirectory = std::move(directory);
    c.user = std::move(user);
    return c;
}

// An absent user stands for a shell that does not say who it runs as, which is not the same as a
// matching user.
TerminalShellReportedContext report(std::optional<std::string> directory, std::optional<std::string> user)
{
    TerminalShellReportedContext r;
    r.workingDirectory = std::move(directory);
    r.user = std::move(user);
    return r;
}

// What bash prints for `text` (a typed line without its carriage return) followed by `tail`.
std::string bashOutput(const std::string& in, std::string text, const std::string& tail)
{
    // The carriage return is the Enter key in the log. bash treats it as an ordinary character, so
    // left in place it would become part of the last word, such as the folder name given to cd.
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    const std::string script = in + "/script.sh";
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk before bash reads it.
    std::ofstream(script) << text << tail << "\n";
    std::string out;
    // Errors are merged into the output, so a shell failure shows up in the compared text. The
    // folder is put in single quotes without escaping and must not contain one itself. If the pipe
    // cannot be opened, the result is empty.
    if (FILE* pipe = ::popen(("cd '" + in + "' && bash script.sh 2>&1").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

// The shell's report of a command's end, which comes before each prompt.
void reachPrompt(TerminalSession& s)
{
    s.commands().applyShellEvent(TerminalShellIntegrationEvent::commandFinished(0), TerminalTranscript{}, std::nullopt);
}

} // namespace

class ContextActionTest : public WorkspaceTest {};

// The command needs three things in turn: finished start-up commands, a prompt, and a report that
// comes after that prompt. Each check of an empty log supplies one more of them and shows that it
// is not yet enough.
TEST_F(ContextActionTest, commandWaitsForStartupAndAReportThenTypesOnce)
{
    auto s = makeSession();
    s->queueContextCommand("make test", localContext(std::nullopt, std::nullopt));
    EXPECT_EQ(controllerLog->starts, 1);
    EXPECT_TRUE(controllerLog->inputs.empty()) << "start-up commands are not done";
    s->commands().markStartupCommandsFinished();
    EXPECT_TRUE(controllerLog->inputs.empty()) << "no report yet";
    // The start-up file's report comes before the line editor has the terminal.
    s->applyReportedContext(report("/anywhere", "alice"));
    EXPECT_TRUE(controllerLog->inputs.empty()) << "typed before the first prompt";
    reachPrompt(*s);
    EXPECT_TRUE(controllerLog->inputs.empty()) << "the prompt's own report follows its end";
    s->applyReportedContext(report("/anywhere", "alice"));
    EXPECT_EQ(controllerLog->inputs, (std::vector<std::string>{"make test\r"}));
    // The action is cleared when its command is typed, so a further report, even from another
    // folder, must not type it again.
    s->applyReportedContext(report("/elsewhere", "alice"));
    EXPECT_EQ(controllerLog->inputs.size(), 1u);
    EXPECT_FALSE(s->pendingContextAction);

    // A shell that already reported the right place runs a new action at once.
    s->queueContextCommand("ls", localContext("/srv/app/", " alice "));
    // The last report said /elsewhere, so the second input is the change of directory, and ls
    // waits for the report that follows it.
    EXPECT_EQ(controllerLog->inputs.size(), 2u) << "the directory request";
    // Directories and users are compared in normalized form: /srv/app/ equals /srv/app, and the
    // differing spaces around alice do not count.
    s->applyReportedContext(report("/srv/app", "  alice "));
    EXPECT_EQ(controllerLog->inputs.back(), "ls\r");
}

TEST_F(ContextActionTest, aShellWithoutHooksTakesTheCommandAtItsStartUpReport)
{
    // Told to install no hooks, bash and zsh report no prompts, only their start-up context.
    ::setenv("CORVANE_DISABLE_SHELL_INTEGRATION", "1", 1);
    // The variable belongs to the whole process and has to stay set until the report is handled.
    // It is removed afterwards, as it would otherwise change the sessions made later.
    auto s = makeSession();
    s->queueContextCommand("make test", localContext(std::nullopt, std::nullopt));
    s->commands().markStartupCommandsFinished();
    s->applyReportedContext(report("/anywhere", "alice"));
    ::unsetenv("CORVANE_DISABLE_SHELL_INTEGRATION");
    EXPECT_EQ(controllerLog->inputs, (std::vector<std::string>{"make test\r"}));

    // An empty value asks for nothing: the command waits for the prompt.
    ::setenv("CORVANE_DISABLE_SHELL_INTEGRATION", "", 1);
    auto waiting = makeSession();
    waiting->queueContextCommand("ls", localContext(std::nullopt, std::nullopt));
    waiting->commands().markStartupCommandsFinished();
    waiting->applyReportedContext(report("/anywhere", "alice"));
    ::unsetenv("CORVANE_DISABLE_SHELL_INTEGRATION");
    // Both sessions write to the same log, so a size of one means that the second session added
    // nothing to the first one's make test.
    EXPECT_EQ(controllerLog->inputs.size(), 1u);
    EXPECT_TRUE(waiting->pendingContextAction);
}

TEST_F(ContextActionTest, oneChangeOfDirectoryQuotedForTheShell)
{
    const auto quoted = dir("it's here");
    auto s = makeSession();
    s->commands().markStartupCommandsFinished();
    reachPrompt(*s);
    // With a prompt and a report already in place, the queue call below can type the change of
    // directory at once.
    s->applyReportedContext(report("/tmp", "alice"));
    s->queueContextCommand("pwd", localContext(quoted, std::nullopt));
    ASSERT_EQ(controllerLog->inputs.size(), 1u);
    EXPECT_EQ(controllerLog->inputs[0], "cd -- " + TerminalSession::shellQuoted(quoted) + "\r");
    // A single quote cannot stand inside single quotes, so it is written as close, escaped quote,
    // reopen: it's here becomes 'it'\''s here'.
    EXPECT_NE(controllerLog->inputs[0].find("/it'\\''s here'"), std::string::npos);
    // bash reaches the folder through the typed text.
    EXPECT_EQ(bashOutput(dir("work"), controllerLog->inputs[0], " && pwd"), quoted + "\n");

    // The shell stays elsewhere: no second request, the action waits.
    s->applyReportedContext(report("/tmp", "alice"));
    EXPECT_EQ(controllerLog->inputs.size(), 1u);
    ASSERT_TRUE(s->pendingContextAction);
    // This flag is what keeps a shell that remains in /tmp from being sent the same cd at every
    // report.
    EXPECT_TRUE(s->pendingContextAction->didRequestDirectory);
    // The trailing /. is normalized away, so this report counts as the requested folder and
    // releases pwd.
    s->applyReportedContext(report(quoted + "/.", "alice"));
    EXPECT_EQ(controllerLog->inputs.back(), "pwd\r");
}

// A known but different user is handled without waiting. The change of directory goes inside the
// wrapped command, because sudo -i starts in the target user's home, where a cd typed beforehand
// would have no effect. Nothing is left pending.
TEST_F(ContextActionTest, anotherUserWrapsTheCommandInASwitchOfUser)
{
    auto s = makeSession();
    s->commands().markStartupCommandsFinished();
    reachPrompt(*s);
    s->applyReportedContext(report("/home/alice", "alice"));
    s->queueContextCommand("make test", localContext("/srv/app", "deploy"));
    ASSERT_EQ(controllerLog->inputs.size(), 1u);
    // There are two levels of quoting here. The whole command is one quoted argument of sh -lc, so
    // each quote around /srv/app appears as '\'' within it.
    EXPECT_EQ(controllerLog->inputs[0], "sudo -iu 'deploy' sh -lc 'cd -- '\\''/srv/app'\\'' && make test'\r");
    EXPECT_FALSE(s->pendingContextAction);

    // The inner text survives the shell's quoting intact.
    const std::string tricky = "echo \"it's $((1+1))\"";
    const auto wrapped = TerminalSession::sudoCommandText(tricky, localContext(dir("x"), "root"));
    const std::string prefix = "sudo -iu 'root' sh -lc ";
    // The rest of the test cuts the string at the length of this prefix, so a mismatch has to stop
    // it here.
    ASSERT_EQ(wrapped.rfind(prefix, 0), 0u);
    const auto argument = wrapped.substr(prefix.size());
    // printf stands in for sudo and prints the argument as the outer shell would pass it on. After
    // one round of unquoting the inner command must be unchanged, with $((1+1)) still unexpanded.
    EXPECT_EQ(bashOutput(dir("work"), "printf '%s\\n' " + argument, ""),
              "cd -- '" + dir("x") + "' && " + tricky + "\n");
}

TEST_F(ContextActionTest, aShellWithoutUserNeverRunsAnActionForAUser)
{
    auto s = makeSession();
    s->commands().markStartupCommandsFinished();
    reachPrompt(*s);
    s->queueContextCommand("id", localContext("/srv", "alice"));
    s->applyReportedContext(report("/tmp", std::nullopt));
    // The first report, from /tmp, causes the cd. This one shows the right folder but still no
    // user, and an unknown user is neither taken for alice nor answered with sudo, so id stays
    // pending.
    s->applyReportedContext(report("/srv", std::nullopt));
    EXPECT_EQ(controllerLog->inputs, (std::vector<std::string>{"cd -- '/srv'\r"}));
    EXPECT_TRUE(s->pendingContextAction);
}

TEST_F(ContextActionTest, aContextForAnotherLaunchStaysPending)
{
    auto s = makeSession();
    s->commands().markStartupCommandsFinished();
    reachPrompt(*s);
    auto ssh = localContext(std::nullopt, std::nullopt);
    // Only the kind differs from contexts that other tests run successfully. The refusal therefore
    // comes from the launch, not from the directory or user, which ask for nothing here.
    ssh.targetKind = TerminalExecutionTargetKind::ssh;
    s->queueContextCommand("uptime", ssh);
    s->applyReportedContext(report("/", "alice"));
    EXPECT_TRUE(controllerLog->inputs.empty());
    EXPECT_TRUE(s->pendingContextAction);
}

TEST_F(ContextActionTest, openingATabForAContext)
{
    auto w = makeWorkspace();
    using Kind = TerminalContextExecutionError::Kind;
    // Gives the kind of the error, or nothing if a tab was opened, in which case that tab stays in
    // the workspace. The stored profiles are read at each call, so later edits to them take
    // effect.
    const auto failure = [&](const TerminalExecutionContext& context) -> std::optional<Kind> {
        try {
            (void)w->openSessionForContext(context, storedSSHProfiles);
        } catch (const TerminalContextExecutionError& e) {
            EXPECT_FALSE(e.localizedDescription().empty());
            return e.kind;
        }
        return std::nullopt;
    };

    // A removed directory; a deleted profile.
    EXPECT_EQ(failure(localContext(home.root().string() + "/gone", std::nullopt)), Kind::directoryUnavailable);
    auto withProfile = localContext(std::nullopt, std::nullopt);
    // A random id that belongs to no stored profile, as if the profile had been deleted after the
    // context was recorded.
    withProfile.targetID = Uuid::random();
    EXPECT_EQ(failure(withProfile), Kind::localProfileUnavailable);
    EXPECT_TRUE(w->tabs().empty()) << "a failure opens nothing";

    // A local context opens a selected tab in its directory.
    const auto folder = dir("proj");
    auto tab = w->openSessionForContext(localContext(folder, std::nullopt), {});
    EXPECT_EQ(w->selectedSession(), tab);
    EXPECT_EQ(tab->launchConfiguration.startDirectory(), folder);

    // SSH: the profile with the same id and fingerprint, integration forced on in the copy only.
    SSHConnectionProfile profile = sshProfile("deploy", "web.example.com");
    // Integration is off in the stored profile so that the forced setting in the launched copy can
    // be told apart from it.
    profile.remoteShellIntegrationEnabled = false;
    storedSSHProfiles = {profile};
    TerminalExecutionContext remote;
    remote.targetKind = TerminalExecutionTargetKind::ssh;
    remote.targetID = profile.id;
    remote.targetFingerprint = TerminalExecutionContext::sshFingerprint(profile);
    auto sshTab = w->openSessionForContext(remote, storedSSHProfiles);
    ASSERT_NE(sshTab->launchConfiguration.sshProfile(), nullptr);
    EXPECT_TRUE(sshTab->launchConfiguration.sshProfile()->remoteShellIntegrationEnabled);
    EXPECT_FALSE(storedSSHProfiles[0].remoteShellIntegrationEnabled);
    // The fingerprint was taken with integration off, yet the launched copy must still match,
    // since an action queued for a context that does not match its launch stays pending.
    EXPECT_TRUE(remote.matches(sshTab->launchConfiguration));

    // The host was edited: the fingerprint no longer matches.
    storedSSHProfiles[0].host = "web2.example.com";
    EXPECT_EQ(failure(remote), Kind::sshProfileUnavailable);
    // Without an id only the fingerprint is left to search by, and it still describes the old
    // host, so no profile is found this way either.
    remote.targetID.reset();
    EXPECT_EQ(failure(remote), Kind::sshProfileUnavailable);
}

namespace {

// The text mixes a bare line feed with a carriage return and line feed pair. Played back as
// a\rb\r, it shows that either form becomes a single Enter.
TerminalShortcut recordedShortcut(std::optional<TerminalExecutionContext> context)
{
    TerminalShortcut s;
    s.id = Uuid::random();
    s.title = "Deploy";
    s.events = {TerminalShortcutEvent(Uuid::random(), 0, "a\nb\r\n", false, std::nullopt, {})};
    s.executionContext = std::move(context);
    return s;
}

} // namespace

TEST_F(ContextActionTest, aShortcutPlaysOnceTheShellIsThereAndIsDroppedForAnotherUser)
{
    auto s = makeSession();
    s->commands().markStartupCommandsFinished();
    reachPrompt(*s);
    s->applyReportedContext(report("/tmp", "alice"));
    const auto context = localContext("/srv/app", "alice");
    s->queueContextShortcut(recordedShortcut(context), context);
    EXPECT_EQ(controllerLog->inputs, (std::vector<std::string>{"cd -- '/srv/app'\r"})) << "not played before";
    s->applyReportedContext(report("/srv/app/", "alice"));
    // Playback continues on the main loop after the report is handled, so the loop has to run
    // before the log is complete.
    main.runUntil([&] { return !s->isPlayingShortcut(); }, 5);
    EXPECT_EQ(controllerLog->inputs, (std::vector<std::string>{"cd -- '/srv/app'\r", "a\rb\r"}))
        << "line ends as typed keys";
    EXPECT_FALSE(s->pendingContextAction);
    EXPECT_EQ(controllerLog->beeps, 0);

    // Keys recorded as another user cannot be wrapped in a switch of user: only a beep.
    const auto root = localContext("/srv/app", "root");
    s->queueContextShortcut(recordedShortcut(root), root);
    EXPECT_EQ(controllerLog->beeps, 1);
    // The action is dropped, not kept, so a later report from root cannot set off the recorded
    // keys unexpectedly.
    EXPECT_FALSE(s->pendingContextAction);
    EXPECT_EQ(controllerLog->inputs.size(), 2u) << "nothing typed";
}

TEST_F(ContextActionTest, playingAShortcutWhereItWasRecorded)
{
    auto w = makeWorkspace();
    auto selected = w->openNewTab();
    using Outcome = std::optional<std::optional<TerminalWorkspace::UserShortcutPlaybackError>>;
    const auto play = [&](const TerminalShortcut& shortcut) {
        // The outer optional stays empty until the completion runs, and the inner one holds an
        // error if there was one. A completion that never comes is thus distinct from success.
        Outcome outcome;
        w->playShortcut(shortcut, storedSSHProfiles, [&](auto error) { outcome = std::move(error); });
        main.runUntil([&] { return outcome.has_value(); }, 5);
        return outcome;
    };
    const auto succeeded = [](const Outcome& outcome) { return outcome && !*outcome; };

    // Without a context: into the selected tab, no new one.
    ASSERT_TRUE(succeeded(play(recordedShortcut(std::nullopt))));
    // The completion is not taken as the end of playback, so the keys are waited for separately.
    main.runUntil([&] { return !selected->isPlayingShortcut(); }, 5);
    EXPECT_EQ(w->tabs().size(), 1u);
    EXPECT_EQ(controllerLog->inputs, (std::vector<std::string>{"a\rb\r"}));

    // With one: a new selected tab in the recorded folder, played once its shell reports it.
    const auto folder = dir("proj");
    // Success here means that the tab is open and the shortcut queued. Nothing has been typed in
    // it yet, as the pending action below shows.
    ASSERT_TRUE(succeeded(play(recordedShortcut(localContext(folder, std::nullopt)))));
    ASSERT_EQ(w->tabs().size(), 2u);
    const auto opened = w->selectedSession();
    ASSERT_NE(opened, selected);
    EXPECT_EQ(opened->launchConfiguration.startDirectory(), folder);
    ASSERT_TRUE(opened->pendingContextAction);
    ASSERT_TRUE(opened->pendingContextAction->shortcut);
    // The new tab has its own start-up state, so it needs the full sequence again: start-up
    // finished, prompt, report.
    opened->commands().markStartupCommandsFinished();
    reachPrompt(*opened);
    opened->applyReportedContext(report(folder, "alice"));
    main.runUntil([&] { return !opened->isPlayingShortcut(); }, 5);
    EXPECT_EQ(controllerLog->inputs, (std::vector<std::string>{"a\rb\r", "a\rb\r"}));
    EXPECT_FALSE(opened->pendingContextAction);

    // A recorded folder that is gone: the error reaches the completion, no tab opens.
    const auto outcome = play(recordedShortcut(localContext(home.root().string() + "/gone", std::nullopt)));
    ASSERT_TRUE(outcome && *outcome);
    // The first dereference opens the outer optional and the second the inner one, leaving the
    // error variant.
    const auto* error = std::get_if<TerminalContextExecutionError>(&**outcome);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, TerminalContextExecutionError::Kind::directoryUnavailable);
    EXPECT_FALSE(localizedDescription(**outcome).empty());
    EXPECT_EQ(w->tabs().size(), 2u);

    // While a tab records, a shortcut without context plays nowhere.
    w->startShortcutRecording();
    // The completion reports success although nothing is played: the log keeps the two inputs from
    // the earlier plays.
    ASSERT_TRUE(succeeded(play(recordedShortcut(std::nullopt))));
    EXPECT_EQ(controllerLog->inputs.size(), 2u);
}
