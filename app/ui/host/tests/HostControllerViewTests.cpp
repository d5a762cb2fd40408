// A tab's view-backed host controller with the real daemon and a real bash: the start-up
// cover, the prompt on the view, start-up commands, the shell's directory, preferences on
// the view, and what the view sends while replayed output is fed.

#include "app/ui/host/tests/BashTabsTest.h"
#include "Vorlith/view/QtMainQueue.h"
#include "app/model/session/TerminalSession.h"
#include "app/runtime/tests/RuntimeClientFixture.h"
#include "app/ui/host/tests/HostTabTestSupport.h"
#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/view/TerminalViewMouse.h"
#include "Vorlith/view/ViewRenderContextSource.h"
#include "app/ui/host/ClipboardAccessPrompt.h"
#include "app/ui/host/FocusableLocalProcessTerminalView.h"
#include "app/ui/host/TerminalHostController.h"
#include "app/ui/settings/SettingsTiles.h"
#include "app/ui/settings/SettingsView.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "common/Base64.h"
#include "common/tests/TemporaryHome.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

// Every test here opens one tab whose view becomes a child of window_, then runs the event loop
// until the state it expects appears. Work arrives through that loop, so a check made without
// waiting sees only what was applied before the loop last ran.
class HostControllerView : public BashTabsTest {
protected:
    HostControllerView() { window_.resize(900, 560); }
    // Tabs are closed in this body because window_ is destroyed right after it, and a destroyed
    // QWidget deletes its child widgets, the tabs' views among them. The base class destructor
    // would run too late for that.
    ~HostControllerView() override { closeTabs(); }

    // Returns as soon as the start has been requested. The shell is not yet at its prompt, so
    // callers wait for the start-up watch to end or for showsPrompt before they type.
    std::shared_ptr<TerminalSession> openTab(std::vector<std::string> startupCommands = {})
    {
        auto session = makeTab(std::move(startupCommands));
        auto* controller = hostController(*session);
        auto* view = controller->view();
        view->setParent(&window_);
        view->setGeometry(0, 0, 900, 560);
        window_.show();
        // Lets the show and resize events arrive first, so the view is laid out at 900 by 560
        // before the shell starts.
        spin(0.05);
        session->startProcessIfNeeded();
        return session;
    }

    static std::string screen(vorlith::TerminalView& view) { return screenText(view); }

    // bash's prompt ends in "$" for a user and "#" for root.
    static bool showsPrompt(vorlith::TerminalView& view)
    {
        // Only the visible rows are looked at, and any of them may match, not just the one with
        // the cursor. Each line is a copy, so trimming it leaves the view alone.
        for (auto line : view.lineTexts(0, view.dimensions().rows)) {
            // A prompt such as "user$ " ends in a blank, and rows may be padded with more. The
            // test for an empty line keeps back() from being called on a blank row.
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            if (!line.empty() && (line.back() == '$' || line.back() == '#'))
                return true;
        }
        return false;
    }

    QWidget window_;
};

TEST_F(HostControllerView, aTabShowsItsPromptOnceTheCoverLiftsRunsItsStartupCommandOnceAndFollowsCd)
{
    const auto log = home_.root() / "startup.log";
    // The shell works out 20+22, so the typed text holds "started-$((20+22))" and only the
    // command's output holds "started-42". Because tee appends, a second run would leave a second
    // line in the file.
    auto session = openTab({"echo started-$((20+22)) | tee -a \"$HOME/startup.log\""});
    auto* controller = hostController(*session);
    auto* view = controller->terminalView();
    ASSERT_NE(view, nullptr);
    // Checked before the event loop runs again: openTab requests the start as its last step, so
    // nothing has had a chance to lift the cover yet.
    EXPECT_TRUE(view->isStartupCoverShown()) << "the shell starts behind the cover";

    // The cover lifts on its own once the first prompt has settled.
    ASSERT_TRUE(spinUntil([&] { return !controller->isStartupWatchRunning() && !view->isStartupCoverShown(); }))
        << screen(*view);
    ASSERT_TRUE(spinUntil([&] { return showsPrompt(*view); })) << screen(*view);

    // The profile's command runs once the session is ready, and only once.
    ASSERT_TRUE(spinUntil([&] { return session->commands().didFinishStartupCommands(); }));
    ASSERT_TRUE(spinUntil([&] { return screen(*view).find("started-42") != std::string::npos; })) << screen(*view);
    // The file is waited for separately, since tee writes to the screen and to the file and the
    // screen may show the text first.
    ASSERT_TRUE(spinUntil([&] { return readWholeFile(log.string()) == "started-42\n"; }));

    // The shell's directory reaches the controller.
    controller->sendInput("cd /tmp\r");
    ASSERT_TRUE(spinUntil([&] { return controller->currentDirectory() == std::optional<std::string>("/tmp"); }))
        << screen(*view);
    // Going back home makes the directory change a second time, so the controller has to follow
    // each cd and not just the first. The shell expands $HOME, and the result must equal the
    // temporary home's path.
    controller->sendInput("cd \"$HOME\"\r");
    ASSERT_TRUE(spinUntil([&] { return controller->currentDirectory() == home_.root().string(); }));
    // Checked last, after two more commands have run, so a late second run of the start-up command
    // has had time to add its line.
    EXPECT_EQ(readWholeFile(log.string()), "started-42\n") << "typed exactly once";
}

TEST_F(HostControllerView, aPromptDrawnTwiceAtStartIsRedrawnOnceByAFormFeed)
{
    // The user's startup file shows the prompt's text once before bash draws the prompt.
    std::ofstream(home_.root() / ".bashrc") << "PS1='twice> '\necho 'twice>'\n";
    // The temporary stream above closes at the end of its own statement, so .bashrc is complete on
    // disk before bash starts and reads it.
    auto session = openTab();
    auto* controller = hostController(*session);
    auto* view = controller->terminalView();
    // Counts rows that are exactly "twice>" once trailing blanks are gone. Without a redraw there
    // would be two, the echoed text and bash's own prompt. A row with a command typed after the
    // prompt does not count.
    const auto promptRows = [&] {
        int rows = 0;
        for (auto line : view->lineTexts(0, view->dimensions().rows)) {
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            rows += line == "twice>" ? 1 : 0;
        }
        return rows;
    };
    ASSERT_TRUE(spinUntil([&] { return !controller->isStartupWatchRunning(); })) << screen(*view);
    // The form feed reached bash, whose line editor cleared the screen and drew the prompt again.
    ASSERT_TRUE(spinUntil([&] { return promptRows() == 1; })) << screen(*view);
    // Shows that bash still takes input after the redraw. "after-42" can only come from the
    // output, as the typed line holds the unevaluated sum.
    controller->sendInput("echo after-$((40+2))\r");
    ASSERT_TRUE(spinUntil([&] { return screen(*view).find("after-42") != std::string::npos; })) << screen(*view);
}

TEST_F(HostControllerView, preferenceChangesReachTheViewOfARunningTab)
{
    auto session = openTab();
    auto* controller = hostController(*session);
    auto* view = controller->terminalView();
    ASSERT_TRUE(spinUntil([&] { return !controller->isStartupWatchRunning(); }));
    // The cursor style is part of the terminal's options, which are read under the terminal's
    // lock.
    auto cursor = [&] {
        return view->terminal().terminalLock.withLock([&] { return view->terminal().options().cursorStyle; });
    };

    // Shape and blinking are two preferences but one cursor style in the terminal: bar without
    // blinking becomes steadyBar.
    preferences_.cursorShape.set(TerminalCursorShape::bar);
    preferences_.cursorBlink.set(false);
    preferences_.fontSize.set(21);
    preferences_.scrollbackLines.set(50'000);
    preferences_.mouseReporting.set(false);
    // Only the cursor is waited for. The checks below follow without a wait, so they also require
    // that all five changes, made with no event loop run between them, are applied together.
    ASSERT_TRUE(spinUntil([&] { return cursor() == vorlith::CursorStyle::steadyBar; }));
    EXPECT_EQ(view->font().pointSizeF(), 21);
    EXPECT_EQ(view->appliedScrollbackLines, 20'000) << "clamped";
    EXPECT_FALSE(view->mouse().allowMouseReporting);
    ASSERT_TRUE(controller->lastAppliedPreferences());
    EXPECT_EQ(controller->lastAppliedPreferences()->fontSize, 21);
    // 21 × 0.36 is 7.56, which becomes 8.
    EXPECT_EQ(controller->terminalMargin(), 8) << "21 × 0.36 rounded up";

    // The other end of the range: 100 lines is raised to 500, just as 50,000 was lowered to
    // 20,000.
    preferences_.scrollbackLines.set(100);
    ASSERT_TRUE(spinUntil([&] { return view->appliedScrollbackLines == 500; }));

    // The fallback fonts reach the view as its font's further families, macOS names by their
    // Linux equivalents; the engine draws what the primary lacks from them.
    preferences_.fontFamily.set("SF Mono");
    preferences_.fallbackFontFamilies.set({"PingFang SC", "No Such Family", "DejaVu Sans"});
    // "SF Mono" becomes "DejaVu Sans Mono" and "PingFang SC" becomes "Noto Sans CJK SC". The
    // unknown family is dropped, and "DejaVu Sans" stays as it is. The order of the preference is
    // kept, with the primary font first.
    const QStringList cascade{"DejaVu Sans Mono", "Noto Sans CJK SC", "DejaVu Sans"};
    ASSERT_TRUE(spinUntil([&] { return view->font().families() == cascade; }))
        << view->font().families().join(", ").toStdString();
    const auto engine = vorlith::engineFontFor(vorlith::FontLookup::shared(), view->font());
    ASSERT_TRUE(engine);
    // The engine's cascade leaves out the primary font, so two of the three families remain. The
    // Chinese character must then come from the first of them, "Noto Sans CJK SC".
    ASSERT_EQ(engine->cascade().size(), 2u);
    EXPECT_EQ(vorlith::FontLookup::shared().fallbackFont(*engine, U"漢"), engine->cascade()[0]);
}

TEST_F(HostControllerView, theSettingsWindowsControlsReachARunningTabAtOnce)
{
    auto session = openTab();
    auto* controller = hostController(*session);
    auto* view = controller->terminalView();
    ASSERT_TRUE(spinUntil([&] { return !controller->isStartupWatchRunning(); }));
    TerminalProfileStore profiles(defaults_);
    SettingsWindowSession settingsSession;
    // The settings view works on the same preferences_ object that the running tab follows, so a
    // change made through a control has to travel the whole way to the terminal view.
    SettingsView settings(preferences_, profiles, settingsSession);

    settings.selectTab(SettingsTab::typography);
    // Controls are looked up by object name on the current page, so the matching tab has to be
    // selected first.
    auto* slider = settings.page()->findChild<SliderRow*>("fontSizeRow")->slider();
    slider->setValue(slider->maximum());
    // The slider's maximum stands for 28 points.
    ASSERT_TRUE(spinUntil([&] { return view->font().pointSizeF() == 28; }));

    settings.selectTab(SettingsTab::appearance);
    // The tiles share one object name, so the wanted one is picked by its "skin" property. Its
    // click handler is called directly, without a mouse event.
    for (auto* tile : settings.page()->findChildren<SettingsTile*>("skinTile"))
        if (tile->property("skin").toString() == "seaSalt")
            tile->onClick();
    const auto seaSalt = *TerminalVisualSkin::fromRawValue("seaSalt");
    ASSERT_TRUE(spinUntil(
        [&] { return controller->lastAppliedPreferences() && controller->lastAppliedPreferences()->skin == seaSalt; }));

    settings.selectTab(SettingsTab::behavior);
    // The segment is found by the text title() gives for the shape, so the test does not repeat
    // the wording itself.
    for (auto* segment : settings.page()->findChild<QWidget*>("cursorShape")->findChildren<QToolButton*>())
        if (segment->text() == QString::fromStdString(title(TerminalCursorShape::underline)))
            segment->click();
    auto cursor = [&] {
        return view->terminal().terminalLock.withLock([&] { return view->terminal().options().cursorStyle; });
    };
    // Only the shape was chosen, so blinking keeps its default and the result is blinkUnderline.
    ASSERT_TRUE(spinUntil([&] { return cursor() == vorlith::CursorStyle::blinkUnderline; }));
    auto* more = settings.page()->findChild<QWidget*>("scrollbackStepper")->findChild<QToolButton*>("increment");
    more->click();
    // One step up from the default number of lines gives 3500.
    ASSERT_TRUE(spinUntil([&] { return view->appliedScrollbackLines == 3500; }));
}

TEST_F(HostControllerView, repliesToReplayedOutputNeverReachTheShell)
{
    auto session = openTab();
    auto* controller = hostController(*session);
    auto* view = controller->terminalView();
    ASSERT_TRUE(spinUntil([&] { return !controller->isStartupWatchRunning() && showsPrompt(*view); })) << screen(*view);
    // `cat -v` shows whatever reaches the pty ("^[" for ESC).
    controller->sendInput("printf 'cat-%s\\n' started; cat -v\r");
    ASSERT_TRUE(spinUntil([&] { return screen(*view).find("cat-started") != std::string::npos; })) << screen(*view);
    view->feedHistorical("\x1b[5n"); // answered with ESC [ 0 n when live
    spin(0.1);
    // An answer must not be kept back as typed input either, since it could then reach the shell
    // later.
    EXPECT_EQ(controller->typeAhead(), "");
    view->feed("\x1b[6n"); // answered with the cursor's row and column
    // The live query is the control: its answer, for example "^[[12;1R", proves that replies do
    // reach the pty and show on the screen. An answer to the earlier replayed query would have had
    // time to show by now as well.
    ASSERT_TRUE(spinUntil([&] { return std::regex_search(screen(*view), std::regex(R"(\^\[\[[0-9]+;[0-9]+R)")); }))
        << screen(*view);
    EXPECT_EQ(screen(*view).find("^[[0n"), std::string::npos) << screen(*view);
    // Control-C ends cat, so no program is left reading when the tab is closed.
    controller->sendInput("\x03");
}

TEST_F(HostControllerView, programsReadTheClipboardOnlyLiveAndOnlyWhenThePersonAllows)
{
    QGuiApplication::clipboard()->setText("the secret");
    auto session = openTab();
    auto* controller = hostController(*session);
    auto* view = controller->terminalView();
    ASSERT_TRUE(spinUntil([&] { return !controller->isStartupWatchRunning() && showsPrompt(*view); })) << screen(*view);
    // `cat -v` shows whatever reaches the pty ("^[" for ESC).
    controller->sendInput("printf 'cat-%s\\n' started; cat -v\r");
    ASSERT_TRUE(spinUntil([&] { return screen(*view).find("cat-started") != std::string::npos; })) << screen(*view);
    // An OSC 52 request with "?" in place of data asks for the clipboard's contents.
    const std::string query = "\x1b]52;c;?\x1b\\";
    // The start of the reply as cat -v prints it. The terminator is left out, so the match does
    // not depend on which one the reply uses.
    const std::string shown = "^[]52;c;" + base64Encode(std::string_view("the secret"));
    const auto question = [&] { return controller->clipboardPrompt().openQuestion(); };
    // Waits for the question, checks that it names the tab that asked, presses the button with the
    // given object name and waits until the question has closed. A failed ASSERT returns from this
    // lambda only.
    const auto answer = [&](const char* button) {
        ASSERT_TRUE(spinUntil([&] { return question() != nullptr; }, 5)) << "no question";
        EXPECT_TRUE(question()->text().contains(QString::fromStdString(session->displayTitle())))
            << question()->text().toStdString();
        question()->findChild<QPushButton*>(button)->click();
        ASSERT_TRUE(spinUntil([&] { return question() == nullptr; }, 5));
    };

    // Replayed output asks nothing and gets nothing.
    view->feedHistorical(query);
    // Something that must not happen cannot be waited for, so a question gets a fixed time in
    // which it could have opened.
    spin(0.2);
    EXPECT_EQ(question(), nullptr);

    view->feed(query);
    answer("deny");
    spin(0.3);
    EXPECT_EQ(screen(*view).find(shown), std::string::npos) << screen(*view);

    // The same request again: the earlier refusal is not remembered, so a new question opens. This
    // time the text reaches the program, which also shows that the search for it after the refusal
    // looked for the right thing.
    view->feed(query);
    answer("allowOnce");
    EXPECT_TRUE(spinUntil([&] { return screen(*view).find(shown) != std::string::npos; })) << screen(*view);
    controller->sendInput("\x03");
}

// Each path is put in single quotes and followed by a blank, so several paths stay separate words
// and the shell expands nothing inside them. A quote within a path closes the word, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'. Paths with a line break are left out,
// and if none remains there is no text at all.
TEST(FocusableLocalProcessTerminalViewTest, droppedFilesBecomeQuotedShellWords)
{
    struct Case {
        std::vector<std::string> paths;
        std::optional<std::string> text;
    };
    const std::vector<Case> cases{
        {{"/tmp/plain"}, "'/tmp/plain' "},
        {{"/tmp/with space", "/tmp/b"}, "'/tmp/with space' '/tmp/b' "},
        {{"/tmp/it's"}, "'/tmp/it'\\''s' "},
        {{"/tmp/$(rm -rf ~)"}, "'/tmp/$(rm -rf ~)' "},
        {{"/tmp/`id`;x"}, "'/tmp/`id`;x' "},
        {{"/tmp/line\nbreak"}, std::nullopt},
        {{"/tmp/line\nbreak", "/tmp/ok"}, "'/tmp/ok' "},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FocusableLocalProcessTerminalView::droppedPathsText(c.paths), c.text)
            << (c.paths.empty() ? "" : c.paths[0]);
}

TEST_F(HostControllerView, anOpaqueTerminalDrawsThroughGlAndATranslucentOneOnTheCpuPath)
{
    auto session = openTab();
    auto* controller = hostController(*session);
    auto* view = controller->terminalView();
    ASSERT_TRUE(spinUntil([&] { return controller->lastAppliedPreferences().has_value(); }));
    EXPECT_FALSE(view->isGlRendererActive()) << "the default opacity is translucent";

    // Full opacity switches the running view to GL, and 0.9 below switches it back, so the
    // renderer has to follow the preference in both directions without a new tab.
    preferences_.terminalOpacity.set(1.0);
    ASSERT_TRUE(spinUntil([&] { return view->isGlRendererActive(); })) << view->lastRenderSurfaceFailure();
    EXPECT_EQ(view->glBufferingMode(), vorlith::MetalBufferingMode::perFrameAggregated);
    EXPECT_EQ(view->glScaleFactorOverride(), std::nullopt);

    preferences_.terminalOpacity.set(0.9);
    ASSERT_TRUE(spinUntil([&] { return !view->isGlRendererActive(); }));
}

} // namespace
