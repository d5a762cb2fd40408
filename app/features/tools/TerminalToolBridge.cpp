/*
 * Serves tool clients through files: a repeating tick on the main queue takes pending requests,
 * writes responses and publishes runtime and state snapshots. attach supplies the workspace and
 * preferences and starts the tick chain. Each request passes the expiry check, the runtime
 * handlers and the wait route before handle() picks the access check and the method or service for
 * its action. Snapshots are encoded during the tick but written on a separate queue, and
 * snapshotSequence_ links each response to the state snapshot numbered last.
 */
#include "app/features/tools/TerminalToolBridge.h"

#include "app/features/tools/TerminalToolAccess.h"
#include "app/features/tools/TerminalToolJson.h"
#include "app/features/tools/TerminalToolPaths.h"
#include "app/features/tools/TerminalToolPublishing.h"
#include "app/features/tools/TerminalToolRequestIntake.h"
#include "app/features/tools/TerminalToolWaits.h"
#include "app/model/L10n.h"
#include "app/model/LocalizedCompare.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/session/TerminalWorkingDirectory.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/platform/AppIdentity.h"
#include "common/Log.h"
#include "runtime-core/codec/Failure.h"
#include "runtime-core/text/UnicodeText.h"
#include "runtime-core/waits/TerminalWaitError.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <set>
#include <system_error>

namespace corvane {

namespace Intake = TerminalToolRequestIntake;

namespace {

// Start value for both interval timers, so far back that the first tick prunes responses and, with
// a workspace attached, writes runtime metadata without waiting out an interval.
constexpr Date distantPast = Date::fromUnixSeconds(-62135596800.0); // 0001-01-01

std::string queueLabel() { return std::string(AppIdentity::bundleIdentifier) + ".toolbridge.state-write"; }

// Whether the wait route's answer to `action` may be left unwritten when the client asks.
bool honoursNoResponse(const std::string& action) { return action == "cancel_wait" || action == "cancel_all_waits"; }

} // namespace

// An explicit root gives a location built from that root alone; without one, the app's tools
// folder is paired with its volatile folder.
TerminalToolBridge::TerminalToolBridge(MainQueue& main, std::optional<std::string> root)
    : TerminalToolBridge(
        main, root ? TerminalToolLocation(*root)
                   : TerminalToolLocation(TerminalToolPaths::toolsDirectory(), TerminalToolPaths::volatileDirectory()))
{}

TerminalToolBridge::TerminalToolBridge(MainQueue& main, TerminalToolLocation location)
    : main_(main), location_(std::move(location)), lastResponsePrune_(distantPast), lastRuntimeWrite_(distantPast),
      stateWriteQueue_(queueLabel())
{}

// call_once lets concurrent first callers share one instance. Only the first call's queue is used;
// later calls get the existing bridge whatever they pass. The instance must be owned by a
// shared_ptr because scheduleTick relies on weak_from_this.
const std::shared_ptr<TerminalToolBridge>& TerminalToolBridge::shared(MainQueue& main)
{
    static std::once_flag once;
    static std::shared_ptr<TerminalToolBridge> instance;
    std::call_once(once, [&] { instance = std::make_shared<TerminalToolBridge>(main); });
    return instance;
}

void TerminalToolBridge::attach(const std::shared_ptr<TerminalWorkspace>& workspace,
                                const std::shared_ptr<TerminalPreferences>& preferences)
{
    // Neither object is kept alive by the bridge: each use locks the pointer again and has to cope
    // with null.
    workspace_ = workspace;
    preferences_ = preferences;
    start();
}

// May be called again while running: that publishes a fresh state snapshot but does not start a
// second chain of ticks.
void TerminalToolBridge::start()
{
    bool prepared = true;
    try {
        location_.prepareDirectories();
    } catch (const std::exception& e) {
        // Failed preparation skips only the first snapshot; the timer below still starts.
        prepared = false;
        systemLog(std::string("Corvane tool bridge failed to prepare directories: ") + e.what());
    }
    if (auto workspace = workspace_.lock(); prepared && workspace) {
        // Sets the throttle's baseline to the state about to be published, so later ticks compare
        // against this write and not against empty values.
        stateWriteThrottle_.lastWrittenSignature = TerminalToolStateWriteThrottle::signature(*workspace);
        stateWriteThrottle_.lastWrittenBoundaries = TerminalToolStateWriteThrottle::commandBoundaries(*workspace);
        stateWriteThrottle_.lastWriteDate = Date::now();
        writeState();
    }
    if (timerRunning_)
        return;
    timerRunning_ = true;
    scheduleTick(++timerGeneration_);
}

// The bridge keeps no handle to a tick already posted, so it makes that tick's generation stale
// instead. If start used generation 1, stop moves to 2 and the next start uses 3; a leftover
// callback carrying 1 then ends by itself. The running flag alone would let it continue beside the
// new chain after a quick stop and start.
void TerminalToolBridge::stop()
{
    timerRunning_ = false;
    ++timerGeneration_;
}

void TerminalToolBridge::scheduleTick(std::uint64_t generation)
{
    // A weak reference keeps a pending tick from extending the bridge's life; once the bridge is
    // gone the callback does nothing.
    std::weak_ptr<TerminalToolBridge> weak = weak_from_this();
    main_.postAfter(tickInterval, [weak, generation] {
        auto bridge = weak.lock();
        if (!bridge || !bridge->timerRunning_ || bridge->timerGeneration_ != generation)
            return;
        bridge->tick();
        // The next tick is posted only after this one's work is done, so ticks do not overlap and
        // a slow one pushes the next back. If tick() itself led to stop(), this posts one more
        // callback, which finds the chain ended.
        bridge->scheduleTick(generation);
    });
}

// The order matters: waits are expired first, then requests run, then finished waits are answered,
// and the state snapshot is considered last so that it can reflect what the requests changed.
void TerminalToolBridge::tick()
{
    auto workspace = workspace_.lock();

    if (workspace && Date::now().secondsSince(lastRuntimeWrite_) >= runtimeWriteInterval) {
        // Stamped before the attempt, so a failed write is retried after a full interval and not
        // on every tick. Pruning below works the same way.
        lastRuntimeWrite_ = Date::now();
        writeRuntime();
    }

    if (Date::now().secondsSince(lastResponsePrune_) >= responsePruneInterval) {
        lastResponsePrune_ = Date::now();
        try {
            TerminalToolResponseRetention::prune(location_.responsesDirectory(), Date::now());
        } catch (const std::exception&) {
            systemLog("Corvane could not prune expired tool responses");
        }
    }

    if (workspace) {
        auto& registry = workspace->sessionRegistry;
        const auto preferences = preferences_.lock();
        // Missing preferences leave monitoring on, while the write checks further down treat
        // missing preferences as writes turned off.
        registry.setAgentMonitoringEnabled(preferences ? preferences->agentMonitoringEnabled() : true);
        registry.expireAgents(Date::now());
        if (registry.agentMonitoringEnabled()) {
            // Copied: sampling may publish events whose observers change the registry.
            const auto sessions = registry.sessions();
            for (const auto& [id, session] : sessions)
                session->refreshAgentState();
        }
        // Done before deliverFinishedWaits, so a wait that runs out now can be answered within the
        // same tick.
        registry.waits()->expire();
    }

    const auto handled = processRequests();
    deliverFinishedWaits();

    if (workspace) {
        const auto signature = TerminalToolStateWriteThrottle::signature(*workspace);
        const auto boundaries = TerminalToolStateWriteThrottle::commandBoundaries(*workspace);
        // handled counts each request file taken, including those answered with a failure or as
        // expired, so these also tell the throttle that there was client activity.
        if (stateWriteThrottle_.shouldWrite(signature, boundaries, handled > 0, Date::now()))
            writeState();
    }
}

// Encoding happens here because it reads the live registry. The queued job receives only the
// finished bytes and the destination, so it touches neither the workspace nor the bridge and may
// outlive both.
void TerminalToolBridge::writeRuntime()
{
    auto workspace = workspace_.lock();
    if (!workspace)
        return;
    std::string bytes;
    try {
        bytes = encodeToolJson(TerminalToolPublishing::runtime(workspace->sessionRegistry).toJson(toolJsonCoding));
    } catch (const std::exception&) {
        systemLog("Corvane could not encode runtime metadata");
        return;
    }
    stateWriteQueue_.async([bytes = std::move(bytes), destination = location_.runtimeURL()] {
        try {
            TerminalToolPrivateWriter::write(bytes, destination);
        } catch (const std::exception&) {
            systemLog("Corvane could not write runtime metadata");
        }
    });
}

void TerminalToolBridge::writeState()
{
    auto workspace = workspace_.lock();
    if (!workspace)
        return;
    // Raised before encoding, so the snapshot carries the new number and later responses refer to
    // it. When encoding fails the number is used up, so readers may see gaps in the sequence.
    ++snapshotSequence_;
    std::string bytes;
    try {
        bytes = encodeToolJson(TerminalToolPublishing::state(*workspace, snapshotSequence_).toJson(toolJsonCoding));
    } catch (const std::exception& e) {
        systemLog(std::string("Corvane tool bridge failed to encode state: ") + e.what());
        return;
    }
    stateWriteQueue_.async([bytes = std::move(bytes), destination = location_.stateURL()] {
        try {
            TerminalToolPrivateWriter::write(bytes, destination);
        } catch (const std::exception& e) {
            systemLog(std::string("Corvane tool bridge failed to write state: ") + e.what());
        }
    });
}

void TerminalToolBridge::flushWrites()
{
    // The empty job waits its turn behind the writes already queued, so on return those have been
    // attempted, though a failed one is only logged.
    stateWriteQueue_.sync([] {});
}

// Takes each pending file and sends it down the first route that claims it. The result is the
// number of files taken, not of requests that succeeded.
std::int64_t TerminalToolBridge::processRequests()
{
    const auto requestsDirectory = location_.requestsDirectory();
    const auto files = Intake::pendingFiles(requestsDirectory);
    if (!files)
        return 0;
    std::int64_t count = 0;
    for (const auto& fileName : *files) {
        const auto taken = Intake::take(requestsDirectory, fileName);
        ++count;
        if (!taken.request) {
            // With no readable request there is nothing to route, so the failure is built from
            // what is known about the file.
            writeResponse(Intake::failureForFile(taken, snapshotSequence_));
            continue;
        }
        const auto& request = *taken.request;
        auto workspace = workspace_.lock();
        // Expiry is judged against the workspace's event epoch; with no workspace the bridge's own
        // epoch stands in, so requests are still checked.
        const Uuid epoch = workspace ? workspace->sessionRegistry.events()->cursor().appEpoch : unboundEpoch_;
        // Checked ahead of all handlers, so that a stale request, such as input meant for an
        // earlier moment, is answered as expired and never carried out.
        if (Intake::isExpired(request, taken.writtenAt, Date::now(), epoch, runStartedAt_)) {
            writeResponse(Intake::expired(request, snapshotSequence_));
            continue;
        }
        // Evaluation stops at the first handler that returns true. The loop writes nothing for
        // such a request, so any answer is up to that handler.
        if (handleRuntimeAgentRequest(request) || handleRuntimeControlRequest(request)
            || handleRuntimeInputRequest(request))
            continue;
        // Only the two cancel actions can ask for silence; on any other action that gets this far,
        // noResponse is ignored. The silence also covers a cancel that fails with a wait error.
        const bool suppressed = request.noResponse.value_or(false) && honoursNoResponse(request.action);
        std::optional<TerminalToolResponse> response;
        try {
            response = TerminalToolWaits::handle(request, workspace ? &workspace->sessionRegistry : nullptr,
                                                 snapshotSequence_);
            // An empty answer normally means the wait route did not claim the action, so handle()
            // gets it. For wait_session it means the wait is still pending: nothing is written
            // now, and deliverFinishedWaits answers once the wait ends.
            if (!response && request.action != "wait_session")
                response = handle(request);
        } catch (const Failure<TerminalWaitError>& e) {
            TerminalToolResponse failure;
            // The id comes from the file taken, so the client can match the error to the request
            // it left.
            failure.id = taken.fileID;
            failure.snapshotSequence = snapshotSequence_;
            failure.error = std::string(toString(e.error));
            response = std::move(failure);
        }
        if (response && !suppressed)
            writeResponse(*response);
    }
    return count;
}

void TerminalToolBridge::writeResponse(const TerminalToolResponse& response)
{
    (void)Intake::writeResponse(location_.responsesDirectory(), response);
}

void TerminalToolBridge::deliverFinishedWaits()
{
    auto workspace = workspace_.lock();
    if (!workspace)
        return;
    for (const auto& response : TerminalToolWaits::finishedWaits(workspace->sessionRegistry, snapshotSequence_))
        writeResponse(response);
}

TerminalToolResponse TerminalToolBridge::envelope(const TerminalToolRequest& request, bool ok) const
{
    return TerminalToolResponse::answering(request, snapshotSequence_, ok);
}

TerminalToolResponse TerminalToolBridge::failureResponse(const TerminalToolRequest& request,
                                                         const std::string& error) const
{
    auto response = envelope(request, false);
    response.error = error;
    return response;
}

// With no preferences, writes count as turned off. The call is still made in that case, so the
// refusal reaches the audit log.
bool TerminalToolBridge::writeAllowed(const TerminalToolRequest& request) const
{
    const auto preferences = preferences_.lock();
    const bool writesEnabled = preferences && preferences->toolBridgeWritesEnabled();
    return TerminalToolAccess::authorizeWrite(request.clientID, request.authToken, request.action, writesEnabled,
                                              location_);
}

// Checks the token without asking whether writes are turned on, so agent and attention actions
// keep working for a paired client while writes are off. Either outcome is audited.
bool TerminalToolBridge::tokenAllowed(const TerminalToolRequest& request, std::string_view auditedAction) const
{
    const bool authorized = TerminalToolAccess::isAuthorized(request.clientID, request.authToken);
    TerminalToolAccess::audit(request.clientID, auditedAction, authorized, location_);
    return authorized;
}

TerminalToolResponse TerminalToolBridge::serve(const TerminalToolServices::Service& service,
                                               const TerminalToolRequest& request,
                                               const TerminalToolServices::Authorize& authorize) const
{
    // A service that was never set is answered as not available before any check is made, so serve
    // adds no audit record in that case.
    if (!service)
        return failureResponse(request, L10n::format("tools.error.not_available", {request.action}));
    // The check is handed over, not run here: the service decides whether and when to call it, and
    // a call is what triggers the audit.
    return service(request, snapshotSequence_, authorize);
}

// Dispatches by action name. Agent, attention and project actions pass their check to a service,
// while listed write actions are gated here before any method runs. An exception derived from
// std::exception becomes a failure response with its text, so one bad request does not stop the
// rest of the batch.
std::optional<TerminalToolResponse> TerminalToolBridge::handle(const TerminalToolRequest& request)
{
    static const std::set<std::string, std::less<>> agentActions{
        "bind_agent", "bind_native_agent", "report_agent_state", "get_agent_state", "read_session_events"};
    static const std::set<std::string, std::less<>> attentionActions{"list_attention", "acknowledge_attention"};
    static const std::set<std::string, std::less<>> tunnelActions{"start_session_tunnel", "stop_session_tunnel"};

    auto workspace = workspace_.lock();
    if (!workspace)
        return failureResponse(request, L10n::string("tools.error.no_workspace"));
    const auto& action = request.action;
    try {
        if (agentActions.contains(action) || attentionActions.contains(action)) {
            const auto& service = agentActions.contains(action) ? services.agents : services.attention;
            // The lambda refers to the caller's request, so a service may use it only during this
            // call; one that kept it would later read a request that no longer exists.
            return serve(service, request, [this, &request] { return tokenAllowed(request, request.action); });
        }
        if (action == "project_layout") {
            return serve(services.projects, request, [this, &request] {
                // The audit names the operation as well: a request whose operation is "apply" is
                // recorded as "project_layout.apply", and one with no body or a non-string
                // operation as "project_layout.invalid". That is why writeAllowed, which audits
                // the bare action, is not used here.
                std::string operation = "invalid";
                if (request.projectRequest) {
                    const auto& value = request.projectRequest->value;
                    if (const auto it = value.find("operation"); it != value.end() && it->is_string())
                        operation = it->get<std::string>();
                }
                const auto preferences = preferences_.lock();
                const bool writesEnabled = preferences && preferences->toolBridgeWritesEnabled();
                const bool authorized = writesEnabled
                                        && TerminalToolAccess::isAuthorized(request.clientID, request.authToken);
                TerminalToolAccess::audit(request.clientID, "project_layout." + operation, authorized, location_);
                return authorized;
            });
        }
        // Methods such as createTab and openSSHProfile check no access themselves, so a new write
        // action has to be listed in writeActions() to be gated.
        if (Intake::writeActions().contains(action) && !writeAllowed(request))
            return failureResponse(request, L10n::string("tools.error.access_denied"));
        if (action == "preview")
            return serve(services.preview, request, {});
        if (action == "takeover_tab" || action == "renew_tab_control" || action == "release_tab")
            return controlTab(request, *workspace);
        if (action == "list_shortcuts") {
            const auto preferences = preferences_.lock();
            // Lacking access is not refused at this point; the outcome is passed on, and
            // listShortcuts answers with it in hand.
            const bool authorized = preferences && preferences->toolBridgeWritesEnabled()
                                    && TerminalToolAccess::isAuthorized(request.clientID, request.authToken);
            return listShortcuts(request, *workspace, authorized);
        }
        if (action == "save_shortcut")
            return saveShortcut(request, *workspace);
        if (action == "play_shortcut")
            return playShortcut(request, *workspace);
        if (action == "list_session_tunnels")
            return listSessionTunnels(request, *workspace);
        if (action == "create_tab")
            return createTab(request, *workspace);
        if (tunnelActions.contains(action))
            return serve(services.sessionTunnels, request, {});
        if (action == "open_ssh_profile")
            return openSSHProfile(request, *workspace);
        if (action == "send_mouse")
            return sendMouse(request, *workspace);
        if (action == "input" || action == "send_text" || action == "send_key")
            return sendInput(request, *workspace);
        return failureResponse(request, L10n::format("tools.error.unknown_action", {action}));
    } catch (const std::exception& e) {
        return failureResponse(request, e.what());
    }
}

TerminalToolResponse TerminalToolBridge::listSessionTunnels(const TerminalToolRequest& request,
                                                            TerminalWorkspace& workspace) const
{
    std::vector<TerminalToolSessionTunnelSnapshot> tunnels;
    // Tabs without a tunnel status are left out, so the count in the message is of tunnels and not
    // of tabs.
    for (const auto& tab : workspace.tabs())
        if (const auto& status = tab->sessionTunnelStatus())
            tunnels.push_back(TerminalToolSessionTunnelSnapshot::make(*status));
    auto response = envelope(request, true);
    // Reads the size before the vector is moved into the response below; swapping the two would
    // report the count of a moved-from vector.
    response.message = L10n::format("tools.response.session_tunnels_listed",
                                    {static_cast<std::int64_t>(tunnels.size())});
    response.sessionTunnels = std::move(tunnels);
    return response;
}

TerminalToolResponse TerminalToolBridge::createTab(const TerminalToolRequest& request,
                                                   TerminalWorkspace& workspace) const
{
    // A folder that is not there is refused, rather than opened somewhere else without a word.
    if (request.directory && !text::trimmed(*request.directory).empty()
        && !TerminalWorkingDirectory::normalized(request.directory))
        return failureResponse(request, L10n::format("tools.error.directory_not_found", {*request.directory}));
    // Asked before opening so that the client gets the specific reason; a null session afterwards
    // can only be reported with a general error.
    if (const auto refusal = workspace.newTabRefusal())
        return failureResponse(request, *refusal);
    const auto session = workspace.openNewTab(request.directory);
    if (!session)
        return failureResponse(request, L10n::string("tools.error.no_workspace"));
    auto response = envelope(request, true);
    response.tabID = session->id.toString();
    response.message = L10n::format("tools.response.tab_created", {session->displayTitle()});
    return response;
}

TerminalToolResponse TerminalToolBridge::openSSHProfile(const TerminalToolRequest& request,
                                                        TerminalWorkspace& workspace) const
{
    const auto query = std::string(text::trimmed(request.profile.value_or("")));
    if (query.empty())
        return failureResponse(request, L10n::string("applescript.error.empty_input"));
    const auto profiles = workspace.savedSSHProfiles();
    // An exact name wins over list order, and ignoring case is only the fallback. With "Prod" and
    // "prod" saved in that order, the query "prod" opens the second, while "PROD" matches neither
    // exactly and opens the first.
    auto found = std::find_if(profiles.begin(), profiles.end(),
                              [&](const auto& profile) { return profile.displayName() == query; });
    if (found == profiles.end())
        found = std::find_if(profiles.begin(), profiles.end(), [&](const auto& profile) {
            return localizedCaseInsensitiveCompare(profile.displayName(), query) == 0;
        });
    if (found == profiles.end())
        return failureResponse(request, L10n::format("applescript.error.profile_not_found", {query}));
    if (const auto refusal = workspace.newTabRefusal())
        return failureResponse(request, *refusal);
    const auto session = workspace.openSSHTab(*found);
    if (!session)
        return failureResponse(request, L10n::string("tools.error.no_workspace"));
    auto response = envelope(request, true);
    response.tabID = session->id.toString();
    // Shows the name as saved, which may differ in case from what the client typed.
    response.message = L10n::format("tools.response.ssh_profile_opened", {found->displayName()});
    return response;
}

} // namespace corvane
