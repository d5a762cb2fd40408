/*
 * Checks that a window's tabs survive being written to a record and built again from it. The first
 * fixture takes records from a live workspace or puts them together by hand, passes them to
 * makeWorkspace and compares tabs, layout, runtime bindings and command blocks. Other tests hand
 * over sessions that no tab names, which must become tabs, and check what exit leaves in place.
 * The last fixture takes the same path through the lifecycle object and a running daemon: restore,
 * prepareForExit, then a second lifecycle on the same root. That order matters, because the second
 * one reads what the first wrote on exit.
 */
#include "app/model/L10n.h"
#include "app/model/session/tests/DaemonHostController.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"
#include "app/runtime/TerminalRuntimeWorkspaceLifecycle.h"

using namespace corvane;
using namespace corvane::testing;

namespace corvane {
// Failures name dates by their text.
void PrintTo(const Date& date, std::ostream* out) { *out << date.preciseIso8601(); }
} // namespace corvane

namespace {

using Tab = TerminalWorkspaceSnapshot::Tab;

// Reads a record's JSON back as a snapshot and builds records without a live workspace, so a test
// can set single stored fields to values of its own choosing.
class WorkspaceRecovery : public WorkspaceTest {
protected:
    static TerminalWorkspaceSnapshot snapshotOf(const TerminalRuntimeWorkspaceRecord& record)
    {
        return TerminalWorkspaceSnapshot::fromJson(record.snapshot);
    }

    // Nothing here compares the layout with the tabs, so a test can also build a record whose
    // parts disagree. The detached ids are stored beside the snapshot, not inside it.
    static TerminalRuntimeWorkspaceRecord recordOf(std::vector<Tab> tabs, std::optional<TerminalProjectLayout> layout,
                                                   std::vector<Uuid> detached = {}, std::int64_t selectedIndex = 0)
    {
        return {.workspaceID = Uuid::random(),
                .snapshot = TerminalWorkspaceSnapshot::make(1, "1", Date::now(), selectedIndex, std::move(tabs),
                                                            std::move(layout))
                                .toJson(),
                .detachedIDs = std::move(detached)};
    }

    static Tab localTab(const Uuid& id)
    {
        auto tab = Tab::local(std::nullopt, std::nullopt);
        // The id is replaced after construction so that the same value can be named in a layout or
        // in the detached list.
        tab.terminalID = id;
        return tab;
    }
};

} // namespace

TEST_F(WorkspaceRecovery, theRecordFollowsCreationOrderAndKeepsNoSecrets)
{
    auto w = makeWorkspace();
    auto profile = TerminalProfile::builtInDefault();
    profile.id = Uuid::random();
    profile.shell = ProfileShellKind::zsh;
    profile.promptStyle = PromptStyle::custom;
    profile.customPrompt = "%n> ";
    // The profile mixes a value that must be kept (the shell) with ones that must go. The text
    // "secret" is searched for in the whole record below, so it would be found under whatever key
    // it had been written.
    profile.environment = {{"API_TOKEN", "secret"}};
    profile.startupCommands = {"export X=1"};
    auto host = sshProfile("deploy", "web1");
    host.extraOptions = {"-o", "ProxyCommand=x"};
    host.startupCommands = {"sudo -s"};

    // Creation order is a, b, c, panel. Detaching and reattaching a moves it behind c, and the
    // panel leaves the bar, so the bar reads b, c, a while the record must still read a, b, c,
    // panel.
    auto a = w->openNewTab(dir("a"), profile);
    auto b = w->openSSHTab(host);
    auto c = w->openNewTab();
    auto panel = w->openNewTab();
    ASSERT_TRUE(w->detachTab(a));
    ASSERT_TRUE(w->reattachTab(a)); // last in the tab bar, first in the record
    ASSERT_TRUE(w->detachTab(panel));
    const auto generation = Uuid::random();
    // Only runtimeInfo is set on b. The generation and the runtimeRequiresExisting of true that
    // its recorded tab shows below therefore come from this live value.
    TerminalRuntimeSessionInfo info;
    info.id = b->id;
    info.generation = generation;
    b->runtimeInfo.set(info);
    c->runtimeAttachOnly = true;
    c->runtimeRequiresExisting = true;
    c->runtimeGenerationToRestore = Uuid::random();
    const auto pending = c->id; // a restored tab whose panel is not open yet
    // c is still an ordinary entry in tabs(), yet it has to appear among the record's detached
    // ids. Without that, quitting before its panel opens would lose the fact that it was a panel.
    w->pendingRestoredDetachedIDs = {pending};
    w->select(b);

    const auto record = w->runtimeRecord();
    EXPECT_EQ(record.workspaceID, w->runtimeWorkspaceID);
    const auto snapshot = snapshotOf(record);
    ASSERT_EQ(snapshot.tabs.size(), 4u);
    EXPECT_EQ(snapshot.tabs[0].terminalID, a->id);
    EXPECT_EQ(snapshot.tabs[3].terminalID, panel->id) << "panels' sessions are recorded";
    // b is at 0 in the tab bar but at 1 in the record. An index taken from the bar would select a
    // after a restart.
    EXPECT_EQ(snapshot.selectedIndex, 1) << "creation order, not tab order";
    EXPECT_EQ(snapshot.schemaVersion, 2);
    EXPECT_EQ(snapshot.projectLayout, w->projectLayout());

    const auto& local = *snapshot.tabs[0].localProfile;
    EXPECT_TRUE(local.customPrompt.empty());
    EXPECT_TRUE(local.environment.empty());
    EXPECT_TRUE(local.startupCommands.empty());
    EXPECT_EQ(local.shell, ProfileShellKind::zsh);
    EXPECT_TRUE(snapshot.tabs[1].sshProfile->extraOptions.empty());
    EXPECT_TRUE(snapshot.tabs[1].sshProfile->startupCommands.empty());
    // Searching the text of the whole snapshot also covers fields that the checks above do not
    // name.
    EXPECT_EQ(record.snapshot.dump().find("secret"), std::string::npos);

    // The two flags differ when they do not apply: runtimeRequiresExisting is present with the
    // value false, while runtimeAttachOnly is absent. A reader has to accept both forms.
    EXPECT_EQ(snapshot.tabs[0].runtimeRequiresExisting, false) << "written as false";
    EXPECT_EQ(snapshot.tabs[0].runtimeAttachOnly, std::nullopt) << "never written as false";
    EXPECT_EQ(snapshot.tabs[1].runtimeGeneration, generation);
    EXPECT_EQ(snapshot.tabs[1].runtimeRequiresExisting, true);
    EXPECT_EQ(snapshot.tabs[2].runtimeAttachOnly, true);

    // The ids are random, so the expected order cannot be written down. The record lists the
    // pending id and the open panel's id together, sorted by their text.
    std::vector<Uuid> detached{pending, panel->id};
    std::sort(detached.begin(), detached.end(), [](auto& x, auto& y) { return x.toString() < y.toString(); });
    EXPECT_EQ(record.detachedIDs, detached);
}

TEST_F(WorkspaceRecovery, aRecordRebuildsItsTabsWithTheirRuntimeBindings)
{
    const Uuid plain = Uuid::random(), bound = Uuid::random(), attachOnly = Uuid::random(), custom = Uuid::random(),
               gone = Uuid::random(), ssh = Uuid::random();
    const auto generation = Uuid::random();
    auto customShell = TerminalProfile::builtInDefault();
    customShell.id = Uuid::random();
    customShell.shell = ProfileShellKind::custom;
    customShell.customShellPath = "/bin/dash";
    // This profile is put into the store, while the one named deleted is not. The two tabs thus
    // differ in whether their recorded profile can still be found when they are rebuilt.
    profiles->upsert(customShell);
    auto deleted = TerminalProfile::builtInDefault();
    deleted.id = Uuid::random();
    deleted.shell = ProfileShellKind::bash;
    auto host = sshProfile("deploy", "web1");
    storedSSHProfiles = {host};
    // The recorded tab keeps its own copy with web1, so the rebuilt tab shows which of the two was
    // used.
    storedSSHProfiles[0].host = "web2"; // edited since

    std::vector<Tab> tabs{localTab(plain),  localTab(bound), localTab(attachOnly),
                          localTab(custom), localTab(gone),  Tab::ssh(host)};
    // A generation together with an explicit false for runtimeRequiresExisting. The rebuilt tab
    // must still come back with true, because a tab bound to a running generation may not quietly
    // start a new shell.
    tabs[1].runtimeGeneration = generation;
    tabs[1].runtimeRequiresExisting = false;
    tabs[1].runtimeRenderedCursor = TerminalRuntimeOutputCursor{.generation = generation, .offset = 42};
    // The grids its output was written for: the replay feeds each stretch at its own.
    tabs[1].runtimeOutputGrids = std::vector<TerminalOutputGrid>{{generation, 0, 80, 24}, {generation, 500, 140, 40}};
    // Where its ended processes gave way to new ones: a replay does again what the tab did there.
    tabs[1].runtimeRestarts = std::vector<TerminalRuntimeOutputCursor>{{generation, 300}, {generation, 700}};
    tabs[2].runtimeGeneration = Uuid::random();
    tabs[2].runtimeRequiresExisting = true;
    tabs[2].runtimeAttachOnly = true;
    tabs[3].localProfile = customShell;
    tabs[4].localProfile = deleted;
    tabs[5].terminalID = ssh;
    // The bound tab alone in a selected project of its own.
    auto layout = TerminalProjectLayout::empty();
    // Main holds five terminals and Own just the bound one. recordOf leaves selectedIndex at 0,
    // which is the plain tab, so the later check that bound is selected proves that the layout
    // wins over the index.
    const auto mainProject = layout.createProject("Main", std::nullopt, plain);
    for (const auto& id : {attachOnly, custom, gone, ssh})
        layout.createTab(mainProject, id);
    layout.createProject("Own", std::nullopt, bound);
    const auto record = recordOf(tabs, layout, {custom});

    auto w = makeWorkspace(false, false, record);
    EXPECT_EQ(w->runtimeWorkspaceID, record.workspaceID);
    EXPECT_FALSE(w->runtimeRecoveryIssue());
    // Tabs come back in the order of the record, although the layout puts bound into a second
    // project.
    EXPECT_EQ(idsOf(w->tabs()), (std::vector<Uuid>{plain, bound, attachOnly, custom, gone, ssh}));
    EXPECT_EQ(w->selectedID(), bound) << "the layout's focused terminal";
    EXPECT_EQ(w->projectLayout(), layout);
    // The custom tab is among the rebuilt tabs and also waits here for its panel.
    EXPECT_EQ(w->pendingRestoredDetachedIDs, std::vector<Uuid>{custom});
    EXPECT_EQ(w->sessionRegistry.sessions().size(), 6u);

    const auto& t = w->tabs();
    // One row for each recorded tab, in order. The fifth has no generation, but its profile is no
    // longer stored, so it demands an existing session. The fourth has a stored profile with a
    // custom shell and gets neither flag. Only the plain and the bound tab restore a local shell.
    struct Expect {
        bool requiresExisting;
        bool restoresLocalShell;
        bool attachOnly;
    } expected[] = {{false, true, false},  {true, true, false},  {true, false, true},
                    {false, false, false}, {true, false, false}, {false, false, false}};
    for (std::size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i]->runtimeRequiresExisting, expected[i].requiresExisting) << i;
        EXPECT_EQ(t[i]->runtimeRestoresLocalShell, expected[i].restoresLocalShell) << i;
        EXPECT_EQ(t[i]->runtimeAttachOnly, expected[i].attachOnly) << i;
    }
    EXPECT_EQ(t[1]->runtimeGenerationToRestore, generation);
    EXPECT_EQ(t[1]->runtimeRenderedCursorToRestore, tabs[1].runtimeRenderedCursor);
    EXPECT_EQ(t[1]->runtimeOutputGrids, *tabs[1].runtimeOutputGrids);
    EXPECT_EQ(t[1]->runtimeRestarts, *tabs[1].runtimeRestarts);
    // Goes round a second time: the record made from the rebuilt workspace must carry the same
    // restarts, or they would be lost at the second restart of the application.
    EXPECT_EQ(snapshotOf(w->runtimeRecord()).tabs[1].runtimeRestarts, tabs[1].runtimeRestarts);
    EXPECT_TRUE(t[0]->runtimeOutputGrids.empty());
    // Written into the record again, and read back from its text; a grid that does not read
    // (no side of 0 or past 1000) is left out, the rest in journal order.
    EXPECT_EQ(snapshotOf(w->runtimeRecord()).tabs[1].runtimeOutputGrids, tabs[1].runtimeOutputGrids);
    auto text = tabs[1].toJson();
    // The two good grids are swapped, giving offsets 500 and 0, and a third with 0 columns is
    // added. Reading must return offsets 0 and 500 and drop the third.
    text["runtimeOutputGrids"] = Json::array(
        {text["runtimeOutputGrids"][1],
         text["runtimeOutputGrids"][0],
         {{"generation", text["runtimeGeneration"]}, {"offset", 9}, {"columns", 0}, {"rows", 24}}});
    EXPECT_EQ(Tab::fromJson(text).runtimeOutputGrids, tabs[1].runtimeOutputGrids);
    // Offsets 700 and 300 with a string between them must come back as 300 and 700.
    text["runtimeRestarts"] = Json::array({text["runtimeRestarts"][1], "bad", text["runtimeRestarts"][0]});
    EXPECT_EQ(Tab::fromJson(text).runtimeRestarts, tabs[1].runtimeRestarts) << "in journal order, bad ones left out";
    // The attach-only tab takes the general title for recovered terminals.
    EXPECT_EQ(t[2]->title(), L10n::string("runtime.recovered_terminal"));
    EXPECT_EQ(t[4]->launchConfiguration.localProfile()->id, deleted.id) << "the recorded profile";
    EXPECT_EQ(t[5]->launchConfiguration.sshProfile()->host, "web2") << "the stored host's current profile";

    // The rebuilt record keeps the panel's id although no panel is open yet.
    EXPECT_EQ(w->runtimeRecord().detachedIDs, std::vector<Uuid>{custom});

    // A stored layout that does not fit its tabs passes no validation: a fresh window.
    auto unfit = recordOf({localTab(plain)}, TerminalProjectLayout::empty());
    auto fresh = makeWorkspace(false, true, unfit);
    EXPECT_TRUE(fresh->runtimeRecoveryIssue());
    // A layout that does not fit rejects the whole record. The plain tab is not kept on its own,
    // and the issue is reported through runtimeRecoveryIssue.
    EXPECT_TRUE(fresh->tabs().empty());
}

// A tab that comes back attached to its shell keeps the record of what ran in it: the newest
// blocks that fit the record, tails cut short, a block still running then still open.
TEST_F(WorkspaceRecovery, theRecordCarriesEachTabsCommandBlocksBackIntoTheRebuiltTab)
{
    // Times within a second and across one: the record keeps their fractions.
    const auto block = [](std::string command, std::optional<std::int32_t> exit, std::string tail, double start,
                          double end) {
        TerminalCommandBlock b;
        b.id = Uuid::random();
        b.command = std::move(command);
        b.startedAt = Date::fromUnixSeconds(start);
        // Without an exit code both endedAt and completionSource stay unset. That is how the test
        // makes a block whose command is still running.
        if (exit)
            b.endedAt = Date::fromUnixSeconds(end);
        b.exitCode = exit;
        // The size is read before the tail is moved away in the next statement; the other way
        // round the count would no longer describe the text.
        b.outputCharacterCount = static_cast<std::int64_t>(tail.size());
        b.outputTail = std::move(tail);
        b.commandStartSource = TerminalCommandStartSource::shellIntegration;
        if (exit)
            b.completionSource = TerminalCommandCompletionSource::shellIntegration;
        return b;
    };
    // The front is filled with a and the last recoveryTailCharacters with z. A cut at the wrong
    // end, or one character too long, would leave an a in the kept tail.
    const std::string longTail = std::string(3000, 'a') + std::string(Tab::recoveryTailCharacters, 'z');
    // The fractions .75, .5, .25 and .125 are exact in binary, so the dates can be compared for
    // equality after the round trip.
    const std::vector<TerminalCommandBlock> blocks{block("make", 2, longTail, 1'800'000'000.75, 1'800'000'002.5),
                                                   block("echo hi", 0, "hi", 1'800'000'003.25, 1'800'000'003.75),
                                                   block("sleep 60", std::nullopt, "", 1'800'000'004.125, 0)};

    auto w = makeWorkspace();
    auto tab = w->openNewTab();
    // This tab never gets a block. It shows that the blocks stay with their own tab.
    auto quiet = w->openNewTab();
    tab->commands().restoreCommandBlocks(blocks);
    const auto record = w->runtimeRecord();
    const auto snapshot = snapshotOf(record);
    ASSERT_EQ(snapshot.tabs.size(), 2u);
    ASSERT_TRUE(snapshot.tabs[0].commandBlocks.has_value());
    const auto& kept = *snapshot.tabs[0].commandBlocks;
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].outputTail, std::string(Tab::recoveryTailCharacters, 'z')) << "the tail's end is kept";
    // The count remains 3000 plus recoveryTailCharacters although the stored text is shorter, so
    // it may not be worked out again from the tail.
    EXPECT_EQ(kept[0].outputCharacterCount, static_cast<std::int64_t>(longTail.size())) << "the true length stays";
    // The list is present but empty, which is not the same as a missing commandBlocks field.
    EXPECT_EQ(snapshot.tabs[1].commandBlocks, std::vector<TerminalCommandBlock>{});

    auto rebuilt = makeWorkspace(false, false, record);
    ASSERT_EQ(rebuilt->tabs().size(), 2u);
    const auto& back = rebuilt->tabs()[0]->commandBlocks();
    ASSERT_EQ(back.size(), 3u);
    // The tail is left out of this comparison because the first block's was cut for the record.
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].id, blocks[i].id) << i;
        EXPECT_EQ(back[i].command, blocks[i].command) << i;
        EXPECT_EQ(back[i].exitCode, blocks[i].exitCode) << i;
        EXPECT_EQ(back[i].commandLifecycleState(), blocks[i].commandLifecycleState()) << i;
        EXPECT_EQ(back[i].startedAt, blocks[i].startedAt) << i;
        EXPECT_EQ(back[i].endedAt, blocks[i].endedAt) << i;
    }
    // From second 0.75 to second 2.5 is 1.75 s. With whole seconds the result would be a multiple
    // of 1000.
    EXPECT_EQ(back[0].durationMilliseconds(), 1750);
    EXPECT_EQ(back[1].durationMilliseconds(), 500);
    EXPECT_EQ(back[2].durationMilliseconds(), std::nullopt);
    EXPECT_EQ(back[1].outputTail, "hi");
    EXPECT_TRUE(rebuilt->tabs()[1]->commandBlocks().empty());

    // The running one is still the tab's open command: its end closes it.
    auto& commands = rebuilt->tabs()[0]->commands();
    // The first update supplies the text the rebuilt tab starts from. The finish event then brings
    // the same text with "done" added. Only the added part may reach the tail, so "$ sleep 60"
    // must not appear in it.
    const auto text = TerminalTranscript::ofTerminal("$ sleep 60\n");
    commands.updateActiveCommandOutput(text);
    commands.applyShellEvent(TerminalShellIntegrationEvent::commandFinished(0),
                             TerminalTranscript::ofTerminal("$ sleep 60\ndone\n"), std::nullopt);
    // Still three blocks: the finish event closed the restored one and did not add a fourth.
    ASSERT_EQ(rebuilt->tabs()[0]->commandBlocks().size(), 3u);
    EXPECT_EQ(rebuilt->tabs()[0]->commandBlocks()[2].exitCode, 0);
    EXPECT_EQ(rebuilt->tabs()[0]->commandBlocks()[2].outputTail, "\ndone") << "only what came after the restart";
}

// Only the newest blocks that fit a tab's share of the record are kept, oldest first.
TEST_F(WorkspaceRecovery, recoveryBlocksKeepTheNewestThatFit)
{
    std::vector<TerminalCommandBlock> blocks;
    for (int i = 0; i < 10; ++i) {
        TerminalCommandBlock b;
        b.id = Uuid::random();
        b.command = "echo " + std::to_string(i);
        // The commands have equal length and the tails are the same, so the blocks take equal room
        // and the budget below can be given in blocks.
        b.outputTail = std::string(900, 'x');
        blocks.push_back(std::move(b));
    }
    const auto& coding = TerminalWorkspaceSnapshot::fileCoding();
    // The length of one block as JSON text, plus one character for what separates it from its
    // neighbour.
    const auto size = blocks[0].toJson(Tab::commandBlockCoding(coding)).dump().size() + 1;
    // The budget is three and a half blocks. Counting from the newest, echo 9, echo 8 and echo 7
    // fit, and echo 6 would need half a block more than is left.
    const auto kept = Tab::recoveryCommandBlocks(blocks, size * 3 + size / 2, coding);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].command, "echo 7");
    EXPECT_EQ(kept[2].command, "echo 9");
    // One character less than a single block needs gives an empty list, not a block cut to size.
    EXPECT_TRUE(Tab::recoveryCommandBlocks(blocks, size - 1, coding).empty());

    // A block that does not read is left out; the others come back.
    auto tab = localTab(Uuid::random());
    tab.commandBlocks = kept;
    auto json = tab.toJson();
    // The middle entry, echo 8, becomes a string. The survivors are echo 7 and echo 9, so echo 9
    // moves to index 1.
    json["commandBlocks"][1] = "not a block";
    const auto back = Tab::fromJson(json);
    ASSERT_TRUE(back.commandBlocks.has_value());
    ASSERT_EQ(back.commandBlocks->size(), 2u);
    EXPECT_EQ((*back.commandBlocks)[1].command, "echo 9");
}

// Block dates are written with the fraction of their second; records whose block dates have
// whole seconds, as earlier versions wrote them, read as before.
TEST_F(WorkspaceRecovery, recordBlockDatesKeepTheirFractionAndEarlierRecordsStillRead)
{
    TerminalCommandBlock b;
    b.id = Uuid::random();
    b.command = "make";
    b.startedAt = Date::fromUnixSeconds(1'800'000'000.125);
    // Near 1.8 billion, neighbouring doubles lie about 0.00000024 apart, so .288 cannot be held
    // exactly. The nearest value is .288000107, which is the text expected below. The other two
    // fractions, .125 and .0625, are exact.
    b.endedAt = Date::fromUnixSeconds(1'800'000'000.288);
    b.exitCode = 0;
    b.executionContext = TerminalExecutionContext{};
    // A date one level down inside the block, to see that the fractional form reaches nested
    // objects too.
    b.executionContext->capturedAt = Date::fromUnixSeconds(1'800'000'000.0625);
    auto tab = localTab(Uuid::random());
    tab.commandBlocks = std::vector{b};
    const auto json = tab.toJson();
    const auto& written = json["commandBlocks"][0];
    EXPECT_EQ(written["startedAt"], "2027-01-15T08:00:00.125000000Z") << written.dump();
    // Nine digits are finer than the distance between neighbouring doubles, so reading this text
    // finds the same value again. Fewer digits could land on another one and break the equality
    // check below.
    EXPECT_EQ(written["endedAt"], "2027-01-15T08:00:00.288000107Z") << written.dump();
    EXPECT_EQ(written["executionContext"]["capturedAt"], "2027-01-15T08:00:00.062500000Z") << written.dump();
    // Goes through text and a fresh parse, as a stored record does, instead of handing over the
    // JSON object in memory.
    const auto back = Tab::fromJson(Json::parse(json.dump()));
    ASSERT_TRUE(back.commandBlocks && back.commandBlocks->size() == 1u);
    EXPECT_EQ(back.commandBlocks->front(), b) << "every member, the dates exactly";
    EXPECT_EQ(back.commandBlocks->front().durationMilliseconds(), b.durationMilliseconds());

    auto earlier = json;
    earlier["commandBlocks"][0]["startedAt"] = "2027-01-15T08:00:00Z";
    earlier["commandBlocks"][0]["endedAt"] = "2027-01-15T08:00:02Z";
    earlier["commandBlocks"][0]["executionContext"]["capturedAt"] = "2027-01-15T08:00:00Z";
    const auto old = Tab::fromJson(earlier);
    ASSERT_TRUE(old.commandBlocks && old.commandBlocks->size() == 1u);
    EXPECT_EQ(old.commandBlocks->front().startedAt, Date::fromUnixSeconds(1'800'000'000));
    // From 08:00:00 to 08:00:02 gives 2000 ms, so the form without a fraction still yields a
    // proper duration.
    EXPECT_EQ(old.commandBlocks->front().durationMilliseconds(), 2000);
    EXPECT_EQ(old.commandBlocks->front().exitCode, 0);

    // The rest of the tab keeps its own form.
    EXPECT_EQ(Tab::commandBlockCoding(TerminalWorkspaceSnapshot::fileCoding()).dates, JsonDateForm::iso8601Fractional);
    // A default coding keeps its reference seconds. The fractional form is chosen for the file
    // coding and not forced on other users of commandBlockCoding.
    EXPECT_EQ(Tab::commandBlockCoding({}).dates, JsonDateForm::referenceSeconds);
}

TEST_F(WorkspaceRecovery, retainedSessionsAreAdoptedIntoAProjectOfTheirOwn)
{
    // Each call draws a new generation, so an info made for a known id carries a generation the
    // workspace has not seen. What the workspace recognises is therefore the id alone.
    auto info = [](Uuid id) {
        TerminalRuntimeSessionInfo i;
        i.id = id;
        i.generation = Uuid::random();
        i.outputOffset = 99;
        return i;
    };
    auto w = makeWorkspace(true);
    auto mine = w->openNewTab();
    int persistence = 0;
    w->onRuntimePersistenceNeeded = [&] { ++persistence; };
    const auto selectedProject = w->projectLayout().selectedProjectID;
    const auto orphan = info(Uuid::random());
    // Lets the start of the user's own tab run before starts is read, so that it is not counted as
    // a start caused by the adoption.
    main.runPending();
    const int starts = controllerLog->starts;

    // The list names a session that already has a tab and one that has none. Only the second may
    // become a tab.
    w->attachRetainedSessions({info(mine->id), orphan}, "/run/root");
    ASSERT_EQ(w->tabs().size(), 2u);
    const auto adopted = w->tabs()[1];
    EXPECT_EQ(adopted->id, orphan.id);
    EXPECT_TRUE(adopted->runtimeAttachOnly && adopted->runtimeRequiresExisting);
    EXPECT_EQ(adopted->runtimeGenerationToRestore, orphan.generation);
    // The cursor joins the session's generation with its outputOffset of 99, so the tab resumes
    // from the offset that the session reported.
    EXPECT_EQ(adopted->runtimeRenderedCursorToRestore, (TerminalRuntimeOutputCursor{orphan.generation, 99}));
    EXPECT_EQ(adopted->runtimeRecoveryRoot, "/run/root");
    EXPECT_EQ(adopted->title(), L10n::string("runtime.recovered_terminal"));
    EXPECT_EQ(w->selectedID(), mine->id) << "the user's tab stays selected";
    EXPECT_EQ(w->projectLayout().selectedProjectID, selectedProject);
    const auto& recovered = w->projectLayout().projects.back();
    EXPECT_EQ(recovered.name, L10n::string("runtime.recovered_project"));
    EXPECT_EQ(recovered.terminalIDs(), std::vector<Uuid>{orphan.id});
    EXPECT_GE(persistence, 1);
    main.runPending();
    // Exactly one more start: the adopted tab was started, and the user's tab was not started
    // again.
    EXPECT_EQ(controllerLog->starts, starts + 1);

    // Nothing new: nothing changes.
    const auto revision = w->projectLayoutRevision;
    // The orphan is offered again under another generation. Because its id now has a tab, the
    // layout revision must not move.
    w->attachRetainedSessions({info(orphan.id)}, "/run/root");
    EXPECT_EQ(w->projectLayoutRevision, revision);

    auto empty = makeWorkspace();
    const auto first = info(Uuid::random());
    empty->attachRetainedSessions({first, info(Uuid::random())}, "/run/root");
    // With no tab of the user's there is no selection to protect, so the first adopted session and
    // its project become the selected ones.
    EXPECT_EQ(empty->selectedID(), first.id);
    EXPECT_EQ(empty->projectLayout().selectedProject()->name, L10n::string("runtime.recovered_project"));
}

TEST_F(WorkspaceRecovery, exitDetachesEveryViewerAndAbandonsRecordings)
{
    auto w = makeWorkspace();
    auto a = w->openNewTab();
    auto panel = w->openNewTab();
    ASSERT_TRUE(w->detachTab(panel));
    // Both tabs are asked for their controller beforehand, so that exit has two of them to end.
    // The panel counts too, although it is no longer in tabs().
    a->controller();
    panel->controller();
    a->startShortcutRecording();
    ASSERT_TRUE(a->activeRecordingStartedAt());
    w->prepareForExit();
    EXPECT_FALSE(a->isRecordingShortcut());
    EXPECT_EQ(a->activeRecordingStartedAt(), std::nullopt);
    EXPECT_EQ(controllerLog->terminations, (std::vector<bool>{true, true})) << "the daemon keeps both shells";
    EXPECT_FALSE(a->sessionWasClosed);
    EXPECT_EQ(w->tabs().size(), 1u);
    // Exit takes no session out of the registry: one is in the tab bar and the other in its panel.
    // This differs from closing a tab, which ends its session.
    EXPECT_EQ(w->sessionRegistry.sessions().size(), 2u);
}

// Against the real daemon: windows made by the recovery lifecycle survive an application restart.
namespace {

std::vector<Uuid> tabIDs(const TerminalWorkspace& w)
{
    std::vector<Uuid> ids;
    for (const auto& tab : w.tabs())
        ids.push_back(tab->id);
    return ids;
}

// Gives the lifecycle a factory whose tabs talk to a daemon under root_. It holds a strong pointer
// to each workspace made, so that tests can look into it and TearDown can close its shells.
class WorkspaceDaemonRecovery : public RuntimeClientTest {
protected:
    TerminalRuntimeWorkspaceLifecycle::WorkspaceFactory factory()
    {
        return [this](bool autoStart, std::optional<TerminalRuntimeWorkspaceRecord> record, bool defer) {
            auto w = TerminalWorkspace::make({.main = main_,
                                              .makeController =
                                                  [this](std::weak_ptr<TerminalSession> s) {
                                                      // The session is locked before s is moved into the
                                                      // controller, as s is empty afterwards. If the
                                                      // session is already gone, restore is false.
                                                      const auto session = s.lock();
                                                      const bool restore = session && session->runtimeRequiresExisting;
                                                      return std::make_unique<DaemonHostController>(
                                                          main_, std::move(s), root_, shellLaunch("exec cat"), restore,
                                                          &failures);
                                                  }},
                                             autoStart, {}, std::move(record), defer);
            workspaces.push_back(w);
            return w->recoverable();
        };
    }

    std::shared_ptr<TerminalWorkspace> restore(TerminalRuntimeWorkspaceLifecycle& lifecycle)
    {
        // The result of restoreWorkspace is not used. The new workspace is the last one the
        // factory stored, and the count shows that exactly one was made.
        const auto count = workspaces.size();
        (void)lifecycle.restoreWorkspace(true);
        EXPECT_EQ(workspaces.size(), count + 1);
        auto w = workspaces.back();
        // Adopted sessions arrive through discovery, so the tab list is not final until discovery
        // has ended.
        EXPECT_TRUE(runUntil([&] { return !w->runtimeDiscoveryInProgress(); }));
        return w;
    }

    static bool allAttached(const TerminalWorkspace& w)
    {
        // A tab counts as attached once it has runtimeInfo. A workspace without tabs also gives
        // true, so callers check the number of tabs themselves.
        return std::all_of(w.tabs().begin(), w.tabs().end(),
                           [](const auto& t) { return t->runtimeInfo().has_value(); });
    }

    void TearDown() override
    {
        for (auto& w : workspaces) {
            // Goes over a copy of the list because closeTab changes the original.
            for (const auto& tab : std::vector(w->tabs()))
                w->closeTab(tab, true);
        }
        // Gives the closes time to get through the queue while the workspaces still exist.
        // Clearing the vector first would drop the tabs before that.
        main_.runFor(0.1);
        workspaces.clear();
    }

    std::vector<std::shared_ptr<TerminalWorkspace>> workspaces;
    // Shared by the controllers through its address, and printed when a wait for attachment fails.
    int failures = 0;
};

} // namespace

TEST_F(WorkspaceDaemonRecovery, aWindowComesBackWithItsShellsAfterARestartAndAdoptsOrphans)
{
    auto lifecycle = TerminalRuntimeWorkspaceLifecycle::make(main_, root_, factory());
    auto first = restore(*lifecycle);
    ASSERT_EQ(first->tabs().size(), 1u) << "no record and no daemon: one new tab";
    auto second = first->openNewTab();
    ASSERT_TRUE(runUntil([&] { return allAttached(*first); })) << failures;
    // The generation tells one run of a shell from another. These are noted before exit, to prove
    // later that the same shells were joined and not replaced under the same ids.
    std::map<Uuid, Uuid> generations;
    for (const auto& tab : first->tabs())
        generations[tab->id] = tab->runtimeInfo()->generation;
    first->select(second);

    // Quit: every record written, every viewer detached, the shells left running.
    ASSERT_NO_THROW(lifecycle->prepareForExit());
    const auto ids = tabIDs(*first);

    // A shell that no window names, as after a crash of another window.
    auto orphan = makeTab();
    startNew(*orphan, shellLaunch("exec cat"));
    // The session must be connected before the viewer leaves, so that a running shell is there to
    // be found. detach gives up the viewer and keeps the shell, where a close would end it.
    ASSERT_TRUE(runUntil([&] { return orphan->handle->connected(); }));
    orphan->handle->detach();

    // A second lifecycle on the same root plays the part of the application's next run.
    auto next = TerminalRuntimeWorkspaceLifecycle::make(main_, root_, factory());
    auto back = restore(*next);
    EXPECT_EQ(back->runtimeWorkspaceID, first->runtimeWorkspaceID);
    ASSERT_EQ(back->tabs().size(), 3u);
    const auto backIDs = tabIDs(*back);
    // The recorded tabs come first in their old order, and the orphan is added behind them as the
    // third.
    EXPECT_EQ(std::vector<Uuid>(backIDs.begin(), backIDs.begin() + 2), ids);
    EXPECT_EQ(back->selectedID(), second->id);
    const auto adopted = back->tabs()[2];
    EXPECT_EQ(adopted->id, orphan->handle->id());
    EXPECT_TRUE(adopted->runtimeAttachOnly);

    // Rebuilt tabs start when their views do; the adopted one was scheduled already.
    for (const auto& tab : back->tabs())
        tab->startProcessIfNeeded();
    ASSERT_TRUE(runUntil([&] { return allAttached(*back); })) << failures;
    for (const auto& tab : back->tabs()) {
        // The adopted tab was not in the first window, so generations has no entry to compare it
        // with.
        if (tab->runtimeAttachOnly)
            continue;
        EXPECT_EQ(tab->runtimeInfo()->generation, generations[tab->id]) << "the same shell, attached";
        EXPECT_FALSE(tab->runtimeSessionWasReopened());
    }
    EXPECT_EQ(failures, 0);

    // Closing every tab closes the daemon sessions and removes the record.
    for (const auto& tab : std::vector(back->tabs()))
        back->closeTab(tab, true);
    // The record's removal is waited for, since it need not be done when closeTab returns.
    EXPECT_TRUE(waitFor([&] { return next->store().list().empty(); }));
}
