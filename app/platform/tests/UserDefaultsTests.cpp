/*
 * Tests where the settings file lives and how UserDefaults loads, converts, writes and protects
 * it. Each test works in a TemporaryHome, often plants a file there first, then constructs
 * UserDefaults, which loads at once. Results are checked twice where it matters: in the live
 * object, and through the file or a second UserDefaults that reads it afresh. LogCapture collects
 * the log lines, so the tests can also prove that stored values stay out of them.
 */
#include "app/platform/UserDefaults.h"
#include "app/platform/XdgPaths.h"
#include "common/Log.h"
#include "common/tests/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>

using namespace corvane;
using corvane::testing::TemporaryHome;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string.
std::string readText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates the parent folders and replaces earlier contents. Permissions come from the process's
// umask, so tests that depend on exact modes call chmod afterwards.
void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// lstat looks at the path itself, so a link is not judged by its target's mode. The mask drops the
// file-type bits: 0100600 becomes 0600.
unsigned modeOf(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Captures log lines for the life of the object.
struct LogCapture {
    // Create the capture before the UserDefaults under test, because loading in the constructor
    // can already log.
    LogCapture()
    {
        // The sink holds this object's address, so the capture must stay where it was created
        // until its destructor runs.
        setSystemLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    // Clears the sink before `lines` is destroyed; a later log line would otherwise be appended to
    // a dead vector.
    ~LogCapture() { setSystemLogSink({}); }
    [[nodiscard]] std::string all() const
    {
        std::string text;
        for (const auto& l : lines)
            text += l + "\n";
        return text;
    }
    std::vector<std::string> lines;
};

// Finds what UserDefaults moved aside. Only the prefix is compared, since the rest of the name
// varies.
std::vector<fs::path> damagedCopies(const fs::path& folder)
{
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("defaults.json.damaged-"))
            out.push_back(entry.path());
    return out;
}

} // namespace

TEST(XdgPaths, followAbsoluteVariablesAndFallBackUnderHome)
{
    TemporaryHome home;
    EXPECT_EQ(xdg::defaultsFilePath(), home.defaultsFile().string());
    EXPECT_EQ(xdg::dataHome(), (home.root() / "data").string());
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    // A relative value is ignored and the folder under the home is used.
    EXPECT_EQ(xdg::configHome(), (home.root() / ".config").string());
    ::setenv("XDG_CONFIG_HOME", "", 1);
    // An empty variable counts as unset.
    EXPECT_EQ(xdg::defaultsFilePath(), (home.root() / ".config/Corvane/defaults.json").string());
    ::unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(xdg::cacheHome(), (home.root() / ".cache").string());
}

TEST(UserDefaults, valuesRoundTripThroughAPrivateSortedPrettyFile)
{
    TemporaryHome home;
    {
        UserDefaults defaults(home.defaultsFile());
        EXPECT_EQ(defaults.loadError(), UserDefaultsError::none);
        EXPECT_FALSE(fs::exists(home.defaultsFile())) << "reading writes nothing";
        defaults.setString("zeta", "last");
        defaults.setBool("alpha", true);
        defaults.setDouble("beta", 1.08);
        defaults.setInteger("gamma", 3000);
        defaults.setStringArray("delta", {"a", "b"});
        defaults.setStringMap("epsilon", {{"newTab", "command+char:t"}});
    }
    // The writing object is gone by now, so these checks see what really reached the disk.
    EXPECT_EQ(modeOf(home.defaultsFile()), 0600u);
    EXPECT_EQ(modeOf(home.defaultsFile().parent_path()), 0700u);
    const auto text = readText(home.defaultsFile());
    // "zeta" was set first, so this order can only come from sorting, not from the order of the
    // calls.
    EXPECT_LT(text.find("\"alpha\""), text.find("\"beta\""));
    EXPECT_LT(text.find("\"gamma\""), text.find("\"zeta\""));
    // Pins the layout: one key per line, indented by two spaces.
    EXPECT_NE(text.find("\n  \"alpha\": true"), std::string::npos) << text;

    UserDefaults again(home.defaultsFile());
    EXPECT_EQ(again.boolValue("alpha"), true);
    EXPECT_EQ(again.doubleValue("beta"), 1.08);
    EXPECT_EQ(again.integerValue("gamma"), 3000);
    EXPECT_EQ(again.stringValue("zeta"), "last");
    EXPECT_EQ(again.stringArray("delta"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(again.object("epsilon")->at("newTab"), "command+char:t");
    for (const auto& entry : fs::directory_iterator(home.defaultsFile().parent_path()))
        EXPECT_EQ(entry.path().filename(), "defaults.json") << "no temporary file left behind";
}

TEST(UserDefaults, typedReadsTakeOnlyExactConversions)
{
    TemporaryHome home;
    // Each key holds a value whose JSON type is close to, but not always the same as, the type it
    // is read as below.
    writeText(home.defaultsFile(), R"({"flag": 1, "text": 5, "whole": 3000.0, "half": 3000.5, "big": 1e30,
        "yes": true, "mixed": ["a", 1], "number": 7})");
    ::chmod(home.defaultsFile().c_str(), 0600);
    ::chmod(home.defaultsFile().parent_path().c_str(), 0700);
    UserDefaults defaults(home.defaultsFile());
    EXPECT_EQ(defaults.boolValue("flag"), std::nullopt) << "a number is not a Boolean";
    EXPECT_EQ(defaults.boolValue("yes"), true);
    EXPECT_EQ(defaults.stringValue("text"), std::nullopt);
    // 3000.0 has no fraction and converts exactly. 3000.5 would lose its half and 1e30 is far
    // outside the integer range, so both give nullopt.
    EXPECT_EQ(defaults.integerValue("whole"), 3000);
    EXPECT_EQ(defaults.integerValue("half"), std::nullopt);
    EXPECT_EQ(defaults.integerValue("big"), std::nullopt);
    // An integer may be read as a double, since 7 loses nothing.
    EXPECT_EQ(defaults.doubleValue("number"), 7.0);
    EXPECT_EQ(defaults.integerValue("yes"), std::nullopt);
    // One element that is not a string makes the whole array unreadable; no partial list comes
    // back.
    EXPECT_EQ(defaults.stringArray("mixed"), std::nullopt);
    EXPECT_EQ(defaults.integerValue("missing"), std::nullopt);
}

TEST(UserDefaults, changesAreAnnouncedAfterTheyAreWritten)
{
    TemporaryHome home;
    UserDefaults defaults(home.defaultsFile());
    std::vector<std::string> seen;
    auto connection = defaults.changed().connect([&](const std::string& key) {
        seen.push_back(key);
        // Opening the file afresh inside the handler fails the check if the announcement came
        // before the write. It covers both changes: the key is present in both places after the
        // set and absent from both after the removal.
        UserDefaults fromDisk(home.defaultsFile());
        EXPECT_EQ(fromDisk.contains(key), defaults.contains(key)) << "written before the announcement";
    });
    defaults.setInteger("a", 1);
    defaults.remove("a");
    defaults.remove("never-set");
    // Three calls but two announcements: removing a key that was never set changes nothing and
    // stays silent.
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "a"}));
}

TEST(UserDefaults, refusesValuesJsonCannotHoldAndKeepsTheOldOne)
{
    TemporaryHome home;
    LogCapture log;
    UserDefaults defaults(home.defaultsFile());
    defaults.setDouble("x", 2);
    // JSON has no NaN or infinity, and its strings must be valid Unicode, which the bytes ff fe
    // are not. The second case hides the infinity inside an array, so nested values must be
    // checked as well.
    EXPECT_FALSE(defaults.set("x", std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(defaults.set("x", UserDefaults::Json::array({1.0, std::numeric_limits<double>::infinity()})));
    EXPECT_FALSE(defaults.set("x", std::string("\xff\xfe")));
    EXPECT_EQ(defaults.lastWriteError(), UserDefaultsError::notEncodable);
    // The old value must survive on disk, read by a new object, and in memory.
    EXPECT_EQ(UserDefaults(home.defaultsFile()).doubleValue("x"), 2.0);
    EXPECT_EQ(defaults.doubleValue("x"), 2.0);
}

TEST(UserDefaults, narrowsAFolderAndFileThatOthersCouldRead)
{
    TemporaryHome home;
    writeText(home.defaultsFile(), R"({"terminal.fontSize": 13})");
    ::chmod(home.defaultsFile().parent_path().c_str(), 0755);
    ::chmod(home.defaultsFile().c_str(), 0644);
    UserDefaults defaults(home.defaultsFile());
    EXPECT_EQ(defaults.doubleValue("terminal.fontSize"), 13.0);
    // Nothing was set, so loading alone must have narrowed the file from 0644 and the folder from
    // 0755.
    EXPECT_EQ(modeOf(home.defaultsFile()), 0600u);
    EXPECT_EQ(modeOf(home.defaultsFile().parent_path()), 0700u);
}

// Damaged files of every kind: defaults, one log line without the file's contents, and the
// file moved aside (never overwritten) at the first write.
TEST(UserDefaults, damagedFileGivesDefaultsALoggedErrorAndABackupBeforeTheFirstWrite)
{
    struct Case {
        const char* name;
        std::string contents;
        UserDefaultsError error;
    };
    // Every case contains "tok-123", so the log search below has something to find. The binary
    // case passes its length, 10, because the text starts with a zero byte that would otherwise
    // end it. The deep case is well-formed JSON and is refused for its 100 nested arrays.
    const std::vector<Case> cases = {
        {"not JSON", "{\"terminal.fontSize\": 13, \"secretToken\": \"tok-123\"", UserDefaultsError::malformed},
        {"an array", "[\"secretToken tok-123\"]", UserDefaultsError::malformed},
        {"binary", std::string("\x00\xff tok-123", 10), UserDefaultsError::malformed},
        {"too deep", std::string(100, '[') + "\"tok-123\"" + std::string(100, ']'), UserDefaultsError::malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        writeText(home.defaultsFile(), c.contents);
        ::chmod(home.defaultsFile().parent_path().c_str(), 0700);
        LogCapture log;
        UserDefaults defaults(home.defaultsFile());
        EXPECT_EQ(defaults.loadError(), c.error);
        EXPECT_FALSE(defaults.contains("terminal.fontSize"));
        // Must stop the test on failure, because the next check reads lines[0].
        ASSERT_EQ(log.lines.size(), 1u) << log.all();
        EXPECT_TRUE(log.lines[0].starts_with("Corvane could not read user defaults")) << log.lines[0];
        EXPECT_EQ(log.all().find("tok-123"), std::string::npos) << "file contents are never logged";
        EXPECT_EQ(readText(home.defaultsFile()), c.contents) << "reading leaves the damaged file alone";

        // The first write moves the damaged file aside and starts a new one, so the old bytes are
        // in the copy and 15 is in defaults.json.
        defaults.setDouble("terminal.fontSize", 15);
        const auto copies = damagedCopies(home.defaultsFile().parent_path());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(readText(copies[0]), c.contents);
        EXPECT_EQ(UserDefaults(home.defaultsFile()).doubleValue("terminal.fontSize"), 15.0);
        // The file is now one that UserDefaults wrote itself, so a second write makes no further
        // copy.
        defaults.setDouble("terminal.fontSize", 16);
        EXPECT_EQ(damagedCopies(home.defaultsFile().parent_path()).size(), 1u) << "moved aside once";
    }
}

TEST(UserDefaults, unreadablePathsGiveDefaultsAndAreMovedAsideNotOverwritten)
{
    {
        SCOPED_TRACE("a folder where the file should be");
        TemporaryHome home;
        // Creates a folder that is itself named defaults.json.
        fs::create_directories(home.defaultsFile());
        ::chmod(home.defaultsFile().parent_path().c_str(), 0700);
        LogCapture log;
        UserDefaults defaults(home.defaultsFile());
        EXPECT_EQ(defaults.loadError(), UserDefaultsError::unreadable);
        EXPECT_EQ(log.lines.size(), 1u);
        defaults.setBool("terminal.cursorBlink", false);
        // The folder is renamed aside just like a damaged file, which frees the name for a real
        // one.
        EXPECT_EQ(damagedCopies(home.defaultsFile().parent_path()).size(), 1u);
        EXPECT_EQ(UserDefaults(home.defaultsFile()).boolValue("terminal.cursorBlink"), false);
    }
    {
        SCOPED_TRACE("a link where the file should be");
        TemporaryHome home;
        const auto target = home.root() / "elsewhere.json";
        // The target is valid JSON, so the load error below can come only from the link.
        writeText(target, R"({"terminal.fontSize": 13})");
        fs::create_directories(home.defaultsFile().parent_path());
        ::chmod(home.defaultsFile().parent_path().c_str(), 0700);
        fs::create_symlink(target, home.defaultsFile());
        LogCapture log;
        UserDefaults defaults(home.defaultsFile());
        EXPECT_EQ(defaults.loadError(), UserDefaultsError::unreadable);
        EXPECT_FALSE(defaults.contains("terminal.fontSize"));
        defaults.setDouble("terminal.fontSize", 20);
        EXPECT_EQ(readText(target), R"({"terminal.fontSize": 13})") << "the link's target is never written";
        // The write replaces the link with a regular file of its own instead of following it.
        EXPECT_FALSE(fs::is_symlink(home.defaultsFile()));
        EXPECT_EQ(modeOf(home.defaultsFile()), 0600u);
    }
}

TEST(UserDefaults, writeFailuresAreLoggedWithoutValues)
{
    TemporaryHome home;
    // The folder is a link: refused for reading and writing.
    fs::create_directories(home.root() / "real");
    fs::create_directories(home.configHome());
    // The folder that should hold defaults.json is now a link, so both loading and writing must
    // refuse it.
    fs::create_symlink(home.root() / "real", home.configHome() / "Corvane");
    LogCapture log;
    UserDefaults defaults(home.defaultsFile());
    EXPECT_EQ(defaults.loadError(), UserDefaultsError::unsafeFolder);
    defaults.setString("profile.env", "TOKEN=tok-123");
    EXPECT_EQ(defaults.lastWriteError(), UserDefaultsError::unsafeFolder);
    EXPECT_EQ(defaults.stringValue("profile.env"), "TOKEN=tok-123") << "memory keeps the value";
    // Looks behind the link: the refused write must not have landed in the folder it points to.
    EXPECT_FALSE(fs::exists(home.root() / "real" / "defaults.json"));
    EXPECT_EQ(log.all().find("tok-123"), std::string::npos);
    // Loading and the failed write are each expected to leave a line.
    EXPECT_GE(log.lines.size(), 2u);
}
