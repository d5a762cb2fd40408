// The assistant end to end: a suggestion streamed from a local provider, reviewed, and filled
// into a real bash tab of the real daemon, where it waits at the prompt until Return.

#include "Vorlith/view/QtMainQueue.h"
#include "app/features/ai/tests/FakeProviderServer.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/profiles/TerminalProfileStore.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/runtime/tests/RuntimeClientFixture.h"
#include "app/ui/ai/AICommandHostInputRoad.h"
#include "app/ui/host/TerminalHostController.h"
#include "app/ui/host/tests/HostTabTestSupport.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "common/tests/TemporaryHome.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QClipboard>
#include <QWidget>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;
using Phase = AICommandAssistantPhase;
using Json = nlohmann::json;

namespace {

// Members are built in the order written and destroyed in reverse, so the road and the model go
// before the workspace, and the workspace before the environment and preferences its controllers
// are made from.
class AssistantFillTest : public RuntimeClientTest {
protected:
    AssistantFillTest()
    {
        ::setenv("SHELL", "/bin/bash", 1);
        window_.resize(900, 560);
        connectAICommandAssistant(model_, road_);
    }
    ~AssistantFillTest() override
    {
        // This body runs while the members still exist, so the tabs close and the event loop
        // handles what that queued before the workspace, the environment and the main queue are
        // destroyed.
        for (const auto& tab : workspace_->tabs())
            tab->close();
        spin(0.1);
    }

    std::shared_ptr<TerminalSession> openBashTab()
    {
        return openShownBashTab(*workspace_, home_.root().string(), window_);
    }

    static std::string screen(TerminalSession& tab) { return screenText(*hostController(tab)->view()); }

    QApplication& application_ = offscreenApplication();
    TemporaryHome home_;
    UserDefaults defaults_{home_.defaultsFile()};
    TerminalPreferences preferences_{defaults_};
    std::shared_ptr<TerminalProfileStore> profiles_ = std::make_shared<TerminalProfileStore>(defaults_);
    vorlith::QtMainQueue qtMain_;
    TerminalHostEnvironment environment_{qtMain_, root_, daemonExecutable(), &preferences_};
    QWidget window_;
    // Nothing is recovered and the initial tab is deferred, so the tab under test is the one
    // openBashTab() makes.
    std::shared_ptr<TerminalWorkspace> workspace_ = TerminalWorkspace::make(
        {.main = qtMain_,
         .makeController =
             [this](std::weak_ptr<TerminalSession> s) {
                 return std::make_unique<TerminalHostController>(environment_, std::move(s));
             },
         .uptime = [] { return 100.0; }},
        false, profiles_, std::nullopt, true);
    AICommandAssistantModel model_{qtMain_};
    AICommandHostInputRoad road_;
};

} // namespace

TEST_F(AssistantFillTest, aStreamedSuggestionIsFilledIntoBashWithoutRunning)
{
    // The raw string needs its own J delimiter because the command ends in )) followed by a quote,
    // which would close a plain raw string. The arithmetic tells typed text from output: the line
    // holds $((6*7)), and ai-filled-42 appears once bash has expanded it.
    const std::string answer = R"J({"candidates":[{"command":"echo ai-filled-$((6*7))","explanation":"Prints."}]})J";
    FakeProviderServer provider([&](const RecordedRequest&) {
        FakeResponse response;
        // The suggestions travel as a JSON string inside the chunk's own JSON, so dump() escapes
        // their quotes. A blank line ends an event.
        response.parts = {"data: " + Json{{"choices", Json::array({{{"delta", {{"content", answer}}}}})}}.dump()
                              + "\n\n",
                          "data: [DONE]\n\n"};
        return response;
    });
    preferences_.aiProvider.set(AIProviderKind::llamaServer);
    preferences_.aiBaseURL.set(provider.baseURL("/v1"));
    preferences_.aiModel.set("local");

    auto tab = openBashTab();
    ASSERT_EQ(workspace_->selectedSession(), tab);
    model_.present(tab, preferences_);
    model_.query.set("print the answer");
    model_.submit(preferences_);
    // A failure also leaves the generating phase, so the next assertion tells it apart and prints
    // the message.
    ASSERT_TRUE(spinUntil([&] { return model_.phase() != Phase::generating; }));
    ASSERT_EQ(model_.phase(), Phase::review) << model_.errorMessage();

    model_.copySelectedCommand();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "echo ai-filled-$((6*7))");

    model_.fill(*workspace_);
    // Filling finishes through the event loop: the phase is still filling right after the call and
    // becomes hidden while the test spins.
    EXPECT_EQ(model_.phase(), Phase::filling) << model_.errorMessage();
    ASSERT_TRUE(spinUntil([&] { return model_.phase() == Phase::hidden; }, 8)) << model_.errorMessage() << "\n"
                                                                               << screen(*tab);
    EXPECT_EQ(model_.notice(), AICommandAssistantNotice::filled(false));
    ASSERT_TRUE(spinUntil([&] { return screen(*tab).find("echo ai-filled-$((6*7))") != std::string::npos; }))
        << screen(*tab);
    // Output that must not appear cannot be waited for, so a command run by mistake gets this time
    // to print.
    spin(0.3);
    EXPECT_EQ(screen(*tab).find("ai-filled-42"), std::string::npos) << "nothing runs before Return:\n" << screen(*tab);

    // The carriage return is what the Return key sends; bash now computes 6*7.
    hostController(*tab)->sendInput("\r");
    EXPECT_TRUE(spinUntil([&] { return screen(*tab).find("ai-filled-42") != std::string::npos; })) << screen(*tab);
}
