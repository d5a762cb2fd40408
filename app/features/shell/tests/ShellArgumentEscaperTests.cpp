/*
 * Checks shell quoting at two levels: tables compare the exact text produced, and a run through
 * real shells compares the argument that finally arrives. Text already quoted by the user as one
 * complete word is expected back unchanged; other text is wrapped in single quotes, and text with
 * an inner line break is refused.
 */
#include "app/features/shell/TerminalShellArgumentEscaper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvane;
namespace esc = corvane::TerminalShellArgumentEscaper;

namespace {

// A missing input stands for no text at all, a missing expected value for a refusal.
struct Case {
    std::optional<std::string> input;
    std::optional<std::string> expected;
};

} // namespace

TEST(ShellArgumentEscaper, escapeQuotesOrKeepsTheUsersOwnQuoting)
{
    // An inner quote closes the quoted part, adds an escaped quote and opens a new part: it's
    // becomes 'it'\''s'. The user's quoting is kept only if it covers the whole word: --name='a b'
    // stays, while --name=a b has a bare space and is quoted afresh.
    const Case cases[] = {
        {"readme.txt", "'readme.txt'"},
        {"-rf", "./'-rf'"},
        {"My Documents/a b.txt", "'My Documents/a b.txt'"},
        {"it's", "'it'\\''s'"},
        {"My\\ Documents/a\\ b.txt", "My\\ Documents/a\\ b.txt"},
        {"'a b'", "'a b'"},
        {"$'tab\\there\\''", "$'tab\\there\\''"},
        {"src/'a b'/\\$x", "src/'a b'/\\$x"},
        {"ab'c", "'ab'\\''c'"},
        {"$'open", "'$'\\''open'"},
        {"trailing\\", "'trailing\\'"},
        {"'quoted' plain", "''\\''quoted'\\'' plain'"},
        {"  \n padded \t", "'padded'"},
        {"two\nlines", std::nullopt},
        {"cr\rinside", std::nullopt},
        {"para\xe2\x80\xa9sep", std::nullopt},
        {"", std::nullopt},
        {" \t\n", std::nullopt},
        {std::nullopt, std::nullopt},
        // The user's own quoting is kept as it stands, a leading dash included; only text
        // that gets quoted here is put behind "./".
        {"'-rf'", "'-rf'"},
        {"\\-rf", "\\-rf"},
        {"''-x\\ y", "''-x\\ y"},
        {"$'\\x2drf'", "$'\\x2drf'"},
        {"-'x'", "-'x'"},
        {"-a\\ b", "-a\\ b"},
        {"--name='a b'", "--name='a b'"},
        {"--name=a b", "./'--name=a b'"},
        {"-'x' y", "./'-'\\''x'\\'' y'"},
        {"$(reboot)", "'$(reboot)'"},
        {"`id`", "'`id`'"},
        {"a;b&c|d", "'a;b&c|d'"},
        {"*.txt", "'*.txt'"},
        {"\xc3\xa9t\xc3\xa9", "'\xc3\xa9t\xc3\xa9'"},
    };
    for (const auto& c : cases) {
        // The view points into the table's own string, which outlives the call.
        const auto in = c.input ? std::optional<std::string_view>(*c.input) : std::nullopt;
        EXPECT_EQ(esc::escape(in), c.expected) << (c.input ? *c.input : "<none>");
    }
}

TEST(ShellArgumentEscaper, singleQuotingAndSpacePrefix)
{
    // Without the pair of quotes an empty argument would vanish from the command line.
    EXPECT_EQ(esc::singleQuoted(""), "''");
    // Blanks at the ends are kept here, whereas escape trims them.
    EXPECT_EQ(esc::singleQuoted("  a'b  "), "'  a'\\''b  '");
    EXPECT_EQ(esc::spacePrefixedArguments(std::string_view("abc")), " 'abc'");
    EXPECT_EQ(esc::spacePrefixedArguments(std::string_view("   ")), std::nullopt);
    EXPECT_EQ(esc::spacePrefixedArguments(std::nullopt), std::nullopt);
}

namespace {

// What a real shell makes of `word` as an argument: the single argument it receives.
std::vector<std::string> argumentsInShell(const std::string& shell, const std::string& word)
{
    char dir[] = "/tmp/cvesc-XXXXXX";
    const std::string base = ::mkdtemp(dir);
    const std::string out = base + "/out";
    // The word stands unquoted in the loop, so a word that splits or expands shows up as different
    // arguments; a bare * would become "out", the file the redirection has just created. Each
    // argument ends in a NUL, the one byte it cannot contain, so blanks and quotes inside it stay
    // unambiguous. The cd keeps files made by a stray command inside the temporary folder.
    const std::string script = "cd " + base + " && for a in " + word + "; do printf '%s\\0' \"$a\"; done > " + out;
    const pid_t pid = ::fork();
    // The child only replaces itself with the shell. If that fails, _exit leaves without running
    // the parent's exit handlers or flushing its buffered output a second time.
    if (pid == 0) {
        ::execl(shell.c_str(), shell.c_str(), "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Read only after waitpid, when the shell has finished writing. A shell that could not start
    // leaves no file, which gives an empty list and fails the comparison.
    std::ifstream in(out, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t from = 0;
    // A NUL closes one argument, so empty arguments are kept and bytes after the last NUL are
    // dropped.
    for (auto nul = all.find('\0'); nul != std::string::npos; nul = all.find('\0', from)) {
        args.push_back(all.substr(from, nul - from));
        from = nul + 1;
    }
    std::filesystem::remove_all(base);
    return args;
}

} // namespace

// Hostile names reach bash and zsh as exactly one word holding exactly the name (a leading
// dash behind "./").
TEST(ShellArgumentEscaper, hostileNamesReachRealShellsAsOneWord)
{
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {"a b  c", "a b  c"},
        {"it's \"quoted\"", "it's \"quoted\""},
        {"$(touch pwned)", "$(touch pwned)"},
        {"`touch pwned`", "`touch pwned`"},
        {"${HOME}$HOME", "${HOME}$HOME"},
        {"-rf", "./-rf"},
        {"--help=x y", "./--help=x y"},
        {"a;touch pwned;#", "a;touch pwned;#"},
        {"*", "*"},
        {"~root", "~root"},
        {"tab\there", "tab\there"},
        {"back\\slash", "backslash"}, // a backslash is read as the user's own escape
        {"\xc3\xa9 \xe2\x9d\xaf", "\xc3\xa9 \xe2\x9d\xaf"},
        {"'", "'"},
        {"!!", "!!"},
    };
    for (const char* shell : {"/bin/bash", "/usr/bin/zsh"}) {
        // A shell that is not installed is skipped, so with neither present only the newline check
        // below remains.
        if (::access(shell, X_OK) != 0)
            continue;
        for (const auto& c : cases) {
            const auto word = esc::escape(std::string_view(c.name));
            ASSERT_TRUE(word) << c.name;
            EXPECT_EQ(argumentsInShell(shell, *word), std::vector<std::string>{c.expected}) << shell << ": " << c.name;
        }
    }
    // A newline can never be part of a typed word: it would submit the line.
    EXPECT_EQ(esc::escape(std::string_view("a\n$(touch pwned)")), std::nullopt);
}
