/*
 * Checks how saved workspaces are validated, stored and handed back to windows, from plain data up
 * to live sessions. Hand-built records go through validation first, then through the file store,
 * whose permissions, size limit and refusals are checked on disk. The lifecycle tests replace the
 * window with a recording double: the lifecycle gets it from a factory and sets its flags and
 * hooks, and the test then fires those hooks itself and counts the outcome. Delayed saves and
 * discovery run on the fixture's main loop, so a test has to let that loop run before it looks at
 * their results.
 */
#include "app/runtime/TerminalRuntimeWorkspaceLifecycle.h"
#include "app/runtime/tests/RuntimeClientFixture.h"

#include "common/PrivateFiles.h"
#include "runtime-core/codec/Failure.h"

#include <sys/stat.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Starts from a plain local tab and lays extra over it key by key. A key in extra replaces the
// whole default value: a kind of "ssh" turns the tab into an ssh one that still carries
// localDirectory.
Json tabJson(const Uuid& id, Json extra = Json::object())
{
    Json tab = {{"kind", "local"}, {"terminalID", id.toString()}, {"localDirectory", "/tmp"}};
    for (auto& [k, v] : extra.items())
        tab[k] = v;
    return tab;
}

// The snapshot's savedAt and appVersion are constants, so two records built from the same
// arguments hold the same values. selectedIndex stays 0 whatever the number of tabs.
TerminalRuntimeWorkspaceRecord recordOf(const Uuid& workspace, const std::vector<Json>& tabs,
                                        std::vector<Uuid> detached = {})
{
    TerminalRuntimeWorkspaceRecord record;
    record.workspaceID = workspace;
    record.snapshot = {{"schemaVersion", 1},
                       {"appVersion", "1.262.0-rc2"},
                       {"savedAt", "2025-03-01T08:15:42Z"},
                       {"selectedIndex", 0},
                       {"tabs", tabs}};
    record.detachedIDs = std::move(detached);
    return record;
}

// Only a layout failure counts as a refusal; an exception of another type passes through and fails
// the calling test.
bool valid(const TerminalRuntimeWorkspaceRecord& record)
{
    try {
        TerminalRuntimeWorkspaceRecord::validate(record);
        return true;
    } catch (const Failure<TerminalProjectLayoutError>&) {
        return false;
    }
}

// A window's workspace as the recovery sees it: registered sessions and a record builder.
class TestWorkspace final : public TerminalRuntimeRecoverableWorkspace {
public:
    // With a record, the sessions are its tabs' ids in their order. Without one the window starts
    // with a random session, or with none when deferInitialTab is set, which leaves
    // adoptRetainedSessions or openNewTab to fill it. The record is moved away last because both
    // id and the loop read it first.
    explicit TestWorkspace(std::optional<TerminalRuntimeWorkspaceRecord> record, bool deferInitialTab)
        : id(record ? record->workspaceID : Uuid::random())
    {
        if (record)
            for (const Json& tab : record->snapshot["tabs"])
                sessions.push_back(Uuid::parse(tab["terminalID"].get<std::string>()).value());
        else if (!deferInitialTab)
            sessions.push_back(Uuid::random());
        restored = std::move(record);
    }

    Uuid runtimeWorkspaceID() const override { return id; }
    void setRuntimeRecoveryIssue(bool issue) override { recoveryIssue = issue; }
    void setRuntimeDiscoveryInProgress(bool inProgress) override { discovering = inProgress; }
    std::vector<Uuid> registeredSessionIDs() const override { return sessions; }
    void setRuntimeRecoveryRoot(const std::string& root) override { recoveryRoot = root; }
    void setRuntimeHooks(TerminalRuntimeWorkspaceHooks h) override { hooks = std::move(h); }
    // Rebuilds the record from the current session list, each session as a plain local tab, and
    // validates it before returning, so a list that cannot be saved shows up here as a throw.
    TerminalRuntimeWorkspaceRecord runtimeRecord() override
    {
        // Counted before the failure check, so failed attempts are included.
        ++built;
        if (failBuilding)
            throw Failure<TerminalProjectLayoutError>(TerminalProjectLayoutError::invalidLayout);
        std::vector<Json> tabs;
        for (const auto& s : sessions)
            tabs.push_back(tabJson(s));
        auto record = recordOf(id, tabs);
        TerminalRuntimeWorkspaceRecord::validate(record);
        return record;
    }
    void adoptRetainedSessions(const std::vector<TerminalRuntimeSessionInfo>& infos, const std::string&) override
    {
        for (const auto& info : infos) {
            adopted.push_back(info.id);
            sessions.push_back(info.id);
        }
        // The hooks are empty until setRuntimeHooks fills them. This one is raised after the loop,
        // when sessions already holds every adopted id, so a record built in response names them
        // all.
        if (hooks.onRuntimePersistenceNeeded)
            hooks.onRuntimePersistenceNeeded();
    }
    // Raises no persistence hook, unlike adoption. The restore test still expects the new tab in
    // the stored record, so that save has to come from the lifecycle.
    void openNewTab() override
    {
        sessions.push_back(Uuid::random());
        ++newTabs;
    }
    void prepareForExit() override { ++exits; }

    Uuid id;
    // Empty when the window was opened without a record, which is how the tests tell a restored
    // window from a new one.
    std::optional<TerminalRuntimeWorkspaceRecord> restored;
    std::vector<Uuid> sessions;
    std::vector<Uuid> adopted;
    TerminalRuntimeWorkspaceHooks hooks;
    std::string recoveryRoot;
    bool recoveryIssue = false;
    bool discovering = false;
    // Makes runtimeRecord throw a layout failure, so a test can block saving without touching the
    // disk.
    bool failBuilding = false;
    int built = 0;
    int newTabs = 0;
    int exits = 0;
};

} // namespace

TEST(WorkspaceRecord, validationRefusesWhatCannotBeRestoredSafely)
{
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();
    const Uuid g = Uuid::random();
    const Uuid w = Uuid::random();
    const Json cursor = {{"generation", g.toString()}, {"offset", 10u}};
    std::vector<Json> many;
    // 64 tabs are the most that validation accepts; the cases below try exactly 64 and then 65.
    for (int i = 0; i < 64; ++i)
        many.push_back(tabJson(Uuid::random()));
    // Neighbouring cases mostly differ in one respect, to show which part decides. Detached ids
    // must name a tab of the record, once each. An attach-only tab also needs
    // runtimeRequiresExisting. A rendered cursor needs a runtimeGeneration equal to its own: none
    // or a random one is refused, g is accepted. An empty customPrompt or environment passes where
    // a filled one does not.
    const std::pair<TerminalRuntimeWorkspaceRecord, bool> cases[] = {
        {recordOf(w, {tabJson(a), tabJson(b)}, {b}), true},
        {recordOf(w, many), true},
        {recordOf(w,
                  [&] {
                      // Works on a copy, so many itself keeps its 64 tabs.
                      auto m = many;
                      m.push_back(tabJson(Uuid::random()));
                      return m;
                  }()),
         false},
        {recordOf(w, {Json{{"kind", "local"}}}), false},
        {recordOf(w, {tabJson(a), tabJson(a)}), false},
        {recordOf(w, {tabJson(a), tabJson(b)}, {b, b}), false},
        {recordOf(w, {tabJson(a)}, {b}), false},
        {recordOf(w, {tabJson(a, {{"kind", "ssh"}})}), false},
        {recordOf(w, {tabJson(a, {{"runtimeAttachOnly", true}, {"runtimeGeneration", g.toString()}})}), false},
        {recordOf(w, {tabJson(a, {{"runtimeAttachOnly", true},
                                  {"runtimeGeneration", g.toString()},
                                  {"runtimeRequiresExisting", true}})}),
         true},
        {recordOf(w, {tabJson(a, {{"runtimeRenderedCursor", cursor}})}), false},
        {recordOf(w,
                  {tabJson(a, {{"runtimeRenderedCursor", cursor}, {"runtimeGeneration", Uuid::random().toString()}})}),
         false},
        {recordOf(w, {tabJson(a, {{"runtimeRenderedCursor", cursor}, {"runtimeGeneration", g.toString()}})}), true},
        {recordOf(w, {tabJson(a, {{"localProfile", {{"startupCommands", {"ls"}}}}})}), false},
        {recordOf(w, {tabJson(a, {{"localProfile", {{"environment", {{"K", "V"}}}}}})}), false},
        {recordOf(w, {tabJson(a, {{"localProfile", {{"customPrompt", "$ "}}}})}), false},
        {recordOf(w, {tabJson(a, {{"localProfile",
                                   {{"customPrompt", ""}, {"environment", Json::object()}, {"name", "p"}}}})}),
         true},
        {recordOf(w, {tabJson(a, {{"kind", "ssh"}, {"sshProfile", {{"extraOptions", {"-A"}}}}})}), false},
        {recordOf(w, {tabJson(a, {{"kind", "ssh"}, {"sshProfile", {{"host", "h"}}}})}), true},
    };
    // Expectations rather than assertions, so one wrong case does not hide the later ones. The
    // index counts from 0: case 2 is the record with 65 tabs.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(valid(cases[i].first), cases[i].second) << "case " << i << " " << cases[i].first.encoded();
}

using WorkspaceStore = RuntimeClientTest;

TEST_F(WorkspaceStore, recordsAreWrittenPrivatelyReadBackAndNeverDeletedWhenUnreadable)
{
    const TerminalRuntimeWorkspaceStore store(root_);
    EXPECT_TRUE(store.list().empty());
    EXPECT_FALSE(std::filesystem::exists(store.directory())) << "list creates nothing";

    const Uuid a = Uuid::random();
    auto record = recordOf(Uuid::random(), {tabJson(a)});
    store.write(record);
    struct stat st {};
    ASSERT_EQ(::stat(store.directory().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(store.pathOf(record.workspaceID).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = readWholeFile(store.pathOf(record.workspaceID));
    // None of this record's values contains a space, so a space found here could only be
    // formatting.
    EXPECT_EQ(text.find_first_of(" \n"), std::string::npos) << "compact";
    EXPECT_LT(text.find("\"detachedIDs\""), text.find("\"schemaVersion\"")) << "sorted keys";
    EXPECT_EQ(store.read(record.workspaceID), record);
    EXPECT_EQ(store.list(), std::vector<Uuid>{record.workspaceID});

    // Exactly 1 MiB is written and read back; a byte more is refused and the old file stays.
    auto big = record;
    // Measures the encoding with the field empty. Each 'd' then adds exactly one byte, as it needs
    // no escaping: with a base of 400 bytes, 1048176 of them reach 1048576.
    big.snapshot["tabs"][0]["localDirectory"] = "";
    const std::size_t base = big.encoded().size();
    big.snapshot["tabs"][0]["localDirectory"] = std::string(1048576 - base, 'd');
    ASSERT_EQ(big.encoded().size(), 1048576u);
    store.write(big);
    EXPECT_EQ(store.read(big.workspaceID), big);
    big.snapshot["tabs"][0]["localDirectory"] = std::string(1048576 - base + 1, 'd');
    EXPECT_THROW(store.write(big), Failure<TerminalProjectLayoutError>);
    // The refused write was for the same id, so the size shows that the earlier file was neither
    // replaced nor cut short.
    EXPECT_EQ(readWholeFile(store.pathOf(big.workspaceID)).size(), 1048576u);

    // Unreadable files: the wrong id, bad JSON, a missing key, a link, a shared mode.
    const auto unreadable = [&](const std::string& content, mode_t mode = 0600) {
        // Each content gets an id of its own, so the files pile up in the directory and are
        // counted below. The mode is set after the write, because the writer makes the file
        // private.
        const Uuid id = Uuid::random();
        const std::string path = store.pathOf(id);
        EXPECT_EQ(writePrivateFileAtomically(path, content), PrivateFileError::none);
        ::chmod(path.c_str(), mode);
        EXPECT_ANY_THROW((void)store.read(id)) << content.substr(0, 40);
        EXPECT_EQ(readWholeFile(path), content) << "never deleted or rewritten";
    };
    // A well-formed record, but the id inside it is not the one in the file name.
    unreadable(record.encoded());
    unreadable("{not json");
    Json missing = Json::parse(record.encoded());
    missing.erase("detachedIDs");
    unreadable(missing.dump());
    unreadable(record.encoded(), 0644);
    const Uuid linked = Uuid::random();
    ::symlink(store.pathOf(record.workspaceID).c_str(), store.pathOf(linked).c_str());
    EXPECT_ANY_THROW((void)store.read(linked));

    // Names that are not UUIDs, or an extension other than "json", are not listed.
    EXPECT_EQ(writePrivateFileAtomically(store.directory() + "/notes.json", "{}"), PrivateFileError::none);
    EXPECT_EQ(writePrivateFileAtomically(store.directory() + "/" + Uuid::random().toString() + ".JSON", "{}"),
              PrivateFileError::none);
    // The record itself, four unreadable files and the link make six. Listing goes by name alone,
    // so a file that read refuses is still listed.
    EXPECT_EQ(store.list().size(), 6u);
    // Removing an id that has no file must not throw.
    store.remove(Uuid::random());
    store.remove(record.workspaceID);
    EXPECT_FALSE(std::filesystem::exists(store.pathOf(record.workspaceID)));

    ::chmod(store.directory().c_str(), 0755);
    // A directory open to others is refused as a whole, with the store's own failure type and not
    // the layout one.
    EXPECT_THROW((void)store.list(), Failure<TerminalRuntimeWorkspaceStoreError>);
    EXPECT_THROW(store.write(record), Failure<TerminalRuntimeWorkspaceStoreError>);
}

class WorkspaceLifecycle : public RuntimeClientTest {
protected:
    std::vector<std::shared_ptr<TestWorkspace>> made;
    // Declared after made, so the list the factory fills exists before this pointer and is
    // destroyed after it.
    std::shared_ptr<TerminalRuntimeWorkspaceLifecycle> lifecycle = TerminalRuntimeWorkspaceLifecycle::make(
        main_, root_, [this](bool, std::optional<TerminalRuntimeWorkspaceRecord> record, bool defer) {
            made.push_back(std::make_shared<TestWorkspace>(std::move(record), defer));
            return made.back();
        });

    // Opens a window and runs the loop until discovery ends; before that, adopted and newTabs may
    // not be settled. The cast holds because the factory creates nothing but TestWorkspace.
    std::shared_ptr<TestWorkspace> restore()
    {
        auto w = std::static_pointer_cast<TestWorkspace>(lifecycle->restoreWorkspace(true));
        EXPECT_TRUE(runUntil([&] { return !w->discovering; }));
        return w;
    }
};

TEST_F(WorkspaceLifecycle, windowsRestoreUnclaimedRecordsInOrderAndSkipUnreadableOnes)
{
    const TerminalRuntimeWorkspaceStore store(root_);
    std::vector<TerminalRuntimeWorkspaceRecord> records;
    for (int i = 0; i < 3; ++i)
        records.push_back(recordOf(Uuid::random(), {tabJson(Uuid::random())}));
    // Records are offered in the order of their ids as text. The ids are random, so sorting them
    // tells the test which record comes first.
    std::sort(records.begin(), records.end(),
              [](auto& x, auto& y) { return x.workspaceID.toString() < y.workspaceID.toString(); });
    for (const auto& r : records)
        store.write(r);
    // The first in order is unreadable: claimed, skipped, flagged, kept.
    const std::string broken = store.pathOf(records[0].workspaceID);
    ::chmod(broken.c_str(), 0644);
    const std::string brokenText = readWholeFile(broken);

    auto first = restore();
    ASSERT_TRUE(first->restored);
    EXPECT_EQ(first->id, records[1].workspaceID);
    EXPECT_TRUE(first->recoveryIssue);
    EXPECT_EQ(first->recoveryRoot, root_);
    auto second = restore();
    EXPECT_EQ(second->id, records[2].workspaceID);
    auto third = restore();
    EXPECT_FALSE(third->restored);
    EXPECT_EQ(third->newTabs, 1) << "no record and no daemon: one new tab";

    // Leaves time for pending saves, which must write the third window's new tab and leave the
    // unreadable file as it was.
    main_.runFor(0.5);
    EXPECT_EQ(readWholeFile(broken), brokenText);
    EXPECT_EQ(store.read(third->id).snapshot["tabs"].size(), 1u);
}

TEST_F(WorkspaceLifecycle, savesAreDebouncedCheckpointsThrottledAndRemovalImmediate)
{
    auto w = restore();
    // Lets the save that follows the restore finish, so it is not counted below.
    main_.runFor(0.5);
    const int before = w->built;
    for (int i = 0; i < 10; ++i) {
        w->hooks.onRuntimePersistenceNeeded();
        main_.runFor(0.02);
    }
    main_.runFor(0.6);
    // Ten requests about 20 ms apart end in a single build.
    EXPECT_EQ(w->built - before, 1);

    const int checkpoints = w->built;
    const double start = monotonicSeconds();
    while (monotonicSeconds() - start < 1.0) {
        w->hooks.onRuntimeOutputRendered();
        main_.runFor(0.05);
    }
    main_.runFor(0.5);
    // Output is reported about every 50 ms for a second, roughly twenty times. Waiting for silence
    // would give one build and saving on every report about twenty, so two to five shows a steady
    // throttle.
    EXPECT_GE(w->built - checkpoints, 2);
    EXPECT_LE(w->built - checkpoints, 5);

    const TerminalRuntimeWorkspaceStore store(root_);
    ASSERT_TRUE(std::filesystem::exists(store.pathOf(w->id)));
    w->sessions.clear();
    w->hooks.onRuntimeRecordRemovalNeeded();
    // The loop has not run since the hook was called, so the removal cannot have been queued.
    EXPECT_FALSE(std::filesystem::exists(store.pathOf(w->id))) << "removed at once";
}

TEST_F(WorkspaceLifecycle, quitWritesEveryRecordFirstAndAFailureTellsAndCancelsEveryAttempt)
{
    auto a = restore();
    auto b = restore();
    main_.runFor(0.5);
    // Only one of the two windows fails, yet the whole quit has to be cancelled.
    b->failBuilding = true;
    int told = 0;
    const auto tell = [&](const TerminalRuntimeExitAlert& alert) {
        ++told;
        EXPECT_EQ(alert.messageKey, "runtime.workspace.save_failed");
        EXPECT_EQ(alert.detailKey, "runtime.workspace.exit_cancelled");
    };
    // Each attempt tries the writes again and is cancelled again: nothing is detached.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_EQ(lifecycle->terminationReply(tell), TerminalRuntimeWorkspaceLifecycle::Termination::cancel);
        EXPECT_EQ(told, attempt);
        EXPECT_FALSE(lifecycle->preparingForExit());
        EXPECT_EQ(a->exits + b->exits, 0);
        // An empty result means that creation may go on; after the successful quit below, the same
        // hook returns an error.
        EXPECT_FALSE(a->hooks.onRuntimeCreationPersistence().has_value()) << "still saving";
    }

    // Once the records can be written, the quit goes ahead.
    b->failBuilding = false;
    EXPECT_EQ(lifecycle->terminationReply(tell), TerminalRuntimeWorkspaceLifecycle::Termination::terminate);
    EXPECT_EQ(told, 2);
    EXPECT_TRUE(lifecycle->preparingForExit());
    EXPECT_EQ(a->exits, 1);
    EXPECT_EQ(b->exits, 1);
    const auto refused = a->hooks.onRuntimeCreationPersistence();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(isConnectionError(*refused, TerminalRuntimeConnectionError::Kind::unavailable));
}

TEST_F(WorkspaceLifecycle, retainedSessionsNobodyClaimsAreAdoptedOnceAndRestoredAfterARestart)
{
    // Two sessions in the daemon: one named by an unclaimed record, one by nobody.
    auto owner = makeTab();
    startNew(*owner, shellLaunch("exec cat"));
    auto orphan = makeTab();
    startNew(*orphan, shellLaunch("exec cat"));
    ASSERT_TRUE(runUntil([&] { return owner->handle->connected() && orphan->handle->connected(); }));
    // Detaching leaves the sessions running in the daemon, which is what makes them available for
    // adoption.
    owner->handle->detach();
    orphan->handle->detach();
    const TerminalRuntimeWorkspaceStore store(root_);
    const auto claimedLater = recordOf(Uuid::random(), {tabJson(owner->handle->id())});
    store.write(claimedLater);

    // The first window restores that record, so only the orphan is left to adopt...
    auto w = restore();
    EXPECT_EQ(w->id, claimedLater.workspaceID);
    EXPECT_EQ(w->adopted, std::vector<Uuid>{orphan->handle->id()});
    // ...and a second window adopts nothing more.
    auto second = restore();
    EXPECT_TRUE(second->adopted.empty());
    main_.runFor(0.5);
    // Dropping the second window's record leaves only the first one's, so the restart below cannot
    // pick the wrong one.
    second->sessions.clear(); // its only tab closes
    second->hooks.onRuntimeRecordRemovalNeeded();

    // After a restart of the application the adopting window's record brings both back.
    ASSERT_NO_THROW(lifecycle->prepareForExit());
    // A new lifecycle on the same root plays the restarted application: it knows only what the
    // first one left on disk and in the daemon.
    auto next = TerminalRuntimeWorkspaceLifecycle::make(main_, root_, [&](bool, auto record, bool defer) {
        made.push_back(std::make_shared<TestWorkspace>(std::move(record), defer));
        return made.back();
    });
    auto back = std::static_pointer_cast<TestWorkspace>(next->restoreWorkspace(true));
    ASSERT_TRUE(runUntil([&] { return !back->discovering; }));
    EXPECT_EQ(back->id, w->id);
    // Same ids in the same order: the owner's session from the record, then the adopted orphan.
    EXPECT_EQ(back->sessions, w->sessions);
    EXPECT_TRUE(back->adopted.empty());
}
