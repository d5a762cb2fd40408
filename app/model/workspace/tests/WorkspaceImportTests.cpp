/*
 * Checks which import candidates become projects, which project is selected afterwards, and that a
 * refused import leaves the layout as it was. Folders are real directories in the temporary home,
 * because the import compares and checks them on disk.
 */
#include "app/model/workspace/tests/WorkspaceFixture.h"

using namespace corvane;
using namespace corvane::testing;
namespace fs = std::filesystem;

namespace {

using WorkspaceImport = WorkspaceTest;

TerminalProjectImportCandidate candidate(const std::string& directory, std::string name)
{
    return {directory, std::move(name), {TerminalProjectImportSource::codex}};
}

} // namespace

TEST_F(WorkspaceImport, eachNewFolderBecomesOneProjectWithoutTabs)
{
    auto w = makeWorkspace();
    auto tab = w->openNewTab();
    const auto api = dir("api");
    const auto web = dir("web");
    const auto gone = dir("gone");
    // dir has just created the folder, so it is removed to leave a path that leads nowhere.
    fs::remove(gone);
    // A project already has the api folder, written with a tilde.
    (void)w->createProject("existing", "~/api");
    const auto tabsBefore = w->tabs().size();
    const auto selected = w->projectLayout().selectedProjectID;

    // Of the four candidates only the first counts: the second is the same folder with a trailing
    // slash, api already belongs to a project, and gone does not exist.
    const auto added = w->importProjects(
        {candidate(web, "web"), candidate(web + "/", "web again"), candidate(api, "api"), candidate(gone, "gone")});
    EXPECT_EQ(added, 1);
    const auto& projects = w->projectLayout().projects;
    ASSERT_EQ(projects.size(), 3u);
    EXPECT_EQ(projects[2].name, "web");
    // Compared in canonical form, since the temporary home may be reached through a symbolic link.
    EXPECT_EQ(projects[2].directory, fs::canonical(web).string());
    EXPECT_TRUE(projects[2].tabs.empty());
    EXPECT_EQ(w->projectLayout().selectedProjectID, selected) << "the selected project stays selected";
    EXPECT_EQ(w->tabs().size(), tabsBefore) << "no terminal is opened";
    EXPECT_EQ(w->importProjects({candidate(web, "web")}), 0);
    (void)tab;
}

TEST_F(WorkspaceImport, withoutASelectionTheLastImportedProjectIsSelected)
{
    auto w = makeWorkspace();
    EXPECT_EQ(w->importProjects({candidate(dir("one"), "one"), candidate(dir("two"), "two")}), 2);
    ASSERT_EQ(w->projectLayout().projects.size(), 2u);
    EXPECT_EQ(w->projectLayout().selectedProjectID, w->projectLayout().projects[1].id);
}

TEST_F(WorkspaceImport, oneNameTooLongRefusesTheWholeImport)
{
    auto w = makeWorkspace();
    const auto before = w->projectLayout();
    const auto revision = w->projectLayoutRevision;
    // The valid candidate comes first, so the names must be checked before any project is added.
    // Otherwise "fine" would remain after the error.
    try {
        (void)w->importProjects({candidate(dir("fine"), "fine"), candidate(dir("long"), std::string(121, 'n'))});
        ADD_FAILURE() << "no error";
    } catch (const Failure<TerminalProjectLayoutError>& e) {
        EXPECT_EQ(e.error, TerminalProjectLayoutError::invalidName);
    }
    EXPECT_EQ(w->projectLayout(), before);
    EXPECT_EQ(w->projectLayoutRevision, revision);
}
