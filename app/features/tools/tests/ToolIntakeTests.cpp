/*
 * Follows a request file from the folder listing through reading, refusal or expiry to the written
 * answer. Files are placed in a temporary folder, listed with pendingFiles and consumed with take,
 * which hands back either a request or an error text together with an id drawn from the file name.
 * Expiry is tested separately with fixed dates, so no test has to wait. The last tests write
 * responses and check the names, modes and log output that result.
 */
#include "app/features/tools/TerminalToolRequestIntake.h"
#include "app/features/tools/tests/ToolTestSupport.h"
#include "app/features/tools/TerminalToolJson.h"
#include "app/model/L10n.h"
#include "common/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {
namespace {

using namespace tooltest;
namespace fs = std::filesystem;
namespace Intake = TerminalToolRequestIntake;

// In a raw string the \n stays a backslash and an n, so it is the JSON parser that turns it into a
// line break.
const std::string validRequest = R"({"id":"r1","action":"input","text":"ls\n","clientID":"cli","authToken":"secret"})";

TEST(ToolIntake, OnlyJsonFilesArePending)
{
    TempDir dir;
    for (const char* name : {"a.json", "b.JSON", ".c.tmp", "d.txt", "e.json"})
        writeText(dir.path + "/" + name, "{}");
    auto pending = Intake::pendingFiles(dir.path);
    ASSERT_TRUE(pending);
    // Directory order is unspecified, so the names are sorted before the comparison.
    std::sort(pending->begin(), pending->end());
    EXPECT_EQ(*pending, (std::vector<std::string>{"a.json", "e.json"}));
    // A missing folder gives an empty optional, which a caller can tell apart from a folder with
    // nothing pending.
    EXPECT_FALSE(Intake::pendingFiles(dir.path + "/missing"));
}

TEST(ToolIntake, AValidRequestIsReadAndItsFileWithTheTokenIsGone)
{
    TempDir dir;
    writeText(dir.path + "/r1.json", validRequest);
    const auto taken = Intake::take(dir.path, "r1.json");
    // Stops the test here on failure, because the lines below dereference the request.
    ASSERT_TRUE(taken.request) << taken.error;
    EXPECT_EQ(taken.fileID, "r1");
    EXPECT_EQ(taken.request->authToken, "secret");
    EXPECT_TRUE(taken.writtenAt);
    // The file holds the authentication token in plain text, so reading it must also remove it.
    EXPECT_FALSE(fs::exists(dir.path + "/r1.json"));
}

TEST(ToolIntake, HostileRequestFilesAreRefusedWithoutBlockingAndRemoved)
{
    TempDir dir;
    TempDir outside;
    writeText(outside.path + "/target.json", validRequest);
    struct Case {
        std::string name;
        std::function<void(const std::string& path)> make;
        std::string errorKey;
    };
    // Each entry builds one kind of bad file at the given path and names the expected error. The
    // device link and the FIFO matter most: reading /dev/zero would not end, and opening a FIFO
    // for reading normally blocks until a writer appears. The last two entries are regular files
    // that fail in the parser.
    const std::vector<Case> cases = {
        {"link-to-zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
         "tools.error.request_not_regular_file"},
        {"link-to-request", [&](const std::string& p) { fs::create_symlink(outside.path + "/target.json", p); },
         "tools.error.request_not_regular_file"},
        {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "tools.error.request_not_regular_file"},
        {"folder", [](const std::string& p) { fs::create_directory(p); }, "tools.error.request_not_regular_file"},
        {"huge",
         [](const std::string& p) {
             writeText(p, "{}");
             // Grows the file to one byte past the limit without writing that much data. It has to
             // exist first, hence the short write before it.
             fs::resize_file(p, Intake::maximumRequestBytes + 1);
         },
         "tools.error.request_too_large"},
        {"other-owner",
         [](const std::string& p) {
             writeText(p, validRequest);
             // The content is a valid request, so the foreign owner is the one thing that can
             // cause the refusal.
             ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
         },
         "tools.error.request_not_owned"},
        {"not-json", [](const std::string& p) { writeText(p, "{\"id\":"); }, "tools.error.request_not_json"},
        {"too-deep", [](const std::string& p) { writeText(p, std::string(100, '[') + std::string(100, ']')); },
         "tools.error.request_not_json"},
    };
    // Skipping ends the whole test, so without root none of the cases above run.
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a file to another user needs root";
    for (const auto& c : cases) {
        const std::string path = dir.path + "/" + c.name + ".json";
        c.make(path);
        const auto taken = Intake::take(dir.path, c.name + ".json");
        EXPECT_FALSE(taken.request) << c.name;
        EXPECT_EQ(taken.error, L10n::string(c.errorKey)) << c.name;
        EXPECT_EQ(taken.fileID, c.name);
        // symlink_status looks at the link itself. A plain exists would follow it and report a
        // leftover dangling link as gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << c.name << " is removed";
    }
    // Removing a request that is a link must delete the link and leave the file it points to.
    EXPECT_EQ(readText(outside.path + "/target.json"), validRequest) << "a link's target is never touched";
    EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(ToolIntake, DecodeFailuresNameTheKey)
{
    TempDir dir;
    writeText(dir.path + "/bad.json", R"({"id":"x","action":"input","bytes":[1,999]})");
    const auto taken = Intake::take(dir.path, "bad.json");
    EXPECT_FALSE(taken.request);
    // 999 does not fit in a byte, and the error gives its position in the list, counted from zero.
    EXPECT_NE(taken.error.find("bytes[1]"), std::string::npos) << taken.error;
    writeText(dir.path + "/empty.json", "{}");
    EXPECT_NE(Intake::take(dir.path, "empty.json").error.find("id"), std::string::npos);
}

TEST(ToolIntake, ResponseNames)
{
    struct Case {
        std::string id;
        bool valid;
    };
    // 128 characters is the longest valid id. The explicit length of 3 keeps the text behind the
    // NUL, which would otherwise cut the string down to the valid "a".
    const Case cases[] = {
        {"abc", true},
        {"0A1B2C3D-4E5F-4A6B-8C7D-8E9F0A1B2C3D", true},
        {std::string(128, 'a'), true},
        {std::string(129, 'a'), false},
        {"", false},
        {".hidden", false},
        {"..", false},
        {"a/b", false},
        {"../../etc/x", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Intake::isValidResponseID(c.id), c.valid) << c.id;
}

TEST(ToolIntake, ActingRequestsExpire)
{
    const Uuid epoch = Uuid::random();
    const Date started = Date::fromUnixSeconds(10'000);
    // The run started at second 10,000 and now is 10,600, so a file written at 9,999 belongs to an
    // earlier run.
    const Date now = started.addingSeconds(600);
    const auto request = [&](std::string action) {
        TerminalToolRequest r;
        r.id = "x";
        r.action = std::move(action);
        return r;
    };
    struct Case {
        std::string what;
        TerminalToolRequest request;
        std::optional<Date> writtenAt;
        bool expired;
    };
    auto withDeadline = [&](Date deadline) {
        auto r = request("input");
        r.deadline = deadline;
        return r;
    };
    auto withEpoch = [&](Uuid e) {
        auto r = request("send_key");
        r.appEpoch = e;
        return r;
    };
    // Without a deadline, input expires with age: 1 second passes and 31 does not. Reading and
    // waiting actions stay valid even when written before the start. A deadline replaces the age
    // rule, so a file 100 seconds old passes while its deadline lies ahead, yet it does not rescue
    // input written before this run. A foreign epoch expires even a request written just now.
    const std::vector<Case> cases = {
        {"fresh input", request("input"), now.addingSeconds(-1), false},
        {"old input", request("input"), now.addingSeconds(-31), true},
        {"input from an earlier run", request("send_text"), started.addingSeconds(-1), true},
        {"old read", request("list_session_tunnels"), now.addingSeconds(-3600), false},
        {"old wait", request("wait_session"), started.addingSeconds(-3600), false},
        {"deadline ahead", withDeadline(now.addingSeconds(5)), now.addingSeconds(-100), false},
        {"deadline passed", withDeadline(now.addingSeconds(-1)), now.addingSeconds(-2), true},
        {"deadline ahead, written before this run", withDeadline(now.addingSeconds(5)), started.addingSeconds(-1),
         true},
        {"this run's epoch", withEpoch(epoch), now, false},
        {"another run's epoch", withEpoch(Uuid::random()), now, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Intake::isExpired(c.request, c.writtenAt, now, epoch, started), c.expired) << c.what;
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

TEST(ToolIntake, ResponsesAreWrittenOnlyUnderSafeNames)
{
    tooltest::TempDir dir;
    TerminalToolResponse response;
    response.ok = true;
    response.snapshotSequence = 2;
    for (const auto& id :
         std::vector<std::string>{"../escape", ".hidden", "", std::string(129, 'a'), std::string("a\0b", 3)}) {
        response.id = id;
        EXPECT_FALSE(TerminalToolRequestIntake::writeResponse(dir.path, response)) << id;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    // With "../escape" joined unchecked, the answer would land in the parent folder, which the
    // emptiness check above cannot see.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.path).parent_path() / "escape.json"));

    response.id = "abc";
    EXPECT_TRUE(TerminalToolRequestIntake::writeResponse(dir.path, response));
    const auto written = TerminalToolResponse::fromJson(Json::parse(tooltest::readText(dir.path + "/abc.json")));
    EXPECT_TRUE(written.ok);
    EXPECT_EQ(written.snapshotSequence, 2);
    EXPECT_EQ(tooltest::modeOf(dir.path + "/abc.json"), 0600U);

    std::vector<std::string> lines;
    // The sink collects log lines in a local vector by reference, so the previous sink must be
    // back in place before the test ends.
    auto previous = setSystemLogSink([&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_FALSE(TerminalToolRequestIntake::writeResponse(dir.path + "/missing", response));
    setSystemLogSink(previous);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(lines[0].starts_with("Corvane tool bridge failed to write response: "));
}

TEST(ToolIntake, FailureAndExpiryAnswers)
{
    tooltest::TempDir dir;
    tooltest::writeText(dir.path + "/broken.json", "{");
    const auto taken = TerminalToolRequestIntake::take(dir.path, "broken.json");
    // The content could not be parsed, so the id "broken" comes from the file name and no action
    // can be reported.
    const auto failure = TerminalToolRequestIntake::failureForFile(taken, 4).toJson(toolJsonCoding);
    EXPECT_EQ(failure["id"], "broken");
    EXPECT_EQ(failure["ok"], false);
    EXPECT_FALSE(failure.contains("action"));
    EXPECT_EQ(failure["error"], L10n::string("tools.error.request_not_json"));

    TerminalToolRequest request;
    request.id = "late";
    request.action = "input";
    // Here the request was decoded, so the answer can repeat its action, unlike the failure above.
    const auto answer = TerminalToolRequestIntake::expired(request, 5);
    EXPECT_EQ(answer.action, "input");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, L10n::string("tools.error.request_expired"));
}

} // namespace
} // namespace corvane
