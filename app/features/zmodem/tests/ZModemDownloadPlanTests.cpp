/*
 * Checks how a download plan takes a file from a private temporary folder to its destination.
 * Building a plan derives a name from the remote path and makes the folder under XDG_RUNTIME_DIR;
 * the tests then write files there in the place of a receiving tool, call finish to move one into
 * place, and cleanUp to remove the folder. The fixture points that variable at a fresh folder,
 * which must happen before a plan is built. The remaining tests cover a second file system,
 * missing files, an occupied destination and a folder root open to others.
 */
#include "app/features/zmodem/ZModemDownloadPlan.h"

#include "common/Uuid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Replaces existing contents. The stream is closed before the function returns, so the next step
// sees the whole file.
void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Permission bits of the path itself: lstat does not follow a symbolic link.
mode_t modeOf(const fs::path& path)
{
    // Zeroed, so a path that cannot be examined gives mode 0 and fails the comparison with 0700.
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// A private XDG_RUNTIME_DIR per test.
class ZModemDownloadPlanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random part keeps tests running at the same time out of each other's folders.
        root_ = fs::temp_directory_path() / ("corvane-zmodem-plan-" + Uuid::random().toString());
        fs::create_directories(root_ / "run");
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            saved_ = old;
        ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    }
    void TearDown() override
    {
        // An empty saved_ means the variable was not set before, which differs from being set to
        // an empty string, so it is removed again.
        if (saved_)
            ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(root_);
    }

    fs::path root_;
    std::optional<std::string> saved_;
};

TEST_F(ZModemDownloadPlanTest, remoteBasenameIsTheLastComponentOfTheTrimmedPath)
{
    // The first case is trimmed to "/var/log/", and its trailing slash is passed over to give
    // "log". Paths with nothing but slashes or blanks have no name.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"  /var/log/  \n", "log"}, {"report.pdf", "report.pdf"}, {"a//b", "b"},
        {"/", std::nullopt},        {"   ", std::nullopt},        {"//", std::nullopt},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(ZModemDownloadPlan::remoteBasename(path), name) << path;
    try {
        // The constructor itself has to throw, so no plan exists that would need cleaning up.
        ZModemDownloadPlan plan("/", (root_ / "out").string());
        FAIL() << "a path without a name makes no plan";
    } catch (const ZModemDownloadPlanError& error) {
        EXPECT_EQ(error.code(), ZModemDownloadPlanError::Code::remoteBasename);
    }
    EXPECT_FALSE(fs::exists(root_ / "run" / "corvane" / "CorvaneZModem")) << "nothing is made for it";
}

TEST_F(ZModemDownloadPlanTest, receivesInAPrivateFolderAndMovesTheFileIntoPlace)
{
    // Neither Downloads nor new exists yet, so finish has to create both.
    const auto destination = root_ / "Downloads" / "new" / "report.pdf";
    ZModemDownloadPlan plan(" /srv/report.pdf ", destination.string());
    const fs::path folder(plan.temporaryDirectory());
    EXPECT_EQ(folder.parent_path(), root_ / "run" / "corvane" / "CorvaneZModem");
    // The plan's own folder and the two levels above it, all of which the plan created.
    for (const auto& f : {folder, folder.parent_path(), folder.parent_path().parent_path()})
        EXPECT_EQ(modeOf(f), 0700u) << f;
    EXPECT_EQ(plan.remoteBasename(), "report.pdf");

    // The file of the remote name wins over any other file the tool left.
    write(folder / "aaa.txt", "other");
    write(folder / "report.pdf", "the report");
    plan.finish();
    EXPECT_EQ(read(destination), "the report");
    plan.cleanUp();
    EXPECT_FALSE(fs::exists(folder));
    plan.cleanUp(); // again: nothing to remove, no failure
}

TEST_F(ZModemDownloadPlanTest, takesAFileStoredUnderAnotherNameAndReplacesTheDestination)
{
    const auto destination = root_ / "report.pdf";
    write(destination, "old contents");
    ZModemDownloadPlan plan("/srv/report.pdf", destination.string());
    const fs::path folder(plan.temporaryDirectory());
    // No file has the remote name, so finish has to look for another. It must pass over the hidden
    // file and the folder, which leaves "report.pdf.0".
    write(folder / ".hidden", "skipped");
    fs::create_directories(folder / "a-folder");
    write(folder / "report.pdf.0", "renamed by the receiver");
    plan.finish();
    EXPECT_EQ(read(destination), "renamed by the receiver");
    plan.cleanUp();
}

TEST_F(ZModemDownloadPlanTest, movesAcrossFileSystemsLeavingNothingBehind)
{
    // The download folder in a memory file system, as a session's runtime folder usually is.
    struct stat shm {};
    struct stat disk {};
    // Differing device numbers mean that a plain rename from one to the other fails, and the
    // contents have to be copied. On one shared device the test would prove nothing.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(root_.c_str(), &disk) != 0 || shm.st_dev == disk.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    // Lies outside the fixture's root, so the test has to remove it itself.
    const auto runtime = fs::path("/dev/shm") / ("corvane-zmodem-plan-" + Uuid::random().toString());
    fs::create_directories(runtime);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const auto destination = root_ / "Downloads" / "report.pdf";
    fs::create_directories(destination.parent_path());
    write(destination, "old contents");
    ZModemDownloadPlan plan("/srv/report.pdf", destination.string());
    write(fs::path(plan.temporaryDirectory()) / "report.pdf", "the report");
    plan.finish();
    EXPECT_EQ(read(destination), "the report");
    // A count of 2 would mean that a partial copy or a backup of the old file was left next to the
    // destination.
    EXPECT_EQ(std::distance(fs::directory_iterator(destination.parent_path()), fs::directory_iterator()), 1)
        << "nothing but the file beside it";
    // The received file must be gone after the copy, while the folder itself stays until cleanUp.
    EXPECT_TRUE(fs::is_empty(plan.temporaryDirectory()));
    plan.cleanUp();
    fs::remove_all(runtime);
}

TEST_F(ZModemDownloadPlanTest, failsWithoutAReceivedFileAndNeverEmptiesAFolderInTheWay)
{
    ZModemDownloadPlan empty("/srv/x.bin", (root_ / "x.bin").string());
    // A hidden file alone does not count as received.
    write(fs::path(empty.temporaryDirectory()) / ".partial", "hidden");
    try {
        empty.finish();
        FAIL() << "nothing was received";
    } catch (const ZModemDownloadPlanError& error) {
        EXPECT_EQ(error.code(), ZModemDownloadPlanError::Code::downloadMissing);
        EXPECT_STRNE(error.what(), "");
    }
    empty.cleanUp();

    // "." and ".." are never taken for the received file.
    ZModemDownloadPlan parent("/srv/..", (root_ / "p").string());
    // The constructor accepts ".." as a name, but inside the temporary folder it leads to the
    // parent, which exists. Moving it would carry off the root of all downloads.
    EXPECT_THROW(parent.finish(), ZModemDownloadPlanError);
    EXPECT_TRUE(fs::exists(parent.temporaryDirectory()));
    parent.cleanUp();

    const auto occupied = root_ / "occupied";
    fs::create_directories(occupied / "keep");
    write(occupied / "keep" / "mine.txt", "mine");
    ZModemDownloadPlan plan("/srv/occupied", occupied.string());
    write(fs::path(plan.temporaryDirectory()) / "occupied", "received");
    // The destination is a folder with contents, which a file cannot replace. The failure must
    // leave those contents as they were.
    EXPECT_THROW(plan.finish(), fs::filesystem_error);
    EXPECT_EQ(read(occupied / "keep" / "mine.txt"), "mine");
    plan.cleanUp();
}

TEST_F(ZModemDownloadPlanTest, refusesADownloadRootThatIsNotPrivate)
{
    const auto shared = root_ / "run" / "corvane" / "CorvaneZModem";
    // The modes are set explicitly afterwards, since the umask affects those of new folders. The
    // parent gets 0700, so only the 0777 below it can be the cause of the refusal.
    fs::create_directories(shared);
    ::chmod((root_ / "run" / "corvane").c_str(), 0700);
    ::chmod(shared.c_str(), 0777);
    EXPECT_THROW(ZModemDownloadPlan("/srv/x", (root_ / "x").string()), std::runtime_error);
    // The refusal comes before a folder for the download is made.
    EXPECT_TRUE(fs::is_empty(shared));
}

} // namespace
} // namespace corvane
