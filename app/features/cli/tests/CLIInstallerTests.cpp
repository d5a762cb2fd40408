// The bridge script's composition and its installer, in a private home folder.

#include "app/features/cli/CorvaneCLIFragments.h"
#include "app/features/cli/CorvaneCLIInstaller.h"
#include "common/tests/TemporaryHome.h"
#include "runtime-core/protocol/AppVersion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". The part must not be empty, or
// the search would never advance.
std::size_t occurrences(const std::string& text, std::string_view part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Gives an empty string when the file cannot be opened, so a comparison with the script then
// fails.
std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(CLIScript, isComposedOnceWithTheVersionAtItsTwoPlacesAndTheDispatchLast)
{
    const std::string& script = CorvaneCLIInstaller::script();
    // Comparing addresses shows that the second call returns the same stored string and does not
    // compose it again.
    EXPECT_EQ(&script, &CorvaneCLIInstaller::script());
    EXPECT_EQ(script.rfind("#!/usr/bin/env ruby\n", 0), 0u);
    // One quoted version comes from the main fragment and one from the dispatcher.
    EXPECT_EQ(occurrences(script, std::string("\"") + std::string(AppVersion::value) + "\""), 2u);
    EXPECT_EQ(occurrences(script, CorvaneCLIFragments::versionPlaceholder), 0u);
    EXPECT_EQ(occurrences(script, CorvaneCLIFragments::fragmentsMarker), 0u);

    // Fragments in their order, and the usage text and dispatch at the end.
    const auto mcp = script.find("class McpServer");
    const auto agent = script.find("def agent_request");
    const auto runtime = script.find("def backend_endpoint_request");
    const auto wait = script.find("def wait_tool");
    const auto project = script.find("def project_tool");
    const auto preview = script.find("def preview_tool");
    const auto usage = script.find("def usage_text");
    // A name that is not found gives npos, the largest value, and so fails the check where it
    // stands on the left.
    EXPECT_LT(script.find("def call_tool"), mcp);
    EXPECT_LT(mcp, agent);
    EXPECT_LT(agent, runtime);
    EXPECT_LT(runtime, wait);
    EXPECT_LT(wait, project);
    EXPECT_LT(project, preview);
    EXPECT_LT(preview, usage);
    // The raw tail of the main fragment. The script can end with it unchanged only while the
    // version placeholder stands before the marker.
    const std::string part3(
        CorvaneCLIFragments::main.substr(CorvaneCLIFragments::main.find(CorvaneCLIFragments::fragmentsMarker)
                                         + CorvaneCLIFragments::fragmentsMarker.size()));
    EXPECT_TRUE(script.ends_with(part3));
    EXPECT_EQ(TerminalMCPDispatcher::source().find(CorvaneCLIFragments::versionPlaceholder), std::string::npos);
}

TEST(CLIInstaller, writesTheScriptExecutableReplacingWhatWasThere)
{
    // Has to exist before the first call that asks for the install path, which is fixed from HOME
    // at that moment.
    corvane::testing::TemporaryHome home;
    const std::string path = CorvaneCLIInstaller::executablePath();
    ASSERT_EQ(path, CorvaneCLIInstaller::installDirectory() + "/corvane");
    ASSERT_EQ(path.rfind(home.root().string(), 0), 0u) << "the statics read HOME on first use";
    ASSERT_FALSE(fs::exists(CorvaneCLIInstaller::installDirectory()));
    EXPECT_FALSE(CorvaneCLIInstaller::isInstalled());

    // A missing ~/.local/bin is made with its parents.
    CorvaneCLIInstaller::install();
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so these must be
    // clear too.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_TRUE(CorvaneCLIInstaller::isInstalled());
    EXPECT_EQ(fileText(path), CorvaneCLIInstaller::script());

    // Any other file there is replaced; one without execute permission reads as not installed.
    std::ofstream(path, std::ios::trunc) << "#!/bin/sh\necho old\n";
    ::chmod(path.c_str(), 0644);
    EXPECT_FALSE(CorvaneCLIInstaller::isInstalled());
    CorvaneCLIInstaller::install();
    EXPECT_EQ(fileText(path), CorvaneCLIInstaller::script());
    EXPECT_TRUE(CorvaneCLIInstaller::isInstalled());
    // Counts everything except the script itself, which would reveal a temporary file left behind
    // by either install.
    std::size_t leftovers = 0;
    for (const auto& entry : fs::directory_iterator(CorvaneCLIInstaller::installDirectory()))
        leftovers += entry.path().filename() != "corvane";
    EXPECT_EQ(leftovers, 0u);
}

TEST(CLIInstaller, aFileInPlaceOfTheFolderFailsAndWritesNothing)
{
    // The install folder was fixed by the first test's home; block it with a file there.
    const std::string folder = CorvaneCLIInstaller::installDirectory();
    // The parent has to be there for the blocking file to be created, whether or not the earlier
    // test ran or its home still exists.
    fs::create_directories(fs::path(folder).parent_path());
    // A folder from an earlier install would keep the file from being opened under that name.
    fs::remove_all(folder);
    std::ofstream(folder) << "not a folder";
    EXPECT_THROW(CorvaneCLIInstaller::install(), std::system_error);
    // With a plain file as its parent the script path cannot be resolved, so stat() fails.
    EXPECT_FALSE(CorvaneCLIInstaller::isInstalled());
    // Frees the name again for whatever uses the same fixed path later in this process.
    fs::remove(folder);
}
