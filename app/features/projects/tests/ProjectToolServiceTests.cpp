// The project tool's records and its service on real workspaces (whose host controllers only
// record), through the service's one entry as the tool bridge calls it.

#include "app/features/projects/TerminalProjectToolService.h"
#include "app/model/EnumCases.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"

#include <cmath>
#include <limits>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Drives handle on a workspace of its own. ask completes the request and askRaw calls the service
// with an access callback that counts; done and refusal wrap ask for the two outcomes. A test that
// needs the whole response calls ask, and one that needs a request without the nested part calls
// askRaw.
class ProjectToolService : public WorkspaceTest {
protected:
    ProjectToolService()
    {
        // An empty handler, so a persistence signal during a test does nothing.
        workspace->onRuntimePersistenceNeeded = [] {};
    }

    // A request as the bridge script sends it: the run's epoch and a deadline 5 s ahead,
    // unless the test names its own (null leaves them out).
    TerminalToolResponse ask(Json projectRequest, bool writable = true)
    {
        // contains is also true for a key whose value is null, so such a key stays null here and
        // reaches the service as a missing field.
        if (!projectRequest.contains("uiEpoch"))
            projectRequest["uiEpoch"] = epoch().toString();
        if (!projectRequest.contains("deadlineMonotonic"))
            projectRequest["deadlineMonotonic"] = TerminalProjectToolService::monotonicNow() + 5;
        TerminalToolRequest request;
        request.id = "r1";
        request.action = "project_layout";
        request.projectRequest = TerminalToolJsonObject{projectRequest};
        return askRaw(request, writable);
    }
    TerminalToolResponse askRaw(const TerminalToolRequest& request, bool writable = true)
    {
        // 17 is an arbitrary number that the list test looks for in the response. The counter
        // tells "never asked" apart from "asked and granted", which the response alone cannot
        // show.
        return TerminalProjectToolService::handle(request, *workspace, 17, [this, writable] {
            ++accessChecks;
            return writable;
        });
    }
    // The result of a request that must succeed.
    TerminalProjectToolResult done(Json projectRequest)
    {
        const auto response = ask(std::move(projectRequest));
        EXPECT_TRUE(response.ok) << response.error.value_or("");
        // EXPECT_TRUE does not end the helper, so without this return the next line would
        // dereference an empty result.
        if (!response.ok || !response.projectResult)
            return {};
        // Reads the result back from its JSON form, so the tests see what a client could read, not
        // the service's own object.
        return TerminalProjectToolResult::fromJson(response.projectResult->value);
    }
    // Also checks that a failure carries neither a result nor a tab id.
    std::string refusal(Json projectRequest, bool writable = true)
    {
        const auto response = ask(std::move(projectRequest), writable);
        EXPECT_FALSE(response.ok);
        EXPECT_FALSE(response.projectResult);
        EXPECT_FALSE(response.tabID);
        return response.error.value_or("");
    }

    Uuid epoch() const { return workspace->sessionRegistry.events()->appEpoch(); }
    // A reference to the current layout. A test that compares before and after has to copy it, as
    // in `const auto before = layout()`.
    const TerminalProjectLayout& layout() const { return workspace->projectLayout(); }
    static std::string text(const Uuid& id) { return id.toString(); }

    // GoogleTest builds a new fixture object for each test, so no layout or session carries over.
    std::shared_ptr<TerminalWorkspace> workspace = makeWorkspace();
    int accessChecks = 0;
};

Json ids(const std::vector<Uuid>& values)
{
    // Starts as an array, so no values give [] and not null.
    Json out = Json::array();
    for (const auto& v : values)
        out.push_back(v.toString());
    return out;
}

} // namespace

TEST(ProjectToolRecords, requestsReadOnlyInTheirWireForm)
{
    const std::string uuid = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    struct Case {
        const char* json;
        bool reads;
    };
    // The rows turn on one detail each: letter case and spelling of the operation, null against an
    // empty id, a negative or fractional revision, a number in place of a boolean. The last row
    // shows that unknown keys are ignored.
    const std::vector<Case> cases{
        {R"({"operation":"list"})", true},
        {R"({"operation":"List"})", false},
        {R"({"operation":"close_tab"})", false},
        {R"({})", false},
        {R"({"operation":"focus","projectID":null})", true},
        {R"({"operation":"focus","projectID":""})", false},
        {R"({"operation":"list","expectedRevision":-1})", false},
        {R"({"operation":"list","expectedRevision":2.5})", false},
        {R"({"operation":"list","expectedRevision":0})", true},
        {R"({"operation":"list","focus":1})", false},
        {R"({"operation":"list","focus":false})", true},
        {R"({"operation":"split","axis":"diagonal"})", false},
        {R"({"operation":"resizeSplit","ratio":1})", true},
        {R"({"operation":"list","order":["x"]})", false},
        {R"({"operation":"list","timeout":5,"comment":"ignored"})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Only a JsonDecodeError counts as "does not read"; an exception of another type escapes
        // the loop and fails the test.
        bool read = true;
        try {
            (void)TerminalProjectToolRequest::fromJson(Json::parse(c.json));
        } catch (const JsonDecodeError&) {
            read = false;
        }
        EXPECT_EQ(read, c.reads);
    }

    // Lower case reads and writes back upper case; a bare request is one key.
    auto lower = TerminalProjectToolRequest::fromJson(
        Json::parse(R"({"operation":"focus","terminalID":")" + uuid + R"(","ratio":1})"));
    EXPECT_EQ(lower.toJson()["terminalID"], Uuid::parse(uuid)->toString());
    // The JSON integer 1 has to read as a floating-point ratio.
    EXPECT_EQ(lower.ratio, 1.0);
    EXPECT_EQ(TerminalProjectToolRequest{}.toJson(), Json::parse(R"({"operation":"list"})"));

    // Sets all the fields, so one that the writer forgets shows in the count of 17 and one that
    // the reader forgets in the comparison. Two values are chosen with care: the largest 64-bit
    // revision would lose digits in a double, and a false terminateRunning must be written, not
    // dropped as if unset.
    TerminalProjectToolRequest full{.operation = TerminalProjectOperation::closeProject,
                                    .projectID = Uuid::random(),
                                    .layoutTabID = Uuid::random(),
                                    .terminalID = Uuid::random(),
                                    .splitID = Uuid::random(),
                                    .name = "api",
                                    .directory = "/srv",
                                    .axis = TerminalSplitAxis::vertical,
                                    .ratio = 0.25,
                                    .order = std::vector<Uuid>{Uuid::random(), Uuid::random()},
                                    .focus = true,
                                    .terminateRunning = false,
                                    .workspaceID = Uuid::random(),
                                    .expectedEpoch = Uuid::random(),
                                    .expectedRevision = std::numeric_limits<std::uint64_t>::max(),
                                    .uiEpoch = Uuid::random(),
                                    .deadlineMonotonic = 1234.5};
    EXPECT_EQ(full.toJson().size(), 17u);
    // Goes through text with dump and parse, so number formatting is covered as well.
    EXPECT_EQ(TerminalProjectToolRequest::fromJson(Json::parse(full.toJson().dump())), full);

    // Codes round-trip; the two layout codes are not cases.
    for (const auto error : allCasesOf<TerminalProjectToolError>())
        EXPECT_EQ(fromString<TerminalProjectToolError>(toString(error)), error);
    // The service writes these two as plain strings in errorCode, so the enum must not know them.
    EXPECT_FALSE(fromString<TerminalProjectToolError>("invalid_project_name"));
    EXPECT_FALSE(fromString<TerminalProjectToolError>("invalid_project_layout"));
    // Adding an operation changes this count, and the service's switch then needs a case for it
    // too.
    EXPECT_EQ(allCasesOf<TerminalProjectOperation>().size(), 14u);

    TerminalProjectToolResult closed;
    // Set but empty has to be written as [], because a missing key means that nothing was closed.
    closed.removedTerminalIDs = std::vector<Uuid>{};
    closed.processClosure = "requested";
    const auto written = closed.toJson();
    EXPECT_EQ(written["activities"], Json::object());
    EXPECT_EQ(written["removedTerminalIDs"], Json::array());
    EXPECT_EQ(TerminalProjectToolResult::fromJson(written), closed);
}

TEST_F(ProjectToolService, listAnswersTheWholeLayoutWithoutWriteAccess)
{
    // Opening a tab in a new workspace also makes a project, so with "api" there are two, which is
    // the number of activities expected below.
    auto a = workspace->openNewTab();
    (void)workspace->createProject("api", std::nullopt);
    // Access would be denied here, so success already shows that the answer does not depend on it.
    const auto response = ask({{"operation", "list"}}, false);
    ASSERT_TRUE(response.ok) << response.error.value_or("");
    EXPECT_EQ(accessChecks, 0) << "list never asks for write access";
    EXPECT_EQ(response.action, "project_layout");
    EXPECT_EQ(response.id, "r1");
    EXPECT_EQ(response.snapshotSequence, 17);
    EXPECT_FALSE(response.tabID);
    EXPECT_FALSE(response.error);
    const auto& json = response.projectResult->value;
    // Unset fields must be missing from the JSON altogether, not present as null.
    for (const char* absent :
         {"projectID", "layoutTabID", "terminalID", "removedTerminalIDs", "processClosure", "terminalState"})
        EXPECT_FALSE(json.contains(absent)) << absent;
    const auto result = TerminalProjectToolResult::fromJson(json);
    EXPECT_EQ(result.schemaVersion, 1);
    EXPECT_EQ(result.operation, TerminalProjectOperation::list);
    EXPECT_EQ(result.workspaceID, workspace->runtimeWorkspaceID);
    EXPECT_EQ(result.appEpoch, epoch());
    EXPECT_EQ(result.revision, workspace->projectLayoutRevision);
    EXPECT_EQ(result.layout, layout());
    ASSERT_EQ(result.activities.size(), 2u);
    for (const auto& project : layout().projects)
        EXPECT_TRUE(result.activities.contains(project.id.toString()));
    (void)a;
}

// Every check of the entry and of validation, in their order: the first failing one decides.
TEST_F(ProjectToolService, requestsAreCheckedBeforeAnythingChanges)
{
    (void)workspace->openNewTab();
    // Read once, before the rows run. The clock never goes back, so a deadline of now has passed
    // by the time its row runs, and now + 60 is then no more than 60 s ahead. The 60.5 row leaves
    // half a second for the rows before it.
    const double now = TerminalProjectToolService::monotonicNow();
    const std::string epochText = epoch().toString();
    // Stays current for the whole table, because the rows either fail or only list.
    const auto revision = workspace->projectLayoutRevision;
    struct Case {
        const char* what;
        Json request;
        bool writable;
        std::string code; // "" for success
    };
    // Rows that test a shared check use list, since a success then changes nothing. The access row
    // breaks two rules at once to show which one is answered. Infinity can be used because ask
    // hands over a Json value and not JSON text, which has no such number.
    const std::vector<Case> cases{
        {"list without an epoch", {{"operation", "list"}, {"uiEpoch", nullptr}}, true, "invalid_project_request"},
        {"no access beats a passed deadline",
         {{"operation", "createProject"}, {"name", "x"}, {"deadlineMonotonic", now - 1}},
         false,
         "project_access_denied"},
        {"deadline passed", {{"operation", "list"}, {"deadlineMonotonic", now}}, true, "project_request_expired"},
        {"deadline 60 s ahead", {{"operation", "list"}, {"deadlineMonotonic", now + 60}}, true, ""},
        {"deadline 60.5 s ahead",
         {{"operation", "list"}, {"deadlineMonotonic", now + 60.5}},
         true,
         "invalid_project_request"},
        {"deadline infinite",
         {{"operation", "list"}, {"deadlineMonotonic", std::numeric_limits<double>::infinity()}},
         true,
         "invalid_project_request"},
        {"no deadline", {{"operation", "list"}, {"deadlineMonotonic", nullptr}}, true, "invalid_project_request"},
        {"another run", {{"operation", "list"}, {"uiEpoch", Uuid::random().toString()}}, true, "project_layout_changed"},
        {"another workspace",
         {{"operation", "list"}, {"workspaceID", Uuid::random().toString()}},
         true,
         "project_target_unavailable"},
        {"revision without epoch",
         {{"operation", "list"}, {"expectedRevision", revision}},
         true,
         "project_layout_changed"},
        {"epoch without revision",
         {{"operation", "list"}, {"expectedEpoch", epochText}},
         true,
         "project_layout_changed"},
        {"an older revision",
         {{"operation", "list"}, {"expectedEpoch", epochText}, {"expectedRevision", revision - 1}},
         true,
         "project_layout_changed"},
        {"the current revision",
         {{"operation", "list"}, {"expectedEpoch", epochText}, {"expectedRevision", revision}},
         true,
         ""},
        {"a relative folder", {{"operation", "list"}, {"directory", "src"}}, true, "invalid_project_request"},
        {"a missing folder", {{"operation", "list"}, {"directory", "/no/such/folder"}}, true, "invalid_project_request"},
        {"a blank name", {{"operation", "createProject"}, {"name", "  "}}, true, "invalid_project_request"},
        {"121 characters",
         {{"operation", "createProject"}, {"name", std::string(121, 'n')}},
         true,
         "invalid_project_request"},
        {"120 characters after a space",
         {{"operation", "createProject"}, {"name", " " + std::string(120, 'n')}},
         true,
         "invalid_project_request"},
        {"a format character", {{"operation", "createProject"}, {"name", "a\u200Db"}}, true, "invalid_project_request"},
        {"a line break", {{"operation", "createProject"}, {"name", "a\nb"}}, true, "invalid_project_request"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Copied for each row, so a change is reported at the row that made it.
        const auto before = layout();
        const auto response = ask(c.request, c.writable);
        EXPECT_EQ(response.ok, c.code.empty());
        EXPECT_EQ(response.error.value_or(""), c.code);
        EXPECT_EQ(layout(), before);
    }

    // No project request at all, and one that does not read: the reader's description.
    TerminalToolRequest bare{.id = "r2", .action = "project_layout"};
    const auto missing = askRaw(bare);
    // A request without the nested part gets a code, while the unreadable one below gets a text
    // that names the path of the bad field.
    EXPECT_EQ(missing.error, "invalid_project_request");
    bare.projectRequest = TerminalToolJsonObject{Json::parse(R"({"operation":"List"})")};
    // Earlier rows have raised the counter; from zero, the check below speaks for this request
    // alone.
    accessChecks = 0;
    const auto unreadable = askRaw(bare);
    EXPECT_FALSE(unreadable.ok);
    EXPECT_NE(unreadable.error.value_or("").find("projectRequest.operation"), std::string::npos)
        << unreadable.error.value_or("");
    EXPECT_EQ(accessChecks, 0);

    // A stored layout that breaks an invariant refuses even list.
    auto broken = layout();
    // No project has this id, so the check that handle makes before perform fails, and nothing
    // needs to be changed for the refusal.
    broken.selectedProjectID = Uuid::random();
    workspace->projectLayout.set(broken);
    EXPECT_EQ(refusal({{"operation", "list"}}), "invalid_project_layout");
}

TEST_F(ProjectToolService, createProjectAddsTheProjectWithItsFirstTabAndKeepsTheUsersSelection)
{
    auto first = workspace->openNewTab();
    const auto userProject = *layout().selectedProjectID;
    // A space and 119 letters make 120 characters, the longest name that passes. The limit counts
    // the space, though it is gone from the stored name.
    const auto response = ask({{"operation", "createProject"}, {"name", " " + std::string(119, 'p')}});
    ASSERT_TRUE(response.ok) << response.error.value_or("");
    const auto result = TerminalProjectToolResult::fromJson(response.projectResult->value);
    ASSERT_EQ(layout().projects.size(), 2u);
    const auto& made = layout().projects[1];
    EXPECT_EQ(made.name, std::string(119, 'p')) << "stored trimmed";
    EXPECT_EQ(result.projectID, made.id);
    ASSERT_EQ(made.tabs.size(), 1u);
    // createProject in the service reports only a terminal; project and layout tab are then looked
    // up from it, so all three ids have to agree.
    EXPECT_EQ(result.layoutTabID, made.tabs[0].id);
    EXPECT_EQ(result.terminalID, made.tabs[0].focusedTerminalID);
    EXPECT_EQ(response.tabID, result.terminalID->toString());
    EXPECT_EQ(result.terminalState, "not_ready") << "its process has not started";
    EXPECT_EQ(result.revision, workspace->projectLayoutRevision);
    EXPECT_EQ(workspace->selectedID(), first->id) << "the user's selection comes back";
    EXPECT_EQ(layout().selectedProjectID, userProject);
    // The guard in perform has put the flag back to what it was before.
    EXPECT_FALSE(workspace->suppressAttentionAutoRead);
    EXPECT_EQ(accessChecks, 1);

    // Each of these lacks the name, which validate lets through because it checks only a name that
    // is present; the operation itself refuses.
    EXPECT_EQ(refusal({{"operation", "createProject"}}), "invalid_project_request") << "no name";
    EXPECT_EQ(refusal({{"operation", "renameProject"}, {"projectID", text(made.id)}}), "invalid_project_request");
    EXPECT_EQ(done({{"operation", "renameProject"}, {"projectID", text(made.id)}, {"name", "api"}}).projectID, made.id);
    EXPECT_EQ(layout().projects[1].name, "api");
    // The service does not look the project up before renaming, so the layout's own error decides
    // the code here, not project_target_unavailable.
    EXPECT_EQ(refusal({{"operation", "renameProject"}, {"projectID", text(Uuid::random())}, {"name", "x"}}),
              "invalid_project_layout");

    // 64 projects at most: the 64th is made, then even a request without a name is refused.
    auto many = layout();
    // Two projects exist already, so 61 more are added to a copy and stored in one step. They have
    // no tabs, which keeps the number of terminals far below its own limit.
    while (many.projects.size() < 63)
        (void)many.createProject("p", std::nullopt, std::nullopt);
    // Selects the user's project explicitly, so the stored layout does not depend on what creating
    // the others selected.
    many.selectedProjectID = userProject;
    workspace->projectLayout.set(many);
    // 63 is not more than the threshold of 63, so this one is let through and makes 64. The next
    // request meets the limit first, which is why its missing name is not what gets reported.
    EXPECT_TRUE(ask({{"operation", "createProject"}, {"name", "last"}}).ok);
    EXPECT_EQ(layout().projects.size(), 64u);
    EXPECT_EQ(refusal({{"operation", "createProject"}}), "project_capacity_exceeded");
}

TEST_F(ProjectToolService, createTabStartsInTheProjectsFolderAndFocusKeepsItSelected)
{
    auto first = workspace->openNewTab();
    const std::string folder = dir("repo");
    auto seed = layout();
    // Made directly in the layout, so the project has a folder but no tab; only such a project
    // falls back on its own folder.
    const Uuid empty = seed.createProject("empty", dir("gone"), std::nullopt);
    seed.selectedProjectID = seed.projects[0].id;
    workspace->projectLayout.set(seed);
    // Removed after the layout was stored, so the project keeps a path that no longer leads
    // anywhere.
    std::filesystem::remove(home.root() / "gone");

    EXPECT_EQ(refusal({{"operation", "createTab"}}), "project_target_unavailable");
    EXPECT_EQ(refusal({{"operation", "createTab"}, {"projectID", text(Uuid::random())}}), "project_target_unavailable");
    EXPECT_EQ(refusal({{"operation", "createTab"}, {"projectID", text(empty)}}), "invalid_project_request")
        << "the project's folder is gone";

    // A folder in the request takes the place of the project's, so the missing one does no harm
    // here.
    const auto placed = done({{"operation", "createTab"}, {"projectID", text(empty)}, {"directory", folder}});
    ASSERT_TRUE(placed.terminalID);
    EXPECT_EQ(placed.projectID, empty);
    const auto tab = workspace->sessionRegistry.sessions().at(*placed.terminalID);
    EXPECT_EQ(tab->launchConfiguration.startDirectory(), folder);
    // The service selected the target project in order to open the tab there; by now the user's
    // tab and project are selected again.
    EXPECT_EQ(workspace->selectedID(), first->id);
    EXPECT_EQ(layout().selectedProjectID, layout().projects[0].id);

    // With focus the new tab stays selected and its unread items are read.
    TerminalAttentionItem item;
    item.id = Uuid::random();
    item.kind = TerminalAttentionKind::question;
    // Succeeds without a folder, although the project's own is gone: the project has a tab since
    // the request before, so its folder is no longer consulted.
    const auto focused = done({{"operation", "createTab"}, {"projectID", text(empty)}, {"focus", true}});
    // The item needs the id of a tab that exists only now, so it is added after the creation and a
    // second request, focus, does the marking.
    item.tabID = *focused.terminalID;
    EXPECT_EQ(workspace->selectedID(), focused.terminalID);
    EXPECT_EQ(layout().selectedProjectID, empty);
    workspace->sessionRegistry.attention()->setItems({item});
    (void)done({{"operation", "focus"}, {"terminalID", text(*focused.terminalID)}});
    EXPECT_TRUE(workspace->sessionRegistry.attention()->activeItems().front().readAt) << "focus marks it read";
}

TEST_F(ProjectToolService, splitMoveAndResizeArrangeTheLayout)
{
    auto a = workspace->openNewTab();
    const Uuid other = workspace->createProject("other", std::nullopt);
    // Selects a again after the second project was made, so the check after the split can tell
    // whether the user's selection moved.
    workspace->select(a);
    // Two layers refuse here. The service itself notices the missing axis, while the unknown
    // terminal is found only by the split and ends in the general layout code.
    EXPECT_EQ(refusal({{"operation", "split"}, {"terminalID", text(a->id)}}), "invalid_project_request");
    EXPECT_EQ(refusal({{"operation", "split"}, {"terminalID", text(Uuid::random())}, {"axis", "vertical"}}),
              "invalid_project_layout");
    const auto split = done({{"operation", "split"}, {"terminalID", text(a->id)}, {"axis", "horizontal"}});
    ASSERT_TRUE(split.terminalID);
    const auto at = layout().locateTerminal(a->id);
    const auto& tab = layout().projects[at->first].tabs[at->second];
    // The new pane comes after the one that was split.
    EXPECT_EQ(tab.layout.terminalIDs(), (std::vector<Uuid>{a->id, *split.terminalID}));
    EXPECT_EQ(split.layoutTabID, tab.id);
    EXPECT_EQ(workspace->selectedID(), a->id) << "the split pane does not take the user's focus";

    // Copied out of the layout, because each resize stores a new one and tab must not be used
    // after that.
    const Uuid splitID = tab.layout.splitIDs().front();
    // Both bounds are allowed, and the values just outside are refused. The rows run in order, so
    // after the three refusals the stored ratio must still be 0.9, the last one accepted.
    for (const auto& [ratio, code] : std::vector<std::pair<Json, std::string>>{{0.1, ""},
                                                                               {0.9, ""},
                                                                               {0.09, "invalid_project_request"},
                                                                               {0.91, "invalid_project_request"},
                                                                               {nullptr, "invalid_project_request"}}) {
        SCOPED_TRACE(ratio.dump());
        const auto response = ask({{"operation", "resizeSplit"}, {"splitID", text(splitID)}, {"ratio", ratio}});
        EXPECT_EQ(response.error.value_or(""), code);
    }
    EXPECT_EQ(layout().projects[at->first].tabs[at->second].layout.splitNode()->ratio, 0.9);
    // 0.5 is a good ratio, so only the unknown split can cause this refusal, and it comes from the
    // layout's own resize.
    EXPECT_EQ(refusal({{"operation", "resizeSplit"}, {"splitID", text(Uuid::random())}, {"ratio", 0.5}}),
              "invalid_project_layout");

    const auto moved = done(
        {{"operation", "moveTerminal"}, {"terminalID", text(*split.terminalID)}, {"projectID", text(other)}});
    EXPECT_EQ(moved.projectID, other);
    // Position 1 is the project "other", which was created second.
    EXPECT_EQ(layout().locateTerminal(*split.terminalID)->first, 1u);
    EXPECT_EQ(refusal({{"operation", "moveTerminal"}, {"terminalID", text(a->id)}}), "invalid_project_request");
}

TEST_F(ProjectToolService, tabsAndProjectsMoveAndReorder)
{
    auto a = workspace->openNewTab();
    auto b = workspace->openNewTab();
    const Uuid home = *layout().selectedProjectID;
    const Uuid other = workspace->createProject("other", std::nullopt);
    // Looks the terminal up in the current layout at each call, so it also answers correctly after
    // tabs have moved.
    const auto tabOf = [&](const Uuid& terminal) {
        const auto at = layout().locateTerminal(terminal);
        return layout().projects[at->first].tabs[at->second].id;
    };

    // Into the project that holds it: nothing changes.
    const auto revision = workspace->projectLayoutRevision;
    // The service still stores the layout once more when it puts the selection back; with equal
    // content that must not raise the revision.
    EXPECT_EQ(done({{"operation", "moveTab"}, {"layoutTabID", text(tabOf(a->id))}, {"projectID", text(home)}}).revision,
              revision);
    // moveTab answers a missing id just like an unknown one, unlike reorderTabs, where a missing
    // project makes the request invalid.
    EXPECT_EQ(refusal({{"operation", "moveTab"}, {"projectID", text(home)}}), "project_target_unavailable");
    EXPECT_EQ(
        refusal({{"operation", "moveTab"}, {"layoutTabID", text(tabOf(a->id))}, {"projectID", text(Uuid::random())}}),
        "project_target_unavailable");

    // The other project's only, selected tab leaves it without one; it is the last and selected
    // tab of its new project.
    const auto otherTab = layout().projects[1].tabs[0];
    const auto moved = done({{"operation", "moveTab"}, {"layoutTabID", text(otherTab.id)}, {"projectID", text(home)}});
    EXPECT_EQ(moved.layoutTabID, otherTab.id);
    EXPECT_TRUE(layout().projects[1].tabs.empty());
    EXPECT_FALSE(layout().projects[1].selectedTabID);
    EXPECT_EQ(layout().projects[0].tabs.back(), otherTab);
    // The moved tab becomes the selected one of its new project even though the request did not
    // ask for focus.
    EXPECT_EQ(layout().projects[0].selectedTabID, otherTab.id);

    // Reordering names exactly the ids, once each.
    const std::vector<Uuid> tabs{tabOf(b->id), tabOf(a->id), otherTab.id};
    EXPECT_EQ(refusal({{"operation", "reorderTabs"}, {"order", ids(tabs)}}), "invalid_project_request");
    // Three entries for three tabs, so a comparison of lengths alone would accept it; the repeated
    // id is what gets it refused.
    EXPECT_EQ(
        refusal({{"operation", "reorderTabs"}, {"projectID", text(home)}, {"order", ids({tabs[0], tabs[0], tabs[1]})}}),
        "invalid_project_request");
    (void)done({{"operation", "reorderTabs"}, {"projectID", text(home)}, {"order", ids(tabs)}});
    std::vector<Uuid> order;
    for (const auto& t : layout().projects[0].tabs)
        order.push_back(t.id);
    EXPECT_EQ(order, tabs);
    const auto before = layout();
    // One id for two projects is too short; the next order has the right length but names one
    // project twice.
    EXPECT_EQ(refusal({{"operation", "reorderProjects"}, {"order", ids({other})}}), "invalid_project_request");
    EXPECT_EQ(refusal({{"operation", "reorderProjects"}, {"order", ids({other, other})}}), "invalid_project_request");
    EXPECT_EQ(layout(), before);
    (void)done({{"operation", "reorderProjects"}, {"order", ids({other, home})}});
    EXPECT_EQ(layout().projects[0].id, other);
    // The selection is kept as an id and not as a position, so swapping the projects leaves it
    // where it was.
    EXPECT_EQ(layout().selectedProjectID, before.selectedProjectID) << "the selection is untouched";
}

TEST_F(ProjectToolService, focusSelectsWhatItNames)
{
    auto a = workspace->openNewTab();
    const Uuid first = *layout().selectedProjectID;
    const Uuid other = workspace->createProject("other", std::nullopt);
    // Starts from a in the first project, so the requests below have a selection to move away from
    // and come back to.
    workspace->select(a);

    // The project exists, but a terminal that is named decides alone: an unknown one is refused
    // and the project is not tried.
    EXPECT_EQ(refusal({{"operation", "focus"}, {"terminalID", text(Uuid::random())}, {"projectID", text(other)}}),
              "project_target_unavailable");
    EXPECT_EQ(refusal({{"operation", "focus"}}), "project_target_unavailable");
    (void)done({{"operation", "focus"}, {"layoutTabID", text(Uuid::random())}, {"projectID", text(other)}});
    // An unknown tab, unlike an unknown terminal, lets the request fall through to the project it
    // also names.
    EXPECT_EQ(layout().selectedProjectID, other);
    EXPECT_EQ(workspace->selectedID(), layout().projects[1].tabs[0].focusedTerminalID);
    (void)done({{"operation", "focus"}, {"layoutTabID", text(layout().projects[0].tabs[0].id)}});
    // Focusing a tab goes through the terminal focused in it, so project and terminal both change
    // although only the tab was named.
    EXPECT_EQ(layout().selectedProjectID, first);
    EXPECT_EQ(workspace->selectedID(), a->id);
}

TEST_F(ProjectToolService, closingRunningTerminalsNeedsConsent)
{
    auto a = workspace->openNewTab();
    auto b = workspace->openNewTab();
    a->startProcessIfNeeded();
    b->startProcessIfNeeded();
    // The host controllers only record, so whether a process runs is set by hand. This is set
    // after both sessions were started.
    controllerLog->processRunning = true;
    const auto tabOfB = layout().projects[0].tabs[1].id;

    EXPECT_EQ(refusal({{"operation", "closeTab"}, {"layoutTabID", text(tabOfB)}}), "terminate_running_required");
    // Consent is checked before anything is closed, so the refused request has left both tabs.
    EXPECT_EQ(workspace->tabs().size(), 2u);
    const auto closed = done({{"operation", "closeTab"}, {"layoutTabID", text(tabOfB)}, {"terminateRunning", true}});
    EXPECT_EQ(closed.removedTerminalIDs, std::vector<Uuid>{b->id});
    EXPECT_EQ(closed.processClosure, "requested");
    EXPECT_EQ(workspace->tabs().size(), 1u);
    EXPECT_FALSE(layout().locateTerminal(b->id));

    // A placed terminal without a registered session closes nothing.
    auto orphaned = layout();
    // This id is placed in the layout but has no session, so it passes the layout lookup in
    // closeTerminals and fails at the session registry.
    const Uuid ghost = Uuid::random();
    orphaned.projects[0].tabs.push_back(
        {.id = Uuid::random(), .layout = TerminalPaneLayout::terminal(ghost), .focusedTerminalID = ghost});
    workspace->projectLayout.set(orphaned);
    EXPECT_EQ(refusal({{"operation", "closeTerminal"}, {"terminalID", text(ghost)}}), "project_target_unavailable");
    // The project also holds a, which could be closed and for which consent is given. The terminal
    // without a session still stops the whole request, so one tab remains.
    EXPECT_EQ(
        refusal(
            {{"operation", "closeProject"}, {"projectID", text(layout().projects[0].id)}, {"terminateRunning", true}}),
        "project_target_unavailable");
    EXPECT_EQ(workspace->tabs().size(), 1u);
    workspace->reconcileLayoutTerminals();

    // A project without tabs is deleted with nothing removed; the last terminal closes alone.
    auto withEmpty = layout();
    const Uuid empty = withEmpty.createProject("empty", std::nullopt, std::nullopt);
    withEmpty.selectedProjectID = withEmpty.projects[0].id;
    workspace->projectLayout.set(withEmpty);
    // Consent is missing although a process runs in the other project. Only the terminals of the
    // project being closed are asked, and this one has none.
    const auto deleted = done({{"operation", "closeProject"}, {"projectID", text(empty)}});
    // An empty list and not a missing one: the answer still says that a close was carried out.
    EXPECT_EQ(deleted.removedTerminalIDs, std::vector<Uuid>{});
    EXPECT_EQ(deleted.processClosure, "requested");
    EXPECT_EQ(layout().projects.size(), 1u);
    const auto last = done({{"operation", "closeTerminal"}, {"terminalID", text(a->id)}, {"terminateRunning", true}});
    EXPECT_EQ(last.removedTerminalIDs, std::vector<Uuid>{a->id});
    EXPECT_TRUE(workspace->tabs().empty());
}

TEST_F(ProjectToolService, aReportedTerminalIsRunningOnlyWhenItsProcessRunsAndItIsConnected)
{
    auto a = workspace->openNewTab();
    // Asked before the running flag is set, so the new terminal fails the first of the two
    // conditions, a running process.
    EXPECT_EQ(done({{"operation", "createTab"}, {"projectID", text(layout().projects[0].id)}}).terminalState,
              "not_ready");
    a->startProcessIfNeeded();
    controllerLog->processRunning = true;
    // Moving a into the project that already holds it serves as a way to have an existing terminal
    // reported, since the answer names the terminal and so carries its state.
    EXPECT_EQ(
        done({{"operation", "moveTerminal"}, {"terminalID", text(a->id)}, {"projectID", text(layout().projects[0].id)}})
            .terminalState,
        "running");
    // A daemon session whose handle is not connected (this controller has none) is not ready.
    TerminalRuntimeSessionInfo info;
    info.id = a->id;
    // With runtime info set, isConnected no longer answers true at once and goes on to the
    // controller's handle. The process still counts as running, so the connection alone changes
    // the answer.
    a->runtimeInfo.set(info);
    EXPECT_EQ(
        done({{"operation", "moveTerminal"}, {"terminalID", text(a->id)}, {"projectID", text(layout().projects[0].id)}})
            .terminalState,
        "not_ready");
}
