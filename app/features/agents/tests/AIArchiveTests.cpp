// The AI input archive: what each chunk of input writes, its private file and folder, and the
// pruning of old archives.

#include "app/features/agents/TerminalAIArchive.h"
#include "common/tests/TemporaryHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

namespace fs = std::filesystem;

struct Chunk {
    std::string bytes;
    bool echo = true;
};

class AIArchiveTest : public ::testing::Test {
protected:
    std::string folder() const { return (home.root() / "Corvane" / "AI Archives").string(); }

    // The lines after "takeover" of an archive fed these chunks (and flushed when asked), as
    // "event" or "event:input".
    std::vector<std::string> written(const std::vector<Chunk>& chunks, bool flushAtEnd = false)
    {
        TerminalAIArchive archive(Uuid::random(), folder());
        for (const auto& chunk : chunks)
            archive.record(chunk.bytes, chunk.echo);
        if (flushAtEnd)
            archive.flush();
        auto lines = linesOf(archive.path());
        EXPECT_FALSE(lines.empty());
        if (!lines.empty()) {
            EXPECT_EQ(lines.front(), "takeover");
            lines.erase(lines.begin());
        }
        return lines;
    }

    static std::vector<std::string> linesOf(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            const auto json = nlohmann::json::parse(line);
            std::string entry = json.at("event").get<std::string>();
            if (json.contains("input"))
                entry += ":" + json.at("input").get<std::string>();
            lines.push_back(entry);
        }
        return lines;
    }

    TemporaryHome home;
};

TEST_F(AIArchiveTest, visibleLinesAreWrittenAndHiddenOrOverlongOnesLeftOut)
{
    const std::string longLine(TerminalAIArchive::maximumLineBytes, 'a');
    struct Case {
        const char* name;
        std::vector<Chunk> chunks;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a line", {{"ls -la\r"}}, {"input:ls -la"}},
        {"CR LF is one line end", {{"ls -la\r\n"}}, {"input:ls -la"}},
        {"a lone CR", {{"\r"}}, {}},
        {"Control-C ends a line", {{"sleep 9\x03"}}, {"input:sleep 9"}},
        {"control bytes stay", {{"ab\x1b[Dc\t\x7f\r"}}, {"input:ab\x1b[Dc\t\x7f"}},
        {"a secret redacts the whole line",
         {{"export API_KEY=abcdefghijklmnopqrstuvwxyz0123456789 && ls\r"}},
         {"input:[REDACTED]"}},
        {"the longest line", {{longLine + "\r"}}, {"input:" + longLine}},
        {"one byte more", {{longLine + "b\r"}}, {"input_omitted"}},
        {"hidden with a line end", {{"secret\r", false}}, {"hidden_input_omitted"}},
        {"hidden, then visible on the same line",
         {{"pass", false}, {"word\r"}},
         {"hidden_input_omitted", "input_omitted"}},
        {"visible before hidden is dropped", {{"typed"}, {"x\r", false}}, {"hidden_input_omitted"}},
        {"a private key block",
         {{"-----BEGIN OPENSSH PRIVATE KEY-----\rb3BlbnNzaC1rZXk\r\r-----END OPENSSH PRIVATE KEY-----\rls\r"}},
         {"private_key_input_omitted", "private_key_input_omitted", "private_key_input_omitted",
          "private_key_input_omitted", "input:ls"}},
        {"invalid UTF-8",
         {{"a\xff"
           "b\r"}},
         {"input:a\xef\xbf\xbd"
          "b"}},
        {"an unfinished line waits", {{"typing"}}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(written(c.chunks), c.lines) << c.name;
    EXPECT_EQ(written({{"typing"}}, true), std::vector<std::string>{"input:typing"}) << "flushed";
}

TEST_F(AIArchiveTest, aLineIsCompactSortedJsonWithEscapedSlashesAndAUtcTime)
{
    TerminalAIArchive archive(Uuid::random(), folder());
    archive.append("input", std::string_view("cat /etc/hosts"));
    std::ifstream in(archive.path());
    std::string takeover, input;
    std::getline(in, takeover);
    std::getline(in, input);
    EXPECT_TRUE(takeover.starts_with("{\"event\":\"takeover\",\"timestamp\":\"")) << takeover;
    EXPECT_TRUE(takeover.ends_with("Z\"}")) << takeover;
    EXPECT_TRUE(input.starts_with("{\"event\":\"input\",\"input\":\"cat \\/etc\\/hosts\",\"timestamp\":")) << input;
}

TEST_F(AIArchiveTest, theArchiveIsAPrivateFileInAPrivateFolderOfTheUsersOwn)
{
    fs::create_directories(folder());
    ::chmod(folder().c_str(), 0755);
    const auto tab = Uuid::random();
    TerminalAIArchive archive(tab, folder());
    struct stat info {};
    ASSERT_EQ(::stat(folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "a wider folder is tightened";
    ASSERT_EQ(::stat(archive.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto name = fs::path(archive.path()).filename().string();
    EXPECT_TRUE(name.starts_with(tab.toString() + "-")) << name;
    EXPECT_TRUE(name.ends_with(".jsonl")) << name;
    EXPECT_EQ(name.size(), 36u + 1 + 36 + 6);

    // A link in the folder's place, or a folder of another user, is refused.
    const auto elsewhere = (home.root() / "elsewhere").string();
    fs::create_directories(elsewhere);
    const auto linked = (home.root() / "linked").string();
    fs::create_directory_symlink(elsewhere, linked);
    EXPECT_THROW(TerminalAIArchive(tab, linked), std::system_error);
    if (::geteuid() == 0) {
        const auto foreign = (home.root() / "foreign").string();
        fs::create_directories(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_THROW(TerminalAIArchive(tab, foreign), std::system_error);
    }
}

TEST_F(AIArchiveTest, archivesOlderThanThirtyDaysAreRemovedWhenAnArchiveIsOpened)
{
    fs::create_directories(folder());
    ::chmod(folder().c_str(), 0700);
    auto file = [&](const std::string& name, double ageDays) {
        const auto path = fs::path(folder()) / name;
        std::ofstream(path) << "{}\n";
        const double at = Date::now().unixSeconds() - ageDays * 86400;
        const timespec times[2] = {{static_cast<time_t>(at), 0}, {static_cast<time_t>(at), 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        return path;
    };
    const auto archiveName = [] { return Uuid::random().toString() + "-" + Uuid::random().toString() + ".jsonl"; };
    const auto old = file(archiveName(), 31);
    const auto young = file(archiveName(), 29);
    const auto notes = file("notes.txt", 90);
    TerminalAIArchive opened(Uuid::random(), folder());
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(young));
    EXPECT_TRUE(fs::exists(notes)) << "only archives are removed";
    EXPECT_TRUE(fs::exists(opened.path()));
    EXPECT_EQ(TerminalAIArchive::prune(folder(), Date::now().addingSeconds(30 * 86400.0)), 2u)
        << "the young one and the new one, a month on";
    EXPECT_EQ(TerminalAIArchive::prune((home.root() / "missing").string(), Date::now()), 0u);
}

} // namespace
