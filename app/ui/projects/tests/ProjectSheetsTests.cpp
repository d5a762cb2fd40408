// The project editor and the import sheet over real workspaces (whose host controllers only
// record) and a real scan of the test's home folder, on the offscreen platform.

#include "app/model/L10n.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/ui/projects/TerminalProjectEditor.h"
#include "app/ui/projects/TerminalProjectImportView.h"
#include "app/ui/tests/WindowWorkspaceTest.h"
#include "runtime-core/text/UnicodeText.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <fstream>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;
namespace fs = std::filesystem;

namespace {

using ProjectEditor = WindowWorkspaceTest;

// The histories are on disk before a test body runs, because a sheet is already scanning when its
// constructor returns. The tests expect exactly these two folders, so a history entry added here
// changes the lists, counts and positions they check.
class ImportSheet : public WindowWorkspaceTest {
protected:
    // Two folders the agents' histories name: "api" by claude and codex, "Web Site" by codex.
    ImportSheet()
    {
        // The tests compare candidates as plain strings, so the path is resolved first. A test
        // root reached through a symbolic link would otherwise have two spellings. canonical
        // throws for a missing path, so the folder has to exist by now.
        api = fs::canonical(dir("work/api")).string();
        web = fs::canonical(dir("work/web")).string();
        // The stream is a temporary, closed at the end of the statement, so the whole file is
        // written before a scan can read it. The folder is the key of the entry, and its value is
        // left empty.
        std::ofstream(home.root() / ".claude.json") << Json{{"projects", {{api, Json::object()}}}}.dump();
        // An output stream creates files but not folders. Without this step the write below would
        // fail silently and the codex entries would be missing.
        fs::create_directories(home.root() / ".codex");
        // The two folders take different routes: api is a bare saved root without a name, while
        // web belongs to a local project whose name differs from its folder's. The name "Web Site"
        // is what the sorting and search checks rely on.
        std::ofstream(home.root() / ".codex/.codex-global-state.json")
            << Json{{"electron-saved-workspace-roots", Json::array({api})},
                    {"local-projects", {{"w", {{"rootPaths", Json::array({web})}, {"name", "Web Site"}}}}}}
                   .dump();
    }
    // Returns the sheet only when its scan has ended and the events that follow have been handled,
    // so callers can read the list at once. On the way it checks that a scanning sheet can neither
    // confirm nor take more folders.
    std::unique_ptr<TerminalProjectImportView> open(const std::shared_ptr<TerminalWorkspace>& w)
    {
        auto sheet = std::make_unique<TerminalProjectImportView>(w);
        // The result arrives through the event loop, which has not turned since the constructor.
        // These three checks therefore hold however fast the scan is.
        EXPECT_TRUE(sheet->isScanning());
        EXPECT_FALSE(sheet->confirmButton()->isEnabled());
        EXPECT_FALSE(sheet->chooseFolderButton()->isEnabled());
        // This is an EXPECT because the ASSERT macros return without a value, which a function
        // with a result does not allow.
        EXPECT_TRUE(waitFor([&] { return !sheet->isScanning(); })) << "the scan never ended";
        settle();
        return sheet;
    }
    // Keeps the order of the candidates, so comparing its result checks the sorting as well as the
    // contents.
    static std::vector<std::string> directories(const std::vector<TerminalProjectImportCandidate>& candidates)
    {
        std::vector<std::string> out;
        for (const auto& c : candidates)
            out.push_back(c.directory);
        return out;
    }

    std::string api;
    std::string web;
};

} // namespace

// Each case gets an editor of its own, but all share one workspace, so the projects of accepted
// cases pile up. What a case adds is measured against counts taken just before it.
TEST_F(ProjectEditor, createStoresTheTrimmedNameAndTheFolderAsTyped)
{
    auto w = workspace();
    (void)w->openNewTab();
    (void)dir("src");
    // An error means the save must be refused with that message. Without one the save must
    // succeed, and stored is the folder the project then has, where nullopt means none.
    struct Case {
        std::string name;
        std::string folder;
        std::optional<std::string> error; // key
        std::optional<std::string> stored;
    };
    const std::string root = home.root().string();
    // The name limit is 120 characters after trimming: the padded name is 123 characters long as
    // typed and passes, while 121 without padding fails. The last case breaks both rules and
    // expects the folder's message, so the folder is judged before the name.
    const std::vector<Case> cases{
        {"  api  ", "", std::nullopt, std::nullopt},
        {"tilde", "~/src", std::nullopt, "~/src"},
        {"address", "file://" + root + "/src", std::nullopt, "file://" + root + "/src"},
        {"spaces", "   ", std::nullopt, std::nullopt},
        {"query", "file://" + root + "/src?x=1", "project.invalid_directory", std::nullopt},
        {"fragment", "file://" + root + "/src#top", "project.invalid_directory", std::nullopt},
        {"user", "file://kim:pw@localhost" + root + "/src", "project.invalid_directory", std::nullopt},
        {"a file", root + "/notes.txt", "project.invalid_directory", std::nullopt},
        {std::string(121, 'n'), "", "project.invalid_layout", std::nullopt},
        {"  " + std::string(120, 'n') + " ", "", std::nullopt, std::nullopt},
        {std::string(121, 'n'), "/no/such/folder", "project.invalid_directory", std::nullopt},
    };
    // The file must exist before the loop, or the "a file" case would only show that a missing
    // path is refused, not that an existing path must be a folder.
    std::ofstream(home.root() / "notes.txt") << "notes";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " | " + c.folder);
        const auto projects = w->projectLayout().projects.size();
        const auto tabs = w->tabs().size();
        TerminalProjectEditor editor(w, std::nullopt);
        editor.nameField()->setText(QString::fromStdString(c.name));
        editor.directoryField()->setText(QString::fromStdString(c.folder));
        // Save is enabled even for the cases that will be refused, since folder and length are
        // judged only on the click. A click on a disabled button does nothing, so the checks below
        // would mean little without this.
        ASSERT_TRUE(editor.saveButton()->isEnabled());
        editor.saveButton()->click();
        if (c.error) {
            EXPECT_EQ(editor.errorMessage(), L10n::string(*c.error));
            EXPECT_EQ(editor.result(), 0) << "the sheet stays open";
            EXPECT_EQ(w->projectLayout().projects.size(), projects);
            continue;
        }
        EXPECT_EQ(editor.result(), QDialog::Accepted);
        ASSERT_EQ(w->projectLayout().projects.size(), projects + 1);
        const auto& made = w->projectLayout().projects.back();
        EXPECT_EQ(made.name, std::string(text::trimmed(c.name)));
        // The folder is checked but not rewritten: "~/src" stays "~/src" and is not expanded to
        // the home folder. Blanks alone count as no folder.
        EXPECT_EQ(made.directory, c.stored);
        EXPECT_EQ(w->tabs().size(), tabs + 1) << "one new tab";
        EXPECT_EQ(made.tabs.size(), 1u);
    }
}

TEST_F(ProjectEditor, aBlankNameDisablesSaveAndAFailedSaveKeepsItsMessageUntilOneSucceeds)
{
    auto w = workspace();
    (void)w->openNewTab();
    const Uuid project = w->projectLayout().projects[0].id;
    TerminalProjectEditor rename(w, project);
    // The field does not exist at all in this mode, so callers must test the pointer before using
    // it.
    EXPECT_FALSE(rename.directoryField()) << "renaming shows no folder";
    EXPECT_EQ(rename.nameField()->text().toStdString(), w->projectLayout().projects[0].name);
    rename.nameField()->setText(QStringLiteral(" \n "));
    EXPECT_FALSE(rename.saveButton()->isEnabled());
    // One character over the limit is enough to enable Save again, because only blankness disables
    // it. The length is refused on the click.
    rename.nameField()->setText(QString::fromStdString(std::string(121, 'x')));
    rename.saveButton()->click();
    EXPECT_EQ(rename.errorMessage(), L10n::string("project.invalid_layout"));
    rename.nameField()->setText(QStringLiteral("fixed"));
    EXPECT_EQ(rename.errorMessage(), L10n::string("project.invalid_layout")) << "typing keeps the message";
    rename.saveButton()->click();
    EXPECT_EQ(rename.result(), QDialog::Accepted);
    EXPECT_EQ(w->projectLayout().projects[0].name, "fixed");

    // A project deleted while the sheet opened: nothing to start from, and nothing to rename.
    TerminalProjectEditor gone(w, Uuid::random());
    // The random id matches no project, so there is no name to fill in, and the blank field
    // disables Save. Typing enables it again, and the click then reports the same message as a
    // name that is too long.
    EXPECT_TRUE(gone.nameField()->text().isEmpty());
    EXPECT_FALSE(gone.saveButton()->isEnabled());
    gone.nameField()->setText(QStringLiteral("late"));
    gone.saveButton()->click();
    EXPECT_EQ(gone.errorMessage(), L10n::string("project.invalid_layout"));
}

TEST_F(ImportSheet, theScanFillsTheListAndTheFiltersNarrowIt)
{
    auto w = workspace();
    auto sheet = open(w);
    // A plain byte comparison would put "Web Site" first, since W sorts before a. The expected
    // order holds only when case is ignored.
    EXPECT_EQ(directories(sheet->candidates()), (std::vector<std::string>{api, web})) << "sorted by name";
    EXPECT_TRUE(sheet->selected().empty()) << "the scan selects nothing";
    ASSERT_TRUE(sheet->candidateToggle(api));
    EXPECT_EQ(sheet->candidateToggle(api)->parentWidget()->toolTip().toStdString(), api);

    // Filters: by tool (a folder of two tools stays while either is picked), by text without
    // regard to case, with the text's spaces kept.
    sheet->sourcePicker()->setCurrentIndex(1 + static_cast<int>(TerminalProjectImportSource::claude));
    EXPECT_EQ(directories(sheet->visibleCandidates()), std::vector<std::string>{api});
    // Entry 0 of the picker means no filter by tool, so a source sits one place after its enum
    // value.
    sheet->sourcePicker()->setCurrentIndex(1 + static_cast<int>(TerminalProjectImportSource::codex));
    EXPECT_EQ(sheet->visibleCandidates().size(), 2u);
    sheet->sourcePicker()->setCurrentIndex(0);
    sheet->searchField()->setText(QStringLiteral("WEB SITE"));
    // This text matches the name, as the path ends in "web". The next one, "/API", can only match
    // the path, because the name has no slash.
    EXPECT_EQ(directories(sheet->visibleCandidates()), std::vector<std::string>{web});
    sheet->searchField()->setText(QStringLiteral("/API"));
    EXPECT_EQ(directories(sheet->visibleCandidates()), std::vector<std::string>{api});
    // "Web Site" ends right after "site", so the trailing space leaves nothing to match. With only
    // the leading space, the text is found again.
    sheet->searchField()->setText(QStringLiteral(" site "));
    EXPECT_TRUE(sheet->visibleCandidates().empty());
    sheet->searchField()->setText(QStringLiteral(" site"));
    EXPECT_EQ(sheet->visibleCandidates().size(), 1u);

    // Select visible keeps selections the filter hides; Confirm counts them all.
    sheet->setSelected(api, true);
    // The filter is still " site", so only web is visible. It joins api, which was selected by
    // hand and is now out of sight.
    sheet->selectVisible();
    settle();
    EXPECT_EQ(sheet->selected(), (std::set<std::string>{api, web}));
    EXPECT_EQ(sheet->confirmButton()->text().toStdString(), L10n::format("project.import.confirm", {std::int64_t{2}}));
    // Clearing reaches past the filter: api is still hidden by it and loses its selection too.
    sheet->clearSelection();
    settle();
    EXPECT_TRUE(sheet->selected().empty());
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
}

TEST_F(ImportSheet, confirmAddsTheSelectedFoldersAsProjectsWithoutOpeningTerminals)
{
    auto w = workspace();
    (void)w->openNewTab();
    (void)w->createProject("api already", api);
    // Counted after the setup has opened its own tabs, so the comparison at the end measures the
    // import alone.
    const auto tabs = w->tabs().size();
    auto sheet = open(w);
    // The match is made by folder, as the project is named "api already" and the candidate is not.
    EXPECT_TRUE(sheet->isAlreadyAdded(sheet->candidates()[0]));
    EXPECT_FALSE(sheet->candidateToggle(api)->isEnabled());
    sheet->searchField()->setText(QStringLiteral("api"));
    settle();
    EXPECT_FALSE(sheet->selectVisibleButton()->isEnabled()) << "the only visible folder is a project";
    // Selecting in code gets past the disabled toggle, so selectedCandidates has to leave out
    // added folders itself.
    sheet->setSelected(api, true);
    settle();
    EXPECT_TRUE(sheet->selectedCandidates().empty()) << "an added folder is never imported";

    // "Web Site" does not match "api", so the filter has to go, and the list has to be rebuilt,
    // before its toggle can be clicked.
    sheet->searchField()->clear();
    settle();
    ASSERT_TRUE(sheet->candidateToggle(web));
    sheet->candidateToggle(web)->click();
    settle();
    sheet->confirmButton()->click();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    // The first new tab brought a project, "api already" is the second, and the imported folder
    // comes last, at index 2. It takes its name from the history, not from its folder.
    ASSERT_EQ(w->projectLayout().projects.size(), 3u);
    EXPECT_EQ(w->projectLayout().projects[2].name, "Web Site");
    EXPECT_EQ(w->projectLayout().projects[2].directory, web);
    EXPECT_TRUE(w->projectLayout().projects[2].tabs.empty());
    EXPECT_EQ(w->tabs().size(), tabs);
}

TEST_F(ImportSheet, chosenFoldersJoinTheListAndRefusalsKeepTheSheetOpen)
{
    auto w = workspace();
    auto sheet = open(w);
    const auto extra = fs::canonical(dir("work/extra")).string();
    const auto longName = dir(("work/" + std::string(121, 'l')).c_str());
    // Both filters are set only so that their clearing can be seen.
    sheet->sourcePicker()->setCurrentIndex(1);
    sheet->searchField()->setText(QStringLiteral("nothing matches"));
    // One of each kind: a folder already listed but spelled with a trailing slash, a new folder,
    // and one that does not exist and is dropped.
    std::vector<std::string> chosen{api + "/", extra, "/no/such/folder"};
    // The chooser takes the place of a folder dialog. It captures the list by reference, so
    // assigning to chosen later changes what the next call returns.
    sheet->setFolderChooser([&](QWidget*) { return std::optional(chosen); });
    sheet->chooseFolders();
    settle();
    EXPECT_EQ(sheet->sourcePicker()->currentIndex(), 0) << "choosing clears the filters";
    EXPECT_TRUE(sheet->searchField()->text().isEmpty());
    // A chosen folder goes to the end and is not sorted in: by name, "extra" would come before
    // "Web Site".
    EXPECT_EQ(directories(sheet->candidates()), (std::vector<std::string>{api, web, extra}))
        << "api is not listed twice";
    EXPECT_EQ(sheet->candidates().back().name, "extra");
    EXPECT_TRUE(sheet->candidates().back().sources.empty());
    // Choosing a folder also selects it, even when the scan had already listed it.
    EXPECT_EQ(sheet->selected(), (std::set<std::string>{api, extra}));

    // A folder whose name is too long for a project makes the whole import fail.
    chosen = {longName};
    // The name comes from the last part of the path, here 121 characters, so a folder can break
    // the same limit as a typed name.
    sheet->chooseFolders();
    settle();
    sheet->confirmButton()->click();
    EXPECT_EQ(sheet->errorMessage(), L10n::string("project.invalid_layout"));
    EXPECT_TRUE(w->projectLayout().projects.empty());

    // Folders gone since the scan add nothing.
    sheet->clearSelection();
    sheet->setSelected(extra, true);
    // The folder goes after it was selected and before Confirm, so the sheet still offers it.
    // remove deletes a folder only when it is empty, as this one is.
    fs::remove(extra);
    settle();
    sheet->confirmButton()->click();
    EXPECT_EQ(sheet->errorMessage(), L10n::string("project.import.none_added"));
    EXPECT_EQ(sheet->result(), 0);
}

TEST_F(ImportSheet, waitingForTheScansReturnsOnlyOnceEachHasHandedBackItsResult)
{
    // A long history, so the scan is still reading when the waiting starts.
    Json projects{{api, Json::object()}};
    for (int i = 0; i < 20000; ++i)
        projects[(home.root() / "gone" / std::to_string(i)).string()] = Json::object();
    // Replaces the file the fixture wrote. The 20000 added folders do not exist, so they lengthen
    // the reading without adding candidates, and the expected list stays api and web.
    std::ofstream(home.root() / ".claude.json") << Json{{"projects", projects}}.dump();
    auto w = workspace();
    auto closed = std::make_unique<TerminalProjectImportView>(w);
    closed.reset(); // a sheet closed before its scan ended still counts
    TerminalProjectImportView sheet(w);
    ASSERT_TRUE(sheet.isScanning());
    // The wait is static and covers the scans of both sheets, including the one that is already
    // destroyed.
    TerminalProjectImportView::waitForScans();
    // The result is posted already: the next turn of the loop hands it over.
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet.isScanning());
    EXPECT_EQ(directories(sheet.candidates()), (std::vector<std::string>{api, web}));
    TerminalProjectImportView::waitForScans(); // nothing running: returns at once
}
