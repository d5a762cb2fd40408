// The host controller's input roads with the real daemon and a real bash: tool and AI input
// under the tab's AI control lease, mouse reports a tool sends, the reminder policy the
// daemon session gets from the settings, the busy question, the tab's activation, and the
// safety alerts that hold back a dangerous line or a paste of several lines until the user agrees.

#include "app/platform/images/tests/EncodedImages.h"
#include "Vorlith/view/QtMainQueue.h"
#include "Vorlith/view/TerminalViewPasteboard.h"
#include "app/features/gallery/TerminalGalleryProtocol.h"
#include "app/model/session/TerminalSession.h"
#include "app/runtime/tests/RuntimeClientFixture.h"
#include "app/ui/host/tests/HostTabTestSupport.h"
#include "app/ui/host/FocusableLocalProcessTerminalView.h"
#include "app/ui/host/SafetyConfirmationAlert.h"
#include "app/ui/host/SafetyPreviewTextView.h"
#include "app/ui/host/TerminalHostController.h"
#include "app/ui/host/tests/SafetyAlertTestSupport.h"
#include "app/ui/host/tests/ShownBashTabTest.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "common/tests/TemporaryHome.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <regex>
#include <thread>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

using InputError = TerminalHostController::InputError;

// One outcome of an input completion: unset until it arrives.
struct Outcome {
    bool arrived = false;
    std::optional<InputError> error;

    TerminalHostController::InputCompletion completion()
    {
        return [this](const std::optional<InputError>& e) {
            arrived = true;
            error = e;
        };
    }
};

class HostControllerInput : public ShownBashTabTest {
protected:
    bool screenShows(std::string_view text) { return screen().find(text) != std::string::npos; }

    // The daemon's lease for `owner` (none releases it), as a tool bridge takes it.
    void changeLease(TerminalHostController& controller, TerminalRuntimeAction action, const std::string& owner)
    {
        bool done = false;
        controller.runtime()->handle()->changeControl(
            action, owner, [&](TerminalRuntimeResult<TerminalRuntimeResponse> r) {
                EXPECT_TRUE(std::holds_alternative<TerminalRuntimeResponse>(r));
                done = true;
            });
        ASSERT_TRUE(spinUntil([&] { return done; }));
    }

    // The screen's rows joined without line breaks, trailing blanks dropped: wrapped text reads on.
    std::string joinedScreen()
    {
        auto* view = hostController(*session_)->view();
        std::string text;
        for (auto line : view->lineTexts(0, view->dimensions().rows)) {
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            text += line;
        }
        return text;
    }
    bool joinedScreenShows(std::string_view text) { return joinedScreen().find(text) != std::string::npos; }

    // `cat -v` in the tab's bash: whatever reaches the pty is echoed visibly ("^[" for ESC, "^G" for BEL).
    // The tab counts as busy once the line is sent, while bash's line editor may still hold the pty
    // without echo; the line prints a word its echo does not contain once the shell has let go.
    static constexpr const char* catLine = "printf 'cat-%s\\n' started; cat -v\r";
    static constexpr const char* catStarted = "cat-started";
    void runCat(TerminalHostController& controller)
    {
        controller.sendInput(catLine);
        ASSERT_TRUE(spinUntil([&] { return controller.hasForegroundProcess() && screenShows(catStarted); }));
    }

    static std::string frame(std::string_view id, int index, int total, std::string_view payload)
    {
        return "\x1b]7771;v=1;drop;" + std::string(id) + ";" + std::to_string(index) + ";" + std::to_string(total) + ";"
               + std::string(payload) + "\a";
    }
    static std::string echoed(std::string_view id, int index, int total, std::string_view payload)
    {
        return "^[]7771;v=1;drop;" + std::string(id) + ";" + std::to_string(index) + ";" + std::to_string(total) + ";"
               + std::string(payload) + "^G";
    }
};

TEST_F(HostControllerInput, onlyTheLeaseHoldersInputReachesTheShellWhileAToolControlsTheTab)
{
    auto& controller = openTab();

    // Without the daemon's lease the daemon refuses AI input; the refusal is recorded.
    Outcome unleased;
    controller.submitToolInput("echo unleased\r", "agent-a", unleased.completion());
    ASSERT_TRUE(spinUntil([&] { return unleased.arrived; }));
    ASSERT_TRUE(unleased.error.has_value());
    EXPECT_TRUE(controller.runtimeInputErrorCode().has_value());
    EXPECT_EQ(session_->runtimeConnectionIssue.get(), TerminalRuntimePresentationIssue::inputRejected);

    changeLease(controller, TerminalRuntimeAction::acquireControl, "agent-a");
    ASSERT_TRUE(spinUntil([&] { return session_->aiLease.get() && session_->aiLease.get()->owner == "agent-a"; }));

    // The holder's input reaches bash; a committed input clears the refusal.
    Outcome held;
    controller.submitToolInput("echo leased-$((6*7))\r", "agent-a", held.completion());
    ASSERT_TRUE(spinUntil([&] { return held.arrived; }));
    EXPECT_FALSE(held.error.has_value());
    ASSERT_TRUE(spinUntil([&] { return screenShows("leased-42"); })) << screen();
    EXPECT_FALSE(controller.runtimeInputErrorCode().has_value());
    EXPECT_EQ(session_->runtimeConnectionIssue.get(), std::nullopt);

    // Another owner is refused by the lease before anything is queued.
    Outcome other;
    controller.submitToolInput("echo intruder\r", "agent-b", other.completion());
    ASSERT_TRUE(other.arrived) << "refused at once";
    EXPECT_EQ(other.error, std::optional<InputError>(TerminalAIControlError::owned));

    // The user's typing is held back by the gate while the tool controls the tab.
    controller.sendInput("echo typed-$((5+5))\r");
    ASSERT_TRUE(spinUntil([&] { return controller.runtimeInputErrorCode() == "input_rejected"; }))
        << "refused by the gate, not sent for the daemon to refuse";
    // Without a completion of its own, the holder's input reports to the pending observer.
    Outcome observed;
    controller.setPendingRuntimeToolInputObserver(observed.completion());
    bool finalRan = false;
    controller.sendRuntimeToolInput("echo after-$((1+1))\r", "agent-a", nullptr, [&] { finalRan = true; });
    ASSERT_TRUE(spinUntil([&] { return observed.arrived && finalRan; }));
    EXPECT_FALSE(observed.error.has_value());
    ASSERT_TRUE(spinUntil([&] { return screenShows("after-2"); })) << screen();
    EXPECT_FALSE(screenShows("typed-10")) << screen();
    EXPECT_FALSE(screenShows("intruder")) << screen();

    // Once the lease is given back, typing reaches the shell again.
    changeLease(controller, TerminalRuntimeAction::releaseControl, "agent-a");
    ASSERT_TRUE(spinUntil([&] { return !session_->aiLease.get(); }));
    controller.sendInput("echo free-$((2+3))\r");
    ASSERT_TRUE(spinUntil([&] { return screenShows("free-5"); })) << screen();
}

TEST_F(HostControllerInput, aProgramsCursorQueryIsAnsweredAsAReplyNotTypingEvenWhileAnAgentHoldsTheTab)
{
    auto& controller = openTab();
    // bash asks where the cursor is and prints the answer's row and column after its mark; the
    // mark is computed, so the typed line never shows it. `read -n` keeps the echo on.
    const auto query = [](int mark) {
        return "IFS= read -r -d R -n 32 -t 10 -p $'\\e[6n' pos; echo cpr-$((" + std::to_string(mark - 1)
               + "+1))-${pos#*[}\r";
    };
    const auto answered = [&](int mark) {
        return std::regex_search(screen(), std::regex("cpr-" + std::to_string(mark) + "-[0-9]+;[0-9]+"));
    };

    controller.sendInput(query(42));
    ASSERT_TRUE(spinUntil([&] { return answered(42); })) << screen();
    // The answer is no typing: nothing of it waits to join a command line, and the line typed
    // next is the next command as typed.
    EXPECT_EQ(session_->commands().pendingCommandBytes(), "");
    controller.sendInput("echo next-$((2+2))\r");
    ASSERT_TRUE(spinUntil([&] { return screenShows("next-4"); })) << screen();
    const auto& blocks = session_->commands().commandBlocks();
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.back().command, "echo next-$((2+2))");

    // Under an agent's lease the daemon refuses the user's typing, but the answer still goes.
    changeLease(controller, TerminalRuntimeAction::acquireControl, "agent-a");
    ASSERT_TRUE(spinUntil([&] { return session_->aiLease.get() && session_->aiLease.get()->owner == "agent-a"; }));
    Outcome held;
    controller.submitToolInput(query(43), "agent-a", held.completion());
    ASSERT_TRUE(spinUntil([&] { return held.arrived; }));
    EXPECT_FALSE(held.error.has_value());
    ASSERT_TRUE(spinUntil([&] { return answered(43); })) << screen();
    EXPECT_FALSE(controller.runtimeInputErrorCode().has_value());
    EXPECT_EQ(session_->runtimeConnectionIssue.get(), std::nullopt);
    changeLease(controller, TerminalRuntimeAction::releaseControl, "agent-a");
}

TEST_F(HostControllerInput, aToolsMouseReportReachesTheProgramUnderTheLeaseAndTheTabCountsAsBusyMeanwhile)
{
    auto& controller = openTab();
    ASSERT_TRUE(spinUntil([&] { return !controller.hasForegroundProcess(); })) << "idle at the prompt";

    changeLease(controller, TerminalRuntimeAction::acquireControl, "agent-a");
    ASSERT_TRUE(spinUntil([&] { return session_->aiLease.get().has_value(); }));
    Outcome started;
    controller.submitToolInput(catLine, "agent-a", started.completion());
    ASSERT_TRUE(spinUntil([&] { return started.arrived; }));
    ASSERT_FALSE(started.error.has_value());
    ASSERT_TRUE(spinUntil([&] { return controller.hasForegroundProcess() && screenShows(catStarted); }));

    // A report of another owner is refused; the holder's report reaches cat.
    Outcome refused;
    controller.submitToolMouseEvent("\x1b[M !!", "agent-b", refused.completion());
    ASSERT_TRUE(refused.arrived);
    EXPECT_EQ(refused.error, std::optional<InputError>(TerminalAIControlError::owned));
    Outcome clicked;
    controller.submitToolMouseEvent("\x1b[M $$\r", "agent-a", clicked.completion());
    ASSERT_TRUE(spinUntil([&] { return clicked.arrived; }));
    EXPECT_FALSE(clicked.error.has_value());
    ASSERT_TRUE(spinUntil([&] { return screenShows("^[[M $$"); })) << screen();
    EXPECT_FALSE(screenShows("^[[M !!")) << screen();

    Outcome interrupted;
    controller.submitToolInput("\x03", "agent-a", interrupted.completion());
    ASSERT_TRUE(spinUntil([&] { return interrupted.arrived; }));
    changeLease(controller, TerminalRuntimeAction::releaseControl, "agent-a");
    controller.sendInput("echo back\r");
    ASSERT_TRUE(spinUntil([&] { return screenShows("back\n") && !controller.hasForegroundProcess(); })) << screen();
}

TEST_F(HostControllerInput, galleryFramesReachTheProgramInOrderWithNoOtherInputBetweenThem)
{
    auto& controller = openTab();
    int aborts = 0;
    auto abort = [&] { ++aborts; };

    // Nothing goes to a program that has not joined the gallery.
    EXPECT_FALSE(controller.sendGalleryFrames({frame("a", 0, 1, "QQ==")}, "\x1b]7771;drop;a", abort));
    EXPECT_EQ(aborts, 1);

    // The program greets the gallery in its output.
    controller.sendInput("printf '\\033]7771;v=1;hello;\\007'\r");
    ASSERT_TRUE(spinUntil([&] { return session_->gallery.joined(); }));
    runCat(controller);
    ASSERT_TRUE(controller.sendGalleryFrames(
        {frame("a", 0, 3, "QQ=="), frame("a", 1, 3, "Qg=="), frame("a", 2, 3, "Qw==")}, "\x1b]7771;drop;a", abort));
    controller.sendInput("X");
    const auto whole = echoed("a", 0, 3, "QQ==") + echoed("a", 1, 3, "Qg==") + echoed("a", 2, 3, "Qw==") + "X";
    ASSERT_TRUE(spinUntil([&] { return joinedScreenShows(whole); })) << joinedScreen();
    EXPECT_EQ(aborts, 1);

    // The program leaves after the first frame: the rest stays back and the abort runs once.
    ASSERT_TRUE(controller.sendGalleryFrames(
        {frame("b", 0, 3, "RA=="), frame("b", 1, 3, "RQ=="), frame("b", 2, 3, "Rg==")}, "\x1b]7771;drop;b", abort));
    session_->gallery.handleFrame("v=1;bye;");
    controller.sendInput("Y");
    ASSERT_TRUE(spinUntil([&] { return joinedScreenShows(echoed("b", 0, 3, "RA==") + "Y"); })) << joinedScreen();
    EXPECT_EQ(aborts, 2);
    EXPECT_FALSE(joinedScreenShows("RQ==")) << joinedScreen();
    EXPECT_FALSE(joinedScreenShows("Rg==")) << joinedScreen();
}

TEST_F(HostControllerInput, aPastedImageGoesToAJoinedGalleryOnceAllowedAndTheTextPasteAlwaysFollows)
{
    auto& controller = openTab();
    auto* view = controller.view();
    auto& gallery = session_->gallery;
    const QByteArray png = QByteArray::fromStdString(encodedImage(solidImage(2, 2)));
    auto clip = [&](bool image, const QString& text) {
        auto* data = new QMimeData;
        if (image)
            data->setData("image/png", png);
        data->setText(text);
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    };
    int asked = 0;
    bool allow = true;
    controller.confirmGalleryPaste = [&](TerminalSession&) {
        ++asked;
        return allow;
    };

    // Not joined: the failure is noted and the text is still pasted.
    clip(true, "echo pasted-one");
    view->pasteboard().pasteFromClipboard();
    EXPECT_EQ(gallery.pasteFailure(), TerminalGalleryPasteFailure::notJoined);
    ASSERT_TRUE(spinUntil([&] { return screenShows("echo pasted-one"); })) << screen();
    // No image on the clipboard clears the failure.
    clip(false, "-two");
    view->pasteboard().pasteFromClipboard();
    EXPECT_EQ(gallery.pasteFailure(), std::nullopt);
    controller.sendInput("\x15"); // the line is not run

    // Joined: the user is asked once for this program; a refusal sends nothing.
    gallery.handleFrame("v=1;hello;");
    runCat(controller);
    allow = false;
    clip(true, "refused");
    view->pasteboard().pasteFromClipboard();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(gallery.items().empty());
    ASSERT_TRUE(spinUntil([&] { return joinedScreenShows("refused"); })) << joinedScreen();
    EXPECT_FALSE(joinedScreenShows("7771")) << joinedScreen();
    clip(true, "");
    view->pasteboard().pasteFromClipboard();
    EXPECT_EQ(asked, 1);

    // A program that greets again is asked about anew; allowed, the drop of a fresh lower-case
    // paste id goes out before the text, and the entry waits for the program's answer.
    gallery.handleFrame("v=1;hello;");
    allow = true;
    clip(true, "after");
    view->pasteboard().pasteFromClipboard();
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(gallery.items().size(), 1u);
    const auto id = gallery.items().front().id;
    EXPECT_EQ(gallery.items().front().state.kind, TerminalGalleryItem::State::Kind::pending);
    EXPECT_TRUE(Uuid::parse(id).has_value()) << id;
    EXPECT_EQ(id.find_first_of("ABCDEF"), std::string::npos) << id;
    const auto drop = TerminalGalleryProtocol::makeDrop(id, png.toStdString());
    ASSERT_TRUE(drop && drop->frames.size() == 1);
    std::string shown = drop->frames.front();
    shown.replace(0, 1, "^[");
    shown.replace(shown.size() - 1, 1, "^G");
    ASSERT_TRUE(spinUntil([&] {
        const auto text = joinedScreen();
        const auto at = text.find(shown);
        return at != std::string::npos && text.find("after", at) != std::string::npos;
    })) << joinedScreen();
    EXPECT_EQ(gallery.pasteFailure(), std::nullopt);
    // The drop is nothing the user typed: neither the command line nor the safety record holds it.
    EXPECT_EQ(session_->commands().pendingCommandBytes().find("7771"), std::string::npos);
    EXPECT_EQ(controller.runtime()->gate().pendingSafetyInputBytes.find("7771"), std::string::npos);
    clip(true, "");
    view->pasteboard().pasteFromClipboard();
    EXPECT_EQ(asked, 2);

    // Twelve entries: nothing is written.
    for (int i = 0; gallery.items().size() < TerminalGalleryProtocol::maxImages; ++i)
        ASSERT_TRUE(gallery.addPending("held-" + std::to_string(i), nullptr));
    view->pasteboard().pasteFromClipboard();
    EXPECT_EQ(gallery.pasteFailure(), TerminalGalleryPasteFailure::thumbnailLimit);

    // Deleting: a rejected entry is removed here, a mutable ready one by the program, others stay.
    gallery.handleFrame(R"(v=1;list;[{"id":"bad","name":"b","mutable":true},{"id":"fixed","name":"f","mutable":false},)"
                        R"({"id":"mine","name":"m","mutable":true}])");
    gallery.handleFrame("v=1;reject;bad;busy");
    for (const char* item : {"gone", "bad", "held-0", "fixed", "mine"})
        controller.deleteGalleryItem(item);
    EXPECT_FALSE(gallery.item("bad"));
    EXPECT_TRUE(gallery.item("fixed") && gallery.item("mine") && gallery.item("held-0"));
    ASSERT_TRUE(spinUntil([&] { return joinedScreenShows("^[]7771;v=1;delete;mine;0;1;^G"); })) << joinedScreen();
    EXPECT_FALSE(joinedScreenShows("delete;fixed")) << joinedScreen();
    EXPECT_FALSE(joinedScreenShows("delete;held-0")) << joinedScreen();
}

TEST_F(HostControllerInput, theDaemonSessionFollowsTheNotificationSettings)
{
    preferences_.notifyProcessExits.set(true);
    preferences_.longCommandNotificationThresholdSeconds.set(12);
    auto& controller = openTab();
    auto policy = [&] {
        return session_->runtimeInfo.get() ? session_->runtimeInfo.get()->reminderPolicy : std::nullopt;
    };
    ASSERT_TRUE(spinUntil([&] { return policy() && policy()->processExits && policy()->longCommandSeconds == 12; }));

    // A later change reaches the running session.
    preferences_.notifyTerminalBell.set(false);
    preferences_.failureNotificationMinimumDurationSeconds.set(2.5);
    ASSERT_TRUE(spinUntil([&] { return policy() && !policy()->bells && policy()->failureMinimumSeconds == 2.5; }));
    // One the daemon would refuse leaves the session's policy as it was, and the tab connected.
    preferences_.longCommandNotificationThresholdSeconds.set(-1);
    controller.applyPreferences(preferences_);
    spin(0.3);
    EXPECT_EQ(policy()->longCommandSeconds, 12);
    EXPECT_EQ(session_->runtimeConnectionIssue.get(), std::nullopt);
}

TEST_F(HostControllerInput, activatingATabShowsItAndReportsWhenItBecameVisibleOrChangedWindow)
{
    auto& controller = openTab();
    auto* view = controller.view();

    struct Step {
        QWidget* parent;
        bool active;
        bool result;
        bool hidden;
    };
    QWidget otherWindow;
    otherWindow.resize(700, 400);
    otherWindow.show();
    const Step steps[] = {
        {&window_, true, true, false},      // first activation in this window
        {&window_, true, false, false},     // already visible here
        {&window_, false, false, true},     // deactivated: hidden
        {&window_, false, false, true},     // stays hidden
        {&window_, true, true, false},      // shown again
        {&otherWindow, true, true, false},  // moved to another window while active
        {&otherWindow, true, false, false}, // already there
    };
    int index = 0;
    for (const auto& step : steps) {
        if (view->parentWidget() != step.parent) {
            const bool hidden = view->isHidden();
            view->setParent(step.parent);
            view->setGeometry(0, 0, 700, 400);
            view->setHidden(hidden);
        }
        EXPECT_EQ(controller.applyActiveState(step.active), step.result) << "step " << index;
        EXPECT_EQ(view->isHidden(), step.hidden) << "step " << index;
        ++index;
    }
    // The shown tab's size reaches its daemon session.
    ASSERT_TRUE(spinUntil([&] {
        const auto& info = controller.runtime()->handle()->info();
        return info && info->columns == view->dimensions().cols && info->rows == view->dimensions().rows;
    }));
    view->setParent(&window_);
}

TEST_F(HostControllerInput, typedLinesThatNeedConfirmationReachBashOnlyWhenTheAlertsFirstButtonIsPicked)
{
    auto& controller = openTab();
    struct Seen {
        std::string preview;
        bool readOnly = false;
        int alerts = 0;
    };
    Seen seen;
    auto answer = [&seen](bool proceed) {
        answerNextSafetyAlert([&seen, proceed](SafetyConfirmationAlert& alert) {
            ++seen.alerts;
            seen.preview = alert.preview()->toPlainText().toStdString();
            seen.readOnly = alert.preview()->isReadOnly();
            (proceed ? alert.firstButton() : alert.secondButton())->click();
        });
    };

    // A dangerous line: refused, the line never reaches bash (a later line does); accepted, it runs.
    const std::string dangerous = "echo git reset --hard ran-$((6*7))";
    answer(false);
    controller.sendInput(dangerous + "\r");
    ASSERT_TRUE(spinUntil([&] { return seen.alerts == 1; }));
    EXPECT_EQ(seen.preview, dangerous);
    EXPECT_TRUE(seen.readOnly);
    controller.sendInput("echo after-refusal-$((1+1))\r");
    ASSERT_TRUE(spinUntil([&] { return screenShows("after-refusal-2"); })) << screen();
    EXPECT_FALSE(screenShows("ran-42")) << screen();

    answer(true);
    controller.sendInput(dangerous + "\r");
    ASSERT_TRUE(spinUntil([&] { return screenShows("ran-42"); })) << screen();
    EXPECT_EQ(seen.alerts, 2);

    // A paste of several lines: the same, with the whole paste in the preview.
    const std::string paste = "echo pasted-$((3+3))\necho pasted-$((4+4))\n";
    answer(false);
    controller.sendInput(paste);
    ASSERT_TRUE(spinUntil([&] { return seen.alerts == 3; }));
    EXPECT_EQ(seen.preview, paste);
    controller.sendInput("echo after-paste-$((2+1))\r");
    ASSERT_TRUE(spinUntil([&] { return screenShows("after-paste-3"); })) << screen();
    EXPECT_FALSE(screenShows("pasted-6")) << screen();

    answer(true);
    controller.sendInput(paste);
    ASSERT_TRUE(spinUntil([&] { return screenShows("pasted-6") && screenShows("pasted-8"); })) << screen();
    EXPECT_EQ(seen.alerts, 4);
}

} // namespace
