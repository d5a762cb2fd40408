/*
 * Lets a test drive a whole TerminalWorkspace through recording controllers, and reduces its state
 * to ids that can be compared. The uptime and SSH profile callbacks read the fixture's members
 * when called, so a test can change those after making the workspace. They also refer to the
 * fixture itself, which must outlive any call to them.
 */
#pragma once

// Workspaces for tests: a private home, a profile store, an injectable uptime and clock,
// and a close confirmer whose answer the test sets.

#include "app/model/session/tests/SessionFixture.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/platform/UserDefaults.h"
#include "common/tests/TemporaryHome.h"

#include <filesystem>
#include <set>

namespace corvane::testing {

class AnsweringConfirmer final : public TerminalTabCloseConfirming {
public:
    bool confirmClose(TerminalSession& session) override
    {
        asked.push_back(session.id);
        // Runs before the answer is read, so a test can alter the workspace, or even the answer,
        // in the middle of a close.
        if (whileAsking)
            whileAsking();
        return answer;
    }
    bool answer = true;
    std::vector<Uuid> asked;
    std::function<void()> whileAsking;
};

class WorkspaceTest : public SessionTest {
protected:
    std::shared_ptr<TerminalWorkspace>
    makeWorkspace(bool autoStart = false, bool deferInitialTab = true,
                  std::optional<TerminalRuntimeWorkspaceRecord> record = std::nullopt)
    {
        auto log = controllerLog;
        return TerminalWorkspace::make(
            {.main = main,
             .makeController =
                 [log](std::weak_ptr<TerminalSession>) { return std::make_unique<RecordingHostController>(log); },
             .uptime = [this] { return uptime; },
             .tabCloseConfirmer = confirmer,
             .sshProfiles = [this] { return storedSSHProfiles; }},
            autoStart, profiles, std::move(record), deferInitialTab);
    }

    std::string dir(const char* name) const
    {
        // The folder is created as a side effect. A test that needs a missing path has to remove
        // it again or build the path itself.
        std::filesystem::create_directories(home.root() / name);
        return (home.root() / name).string();
    }

    // The window's live terminals: its tabs and the sessions of its detached panels.
    static std::set<Uuid> liveTerminals(const TerminalWorkspace& w)
    {
        std::set<Uuid> live;
        for (const auto& tab : w.tabs())
            live.insert(tab->id);
        for (const auto& [id, location] : w.sessionRegistry.locations())
            if (location == TerminalSessionLocation::detached)
                live.insert(id);
        return live;
    }

    static std::set<Uuid> layoutTerminals(const TerminalWorkspace& w)
    {
        // Returned as a set so that it compares with liveTerminals regardless of order. A
        // duplicate id in the layout would not show here.
        const auto ids = w.projectLayout().terminalIDs();
        return {ids.begin(), ids.end()};
    }

    static std::vector<Uuid> idsOf(const std::vector<std::shared_ptr<TerminalSession>>& sessions)
    {
        std::vector<Uuid> ids;
        for (const auto& s : sessions)
            ids.push_back(s->id);
        return ids;
    }

    // Declared first because the defaults file lies inside it and the profile store is built on
    // those defaults. Members are destroyed in reverse, so the folder goes last.
    TemporaryHome home;
    UserDefaults defaults{(home.root() / "defaults.json").string()};
    std::shared_ptr<TerminalProfileStore> profiles = std::make_shared<TerminalProfileStore>(defaults);
    std::shared_ptr<AnsweringConfirmer> confirmer = std::make_shared<AnsweringConfirmer>();
    std::vector<SSHConnectionProfile> storedSSHProfiles;
    double uptime = 100;
};

} // namespace corvane::testing
