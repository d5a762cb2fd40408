/*
 * Tests the learned-command section against a real library and store kept in the fixture's
 * directories. learn feeds completed commands to the library, section builds the widget with its
 * alert and error hooks replaced by recorders, and trigger runs an entry of a row's context menu.
 * Tests then compare the rows, the library's records and the workspace's tabs, calling settle
 * before they read rows that a change should have refreshed.
 */
#include "app/model/L10n.h"
#include "app/ui/sidebar/LearnedCommandSidebarSection.h"
#include "app/ui/tests/WindowWorkspaceTest.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

class LearnedCommandSectionTest : public WindowWorkspaceTest {
protected:
    void SetUp() override
    {
        // The library is built on a reference to the store, so the store has to exist first.
        store = std::make_unique<LearnedCommandStore>(dir("learned"));
        library = LearnedCommandLibrary::make(main, *store);
        w = workspace();
    }
    // Writes still under way are finished before the fixture's members are destroyed.
    void TearDown() override { store->waitForPendingWrites(); }

    // Learns the command `runs` times in `directory`, the first `failures` of them failing.
    std::string learn(const std::string& command, int runs, int failures = 0, std::string directory = "")
    {
        TerminalExecutionContext context;
        context.targetFingerprint = "local";
        // An empty directory argument means the shared work folder, so most commands are learned
        // in the same place.
        context.workingDirectory = directory.empty() ? dir("work") : directory;
        context.user = "alice";
        context.confidence = TerminalExecutionContextConfidence::observed;
        for (int i = 0; i < runs; ++i) {
            TerminalCommandBlock block;
            block.id = Uuid::random();
            block.command = command;
            block.startedAt = Date::now();
            block.endedAt = Date::now();
            // Failures come first: 4 runs with 3 failures give the exit codes 1, 1, 1, 0.
            block.exitCode = i < failures ? 1 : 0;
            block.commandStartSource = TerminalCommandStartSource::shellIntegration;
            block.completionSource = TerminalCommandCompletionSource::shellIntegration;
            library->learnFromCompletedCommand(block, context, Date::now());
        }
        // The search goes by the command text alone, so each text should be learned in one
        // directory within a test. An empty id is returned when the library kept no such record.
        for (const auto& record : library->learnedCommands())
            if (record.command == command)
                return record.id;
        return {};
    }

    std::unique_ptr<LearnedCommandSidebarSection> section()
    {
        auto s = std::make_unique<LearnedCommandSidebarSection>(
            w, library, [] { return std::vector<SSHConnectionProfile>{}; }, preferences.skin(), &preferences);
        // The hook notes the alert and returns the answer prepared by the test at that moment, so
        // a test can change its answer between two runs of the same section.
        s->runAlert = [this](const TerminalCommandAlert& alert) {
            alerts.push_back(alert);
            return answer;
        };
        s->presentError = [this](const QString&, const QString& message) { errors.push_back(message.toStdString()); };
        return s;
    }

    // A row is known by its tooltip, which carries the command text, so the order of the result is
    // the order of the rows.
    static std::vector<std::string> rowCommands(const LearnedCommandSidebarSection& s)
    {
        std::vector<std::string> out;
        for (auto* row : s.rows())
            out.push_back(row->toolTip().toStdString());
        return out;
    }

    void trigger(LearnedCommandSidebarSection& s, const std::string& id, const char* key)
    {
        auto record = library->record(id);
        ASSERT_TRUE(record);
        // The menu is made without a parent, so it belongs to the test and goes away at the end of
        // the helper, after the action's effects have settled.
        std::unique_ptr<QMenu> menu(s.makeContextMenu(*record, nullptr));
        // Actions are found by object name, which is the localization key, so the lookup does not
        // depend on the shown language.
        auto* action = menu->findChild<QAction*>(QString::fromLatin1(key));
        // A failed assertion leaves only this helper, not the test that called it; the key in the
        // message tells which action was missing.
        ASSERT_NE(action, nullptr) << key;
        action->trigger();
        settle();
    }

    // Members are destroyed in reverse order, so the fixture lets go of the library before the
    // store it refers to.
    std::unique_ptr<LearnedCommandStore> store;
    std::shared_ptr<LearnedCommandLibrary> library;
    std::shared_ptr<TerminalWorkspace> w;
    std::vector<TerminalCommandAlert> alerts;
    std::vector<std::string> errors;
    // The index of the chosen alert button; none means the alert was cancelled.
    std::optional<std::size_t> answer;
};

} // namespace

TEST_F(LearnedCommandSectionTest, showsAtMostSixRecommendableRowsInRankingOrder)
{
    auto s = section();
    // An empty library gives no rows but a placeholder label instead.
    EXPECT_TRUE(s->rows().empty());
    EXPECT_NE(s->content()->findChild<QLabel*>(QStringLiteral("learned-commands-empty")), nullptr);

    // Eight commands, from "ls -a" with 3 runs to "ls -h" with 10, are two more than the section
    // shows.
    for (int i = 0; i < 8; ++i)
        learn("ls -" + std::string(1, static_cast<char>('a' + i)), 3 + i);
    const auto twice = learn("git status", 2);       // seen too rarely
    const auto failing = learn("make deploy", 4, 3); // too few successes
    settle();
    ASSERT_EQ(s->rows().size(), 6u);
    const auto expected = LearnedCommandSidebarSection::visibleRecords(*library);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(rowCommands(*s)[i], expected[i].command);

    // Pinning does not make an unrecommendable record show; it puts a recommendable one first.
    trigger(*s, twice, "learned_command.pin");
    trigger(*s, failing, "learned_command.pin");
    for (const auto& command : rowCommands(*s))
        EXPECT_TRUE(command != "git status" && command != "make deploy");
    // The last recommendation is the one whose jump to the front shows the pin at work.
    const auto last = library->recommendedLearnedCommands().back();
    trigger(*s, last.id, "learned_command.pin");
    EXPECT_EQ(rowCommands(*s).front(), last.command);

    // Dismiss, delete and blacklist each take the row away.
    trigger(*s, last.id, "learned_command.dismiss");
    EXPECT_NE(rowCommands(*s).front(), last.command);
    // The list is read anew before each action, because the one before changed it. The record is
    // copied, as its id and command are still needed after the library has dropped it.
    const auto first = library->recommendedLearnedCommands().front();
    trigger(*s, first.id, "learned_command.blacklist");
    EXPECT_TRUE(library->blacklistedCommands().contains(first.command));
    EXPECT_FALSE(library->record(first.id));
    const auto next = library->recommendedLearnedCommands().front();
    trigger(*s, next.id, "learned_command.delete");
    EXPECT_FALSE(library->record(next.id));
    // Compares the whole list with a fresh ranking, so a row left over or out of order fails too.
    EXPECT_EQ(rowCommands(*s), [&] {
        std::vector<std::string> out;
        for (const auto& r : LearnedCommandSidebarSection::visibleRecords(*library))
            out.push_back(r.command);
        return out;
    }());
}

TEST_F(LearnedCommandSectionTest, runningAsksForMutatingCommandsAndShowsFailures)
{
    const auto ls = learn("ls -la", 3);
    const auto touch = learn("touch build.stamp", 3);
    auto s = section();
    settle();

    // Read-only: runs at once in a new tab for its place.
    s->run(*library->record(ls));
    EXPECT_TRUE(alerts.empty());
    ASSERT_EQ(w->tabs().size(), 1u);
    EXPECT_EQ(w->selectedSession()->pendingContextAction->command, "ls -la");

    // Mutating: asks; cancel changes nothing.
    answer = std::nullopt;
    // The alert is still counted when cancelled, but no tab opens and the record gets no execution
    // time.
    s->run(*library->record(touch));
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(w->tabs().size(), 1u);
    EXPECT_FALSE(library->record(touch)->lastExecutedAt);
    // Index 0 is the button that goes ahead with the command.
    answer = 0;
    s->run(*library->record(touch));
    EXPECT_EQ(w->tabs().size(), 2u);
    EXPECT_TRUE(library->record(touch)->lastExecutedAt);

    // Its folder has gone: the error shows, each time it fails, and nothing opens.
    const auto gone = dir("gone");
    const auto stale = learn("pwd", 3, 0, gone);
    // The folder is removed only after the command was learned there, so the record points to a
    // path that no longer exists.
    std::filesystem::remove_all(gone);
    s->run(*library->record(stale));
    s->run(*library->record(stale));
    // Two identical failures in a row must give two messages; a section that reported only changes
    // of its error text would give one.
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], L10n::format("learned_command.error.directory_unavailable", {gone}));
    EXPECT_EQ(w->tabs().size(), 2u);
    EXPECT_TRUE(s->errorMessage().empty()) << "cleared once the alert went away";
}
