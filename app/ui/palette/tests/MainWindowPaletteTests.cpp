/*
 * Exercises the palette inside a real main window, where choosing a row has to change the
 * workspace. Each test fills a workspace, builds a window on it and opens the palette by a posted
 * notification or a direct call, then settles before looking at the result. Outcomes are read from
 * the workspace's tabs, the tab's playing state, a message box or the assistant's model, not from
 * the palette alone. The last test covers how the palette, the assistant and the right-hand panel
 * displace one another.
 */
#include "app/features/menus/MainWindowCommands.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/ui/ai/AICommandAssistantController.h"
#include "app/ui/palette/CommandPaletteView.h"
#include "app/ui/tests/WindowWorkspaceTest.h"
#include "app/ui/window/ContentView.h"
#include "app/ui/window/MainWindow.h"
#include "app/ui/window/TerminalPaneView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>

namespace corvane::ui {
namespace {

// Adds key presses and choosing a row by id to the workspace fixture, which supplies the
// workspace, the profiles, the preferences and settle().
class MainWindowPaletteTest : public testing::WindowWorkspaceTest {
protected:
    void press(CommandPaletteView& palette, int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(palette.searchField(), &event);
    }

    // Runs the row with `id` from a freshly opened palette.
    void runRow(MainWindow& window, const std::string& id)
    {
        window.showCommandPalette();
        settle();
        auto* palette = window.commandPalette();
        const auto& items = palette->shownItems();
        const auto found = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.id == id; });
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_NE(found, items.end()) << id;
        for (auto i = items.begin(); i != found; ++i)
            press(*palette, Qt::Key_Down);
        press(*palette, Qt::Key_Return);
        settle();
        EXPECT_FALSE(palette->isVisible());
    }
};

TEST_F(MainWindowPaletteTest, theMenusPaletteOpensAQuickPathAndSelectsATab)
{
    // The random part keeps the folder's name unique, so typing that name below can single out its
    // row.
    const auto folder = std::filesystem::temp_directory_path() / ("palette-folder-" + Uuid::random().toString());
    std::filesystem::create_directories(folder);
    auto w = workspace();
    w->openNewTab();
    w->openNewTab();
    w->quickPathRecords.set({{folder.string(), Date::now(), 3}});
    MainWindow window({w, *profiles, profiles, preferences});
    window.show();
    settle();

    window.postNotification(TerminalWindowNotification::showCommandPalette);
    settle();
    auto* palette = window.commandPalette();
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(palette->isVisible());
    palette->searchField()->setText(QString::fromStdString(folder.filename().string()));
    ASSERT_FALSE(palette->shownItems().empty());
    // Only the last path component was typed, while the row's subtitle carries the whole path.
    EXPECT_EQ(palette->shownItems()[0].subtitle, folder.string());
    press(*palette, Qt::Key_Return);
    settle();
    EXPECT_FALSE(palette->isVisible());
    // Two tabs were opened by hand; the quick path added the third at the end and selected it.
    ASSERT_EQ(w->tabs().size(), 3u);
    EXPECT_EQ(w->selectedSession(), w->tabs().back());

    // Opened again, the palette lists the tabs anew and selects the first one by its title.
    const auto first = w->tabs().front();
    window.postNotification(TerminalWindowNotification::showCommandPalette);
    settle();
    ASSERT_TRUE(palette->isVisible());
    // A query left over from the first opening would filter the rows and hide tabs from the count
    // below.
    EXPECT_TRUE(palette->searchField()->text().isEmpty());
    std::size_t tabRows = 0;
    for (const auto& item : palette->shownItems())
        tabRows += item.id.starts_with("tab:");
    EXPECT_EQ(tabRows, 3u);
    // The row's index is also the number of Downs needed, since the reopened palette starts on row
    // 0. The loop stops at the match, and Return is pressed once after it.
    for (int i = 0; i < static_cast<int>(palette->shownItems().size()); ++i)
        if (palette->shownItems()[static_cast<std::size_t>(i)].id == "tab:" + first->id.toString()) {
            for (int k = 0; k < i; ++k)
                press(*palette, Qt::Key_Down);
            break;
        }
    press(*palette, Qt::Key_Return);
    settle();
    EXPECT_EQ(w->selectedSession(), first);
    std::filesystem::remove_all(folder);
}

TEST_F(MainWindowPaletteTest, aShortcutPlaysIntoTheSelectedTabAndARefusalIsShown)
{
    auto w = workspace();
    const auto tab = w->openNewTab();
    TerminalShortcut greeting;
    greeting.id = Uuid::random();
    greeting.title = "Greeting";
    greeting.events = {TerminalShortcutEvent(Uuid::random(), 0, "echo hi\r", false, std::nullopt, {})};
    // The copy needs an id of its own because runRow finds rows by id; without events there is
    // nothing to play.
    auto empty = greeting;
    empty.id = Uuid::random();
    empty.title = "Nothing";
    empty.events.clear();
    w->shortcuts.set({greeting, empty});
    MainWindow window({w, *profiles, profiles, preferences});
    window.show();
    settle();

    std::vector<bool> playing;
    // Records each change instead of reading the state afterwards, since such a short shortcut may
    // have finished by the time runRow returns. The first recorded change must therefore be the
    // start.
    auto connection = tab->isPlayingShortcut.changes().connect([&](const bool& p) { playing.push_back(p); });
    runRow(window, "shortcut:" + greeting.id.toString());
    EXPECT_FALSE(playing.empty());
    EXPECT_TRUE(playing.front()) << "the shortcut started playing in the selected tab";

    QString shown;
    // A modal box can run its own event loop and hold up the Return press inside runRow until it
    // closes. The timer still fires in such a loop, so it can read the box and reject it.
    auto* poll = new QTimer(&window);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        // The cast gives null both when no modal widget is up and when it is some other kind, so
        // those ticks do nothing.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text() + "\n" + box->informativeText();
            box->reject();
        }
    });
    poll->start();
    // Drops the changes of the first shortcut, so an entry found later can only come from the
    // refused one.
    playing.clear();
    runRow(window, "shortcut:" + empty.id.toString());
    // The box may appear only after runRow has returned, so this waits for its text, up to the
    // limit.
    main.runUntil([&] { return !shown.isEmpty(); }, 5);
    poll->stop();
    EXPECT_TRUE(playing.empty());
    EXPECT_TRUE(shown.contains(QString::fromStdString(localizedDescription(TerminalShortcutPlaybackError::notPlayable))))
        << shown.toStdString();
}

TEST_F(MainWindowPaletteTest, theAssistantTakesThePlaceOfThePaletteAndTheRightPanelAndGivesWayToThem)
{
    auto w = workspace();
    w->openNewTab();
    MainWindow window({w, *profiles, profiles, preferences});
    window.show();
    settle();
    // Both references point into the window's content and are read again after each step, so they
    // show the current state throughout.
    auto& assistant = window.content()->pane()->assistant().model();
    const auto& panel = window.content()->rightPanel();

    // Opening closes the palette and the right-hand panel first.
    window.toggleCommandInspector();
    window.showCommandPalette();
    settle();
    // Both must be open beforehand, or finding them closed after the assistant opens would prove
    // nothing.
    ASSERT_TRUE(window.commandPalette()->isVisible());
    ASSERT_TRUE(panel.current());
    window.postNotification(TerminalWindowNotification::showAICommandAssistant);
    settle();
    EXPECT_TRUE(assistant.isVisible());
    EXPECT_FALSE(window.commandPalette()->isVisible());
    EXPECT_FALSE(panel.current());

    // A panel or the palette opening in its place closes it without a notice.
    const std::vector<std::pair<const char*, std::function<void()>>> openers{
        {"inspector", [&] { window.toggleCommandInspector(); }},
        {"tasks", [&] { window.toggleTaskPortPanel(); }},
        {"palette", [&] { window.showCommandPalette(); }},
        {"tunnel sheet", [&] { window.content()->openSessionTunnel(); }},
    };
    for (const auto& [name, openOther] : openers) {
        // Two of the openers are toggles: a panel still open from the round before would be closed
        // by them instead of opened.
        window.content()->closeRightPanel();
        window.postNotification(TerminalWindowNotification::showAICommandAssistant);
        settle();
        // The assistant has to be open before each opener runs; the name in the message tells
        // which round failed.
        ASSERT_TRUE(assistant.isVisible()) << name;
        openOther();
        settle();
        EXPECT_FALSE(assistant.isVisible()) << name;
        // Giving way must be silent: the assistant is gone and has left no notice behind.
        EXPECT_FALSE(assistant.notice()) << name;
    }
}

} // namespace
} // namespace corvane::ui
