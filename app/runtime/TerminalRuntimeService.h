#pragma once

#include <functional>
#include <string>
#include <vector>

namespace corvane {

// Where the daemon's root and program are, how it is started, and how the client waits
// until it answers. Errors are TerminalRuntimeConnectionError, except a failure to start the
// process (std::system_error) and errors of other types, which pass unchanged.
namespace TerminalRuntimeService {

// Whether the started process still runs.
using IsRunning = std::function<bool()>;
// Waits at most `seconds` for a change in the root (an entry created, written, moved in or
// changed, or the root itself created); true when one came.
using RootWaiter = std::function<bool(double seconds)>;

// The effects of the start-up sequence, replaceable so the sequence can run against others.
struct StartupOperations {
    std::function<void(const std::string& root)> connect;
    std::function<bool(const std::string& root)> startupFilesAreMissing;
    std::function<IsRunning(const std::string& root, const std::string& executable)> launch;
    std::function<double()> uptime;
    std::function<void(double seconds)> sleep;
    // Made before the launch, so nothing the daemon publishes meanwhile is missed; the waits
    // between attempts end as soon as the root changes. Without it they are plain sleeps.
    std::function<RootWaiter(const std::string& root)> watchRoot{};
};

// Seconds to wait for a launched daemon; the protocol's request deadline.
inline constexpr double launchDeadline = 5.0;
inline constexpr double retryInterval = 0.05;

// The application-support folder's "Runtime" (the former product folder's while only it exists).
[[nodiscard]] std::string runtimeRoot();
// The daemon program for the application's own program (see below).
[[nodiscard]] std::string helperExecutable();
// "corvane-runtime" beside `program` (the build tree), else in the installed layout's folder
// of private programs relative to it (bin/../libexec/corvane); beside it when neither exists.
[[nodiscard]] std::string helperExecutable(const std::string& program);
// The same search for any private file of the installation: `name` beside `program`, else in
// the private programs' folder; beside it when neither passes access(2) with `mode`.
[[nodiscard]] std::string privateFile(const std::string& program, const std::string& name, int mode);
// The running program's own path (/proc/self/exe); empty when it cannot be read.
[[nodiscard]] std::string ownProgram();

[[nodiscard]] bool startupFilesAreMissing(const std::string& root);
// Starts the daemon detached: its own session, null standard streams, no inherited
// descriptors, the reduced environment. Throws unavailable for a missing program and
// std::system_error when the process cannot be started.
[[nodiscard]] IsRunning launch(const std::string& root, const std::string& executable);
// "NAME=value" entries of the seven variables the daemon inherits, those the application has.
[[nodiscard]] std::vector<std::string> launchEnvironment();

// Watches the root with inotify (its nearest existing ancestor while the root does not exist
// yet); a root that cannot be watched makes a waiter that sleeps.
[[nodiscard]] RootWaiter watchRoot(const std::string& root);

[[nodiscard]] StartupOperations defaultStartupOperations();

[[nodiscard]] bool attemptConnection(const std::string& root, const StartupOperations& operations);
void connectOrLaunch(const std::string& root, const std::string& executable);
void connectOrLaunch(const std::string& root, const std::string& executable, const StartupOperations& operations);

} // namespace TerminalRuntimeService

} // namespace corvane
