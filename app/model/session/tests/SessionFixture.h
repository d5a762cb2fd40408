#pragma once

// Sessions for tests: a main loop, and a host controller that only records what the session
// asks of it (the real controller drives a terminal view and the daemon).

#include "app/model/session/TerminalSession.h"
#include "common/LoopMainQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace corvane::testing {

// One log serves every controller a fixture makes, so counts add up across the sessions of a test.
// The fields work in two directions: counters and lists are written by the controller, while
// processRunning, foregroundProcess, renderedCursor, toolStatus, toolInputError and screen are set
// by the test and handed back as answers.
struct ControllerLog {
    int made = 0;
    int starts = 0;
    std::vector<bool> terminations; // the preserve flag of each terminate
    int reconnects = 0;
    int runtimeReconnects = 0;
    int agentRefreshes = 0;
    std::vector<SessionTunnelConfiguration> tunnels;
    int tunnelStops = 0;
    bool processRunning = false;
    bool foregroundProcess = false;
    std::optional<TerminalRuntimeOutputCursor> renderedCursor;
    // Stays empty until a controller is destroyed, so it tells both whether teardown has happened
    // and on which thread. A later controller's destruction overwrites it.
    std::optional<std::thread::id> destroyedOn;
    TerminalHostToolStatus toolStatus;
    std::vector<std::string> inputs;
    int beeps = 0;
    std::vector<std::string> transfers; // "upload a,b", "download path -> file", "cancel"
    // Tool input taken (bytes and owner), and the refusal to answer it with.
    std::vector<std::pair<std::string, std::optional<std::string>>> toolInputs;
    std::optional<TerminalToolInputError> toolInputError;
    TerminalHostToolScreen screen;
};

class RecordingHostController final : public TerminalHostControlling {
public:
    // The count goes through log_ because the parameter has already been moved from when the body
    // runs.
    explicit RecordingHostController(std::shared_ptr<ControllerLog> log) : log_(std::move(log)) { ++log_->made; }
    ~RecordingHostController() override { log_->destroyedOn = std::this_thread::get_id(); }
    void startWhenReady() override { ++log_->starts; }
    void sendInput(std::string bytes) override { log_->inputs.push_back(std::move(bytes)); }
    void beep() override { ++log_->beeps; }
    void terminate(bool preserve) override { log_->terminations.push_back(preserve); }
    bool isProcessRunning() const override { return log_->processRunning; }
    bool hasForegroundProcess() const override { return log_->foregroundProcess; }
    std::optional<TerminalRuntimeOutputCursor> runtimeRenderedCursor() const override { return log_->renderedCursor; }
    void reconnectSSH() override { ++log_->reconnects; }
    void reconnectRuntime() override { ++log_->runtimeReconnects; }
    void startSessionTunnel(const SessionTunnelConfiguration& c) override { log_->tunnels.push_back(c); }
    void stopSessionTunnel() override { ++log_->tunnelStops; }
    void refreshAgentState(Date) override { ++log_->agentRefreshes; }
    TerminalHostToolStatus toolStatus() const override { return log_->toolStatus; }
    void beginZModemUpload(const std::vector<std::string>& files) override
    {
        // Joins the names with commas and no spaces, so {"a", "b"} is recorded as "upload a,b" and
        // an empty list as "upload ".
        std::string list;
        for (const auto& f : files)
            list += (list.empty() ? "" : ",") + f;
        log_->transfers.push_back("upload " + list);
    }
    void beginZModemDownload(const std::string& path, const std::string& destination) override
    {
        log_->transfers.push_back("download " + path + " -> " + destination);
    }
    void cancelFileTransfer() override { log_->transfers.push_back("cancel"); }
    TerminalHostToolScreen toolScreen(std::size_t) override { return log_->screen; }
    void submitToolInput(std::string bytes, std::optional<std::string> owner,
                         TerminalToolInputCompletion completion) override
    {
        // A refused input is not recorded, so toolInputs holds accepted input alone. The
        // completion runs before this method returns, with the refusal or with an empty optional
        // for success.
        if (!log_->toolInputError)
            log_->toolInputs.emplace_back(std::move(bytes), std::move(owner));
        if (completion)
            completion(log_->toolInputError);
    }

private:
    std::shared_ptr<ControllerLog> log_;
};

class SessionTest : public ::testing::Test {
protected:
    std::shared_ptr<TerminalSession>
    makeSession(TerminalLaunchConfiguration launch = TerminalLaunchConfiguration::localShell(),
                std::int64_t sequence = 1, Uuid id = Uuid::random())
    {
        // The factory holds its own copy of the shared pointer instead of `this`, so it stays
        // usable however long the session keeps it.
        auto log = controllerLog;
        return TerminalSession::make(main, sequence, std::move(launch), id, [log](std::weak_ptr<TerminalSession>) {
            return std::make_unique<RecordingHostController>(log);
        });
    }

    static SSHConnectionProfile sshProfile(std::string user, std::string host, std::string name = "")
    {
        SSHConnectionProfile p;
        p.user = std::move(user);
        p.host = std::move(host);
        p.name = std::move(name);
        return p;
    }

    // Sessions are handed this queue, so a test that keeps sessions in local variables drops them
    // before the fixture destroys it.
    LoopMainQueue main;
    std::shared_ptr<ControllerLog> controllerLog = std::make_shared<ControllerLog>();
};

// An input archive that keeps what it was given: the events appended (an "input" line as
// "input:" and its text) and the chunks recorded, and fails its flush when asked.
struct ArchiveLog {
    std::vector<std::string> events;
    std::vector<std::pair<std::string, bool>> recorded;
    int flushes = 0;
    bool failFlush = false;
};

// Writes into a log it shares with the test, so the lines survive when the session drops its
// archive.
class RecordingArchive final : public TerminalAIArchiving {
public:
    explicit RecordingArchive(std::shared_ptr<ArchiveLog> log) : log_(std::move(log)) {}
    void record(std::string_view bytes, bool echoEnabled) override { log_->recorded.emplace_back(bytes, echoEnabled); }
    void flush() override
    {
        // Counted before the throw, so a failed flush shows up in flushes too.
        ++log_->flushes;
        if (log_->failFlush)
            throw std::system_error(std::make_error_code(std::errc::no_space_on_device));
    }
    void append(std::string_view event, std::optional<std::string_view> input) override
    {
        // The test is whether input is present, not whether it has text: an empty input gives
        // "input:", while no input gives the bare event name.
        log_->events.push_back(input ? std::string(event) + ":" + std::string(*input) : std::string(event));
    }

private:
    std::shared_ptr<ArchiveLog> log_;
};

// Archives that record into `log`, one per takeover (all of them into the same log).
inline TerminalAIArchiveFactory recordingArchives(const std::shared_ptr<ArchiveLog>& log, int* opened = nullptr)
{
    // `opened` is captured as a raw pointer, so the counter must outlive every use of the factory.
    return {.directory = "/nowhere", .open = [log, opened](const Uuid&, const std::string&) {
                if (opened)
                    ++*opened;
                // The factory writes this line itself, not through append, so each opening leaves
                // a "takeover" mark in the shared log ahead of what the new archive appends.
                log->events.emplace_back("takeover");
                return std::unique_ptr<TerminalAIArchiving>(std::make_unique<RecordingArchive>(log));
            }};
}

// The kinds of the events a store holds, in order.
inline std::vector<TerminalSessionEventKind> eventKinds(const TerminalSessionEventStore& store)
{
    std::vector<TerminalSessionEventKind> kinds;
    for (const auto& e : store.events())
        kinds.push_back(e.kind);
    return kinds;
}

} // namespace corvane::testing
