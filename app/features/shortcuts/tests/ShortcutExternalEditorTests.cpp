/*
 * Checks which editors are offered from the VISUAL and EDITOR variables and how the command that
 * opens a file is put together. The editors are small shell scripts in a temporary home, and the
 * environment is changed for one scope at a time. The second test runs the finished command and
 * reads back what the script received, so quoting is judged by its effect and not by its spelling.
 */
#include "app/features/shortcuts/TerminalShortcutExternalEditor.h"

#include "common/tests/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. It hands the current environment, with the changes
// made by the tests, to the spawned command.
extern char** environ;

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Editor = TerminalShortcutExternalEditor;

// Sets (or, with none, removes) an environment variable for the test's life.
class Variable {
public:
    // The old value is copied before the change, because setenv may make the pointer from getenv
    // invalid. The name is kept as a bare pointer and must outlive the object, as a literal does.
    Variable(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? (void)::setenv(name, value->c_str(), 1) : (void)::unsetenv(name);
    }
    // A variable that was unset before is removed again and not left empty; the optional keeps the
    // two cases apart.
    ~Variable() { old_ ? (void)::setenv(name_, old_->c_str(), 1) : (void)::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

fs::path script(const fs::path& folder, const std::string& name, const std::string& body)
{
    fs::create_directories(folder);
    const auto path = folder / name;
    // The stream closes at the end of this statement. A script still open for writing could be
    // refused when it is run.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
    return path;
}

// Gives the exit code of the command, or -1 if it could not be started or was ended by a signal.
// The program is looked up in PATH when its name has no slash.
int run(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ShortcutExternalEditor, EditorsComeFromVisualThenEditorAndOnlyFoundOnesAreInstalled)
{
    testing::TemporaryHome home;
    const auto bin = home.root() / "bin";
    script(bin, "zed-like", "exit 0\n");
    script(bin, "another", "exit 0\n");
    Variable path("PATH", bin.string() + ":/usr/bin:/bin");
    // The full list follows the variables, VISUAL first, and shows base names without arguments.
    // The installed list has its own order: with both set, "another" comes before "zed-like". A
    // name that PATH does not lead to is missing from the second list alone.
    const struct {
        const char* name;
        std::optional<std::string> visual;
        std::optional<std::string> editor;
        std::vector<std::string> all;
        std::vector<std::string> installed;
    } cases[] = {
        {"neither set", std::nullopt, std::nullopt, {}, {}},
        {"both, with arguments", "zed-like --wait", "another", {"zed-like", "another"}, {"another", "zed-like"}},
        {"the same command twice", "another", " another ", {"another"}, {"another"}},
        {"a program that is not there", "not-installed -x", "", {"not-installed"}, {}},
        {"a full path", (bin / "another").string(), std::nullopt, {"another"}, {"another"}},
    };
    for (const auto& c : cases) {
        // Both are undone at the end of each round, so no row sees the values of the one before.
        Variable visual("VISUAL", c.visual);
        Variable editor("EDITOR", c.editor);
        std::vector<std::string> all, installed;
        for (const auto& e : Editor::all())
            all.push_back(e.name);
        for (const auto& e : Editor::installed())
            installed.push_back(e.name);
        EXPECT_EQ(all, c.all) << c.name;
        EXPECT_EQ(installed, c.installed) << c.name;
    }
    Variable visual("VISUAL", "zed-like");
    EXPECT_EQ(Editor::applicationURL(Editor::all().front()), (bin / "zed-like").string());
    EXPECT_EQ(Editor::all().front().variable, "VISUAL");
    EXPECT_EQ(Editor::all().front().id(), "zed-like");
}

TEST(ShortcutExternalEditor, TheFileIsOneArgumentAfterTheUsersCommand)
{
    testing::TemporaryHome home;
    const auto out = home.root() / "opened";
    // The script writes its first two arguments with a bar between them, so a file name split at
    // its blanks would show up cut short.
    const auto editor = script(home.root() / "bin", "record",
                               "printf '%s|%s' \"$1\" \"$2\" > '" + out.string() + "'\n");
    // The name holds both kinds of quotes, a semicolon and two command substitutions. If a shell
    // evaluated it, the touch would leave the file that is looked for below.
    const std::string file = "/tmp/it's a \"file\"; $(touch /tmp/corvane-never) `id`.json";
    const auto argv = Editor::commandLine(file, Editor{.name = "record", .command = editor.string() + " --flag"});
    ASSERT_EQ(run(argv), 0);
    std::ifstream in(out);
    const std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, "--flag|" + file);
    EXPECT_FALSE(fs::exists("/tmp/corvane-never"));
    // Without a chosen editor the file goes to xdg-open as an argument of its own, with no quoting
    // added.
    EXPECT_EQ(Editor::commandLine(file, std::nullopt), (std::vector<std::string>{"xdg-open", file}));
}

} // namespace
} // namespace corvane
