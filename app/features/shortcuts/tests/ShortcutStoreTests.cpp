/*
 * Runs the shortcut store against a real temporary folder, with a map in place of the secret store
 * and a list in place of the system log. The fixture sets up all of this before each test and
 * takes it down afterwards, since the data folder variable, the secret callbacks and the log sink
 * are shared by the whole process. Tests save or hand-write a list, load it back, and compare what
 * the file, the map and an attached workspace hold. The main rules checked are private file modes,
 * newest-first order, fallback to the legacy file, and deleting a secret only when no remaining
 * shortcut refers to it.
 */
#include "app/features/shortcuts/TerminalShortcutStore.h"

#include "app/model/profiles/TerminalProfileStore.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/platform/UserDefaults.h"
#include "common/Log.h"
#include "common/LoopMainQueue.h"
#include "common/PrivateFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The second argument is an offset in seconds from a fixed instant, so tests choose the order of
// loaded shortcuts by choosing this number. Ids are random, so a test that needs one must read it
// from the returned value.
TerminalShortcut shortcut(std::string title, double updated, std::vector<TerminalShortcutEvent> events = {})
{
    TerminalShortcut s;
    s.id = Uuid::random();
    s.title = std::move(title);
    s.createdAt = Date::fromUnixSeconds(1'700'000'000);
    s.updatedAt = Date::fromUnixSeconds(1'700'000'000 + updated);
    // An empty list is replaced by one visible event, so this helper can't be used to build a
    // shortcut without events.
    s.events = events.empty() ? std::vector{TerminalShortcutEvent(Uuid::random(), 0, "ls\r", false, std::nullopt, {})}
                              : std::move(events);
    // The round-trip test compares a loaded shortcut with the value returned here, so it is handed
    // out in its normalized form.
    return s.normalized();
}

// The secret travels in the last argument while the visible bytes stay empty. Without a reference,
// saving files it under the account derived from the shortcut id and the event id.
TerminalShortcutEvent hidden(std::string secret, std::optional<std::string> reference = std::nullopt)
{
    return TerminalShortcutEvent(Uuid::random(), 0, {}, true, std::move(reference), std::move(secret));
}

mode_t modeOf(const std::string& path)
{
    // Zeroed first, so a path that can't be read gives mode 0 and fails the comparison with 0600
    // or 0700.
    struct stat st {};
    ::stat(path.c_str(), &st);
    // The mask drops the file type bits and leaves only the permissions.
    return st.st_mode & 0777;
}

// The mode is set by a separate call because the umask can narrow the mode of a new file, and an
// existing file keeps its old one when it is rewritten.
void writeFile(const std::string& path, const std::string& text, mode_t mode = 0600)
{
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // mode changes.
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
}

// A private application-support folder per test, the secret store as a map and the log as lines.
class ShortcutStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random part keeps tests that run at the same time out of each other's folders.
        root_ = fs::temp_directory_path() / ("corvane-shortcut-store-" + Uuid::random().toString());
        fs::create_directories(root_);
        ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
        defaults_ = std::make_unique<UserDefaults>((root_ / "defaults.json").string());
        profiles_ = std::make_shared<TerminalProfileStore>(*defaults_);
        // The callbacks capture this fixture but live in shared state, so TearDown has to clear
        // them before the fixture is gone.
        TerminalShortcutStore::secrets() = {.store =
                                                [this](const std::string& bytes, const std::string& account) {
                                                    vault_[account] = bytes;
                                                    return true;
                                                },
                                            .remove = [this](const std::string& account) { vault_.erase(account); }};
        previousSink_ = setSystemLogSink([this](std::string_view line) {
            // The sink may be called from a thread other than the one that reads the lines, so
            // both sides take the lock.
            std::lock_guard lock(logMutex_);
            log_.emplace_back(line);
        });
    }
    void TearDown() override
    {
        // Put back first, so that nothing logged during the rest of the teardown reaches this
        // fixture.
        setSystemLogSink(previousSink_);
        TerminalShortcutStore::secrets() = {};
        fs::remove_all(root_);
    }
    // A workspace without tabs that the store has loaded and saves.
    std::shared_ptr<TerminalWorkspace> attachedWorkspace()
    {
        auto workspace = TerminalWorkspace::make(
            {.main = main_, .makeController = [](std::weak_ptr<TerminalSession>) { return nullptr; }}, false, profiles_,
            std::nullopt, true);
        // Attaching reads the stored list, so a test that wants shortcuts in the workspace from
        // the start must save them before it calls this method.
        TerminalShortcutStore::attach(*workspace);
        return workspace;
    }
    std::vector<std::string> log()
    {
        std::lock_guard lock(logMutex_);
        return log_;
    }

    fs::path root_;
    LoopMainQueue main_;
    // The profile store is built on this object. Members are destroyed in reverse order, so the
    // fixture lets go of that store first.
    std::unique_ptr<UserDefaults> defaults_;
    std::shared_ptr<TerminalProfileStore> profiles_;
    // Maps each account name to the protected bytes stored under it.
    std::map<std::string, std::string> vault_;
    SystemLogSink previousSink_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

TEST_F(ShortcutStoreTest, NothingStoredLoadsEmptyAndCreatesNothing)
{
    EXPECT_TRUE(TerminalShortcutStore::load().empty());
    // This also covers the defaults object, which was given a path in this folder and must not
    // have created its file yet.
    EXPECT_TRUE(fs::is_empty(root_));
    EXPECT_EQ(TerminalShortcutStore::fileURL(), root_.string() + "/Fenmoor/terminal-shortcuts/shortcuts.json");
    EXPECT_EQ(TerminalShortcutStore::exportJSON({}), "[]");
}

TEST_F(ShortcutStoreTest, SaveWritesPrivateSortedFileAndLoadsItBack)
{
    // The offsets 1, 9 and 5 are out of order on purpose: loading must give 9, 5, 1, which makes
    // the second entry here the first one loaded.
    std::vector<TerminalShortcut> list{shortcut("Old", 1), shortcut("New", 9), shortcut("Mid", 5)};
    ASSERT_TRUE(TerminalShortcutStore::save(list));
    const auto file = TerminalShortcutStore::fileURL();
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(TerminalShortcutStore::directory()), 0700u);
    EXPECT_EQ(modeOf(root_.string() + "/Fenmoor"), 0700u);
    // A folder left open to others is made private again.
    ::chmod(TerminalShortcutStore::directory().c_str(), 0755);
    ASSERT_TRUE(TerminalShortcutStore::save(list));
    EXPECT_EQ(modeOf(TerminalShortcutStore::directory()), 0700u);

    std::ifstream in(file);
    // The creation time looked for below is the helper's fixed 1'700'000'000 seconds, written out
    // in UTC.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Pretty-printed, sorted keys, ISO 8601 dates.
    EXPECT_NE(text.find("\n  {\n    \"allowsAutomationPlayback\": true,\n    \"createdAt\": \"2023-11-14T22:13:20Z\""),
              std::string::npos)
        << text;
    const auto loaded = TerminalShortcutStore::load();
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0].title, "New");
    EXPECT_EQ(loaded[1].title, "Mid");
    EXPECT_EQ(loaded[2].title, "Old");
    // The helper's times are whole seconds, so the text form without fractions loses nothing and
    // full equality can be expected.
    EXPECT_EQ(loaded[0], list[1]);
}

TEST_F(ShortcutStoreTest, SavingMoreThanTheUsualMaximumDropsNone)
{
    // The loop index is also the time offset, so S29 is the newest and must come first.
    std::vector<TerminalShortcut> list;
    for (int i = 0; i < 30; ++i)
        list.push_back(shortcut("S" + std::to_string(i), i));
    ASSERT_TRUE(TerminalShortcutStore::save(list));
    const auto loaded = TerminalShortcutStore::load();
    ASSERT_EQ(loaded.size(), 30u);
    EXPECT_EQ(loaded.front().title, "S29");
    EXPECT_EQ(loaded.back().title, "S0");
}

TEST_F(ShortcutStoreTest, ProtectedBytesGoToTheSecretsAndNeverToTheFile)
{
    auto s = shortcut("Login", 0,
                      {TerminalShortcutEvent(Uuid::random(), 0, "me\r", false, std::nullopt, {}), hidden("hunter2\r")});
    ASSERT_TRUE(TerminalShortcutStore::save({s}));
    const auto account = TerminalShortcut::defaultProtectedReference(s.id, s.events[1].id);
    // The index operator adds an empty entry when the account is missing, so a wrong account shows
    // up as a failed comparison.
    EXPECT_EQ(vault_[account], "hunter2\r");
    std::ifstream in(TerminalShortcutStore::fileURL());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Searched without the carriage return, because JSON escapes that character and the full
    // secret would never match even if it had leaked.
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    const auto loaded = TerminalShortcutStore::load();
    ASSERT_EQ(loaded.size(), 1u);
    // A loaded event carries only the reference; the bytes stay in the secret store.
    EXPECT_TRUE(loaded[0].events[1].bytes.empty());
    EXPECT_EQ(loaded[0].events[1].protectedBytesReference, account);
    EXPECT_TRUE(loaded[0].hasProtectedInput);
}

TEST_F(ShortcutStoreTest, LegacyFileIsMovedForwardAndKept)
{
    const auto legacy = TerminalShortcutStore::legacyFileURL();
    writeFile(legacy, TerminalShortcutStore::exportJSON({shortcut("A", 1), shortcut("B", 2)}));
    const auto loaded = TerminalShortcutStore::load();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].title, "B");
    EXPECT_TRUE(fs::exists(TerminalShortcutStore::fileURL()));
    EXPECT_TRUE(fs::exists(legacy));

    // An empty legacy list writes nothing.
    fs::remove(TerminalShortcutStore::fileURL());
    // The current file was removed just before, as otherwise it would be read and the legacy file
    // ignored.
    writeFile(legacy, "[]");
    EXPECT_TRUE(TerminalShortcutStore::load().empty());
    EXPECT_FALSE(fs::exists(TerminalShortcutStore::fileURL()));
}

TEST_F(ShortcutStoreTest, UnusableCurrentFileFallsBackToTheLegacyOneAndIsLogged)
{
    const auto file = TerminalShortcutStore::fileURL();
    const auto legacy = TerminalShortcutStore::legacyFileURL();
    writeFile(legacy, TerminalShortcutStore::exportJSON({shortcut("Legacy", 1)}));
    // The third text is a valid empty list and is refused for its mode alone; the same text with
    // mode 0600 is accepted at the end of this test.
    const struct {
        const char* name;
        std::string text;
        mode_t mode;
    } cases[] = {
        {"not JSON", "{nope", 0600},
        {"wrong shape", R"({"a":1})", 0600},
        {"open to others", "[]", 0644},
    };
    for (const auto& c : cases) {
        {
            // Cleared for each case, so that the count below covers this load only.
            std::lock_guard lock(logMutex_);
            log_.clear();
        }
        writeFile(file, c.text, c.mode);
        const auto loaded = TerminalShortcutStore::load();
        ASSERT_EQ(loaded.size(), 1u) << c.name;
        EXPECT_EQ(loaded[0].title, "Legacy") << c.name;
        const auto lines = log();
        ASSERT_EQ(lines.size(), 1u) << c.name << ": " << (lines.empty() ? "" : lines.back());
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(lines[0].rfind("Corvane shortcut load failed at " + file + ": ", 0), 0u) << lines[0];
        // The legacy list replaced the unusable file.
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_EQ(TerminalShortcutStore::load().size(), 1u);
    }
    // A readable empty list is the answer: the legacy file is not looked at.
    writeFile(file, "[]");
    // The legacy file still holds one shortcut, so a wrong fallback would show as a list that
    // isn't empty.
    EXPECT_TRUE(TerminalShortcutStore::load().empty());
}

TEST_F(ShortcutStoreTest, FailedSaveKeepsThePreviousFile)
{
    ASSERT_TRUE(TerminalShortcutStore::save({shortcut("Kept", 1)}));
    // The folder replaced by a link to itself: refused, nothing written.
    const auto folder = TerminalShortcutStore::directory();
    fs::rename(folder, folder + ".real");
    fs::create_directory_symlink(folder + ".real", folder);
    EXPECT_FALSE(TerminalShortcutStore::save({shortcut("Lost", 2)}));
    // This removes the link and not the folder it points to, which frees the name for the real
    // folder to move back.
    fs::remove(folder);
    fs::rename(folder + ".real", folder);
    const auto loaded = TerminalShortcutStore::load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].title, "Kept");
    EXPECT_FALSE(log().empty());
}

TEST_F(ShortcutStoreTest, DeletingRemovedShortcutsKeepsSharedSecrets)
{
    auto kept = shortcut("Kept", 1, {hidden("a", "shared/ref"), hidden("b")});
    auto dropped = shortcut("Dropped", 2, {hidden("c", "shared/ref"), hidden("d")});
    ASSERT_TRUE(TerminalShortcutStore::save({kept, dropped}));
    // Four protected events make three entries, because two of them share one reference.
    ASSERT_EQ(vault_.size(), 3u);
    const auto stored = TerminalShortcutStore::load();
    const auto droppedStored = stored[0].title == "Dropped" ? stored[0] : stored[1];
    const auto keptStored = stored[0].title == "Kept" ? stored[0] : stored[1];
    // The first list is being removed and the second stays. The shared reference survives because
    // the second list still uses it.
    TerminalShortcutStore::deleteProtectedInputs({droppedStored}, {keptStored});
    EXPECT_TRUE(vault_.contains("shared/ref"));
    EXPECT_TRUE(vault_.contains(TerminalShortcut::defaultProtectedReference(kept.id, kept.events[1].id)));
    EXPECT_FALSE(vault_.contains(TerminalShortcut::defaultProtectedReference(dropped.id, dropped.events[1].id)));
    // With no list of remaining shortcuts, everything this one refers to is deleted, including the
    // shared entry.
    TerminalShortcutStore::deleteProtectedInputs(keptStored);
    EXPECT_TRUE(vault_.empty());
}

TEST_F(ShortcutStoreTest, AttachedWorkspaceLoadsAndSavesEveryChange)
{
    ASSERT_TRUE(TerminalShortcutStore::save({shortcut("Stored", 1)}));
    auto workspace = attachedWorkspace();
    ASSERT_EQ(workspace->shortcuts().size(), 1u);
    // The test never calls save for this one; finding it through a fresh load shows that the
    // workspace change reached the file.
    workspace->saveShortcut(shortcut("Added", 2));
    const auto loaded = TerminalShortcutStore::load();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].title, "Added");
}

TEST_F(ShortcutStoreTest, ReplacingFromTextDeletesOnlyTheSecretsNoLongerUsed)
{
    auto workspace = attachedWorkspace();
    workspace->saveShortcut(shortcut("Kept", 1, {hidden("k", "shared/ref"), hidden("own")}));
    workspace->saveShortcut(shortcut("Dropped", 2, {hidden("d", "shared/ref"), hidden("gone")}));
    ASSERT_EQ(vault_.size(), 3u);
    // A copy, so it can be compared after the refused text, and the iterator taken from it below
    // stays valid while the workspace changes.
    const auto before = workspace->shortcuts();

    // Well-formed JSON with an id of the wrong type: decoding has to fail before the list or the
    // secrets are touched.
    EXPECT_ANY_THROW(TerminalShortcutStore::replaceShortcuts(*workspace, "[{\"id\": 1}]"));
    EXPECT_EQ(workspace->shortcuts(), before) << "a refused text changes nothing";
    EXPECT_EQ(vault_.size(), 3u);

    const auto kept = std::find_if(before.begin(), before.end(), [](auto& s) { return s.title == "Kept"; });
    TerminalShortcutStore::replaceShortcuts(*workspace, TerminalShortcutStore::exportJSON({*kept}));
    ASSERT_EQ(workspace->shortcuts().size(), 1u);
    EXPECT_TRUE(vault_.contains("shared/ref"));
    // The shared entry and the kept shortcut's own one remain; only the secret used by the dropped
    // shortcut alone is gone.
    EXPECT_EQ(vault_.size(), 2u);
    EXPECT_EQ(TerminalShortcutStore::load().size(), 1u) << "saved";

    EXPECT_TRUE(TerminalShortcutStore::removeShortcut(*workspace, kept->id));
    // The id is no longer in the list, so the second call reports that nothing was removed.
    EXPECT_FALSE(TerminalShortcutStore::removeShortcut(*workspace, kept->id));
    EXPECT_TRUE(vault_.empty());
    EXPECT_TRUE(TerminalShortcutStore::load().empty());
}

TEST_F(ShortcutStoreTest, DecodingAndProtectedInputsOfText)
{
    EXPECT_THROW((void)TerminalShortcutStore::decodeShortcuts("[{\"id\":1}]"), JsonDecodeError);
    EXPECT_ANY_THROW((void)TerminalShortcutStore::decodeShortcuts("not json"));
    auto s = shortcut("Login", 0, {hidden("pw")});
    const auto text = TerminalShortcutStore::exportJSON({s});
    // Nothing is saved in this test, so the account has to come from the text itself and not from
    // the secret store.
    const auto inputs = TerminalShortcutStore::protectedInputs(text);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].account, TerminalShortcut::defaultProtectedReference(s.id, s.events[0].id));
    EXPECT_EQ(TerminalShortcutStore::protectedReferences(TerminalShortcutStore::decodeShortcuts(text)),
              std::vector<std::string>{inputs[0].account});
}

} // namespace
} // namespace corvane
