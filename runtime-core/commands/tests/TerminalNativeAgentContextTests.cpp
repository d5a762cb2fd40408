/*
 * Runs a context against real folders under /tmp. Each test calls prepare, which publishes a JSON
 * descriptor beneath the root it is given, reads that file back through Descriptor::fromJson, and
 * hands the decoded token to authorizes. The context holds one publication at a time, so the order
 * of calls matters: prepare fills it, a second prepare returns the same file, and invalidate or
 * destruction withdraws both token and file. Refusals are checked by the error code and by
 * counting what was left in the folder.
 */
#include "runtime-core/commands/TerminalNativeAgentContext.h"

#include "common/PrivateFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Gives each test its own folder and removes the whole tree at scope end. Declare it before a
// context that publishes into it: locals are destroyed in reverse order, so the context can still
// delete its file.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        // mkdtemp overwrites the six X characters in place, so this must be a writable array and
        // not a pointer to a literal.
        char name[] = "/tmp/corvane-agent-context-XXXXXX";
        if (!mkdtemp(name))
            throw std::runtime_error("mkdtemp failed");
        path = name;
    }
    ~TemporaryFolder() { fs::remove_all(path); }
    std::string path;
};

// A failed read is recorded but does not stop the test; the caller then gets whatever out holds.
std::string readAll(const std::string& path)
{
    std::string out;
    EXPECT_TRUE(readFileBounded(path, 16384, out)) << path;
    return out;
}

// lstat looks at the path itself and does not follow a link. The mask keeps the setuid, setgid and
// sticky bits as well, so comparing with 0600 also rules those out.
unsigned modeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Counts direct entries of any type. A missing folder counts as 0, because opening a
// directory_iterator on it would throw.
std::size_t filesIn(const std::string& folder)
{
    std::error_code ignored;
    if (!fs::exists(folder, ignored))
        return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

// Returns the errno value carried by the system_error, or 0 when prepare succeeds. Another
// exception type passes through and fails the test.
int errorOf(TerminalNativeAgentContext& context, const std::string& root)
{
    try {
        (void)context.prepare(Uuid::random(), root);
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    return 0;
}

} // namespace

TEST(TerminalNativeAgentContext, publishesAPrivateDescriptorOnce)
{
    TemporaryFolder tmp;
    // Three levels are missing here, so prepare has to create the root as well as its own folder.
    const std::string root = tmp.path + "/not/yet/there";
    // Parsed from lower case so that the upper-case text expected in the file below shows how the
    // id is written.
    const auto tab = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    TerminalNativeAgentContext context;
    const std::string file = context.prepare(tab, root);

    EXPECT_EQ(fs::path(file).parent_path(), fs::path(root + "/native-agent-contexts"));
    EXPECT_TRUE(Uuid::parse(fs::path(file).stem().string()));
    EXPECT_EQ(fs::path(file).extension(), ".json");
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(modeOf(root + "/native-agent-contexts"), 0700u);

    const std::string bytes = readAll(file);
    EXPECT_EQ(bytes.find_first_of(" \n"), std::string::npos) << "compact, no trailing newline";
    const auto descriptor = TerminalNativeAgentContext::Descriptor::fromJson(Json::parse(bytes));
    EXPECT_EQ(descriptor.protocolVersion, 1);
    EXPECT_EQ(descriptor.tabID, tab);
    EXPECT_EQ(Json::parse(bytes)["tabID"], "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(descriptor.root, root);
    // Two UUID texts of 36 characters joined without a separator. This is an ASSERT because
    // substr(36) throws on a shorter string.
    ASSERT_EQ(descriptor.token.size(), 72u);
    EXPECT_TRUE(Uuid::parse(descriptor.token.substr(0, 36)));
    EXPECT_TRUE(Uuid::parse(descriptor.token.substr(36)));
    EXPECT_EQ(descriptor.token, [&] {
        std::string t = descriptor.token;
        for (auto& c : t)
            c = static_cast<char>(toupper(c));
        return t;
    }());

    // A second prepare changes nothing, whatever it is given.
    EXPECT_EQ(context.prepare(Uuid::random(), tmp.path), file);
    EXPECT_EQ(readAll(file), bytes);
    EXPECT_TRUE(context.authorizes(descriptor.token));

    // Each round erases one key from a fresh copy, so the exception can only come from that key.
    for (const auto* key : {"protocolVersion", "tabID", "root", "token"}) {
        Json missing = Json::parse(bytes);
        missing.erase(key);
        EXPECT_THROW((void)TerminalNativeAgentContext::Descriptor::fromJson(missing), JsonDecodeError) << key;
    }
}

TEST(TerminalNativeAgentContext, authorizesOnlyItsOwnExactToken)
{
    TemporaryFolder tmp;
    TerminalNativeAgentContext first, second;
    // Nothing is published yet, so there is no token to match.
    EXPECT_FALSE(first.authorizes(std::string_view("anything")));
    const auto firstToken = TerminalNativeAgentContext::Descriptor::fromJson(
                                Json::parse(readAll(first.prepare(Uuid::random(), tmp.path))))
                                .token;
    const auto secondToken = TerminalNativeAgentContext::Descriptor::fromJson(
                                 Json::parse(readAll(second.prepare(Uuid::random(), tmp.path))))
                                 .token;
    // Two contexts can share a root: each adds its own file and leaves the other's in place.
    EXPECT_EQ(filesIn(tmp.path + "/native-agent-contexts"), 2u);
    EXPECT_NE(firstToken, secondToken);

    EXPECT_TRUE(first.authorizes(firstToken));
    EXPECT_FALSE(first.authorizes(secondToken));
    EXPECT_TRUE(second.authorizes(secondToken));
    std::string lower = firstToken;
    for (auto& c : lower)
        c = static_cast<char>(tolower(c));
    // No token, an empty one, the right letters in the wrong case, and the token without its first
    // character.
    for (const std::optional<std::string_view> bad :
         {std::optional<std::string_view>{}, std::optional<std::string_view>{""},
          std::optional<std::string_view>{lower},
          std::optional<std::string_view>{std::string_view(firstToken).substr(1)}})
        EXPECT_FALSE(first.authorizes(bad));
    // Catches a comparison that stops at the length of the real token.
    const std::string longer = firstToken + "0";
    EXPECT_FALSE(first.authorizes(longer));

    // Withdrawn: the token fails and the file is gone; a new publication has a new token and file.
    const std::string oldFile = *first.file();
    first.invalidate();
    EXPECT_FALSE(first.authorizes(firstToken));
    EXPECT_FALSE(fs::exists(oldFile));
    EXPECT_FALSE(first.file());
    const std::string newFile = first.prepare(Uuid::random(), tmp.path);
    EXPECT_NE(newFile, oldFile);
    EXPECT_FALSE(first.authorizes(firstToken));
}

TEST(TerminalNativeAgentContext, refusesAFolderThatIsNotPrivate)
{
    TemporaryFolder tmp;
    const std::string folder = tmp.path + "/native-agent-contexts";

    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // A separate chmod, because the umask can take bits away from the mode given to mkdir.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    TerminalNativeAgentContext context;
    EXPECT_EQ(errorOf(context, tmp.path), EACCES);
    EXPECT_EQ(filesIn(folder), 0u);
    EXPECT_FALSE(context.file());
    // Made private again so that the ownership case below is refused for its owner and not for its
    // mode.
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);

    // A link to a private folder in its place.
    TemporaryFolder linked;
    // The target would pass every check itself, so the refusal must come from the link. Its zero
    // file count shows that nothing was written through it.
    const std::string target = linked.path + "/private";
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    const std::string linkRoot = linked.path + "/root";
    ASSERT_EQ(mkdir(linkRoot.c_str(), 0700), 0);
    ASSERT_EQ(symlink(target.c_str(), (linkRoot + "/native-agent-contexts").c_str()), 0);
    EXPECT_EQ(errorOf(context, linkRoot), EACCES);
    EXPECT_EQ(filesIn(target), 0u);

    // Owned by another user (needs the right to give it away).
    if (getuid() == 0) {
        ASSERT_EQ(chown(folder.c_str(), 12345, 12345), 0);
        EXPECT_EQ(errorOf(context, tmp.path), EACCES);
        EXPECT_EQ(filesIn(folder), 0u);
    }

    // A root that is a plain file cannot hold the folder: the creation error comes through.
    const std::string plain = tmp.path + "/plain";
    ASSERT_TRUE(createPrivateFileExclusively(plain, "x") == PrivateFileError::none);
    // The plain file would have to serve as a directory in the path, which gives ENOTDIR; an empty
    // root gives ENOENT.
    EXPECT_EQ(errorOf(context, plain), ENOTDIR);
    EXPECT_EQ(errorOf(context, ""), ENOENT);
    // No prepare has succeeded on this context, and an empty token must not match that empty
    // state.
    EXPECT_FALSE(context.authorizes(std::string_view("")));
}

TEST(TerminalNativeAgentContext, invalidateAndDestructionRemoveTheFile)
{
    TemporaryFolder tmp;
    // Lives outside the block so that the path can still be checked after the owning context is
    // gone.
    std::string file;
    {
        TerminalNativeAgentContext context;
        file = context.prepare(Uuid::random(), tmp.path);
        ASSERT_TRUE(fs::exists(file));
        // A move hands the publication over; the moved-from context removes nothing.
        TerminalNativeAgentContext moved(std::move(context));
        context.invalidate();
        EXPECT_TRUE(fs::exists(file));
        EXPECT_EQ(moved.file(), file);
    }
    EXPECT_FALSE(fs::exists(file));

    // Someone else removed it first: invalidate completes quietly.
    TerminalNativeAgentContext context;
    file = context.prepare(Uuid::random(), tmp.path);
    ASSERT_EQ(unlink(file.c_str()), 0);
    context.invalidate();
    EXPECT_FALSE(context.file());
    // Invalidating with nothing published is allowed.
    context.invalidate();
}
