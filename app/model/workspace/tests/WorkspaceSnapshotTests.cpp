/*
 * Checks how a terminal window is written to its snapshot file and how a window is rebuilt from
 * that file. Every test works on one fixed path below the fixture's home. The file gets there
 * through a window's saveSnapshot, through the store's save or as raw text, and is then read by
 * load or restoreSnapshot. The saving tests look at permissions, key order and refused tabs, the
 * loading tests at which texts decode. The restore tests compare a window before and after,
 * including restores that fail and must leave it as it was.
 */
#include "app/model/L10n.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"
#include "app/runtime/tests/RuntimeClientFixture.h"

#include <fstream>
#include <sys/stat.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

using Tab = TerminalWorkspaceSnapshot::Tab;
using SnapshotError = TerminalWorkspaceSnapshotError;

class WorkspaceSnapshot : public WorkspaceTest {
protected:
    // Spelled out here instead of asked of the store, so a store that moved its file would fail
    // the tests that look at this path.
    std::string file() const
    {
        return (home.root() / "data" / "Corvane" / "Workspaces" / "last-workspace.json").string();
    }

    // Puts raw text where load() looks, for content that a save would not produce. The folder
    // comes first because ofstream does not create one. The stream is a temporary, so the file is
    // flushed and closed when the statement ends, and a shorter text leaves no rest of a longer
    // one.
    void writeFile(const std::string& text) const
    {
        std::filesystem::create_directories(std::filesystem::path(file()).parent_path());
        std::ofstream(file(), std::ios::binary) << text;
    }

    static mode_t modeOf(const std::string& path)
    {
        // Zeroed so that a path that cannot be read gives mode 0, which matches neither 0600 nor
        // 0700 and fails the expectation.
        struct stat st {};
        ::stat(path.c_str(), &st);
        // The mask drops the file type bits: a regular file's 0100600 becomes 0600.
        return st.st_mode & 0777;
    }

    // Turns a thrown snapshot error into a value to compare; nullopt means that f returned
    // normally. Other exceptions pass through and fail the test, so a decode or system error is
    // not mistaken for a snapshot error.
    template <class F>
    static std::optional<SnapshotError> snapshotErrorOf(F&& f)
    {
        try {
            f();
        } catch (const Failure<SnapshotError>& e) {
            return e.error;
        }
        return std::nullopt;
    }

    // Each call makes a new id, so two profiles are different to the profile store even under the
    // same name. Shell, environment and startup commands are filled in so that a field lost on the
    // way to the file or back shows up in a comparison.
    TerminalProfile customProfile(const char* name)
    {
        auto p = TerminalProfile::builtInDefault();
        p.id = Uuid::random();
        p.isDefault = false;
        p.name = name;
        p.shell = ProfileShellKind::bash;
        p.environment = {{"TOKEN", "secret"}};
        p.startupCommands = {"echo hi"};
        return p;
    }
};

} // namespace

TEST_F(WorkspaceSnapshot, aSavedWindowIsWrittenPrivatelyInCreationOrderAndReadsBackExactly)
{
    auto w = makeWorkspace();
    auto profile = customProfile("Work");
    auto a = w->openNewTab(dir("a"), profile);
    w->selectedID.set(std::nullopt); // no selected tab to take a directory from
    // Opened without directory and profile, so its record has nothing to hold beyond kind and
    // terminalID; the size check on tabs[1] relies on that.
    auto b = w->openNewTab(std::nullopt, std::nullopt);
    auto ssh = w->openSSHTab(sshProfile("deploy", "web1", " Web "));
    // Differs from the launch directory "a", so the file shows which of the two is recorded.
    a->currentDirectory.set(dir("elsewhere"));
    // Detached and taken back: last in the tab list, first in the file.
    ASSERT_TRUE(w->detachTab(a));
    ASSERT_TRUE(w->reattachTab(a));
    // Makes the two orders give different indexes: b is at 0 in the tab list (b, ssh, a) but at 1
    // in the file (a, b, ssh). The expected selectedIndex of 1 therefore counts in file order.
    w->select(b);

    w->saveSnapshot();
    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_EQ(modeOf(std::filesystem::path(file()).parent_path().string()), 0700u);

    const std::string text = readWholeFile(file());
    const auto json = Json::parse(text);
    // The first quote in the text must open "appVersion", which makes it the first key.
    EXPECT_EQ(text.find("\"appVersion\""), text.find('"')) << "sorted keys: appVersion first";
    // rfind takes the last occurrence, so a key of the same name nested in projectLayout, which
    // sorts earlier, does not count.
    EXPECT_LT(text.rfind("\"selectedIndex\""), text.rfind("\"tabs\""));
    // Searches the whole text: optionals without a value are left out, not written as null.
    EXPECT_EQ(text.find("null"), std::string::npos);
    EXPECT_EQ(json["schemaVersion"], 2);
    EXPECT_EQ(json["selectedIndex"], 1);
    ASSERT_EQ(json["tabs"].size(), 3u);
    EXPECT_EQ(json["tabs"][0]["terminalID"], a->id.toString());
    EXPECT_EQ(json["tabs"][0]["localDirectory"], dir("elsewhere")) << "the reported directory";
    EXPECT_EQ(json["tabs"][0]["localProfile"]["name"], "Work");
    EXPECT_EQ(json["tabs"][1].size(), 2u) << "kind and terminalID only: " << json["tabs"][1].dump();
    EXPECT_EQ(json["tabs"][2]["kind"], "ssh");
    EXPECT_EQ(json["tabs"][2]["sshProfile"]["name"], "Web") << "normalized";
    // rfind with position 0 matches at the start of the key alone, so npos means the key does not
    // begin with "runtime".
    for (const auto& tab : json["tabs"])
        for (const auto& [key, value] : tab.items())
            EXPECT_EQ(key.rfind("runtime", 0), std::string::npos) << key;
    const auto savedAt = json["savedAt"].get<std::string>();
    // "2025-03-01T09:30:00Z" has 20 characters; a fraction or a numeric offset would make it
    // longer.
    EXPECT_EQ(savedAt.size(), 20u) << "whole seconds: " << savedAt;
    EXPECT_EQ(savedAt.back(), 'Z');

    const auto loaded = TerminalWorkspaceSnapshotStore::load();
    // Encoding the loaded value again and comparing bytes covers every written field at once, the
    // key order included.
    EXPECT_EQ(loaded.encoded(), text) << "read back exactly";
    EXPECT_EQ(loaded.projectLayout, w->projectLayout());
    EXPECT_EQ(loaded.tabs[0].localProfile, profile.normalized());

    // A second window's save replaces the first one's.
    auto other = makeWorkspace();
    other->openNewTab();
    other->saveSnapshot();
    EXPECT_EQ(TerminalWorkspaceSnapshotStore::load().tabs.size(), 1u);
}

TEST_F(WorkspaceSnapshot, savesThatCannotBeMadeWriteNothing)
{
    auto empty = makeWorkspace();
    EXPECT_EQ(snapshotErrorOf([&] { empty->saveSnapshot(); }), SnapshotError::emptyWorkspace);
    EXPECT_FALSE(std::filesystem::exists(file()));

    auto w = makeWorkspace();
    w->openNewTab();
    w->saveSnapshot();
    const auto before = readWholeFile(file());
    // The first tab could still be saved, but one attach-only tab refuses the whole save. The file
    // must keep its old bytes, so the refusal has to come before anything is written.
    w->openNewTab()->runtimeAttachOnly = true;
    EXPECT_EQ(snapshotErrorOf([&] { w->saveSnapshot(); }), SnapshotError::unsupportedTab);
    EXPECT_EQ(readWholeFile(file()), before);

    EXPECT_EQ(localizedDescription(SnapshotError::missingSnapshot), L10n::string("workspace.error.missing"));
    // Needed beside the check above: if a lookup without a text gave back its key, both sides
    // there would be equal and the missing text would go unnoticed.
    EXPECT_NE(localizedDescription(SnapshotError::missingSnapshot), "workspace.error.missing");
}

TEST_F(WorkspaceSnapshot, aWiderFolderIsMadePrivateAndOtherFilesAreRefused)
{
    const auto folder = std::filesystem::path(file()).parent_path();
    // The folder exists before the save and gets 0755 by chmod, since the mode from
    // create_directories depends on the umask. The save then has to tighten an existing folder,
    // not just create a private one.
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    auto w = makeWorkspace();
    w->openNewTab();
    w->saveSnapshot();
    EXPECT_EQ(modeOf(folder.string()), 0700u);

    // create_symlink fails on an existing path, so the saved file has to go first.
    std::filesystem::remove(file());
    std::filesystem::create_symlink("/etc/hostname", file());
    EXPECT_THROW((void)TerminalWorkspaceSnapshotStore::load(), std::system_error);
}

TEST_F(WorkspaceSnapshot, loading)
{
    // Must come before the first writeFile: a missing file has its own error, while the empty file
    // in the table below is a decode error.
    EXPECT_EQ(snapshotErrorOf([] { (void)TerminalWorkspaceSnapshotStore::load(); }), SnapshotError::missingSnapshot);

    const std::string id = Uuid::random().toString();
    // The rows that load share one savedAt and have no layout, because the loop expects exactly
    // that of them. The version 1 row also carries an unknown key and a tab without terminalID,
    // and neither stops it from loading. An explicit null reads like an absent key.
    struct Case {
        const char* name;
        std::string text;
        bool loads;
    } cases[] = {
        {"empty file", "", false},
        {"malformed", "{", false},
        {"version 1 without layout",
         R"({"appVersion":"1","savedAt":"2025-03-01T09:30:00Z","schemaVersion":1,"selectedIndex":0,"tabs":[{"kind":"local"}],"extra":1})",
         true},
        {"null optionals",
         R"({"appVersion":"1","projectLayout":null,"savedAt":"2025-03-01T09:30:00Z","schemaVersion":1,"selectedIndex":0,"tabs":[{"kind":"ssh","sshProfile":null}]})",
         true},
        {"fractional seconds",
         R"({"appVersion":"1","savedAt":"2025-03-01T09:30:00.5Z","schemaVersion":1,"selectedIndex":0,"tabs":[]})",
         false},
        {"unknown kind",
         R"({"appVersion":"1","savedAt":"2025-03-01T09:30:00Z","schemaVersion":1,"selectedIndex":0,"tabs":[{"kind":"x"}]})",
         false},
        {"missing appVersion", R"({"savedAt":"2025-03-01T09:30:00Z","schemaVersion":1,"selectedIndex":0,"tabs":[]})",
         false},
        {"wrong type",
         R"({"appVersion":"1","savedAt":"2025-03-01T09:30:00Z","schemaVersion":"1","selectedIndex":0,"tabs":[]})",
         false},
    };
    for (const auto& c : cases) {
        writeFile(c.text);
        if (c.loads) {
            const auto s = TerminalWorkspaceSnapshotStore::load();
            EXPECT_EQ(s.projectLayout, std::nullopt) << c.name;
            EXPECT_EQ(s.savedAt, *Date::fromIso8601("2025-03-01T09:30:00Z")) << c.name;
        } else {
            EXPECT_THROW((void)TerminalWorkspaceSnapshotStore::load(), JsonDecodeError) << c.name;
        }
    }
}

TEST_F(WorkspaceSnapshot, everyMemberSurvivesTheFileForm)
{
    auto tab = Tab::local("/srv", customProfile("P"));
    tab.terminalID = Uuid::random();
    tab.runtimeGeneration = Uuid::random();
    // Set to false, not left unset, because a writer that skips false values would read back as
    // unset.
    tab.runtimeRequiresExisting = false;
    tab.runtimePendingCreationEpoch = Uuid::random();
    // The offset does not fit in 32 bits (4294967295 at most), so a narrowed number would fail the
    // comparison.
    tab.runtimeRenderedCursor = TerminalRuntimeOutputCursor{.generation = *tab.runtimeGeneration,
                                                            .offset = 1234567890123ULL};
    tab.runtimeAttachOnly = true;
    auto layout = TerminalProjectLayout::empty();
    layout.createProject("X", "/srv", *tab.terminalID);
    // The index -3 points at no tab and must still come back as -3: the file form keeps it, and
    // fitting it to the tabs is left to restoring.
    const auto snapshot = TerminalWorkspaceSnapshot::make(1, "9.9", *Date::fromIso8601("2026-01-02T03:04:05Z"), -3,
                                                          {tab, Tab::ssh(sshProfile("u", "h"))}, layout);
    EXPECT_EQ(snapshot.schemaVersion, 2);
    EXPECT_EQ(TerminalWorkspaceSnapshot::decode(snapshot.encoded()), snapshot);
    EXPECT_EQ(
        TerminalWorkspaceSnapshot::make(1, "9.9", Date::now(), 0, {}, std::nullopt).toJson().contains("projectLayout"),
        false);
    EXPECT_EQ(snapshot.toJson()["tabs"][0]["runtimeRequiresExisting"], false) << "false is written";
}

// MARK: restore

TEST_F(WorkspaceSnapshot, restoreReplacesTheTabsWithNewOnesAndKeepsDetachedPanels)
{
    // Each saved tab stands for one case: t1 has a stored profile that is edited after the save,
    // t2 a profile that was not stored, t3 an SSH profile, and t4 the built-in default under
    // another id in a directory that is removed.
    auto edited = customProfile("Stored");
    profiles->upsert(edited);
    auto deleted = customProfile("Gone");
    auto plain = TerminalProfile::builtInDefault();
    plain.id = Uuid::random();

    auto source = makeWorkspace();
    auto t1 = source->openNewTab(dir("one"), edited);
    auto t2 = source->openNewTab(dir("two"), deleted);
    auto t3 = source->openSSHTab(sshProfile("deploy", "web1"));
    auto t4 = source->openNewTab(dir("gone"), plain);
    source->saveSnapshot();
    std::filesystem::remove(dir("gone"));
    edited.startupCommands = {"make"};
    profiles->upsert(edited);
    // Same id as the saved SSH profile but host web2, so taking the host from the list would show.
    storedSSHProfiles = {sshProfile("other", "web2")};
    storedSSHProfiles[0].id = t3->launchConfiguration.sshProfile()->id;

    auto w = makeWorkspace(true);
    std::vector<std::shared_ptr<TerminalSession>> old;
    for (int i = 0; i < 4; ++i)
        old.push_back(w->openNewTab());
    // Opened last and then detached, so it is outside the tabs that the restore replaces.
    auto panel = w->openNewTab();
    ASSERT_TRUE(w->detachTab(panel));
    // Runs the starts still queued for the tabs opened so far. Without it they would be counted
    // after startsBefore and be taken for starts of restored tabs.
    main.runPending();
    controllerLog->terminations.clear();
    const auto startsBefore = controllerLog->starts;
    const auto highest = panel->sequence;

    w->restoreSnapshot();
    for (const auto& o : old)
        EXPECT_TRUE(o->sessionWasClosed);
    // Four entries for the four old tabs; a fifth would mean that the panel's session was ended
    // too.
    EXPECT_EQ(controllerLog->terminations, (std::vector<bool>(4, false))) << "the old daemon sessions are closed";
    ASSERT_EQ(w->tabs().size(), 4u);
    for (const auto& t : w->tabs()) {
        EXPECT_GT(t->sequence, highest);
        for (const auto& s : {t1, t2, t3, t4})
            EXPECT_NE(t->id, s->id);
    }
    const auto& tabs = w->tabs();
    EXPECT_EQ(tabs[0]->launchConfiguration.localProfile()->startupCommands, std::vector<std::string>{"make"})
        << "edited since";
    EXPECT_EQ(tabs[1]->launchConfiguration.localProfile()->name, "Gone") << "deleted: the recorded one";
    EXPECT_EQ(tabs[2]->launchConfiguration.sshProfile()->host, "web1") << "the recorded host, not the list's";
    EXPECT_EQ(tabs[3]->launchConfiguration.startDirectory(), std::nullopt) << "the directory is gone";
    EXPECT_EQ(tabs[3]->launchConfiguration.localProfile(), std::nullopt) << "default shell settings";
    EXPECT_EQ(tabs[0]->launchConfiguration.startDirectory(), dir("one"));
    // t4 was opened last and so was selected at the save, which gives index 3.
    EXPECT_EQ(w->selectedID(), tabs[3]->id) << "the saved selection";

    EXPECT_FALSE(panel->sessionWasClosed);
    EXPECT_EQ(layoutTerminals(*w), liveTerminals(*w)) << "the panel keeps its terminal";
    EXPECT_NO_THROW(w->projectLayout().validate());

    // Restored tabs queue their start: the count is unchanged when restoreSnapshot returns and
    // rises by four once the queue has run.
    EXPECT_EQ(controllerLog->starts, startsBefore);
    main.runPending();
    EXPECT_EQ(controllerLog->starts, startsBefore + 4);
}

TEST_F(WorkspaceSnapshot, restoreSelection)
{
    const std::vector<Uuid> ids{Uuid::random(), Uuid::random(), Uuid::random()};
    std::vector<Tab> tabs;
    for (const auto& id : ids) {
        tabs.push_back(Tab::local(std::nullopt, std::nullopt));
        tabs.back().terminalID = id;
    }
    auto focusedSecond = TerminalProjectLayout::empty();
    const auto project = focusedSecond.createProject("P", std::nullopt, std::nullopt);
    for (const auto& id : ids)
        focusedSecond.createTab(project, id);
    focusedSecond.focusTerminal(ids[1]);
    // The selected project has no tab: the layout focuses nothing.
    auto unfocused = focusedSecond;
    unfocused.createProject("Empty", std::nullopt, std::nullopt);

    // The saved index decides just where a layout is present and focuses nothing, and it is then
    // clamped: 7 with three tabs gives 2, and -1 gives 0. Without a layout a first one is built,
    // so an index outside the tabs ends at tab 0 instead.
    struct Case {
        const char* name;
        std::int64_t selectedIndex;
        std::optional<TerminalProjectLayout> layout;
        std::size_t expected;
    } cases[] = {
        {"no layout, index 1: the first layout focuses it", 1, std::nullopt, 1},
        {"no layout, index 7: the first layout focuses the first", 7, std::nullopt, 0},
        {"nothing focused, index 7: the third", 7, unfocused, 2},
        {"nothing focused, negative index: the first", -1, unfocused, 0},
        {"the layout's focus wins over the index", 0, focusedSecond, 1},
    };
    for (const auto& c : cases) {
        TerminalWorkspaceSnapshotStore::save(
            TerminalWorkspaceSnapshot::make(1, "1", Date::now(), c.selectedIndex, tabs, c.layout));
        auto w = makeWorkspace();
        w->restoreSnapshot();
        ASSERT_EQ(w->tabs().size(), 3u) << c.name;
        // Restored tabs get new ids, so the expected tab is found by its position.
        EXPECT_EQ(w->selectedID(), w->tabs()[c.expected]->id) << c.name;
    }
}

TEST_F(WorkspaceSnapshot, aFailedRestoreLeavesEveryTabRunning)
{
    auto w = makeWorkspace();
    auto a = w->openNewTab();
    auto b = w->openNewTab();
    const auto layout = w->projectLayout();
    // Compares the window with its state before the first attempt. The same window goes through
    // all four failures, so damage left by one would also show in the next checks. b is the
    // expected selection because it was opened last.
    const auto check = [&](const char* name) {
        EXPECT_EQ(idsOf(w->tabs()), (std::vector<Uuid>{a->id, b->id})) << name;
        EXPECT_EQ(w->projectLayout(), layout) << name;
        EXPECT_EQ(w->selectedID(), b->id) << name;
        EXPECT_FALSE(a->sessionWasClosed || b->sessionWasClosed) << name;
    };
    EXPECT_EQ(snapshotErrorOf([&] { w->restoreSnapshot(); }), SnapshotError::missingSnapshot);
    check("missing");

    // Written through the store because a window refuses to save without tabs; restoring therefore
    // has to reject an empty list itself.
    TerminalWorkspaceSnapshotStore::save(TerminalWorkspaceSnapshot::make(1, "1", Date::now(), 0, {}, std::nullopt));
    EXPECT_EQ(snapshotErrorOf([&] { w->restoreSnapshot(); }), SnapshotError::emptyWorkspace);
    check("empty");

    // An SSH tab without a profile cannot be opened. It stands behind a good local tab, so the
    // restore must find it before closing or replacing anything.
    Tab ssh;
    ssh.kind = Tab::Kind::ssh;
    TerminalWorkspaceSnapshotStore::save(TerminalWorkspaceSnapshot::make(
        1, "1", Date::now(), 0, {Tab::local(std::nullopt, std::nullopt), ssh}, std::nullopt));
    EXPECT_EQ(snapshotErrorOf([&] { w->restoreSnapshot(); }), SnapshotError::unsupportedTab);
    check("ssh without profile");

    auto unfit = TerminalProjectLayout::empty();
    // The project names a random terminal that is not among the saved tabs, so layout and tabs do
    // not belong together.
    unfit.createProject("P", std::nullopt, Uuid::random());
    auto tab = Tab::local(std::nullopt, std::nullopt);
    tab.terminalID = Uuid::random();
    TerminalWorkspaceSnapshotStore::save(TerminalWorkspaceSnapshot::make(1, "1", Date::now(), 0, {tab}, unfit));
    EXPECT_THROW(w->restoreSnapshot(), Failure<TerminalProjectLayoutError>);
    check("layout that does not fit");
}
