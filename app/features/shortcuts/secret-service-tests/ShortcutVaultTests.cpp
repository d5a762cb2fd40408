// The protected-input vault and the store's secrets against a real Secret Service.
#include "app/features/shortcuts/TerminalShortcutProtectedVault.h"
#include "app/features/shortcuts/TerminalShortcutStore.h"
#include "app/platform/CorvaneKeychain.h"
#include "common/Base64.h"
#include "common/Log.h"
#include "common/tests/PrivateBus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
namespace Vault = TerminalShortcutProtectedVault;

const std::string legacyService(Vault::legacyKeychainService);

// A path that cannot be opened gives an empty string and no error, so a caller that expects text
// fails at its comparison or its parse.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file and makes missing parent folders first. The stream is a temporary that
// closes at the end of its statement, so the text is written out before the mode is set and before
// a test reads the file again.
void writeFile(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), 0600);
}

mode_t modeOf(const std::string& path)
{
    // Zeroed because the result of stat is not checked: a missing file then has mode 0, which
    // fails the comparisons with 0600 and 0700 instead of passing by leftover bits.
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

Json entriesOf(const std::string& path) { return Json::parse(contents(path)).at("entries"); }

// A private application-support folder, the vault key forgotten and deleted before each test,
// and the log as lines.
class ProtectedVault : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The vault keeps its key in the process once it has been used. Deleting the stored item
        // below is not enough, since a key from an earlier test could still seal and open entries.
        Vault::forgetKey();
        // This setting is global and outlasts a test, so it is put back to the real vault before
        // each one.
        TerminalShortcutStore::secrets() = TerminalShortcutStore::vaultSecrets();
        // The sink captures this fixture, so TearDown must put the previous one back before the
        // fixture is destroyed. The lock lets a line arrive from another thread while takeLog
        // empties the vector.
        previous_ = setSystemLogSink([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            log_.emplace_back(line);
        });
        // The last test runs itself again in a child process. Going on from here would give the
        // child a new, empty folder under its own process id, and it would not find the entry its
        // parent stored.
        if (std::getenv("CORVANE_VAULT_CHILD")) {
            // The parent's folder, as it left it.
            root_ = std::getenv("XDG_DATA_HOME");
            return;
        }
        // The process id and the test name together keep test binaries that run at the same time,
        // and tests within one binary, out of each other's folders.
        root_ = fs::temp_directory_path()
                / ("corvane-vault-" + std::to_string(::getpid()) + "-"
                   + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
        // The key lives in the Secret Service and not in the folder, so a new folder alone would
        // still find the key of the previous test.
        CorvaneKeychain::deleteItem(Vault::keychainService(), std::string(Vault::keyAccount));
    }
    void TearDown() override
    {
        // Restored in the child too, since the sink was set before SetUp returned early. The
        // folder is left to the parent, which still compares the vault file after the child has
        // exited.
        setSystemLogSink(previous_);
        if (!std::getenv("CORVANE_VAULT_CHILD"))
            fs::remove_all(root_);
    }
    // Hands over the lines and leaves the log empty, so a call returns what was logged since the
    // one before. Tests also call it just to drop lines they do not count.
    std::vector<std::string> takeLog()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(log_, {});
    }
    // Asks the Secret Service directly, past the key the vault holds in memory. An empty string
    // stands for no item.
    static std::string storedKey()
    {
        return CorvaneKeychain::read(Vault::keychainService(), std::string(Vault::keyAccount));
    }

    fs::path root_;
    SystemLogSink previous_;
    std::mutex mutex_;
    std::vector<std::string> log_;
};

TEST_F(ProtectedVault, FirstStoreMakesAPrivateFileAndAKeyInTheSecretService)
{
    EXPECT_FALSE(Vault::read("terminal-shortcut/A/B"));
    EXPECT_FALSE(fs::exists(root_ / "Fenmoor")) << "reading creates nothing";
    EXPECT_EQ(storedKey(), "") << "nor a key";

    ASSERT_TRUE(Vault::store("hunter2\r", "terminal-shortcut/A/B"));
    const auto file = Vault::fileURL();
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(TerminalShortcutStore::directory()), 0700u);
    const auto document = Json::parse(contents(file));
    EXPECT_EQ(document.at("version"), 2);
    ASSERT_EQ(document.at("entries").size(), 1u);
    // Searches the raw bytes of the file, so the clear text would be found in any field, not just
    // under its own entry.
    EXPECT_EQ(contents(file).find("hunter2"), std::string::npos);
    // The item holds the key as base64 text, so its length is checked after decoding: 32 bytes.
    const auto key = base64Decode(storedKey());
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32u);
    EXPECT_EQ(fs::directory_iterator(TerminalShortcutStore::directory())->path().filename(), "protected-vault.json")
        << "the key is in no file";

    EXPECT_EQ(Vault::read("terminal-shortcut/A/B"), "hunter2\r");
    // Kept as a copy because entriesOf parses the file anew on each call. Storing the same secret
    // again replaces this text, and the two sealed forms must differ although both open to the
    // same bytes.
    const std::string first = entriesOf(file).at("terminal-shortcut/A/B");
    ASSERT_TRUE(Vault::store("hunter2\r", "terminal-shortcut/A/B"));
    EXPECT_NE(entriesOf(file).at("terminal-shortcut/A/B"), first) << "a fresh nonce";
    EXPECT_EQ(Vault::read("terminal-shortcut/A/B"), "hunter2\r");
    // With the copy in memory gone, the next read has to fetch the key item, which proves that the
    // stored form is enough to open the entry.
    Vault::forgetKey();
    EXPECT_EQ(Vault::read("terminal-shortcut/A/B"), "hunter2\r") << "the key read back from the Secret Service";
    // Covers the whole test, so the first read of a reference that did not exist must have been
    // silent as well.
    EXPECT_TRUE(takeLog().empty());
}

TEST_F(ProtectedVault, EmptyStoresRemoveAndRemovingRewritesTheVault)
{
    const auto file = Vault::fileURL();
    // Removing from a vault that has no file yet still writes one, with no entries. Both sides are
    // parsed before they are compared, so spacing and key order do not matter.
    Vault::remove("terminal-shortcut/none");
    EXPECT_EQ(Json::parse(contents(file)), Json::parse(R"({"entries":{},"version":2})"));
    ASSERT_TRUE(Vault::store("a", "one"));
    ASSERT_TRUE(Vault::store("b", "two"));
    // An empty secret returns false but still takes effect: the entry stored under this reference
    // is removed.
    EXPECT_FALSE(Vault::store("", "one"));
    EXPECT_FALSE(Vault::read("one"));
    // An empty reference is refused outright. Of the two entries stored above, one was removed and
    // none was added, which leaves the count of 1 checked next.
    EXPECT_FALSE(Vault::store("x", ""));
    EXPECT_EQ(entriesOf(file).size(), 1u);
    Vault::remove("missing");
    EXPECT_EQ(Vault::read("two"), "b");
}

TEST_F(ProtectedVault, AnEntryOpensOnlyUnderItsOwnReference)
{
    ASSERT_TRUE(Vault::store("secret", "terminal-shortcut/A/B"));
    auto document = Json::parse(contents(Vault::fileURL()));
    // The sealed text is copied unchanged and the key is the right one, so the reference is the
    // one thing that differs. Opening must fail because of it; otherwise entries could be swapped
    // between shortcuts by editing the file.
    document["entries"]["terminal-shortcut/C/D"] = document["entries"]["terminal-shortcut/A/B"];
    writeFile(Vault::fileURL(), document.dump(2));
    // Taken after the edit, so it holds both entries and would show the loss of the copied one.
    const auto before = contents(Vault::fileURL());
    EXPECT_EQ(Vault::lookup("terminal-shortcut/C/D").status, Vault::Lookup::Status::failed);
    const auto lines = takeLog();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Corvane protected shortcut load failed: ", 0), 0u) << lines[0];
    // Passes for no value and for an empty string alike: what matters is that no bytes would be
    // played.
    EXPECT_FALSE(Vault::resolve("terminal-shortcut/C/D").value_or("").size());
    EXPECT_EQ(contents(Vault::fileURL()), before) << "playback removed nothing";
    EXPECT_EQ(Vault::read("terminal-shortcut/A/B"), "secret");
}

TEST_F(ProtectedVault, DamagedFilesAndEntriesLoseNothing)
{
    ASSERT_TRUE(Vault::store("kept", "good"));
    const auto file = Vault::fileURL();
    auto document = Json::parse(contents(file));
    // Both bad entries are put beside a good one in a file that still parses, so these two cases
    // damage an entry while the other three damage the vault as a whole.
    document["entries"]["not-base64"] = "%%%";
    document["entries"]["short"] = base64Encode("too short");
    writeFile(file, document.dump(2));
    const auto valid = contents(file);

    // The logLines field is the number of lines a single lookup may write. The first two cases
    // share the same file text and differ in the reference they look up.
    const struct {
        const char* name;
        std::string text;
        std::string reference;
        std::size_t logLines;
    } cases[] = {
        {"an entry that is not base64 reads as nothing, quietly", valid, "not-base64", 0},
        {"an entry shorter than nonce and tag", valid, "short", 1},
        {"a vault without entries", R"({"version":2})", "good", 1},
        {"a vault of another version", R"({"version":1,"entries":{}})", "good", 1},
        {"a vault that is not JSON", "{nope", "good", 1},
    };
    for (const auto& c : cases) {
        writeFile(file, c.text);
        // Drops whatever earlier calls logged, so that the count below belongs to the lookup
        // alone.
        takeLog();
        EXPECT_EQ(Vault::lookup(c.reference).status, Vault::Lookup::Status::failed) << c.name;
        EXPECT_EQ(takeLog().size(), c.logLines) << c.name;
        // Playback and stores leave the file as it was.
        (void)Vault::resolve(c.reference);
        takeLog();
        // Left out for the first two cases: their file is readable, so a store would succeed and
        // rightly change it. A vault that cannot be read must refuse both changes, because writing
        // would replace entries nobody could see.
        if (c.text != valid) {
            EXPECT_FALSE(Vault::store("new", "good")) << c.name;
            Vault::remove("good");
            // One line for the refused store and one for the refused removal, in the order of the
            // calls.
            const auto lines = takeLog();
            ASSERT_EQ(lines.size(), 2u) << c.name;
            EXPECT_EQ(lines[0].rfind("Corvane protected shortcut save failed: ", 0), 0u) << lines[0];
            EXPECT_EQ(lines[1].rfind("Corvane protected shortcut delete failed: ", 0), 0u) << lines[1];
        }
        EXPECT_EQ(contents(file), c.text) << c.name;
    }
    // With the readable file back, the good entry opens again, so none of the failed attempts
    // replaced the key it was sealed with.
    writeFile(file, valid);
    EXPECT_EQ(Vault::read("good"), "kept");
}

TEST_F(ProtectedVault, ALostKeyNeverCostsTheEntriesSealedWithIt)
{
    ASSERT_TRUE(Vault::store("old secret", "old"));
    // The key item is gone (a reset keyring): the entry no longer opens, and stays.
    Vault::forgetKey();
    // Both steps are needed to lose the key: the copy in memory would still open the entry, and
    // the stored item would simply be read back.
    CorvaneKeychain::deleteItem(Vault::keychainService(), std::string(Vault::keyAccount));
    EXPECT_FALSE(Vault::read("old"));
    EXPECT_FALSE(Vault::resolve("old").value_or("").size());
    EXPECT_EQ(storedKey(), "") << "reading makes no key";
    // A new secret gets a new key; the old entry is still in the file.
    ASSERT_TRUE(Vault::store("new secret", "new"));
    // Reading made no key, but storing does. The vault then holds entries sealed with two
    // different keys, and the one that cannot be opened is carried along when the file is
    // rewritten.
    EXPECT_FALSE(storedKey().empty());
    EXPECT_TRUE(entriesOf(Vault::fileURL()).contains("old"));
    EXPECT_EQ(Vault::read("new"), "new secret");

    // A damaged key item is never replaced.
    Vault::forgetKey();
    // The key in memory was forgotten first, otherwise the store below would use it and not notice
    // the damaged item. Replacing the item would cost every entry sealed with the key it once
    // held, so the store fails instead.
    CorvaneKeychain::save("not a key", Vault::keychainService(), std::string(Vault::keyAccount));
    EXPECT_FALSE(Vault::store("x", "another"));
    EXPECT_EQ(storedKey(), "not a key");
    EXPECT_FALSE(entriesOf(Vault::fileURL()).contains("another"));
}

TEST_F(ProtectedVault, SecretsOfOlderBuildsMoveIntoTheVaultOnPlayback)
{
    const std::string reference = "terminal-shortcut/L/1";
    // The older form is the secret as base64 text, with the reference as the account name.
    CorvaneKeychain::save(base64Encode("legacy pw\r"), legacyService, reference);
    EXPECT_EQ(Vault::resolve(reference), "legacy pw\r");
    EXPECT_EQ(Vault::read(reference), "legacy pw\r") << "now in the vault";
    EXPECT_FALSE(CorvaneKeychain::read(legacyService, reference).empty()) << "the keychain item stays";

    // An item that exists but cannot be decoded gives no value, while a reference found nowhere
    // gives an empty string, so a caller can tell damage from absence.
    CorvaneKeychain::save("not base64!", legacyService, "terminal-shortcut/L/2");
    EXPECT_EQ(Vault::resolve("terminal-shortcut/L/2"), std::nullopt);
    EXPECT_EQ(Vault::resolve("terminal-shortcut/L/3"), "") << "nowhere: plays as nothing";
    EXPECT_FALSE(entriesOf(Vault::fileURL()).contains("terminal-shortcut/L/3"));
    // The fixture deletes just the vault's key, so these items would otherwise stay in the keyring
    // for later tests.
    CorvaneKeychain::deleteItem(legacyService, reference);
    CorvaneKeychain::deleteItem(legacyService, "terminal-shortcut/L/2");
}

TEST_F(ProtectedVault, TheStoreSetsClearsAndFindsSecrets)
{
    namespace Store = TerminalShortcutStore;
    EXPECT_FALSE(Store::setProtectedSecret("pw", "", true));
    // The last argument asks for a closing return: "pass word" is stored as "pass word\r". With
    // false, as in the next call, the text is stored unchanged, blanks included.
    EXPECT_TRUE(Store::setProtectedSecret("pass word", "acct/1", true));
    EXPECT_EQ(Vault::read("acct/1"), "pass word\r");
    EXPECT_TRUE(Store::setProtectedSecret(" pw ", "acct/2", false));
    EXPECT_EQ(Vault::read("acct/2"), " pw ") << "as typed";
    EXPECT_TRUE(Store::hasProtectedSecret("acct/1"));
    EXPECT_FALSE(Store::hasProtectedSecret("acct/3"));
    CorvaneKeychain::save(base64Encode("old"), legacyService, "acct/3");
    EXPECT_TRUE(Store::hasProtectedSecret("acct/3")) << "only in the older service";
    // Clears the older service as well as the vault. If the older item stayed, the secret would
    // still count as present and could come back on playback.
    Store::clearProtectedSecret("acct/3");
    EXPECT_FALSE(Store::hasProtectedSecret("acct/3"));
    EXPECT_EQ(CorvaneKeychain::read(legacyService, "acct/3"), "");
    // An empty secret clears the entry even with the return asked for, so no lone "\r" is stored.
    // It reports success here, while the vault's own store returns false for empty input.
    EXPECT_TRUE(Store::setProtectedSecret("", "acct/1", true));
    EXPECT_FALSE(Store::hasProtectedSecret("acct/1"));

    // Saving a shortcut moves its transient bytes into the vault under the default reference.
    TerminalShortcut s;
    s.id = Uuid::random();
    s.title = "Login";
    // The event has no reference yet and its ordinary bytes are empty; the secret is carried in
    // the last argument alone.
    s.events = {TerminalShortcutEvent(Uuid::random(), 0, {}, true, std::nullopt, "hunter2\r")};
    ASSERT_TRUE(Store::save({s}));
    const auto reference = TerminalShortcut::defaultProtectedReference(s.id, s.events[0].id);
    EXPECT_EQ(Vault::read(reference), "hunter2\r");
    EXPECT_EQ(contents(Store::fileURL()).find("hunter2"), std::string::npos);
    // Works on the shortcut as loaded from disk, so the saved form must carry enough to find the
    // vault entry again.
    Store::deleteProtectedInputs(Store::load().front());
    EXPECT_FALSE(Vault::read(reference));
}

// Run in a child process whose session bus has no Secret Service: the key cannot be read, so
// nothing may be written and nothing removed.
TEST_F(ProtectedVault, WithoutASecretServiceNothingIsWrittenOrRemoved)
{
    // This branch is the second run of the same test, in the child. It must return before the code
    // below, which would start yet another child.
    if (std::getenv("CORVANE_VAULT_CHILD")) {
        EXPECT_FALSE(Vault::store("fresh", "other"));
        const auto lines = takeLog();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("could not be read from the Secret Service"), std::string::npos) << lines[0];
        EXPECT_EQ(Vault::lookup("kept").status, Vault::Lookup::Status::failed);
        EXPECT_EQ(Vault::resolve("kept").value_or(""), "");
        return;
    }
    // The entry, the file and the key are made while the Secret Service can still be reached, so
    // that the child has something it could lose.
    ASSERT_TRUE(Vault::store("still here", "kept"));
    const auto before = contents(Vault::fileURL());
    const auto key = storedKey();
    testing::PrivateBus empty;
    // Replaces the child's whole environment. Everything the child needs is built before the fork,
    // because a forked copy of a process with several threads should do little more than call
    // exec.
    std::vector<std::string> environment{"CORVANE_VAULT_CHILD=1", "DBUS_SESSION_BUS_ADDRESS=" + empty.address(),
                                         "XDG_DATA_HOME=" + root_.string(), "HOME=" + root_.string()};
    // These pointers refer to the strings above, so that vector must not change until the child
    // has started. The closing null ends the list for execve.
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // The link names the running test binary, so the child is the same build, narrowed by the
    // filter to this one test.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=ProtectedVault.WithoutASecretServiceNothingIsWrittenOrRemoved";
    char* argv[] = {self.data(), filter.data(), nullptr};
    const pid_t child = ::fork();
    if (child == 0) {
        ::execve(self.c_str(), argv, envp.data());
        // Reached when execve fails, since it does not return otherwise. Leaving this way skips
        // the exit handlers copied from the parent, and the code 2 fails the check for 0 below.
        std::_Exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this is settled first. A code of 0 means that
    // the expectations in the child's branch held.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(contents(Vault::fileURL()), before);
    EXPECT_EQ(storedKey(), key);
    EXPECT_EQ(Vault::read("kept"), "still here");
}

} // namespace
} // namespace corvane
