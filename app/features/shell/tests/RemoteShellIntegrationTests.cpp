// The remote bootstrap run by real shells: the markers it prints are read by the marker parser,
// the hooks are installed once however often it runs, and the end hooks keep the status. On a
// terminal, the bootstrap and the erase-only script read through their quiet install lines say
// when they wait and erase the rows they are told.

#include "app/features/shell/RemoteShellIntegration.h"
#include "app/model/ssh/SSHConnectionProfile.h"
#include "runtime-core/shell/TerminalShellIntegrationParser.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace corvane;

namespace {

std::string userName()
{
    const passwd* pw = ::getpwuid(::getuid());
    return pw ? pw->pw_name : "";
}

// The shell's output (and errors) for the script, run from a file.
std::string runProgram(const std::vector<std::string>& argv, const std::string& script)
{
    const auto file = std::filesystem::temp_directory_path() / ("corvane-remote-" + std::to_string(::getpid()) + ".sh");
    std::ofstream(file) << script;
    std::string command;
    for (const auto& a : argv)
        command += a + " ";
    // No terminal on standard input: the bootstrap asks it for nothing.
    command += file.string() + " < /dev/null 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        ::pclose(pipe);
    }
    std::filesystem::remove(file);
    return output;
}

struct Run {
    std::vector<TerminalShellIntegrationEvent> events;
    std::string text; // the output without the markers' bytes being interpreted
};

Run runShell(const std::string& shell, const std::vector<std::string>& arguments, const std::string& script)
{
    std::vector<std::string> argv{shell};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto output = runProgram(argv, script);
    TerminalShellIntegrationParser parser;
    return {parser.accept(output), output};
}

// The rest of the line after `prefix` (markers may stand before it on the line).
std::optional<std::string> line(const std::string& text, const std::string& prefix)
{
    const auto at = text.find(prefix);
    if (at == std::string::npos)
        return std::nullopt;
    const auto start = at + prefix.size();
    return text.substr(start, text.find('\n', start) - start);
}

// Runs `argv` on a pseudo-terminal whose echo is off, as the quiet install line leaves it: types
// `typed` at once, and `answer` and a line end once the output holds an event `awaited` takes.
// The output until the program ends (or, if it hangs, until a generous bound).
Run runOnTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const std::string& typed, const std::function<bool(const TerminalShellIntegrationEvent&)>& awaited,
                  const std::string& answer)
{
    termios modes{};
    ::cfmakeraw(&modes);
    modes.c_iflag = ICRNL;
    modes.c_oflag = OPOST | ONLCR;
    modes.c_lflag = ISIG | ICANON;
    modes.c_cflag = CS8 | CREAD;
    modes.c_cc[VEOF] = 4;
    modes.c_cc[VINTR] = 3;
    ::cfsetspeed(&modes, B38400);
    winsize size{.ws_row = 24, .ws_col = 80, .ws_xpixel = 0, .ws_ypixel = 0};
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, &modes, &size);
    if (pid < 0)
        return {};
    if (pid == 0) {
        for (const auto& e : environment)
            ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    (void)::write(master, typed.data(), typed.size());
    TerminalShellIntegrationParser parser;
    Run run;
    bool answered = false;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < bound) {
        pollfd entry{master, POLLIN, 0};
        if (::poll(&entry, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break; // the program ended: the terminal has no other end
        const std::string chunk(buffer, static_cast<std::size_t>(n));
        run.text += chunk;
        for (auto& event : parser.accept(chunk)) {
            if (!answered && awaited(event)) {
                answered = true;
                const auto line = answer + "\n";
                (void)::write(master, line.data(), line.size());
            }
            run.events.push_back(std::move(event));
        }
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(master);
    return run;
}

template <class Case>
std::vector<Case> all(const Run& run)
{
    std::vector<Case> found;
    for (const auto& e : run.events)
        if (const auto* c = e.as<Case>())
            found.push_back(*c);
    return found;
}

TEST(RemoteShellIntegration, theShellReportNamesTheLoginShell)
{
    const auto run = runShell("/usr/bin/dash", {},
                              "SHELL=/bin/fancy\\ shell; " + RemoteShellIntegration::shellReportCommand());
    ASSERT_EQ(run.events.size(), 1u) << run.text;
    EXPECT_EQ(run.events[0], TerminalShellIntegrationEvent::shellDetected("/bin/fancy shell"));
}

TEST(RemoteShellIntegration, fishNamesItselfWhereverItRunsAndOtherShellsTheLoginShell)
{
    if (!std::filesystem::exists("/usr/bin/fish"))
        GTEST_SKIP() << "fish is not installed";
    // The login shell is another one, as when a user's start-up file starts fish.
    struct Case {
        std::string shell;
        std::vector<std::string> arguments;
        std::string setShell;
        std::string expected;
    };
    for (const auto& c :
         std::vector<Case>{{"/usr/bin/fish", {"--no-config"}, "set -gx SHELL /bin/bash", "/usr/bin/fish"},
                           {"/bin/bash", {"--norc", "--noprofile"}, "SHELL=/bin/ksh", "/bin/ksh"},
                           {"/usr/bin/dash", {}, "SHELL=/bin/ksh", "/bin/ksh"}}) {
        SCOPED_TRACE(c.shell);
        const auto run = runShell(c.shell, c.arguments,
                                  c.setShell + "; " + RemoteShellIntegration::shellReportCommand());
        ASSERT_EQ(run.events.size(), 1u) << run.text;
        EXPECT_EQ(run.events[0], TerminalShellIntegrationEvent::shellDetected(c.expected));
    }
}

TEST(RemoteShellIntegration, fishGetsStartAndEndHooksOnItsEventsOnlyOnce)
{
    if (!std::filesystem::exists("/usr/bin/fish"))
        GTEST_SKIP() << "fish is not installed";
    const auto& boot = RemoteShellIntegration::fishBootstrapScript();
    // Read and run as the quiet install line does, twice; the events are raised by hand, as a
    // fish without a terminal raises none.
    const auto install = "eval (printf '%s\\n' " + [&] {
        std::string quoted = "'";
        for (const char ch : boot) {
            if (ch == '\\' || ch == '\'')
                quoted += '\\';
            quoted += ch;
        }
        return quoted + "'";
    }() + " | string collect)\n";
    const auto run = runShell(
        "/usr/bin/fish", {"--no-config"},
        "mkdir -p /tmp/'dir é,x'; cd /tmp/'dir é,x'\n" + install + install
            + "echo \"HANDLERS=\"(functions --handlers-type generic | string match -e _corvane "
              "| string join ,)\n"
              "emit fish_preexec 'ls -la | grep x'; false; emit fish_postexec 'ls -la | grep x'\n");
    EXPECT_EQ(line(run.text, "HANDLERS="), "fish_postexec _corvane_remote_precmd,fish_preexec _corvane_remote_preexec")
        << run.text;
    const auto started = all<TerminalShellIntegrationEvent::CommandStarted>(run);
    ASSERT_EQ(started.size(), 1u) << run.text;
    EXPECT_EQ(started[0].command, "ls -la | grep x");
    const auto finished = all<TerminalShellIntegrationEvent::CommandFinished>(run);
    ASSERT_EQ(finished.size(), 1u) << run.text;
    EXPECT_EQ(finished[0].status, 1);
    const auto contexts = all<TerminalShellIntegrationEvent::ExecutionContext>(run);
    ASSERT_EQ(contexts.size(), 3u) << run.text; // one per bootstrap, one after the command
    EXPECT_EQ(contexts.back().context.workingDirectory, "/tmp/dir é,x");
    EXPECT_EQ(contexts.back().context.uid, static_cast<std::int64_t>(::getuid()));
    EXPECT_EQ(contexts.back().context.user, userName());
    EXPECT_EQ(contexts.back().context.shell, "/usr/bin/fish");
    EXPECT_EQ(run.text.find("rror"), std::string::npos) << run.text;
}

TEST(RemoteShellIntegration, bashGetsOneEndHookInFrontThatKeepsTheStatus)
{
    const auto& boot = RemoteShellIntegration::bootstrapScript();
    struct Case {
        std::string before;
        std::string expected;
    };
    for (const auto& c :
         std::vector<Case>{{"", "_corvane_remote_prompt_command"},
                           {"PROMPT_COMMAND='mine; other'", "_corvane_remote_prompt_command;mine; other"}}) {
        const auto run = runShell("/bin/bash", {"--norc", "--noprofile"},
                                  "cd /tmp; " + c.before + "\n" + boot + "\n" + boot
                                      + "\necho \"PC=$PROMPT_COMMAND\"; (exit 7); _corvane_remote_prompt_command; "
                                        "echo \"status=$?\"");
        EXPECT_EQ(line(run.text, "PC="), c.expected) << run.text;
        EXPECT_EQ(line(run.text, "status="), "7") << run.text;
        EXPECT_EQ(all<TerminalShellIntegrationEvent::CommandFinished>(run).size(), 1u);
        EXPECT_EQ(all<TerminalShellIntegrationEvent::CommandFinished>(run).at(0).status, 7);
        EXPECT_TRUE(all<TerminalShellIntegrationEvent::CommandStarted>(run).empty())
            << "PS0, which prints the start, is only read by an interactive bash";
        const auto contexts = all<TerminalShellIntegrationEvent::ExecutionContext>(run);
        ASSERT_EQ(contexts.size(), 3u) << run.text; // one per bootstrap, one after the command
        EXPECT_EQ(contexts.back().context.workingDirectory, "/tmp");
        EXPECT_EQ(contexts.back().context.uid, static_cast<std::int64_t>(::getuid()));
        EXPECT_EQ(contexts.back().context.user, userName());
    }
}

TEST(RemoteShellIntegration, zshGetsStartAndEndHooksFirstAndOnlyOnce)
{
    if (!std::filesystem::exists("/usr/bin/zsh"))
        GTEST_SKIP() << "zsh is not installed";
    const auto& boot = RemoteShellIntegration::bootstrapScript();
    const auto run = runShell(
        "/usr/bin/zsh", {"-f"},
        "mine() { :; }; precmd_functions=(mine); mkdir -p /tmp/'dir é,x'; cd /tmp/'dir é,x'\n" + boot + "\n" + boot
            + "\nprint \"PRE=${(j:,:)preexec_functions}\"; print \"PC=${(j:,:)precmd_functions}\"; "
              "_corvane_remote_preexec 'ls -la'; (exit 4); _corvane_remote_precmd; print \"status=$?\"");
    EXPECT_EQ(line(run.text, "PRE="), "_corvane_remote_preexec") << run.text;
    EXPECT_EQ(line(run.text, "PC="), "_corvane_remote_precmd,mine") << run.text;
    EXPECT_EQ(line(run.text, "status="), "4") << run.text;
    // A script's zsh runs the hooks before each of its lines with no command line; only the
    // call with one is of interest here.
    std::vector<std::string> started;
    for (const auto& s : all<TerminalShellIntegrationEvent::CommandStarted>(run))
        if (!s.command.empty())
            started.push_back(s.command);
    EXPECT_EQ(started, std::vector<std::string>{"ls -la"});
    ASSERT_EQ(all<TerminalShellIntegrationEvent::CommandFinished>(run).size(), 1u);
    EXPECT_EQ(all<TerminalShellIntegrationEvent::CommandFinished>(run)[0].status, 4);
    const auto contexts = all<TerminalShellIntegrationEvent::ExecutionContext>(run);
    ASSERT_FALSE(contexts.empty());
    EXPECT_EQ(contexts.back().context.workingDirectory, "/tmp/dir é,x");
}

TEST(RemoteShellIntegration, otherShellsReportTheirContextOnceAndTheSwitchesTurnItOff)
{
    const auto run = runShell("/usr/bin/dash", {}, "cd /; " + RemoteShellIntegration::bootstrapScript());
    ASSERT_EQ(run.events.size(), 1u) << run.text;
    const auto* context = run.events[0].as<TerminalShellIntegrationEvent::ExecutionContext>();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->context.workingDirectory, "/");

    SSHConnectionProfile profile;
    EXPECT_EQ(RemoteShellIntegration::startupCommands(profile, true),
              (std::vector<std::string>{RemoteShellIntegration::quietInstallCommand(),
                                        RemoteShellIntegration::bootstrapScript()}));
    EXPECT_TRUE(RemoteShellIntegration::startupCommands(profile, false).empty());
    // The reported shell picks the form; anything but fish gets the POSIX one.
    for (const char* shell : {"/usr/bin/fish", "-fish", "/opt/homebrew/bin/fish"})
        EXPECT_EQ(RemoteShellIntegration::startupCommands(profile, true, shell),
                  (std::vector<std::string>{RemoteShellIntegration::fishQuietInstallCommand(),
                                            RemoteShellIntegration::fishBootstrapScript()}))
            << shell;
    for (const char* shell : {"/bin/bash", "/usr/bin/zsh", "/bin/sh", "/usr/bin/fishy"})
        EXPECT_EQ(RemoteShellIntegration::startupCommands(profile, true, shell).at(1),
                  RemoteShellIntegration::bootstrapScript())
            << shell;
    profile.remoteShellIntegrationEnabled = false;
    EXPECT_TRUE(RemoteShellIntegration::startupCommands(profile, true).empty());
    EXPECT_TRUE(RemoteShellIntegration::startupCommands(profile, true, "/usr/bin/fish").empty());
}

// Screens as the bootstrap finds them when it asks how many rows to erase: the report line and
// the quiet install line were echoed at the prompts, the cursor is on the last row.
TEST(RemoteShellIntegration, theEchoOfTheTypedLinesIsCountedFromThePromptBeforeThemAndNothingElse)
{
    const std::vector<std::string> typed{"report line", " install"};
    struct Case {
        std::string name;
        std::vector<std::string> rows;
        std::int64_t expected;
    };
    for (const auto& c : std::vector<Case>{
             {"one-row prompts", {"Welcome", "$ report line", "$  install", ""}, 2},
             // Ten columns: the echoes run on over the row ends.
             {"wrapped echoes", {"Welcome   ", "host$ repo", "rt line   ", "host$  ins", "tall      ", ""}, 4},
             {"a two-row prompt", {"Welcome", "~/src", "> report line", "~/src", ">  install", ""}, 4},
             {"a two-row prompt that changed", {"Welcome", "12:00", "> report line", "12:01", ">  install", ""}, 3},
             {"a row filled to its end", {"Welcome", "$ report line", "$  install", "", ""}, 3},
             {"an earlier login's echo above",
              {"$ report line", "$  install", "$ exit", "Welcome", "$ report line", "$  install", ""},
              2},
             {"typed before the shell read", {"Welcome", "report line", "$ report line", "$  install", ""}, 3},
             {"typed before the greeting", {"report line", "Welcome", "$ report line", "$  install", ""}, 2},
             {"output after the echo", {"Welcome", "$ report line", "$  install", "oops", ""}, 0},
             {"no report line", {"Welcome", "$ other line", "$  install", ""}, 0},
             {"a prompt too high", {"$ report line", "1", "2", "3", "4", "5", "6", "7", "8", "$  install", ""}, 0},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RemoteShellIntegration::eraseAnswer(c.rows, typed, 0).up, c.expected);
    }
}

// The terminal's own echo of the first line, typed before the greeting was out, goes too when
// it is on the screen: its rows are deleted, the greeting moves up and the erase goes on below.
TEST(RemoteShellIntegration, anEarlyEchoAboveTheGreetingIsDeletedWhenTheScreenReachesIt)
{
    using Answer = RemoteShellIntegration::EraseAnswer;
    const std::vector<std::string> typed{"report line", " install"};
    const std::vector<std::string> greeted{"report line", "Welcome", "motd", "$ report line", "$  install", ""};
    const std::vector<std::string> wrapped{
        "report lin", "e         ", "Welcome   ", "$ report l", "ine       ", "$  install", ""};
    const std::tuple<const char*, std::vector<std::string>, std::int64_t, Answer, std::string> cases[] = {
        {"on the screen", greeted, 24, {5, 1, 2}, "5 1 2"},
        {"in the history", greeted, 4, {2, 0, 0}, "2"},
        {"wrapped over two rows", wrapped, 24, {6, 2, 1}, "6 2 1"},
        {"right above the prompt", {"Welcome", "report line", "$ report line", "$  install", ""}, 24, {3, 0, 0}, "3"},
        {"text after it on its row",
         {"report line x", "Welcome", "$ report line", "$  install", ""},
         24,
         {2, 0, 0},
         "2"},
        {"no echo to erase", {"Welcome", "$ other line", "$  install", ""}, 24, {0, 0, 0}, "0"},
    };
    for (const auto& [name, rows, reachable, expected, answer] : cases) {
        SCOPED_TRACE(name);
        const auto found = RemoteShellIntegration::eraseAnswer(rows, typed, reachable);
        EXPECT_EQ(found, expected);
        EXPECT_EQ(found.answer(), answer);
    }
}

// The bootstrap and the erase-only script typed through their quiet install lines into each
// shell on a terminal: each says it waits with its own marker, the context or the shell marker
// with the report's value, and then erases as many rows as it is told, or none for an answer
// that is no number. Only the bootstrap installs hooks.
TEST(RemoteShellIntegration, bothScriptsReadOnATerminalSayWhenTheyWaitAndEraseTheRowsTheyAreTold)
{
    using Event = TerminalShellIntegrationEvent;
    struct Shell {
        std::vector<std::string> argv;
        bool fish = false;
        // Says whether the hooks are in, after the line that ran the script.
        std::string hooked;
    };
    const std::string posixHooked = "; type _corvane_remote_hex >/dev/null 2>&1 && echo HOOKED; echo DONE";
    const std::vector<Shell> shells{
        {{"/bin/bash", "--norc", "--noprofile", "-c"}, false, posixHooked},
        {{"/usr/bin/zsh", "-f", "-c"}, false, posixHooked},
        {{"/usr/bin/dash", "-c"}, false, posixHooked},
        {{"/usr/bin/fish", "--no-config", "-c"}, true, "; functions -q _corvane_remote_hex; and echo HOOKED; echo DONE"},
    };
    for (const auto& shell : shells) {
        if (!std::filesystem::exists(shell.argv.front()))
            continue;
        for (const bool bootstrap : {true, false}) {
            for (const auto& [answer, erase] :
                 std::vector<std::pair<std::string, std::string>>{{"3", "\033[3A\r\033[J"},
                                                                  {"5 1 2", "\033[5A\r\033[1M\033[2B\033[J"},
                                                                  {"4 x 1", "\033[4A\r\033[J"},
                                                                  {"x", ""},
                                                                  {"0", ""}}) {
                SCOPED_TRACE(shell.argv.front() + (bootstrap ? " bootstrap, answer " : " erase-only, answer ")
                             + answer);
                std::vector<std::string> lines;
                if (bootstrap) {
                    lines = shell.fish ? std::vector<std::string>{RemoteShellIntegration::fishQuietInstallCommand(),
                                                                  RemoteShellIntegration::fishBootstrapScript()}
                                       : std::vector<std::string>{RemoteShellIntegration::quietInstallCommand(),
                                                                  RemoteShellIntegration::bootstrapScript()};
                } else {
                    lines = RemoteShellIntegration::echoEraseCommands(shell.fish ? "/usr/bin/fish" : "/bin/bash");
                }
                const auto awaited = [&](const Event& e) {
                    return bootstrap ? e.as<Event::ExecutionContext>() != nullptr
                                     : e.as<Event::ShellDetected>() != nullptr;
                };
                auto argv = shell.argv;
                argv.push_back(lines.at(0) + shell.hooked);
                const auto run = runOnTerminal(argv, {"SHELL=/bin/fancy shell"}, lines.at(1) + "\n", awaited, answer);
                ASSERT_NE(run.text.find("DONE"), std::string::npos) << run.text;
                const auto contexts = all<Event::ExecutionContext>(run);
                const auto detected = all<Event::ShellDetected>(run);
                if (bootstrap) {
                    EXPECT_EQ(contexts.size(), 1u) << run.text;
                    EXPECT_TRUE(detected.empty()) << run.text;
                } else {
                    EXPECT_TRUE(contexts.empty()) << run.text;
                    ASSERT_EQ(detected.size(), 1u) << run.text;
                    EXPECT_EQ(detected[0].shell, shell.fish ? "/usr/bin/fish" : "/bin/fancy shell");
                }
                EXPECT_EQ(run.text.find("HOOKED") != std::string::npos, bootstrap) << run.text;
                if (erase.empty())
                    EXPECT_EQ(run.text.find("A\r\033[J"), std::string::npos) << run.text;
                else
                    EXPECT_NE(run.text.find(erase), std::string::npos) << run.text;
                // Nothing of the scripts was run as a command of its own or shown.
                EXPECT_EQ(run.text.find("rror"), std::string::npos) << run.text;
                EXPECT_EQ(run.text.find("corv_rows"), std::string::npos) << run.text;
            }
        }
    }
}

// The erase-only script is what an untracked shell gets in place of the hooks, in its own form.
TEST(RemoteShellIntegration, theEraseOnlyCommandsTakeTheFormOfTheReportedShell)
{
    for (const char* shell : {"/usr/bin/fish", "-fish", "/opt/homebrew/bin/fish"})
        EXPECT_EQ(RemoteShellIntegration::echoEraseCommands(shell),
                  (std::vector<std::string>{RemoteShellIntegration::fishQuietInstallLine(
                                                RemoteShellIntegration::fishEchoEraseScript().size()),
                                            RemoteShellIntegration::fishEchoEraseScript()}))
            << shell;
    for (const std::optional<std::string_view> shell :
         {std::optional<std::string_view>("/bin/bash"), std::optional<std::string_view>("/usr/bin/fishy"),
          std::optional<std::string_view>()})
        EXPECT_EQ(RemoteShellIntegration::echoEraseCommands(shell),
                  (std::vector<std::string>{
                      RemoteShellIntegration::quietInstallLine(RemoteShellIntegration::echoEraseScript().size()),
                      RemoteShellIntegration::echoEraseScript()}));
    // Without a terminal the script asks for nothing and says nothing.
    for (const auto& [shell, arguments] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"/bin/bash", {"--norc", "--noprofile"}}, {"/usr/bin/dash", {}}}) {
        const auto run = runShell(shell, arguments, RemoteShellIntegration::echoEraseScript() + "\necho DONE");
        EXPECT_EQ(run.text, "DONE\n") << shell;
    }
}

} // namespace
