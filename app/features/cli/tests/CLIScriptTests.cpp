// The composed script run by the real Ruby, with this test as the other side of its files: the
// requests it writes, how it reads answers and run data, its MCP framing and waits.

#include "app/features/cli/CorvaneCLIInstaller.h"
#include "common/tests/TemporaryHome.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using namespace corvane;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A path that can't be opened gives an empty string and no error, so a script that wrote nothing
// and an output file that was never made look the same to the caller.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary that closes at the end of its statement, so the text is on disk before
// the mode is set. The explicit chmod makes the mode independent of the umask and also resets the
// mode of a file that already existed.
void writePrivate(const fs::path& path, const std::string& text, mode_t mode = 0600)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ::chmod(path.c_str(), mode);
}

// Polls every 10 ms on the steady clock, so a change of the wall clock can't shorten or stretch
// the wait. It returns as soon as the condition holds and doesn't call it again, which matters for
// conditions with side effects such as reaping a child.
bool waitFor(const std::function<bool()>& done, double seconds = 20)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look after the deadline, so that a condition which came true during the final sleep
    // still counts.
    return done();
}

// Reads the system-wide monotonic clock, so the value can be compared with a monotonic deadline
// computed in another process on the same machine. Whole seconds and nanoseconds are joined: 12 s
// and 500000000 ns give 12.5.
double monotonicNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Seconds from now to a request's "deadline" (whole seconds, UTC); NaN when it has none.
double secondsToDeadline(const Json& request)
{
    // Zeroed first because strptime fills in just the fields its format names, and timegm reads
    // the others too.
    std::tm deadline{};
    if (!request.contains("deadline")
        || ::strptime(request["deadline"].get<std::string>().c_str(), "%Y-%m-%dT%H:%M:%SZ", &deadline) == nullptr)
        return std::nan("");
    // timegm takes the fields as UTC, whatever the local time zone. Both sides are whole seconds,
    // so the difference can be about a second off and callers must compare it with a margin.
    return static_cast<double>(::timegm(&deadline)) - static_cast<double>(::time(nullptr));
}

// The script as a child process; standard input, output and error are files in the home.
class Script {
public:
    // Starts the script at once and returns without waiting; finish() collects it. The counter
    // gives each run its own three files, so several scripts can be alive in one test. out_ must
    // be initialised before err_, because it is the one that advances the counter; the declaration
    // order below ensures that.
    Script(const fs::path& script, const fs::path& folder, const std::vector<std::string>& arguments,
           const std::string& input = {})
        : out_(folder / ("out-" + std::to_string(++counter_))), err_(folder / ("err-" + std::to_string(counter_)))
    {
        const auto in = folder / ("in-" + std::to_string(counter_));
        // The whole input is written and closed before the fork, so the child reads all of it and
        // then meets the end of input. A server fed this way ends by itself once it has worked
        // through its input.
        std::ofstream(in, std::ios::binary) << input;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Opened in the child, so the parent's own standard streams stay as they are. The
            // environment is inherited through execv, which is how changes a test makes with
            // setenv reach the script.
            const int i = ::open(in.c_str(), O_RDONLY);
            const int o = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(i, 0);
            ::dup2(o, 1);
            ::dup2(e, 2);
            // The pointers refer to strings in the child's copy of the parent's memory, which
            // stays valid until execv replaces it. The first entry is the script's own path, and
            // the list must end with a null pointer.
            std::vector<char*> argv{const_cast<char*>(script.c_str())};
            for (const auto& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::execv(script.c_str(), argv.data());
            ::_exit(127);
        }
    }
    // A negative status means the child has not been reaped yet, as when an assertion leaves the
    // test early. It is then killed and collected, so no process outlives the test that started
    // it.
    ~Script()
    {
        if (status_ < 0) {
            ::kill(pid_, SIGKILL);
            (void)finish();
        }
    }
    // Waits for the exit and returns its status. The result is kept, because a child can be reaped
    // just once and later calls, the destructor's included, must not wait for it again.
    int finish(double seconds = 30)
    {
        if (status_ >= 0)
            return status_;
        int raw = 0;
        EXPECT_TRUE(waitFor([&] { return ::waitpid(pid_, &raw, WNOHANG) == pid_; }, seconds)) << "script still runs";
        // A death by signal is reported as 128, which differs from the 0 and 1 that the tests
        // expect.
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
        return status_;
    }
    std::string out() const { return readFile(out_); }
    std::string err() const { return readFile(err_); }

private:
    // Shared by all scripts of the test process, so file names don't repeat even when tests follow
    // one another.
    static inline int counter_ = 0;
    fs::path out_;
    fs::path err_;
    pid_t pid_ = -1;
    // Stays at -1 until the child is reaped; real exit statuses are zero or more, so the sign
    // alone tells the two states apart.
    int status_ = -1;
};

// Gives each test a fresh home with the composed script installed in it, and plays the
// application's part by hand. The usual order in a test is publishRuntime() if a run should exist,
// run(), nextRequest(), answer() and then finish(); finishing before answering would make the
// script run into its own timeout.
class CLIScriptTest : public ::testing::Test {
protected:
    CLIScriptTest()
    {
        ::setenv("XDG_RUNTIME_DIR", (home_.root() / "run").c_str(), 1);
        fs::create_directories(home_.root() / "run");
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS"); // no Secret Service: requests go without a token
        // The stream closes at the end of this statement, which must come before a run: a file
        // still open for writing can't be executed.
        std::ofstream(script_) << CorvaneCLIInstaller::script();
        fs::permissions(script_, fs::perms(0755), fs::perm_options::replace);
        // No mode is set on this folder here; the first test expects it to be open to the owner
        // alone once the script has written a request.
        fs::create_directories(tools_);
    }

    // The first request file that appears, parsed, and its path.
    std::pair<Json, fs::path> nextRequest(const fs::path& folder)
    {
        fs::path found;
        EXPECT_TRUE(waitFor([&] {
            // The script may not have made the folder yet, and iterating over a missing folder
            // would throw.
            if (!fs::exists(folder))
                return false;
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().extension() == ".json" && !seen_.contains(entry.path())) {
                    found = entry.path();
                    return true;
                }
            return false;
        })) << "no request in "
            << folder;
        // After a timeout the failure is already recorded, and an empty path must not be read and
        // parsed.
        if (found.empty())
            return {Json::object(), found};
        seen_.insert(found);
        // The file is parsed as soon as its name shows up, so this also demands that the script
        // puts the whole text in place before the ".json" name appears.
        return {Json::parse(readFile(found)), found};
    }
    // Answers as the server does: takes the request away, then writes the response.
    void answer(const fs::path& folder, const Json& request, Json response)
    {
        // The folder passed in is the responses folder; the request lies in its sibling
        // "requests", under the request's id. Passing the wrong pair of folders would leave the
        // request where it is.
        fs::remove(folder.parent_path() / "requests" / (request["id"].get<std::string>() + ".json"));
        response["id"] = request["id"];
        // The answer is written under a temporary name, made private, and then renamed. A rename
        // within one folder is atomic, so a script that polls for the final name can't read half
        // an answer or one with the wrong mode.
        writePrivate(folder / (request["id"].get<std::string>() + ".json.tmp"), response.dump());
        fs::rename(folder / (request["id"].get<std::string>() + ".json.tmp"),
                   folder / (request["id"].get<std::string>() + ".json"));
    }
    // Counts entries of any name, leftover temporary files included, so a count of zero means that
    // really nothing stayed behind. A missing folder counts as empty.
    static std::size_t files(const fs::path& folder)
    {
        std::size_t count = 0;
        if (fs::exists(folder))
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
                ++count;
        return count;
    }
    Script run(const std::vector<std::string>& arguments, const std::string& input = {})
    {
        // The object is built directly in the caller's variable with no copy, so a single object
        // owns the process. A second copy would kill the running script when it was destroyed.
        return Script(script_, home_.root(), arguments, input);
    }
    // Publishes a run that looks alive by default: the pid is that of the test process itself,
    // which exists for as long as the test runs.
    void publishRuntime(const Json& extra = Json::object(), mode_t mode = 0600)
    {
        Json runtime = {{"schemaVersion", 1},
                        {"appEpoch", epoch_},
                        {"pid", static_cast<int>(::getpid())},
                        {"version", "test"},
                        {"cursor", {{"appEpoch", epoch_}, {"sequence", 3}}}};
        // Replaces members at the top level without merging nested ones. Passing just a pid keeps
        // the rest, but a caller that changes the epoch must give both "appEpoch" and a complete
        // "cursor", or the two would disagree.
        runtime.update(extra);
        writePrivate(tools_ / "runtime.json", runtime.dump(), mode);
    }
    // A daemon's native-tools folder, private as the script requires.
    fs::path daemonFolder()
    {
        const auto root = home_.root() / "native-tools";
        fs::create_directories(root / "requests");
        fs::create_directories(root / "responses");
        // Set explicitly because create_directories leaves the mode to the umask, and the script
        // refuses folders it doesn't consider private.
        for (const auto& folder : {root, root / "requests", root / "responses"})
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        return root;
    }

    // Must stay the first member: the paths below are computed from its root while the members are
    // initialised, and it has to outlive their use.
    corvane::testing::TemporaryHome home_;
    // The name matters to the test that searches PATH, where the script meets a program with the
    // same name as itself.
    fs::path script_ = home_.root() / "corvane";
    fs::path tools_ = home_.root() / "data" / "Corvane" / "Tools";
    fs::path requests_ = tools_ / "requests";
    fs::path responses_ = tools_ / "responses";
    std::string epoch_ = "6E2859C3-B41F-4BDE-8590-DB886A638D8B";
    // Paths already handed out or examined. Tests that walk the folder themselves add to it too,
    // so that a later walk sees just the new requests.
    std::set<fs::path> seen_;
};

} // namespace

TEST_F(CLIScriptTest, anActionWritesOnePrivateCompleteRequestAndPrintsItsAnswer)
{
    // The options come before the text, and the two remaining words must arrive as one string
    // joined by a space.
    auto input = run({"input", "--tab", "3F", "--timeout", "10", "hello", "world"});
    const auto [request, path] = nextRequest(requests_);
    // The file's mode has to be read now, while the request is unanswered; answer() takes the file
    // away.
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(fs::status(tools_).permissions(), fs::perms::owner_all);
    EXPECT_EQ(path.filename().string(), request["id"].get<std::string>() + ".json");
    EXPECT_EQ(request["action"], "input");
    EXPECT_EQ(request["tab"], "3F");
    EXPECT_EQ(request["text"], "hello world");
    EXPECT_EQ(request["clientID"], "corvane-cli");
    EXPECT_EQ(request["controlID"].get<std::string>().size(), 36u);
    EXPECT_FALSE(request.contains("authToken")) << "no token stored, no member at all";
    // An option that wasn't given must be left out of the request, not sent as null.
    for (const auto& [key, value] : request.items())
        EXPECT_FALSE(value.is_null()) << key;
    // It acts, so it carries when the caller stops waiting; no run is published, so no epoch.
    const double left = secondsToDeadline(request);
    // The timeout was 10 seconds. Rounding to whole seconds can shift the reading by about one,
    // and starting up and polling use up a little more, hence a range from 8 to 11.
    EXPECT_GE(left, 8);
    EXPECT_LE(left, 11);
    EXPECT_FALSE(request.contains("appEpoch"));
    answer(responses_, request, {{"ok", true}, {"message", "Sent to bash."}});
    EXPECT_EQ(input.finish(), 0);
    EXPECT_EQ(input.out(), "Sent to bash.\n");
    EXPECT_EQ(files(responses_), 0u) << "the script deletes its answer";

    // A refusal: the error on standard error with status 1, or the whole answer with --json.
    // With a live run published, acting requests name it.
    publishRuntime();
    // The exit status differs on purpose between the forms: with --json the refusal is data on
    // standard output and the status is 0, without it the error goes to standard error and the
    // status is 1.
    for (const bool json : {false, true}) {
        auto key = run(json ? std::vector<std::string>{"key", "--json", "enter"}
                            : std::vector<std::string>{"key", "enter"});
        const auto [refused, unused] = nextRequest(requests_);
        EXPECT_EQ(refused["key"], "enter");
        EXPECT_EQ(refused["appEpoch"], epoch_);
        answer(responses_, refused, {{"ok", false}, {"error", "tools.error.not_available"}});
        EXPECT_EQ(key.finish(), json ? 0 : 1);
        if (json)
            EXPECT_EQ(Json::parse(key.out())["ok"], false);
        else
            EXPECT_EQ(key.err(), "tools.error.not_available\n");
    }
}

TEST_F(CLIScriptTest, projectAndPreviewRequestsAreBoundToTheRunAndADeadline)
{
    publishRuntime();
    // Taken before the script starts, so the deadline can be bounded from both sides. If this
    // reads 100.0, the script computes at 100.2 and the check below runs at 100.3, then the
    // deadline is 105.2 and must lie between 105.0 and 105.3.
    const double before = monotonicNow();
    auto list = run({"project"});
    const auto [request, path] = nextRequest(requests_);
    EXPECT_EQ(request["action"], "project_layout");
    EXPECT_FALSE(request.contains("authToken"));
    EXPECT_EQ(request["projectRequest"]["operation"], "list");
    EXPECT_EQ(request["projectRequest"]["uiEpoch"], epoch_);
    const double deadline = request["projectRequest"]["deadlineMonotonic"];
    EXPECT_GE(deadline, before + 5);
    EXPECT_LE(deadline, monotonicNow() + 5);
    answer(responses_, request, {{"ok", true}, {"projectResult", {{"projects", Json::array()}}}});
    EXPECT_EQ(list.finish(), 0);
    EXPECT_EQ(Json::parse(list.out())["projectResult"]["projects"], Json::array());

    // The command line's operation wins; an unanswered project request leaves nothing behind.
    auto split = run({"project", "split", R"({"operation":"list","ratio":0.5,"timeout":0.3})"});
    // The JSON says "list" while the command line says "split", so this shows which of the two is
    // taken.
    const auto [splitRequest, splitPath] = nextRequest(requests_);
    EXPECT_EQ(splitRequest["projectRequest"]["operation"], "split");
    // The timeout tells the script how long to wait and is taken out of the request. At 0.3
    // seconds the script gives up quickly, as nobody answers it here.
    EXPECT_FALSE(splitRequest["projectRequest"].contains("timeout"));
    EXPECT_EQ(split.finish(), 1);
    EXPECT_EQ(split.err(), "Corvane did not answer the tool request in time.\n");
    // The first request was removed by answer(), so what this proves is that the script withdrew
    // the second one after giving up. Left in place, it could still be carried out later.
    EXPECT_EQ(files(requests_), 0u);

    // Markdown from standard input: 2 MiB is taken, one byte more is not.
    const std::string tab = "0A3B5C7D-0000-4000-8000-00000000000E";
    // 2 MiB is 2 * 1024 * 1024 = 2097152 bytes, so 2097153 is the smallest size that must be
    // refused. The script is finished before the next one starts, so a request it wrongly wrote
    // would be picked up below and fail the checks.
    auto tooBig = run({"preview", "--tab", tab, "--stdin"}, std::string(2097153, 'm'));
    EXPECT_EQ(tooBig.finish(), 1);
    EXPECT_EQ(tooBig.err(), "Markdown exceeds 2 MiB.\n");
    auto fits = run({"preview", "--tab", tab, "--stdin"}, std::string(2097152, 'm'));
    const auto [preview, previewPath] = nextRequest(requests_);
    EXPECT_EQ(preview["tab"], tab);
    EXPECT_EQ(preview["previewRequest"]["markdown"].get<std::string>().size(), 2097152u);
    EXPECT_EQ(preview["previewRequest"]["uiEpoch"], epoch_);
    answer(responses_, preview, {{"ok", true}});
    EXPECT_EQ(fits.finish(), 0) << fits.err();
    auto relative = run({"preview", "--tab", tab, "notes.md"});
    const auto [file, filePath] = nextRequest(requests_);
    // The child inherits the test's working directory, and a relative path is made absolute
    // against it, since the receiver may run in another directory.
    EXPECT_EQ(file["previewRequest"]["path"], fs::current_path().string() + "/notes.md");
    // An answer that reports failure but carries no error text makes the script fall back to a
    // message of its own.
    answer(responses_, file, {{"ok", false}});
    EXPECT_EQ(relative.finish(), 1);
    EXPECT_EQ(relative.err(), "Preview request failed.\n");

    // Run data anyone else may read is refused.
    publishRuntime(Json::object(), 0640);
    // Mode 0640 lets the group read the run data, which is already too open. The script has to
    // stop before it writes a request.
    auto unsafe = run({"project"});
    EXPECT_EQ(unsafe.finish(), 1);
    EXPECT_EQ(unsafe.err(), "Unsafe backend metadata or response.\n");
}

TEST_F(CLIScriptTest, waitsGoToThePublishedDaemonAndComeBackInTheApplicationsForm)
{
    const auto root = daemonFolder();
    // Differs from the application's epoch, and that is what steers the wait: the epoch in the
    // spec's "after" cursor is matched against the published cursors to choose the folder.
    const std::string daemonEpoch = "11111111-2222-4333-8444-555555555555";
    publishRuntime({{"backend",
                     {{"schemaVersion", 1},
                      {"root", root.string()},
                      {"cursor", {{"appEpoch", daemonEpoch}, {"sequence", 9}}},
                      {"features", {"terminal_attention_v1"}}}}});

    const Json spec = {
        {"condition", "events"}, {"after", {{"appEpoch", daemonEpoch}, {"sequence", 9}}}, {"timeoutSeconds", 2}};
    auto wait = run({"wait", spec.dump()});
    const auto [request, path] = nextRequest(root / "requests");
    EXPECT_EQ(request["action"], "wait_session");
    // The spec must pass through unchanged, member for member.
    EXPECT_EQ(request["waitSpec"], spec);
    // Dates in the answer are numbers, counted in seconds from the start of 2001 in UTC. The
    // script prints them as text: 0 becomes 2001-01-01T00:00:00Z and 86400, one day, becomes
    // 2001-01-02T00:00:00Z, also inside nested items.
    answer(root / "responses", request,
           {{"ok", true},
            {"action", "wait_session"},
            {"appName", "Corvane"},
            {"waitResult", {{"outcome", "matched"}, {"updatedAt", 0}, {"items", {{{"readAt", 86400}}}}}}});
    EXPECT_EQ(wait.finish(), 0) << wait.err();
    const auto printed = Json::parse(wait.out());
    EXPECT_EQ(printed["app"], "Corvane");
    EXPECT_FALSE(printed.contains("appName"));
    EXPECT_EQ(printed["waitResult"]["updatedAt"], "2001-01-01T00:00:00Z");
    EXPECT_EQ(printed["waitResult"]["items"][0]["readAt"], "2001-01-02T00:00:00Z");
    // answer() removed the request, so the sum is zero just when the script has also deleted the
    // response it read.
    EXPECT_EQ(files(root / "requests") + files(root / "responses"), 0u);

    // A cursor of the application's own run goes to the application's folder instead.
    const Json own = {
        {"condition", "events"}, {"after", {{"appEpoch", epoch_}, {"sequence", 1}}}, {"timeoutSeconds", 1}};
    // The daemon is still published at this point, so the epoch alone sends this wait to the other
    // folder.
    auto local = run({"wait", own.dump()});
    const auto [localRequest, localPath] = nextRequest(requests_);
    EXPECT_EQ(localRequest["action"], "wait_session");
    EXPECT_FALSE(localRequest.contains("authToken"));
    answer(responses_, localRequest, {{"ok", false}, {"error", "invalidSpec"}});
    // Unlike the answer above, a refused wait ends with status 1, and its short error code is
    // wrapped in a sentence that points to the help.
    EXPECT_EQ(local.finish(), 1);
    EXPECT_EQ(local.err(),
              "The wait specification was refused (invalidSpec): check its fields against corvane wait --help.\n");

    // A link in place of the daemon's requests folder is refused before anything is written.
    fs::rename(root / "requests", root / "real-requests");
    // The link leads to a folder that is itself private, so following it would find nothing wrong.
    // The refusal must come from looking at the entry itself, and the count below shows that
    // nothing got through.
    fs::create_directory_symlink(root / "real-requests", root / "requests");
    auto linked = run({"wait", spec.dump()});
    EXPECT_EQ(linked.finish(), 1);
    EXPECT_EQ(linked.err(), "Unsafe backend event endpoint.\n");
    EXPECT_EQ(files(root / "real-requests"), 0u);
}

TEST_F(CLIScriptTest, anApplicationWaitEndsAtOnceWhenTheApplicationIsGone)
{
    // The run data names a process that has exited.
    const pid_t gone = ::fork();
    // _exit skips the exit handlers and buffered output that the child inherited from the test
    // process.
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    // The child has been reaped by now. That is needed because an exited but unreaped process
    // still has its pid and would look alive to a check on the pid.
    publishRuntime({{"pid", static_cast<int>(gone)}});
    const Json spec = {
        {"condition", "events"}, {"after", {{"appEpoch", epoch_}, {"sequence", 3}}}, {"timeoutSeconds", 30}};
    auto wait = run({"wait", spec.dump()});
    // The spec allows 30 seconds but the script gets 5, so a wait that ran its full time would
    // fail here. The application's exit counts as a result, hence status 0.
    EXPECT_EQ(wait.finish(5), 0) << wait.err();
    const auto printed = Json::parse(wait.out());
    EXPECT_EQ(printed["waitResult"]["outcome"], "appExited");
    EXPECT_EQ(printed["waitResult"]["cursor"]["sequence"], 3);
    // No answer is waited for: the request is gone and nothing is left for the server.
    EXPECT_EQ(files(requests_), 0u);
    EXPECT_EQ(files(responses_), 0u);
}

TEST_F(CLIScriptTest, mcpFollowsTheClientsFramingRunsWaitsBesideTheLoopAndReleasesItsTabsAtTheEnd)
{
    publishRuntime();
    const std::string tab = "0A3B5C7D-0000-4000-8000-00000000000E";
    // The length counts the bytes of the body and not its characters. The first message sent this
    // way settles the framing, and the answers must come back in the same form.
    auto frame = [](const Json& message) {
        const auto body = message.dump();
        return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    auto call = [](int id, const std::string& tool, const Json& arguments) {
        return Json{{"jsonrpc", "2.0"},
                    {"id", id},
                    {"method", "tools/call"},
                    {"params", {{"name", tool}, {"arguments", arguments}}}};
    };
    // The long timeout keeps the waits open for the rest of the exchange, so they end through
    // cancellation or the end of input and not by themselves.
    const Json spec = {
        {"condition", "events"}, {"after", {{"appEpoch", epoch_}, {"sequence", 3}}}, {"timeoutSeconds", 30}};
    std::string input = frame({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}});
    // One wait more than the server runs at a time: 1 to 16 are accepted and 17 has to be refused
    // while the others are still open.
    for (int id = 1; id <= 17; ++id)
        input += frame(call(id, "wait_session", {{"spec", spec}}));
    input += frame({{"jsonrpc", "2.0"}, {"id", 18}, {"method", "ping"}});
    // A notification has no id of its own and gets no answer; it names the wait to stop, here the
    // first.
    input += frame({{"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", {{"requestId", 1}}}});
    // Sent ahead of the takeover on purpose, as the tab doesn't belong to this connection yet.
    input += frame(call(19, "send_mouse", {{"tab", tab}, {"column", 1}, {"row", 1}}));
    input += frame(call(20, "takeover_tab", {{"tab", tab}}));
    // The server reads the rest only after the takeover is answered.
    auto server = run({"mcp"}, input);

    // Collected by action because the waits run beside the loop and their requests can appear in
    // any order; nextRequest() might return any of them. Requests of one action overwrite each
    // other, which is fine as just their presence is checked.
    std::map<std::string, Json> byAction;
    Json takeover;
    ASSERT_TRUE(waitFor([&] {
        if (!fs::exists(requests_))
            return false;
        for (const auto& entry : fs::directory_iterator(requests_)) {
            if (entry.path().extension() != ".json" || seen_.contains(entry.path()))
                continue;
            seen_.insert(entry.path());
            const auto request = Json::parse(readFile(entry.path()));
            if (request["action"] == "takeover_tab")
                takeover = request;
            byAction[request["action"]] = request;
        }
        return !takeover.is_null();
    }));
    // Message 19 is read before 20, so by the time the takeover's request exists, a request for
    // the mouse call would have been written as well.
    EXPECT_FALSE(byAction.contains("send_mouse")) << "refused before any request";
    // This answer lets the server read on; it then meets the end of its input, cleans up and
    // exits.
    answer(responses_, takeover, {{"ok", true}, {"tabID", tab}});
    EXPECT_EQ(server.finish(), 0) << server.err();

    // Answers in Content-Length frames: the seventeenth wait refused, the ping answered while
    // waits run, the cancelled wait never answered, the others ended with the input.
    const auto out = server.out();
    std::map<Json, Json> answers;
    // The marker "Content-Length: " is 16 characters long and the blank line after the headers is
    // 4. Jumping to the end of the body afterwards keeps text inside a message from being taken
    // for the next header.
    for (std::size_t at = 0; (at = out.find("Content-Length: ", at)) != std::string::npos;) {
        const auto length = std::stoul(out.substr(at + 16));
        const auto body = out.find("\r\n\r\n", at) + 4;
        const auto message = Json::parse(out.substr(body, length));
        answers[message["id"]] = message;
        at = body + length;
    }
    EXPECT_EQ(answers[0]["result"]["protocolVersion"], "2024-11-05");
    EXPECT_EQ(answers[17]["error"]["message"], "Too many waits or duplicate request ID.");
    EXPECT_EQ(answers[18]["result"], Json::object());
    EXPECT_EQ(answers[19]["error"]["message"], "Call takeover_tab for this tab in the same MCP connection first.");
    EXPECT_EQ(answers[19]["error"]["code"], -32000);
    EXPECT_TRUE(answers[20].contains("result"));
    // Checked with contains() because the index operator would itself insert the id it looks for.
    for (int id = 1; id <= 16; ++id)
        EXPECT_FALSE(answers.contains(id)) << "wait " << id << " was cancelled, not answered";

    // Every wait left a cancellation behind, and the tab taken over was released.
    std::size_t cancellations = 0;
    Json release;
    for (const auto& entry : fs::directory_iterator(requests_)) {
        // Files seen before the takeover are skipped. The cancellation of wait 1 may be among
        // them, which is another way for this count to be 15 instead of 16.
        if (entry.path().extension() != ".json" || seen_.contains(entry.path()))
            continue;
        const auto request = Json::parse(readFile(entry.path()));
        cancellations += request["action"] == "cancel_wait";
        if (request["action"] == "release_tab")
            release = request;
    }
    // A wait cancelled before it wrote its request has nothing to cancel.
    EXPECT_GE(cancellations, 15u);
    EXPECT_LE(cancellations, 16u);
    EXPECT_EQ(release["tab"], tab);
    // The release must carry the control id of the takeover, as that ties it to the connection
    // that took the tab.
    EXPECT_EQ(release["controlID"], takeover["controlID"]);
}

TEST_F(CLIScriptTest, mcpAnswersEveryHostileLineInTurnAndServesOn)
{
    fs::create_directories(home_.root() / "run" / "corvane");
    // An empty but valid state lets the list_tabs calls below succeed, so their code 0 depends on
    // the request alone.
    std::ofstream(home_.root() / "run" / "corvane" / "state.json") << Json{{"tabs", Json::array()}}.dump();
    // Each line with the id of its answer (null when none can be read) and its error code, 0
    // for a result.
    const std::string nul(1, '\0');
    // In JSON-RPC, -32700 is a parse error and -32600 an invalid request; -32000 is used here for
    // a failed tool call. A line that isn't valid JSON in valid UTF-8 gets a null id even when an
    // id is visible in it, while a readable object with a usable id is answered under that id. The
    // stray "Content-Length: 10" comes after line framing is settled, so it is one bad line and
    // must not swallow the lines after it.
    const std::vector<std::tuple<std::string, Json, int>> lines{
        {"Note: a header without its frame", nullptr, -32700},
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", 1, 0},
        {"{\"jsonrpc\":\"2.0\",\"id\":17,\"method\":\"tools/\xff\xfe\"}", nullptr, -32700},
        {"{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\",\"params\":{\"cut\":\"\xc3\"}}", nullptr, -32700},
        {"{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"pi" + nul + "ng\"}", nullptr, -32700},
        {R"({"jsonrpc":"2.0","id":4,"method":)", nullptr, -32700},
        {"42", nullptr, -32600},
        {R"("text")", nullptr, -32600},
        {"null", nullptr, -32600},
        {"[]", nullptr, -32600},
        {R"({"foo":"boo"})", nullptr, -32600},
        {R"({"jsonrpc":"2.0","id":5})", 5, -32600},
        {R"({"jsonrpc":"2.0","id":6,"method":7})", 6, -32600},
        {R"({"jsonrpc":"2.0","id":7,"method":"ping","params":"x"})", 7, -32600},
        {"Content-Length: 10", nullptr, -32700},
        {R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"no_such_tool"}})", 8, -32000},
        {R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"list_tabs","arguments":[]}})", 9, -32000},
        {R"({"jsonrpc":"2.0","id":"\u00e9\ud83d\ude00","method":"ping"})", "\u00e9\U0001F600", 0},
        {R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"name":"list_tabs"}})", 10, 0},
    };
    // Turns output with one JSON message per line into pairs of id and code. The order is kept, so
    // comparing with the expected list also catches a missing, extra or misplaced answer.
    auto answered = [](const std::string& out) {
        std::vector<std::pair<Json, int>> answers;
        std::istringstream stream(out);
        for (std::string line; std::getline(stream, line);) {
            const auto answer = Json::parse(line, nullptr, false);
            EXPECT_FALSE(answer.is_discarded()) << line;
            answers.emplace_back(answer.value("id", Json()),
                                 answer.contains("error") ? answer["error"]["code"].get<int>() : 0);
        }
        return answers;
    };
    std::string input;
    std::vector<std::pair<Json, int>> expected;
    for (const auto& [line, id, code] : lines) {
        input += line + "\n";
        expected.emplace_back(id, code);
    }
    auto server = run({"mcp"}, input);
    EXPECT_EQ(server.finish(), 0) << server.err();
    EXPECT_EQ(answered(server.out()), expected) << server.out();
    EXPECT_EQ(server.err(), "");

    // A flood of pipelined requests, hostile ones among them: every one answered, in order.
    input.clear();
    expected.clear();
    // Four kinds of line take turns, a thousand of each: a ping, invalid UTF-8, a tool call and a
    // bare number. The id is the line's position, so a lost or swapped answer shows up in the
    // comparison.
    for (int id = 0; id < 4000; ++id) {
        switch (id % 4) {
        case 0:
            input += Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "ping"}}.dump();
            expected.emplace_back(id, 0);
            break;
        case 1:
            // The bytes C0 AF are an overlong form of a slash, which UTF-8 forbids, so the whole
            // line counts as unreadable and its id is lost.
            input += "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"method\":\"\xc0\xaf\"}";
            expected.emplace_back(nullptr, -32700);
            break;
        case 2:
            input += Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", "list_tabs"}}}}
                         .dump();
            expected.emplace_back(id, 0);
            break;
        default: input += std::to_string(id); expected.emplace_back(nullptr, -32600);
        }
        input += "\n";
    }
    auto flooded = run({"mcp"}, input);
    // Given twice the usual time because 4000 messages are handled in one process.
    EXPECT_EQ(flooded.finish(60), 0) << flooded.err();
    EXPECT_EQ(answered(flooded.out()), expected);
}

TEST_F(CLIScriptTest, boundReportsReserveTheirSequenceUnderALockAndRefuseAnOpenBinding)
{
    const auto root = daemonFolder();
    const std::string tab = "0A3B5C7D-0000-4000-8000-00000000000E";
    fs::create_directories(tools_ / "agent-bindings");
    const auto binding = tools_ / "agent-bindings" / "binding.json";
    // No run data is published in this test, so the folder to report to has to come from
    // "reportRoot" in the binding.
    writePrivate(binding, Json{{"instanceID", "i"},
                               {"runID", "r"},
                               {"token", "secret"},
                               {"tab", tab},
                               {"sequence", 0},
                               {"reportRoot", root.string()}}
                              .dump());
    // Two rounds starting from the stored 0: the first must send 1 and store 1, the second must go
    // on from the file and send 2.
    for (int expected = 1; expected <= 2; ++expected) {
        auto report = run({"agent", "report", "--binding", binding.string(), "--activity", "working"});
        const auto [request, path] = nextRequest(root / "requests");
        EXPECT_EQ(request["agentReport"]["sequence"], expected);
        EXPECT_EQ(request["agentReport"]["token"], "secret");
        // Read while the request is still unanswered. The number must already be stored, so that a
        // report whose answer is lost has still used it up and the next one takes a higher number.
        EXPECT_EQ(Json::parse(readFile(binding))["sequence"], expected) << "reserved before sending";
        answer(root / "responses", request,
               {{"ok", true}, {"action", "report_agent_state"}, {"agent", {{"updatedAt", 0}}}, {"appName", "Corvane"}});
        EXPECT_EQ(report.finish(), 0) << report.err();
        const auto printed = Json::parse(report.out());
        EXPECT_EQ(printed["agent"]["updatedAt"], "2001-01-01T00:00:00Z");
        // The answer above holds no tab id, so the script has to add it from the binding.
        EXPECT_EQ(printed["tabID"], tab);
        // The token in the binding is a credential. It travels in the request but must not show up
        // in what the script prints.
        EXPECT_EQ(report.out().find("secret"), std::string::npos);
    }
    ::chmod(binding.c_str(), 0644);
    auto open = run({"agent", "report", "--binding", binding.string(), "--activity", "idle"});
    EXPECT_EQ(open.finish(), 1);
    EXPECT_EQ(open.err(), "Unsafe status binding permissions.\n");
    // The refusal comes before a number is reserved, so the stored sequence is still the one from
    // the second round.
    EXPECT_EQ(Json::parse(readFile(binding))["sequence"], 2);
}

TEST_F(CLIScriptTest, theApplicationsOwnStartsReachTheProgramOfTheSameName)
{
    // A program (not a script) called corvane further down PATH stands for the application.
    const auto programs = home_.root() / "programs";
    fs::create_directories(programs);
    // Prints its arguments in brackets, which shows where each one begins and ends: "-e" and
    // "htop" give [-e][htop].
    std::ofstream(programs / "arguments.c")
        << "#include <stdio.h>\nint main(int c, char** v) { for (int i = 1; i < c; ++i) printf(\"[%s]\", v[i]); "
           "printf(\"\\n\"); return 0; }\n";
    // Asserted, since without the compiled program the checks below would have nothing to find on
    // PATH.
    ASSERT_EQ(
        std::system(
            ("cc -o '" + (programs / "corvane").string() + "' '" + (programs / "arguments.c").string() + "'").c_str()),
        0);
    // Copied into a string, because the pointer from getenv may no longer be valid after setenv.
    // The home comes first in the new PATH, so the script finds itself under that name and has to
    // pass over it to reach the program.
    const std::string path = ::getenv("PATH");
    ::setenv("PATH", (home_.root().string() + ":" + programs.string() + ":" + path).c_str(), 1);
    auto version = run({"--version"});
    EXPECT_EQ(version.finish(), 0);
    EXPECT_EQ(version.out(), "[--version]\n");
    auto command = run({"-e", "htop"});
    EXPECT_EQ(command.finish(), 0);
    EXPECT_EQ(command.out(), "[-e][htop]\n");
    // With no arguments the program is started without any and prints just the line end.
    auto window = run({});
    EXPECT_EQ(window.finish(), 0);
    EXPECT_EQ(window.out(), "\n");
    auto help = run({"help"});
    EXPECT_EQ(help.finish(), 0);
    EXPECT_TRUE(help.out().starts_with("Corvane CLI\n")) << "the script's own commands stay its own";

    // Without the program: the usage text, and the program's options say it is missing.
    fs::remove(programs / "corvane");
    ::setenv("PATH", "/usr/bin:/bin", 1);
    // PATH has to be put back on this way out too, as the environment belongs to the whole test
    // process and later tests would inherit it.
    if (fs::exists("/usr/local/bin/corvane") || fs::exists("/usr/bin/corvane")) {
        ::setenv("PATH", path.c_str(), 1);
        return; // an installed application would start
    }
    // The same empty command line as before now falls back to the usage text with status 0,
    // because no program can be started.
    auto alone = run({});
    EXPECT_EQ(alone.finish(), 0);
    EXPECT_TRUE(alone.out().starts_with("Corvane CLI\n"));
    auto missing = run({"--version"});
    EXPECT_EQ(missing.finish(), 1);
    EXPECT_EQ(missing.err(), "The Corvane application was not found on PATH.\n");
    ::setenv("PATH", path.c_str(), 1);
}

TEST_F(CLIScriptTest, readsPickTabsAndFilterCommandBlocksAsTheSelectorAndQuerySay)
{
    // Three blocks that overlap in single properties: two are dangerous, two contain "rm", and no
    // two share a lifecycle state. The first stores 6 characters of output out of 900, the second
    // has none and the third has just a summary.
    const Json blocks = Json::array({
        {{"id", "b1"},
         {"command", "rm -rf build"},
         {"commandRiskLevel", "dangerous"},
         {"commandLifecycleState", "failed"},
         {"outputTail", "denied"},
         {"outputCharacterCount", 900}},
        {{"id", "b2"},
         {"command", "rm notes"},
         {"commandRiskLevel", "dangerous"},
         {"commandLifecycleState", "succeeded"}},
        {{"id", "b3"},
         {"command", "ls"},
         {"commandRiskLevel", "unknown"},
         {"commandLifecycleState", "completed_unknown_status"},
         {"outputSummary", {{"kind", "listing"}}}},
    });
    // The first tab is titled "2" and the second has index 2, so the selector "2" fits both and
    // shows which reading goes first. The selected tab's screen mixes letters of two bytes and an
    // emoji of four, so cutting by bytes would give a different result.
    const Json state = {
        {"schemaVersion", 1},
        {"app", "Corvane"},
        {"version", "v"},
        {"snapshotSequence", 7},
        {"tabs",
         {{{"id", "AAAA0000-0000-4000-8000-000000000001"}, {"index", 1}, {"title", "2"}, {"screen", "one\n"}},
          {{"id", "3F000000-0000-4000-8000-000000000002"},
           {"index", 2},
           {"title", "two"},
           {"isSelected", true},
           {"screen", "żółw🐢"},
           {"commandBlocks", blocks}}}}};
    fs::create_directories(home_.root() / "run" / "corvane");
    std::ofstream(home_.root() / "run" / "corvane" / "state.json") << state.dump();

    // With "--chars 2" the last two characters of the five are kept, "w" and the emoji, which are
    // five bytes.
    const std::vector<std::pair<std::vector<std::string>, std::string>> reads = {
        {{"screen", "--tab", "2"}, "żółw🐢\n"},                                         // an index, not the title "2"
        {{"screen", "-t", "3F"}, "żółw🐢\n"},                                           // an id prefix
        {{"screen", "--tab", "two"}, "żółw🐢\n"}, {{"screen"}, "żółw🐢\n"},              // the selected tab
        {{"screen", "--tab", "1"}, "one\n"},     {{"screen", "--chars", "2"}, "w🐢\n"}, // characters, not bytes
    };
    for (const auto& [arguments, expected] : reads) {
        auto read = run(arguments);
        EXPECT_EQ(read.finish(), 0);
        EXPECT_EQ(read.out(), expected) << arguments.back();
    }

    // Different keys and plain words must all match: "risk:dangerous" leaves b1 and b2,
    // "lifecycle:failed" then leaves b1, and "rm" keeps it. "state" and "lifecycle" are one key,
    // with short forms such as "ok" for succeeded and "failure" for failed. Plain words ignore
    // letter case.
    const std::vector<std::pair<std::string, std::vector<std::string>>> queries = {
        {"risk:dangerous lifecycle:failed rm", {"b1"}},
        {"risk:dangerous", {"b1", "b2"}},
        {"risk:unknown", {"b3"}},
        {"state:unknown", {"b3"}},
        {"lifecycle:ok state:failure", {"b1", "b2"}}, // values of one key are alternatives
        {"LISTING", {"b3"}},                          // the output summary is searchable
        {"foo:bar", {}},                              // an unknown key is a text term
        {"   ", {"b1", "b2", "b3"}},
    };
    for (const auto& [query, expected] : queries) {
        auto read = run({"commands", "--query", query, "--chars", "3"});
        ASSERT_EQ(read.finish(), 0) << read.err();
        const auto payload = Json::parse(read.out());
        std::vector<std::string> ids;
        for (const auto& block : payload["commands"])
            ids.push_back(block["id"]);
        EXPECT_EQ(ids, expected) << query;
        // The full count stays at 3 whatever the query, and the filtered count follows the result.
        EXPECT_EQ(payload["commandCount"], 3);
        EXPECT_EQ(payload["filteredCommandCount"], expected.size());
    }
    auto finished = [&](const std::vector<std::string>& arguments) {
        auto script = run(arguments);
        EXPECT_EQ(script.finish(), 0);
        return Json::parse(script.out());
    };
    // Of "denied" the last 3 characters remain, "ied". The character count 6 is the stored tail
    // before this cut. The tail is truncated because 6 is more than 3, and the stored one was
    // already truncated because the block had 900 characters.
    const auto first = finished({"commands", "--chars", "3"})["commands"][0];
    EXPECT_EQ(first["outputTail"], "ied");
    EXPECT_EQ(first["outputTailCharacters"], 6);
    EXPECT_EQ(first["outputTailTruncated"], true);
    EXPECT_EQ(first["outputTailStoredTruncated"], true);
    // A query of blanks counts as no query, so both members are null and not an empty text or
    // list.
    const auto blank = finished({"commands", "--query", "  "});
    EXPECT_EQ(blank["commandQuery"], nullptr);
    EXPECT_EQ(blank["commandQueryFilters"], nullptr);

    auto none = run({"screen", "--tab", "nothing"});
    EXPECT_EQ(none.finish(), 1);
    EXPECT_EQ(none.err(), "No Corvane tab matched \"nothing\".\n");
}

TEST_F(CLIScriptTest, shortcutAndTunnelRequestsCarryTheirOptionsAsTheApplicationReadsThem)
{
    auto save = run({"shortcut", "save", "--title", "Deploy", "--step", "make", "--step", "make install", "--no-return",
                     "--touch-id", "--json"});
    const auto [saved, savedPath] = nextRequest(requests_);
    EXPECT_EQ(saved["action"], "save_shortcut");
    EXPECT_EQ(saved["shortcut"], "Deploy");
    // The one --no-return applies to both steps, the one given before it as well as any other, and
    // the steps keep their order.
    EXPECT_EQ(saved["steps"],
              Json::parse(R"([{"text":"make","sendReturn":false},{"text":"make install","sendReturn":false}])"));
    EXPECT_EQ(saved["requiresUserAuthentication"], true);
    EXPECT_FALSE(saved.contains("allowsAutomationPlayback")) << "left out: the current value stays";
    EXPECT_FALSE(saved.contains("replace"));
    answer(responses_, saved, {{"ok", true}});
    EXPECT_EQ(save.finish(), 0);

    // A playback may wait for the user's confirmation: while the application runs, its one
    // answer is awaited that long; without it, only the usual time.
    for (const bool running : {false, true}) {
        if (running)
            publishRuntime();
        auto play = run({"shortcut", "Deploy"});
        const auto [played, playedPath] = nextRequest(requests_);
        EXPECT_EQ(played["action"], "play_shortcut");
        const double left = secondsToDeadline(played);
        // The bounds are far apart, 45 seconds and more against 4 and less, so rounding and
        // start-up time can't confuse the two cases.
        EXPECT_TRUE(running ? left >= 45 : left <= 4) << left;
        answer(responses_, played, {{"ok", true}, {"message", "Played Deploy."}});
        EXPECT_EQ(play.finish(), 0);
        EXPECT_EQ(play.out(), "Played Deploy.\n");
    }
    // Takes the run away again, so the commands below work without a published application.
    fs::remove(tools_ / "runtime.json");

    auto start = run({"tunnel", "--tab", "2", "start", "--target-host", "db", "--target-port", "5432", "--local-port",
                      "15432", "--name", "pg"});
    const auto [tunnel, tunnelPath] = nextRequest(requests_);
    EXPECT_EQ(tunnel["action"], "start_session_tunnel");
    EXPECT_EQ(tunnel["tab"], "2");
    // Ports must be sent as numbers; the text "5432" would not compare equal.
    EXPECT_EQ(tunnel["targetPort"], 5432);
    EXPECT_EQ(tunnel["localPort"], 15432);
    EXPECT_EQ(tunnel["tunnelName"], "pg");
    answer(responses_, tunnel, {{"ok", true}, {"message", "started"}});
    EXPECT_EQ(start.finish(), 0);
    EXPECT_EQ(start.out(), "started\n");

    // Mistakes the script finds by itself, so none of them may need an answer. A title of blanks
    // counts as missing, and an unknown option is reported even while a required one is still
    // absent.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refusals = {
        {{"shortcut", "save", "--title"}, "--title needs a value.\n"},
        {{"shortcut", "save", "--title", " ", "--step", "x"}, "shortcut save requires --title.\n"},
        {{"shortcut", "save", "--title", "T"}, "shortcut save requires at least one --step.\n"},
        {{"shortcut", "save", "--title", "T", "--fast"}, "Unknown shortcut save option: --fast\n"},
        {{"tunnel", "start", "--target-host", "db", "--target-port", "1"}, "tunnel start requires --local-port.\n"},
        {{"tunnel", "start", "--via", "x"}, "unknown tunnel start option: --via\n"},
        {{"tunnel", "dig"}, "unknown tunnel subcommand: dig\n"},
        {{"ssh"}, "ssh requires a saved SSH profile name.\n"},
        {{"shortcut"}, "shortcut requires a recorded shortcut title.\n"},
        {{"agent", "nap"}, "Use corvane agent bind|report|status|events.\n"},
        {{"agent", "status", "--tab"}, "Unknown agent option.\n"},
        {{"wait", "{"}, "Invalid wait specification JSON.\n"},
        {{"wait"}, "Use corvane wait SPEC_JSON (corvane wait --help describes SPEC_JSON).\n"},
    };
    for (const auto& [arguments, message] : refusals) {
        auto refused = run(arguments);
        EXPECT_EQ(refused.finish(), 1);
        EXPECT_EQ(refused.err(), message);
    }
    // The requests made earlier were removed as they were answered, so a file found here would
    // come from one of the refused commands.
    EXPECT_EQ(files(requests_), 0u);

    // Over MCP a preset found by its id prefix gives the ports, whatever the call says.
    fs::create_directories(home_.root() / "run" / "corvane");
    std::ofstream(home_.root() / "run" / "corvane" / "state.json") << Json{
        {"tabs", Json::array()},
        {"sessionTunnelPresets",
         {{{"id", "9C41-aaaa"},
           {"name", "Postgres"},
           {"targetHost", "db"},
           {"targetPort", 5432},
           {"localPort", 15432}}}}}.dump();
    // The preset is given as a prefix with blanks around it, so it must be trimmed before it is
    // matched. The ports 1 and 2 contradict the preset and must lose against its 5432 and 15432.
    const Json call = {{"jsonrpc", "2.0"},
                       {"id", 1},
                       {"method", "tools/call"},
                       {"params",
                        {{"name", "start_session_tunnel"},
                         {"arguments", {{"tab", "1"}, {"preset", " 9C41 "}, {"targetPort", 1}, {"localPort", 2}}}}}};
    auto server = run({"mcp"}, call.dump() + "\n");
    const auto [viaPreset, presetPath] = nextRequest(requests_);
    EXPECT_EQ(viaPreset["targetHost"], "db");
    EXPECT_EQ(viaPreset["targetPort"], 5432);
    EXPECT_EQ(viaPreset["localPort"], 15432);
    EXPECT_EQ(viaPreset["tunnelName"], "Postgres");
    answer(responses_, viaPreset, {{"ok", true}});
    EXPECT_EQ(server.finish(), 0);
    // The answer had no message to pass on, so the tool's text is a plain "ok".
    EXPECT_EQ(Json::parse(server.out())["result"]["content"][0]["text"], "ok");
}

TEST_F(CLIScriptTest, theStateIsLiveOnlyWhileTheRunThatWroteItIsAlive)
{
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    fs::create_directories(home_.root() / "run" / "corvane");
    // The epoch in "eventCursor" tells which run wrote this state, and the cases below vary the
    // run data against it. The fixed time is there to be found again in the notice.
    std::ofstream(home_.root() / "run" / "corvane" / "state.json")
        << Json{{"updatedAt", "2026-03-04T05:06:07Z"},
                {"eventCursor", {{"appEpoch", epoch_}, {"sequence", 3}}},
                {"tabs", {{{"id", "AAAA0000-0000-4000-8000-000000000001"}, {"index", 1}, {"screen", "seen\n"}}}}}
               .dump();
    const std::string other = "0B0B0B0B-0000-4000-8000-000000000000";
    // Each case sets up its own run data and replaces what the previous one left, while the state
    // file stays the same throughout. An empty notice stands for a live state.
    const struct {
        const char* what;
        std::function<void()> publish;
        std::string notice; // empty: live
    } cases[] = {
        {"no run data", [&] { fs::remove(tools_ / "runtime.json"); }, "Corvane is not running"},
        {"its process is gone",
         [&] {
             // The epoch matches here and the process doesn't exist, so a matching epoch alone
             // must not be enough.
             publishRuntime({{"pid", static_cast<int>(gone)}});
         },
         "Corvane is not running"},
        {"the run that wrote it", [&] { publishRuntime(); }, ""},
        {"the same run, the epoch in other letter case",
         [&] {
             std::string lower = epoch_;
             std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
             // Both the run's epoch and the one in its cursor are changed, as the cursor is
             // replaced as a whole. Epochs have to be compared without regard to letter case.
             publishRuntime({{"appEpoch", lower}, {"cursor", {{"appEpoch", lower}, {"sequence", 3}}}});
         },
         ""},
        {"a later run that has not written it yet",
         [&] {
             // The opposite of the dead process: the pid is alive, but the epoch belongs to
             // another run, so the state is old even though an application is running.
             publishRuntime({{"appEpoch", other}, {"cursor", {{"appEpoch", other}, {"sequence", 0}}}});
         },
         "last state of its former run"},
    };
    for (const auto& c : cases) {
        c.publish();
        auto tabs = run({"tabs"});
        ASSERT_EQ(tabs.finish(), 0) << c.what << ": " << tabs.err();
        const auto payload = Json::parse(tabs.out());
        EXPECT_EQ(payload["live"], c.notice.empty()) << c.what;
        EXPECT_EQ(payload.contains("staleNotice"), !c.notice.empty()) << c.what;
        if (!c.notice.empty()) {
            // The notice has to give the reason and the time of the state, so a reader can judge
            // how old the data is.
            EXPECT_NE(payload["staleNotice"].get<std::string>().find(c.notice), std::string::npos) << c.what;
            EXPECT_NE(payload["staleNotice"].get<std::string>().find("2026-03-04T05:06:07Z"), std::string::npos);
        }
        // Old data is still printed with status 0. The warning goes to standard error, so standard
        // output holds the screen text alone and can be piped on.
        auto screen = run({"screen"});
        EXPECT_EQ(screen.finish(), 0);
        EXPECT_EQ(screen.out(), "seen\n") << c.what;
        EXPECT_EQ(screen.err().empty(), c.notice.empty()) << c.what << ": " << screen.err();
    }

    // A write with the application's process gone fails at once and leaves no request.
    publishRuntime({{"pid", static_cast<int>(gone)}});
    auto input = run({"input", "--timeout", "30", "hello"});
    // A limit of 5 seconds against a timeout of 30 shows that the script checks the process and
    // doesn't wait for an answer that can't come. Unlike reading, a write has no old data to fall
    // back on, so it fails.
    EXPECT_EQ(input.finish(5), 1);
    EXPECT_EQ(input.err(), "Corvane is not running, so nothing carried out the tool request. Open Corvane first.\n");
    EXPECT_EQ(files(requests_), 0u);
}
