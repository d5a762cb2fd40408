// A tab's host controller with the real daemon and a real bash: the start that waits for a
// stable view size, the tab prepared off screen and shown later, and mouse clicks synthesized
// for tools that reach a program which asked for mouse reports.

#include "app/ui/host/tests/BashTabsTest.h"
#include "Vorlith/terminal/snapshot/TerminalContentSnapshot.h"
#include "Vorlith/view/QtMainQueue.h"
#include "Vorlith/view/TerminalViewMouse.h"
#include "app/runtime/TerminalToolError.h"
#include "app/model/session/TerminalSession.h"
#include "app/model/session/tests/SessionFixture.h"
#include "app/runtime/tests/RuntimeClientFixture.h"
#include "app/ui/host/tests/HostTabTestSupport.h"
#include "app/ui/host/FocusableLocalProcessTerminalView.h"
#include "app/ui/host/TerminalHostContainer.h"
#include "app/ui/host/TerminalHostController.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "common/tests/TemporaryHome.h"
#include "runtime-core/codec/Failure.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

// Drives a tab's host controller against a live daemon and shell and checks what reaches the
// screen, the session's state or the program. Tests that need a shell type a command with
// sendInput and poll with spinUntil for its output, which arrives while the event loop runs. Such
// commands compute part of what they print: "echo ready-$((3*3))" is awaited as "ready-9", text
// that the echo of the typed line does not contain. Where the layout, the process names or the
// form of a mouse report are the subject, no shell is started and the views or functions are
// called directly.
class HostControllerStart : public BashTabsTest {
protected:
    // Shows the tab's view in `window` at 800×480 and starts its shell; true once the shell runs.
    static bool showAndStart(TerminalSession& session, QWidget& window)
    {
        auto* view = hostController(session)->terminalView();
        window.resize(800, 480);
        view->setParent(&window);
        view->setGeometry(0, 0, 800, 480);
        window.show();
        // Runs the event loop briefly, so that the show and resize events are handled before the
        // process start.
        spin(0.05);
        session.startProcessIfNeeded();
        // Runtime info can be there before the shell counts as running, so both are required. A
        // timeout gives false, which callers have to assert on.
        return spinUntil([&] { return session.runtimeInfo().has_value() && session.runtimeInfo()->running; });
    }

    static std::string screen(vorlith::TerminalView& view) { return screenText(view); }
    // A plain substring search: a marker must not occur in the typed command itself, or the echo
    // of that command would match before anything has run.
    static bool shows(vorlith::TerminalView& view, const std::string& text)
    {
        return screen(view).find(text) != std::string::npos;
    }
    // The grid as the shell's terminal has it, printed once the tab is running.
    static std::string gridText(FocusableLocalProcessTerminalView& view)
    {
        // Rows come first because stty size prints "rows cols", and tr turns its space into an x:
        // a grid of 24 rows and 80 columns is "size=24x80" on both sides.
        const auto grid = view.dimensions();
        return "size=" + std::to_string(grid.rows) + "x" + std::to_string(grid.cols);
    }
};

TEST_F(HostControllerStart, aStartThatWaitsForAStableSizeBeginsOnlyOnceTheViewStopsChanging)
{
    auto session = makeTab();
    auto* controller = hostController(*session);
    auto* view = controller->terminalView();
    QWidget window;
    view->setParent(&window);

    // Too narrow by one point: no start however long it waits.
    window.resize(119, 400);
    view->setGeometry(0, 0, 119, 400);
    window.show();
    controller->startWhenStable();
    // The size holds still all this time, so only the width can keep the start back. Checking the
    // pending flag as well shows that the request is kept and not dropped.
    spin(0.6);
    EXPECT_TRUE(controller->isStartPending());
    EXPECT_FALSE(controller->didStart());

    // Growing in steps shorter than the wait keeps postponing the start.
    for (int width = 300; width <= 700; width += 100) {
        // Five widths, 300 to 700, with 0.1 s after each. They are all wide enough for a start, so
        // here it is only the change of size that holds it back.
        window.resize(width, 420);
        view->setGeometry(0, 0, width, 420);
        spin(0.1);
        EXPECT_FALSE(controller->didStart()) << "at width " << width;
    }
    // Nothing changes the size after the last step, and startWhenStable is not called again: the
    // request made at the start must fire on its own.
    ASSERT_TRUE(spinUntil([&] { return controller->didStart(); }, 5));
    EXPECT_FALSE(controller->isStartPending());

    // The shell was made with the grid that the final size gives.
    ASSERT_TRUE(spinUntil([&] { return session->runtimeInfo().has_value(); }));
    // Read only now, when the size is final. The stty below asks the shell's own terminal and not
    // the view, so a match shows that the two agree.
    const auto want = gridText(*view);
    controller->sendInput("echo size=$(stty size | tr ' ' x)\r");
    ASSERT_TRUE(spinUntil([&] { return shows(*view, want); })) << want << "\n" << screen(*view);
}

TEST_F(HostControllerStart, aTabPreparedOffScreenIsRunningWhenItIsShownAndFollowsItsNewSize)
{
    auto session = makeTab();
    auto* controller = hostController(*session);
    controller->prewarm();
    auto* view = controller->terminalView();
    ASSERT_NE(controller->prewarmWindow(), nullptr);
    EXPECT_TRUE(controller->wasPrewarmed());
    // No event loop runs between prewarm and this check, so the start has to happen within the
    // call itself.
    EXPECT_TRUE(controller->didStart()) << "the shell starts at once, off screen";
    const auto prewarmedGrid = view->dimensions();
    EXPECT_TRUE(prewarmedGrid.cols != 80 || prewarmedGrid.rows != 24)
        << "the grid of the 900 by 560 window, not the default";
    controller->prewarm();
    EXPECT_EQ(controller->prewarmWindow()->geometry().size(), QSize(900, 560)) << "a second prewarm changes nothing";

    ASSERT_TRUE(spinUntil([&] { return session->runtimeInfo().has_value() && session->runtimeInfo()->running; }));
    // Kept as text now, because the view's grid changes once the tab moves to its live window.
    const auto prewarmedSize = gridText(*view);
    controller->sendInput("echo prewarmed-$((6*7)) size=$(stty size | tr ' ' x)\r");
    ASSERT_TRUE(spinUntil([&] { return shows(*view, "prewarmed-42 " + prewarmedSize); })) << prewarmedSize << "\n"
                                                                                          << screen(*view);

    // Handed out: the same shell, now in a live window of another size.
    controller->releasePrewarmWindow();
    // The view is used again right below, so giving up the window must leave the view alive.
    EXPECT_EQ(controller->prewarmWindow(), nullptr);
    QWidget window;
    window.resize(600, 300);
    view->setParent(&window);
    view->setGeometry(0, 0, 600, 300);
    view->show();
    window.show();
    // The live window is 600 wide against 900 before, so the column count has to change. Until it
    // does, gridText would still describe the old grid.
    ASSERT_TRUE(spinUntil([&] { return view->dimensions().cols != prewarmedGrid.cols; }));
    spin(0.4); // the resize reaches the daemon once the grid has held
    // Taken after the wait, so that the grid compared is the one the shell has been told about.
    const auto want = gridText(*view);
    controller->sendInput("echo size=$(stty size | tr ' ' x)\r");
    ASSERT_TRUE(spinUntil([&] { return shows(*view, want); })) << want << "\n" << screen(*view);
    EXPECT_TRUE(shows(*view, "prewarmed-42")) << "the same session";
}

TEST_F(HostControllerStart, theTabsViewsLayTheTerminalBetweenTwoMarginsOverTheGlassAndTint)
{
    auto session = makeTab(); // never started: only its views are used
    auto* controller = hostController(*session);
    auto* container = controller->container();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(controller->terminalView()->parentWidget(), container);
    // Qt keeps a widget's children in stacking order, the last one on top, so the order of this
    // list checks the layering. The test looks at the first five only, which leaves room for
    // further views above the terminal.
    const auto children = container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_GE(children.size(), 5);
    EXPECT_EQ(children.mid(0, 5),
              (QList<QWidget*>{container->visualEffectView(), container->tintView(), container->leadingMarginView(),
                               container->trailingMarginView(), controller->terminalView()}))
        << "bottom to top";

    struct Case {
        double fontSize;
        int width;
        int margin;
    };
    // Scaling the 6 of 14 pt in proportion would give 9 at 21 pt, but 8 is expected there. In a
    // container 6 wide the two margins take 3 each and leave the terminal a width of 6 - 2*3 = 0,
    // not a negative one.
    const std::vector<Case> cases{{14, 400, 6}, {10, 400, 4}, {21, 400, 8}, {14, 6, 3}};
    for (const auto& c : cases) {
        preferences_.fontSize.set(c.fontSize);
        // A changed preference reaches the view through the event loop. Laying out before the font
        // has arrived would give the margins of the previous case. The sizes are whole numbers, so
        // comparing them with == is exact.
        ASSERT_TRUE(spinUntil([&] { return controller->terminalView()->font().pointSizeF() == c.fontSize; }, 5));
        container->resize(c.width, 300);
        // Called directly, so the geometries can be checked without waiting for a layout pass.
        container->layoutViews();
        const auto name = std::to_string(c.fontSize) + "pt in " + std::to_string(c.width);
        EXPECT_EQ(container->visualEffectView()->geometry(), QRect(0, 0, c.width, 300)) << name;
        EXPECT_EQ(container->tintView()->geometry(), QRect(0, 0, c.width, 300)) << name;
        EXPECT_EQ(container->leadingMarginView()->geometry(), QRect(0, 0, c.margin, 300)) << name;
        EXPECT_EQ(container->trailingMarginView()->geometry(), QRect(c.width - c.margin, 0, c.margin, 300)) << name;
        // For the first case the terminal starts at x = 6 and is 400 - 12 = 388 wide, so it
        // touches both margins without overlapping them.
        EXPECT_EQ(controller->terminalView()->geometry(), QRect(c.margin, 0, c.width - 2 * c.margin, 300)) << name;
    }

    // The glass shows only when it is on; the margins take the terminal's background.
    preferences_.glassEnabled.set(false);
    // This test shows no window, so isVisible would be false either way. isHidden tells whether
    // the view itself was hidden.
    ASSERT_TRUE(spinUntil([&] { return container->visualEffectView()->isHidden(); }, 5));
    preferences_.glassEnabled.set(true);
    ASSERT_TRUE(spinUntil([&] { return !container->visualEffectView()->isHidden(); }, 5));
    const auto skin = preferences_.skin();
    const auto margin = container->leadingMarginView()->palette().color(QPalette::Window);
    const auto background = qColor(withClampedAlpha(skin.terminalBackgroundColor(), preferences_.terminalOpacity()));
    // QColor::rgb gives opaque values, so this compares the color alone and says nothing about the
    // opacity.
    EXPECT_EQ(margin.rgb(), background.rgb());

    // The glass blends at its opacity in a window the desktop cannot show through, and is a
    // lighter veil in one it shows through.
    const auto glassAlphaSeen = [&] {
        // Paints the glass view alone onto a transparent image, so the alpha of the centre pixel
        // is what the view itself contributes. The empty render flags leave out child widgets and
        // the window background, which would add to it.
        QImage image(container->visualEffectView()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        container->visualEffectView()->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image.pixelColor(image.width() / 2, image.height() / 2).alphaF();
    };
    preferences_.glassOpacity.set(0.72);
    // The tolerance covers 8-bit alpha: 0.72 * 255 = 183.6 is stored as a whole step, for instance
    // 184 / 255 = 0.7216.
    ASSERT_TRUE(spinUntil([&] { return std::abs(glassAlphaSeen() - 0.72) < 0.01; }, 5)) << glassAlphaSeen();
    setWindowShowsDesktop(container->window(), true);
    // Each call of glassAlphaSeen renders anew, so the changed window state must count at the next
    // paint, with no event loop in between.
    EXPECT_NEAR(glassAlphaSeen(), 0.72 * glassVeilShare, 0.01);
    setWindowShowsDesktop(container->window(), false);
    EXPECT_NEAR(glassAlphaSeen(), 0.72, 0.01);
}

TEST_F(HostControllerStart, aReattachAfterLostOutputErasesWhatAFullScreenProgramDrewOnTheNormalScreen)
{
    auto session = makeTab();
    auto* first = hostController(*session);
    auto* firstView = first->terminalView();
    QWidget window;
    ASSERT_TRUE(showAndStart(*session, window));

    // A full-screen program whose switch to the alternate screen will be lost with the output
    // the journal cannot keep (it holds 1 MiB) while no one is attached.
    first->sendInput("printf '\\e[?1049h'; sleep 2; head -c 2500000 /dev/zero | tr '\\0' x; "
                     "printf '\\e[?1049l'; echo; echo gap-$((40+2))\r");
    // The first view has to see the switch before it detaches. The program then sleeps 2 s, which
    // leaves time to detach before the 2,500,000 bytes and the switch back are written.
    ASSERT_TRUE(spinUntil([&] {
        const auto state = firstView->inputStateSnapshot();
        return state && state->isAlternateBuffer;
    }));
    // Whatever ends AI control writes its reason into the tab's archive: a detach writes none.
    auto archive = std::make_shared<ArchiveLog>();
    session->aiArchive = std::make_unique<RecordingArchive>(archive);
    first->terminate(true);
    EXPECT_EQ(archive->events, std::vector<std::string>{}) << "a detach released AI control";
    // The detach itself marks the session as one that needs its existing shell. The test never
    // sets this flag, and the second controller starts from the same session.
    ASSERT_TRUE(session->runtimeRequiresExisting);
    // Outlasts the 2 s sleep and leaves time for the output, so that the reattach comes after the
    // program has ended.
    spin(5);

    std::vector<std::optional<TerminalRuntimePresentationIssue>> issues;
    // Connected before the second controller exists, and collecting each change: the issue is
    // cleared again later, so a look at the current value could miss it.
    auto watch = session->runtimeConnectionIssue.changes().connect(
        [&](const std::optional<TerminalRuntimePresentationIssue>& issue) { issues.push_back(issue); });
    // Built directly on the same session, beside the controller that the session already has, to
    // stand for the tab being opened again.
    TerminalHostController second(environment_, session);
    auto* view = second.terminalView();
    view->setParent(&window);
    view->setGeometry(0, 0, 800, 480);
    view->show();
    spin(0.05);
    second.startWhenReady();
    ASSERT_TRUE(spinUntil([&] { return shows(*view, "gap-42"); })) << screen(*view);
    // The next check is for text that must be absent, so output that is still on its way gets time
    // to arrive first.
    spin(0.3);
    const auto shown = screen(*view);
    // Eight x in a row can only come from the flood, since the typed command has no such run.
    EXPECT_EQ(shown.find("xxxxxxxx"), std::string::npos) << "the program's drawing is gone\n" << shown;
    // The tab says output was lost, and says no more once output flows again.
    EXPECT_NE(std::find(issues.begin(), issues.end(), TerminalRuntimePresentationIssue::outputGap), issues.end());
    second.sendInput("echo after-$((1+1))\r");
    ASSERT_TRUE(spinUntil([&] { return shows(*view, "after-2"); })) << screen(*view);
    EXPECT_EQ(session->runtimeConnectionIssue.get(), std::nullopt);

    // Closing the tab's process gives up AI control; detaching keeps it.
    archive = std::make_shared<ArchiveLog>();
    // A fresh log, so that the exact comparison below covers what this close writes and nothing
    // earlier.
    session->aiArchive = std::make_unique<RecordingArchive>(archive);
    second.terminate(false);
    EXPECT_EQ(archive->events, std::vector<std::string>{"terminal_closed"});
    EXPECT_FALSE(session->aiArchive);
}

TEST(HostControllerAgentTest, anAgentIsKnownByTheLastComponentOfItsProcessName)
{
    // An empty kind means that the process is no known agent.
    struct Case {
        std::string name;
        std::optional<TerminalAgentKind> kind;
    };
    // The match is on the whole last component and is case-sensitive, so "codex-helper" and
    // "Codex" are refused. "codex/" ends in an empty component and counts as no agent, just like
    // the empty name.
    const std::vector<Case> cases{
        {"codex", TerminalAgentKind::codex},
        {"/usr/local/bin/codex", TerminalAgentKind::codex},
        {"claude", TerminalAgentKind::claude},
        {"fenmoor", TerminalAgentKind::fenmoor},
        {"codex-helper", std::nullopt},
        {"codex/", std::nullopt},
        {"Codex", std::nullopt},
        {"bash", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalHostController::agentKindForProcessName(c.name), c.kind) << c.name;
}

TEST_F(HostControllerStart, anAgentProgramInTheForegroundIsObservedAndLostWhenItEnds)
{
    // A script stands in for the agent: its file name is what makes it one, and its sleep keeps it
    // in the foreground long enough to be observed.
    const auto program = home_.root() / "codex";
    {
        // The inner scope closes the stream before the script is run. Until then the text may
        // still be in the buffer, and the system can refuse to execute a file that is open for
        // writing.
        std::ofstream out(program);
        out << "#!/bin/sh\necho agent-up\nsleep 30\n";
    }
    // A file made by ofstream has no execute permission, and the shell could not run it.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    auto session = makeTab();
    auto* controller = hostController(*session);
    auto* view = controller->terminalView();
    QWidget window;
    ASSERT_TRUE(showAndStart(*session, window));

    controller->sendInput("echo ready-$((3*3))\r");
    ASSERT_TRUE(spinUntil([&] { return shows(*view, "ready-9"); })) << screen(*view);
    controller->sendInput("\"$HOME/codex\"\r");
    ASSERT_TRUE(spinUntil([&] { return shows(*view, "agent-up"); })) << screen(*view);
    ASSERT_TRUE(spinUntil([&] {
        // Refreshed at every poll, because a single look could come before the program has taken
        // the foreground.
        controller->refreshAgentState(Date::now());
        const auto status = session->agentStatus();
        return status && status->kind == TerminalAgentKind::codex;
    })) << screen(*view);
    // The status has to come from watching the foreground process, so the runtime must not be the
    // one in charge of the agent.
    ASSERT_FALSE(session->runtimeOwnsAgent);
    EXPECT_EQ(session->agentStatus()->source, TerminalAgentSource::foregroundProcess);

    // Ctrl-C: the terminal turns this byte into SIGINT for the whole foreground group, which ends
    // the script together with its sleep. The status does not vanish then but stays with a reason.
    controller->sendInput("\x03");
    ASSERT_TRUE(spinUntil([&] {
        controller->refreshAgentState(Date::now());
        const auto status = session->agentStatus();
        return status && status->reason == TerminalAgentReason::foregroundLost;
    })) << screen(*view);
}

TEST_F(HostControllerStart, anAttachOnlyTabJoinsTheShellItsDaemonKeepsUnderTheRecoveryRoot)
{
    auto session = makeTab();
    auto* first = hostController(*session);
    auto* firstView = first->terminalView();
    QWidget window;
    ASSERT_TRUE(showAndStart(*session, window));
    first->sendInput("echo kept-$((40+2))\r");
    ASSERT_TRUE(spinUntil([&] { return shows(*firstView, "kept-42"); })) << screen(*firstView);
    // A copy taken before the detach. Its pid and generation are what the recovered tab is
    // measured against.
    const auto info = *session->runtimeInfo();
    first->terminate(true);
    spin(0.2);

    // Recovered in an application whose own root is elsewhere.
    TerminalHostEnvironment elsewhere{qtMain_, (home_.root() / "other-root").string(), daemonExecutable(),
                                      &preferences_};
    // It gets the first tab's id, which ties it to the same daemon session. The lambda refers to
    // elsewhere, so that object has to live as long as the lambda can be called.
    auto recovered = TerminalSession::make(qtMain_, 9, TerminalLaunchConfiguration::localShell(), session->id,
                                           [&elsewhere](std::weak_ptr<TerminalSession> s) {
                                               return std::make_unique<TerminalHostController>(elsewhere, std::move(s));
                                           });
    sessions_.push_back(recovered);
    // These four fields are set before startProcessIfNeeded. The recovery root names the directory
    // of the first tab's daemon, while the controller's own environment points to other-root,
    // where no such shell exists.
    recovered->runtimeRequiresExisting = true;
    recovered->runtimeAttachOnly = true;
    recovered->runtimeGenerationToRestore = info.generation;
    recovered->runtimeRecoveryRoot = root_;
    auto* controller = hostController(*recovered);
    auto* view = controller->terminalView();
    view->setParent(&window);
    view->setGeometry(0, 0, 800, 480);
    view->show();
    recovered->startProcessIfNeeded();
    ASSERT_TRUE(spinUntil([&] { return recovered->runtimeInfo().has_value(); })) << screen(*view);
    // The first shell is still alive, so a newly started one would have a different pid.
    EXPECT_EQ(recovered->runtimeInfo()->pid, info.pid) << "the same shell";
    EXPECT_FALSE(controller->isStartupWatchRunning()) << "nothing starts: no cover";
    // This text was printed before the detach and this view has never shown it, so it can only
    // come from the replayed output.
    ASSERT_TRUE(spinUntil([&] { return shows(*view, "kept-42"); })) << screen(*view);
    controller->sendInput("echo joined-$((6*7))\r");
    ASSERT_TRUE(spinUntil([&] { return shows(*view, "joined-42"); })) << screen(*view);
    EXPECT_FALSE(std::filesystem::exists(home_.root() / "other-root" / "runtime.sock"))
        << "no daemon was started under the application's own root";
}

TEST_F(HostControllerStart, replayedHistoryIsShownButNeverAnswered)
{
    auto session = makeTab();
    QWidget window;
    ASSERT_TRUE(showAndStart(*session, window));
    auto* controller = hostController(*session);
    auto* view = controller->terminalView();
    // Whatever reaches the pty lands in a file, visibly ("^[" for ESC), with no echo.
    const auto received = home_.root() / "received";
    // Raw mode passes the answers on byte by byte, without waiting for a line end, and exec puts
    // cat in the place of bash, so no shell interprets them. The printf assembles "cat-started",
    // which the typed line does not contain.
    controller->sendInput("stty raw -echo; printf 'cat-%s' started; exec cat -v > " + received.string() + "\r");
    ASSERT_TRUE(spinUntil([&] { return shows(*view, "cat-started"); })) << screen(*view);

    const std::string status = "\x1b[5n";   // answered with ESC [ 0 n
    const std::string position = "\x1b[6n"; // answered with the cursor position
    // Each case ends with a live query whose answer marks where the case's answers end.
    const std::string mark = "\x1b[>c";
    const std::string markAnswer = "^[[>65;20;1c";
    struct Case {
        std::string name;
        std::string bytes;
        // The number of leading bytes of the batch that are history. Queries within them must get
        // no answer.
        std::int64_t historicalPrefix;
        std::string reply; // a pattern of what reaches the program before the mark's answer
    };
    // The status query is 4 bytes long (ESC [ 5 n), so a prefix of 4 in the last case ends exactly
    // between the two queries: only the position query is live, and only a cursor report may come
    // back.
    const std::vector<Case> cases{
        {"all history (prefix past the end)", status, 100, ""},
        {"live", status, 0, R"(\^\[\[0n)"},
        {"negative prefix counts as none", status, -5, R"(\^\[\[0n)"},
        {"history then live in one batch", status + position, 4, R"(\^\[\[[0-9]+;[0-9]+R)"},
    };
    // Length of the file after the previous case. The file only grows, so everything beyond it
    // belongs to the current case.
    std::size_t seen = 0;
    for (const auto& c : cases) {
        bool done = false;
        view->feedRuntimeOutput(c.bytes, c.historicalPrefix, [&] { done = true; });
        ASSERT_TRUE(spinUntil([&] { return done; }, 5)) << c.name;
        spin(0.1);
        // History mode must end with its batch, even when the prefix of 100 goes far beyond the 4
        // bytes fed. Otherwise the mark that follows would get no answer either.
        EXPECT_FALSE(view->isReplayingHistoricalOutput()) << c.name;
        done = false;
        view->feedRuntimeOutput(mark, 0, [&] { done = true; });
        ASSERT_TRUE(spinUntil([&] { return done; }, 5)) << c.name;
        std::string text;
        ASSERT_TRUE(spinUntil([&] {
            text = readWholeFile(received.string());
            // The size check matters from the second case on: the file then already ends with the
            // mark's answer of the case before.
            return text.size() >= seen + markAnswer.size() && text.ends_with(markAnswer);
        })) << c.name
            << ": " << text;
        // What lies between the old end and the mark's answer. For an empty pattern regex_match
        // accepts only an empty string, so a stray answer fails the case.
        const auto answers = text.substr(seen, text.size() - seen - markAnswer.size());
        EXPECT_TRUE(std::regex_match(answers, std::regex(c.reply))) << c.name << ": " << answers;
        seen = text.size();
    }
    EXPECT_EQ(controller->typeAhead(), "") << "answers are no typing";
}

TEST_F(HostControllerStart, toolClicksBecomeTheReportsOfTheProgramsMouseMode)
{
    auto session = makeTab(); // never started: only its view and delegate are used
    auto* view = hostController(*session)->terminalView();
    // The 64-bit arguments pick the terminal's own resize in columns and rows instead of the
    // widget's in pixels. 300 columns make room for the cases at column 223.
    view->resize(std::int64_t{300}, std::int64_t{40});
    using Button = vorlith::TerminalViewMouseButton;
    // Cells count from 0 here. An empty report without an error means that the program wants no
    // reports, while a set error means that the call has to throw.
    struct Case {
        std::string name;
        std::string modes;
        std::int64_t column, row;
        std::optional<std::string> report;
        std::optional<TerminalToolError> error{};
    };
    // The X10 form sends each value as one byte, 32 + value: button 0 is a space, column 5 is 5 +
    // 1 + 32 = 38 or '&', and row 3 is 36 or '$'. Column 223 would need 223 + 1 + 32 = 256, which
    // no byte holds. SGR writes decimal numbers instead, with M for press and m for release.
    const std::vector<Case> cases{
        {"reporting off", "", 5, 3, std::nullopt},
        {"X10 mode: press only", "\x1b[?9h", 5, 3, "\x1b[M" + std::string{' ', '&', '$'}},
        {"VT200 with SGR: press and release", "\x1b[?1000h\x1b[?1006h", 5, 3, "\x1b[<0;6;4M\x1b[<0;6;4m"},
        {"button tracking with SGR", "\x1b[?1002h\x1b[?1006h", 0, 0, "\x1b[<0;1;1M\x1b[<0;1;1m"},
        {"SGR carries column 223", "\x1b[?1000h\x1b[?1006h", 223, 0, "\x1b[<0;224;1M\x1b[<0;224;1m"},
        {"X10 encoding cannot carry column 223", "\x1b[?1000h", 223, 0, std::nullopt,
         TerminalToolError::mouseCoordinateNotRepresentable},
        {"outside the grid", "\x1b[?1000h\x1b[?1006h", 300, 0, std::nullopt,
         TerminalToolError::mousePositionOutOfBounds},
        {"negative row", "\x1b[?1000h\x1b[?1006h", 0, -1, std::nullopt, TerminalToolError::mousePositionOutOfBounds},
    };
    for (const auto& c : cases) {
        // One view serves all cases, so the modes left on by the previous case are switched off
        // first.
        view->feed("\x1b[?9l\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l" + c.modes);
        try {
            EXPECT_EQ(view->synthesizeMouseClickReport(Button::left, c.column, c.row), c.report) << c.name;
            EXPECT_FALSE(c.error) << c.name << ": expected a failure";
        } catch (const Failure<TerminalToolError>& failure) {
            // Also catches an unexpected failure: c.error is empty then and differs from the one
            // thrown.
            EXPECT_EQ(std::optional(failure.error), c.error) << c.name;
        }
    }
    // The controller's form: 1-based cells, and every refusal is an error.
    auto* controller = hostController(*session);
    const auto toolError = [&](std::int64_t column, std::int64_t row) -> std::optional<TerminalToolError> {
        try {
            (void)controller->toolMouseReport(TerminalToolMouseButton::right, column, row);
            return std::nullopt;
        } catch (const Failure<TerminalToolError>& failure) {
            return failure.error;
        }
    };
    view->feed("\x1b[?1000l\x1b[?1006l");
    EXPECT_EQ(toolError(1, 1), TerminalToolError::mouseReportingUnavailable) << "program takes no reports";
    view->feed("\x1b[?1000h\x1b[?1006h");
    const auto cols = view->dimensions().cols;
    // The right button is code 2 in SGR. The cells are already 1-based, so the last column goes
    // into the report unchanged and is still inside the grid.
    EXPECT_EQ(controller->toolMouseReport(TerminalToolMouseButton::right, cols, 1),
              "\x1b[<2;" + std::to_string(cols) + ";1M\x1b[<2;" + std::to_string(cols) + ";1m");
    for (const auto& [column, row] : std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 1}, {cols + 1, 1}, {1, 0}})
        EXPECT_EQ(toolError(column, row), TerminalToolError::mousePositionOutOfBounds) << column << "," << row;
    // The view's own switch outweighs the program's modes, which are still on. The view then
    // returns no report, while the controller throws.
    view->mouse().allowMouseReporting = false;
    EXPECT_EQ(view->synthesizeMouseClickReport(Button::left, 1, 1), std::nullopt) << "reporting turned off";
    EXPECT_EQ(toolError(1, 1), TerminalToolError::mouseReportingUnavailable) << "reporting turned off";
}

TEST_F(HostControllerStart, aToolClickReachesAProgramThatAskedForMouseReports)
{
    auto session = makeTab();
    auto* controller = hostController(*session);
    auto* view = controller->terminalView();
    QWidget window;
    ASSERT_TRUE(showAndStart(*session, window));

    // The program turns on SGR mouse reports and prints the first 18 bytes it reads.
    controller->sendInput("stty raw -echo; printf '\\e[?1000h\\e[?1006h'; r=$(dd bs=1 count=18 2>/dev/null); "
                          "printf '\\e[?1000l\\e[?1006l'; stty sane; printf 'got=%q\\n' \"$r\"\r");
    // Without this wait the modes could still be off, and the click would give no report.
    ASSERT_TRUE(spinUntil([&] {
        const auto state = view->inputStateSnapshot();
        return state && state->mouseMode != vorlith::Terminal::MouseMode::off;
    })) << screen(*view);
    const auto report = view->synthesizeMouseClickReport(vorlith::TerminalViewMouseButton::left, 5, 3);
    // Each half is 9 bytes, so press and release together make the 18 that dd waits for. With
    // fewer the program would go on reading and never print its line.
    ASSERT_EQ(report, "\x1b[<0;6;4M\x1b[<0;6;4m");
    spin(0.1);
    controller->sendInput(*report);
    // The %q of bash's printf writes the ESC byte as \E inside $'...', so the reports show up as
    // readable text.
    ASSERT_TRUE(spinUntil([&] { return shows(*view, "got=$'\\E[<0;6;4M\\E[<0;6;4m'"); })) << screen(*view);
}

} // namespace

TEST_F(HostControllerStart, theToolBridgeReadsTheRunningTabsScreenHistoryAndDaemonLink)
{
    auto session = makeTab();
    auto* controller = hostController(*session);
    QWidget window;
    ASSERT_TRUE(showAndStart(*session, window));
    controller->sendInput("echo tool-$((6*7))\r");
    // Declared outside the polling lambda, so the checks below work on the read that satisfied it.
    TerminalHostToolScreen read;
    ASSERT_TRUE(spinUntil([&] {
        read = controller->toolScreen(100000);
        return read.screen.find("tool-42") != std::string::npos && read.history.find("tool-42") != std::string::npos;
    })) << read.screen;
    const auto grid = controller->terminalView()->dimensions();
    EXPECT_EQ(read.columns, grid.cols);
    EXPECT_EQ(read.rows, grid.rows);
    // Rows are joined by newlines with none after the last one: 24 rows give 23.
    EXPECT_EQ(static_cast<std::int64_t>(std::count(read.screen.begin(), read.screen.end(), '\n')), grid.rows - 1);

    const auto status = controller->toolStatus();
    EXPECT_EQ(status.runtimeConnected, true);
    EXPECT_FALSE(status.runtimeErrorCode);
    // Output may still arrive: the short read is the end of the full one read right before it.
    EXPECT_TRUE(spinUntil([&] {
        const auto full = controller->toolScreen(100000).history;
        // The argument limits the history from its end. The size check comes first because substr
        // would throw if its start were computed from fewer than 5 characters.
        return full.size() >= 5 && controller->toolScreen(5).history == full.substr(full.size() - 5);
    }));
    // Zero means no history at all, not an unlimited one.
    EXPECT_EQ(controller->toolScreen(0).history, "");
    EXPECT_GT(controller->toolStatus().contentRevision, 0);
}
