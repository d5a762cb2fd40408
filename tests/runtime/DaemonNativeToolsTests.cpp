/*
 * Drives the daemon through files instead of a connection: a request is a JSON file put into
 * native-tools/requests, and its answer is read from native-tools/responses under the request's
 * id. Each test starts a DaemonFixture and points a NativeTools at the folder under its root.
 * nativeRequest builds the request, submit puts it in place and returns the id, and response or
 * consumed then polls for what the daemon did with it. Several tests wait for a file to be
 * consumed before they judge that an answer is absent or cause the event that ends a wait.
 */
#include "tests/runtime/RuntimeTestClient.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace corvane::e2e;

namespace {

// Holds just the folder path, so its polling methods work equally for files that a test put there
// by other means than submit.
struct NativeTools {
    std::string folder;

    // Writes a request the way clients must: a private temporary file renamed into place.
    std::string submit(Json request, mode_t mode = 0600, std::string name = {}) const
    {
        // The request must carry a string id. The file is called after it unless the caller gives
        // another name, which is how a mismatch between the two is made.
        const std::string id = request["id"];
        if (name.empty())
            name = id + ".json";
        // The temporary file lies in the same folder as the final name, so the rename stays within
        // one file system and is atomic. The .json name does not appear before its content is
        // complete.
        const std::string temporary = folder + "/requests/" + id + ".tmp";
        {
            // The block closes the file, which writes out all of its content before the mode is
            // set and the file is renamed.
            std::ofstream out(temporary, std::ios::binary);
            out << request.dump();
        }
        ::chmod(temporary.c_str(), mode);
        // The mode is set before this step, because the daemon may look at the file as soon as it
        // has its final name.
        std::filesystem::rename(temporary, folder + "/requests/" + name);
        return id;
    }

    std::optional<Json>
    response(const std::string& id,
             std::chrono::milliseconds timeout = std::chrono::duration_cast<std::chrono::milliseconds>(patience)) const
    {
        // Polls every 20 ms and gives nullopt when the time runs out. The file is parsed as soon
        // as it exists, so this relies on answers appearing complete; cut-off text would make the
        // parser throw.
        const std::string path = folder + "/responses/" + id + ".json";
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            if (std::filesystem::exists(path))
                return Json::parse(readFile(path));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

    // Takes a file name, not an id, since the two can differ. It is also true for a name that was
    // never there, so call it after the file has been put in place.
    bool consumed(const std::string& name) const
    {
        const auto deadline = Clock::now() + patience;
        while (Clock::now() < deadline) {
            if (!std::filesystem::exists(folder + "/requests/" + name))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
};

// Gives each request a fresh random id. The caller's fields are copied in last and so can replace
// the id or the action, which is how a request with a malformed id is made.
Json nativeRequest(const std::string& action, Json fields = Json::object())
{
    Json request = {{"id", corvane::Uuid::random().toString()}, {"action", action}};
    for (auto& [k, v] : fields.items())
        request[k] = v;
    return request;
}

} // namespace

TEST(DaemonNativeTools, readingActionsAnswerThroughResponseFiles)
{
    DaemonFixture f;
    NativeTools tools{f.root.path() + "/native-tools"};
    const Json session = f.create({"/bin/cat"});

    const auto attention = tools.response(tools.submit(nativeRequest("list_attention")));
    ASSERT_TRUE(attention.has_value());
    EXPECT_EQ((*attention)["ok"], true);
    EXPECT_EQ((*attention)["attention"], Json::array());
    EXPECT_EQ((*attention)["appName"], "Corvane");
    EXPECT_EQ((*attention)["schemaVersion"], 1);
    EXPECT_EQ((*attention)["version"], "1.262.0-rc2");
    // Reads the text itself, because parsing has already dropped any white space or trailing
    // newline.
    const std::string raw = readFile(tools.folder + "/responses/" + (*attention)["id"].get<std::string>() + ".json");
    EXPECT_EQ(raw.back(), '}') << "compact, no trailing newline";

    const auto state = tools.response(tools.submit(nativeRequest("get_agent_state", {{"tab", session["id"]}})));
    EXPECT_EQ((*state)["ok"], true);
    // No agent has been bound to this session, so the field is left out of a successful answer.
    EXPECT_FALSE(state->contains("agent"));

    const auto events = tools.response(tools.submit(nativeRequest("read_session_events")));
    EXPECT_EQ((*events)["ok"], true);
    // The session above is already registered, yet a read without a cursor returns no events: it
    // starts at the present end of the record.
    EXPECT_TRUE((*events)["eventBatch"]["events"].empty());
    EXPECT_EQ((*events)["eventBatch"]["hasMore"], false);

    const auto unknownTab = tools.response(
        tools.submit(nativeRequest("get_agent_state", {{"tab", corvane::Uuid::random().toString()}})));
    // An unknown tab and an unknown action are told apart: the first gives unavailable, the second
    // invalidCapability together with the action's name.
    EXPECT_EQ((*unknownTab)["error"], "unavailable");
    const auto unknownAction = tools.response(tools.submit(nativeRequest("format_disk", {{"tab", session["id"]}})));
    EXPECT_EQ((*unknownAction)["error"], "invalidCapability");
    EXPECT_EQ((*unknownAction)["action"], "format_disk");

    const auto silent = tools.submit(nativeRequest("list_attention", {{"noResponse", true}}));
    // Waits until the request has been taken, so that the 300 ms without an answer are not merely
    // time before the daemon read it.
    EXPECT_TRUE(tools.consumed(silent + ".json"));
    EXPECT_FALSE(tools.response(silent, std::chrono::milliseconds(300)).has_value());
}

TEST(DaemonNativeTools, unsafeOrMalformedRequestFilesAreRemovedUnanswered)
{
    DaemonFixture f;
    NativeTools tools{f.root.path() + "/native-tools"};
    const Json worldReadable = nativeRequest("list_attention");
    const Json misnamed = nativeRequest("list_attention");
    // The file name used for this one below matches its id, so the form of the id is what is
    // wrong, not the name.
    const Json notUuid = nativeRequest("list_attention", {{"id", "not-a-uuid"}});
    const Json wrongType = nativeRequest("list_attention", {{"tab", 42}});

    tools.submit(worldReadable, 0644);
    // The random file name is not kept, so this request is missing from the consumed checks. The
    // last loop covers it by looking for an answer under its id.
    tools.submit(misnamed, 0600, corvane::Uuid::random().toString() + ".json");
    tools.submit(notUuid, 0600, "not-a-uuid.json");
    tools.submit(wrongType);
    const std::string garbageName = corvane::Uuid::random().toString() + ".json";
    {
        std::ofstream(tools.folder + "/requests/" + garbageName) << "{not json";
    }
    ::chmod((tools.folder + "/requests/" + garbageName).c_str(), 0600);
    const std::string linkName = corvane::Uuid::random().toString() + ".json";
    // The link's target holds a well-formed request and lies outside the requests folder, where
    // the test can still find it after the link is gone.
    const std::string target = f.root.base() + "/target.json";
    {
        std::ofstream(target) << nativeRequest("list_attention").dump();
    }
    ::symlink(target.c_str(), (tools.folder + "/requests/" + linkName).c_str());

    for (const auto& name : {worldReadable["id"].get<std::string>() + ".json", garbageName, linkName,
                             std::string("not-a-uuid.json"), wrongType["id"].get<std::string>() + ".json"})
        EXPECT_TRUE(tools.consumed(name)) << name;
    EXPECT_TRUE(std::filesystem::exists(target)) << "the link is removed, not its target";
    // A good request after them is answered, and none of the bad ones were.
    ASSERT_TRUE(tools.response(tools.submit(nativeRequest("list_attention"))).has_value());
    for (const auto& id : {worldReadable["id"], misnamed["id"], wrongType["id"]})
        EXPECT_FALSE(std::filesystem::exists(tools.folder + "/responses/" + id.get<std::string>() + ".json"));
}

TEST(DaemonNativeTools, aNativeAgentBindsWithItsContextTokenAndReports)
{
    DaemonFixture f;
    NativeTools tools{f.root.path() + "/native-tools"};
    // The child prints the context file named in its environment, so the test gets the token the
    // way an agent in the session would. The final cat keeps the session running for the requests
    // that follow.
    const Json session = f.create(
        {"/bin/sh", "-c", "cat \"$CORVANE_AGENT_CONTEXT\"; echo; echo end-of-context; exec cat"});
    const std::string output = f.readUntil(session, "end-of-context");
    const auto open = output.find('{');
    ASSERT_NE(open, std::string::npos) << output;
    // Cuts from the first opening brace to the first closing one, both included. This works as
    // long as the context is a flat object.
    const Json context = Json::parse(output.substr(open, output.find('}', open) - open + 1));
    EXPECT_EQ(context["tabID"], session["id"]);
    EXPECT_EQ(context["root"], tools.folder);

    // First the right token with another kind, then the right kind with another token. Both give
    // the same error, and neither attempt uses up the real token, since the binding below succeeds
    // with it.
    const auto wrongKind = tools.response(tools.submit(
        nativeRequest("bind_native_agent",
                      {{"tab", session["id"]}, {"agentKind", "claude"}, {"nativeAgentToken", context["token"]}})));
    EXPECT_EQ((*wrongKind)["error"], "invalidCapability");
    const auto wrongToken = tools.response(tools.submit(
        nativeRequest("bind_native_agent",
                      {{"tab", session["id"]}, {"agentKind", "fenmoor"}, {"nativeAgentToken", std::string(72, 'A')}})));
    EXPECT_EQ((*wrongToken)["error"], "invalidCapability");

    const auto bound = tools.response(tools.submit(
        nativeRequest("bind_native_agent",
                      {{"tab", session["id"]}, {"agentKind", "fenmoor"}, {"nativeAgentToken", context["token"]}})));
    ASSERT_EQ((*bound)["ok"], true) << bound->dump();
    const Json grant = (*bound)["agentGrant"];
    EXPECT_EQ((*bound)["agent"]["kind"], "fenmoor");

    // Reports are signed with the values from the grant, not with the token from the context file
    // that was used for binding.
    Json report = {{"instanceID", grant["instanceID"]},
                   {"runID", grant["runID"]},
                   {"token", grant["token"]},
                   {"sequence", 1},
                   {"activity", "working"}};
    const auto reported = tools.response(
        tools.submit(nativeRequest("report_agent_state", {{"tab", session["id"]}, {"agentReport", report}})));
    ASSERT_EQ((*reported)["ok"], true) << reported->dump();
    EXPECT_EQ((*reported)["agent"]["activity"], "working");
    // Sends the same report, still with sequence 1, under a new request id. It is therefore the
    // report's sequence that is refused, not a repeated request.
    const auto stale = tools.response(
        tools.submit(nativeRequest("report_agent_state", {{"tab", session["id"]}, {"agentReport", report}})));
    EXPECT_EQ((*stale)["error"], "staleSequence");

    // The state reported through a file is also visible to a client on a connection.
    const Json viaSocket = f.control.request("getAgentState",
                                             {{"sessionID", session["id"]}, {"generation", session["generation"]}});
    EXPECT_EQ(viaSocket["session"]["agent"]["activity"], "working");
}

TEST(DaemonNativeTools, boundedWaitsAreAnsweredWhenTheyEnd)
{
    DaemonFixture f;
    NativeTools tools{f.root.path() + "/native-tools"};
    const auto head = tools.response(tools.submit(nativeRequest("read_session_events")));
    // Marks the present end of the events, so the waits below count just what happens after it.
    const Json cursor = (*head)["eventBatch"]["nextCursor"];
    const std::string owner = corvane::Uuid::random().toString();

    // A wait without a controlID is refused at once rather than left waiting.
    const auto noOwner = tools.response(
        tools.submit(nativeRequest("wait_session", {{"waitSpec", {{"condition", "events"}, {"after", cursor}}}})));
    EXPECT_EQ((*noOwner)["error"], "invalidSpec");

    const Json wait = nativeRequest(
        "wait_session",
        {{"controlID", owner}, {"waitSpec", {{"condition", "events"}, {"after", cursor}, {"timeoutSeconds", 30}}}});
    tools.submit(wait);
    // Makes sure the daemon has taken the wait before the session is created.
    EXPECT_TRUE(tools.consumed(wait["id"].get<std::string>() + ".json"));
    // The wait ends when a session is registered.
    f.create({"/bin/cat"});
    const auto result = tools.response(wait["id"]);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ((*result)["action"], "wait_session");
    EXPECT_EQ((*result)["ok"], true);
    EXPECT_TRUE(result->contains("waitResult")) << result->dump();

    // Starts from the cursor that the first wait returned, so the registration it already reported
    // cannot end this wait too.
    const Json cancelled = nativeRequest(
        "wait_session",
        {{"controlID", owner},
         {"waitSpec",
          {{"condition", "events"}, {"after", (*result)["waitResult"]["cursor"]}, {"timeoutSeconds", 30}}}});
    tools.submit(cancelled);
    EXPECT_TRUE(tools.consumed(cancelled["id"].get<std::string>() + ".json"));
    // The wait is named by its own request id and must come with the same controlID. The cancel
    // request asks for no answer of its own; the outcome arrives as the answer to the wait.
    tools.submit(
        nativeRequest("cancel_wait", {{"controlID", owner}, {"waitID", cancelled["id"]}, {"noResponse", true}}));
    const auto cancelResult = tools.response(cancelled["id"]);
    ASSERT_TRUE(cancelResult.has_value());
    EXPECT_EQ((*cancelResult)["waitResult"]["outcome"], "cancelled");
}

TEST(DaemonNativeTools, theTwoHundredFiftySeventhResponseDeletesTheFirst)
{
    DaemonFixture f;
    NativeTools tools{f.root.path() + "/native-tools"};
    std::vector<std::string> ids;
    for (int i = 0; i < 257; ++i) {
        ids.push_back(tools.submit(nativeRequest("list_attention")));
        // Waits for the first answer before sending more, so that this response is surely the
        // oldest whatever order the other files are read in.
        if (i == 0) {
            ASSERT_TRUE(tools.response(ids.front()).has_value());
        }
    }
    ASSERT_TRUE(tools.response(ids.back()).has_value());
    for (const auto& id : ids)
        ASSERT_TRUE(tools.consumed(id + ".json"));
    // 257 responses are one more than the 256 that are kept, so the first is deleted and the
    // second stays.
    EXPECT_FALSE(std::filesystem::exists(tools.folder + "/responses/" + ids.front() + ".json"));
    EXPECT_TRUE(std::filesystem::exists(tools.folder + "/responses/" + ids[1] + ".json"));
}

TEST(DaemonNativeTools, filesAreNoticedHoweverTheyArriveAfterTheFoldersWereQuiet)
{
    DaemonFixture f;
    NativeTools tools{f.root.path() + "/native-tools"};
    auto quiet = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }; // several passes over empty folders
    // Like consumed, but for a full path. The check after the loop decides the result, so a file
    // that goes at the last moment still counts.
    auto removed = [](const std::string& path) {
        const auto deadline = Clock::now() + patience;
        while (Clock::now() < deadline && std::filesystem::exists(path))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return !std::filesystem::exists(path);
    };

    quiet();
    ASSERT_TRUE(tools.response(tools.submit(nativeRequest("list_attention"))).has_value()) << "renamed in";

    quiet();
    const Json linked = nativeRequest("list_attention");
    const std::string outside = f.root.base() + "/linked.json";
    {
        std::ofstream(outside) << linked.dump();
    }
    ::chmod(outside.c_str(), 0600);
    // link() gives a finished file a second name, so it turns up in the folder without a rename
    // and without being written there. Its mode was set beforehand.
    ASSERT_EQ(
        ::link(outside.c_str(), (tools.folder + "/requests/" + linked["id"].get<std::string>() + ".json").c_str()), 0);
    EXPECT_TRUE(tools.response(linked["id"]).has_value()) << "hard-linked in";

    // An entry that cannot be taken away stays in the folder; requests after it still count.
    quiet();
    // A directory with a request's name serves as the stuck entry, since unlink does not remove
    // directories.
    std::filesystem::create_directory(tools.folder + "/requests/" + corvane::Uuid::random().toString() + ".json");
    EXPECT_TRUE(tools.response(tools.submit(nativeRequest("list_attention"))).has_value()) << "beside a stuck entry";

    // A response file past its lifetime is swept even when it appears in a quiet folder.
    quiet();
    const std::string stale = tools.folder + "/responses/" + corvane::Uuid::random().toString() + ".json";
    {
        std::ofstream(stale) << "{}";
    }
    // Moves the access and modification times 400 s into the past, so the file is old as soon as
    // it is there.
    const timespec old[2] = {{::time(nullptr) - 400, 0}, {::time(nullptr) - 400, 0}};
    ::utimensat(AT_FDCWD, stale.c_str(), old, 0);
    EXPECT_TRUE(removed(stale));

    // A requests folder replaced by another one is still read.
    std::filesystem::rename(tools.folder + "/requests", tools.folder + "/requests-before");
    ::mkdir((tools.folder + "/requests").c_str(), 0700);
    // A descriptor open on the old folder would follow it to its new name, requests-before. Just a
    // fresh lookup of the path reaches the new folder.
    quiet();
    EXPECT_TRUE(tools.response(tools.submit(nativeRequest("list_attention"))).has_value()) << "in the new folder";
}
