#include "app/features/learned/RunbookReplayScript.h"
#include "app/features/learned/tests/LearnedTestSupport.h"
#include "app/platform/XdgPaths.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using RunbookMarkdownExporter::replayScript;

TerminalCommandBlock block(std::string command, std::optional<std::string> directory = std::nullopt)
{
    auto b = learnedtest::finishedBlock(std::move(command));
    b.workingDirectory = std::move(directory);
    return b;
}

struct BashRun {
    int status = -1;
    std::string output;
};

// Runs the script under the real bash with `input` on standard input; output and errors together.
BashRun runBash(const fs::path& folder, const std::string& script, const std::string& input,
                const std::string& environment = "")
{
    const fs::path scriptPath = folder / "replay.sh";
    const fs::path inputPath = folder / "input.txt";
    std::ofstream(scriptPath) << script;
    std::ofstream(inputPath) << input;
    const std::string command = "cd '" + folder.string() + "' && " + environment + " bash '" + scriptPath.string()
                                + "' < '" + inputPath.string() + "' 2>&1";
    BashRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> buffer{};
    while (const auto n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        run.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class RunbookReplayScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("replay-" + Uuid::random().toString());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST(RunbookReplayVariables, defaultsAndOverridesResolve)
{
    const auto home = xdg::homeDirectory();
    const std::vector<TerminalCommandBlock> blocks{block("ls", "  "), block("ls", "relative/dir"),
                                                   block("ls", " /srv/app "), block("ls", "/srv/other")};
    const auto defaults = RunbookReplayVariables::resolve(blocks, {});
    EXPECT_EQ(defaults.homePath, home);
    EXPECT_TRUE(defaults.homeUsesShellDefault);
    EXPECT_EQ(defaults.displayHomePath(), "$HOME");
    EXPECT_EQ(defaults.workingDirectory, "/srv/app");

    const auto overridden = RunbookReplayVariables::resolve(blocks, {" ~/work ", "~/checkout"});
    EXPECT_EQ(overridden.homePath, home + "/work");
    EXPECT_FALSE(overridden.homeUsesShellDefault);
    EXPECT_EQ(overridden.displayHomePath(), home + "/work");
    EXPECT_EQ(overridden.workingDirectory, home + "/checkout");

    EXPECT_FALSE(RunbookReplayVariables::resolve({block("ls", "relative")}, {}).workingDirectory);
}

TEST(RunbookReplayScript, plainScriptListsTrimmedCommandsAndSkipsBlankOnes)
{
    EXPECT_EQ(replayScript({block("  make \n"), block("   "), block("make test")}, false, false, false, {}),
              "set -euo pipefail\nmake\nmake test\n");
    EXPECT_EQ(replayScript({block(" "), block("\n")}, false, true, true, {}), "");
    EXPECT_EQ(replayScript({}, false, false, false, {}), "");
}

TEST(RunbookReplayScript, parameterizedStepsUseTheVariablesOnlyForWholePaths)
{
    const std::vector<TerminalCommandBlock> blocks{
        block("cat /home/al/app/README /home/al/notes", "/home/al/app"),
        block("ls /home/alice /home/al /srv/home/al --dir=/home/al/x"),
        block("ls /home/al/apple"),
    };
    const auto script = replayScript(blocks, false, true, false, {"/home/al", ""});
    EXPECT_EQ(script, "set -euo pipefail\n"
                      "RUNBOOK_HOME=${RUNBOOK_HOME:-'/home/al'}\n"
                      "RUNBOOK_WORKDIR=${RUNBOOK_WORKDIR:-'/home/al/app'}\n"
                      "cat \"${RUNBOOK_WORKDIR}\"/README ${RUNBOOK_HOME}/notes\n"
                      "ls /home/alice ${RUNBOOK_HOME} /srv/home/al --dir=${RUNBOOK_HOME}/x\n"
                      "ls ${RUNBOOK_HOME}/apple\n");

    const auto shellDefault = replayScript({block("echo hi")}, false, true, false, {});
    EXPECT_EQ(shellDefault, "set -euo pipefail\nRUNBOOK_HOME=\"${RUNBOOK_HOME:-$HOME}\"\necho hi\n");
}

TEST(RunbookReplayScript, confirmationWrapsEveryStepQuoted)
{
    const auto script = replayScript({block("echo 'it''s'"), block("make")}, false, false, true, {});
    EXPECT_EQ(script, "set -euo pipefail\n"
                      "\n"
                      "run_step() {\n"
                      "  local command=\"$1\"\n"
                      "  printf '\\n$ %s\\n' \"$command\"\n"
                      "  read -r -p \"Run this command? [y/N] \" reply\n"
                      "  case \"$reply\" in\n"
                      "    [yY]|[yY][eE][sS]) eval \"$command\" ;;\n"
                      "    *) printf 'Skipped.\\n' ;;\n"
                      "  esac\n"
                      "}\n"
                      "\n"
                      "run_step 'echo '\\''it'\\'''\\''s'\\'''\n"
                      "run_step 'make'\n");
}

TEST_F(RunbookReplayScriptTest, bashReplaysAThreeCommandSessionInAnotherCheckout)
{
    const fs::path recorded = folder_ / "recorded";
    const fs::path replay = folder_ / "replay";
    fs::create_directories(recorded);
    fs::create_directories(replay);
    const std::string dir = recorded.string();
    const std::vector<TerminalCommandBlock> session{
        block("mkdir -p " + dir + "/out", dir),
        block("printf 'hello %s\\n' \"$(basename " + dir + ")\" > " + dir + "/out/greeting.txt", dir),
        block("cat " + dir + "/out/greeting.txt | tr a-z A-Z >> " + dir + "/out/log.txt", dir),
    };
    const auto script = replayScript(session, false, true, false, {});
    const auto run = runBash(folder_, script, "", "RUNBOOK_WORKDIR='" + replay.string() + "'");
    ASSERT_EQ(run.status, 0) << run.output << script;
    std::ifstream log(replay / "out" / "log.txt");
    std::string line;
    std::getline(log, line);
    // The directory's own name came from the replay checkout: every path went through the variable.
    EXPECT_EQ(line, "HELLO REPLAY");
    EXPECT_FALSE(fs::exists(recorded / "out"));

    // With confirmation, only yes-like answers run a step.
    fs::remove_all(replay / "out");
    const auto confirmed = replayScript(session, false, true, true, {});
    const auto asked = runBash(folder_, confirmed, "YES\nno\nY\n", "RUNBOOK_WORKDIR='" + replay.string() + "'");
    ASSERT_EQ(asked.status, 1) << asked.output; // the third step reads a file the skipped one did not write
    EXPECT_NE(asked.output.find("Skipped."), std::string::npos);
    EXPECT_NE(asked.output.find("$ mkdir -p \"${RUNBOOK_WORKDIR}\"/out"), std::string::npos) << asked.output;
    EXPECT_TRUE(fs::exists(replay / "out"));
    EXPECT_FALSE(fs::exists(replay / "out" / "greeting.txt"));
}

TEST_F(RunbookReplayScriptTest, aRedactedStepRefusesToRunAndStopsTheScript)
{
    const std::vector<TerminalCommandBlock> session{
        block("touch first"),
        block("curl --password=hunter2 https://example.invalid > secret.txt"),
        block("touch third"),
    };
    for (const bool confirm : {false, true}) {
        const auto script = replayScript(session, true, false, confirm, {});
        ASSERT_NE(script.find("[REDACTED]"), std::string::npos) << script;
        EXPECT_EQ(script.find("hunter2"), std::string::npos);
        const auto run = runBash(folder_, script, "y\ny\ny\n");
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("Not run: this step holds redacted text"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("curl --password=[REDACTED] https://example.invalid"), std::string::npos);
        EXPECT_TRUE(fs::exists(folder_ / "first"));
        EXPECT_FALSE(fs::exists(folder_ / "secret.txt"));
        EXPECT_FALSE(fs::exists(folder_ / "third"));
        fs::remove(folder_ / "first");
    }
}

} // namespace
} // namespace corvane
