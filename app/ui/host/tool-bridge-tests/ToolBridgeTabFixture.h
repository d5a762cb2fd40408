/*
 * Runs shell tabs behind a file-based tool bridge and lets a test play the client that talks to
 * it. The constructor pairs that client, installs the agent services and attaches the bridge to
 * the workspace. A request then travels as a JSON file through the bridge's requests folder, and
 * its answer comes back from the responses folder while the test keeps the event loop turning.
 * Members are built in declaration order and destroyed in reverse, so each may use only those
 * above it.
 */
#pragma once

#include "Vorlith/view/QtMainQueue.h"
#include "app/features/agents/TerminalAIArchive.h"
#include "app/features/agents/TerminalAgentToolServices.h"
#include "app/features/tools/TerminalToolAccess.h"
#include "app/features/tools/TerminalToolBridge.h"
#include "app/features/tools/TerminalToolInput.h"
#include "app/model/L10n.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/profiles/TerminalProfileStore.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/runtime/tests/RuntimeClientFixture.h"
#include "app/ui/agents/TerminalAIControlMask.h"
#include "app/ui/host/TerminalHostController.h"
#include "app/ui/host/tests/HostTabTestSupport.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "common/tests/TemporaryHome.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvane::testing {

using Json = nlohmann::json;
namespace fs = std::filesystem;
using ui::hostController;
using ui::TerminalHostController;
using ui::TerminalHostEnvironment;

// Real bash tabs in the real daemon under a tool bridge on its own tool folder, with the
// agent and attention services, a paired client, AI archives in the temporary home and a
// window for the views.
class ToolBridgeTab : public RuntimeClientTest {
protected:
    static constexpr const char* client = "agent-e2e";

    // The body runs after the members are built, so the bridge and workspace already exist, and
    // SHELL is set before a test can open a tab.
    ToolBridgeTab()
    {
        ::setenv("SHELL", "/bin/bash", 1);
        window_.resize(900, 560);
        token_ = TerminalToolAccess::pair(client);
        installAgentToolServices(*bridge_);
        bridge_->attach(workspace_, preferences_);
    }
    ~ToolBridgeTab() override
    {
        // The bridge stops while the workspace still has its tabs; the short spin after closing
        // them lets pending events run before the members go.
        bridge_->stop();
        for (const auto& tab : workspace_->tabs())
            tab->close();
        spin(0.1);
    }

    std::shared_ptr<TerminalSession> openBashTab()
    {
        return openShownBashTab(*workspace_, home_.root().string(), window_);
    }

    static std::string screen(TerminalSession& tab) { return screenText(*hostController(tab)->view()); }
    static bool shows(TerminalSession& tab, std::string_view text)
    {
        return screen(tab).find(text) != std::string::npos;
    }

    // A client's request, written under a temporary name and renamed into place; the answer
    // is the response file of the same id once the bridge's timer has written it.
    Json ask(Json request, bool signedIn = true)
    {
        const std::string id = Uuid::random().toString();
        // Request is a copy, so the caller's object stays as it was; an id it already held is
        // replaced by the one that names both files.
        request["id"] = id;
        if (signedIn) {
            request["clientID"] = client;
            request["authToken"] = token_;
        }
        const auto folder = bridge_->location().requestsDirectory();
        const auto temporary = folder + "/." + id + ".tmp";
        // The unnamed stream closes at the end of this statement, so the whole text is written
        // before the rename makes it visible.
        std::ofstream(temporary) << request.dump();
        fs::rename(temporary, folder + "/" + id + ".json");
        const auto answer = bridge_->location().responsesDirectory() + "/" + id + ".json";
        EXPECT_TRUE(spinUntil([&] { return fs::exists(answer); })) << "no answer to " << request.dump();
        // The expectation above does not stop the test, so a timeout yields an empty object, in
        // which a caller's check of "ok" finds null and fails.
        if (!fs::exists(answer))
            return Json::object();
        std::ifstream in(answer);
        std::stringstream text;
        text << in.rdbuf();
        fs::remove(answer);
        return Json::parse(text.str());
    }

    // The published state as a client reads it.
    Json state() const
    {
        // Pending state must reach the disk first, or the read could return an older one.
        bridge_->flushWrites();
        std::ifstream in(bridge_->location().stateURL());
        std::stringstream text;
        text << in.rdbuf();
        // Parsing empty text would throw, so a missing or empty file gives an empty object.
        return text.str().empty() ? Json::object() : Json::parse(text.str());
    }

    std::string auditText() const
    {
        std::ifstream in(bridge_->location().auditURL());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Comes first because Qt needs the application before any widget, such as window_, is made.
    QApplication& application_ = offscreenApplication();
    TemporaryHome home_;
    UserDefaults defaults_{home_.defaultsFile()};
    std::shared_ptr<TerminalPreferences> preferences_ = std::make_shared<TerminalPreferences>(defaults_);
    std::shared_ptr<TerminalProfileStore> profiles_ = std::make_shared<TerminalProfileStore>(defaults_);
    vorlith::QtMainQueue qtMain_;
    TerminalHostEnvironment environment_{qtMain_, root_, daemonExecutable(), preferences_.get()};
    QWidget window_;
    // The uptime is fixed at 100.0, so a span measured between two calls of it is 0.
    std::shared_ptr<TerminalWorkspace> workspace_ = TerminalWorkspace::make(
        {.main = qtMain_,
         .makeController =
             [this](std::weak_ptr<TerminalSession> s) {
                 return std::make_unique<TerminalHostController>(environment_, std::move(s));
             },
         .uptime = [] { return 100.0; },
         .aiArchives = TerminalAIArchive::factory()},
        false, profiles_, std::nullopt, true);
    std::shared_ptr<TerminalToolBridge> bridge_ = std::make_shared<TerminalToolBridge>(
        qtMain_, TerminalToolLocation((home_.root() / "Tools").string()));
    std::string token_;
};

} // namespace corvane::testing
