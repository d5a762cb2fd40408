/*
 * Tests the quick-path, shortcut and file-transfer sections one by one and then inside the whole
 * section list. The fixture supplies a workspace, a quick-path store below a test home and a
 * desktop whose hooks record calls and return prepared answers. A test changes the data behind a
 * section, calls settleSection and then finds widgets by object name to read their text, state and
 * properties. Expected texts are built from the same localization keys, so the tests do not depend
 * on the wording.
 */
#include "app/features/learned/LearnedCommandLibrary.h"
#include "app/features/learned/WorkspaceQuickPaths.h"
#include "app/features/ssh/SSHConnectionStore.h"
#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/sidebar/ElidedLabel.h"
#include "app/ui/sidebar/ShortcutSectionSource.h"
#include "app/ui/sidebar/SidebarContentSections.h"
#include "app/ui/tablist/SidebarSectionList.h"
#include "app/ui/tests/Photograph.h"
#include "app/ui/tests/WindowWorkspaceTest.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

using namespace corvane;
using namespace corvane::ui;

namespace {

namespace fs = std::filesystem;

std::string str(std::string_view key) { return L10n::string(key); }

class SidebarContentTest : public corvane::testing::WindowWorkspaceTest {
protected:
    void SetUp() override
    {
        w = workspace();
        files = std::make_unique<TerminalQuickPathFiles>((home.root() / "QuickPaths").string());
        // The quick paths are attached to the workspace and keep their records through the files
        // object, so both have to exist before this call.
        paths = WorkspaceQuickPaths::attach(w, main, *files);
        // The hooks read the fixture's members when called, so a test may change the prepared
        // answers after its section has been built.
        desktop.beep = [this] { ++beeps; };
        desktop.openFolder = [this](const std::string& folder) {
            opened.push_back(folder);
            return openSucceeds;
        };
        desktop.chooseFolder = [this] { return chosen; };
    }
    void TearDown() override
    {
        // The quick paths use the files object, so the fixture lets go of them first and then
        // waits for the writes still pending.
        paths.reset();
        files->waitForPendingWrites();
    }
    std::string folder(const std::string& name)
    {
        // Quick paths accept existing directories only, so the folder is really created. Asking
        // for the same name again returns the same path without an error.
        fs::create_directories(home.root() / "dirs" / name);
        return (home.root() / "dirs" / name).string();
    }
    static std::vector<QString> rowPaths(QWidget* section)
    {
        std::vector<QString> out;
        // Rows count by their path property, whether shown or not. The order is that of the widget
        // tree, which lets tests check which row comes first.
        for (auto* child : section->findChildren<QWidget*>(QStringLiteral("row")))
            if (child->isVisibleTo(section) || !child->property("path").isNull())
                if (!child->property("path").isNull())
                    out.push_back(child->property("path").toString());
        return out;
    }
    void settleSection()
    {
        settle();
        // Widgets released with deleteLater remain children until their deletion event is
        // delivered, and findChildren would still return them. The null receiver delivers these
        // events for all objects.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::shared_ptr<TerminalWorkspace> w;
    std::unique_ptr<TerminalQuickPathFiles> files;
    std::shared_ptr<WorkspaceQuickPaths> paths;
    SidebarSectionDesktop desktop;
    // The folder the chooser returns; none until a test sets one.
    std::optional<std::string> chosen;
    std::vector<std::string> opened;
    // Decides the file manager's answer. The folder is noted in opened before that, so a refused
    // request is recorded as well.
    bool openSucceeds = true;
    int beeps = 0;
};

TEST_F(SidebarContentTest, QuickPathsFromEmptyToRecentAndFrequent)
{
    TerminalQuickPathSection section(quickPathSectionModel(w, paths), preferences.skin(), main, desktop);
    EXPECT_TRUE(section.findChild<QLabel*>("empty"));
    EXPECT_TRUE(section.findChild<QToolButton*>("add"));
    EXPECT_TRUE(rowPaths(&section).empty());

    // This folder is never created, so adding it has to fail with a beep and a warning.
    chosen = (home.root() / "missing").string();
    section.addFolder();
    EXPECT_EQ(beeps, 1);
    ASSERT_TRUE(section.alert());
    EXPECT_EQ(section.alert()->tone, SidebarAlertTone::warning);
    EXPECT_EQ(section.alert()->message, str("quick_path.add.failed"));

    // Eight folders: the three most recent are listed as recent, those visited more than
    // four times as frequent, never both.
    std::vector<std::string> folders;
    // f0 to f5 get five visits each, just above the limit of four, while f6 and f7 get one and can
    // appear only as recent.
    for (int i = 0; i < 8; ++i) {
        folders.push_back(folder("f" + std::to_string(i)));
        for (int visit = 0; visit < (i < 6 ? 5 : 1); ++visit)
            ASSERT_TRUE(paths->addQuickPath(folders.back()));
    }
    // This is the second visit to f7: still too few to be frequent, but it makes f7 the most
    // recent.
    chosen = folders[7];
    section.addFolder();
    EXPECT_EQ(section.alert()->tone, SidebarAlertTone::success);
    EXPECT_EQ(section.alert()->message, L10n::format("quick_path.added", {std::string("f7")}));
    settleSection();
    auto listed = rowPaths(&section);
    // The recent rows are f7, f6 and f5. f5 is frequent too but already listed, so f0 to f4
    // remain, of which three are shown at first.
    ASSERT_EQ(listed.size(), 6u); // 3 recent + 3 frequent
    EXPECT_EQ(listed[0].toStdString(), folders[7]);
    // A set drops duplicates, so an unchanged size proves that no folder is listed twice.
    EXPECT_EQ(std::set<QString>(listed.begin(), listed.end()).size(), 6u);
    auto* more = section.findChild<QToolButton*>("show-more");
    ASSERT_TRUE(more); // 5 frequent folders outside the recent ones
    // The button names all five frequent folders, not just the two still hidden.
    EXPECT_TRUE(more->text().endsWith(QString::fromStdString(L10n::format("quick_path.show_more", {std::int64_t{5}}))));
    more->click();
    settleSection();
    // Three recent rows and all five frequent ones.
    EXPECT_EQ(rowPaths(&section).size(), 8u);
    EXPECT_TRUE(section.showsMoreFrequentPaths());

    // A folder that is gone: removed, with its path in the warning.
    const auto recent = paths->recentQuickPaths(); // a copy: both ends from the same list
    // The record is copied because opening the missing folder removes it from the list.
    const auto gone = *std::find_if(recent.begin(), recent.end(), [&](const auto& r) { return r.path == folders[6]; });
    fs::remove_all(folders[6]);
    // Nothing watches the disk here: the missing folder is noticed when it is opened, and its
    // record is removed then.
    section.openFolder(gone);
    EXPECT_EQ(section.alert()->message, L10n::format("quick_path.missing", {folders[6]}));
    // The first beep came from the folder that could not be added.
    EXPECT_EQ(beeps, 2);
    settleSection();
    const auto after = rowPaths(&section);
    EXPECT_EQ(std::count(after.begin(), after.end(), QString::fromStdString(folders[6])), 0);

    // Opening an existing folder, then a refusal of the file manager.
    const auto first = paths->recentQuickPaths().front();
    section.openFolder(first);
    EXPECT_EQ(opened.back(), first.path);
    EXPECT_EQ(section.alert()->tone, SidebarAlertTone::success);
    openSucceeds = false;
    // The folder still exists, so the refusal is reported as an error rather than as a missing
    // folder, and the record can still be removed below.
    section.openFolder(first);
    EXPECT_EQ(section.alert()->tone, SidebarAlertTone::error);
    section.removeRecord(first);
    EXPECT_EQ(section.alert()->tone, SidebarAlertTone::info);
    EXPECT_EQ(section.alert()->message,
              L10n::format("quick_path.removed", {std::string(fs::path(first.path).filename())}));

    // The strip clears 5 s after the last status.
    ASSERT_TRUE(main.runUntil([&] { return !section.alert(); }, 8));
}

TEST_F(SidebarContentTest, ShortcutSectionStates)
{
    // The model's functions refer to these locals, so they are declared before the section and
    // outlive it.
    Signal<> changed;
    bool recording = false;
    std::vector<ShortcutSectionItem> items;
    std::optional<std::string> playError;
    std::vector<Uuid> played;
    int externalOpens = 0;
    bool externalOpensOK = false;
    // Functions not named here stay empty; the section has to cope with a model that offers only
    // some operations.
    ShortcutSectionModel model{
        .shortcuts = [&] { return items; },
        .isRecording = [&] { return recording; },
        .startRecording = [&] { recording = true; },
        .stopRecording = [&] { recording = false; },
        .play =
            [&](const Uuid& id, std::function<void(std::optional<std::string>)> done) {
                played.push_back(id);
                done(playError);
            },
        .openExternally =
            [&] {
                ++externalOpens;
                return externalOpensOK;
            },
        .changed = &changed,
    };
    TerminalShortcutSection section(model, preferences.skin(), desktop);
    EXPECT_TRUE(section.findChild<QLabel*>("empty"));

    // The two items differ in what their rows must tell: one lasts under a second and carries all
    // the restrictions, the other runs past a minute and has protected input only.
    items = {{.id = Uuid::random(),
              .title = "deploy",
              .durationMilliseconds = 450,
              .eventCount = 3,
              .hasProtectedInput = true,
              .requiresUserAuthentication = true,
              .allowsAutomationPlayback = false},
             {.id = Uuid::random(),
              .title = "build",
              .durationMilliseconds = 61500,
              .eventCount = 12,
              .hasProtectedInput = true}};
    // The section reads the list again when this signal fires; changing the vector alone has no
    // effect on it.
    changed.notify();
    settleSection();
    EXPECT_FALSE(section.findChild<QLabel*>("empty"));
    auto rows = section.findChildren<QWidget*>("row");
    ASSERT_EQ(rows.size(), 2);
    // 450 ms is given as 1 second, and 61500 ms is cut to 61.
    EXPECT_EQ(rows[0]->toolTip().toStdString(), L10n::format("shortcut.tooltip", {std::int64_t{3}, std::int64_t{1}}));
    EXPECT_EQ(rows[1]->toolTip().toStdString(), L10n::format("shortcut.tooltip", {std::int64_t{12}, std::int64_t{61}}));
    // Both items have protected input, but the lock shows only on the second: where authentication
    // is required, its symbol takes that place. The other symbol marks an item closed to
    // automation.
    EXPECT_EQ(rows[0]->findChild<QPushButton*>("play")->property("badges").toString(),
              symbolGlyph("touchid") + symbolGlyph("person.fill.checkmark"));
    EXPECT_EQ(rows[1]->findChild<QPushButton*>("play")->property("badges").toString(), symbolGlyph("lock.shield"));
    EXPECT_EQ(shortcutHelpSeconds(0), 1);
    // Seconds are cut, not rounded: 1999 ms is still 1.
    EXPECT_EQ(shortcutHelpSeconds(1999), 1);
    EXPECT_EQ(shortcutHelpSeconds(2000), 2);

    // Recording: stop symbol, play disabled everywhere.
    section.findChild<QToolButton*>("record")->click();
    settleSection();
    EXPECT_TRUE(recording);
    // Looked up again, since the refresh may have replaced the button.
    auto* record = section.findChild<QToolButton*>("record");
    EXPECT_EQ(record->property("symbolName").toString(), "stop.fill");
    EXPECT_EQ(record->toolTip().toStdString(), str("shortcut.stop_recording"));
    for (auto* play : section.findChildren<QPushButton*>("play"))
        EXPECT_FALSE(play->isEnabled());
    record->click();
    settleSection();
    EXPECT_FALSE(recording);

    // A failed playback beeps and leaves its message; a later success keeps it.
    playError = "cancelled";
    // The model calls the completion at once, so the message is there when play returns and
    // nothing has to settle.
    section.play(items[0].id);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(section.message(), L10n::format("shortcut.context_error", {std::string("cancelled")}));
    playError.reset();
    section.play(items[1].id);
    EXPECT_EQ(section.message(), L10n::format("shortcut.context_error", {std::string("cancelled")}));
    // Both attempts reached the model, the failed one included.
    EXPECT_EQ(played.size(), 2u);

    section.openExternally();
    // Without a chosen editor the message names the default application. The failure beeps, the
    // second beep of this test.
    EXPECT_EQ(section.message(),
              L10n::format("shortcut.open_external.failed", {str("shortcut.open_external.default_app")}));
    EXPECT_EQ(beeps, 2);
    externalOpensOK = true;
    section.openExternally();
    // Unlike a successful playback, a successful opening replaces the message that stood there.
    EXPECT_EQ(section.message(),
              L10n::format("shortcut.open_external.opened", {str("shortcut.open_external.default_app")}));
}

TEST_F(SidebarContentTest, FileTransferFollowsTheSelectedTab)
{
    std::vector<std::pair<std::string, std::string>> downloads;
    int cancels = 0;
    // The hook below returns this variable by reference to the test, so the same section can be
    // given another remote path later.
    std::optional<std::string> remote = "   ";
    desktop.chooseDownloadDestination = [] { return std::optional<std::string>("/tmp/out"); };
    desktop.askRemotePath = [&] { return remote; };
    FileTransferSection section(
        w,
        {.upload = [](const std::vector<std::string>&) {},
         .download = [&](const std::string& r, const std::string& d) { downloads.emplace_back(r, d); },
         .cancel = [&] { ++cancels; }},
        preferences.skin(), desktop);
    // The width is that of a narrow sidebar, with the height the section asks for.
    section.resize(260, section.sizeHint().height());
    // With CORVANE_SCREENSHOT_DIR set, each state is kept as a picture to look at.
    const auto shoot = [&](const char* name) {
        if (const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR")) {
            section.resize(260, section.sizeHint().height());
            section.grab().save(QString::fromLatin1(folder) + "/file-transfer-" + name + ".png");
        }
    };
    // No tab is open yet, so there is no session whose transfer could be shown.
    EXPECT_TRUE(section.findChild<QLabel*>("no-tab"));

    auto tab = w->openNewTab();
    {
        // Without a transfer road the requests cannot be made.
        FileTransferSection bare(w, {}, preferences.skin(), desktop);
        EXPECT_FALSE(bare.findChild<QToolButton*>("upload")->isEnabled());
        EXPECT_FALSE(bare.findChild<QToolButton*>("download")->isEnabled());
    }
    settleSection();
    // The new tab becomes the selected one, and the section has to notice that by itself. An idle
    // tab shows neither a status nor a cancel button.
    EXPECT_FALSE(section.findChild<QLabel*>("no-tab"));
    EXPECT_FALSE(section.findChild<QLabel*>("status"));
    EXPECT_FALSE(section.findChild<QToolButton*>("cancel"));

    using P = TerminalFileTransferPhase;
    // This phase carries no progress data, so the bar cannot show a fraction and there is nothing
    // to write in a caption.
    tab->fileTransferStatus.set(
        TerminalFileTransferStatus{.kind = TerminalFileTransferKind::download, .phase = P::checkingRemote});
    settleSection();
    EXPECT_FALSE(section.findChild<QToolButton*>("upload")->isEnabled());
    EXPECT_FALSE(section.findChild<QToolButton*>("download")->isEnabled());
    ASSERT_TRUE(section.findChild<QToolButton*>("cancel"));
    // A maximum of 0 makes a Qt progress bar show a busy state instead of a value.
    EXPECT_EQ(section.findChild<QProgressBar*>("progress")->maximum(), 0); // indeterminate
    EXPECT_FALSE(section.findChild<QLabel*>("caption"));
    EXPECT_EQ(section.findChild<QLabel*>("status")->text().toStdString(), str("file_transfer.download.checking"));
    shoot("checking");
    // The hook only counts; it leaves the tab's status as it was.
    section.findChild<QToolButton*>("cancel")->click();
    EXPECT_EQ(cancels, 1);

    tab->fileTransferStatus.set(TerminalFileTransferStatus{
        .phase = P::transferring, .progress = TerminalFileTransferProgress::make(0.125, "notes.txt")});
    settleSection();
    // The bar counts in thousandths, so 0.125 is exactly 125, while the caption rounds 12.5 to 13
    // percent.
    EXPECT_EQ(section.findChild<QProgressBar*>("progress")->value(), 125);
    EXPECT_EQ(section.findChild<QLabel*>("caption")->text().toStdString(),
              L10n::format("file_transfer.progress.with_percent", {std::string("notes.txt"), std::int64_t{13}}));
    // Reports of a running transfer update the shown widgets: rebuilt each time, they would
    // never get to show.
    const QPointer<QProgressBar> bar = section.findChild<QProgressBar*>("progress");
    for (int percent = 20; percent <= 40; ++percent) {
        tab->fileTransferStatus.set(TerminalFileTransferStatus{
            .phase = P::transferring, .progress = TerminalFileTransferProgress::make(percent / 100.0, "notes.txt")});
        settleSection();
    }
    ASSERT_TRUE(bar) << "updated in place, not rebuilt";
    // One bar, and the same one: a second bar added beside it would fail here.
    EXPECT_EQ(section.findChildren<QProgressBar*>("progress"), QList<QProgressBar*>{bar.data()});
    // The last of the 21 reports was 0.40, or 400 thousandths.
    EXPECT_EQ(bar->value(), 400);
    shoot("running");
    EXPECT_EQ(section.findChild<QLabel*>("caption")->text().toStdString(),
              L10n::format("file_transfer.progress.with_percent", {std::string("notes.txt"), std::int64_t{40}}));
    // There is no file name, so the caption falls back to the detail text and leaves the known
    // percent out.
    tab->fileTransferStatus.set(TerminalFileTransferStatus{
        .phase = P::transferring, .progress = TerminalFileTransferProgress::make(0.5, std::nullopt, "1 of 2")});
    settleSection();
    EXPECT_EQ(section.findChild<QLabel*>("caption")->text(), "1 of 2");

    // A finished transfer takes the cancel button and the bar away and lets new requests start.
    tab->fileTransferStatus.set(TerminalFileTransferStatus{.phase = P::completed});
    settleSection();
    EXPECT_FALSE(section.findChild<QToolButton*>("cancel"));
    EXPECT_FALSE(section.findChild<QProgressBar*>("progress"));
    EXPECT_TRUE(section.findChild<QToolButton*>("upload")->isEnabled());
    shoot("completed");
    // A reason given with the failure is shown as it stands, in place of a localized text.
    tab->fileTransferStatus.set(TerminalFileTransferStatus{.phase = P::failed, .reason = "no sz on the host"});
    settleSection();
    EXPECT_EQ(section.findChild<QLabel*>("status")->text(), "no sz on the host");
    shoot("failed");

    section.downloadFlow(); // spaces only: no request
    EXPECT_TRUE(downloads.empty());
    // The spaces around the path are removed before the request is made, and the destination comes
    // from the fixture's chooser.
    remote = " /var/log/app.log ";
    section.downloadFlow();
    EXPECT_EQ(downloads, (std::vector<std::pair<std::string, std::string>>{{"/var/log/app.log", "/tmp/out"}}));
    // Fractions outside 0 to 1 are clamped to the nearer end, so 2.0 is stored as 1.0 and -1 as
    // 0.0.
    EXPECT_EQ(TerminalFileTransferProgress::make(2.0).percent, 1.0);
    EXPECT_EQ(TerminalFileTransferProgress::make(-1).percent, 0.0);
}

TEST_F(SidebarContentTest, EverySectionShowsItsRowsTogether)
{
    // Real records in every store the sections read.
    for (const char* name : {"api", "web", "docs", "infra", "notes"}) {
        const auto path = folder(name);
        // Only "api" starts with an a and gets seven visits; the others get two. Being added
        // first, it is not among the three most recent, so it can appear only as frequent.
        for (int i = 0; i < (name[0] == 'a' ? 7 : 2); ++i)
            ASSERT_TRUE(paths->addQuickPath(path));
    }
    LearnedCommandStore learnedStore(dir("learned"));
    auto library = LearnedCommandLibrary::make(main, learnedStore);
    TerminalExecutionContext context;
    context.targetFingerprint = "local";
    context.workingDirectory = folder("api");
    context.user = "alice";
    context.confidence = TerminalExecutionContextConfidence::observed;
    // Three successful runs in one folder are enough for a command to be recommended, so each of
    // the three gets a row.
    for (const char* command : {"make test", "git status", "kubectl get pods"})
        for (int i = 0; i < 3; ++i) {
            TerminalCommandBlock block;
            block.id = Uuid::random();
            block.command = command;
            block.startedAt = Date::now();
            block.endedAt = block.startedAt;
            block.exitCode = 0;
            block.commandStartSource = TerminalCommandStartSource::shellIntegration;
            block.completionSource = TerminalCommandCompletionSource::shellIntegration;
            library->learnFromCompletedCommand(block, context, Date::now());
        }
    SSHConnectionStore sshStore(defaults);
    SSHConnectionProfile host;
    host.name = "staging";
    host.host = "staging.example.com";
    sshStore.upsert(host);
    std::vector<ShortcutSectionItem> shortcuts{
        {.id = Uuid::random(), .title = "Deploy preview", .durationMilliseconds = 2400, .eventCount = 14},
        {.id = Uuid::random(),
         .title = "Database login",
         .durationMilliseconds = 900,
         .eventCount = 5,
         .hasProtectedInput = true,
         .requiresUserAuthentication = true},
    };
    auto tab = w->openNewTab();
    // Set before the list is built, so the section has to show a transfer already under way, not
    // just later changes.
    tab->fileTransferStatus.set(
        TerminalFileTransferStatus{.kind = TerminalFileTransferKind::upload,
                                   .phase = TerminalFileTransferPhase::transferring,
                                   .progress = TerminalFileTransferProgress::make(0.4, "release.tar.gz")});
    // Expanded before the list is made, so the cards open from the start and their rows take part
    // in the layout.
    for (const auto kind : preferences.visibleSidebarSections())
        preferences.setSidebarSectionExpanded(kind, true);

    SidebarSectionList list(w, *profiles, preferences, [&] { return sshStore.profiles(); }, library, nullptr,
                            {.quickPaths = paths,
                             .shortcuts = [&] { return ShortcutSectionModel{.shortcuts = [&] { return shortcuts; }}; },
                             .fileTransfer = [] { return FileTransferSectionModel{.cancel = [] {}}; },
                             .desktop = desktop,
                             .sshStore = &sshStore});
    // Tall enough to give all six expanded sections room in the picture.
    list.resize(300, 1500);
    list.show();
    settleSection();

    EXPECT_EQ(list.shownKinds().size(), 6u);
    EXPECT_FALSE(list.findChild<QLabel*>("learned-commands-empty"));
    EXPECT_EQ(list.findChildren<QWidget*>("learned-command-row").size(), 3u);
    // The names "empty", "row" and "play" are used by several sections, so each search starts from
    // the section's own widget.
    auto* quick = list.findChild<QWidget*>("quick-path-section");
    ASSERT_TRUE(quick);
    EXPECT_FALSE(quick->findChild<QLabel*>("empty"));
    // Recent are "docs", "infra" and "notes"; "api" is frequent. "web" is neither, with two visits
    // and two newer folders too many ahead of it.
    EXPECT_EQ(rowPaths(quick).size(), 4u); // three recent, one frequent
    auto* shortcutSection = list.findChild<QWidget*>("shortcut-section");
    ASSERT_TRUE(shortcutSection);
    EXPECT_FALSE(shortcutSection->findChild<QLabel*>("empty"));
    EXPECT_EQ(shortcutSection->findChildren<QPushButton*>("play").size(), 2u);
    auto* transfer = list.findChild<QWidget*>("file-transfer-section");
    ASSERT_TRUE(transfer);
    ASSERT_TRUE(transfer->findChild<QLabel*>("caption"));
    // 0.4 becomes 40 percent beside the file name.
    EXPECT_EQ(transfer->findChild<QLabel*>("caption")->text().toStdString(),
              L10n::format("file_transfer.progress.with_percent", {std::string("release.tar.gz"), std::int64_t{40}}));
    photograph(list, "sidebar-sections");
    // This store is local to the test, and TearDown waits only for the quick-path files.
    learnedStore.waitForPendingWrites();
}

TEST_F(SidebarContentTest, ShortcutSectionListsAndEditsTheWorkspacesShortcuts)
{
    // Makes a complete shortcut with a single event, so its events can be compared after the
    // edits.
    auto stored = [](const char* title, const char* bytes) {
        TerminalShortcut s;
        s.id = Uuid::random();
        s.title = title;
        s.durationMilliseconds = 1500;
        s.events = {TerminalShortcutEvent(Uuid::random(), 0, bytes, false, std::nullopt, "")};
        return s;
    };
    const auto deploy = stored("deploy", "make deploy\n");
    w->saveShortcut(deploy);
    w->saveShortcut(stored("status", "git status\n"));
    // The real model over the workspace, unlike the hand-made one above, so edits go through to
    // the stored shortcuts.
    const auto model = shortcutSectionModel(w);
    TerminalShortcutSection section(model, preferences.skin(), desktop);
    auto titles = [&] {
        std::vector<QString> out;
        // The label may shorten what it shows in a narrow section, so the full text is compared.
        for (auto* title : section.findChildren<ElidedLabel*>("title"))
            out.push_back(title->fullText());
        return out;
    };
    EXPECT_EQ(titles(), (std::vector<QString>{"deploy", "status"}));
    EXPECT_FALSE(model.isRecording());
    // Playing, deleting and renaming are offered.
    for (auto* play : section.findChildren<QPushButton*>("play"))
        EXPECT_TRUE(play->isEnabled());
    // findChild returns the first match, which stands for the menus of the other rows.
    auto* menu = section.findChild<QToolButton*>("actions")->menu();
    ASSERT_TRUE(menu);
    std::map<QString, bool> enabled;
    // Entries are looked up by their localized text. The lookup with at throws when an entry is
    // missing, so that fails the test as well.
    for (auto* action : menu->actions())
        enabled[action->text()] = action->isEnabled();
    EXPECT_TRUE(enabled.at(QString::fromStdString(str("shortcut.delete"))));
    EXPECT_TRUE(enabled.at(QString::fromStdString(str("shortcut.rename"))));

    // Renaming and the two flags reach the stored list, stamped with the time of the change.
    const Date before = w->shortcuts()[0].updatedAt;
    // The spaces around the new title are removed before it is stored.
    model.rename(deploy.id, "  Deploy to staging  ");
    model.setRequiresUserAuthentication(deploy.id, true);
    model.setAllowsAutomationPlayback(deploy.id, false);
    model.rename(Uuid::random(), "nobody"); // an id no shortcut has changes nothing
    ASSERT_EQ(w->shortcuts().size(), 2u);
    const auto& edited = w->shortcuts()[0];
    EXPECT_EQ(edited.title, "Deploy to staging");
    EXPECT_TRUE(edited.requiresUserAuthentication);
    EXPECT_FALSE(edited.allowsAutomationPlayback);
    // Not strictly later, because the clock may give the same instant for both.
    EXPECT_GE(edited.updatedAt, before);
    // Changing the title and the flags must leave the recorded events as they were.
    EXPECT_EQ(edited.events, deploy.events);
    // The test fires no signal itself: the section has to learn of the edits through the model.
    settleSection();
    EXPECT_EQ(titles(), (std::vector<QString>{"Deploy to staging", "status"}));
}

} // namespace
