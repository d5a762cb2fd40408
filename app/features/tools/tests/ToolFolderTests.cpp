/*
 * Runs the folder, writing and pruning code of the tool bridge against real temporary directories
 * and checks what is left on disk. The first tests redirect the XDG variables, because the static
 * path functions take their base folders from the environment; the later ones pass folders in
 * directly. Modes, links and entry counts are read back after the calls. Steps within a test build
 * on the files that earlier steps left behind, so their order matters.
 */
#include "app/features/tools/TerminalToolLocation.h"
#include "app/features/tools/TerminalToolPaths.h"
#include "app/features/tools/tests/ToolTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {
namespace {

using namespace tooltest;
namespace fs = std::filesystem;

// Counts hidden entries too, since directory_iterator leaves out just "." and "..". A leftover
// temporary file with a dot name would therefore raise the number.
std::size_t entryCount(const std::string& dir)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(ToolFolder, PathsFollowTheCurrentAndFormerProductFolders)
{
    TempDir data;
    ScopedEnv xdg("XDG_DATA_HOME", data.path);
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(TerminalToolPaths::toolsDirectory(), data.path + "/Corvane/Tools");
    // Asking for a path must not create it, otherwise a mere lookup would decide which product
    // folder is used from then on.
    EXPECT_FALSE(fs::exists(data.path + "/Corvane"));
    EXPECT_EQ(TerminalToolPaths::stateURL(), data.path + "/Corvane/Tools/state.json");

    // With the former folder alone on disk, lookups and preparation both stay in it. Creating the
    // current one here would move later lookups away from the existing data.
    fs::create_directories(data.path + "/Brevik/Tools");
    EXPECT_EQ(TerminalToolPaths::requestsDirectory(), data.path + "/Brevik/Tools/requests");
    TerminalToolPaths::prepareDirectories();
    EXPECT_TRUE(fs::is_directory(data.path + "/Brevik/Tools/responses"));
    EXPECT_FALSE(fs::exists(data.path + "/Corvane"));

    // Once both folders exist, the current one wins.
    fs::create_directories(data.path + "/Corvane/Tools");
    EXPECT_EQ(TerminalToolPaths::responsesDirectory(), data.path + "/Corvane/Tools/responses");
}

TEST(ToolFolder, VolatileStateLivesInTheRuntimeFolderWhenThereIsOne)
{
    TempDir data;
    TempDir runtimeDir;
    ScopedEnv xdg("XDG_DATA_HOME", data.path);
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", runtimeDir.path);
        EXPECT_EQ(TerminalToolPaths::stateURL(), runtimeDir.path + "/corvane/state.json");
        TerminalToolPaths::prepareDirectories();
        EXPECT_EQ(modeOf(runtimeDir.path + "/corvane"), 0700U);
    }
    {
        // The variable is set but names a folder that does not exist, so the state file falls back
        // to the data folder.
        ScopedEnv runtime("XDG_RUNTIME_DIR", runtimeDir.path + "/missing");
        EXPECT_EQ(TerminalToolPaths::stateURL(), data.path + "/Corvane/Tools/state.json");
    }
}

TEST(ToolFolder, PreparationCreatesAndRepairsPrivateFolders)
{
    TempDir base;
    const TerminalToolLocation location(base.path + "/a/b/Tools", base.path + "/run/corvane");
    location.prepareDirectories();
    // The parent "/a" is in the list because folders created on the way must be private as well,
    // not just the last one.
    for (const auto& dir : {location.root, location.requestsDirectory(), location.responsesDirectory(),
                            location.volatileRoot, base.path + "/a"})
        EXPECT_EQ(modeOf(dir), 0700U) << dir;
    ::chmod(location.responsesDirectory().c_str(), 0755);
    // The second call meets a folder loosened to 0755 and has to tighten it, so an existing folder
    // is not simply accepted.
    location.prepareDirectories();
    EXPECT_EQ(modeOf(location.responsesDirectory()), 0700U);

    // Something other than a folder in the way fails; a link as the volatile folder is refused.
    TempDir other;
    writeText(other.path + "/Tools", "not a folder");
    EXPECT_THROW(TerminalToolLocation(other.path + "/Tools").prepareDirectories(), std::system_error);
    fs::create_directory(other.path + "/elsewhere");
    fs::create_directory_symlink(other.path + "/elsewhere", other.path + "/run");
    // The first argument is the folder that was prepared successfully above, which leaves the link
    // as the cause of the exception.
    EXPECT_THROW(TerminalToolLocation(base.path + "/a/b/Tools", other.path + "/run").prepareDirectories(),
                 std::system_error);
}

TEST(ToolFolder, PrivateWriterReplacesWholeFilesAndNeverFollowsLinks)
{
    TempDir dir;
    const std::string state = dir.path + "/state.json";
    TerminalToolPrivateWriter::write("first", state);
    TerminalToolPrivateWriter::write("second", state);
    EXPECT_EQ(readText(state), "second");
    EXPECT_EQ(modeOf(state), 0600U);
    // Two writes leave a single entry, so no temporary file outlives a successful replacement.
    EXPECT_EQ(entryCount(dir.path), 1U);

    TempDir elsewhere;
    const std::string target = elsewhere.path + "/target";
    writeText(target, "keep");
    const std::string link = dir.path + "/runtime.json";
    fs::create_symlink(target, link);
    // The link itself is replaced by a regular file. Writing through it would have changed "keep"
    // in the other folder.
    TerminalToolPrivateWriter::write("new", link);
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(readText(link), "new");
    EXPECT_EQ(modeOf(link), 0600U);
    EXPECT_EQ(readText(target), "keep");

    EXPECT_THROW(TerminalToolPrivateWriter::write("x", dir.path + "/missing/state.json"), std::system_error);
    // A destination that cannot be replaced leaves no temporary file behind.
    fs::create_directory(dir.path + "/busy");
    writeText(dir.path + "/busy/inner", "x");
    EXPECT_THROW(TerminalToolPrivateWriter::write("x", dir.path + "/busy"), std::system_error);
    // The three entries are state.json, runtime.json and busy; a fourth would be a leftover of the
    // failed write.
    EXPECT_EQ(entryCount(dir.path), 3U);
}

TEST(ToolFolder, PruningKeepsTheNewestAndDropsTheOld)
{
    TempDir dir;
    const double now = 2'000'000'000;
    const auto make = [&](const std::string& name, double age) {
        writeText(dir.path + "/" + name, "{}");
        // The time is set after the text is written, because writing would move it back to the
        // present.
        setModified(dir.path + "/" + name, now - age);
    };
    // The age limit is inclusive: 300 seconds is kept and 300.5 is dropped. The next three files
    // are far older but survive, as pruning looks just at names ending in lower-case ".json".
    make("exact.json", 300);
    make("older.json", 300.5);
    make("notes.txt", 10'000);
    make(".0A1B.tmp", 10'000);
    make("upper.JSON", 10'000);
    TerminalToolResponseRetention::prune(dir.path, Date::fromUnixSeconds(now));
    EXPECT_TRUE(fs::exists(dir.path + "/exact.json"));
    EXPECT_FALSE(fs::exists(dir.path + "/older.json"));
    EXPECT_TRUE(fs::exists(dir.path + "/notes.txt"));
    EXPECT_TRUE(fs::exists(dir.path + "/.0A1B.tmp"));
    EXPECT_TRUE(fs::exists(dir.path + "/upper.JSON"));
}

TEST(ToolFolder, PruningBeyondTheCountWaitsForTheGrace)
{
    TempDir dir;
    const double now = 2'000'000'000;
    for (int i = 0; i < 600; ++i) {
        const std::string path = dir.path + "/r" + std::to_string(i) + ".json";
        writeText(path, "{}");
        // Ages run from 5 seconds for r0 to 5.599 for r599, so a higher number means an older file
        // and no two share a time.
        setModified(path, now - 5 - i * 0.001);
    }
    TerminalToolResponseRetention::prune(dir.path, Date::fromUnixSeconds(now));
    EXPECT_EQ(entryCount(dir.path), 600U);
    // Twenty seconds later the ages are about 25 seconds, past the grace but far below the age
    // limit. The count of 512 now applies, and 600 - 512 = 88 files go.
    TerminalToolResponseRetention::prune(dir.path, Date::fromUnixSeconds(now + 20));
    EXPECT_EQ(entryCount(dir.path), 512U);
    // The oldest went: r599 ... r512.
    EXPECT_FALSE(fs::exists(dir.path + "/r599.json"));
    EXPECT_TRUE(fs::exists(dir.path + "/r511.json"));
    TerminalToolResponseRetention::prune(dir.path, Date::fromUnixSeconds(now + 200));
    EXPECT_EQ(entryCount(dir.path), 512U);
    EXPECT_THROW(TerminalToolResponseRetention::prune(dir.path + "/missing", Date::fromUnixSeconds(now)),
                 std::system_error);
}

} // namespace
} // namespace corvane
