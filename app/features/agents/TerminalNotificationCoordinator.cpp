/*
 * Brings attention events to the desktop along two paths. Events reported by a tab are recorded
 * first and then judged by the notification policy, while items published in the session event log
 * are notified directly or marked read. Both paths end in the same permission check, hold-back per
 * key and post. Items of commands the tab has not yet seen finish are parked in a map until the
 * tab reports the end or a timer fires. Replies from the notification center hop to the main queue
 * and hold the coordinator weakly, so they do nothing to it once it is gone.
 */
#include "app/features/agents/TerminalNotificationCoordinator.h"

#include "app/features/agents/TerminalAttentionRecording.h"
#include "app/model/L10n.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "common/Log.h"

#include <algorithm>

namespace corvane {

namespace {

using Status = DesktopNotificationCenter::AuthorizationStatus;

// Besides being shown, this symbol is what canPostNotifications compares against, so no status
// that forbids posting may use it.
constexpr std::string_view allowedSymbol = "checkmark.circle.fill";

struct PermissionForm {
    std::string_view key;
    std::string_view symbol;
    bool canRequest;
};

// Maps a status to its text key, symbol and whether asking the user makes sense. Denied cannot be
// asked again from here, while an unknown status can.
PermissionForm permissionForm(Status status)
{
    switch (status) {
    case Status::authorized:
    case Status::provisional: return {"notifications.permission.allowed", allowedSymbol, false};
    case Status::notDetermined: return {"notifications.permission.not_determined", "exclamationmark.circle", true};
    case Status::denied: return {"notifications.permission.denied", "xmark.circle.fill", false};
    case Status::unknown: break;
    }
    return {"notifications.permission.unknown", "questionmark.circle", true};
}

std::string kindText(TerminalAttentionKind kind) { return std::string(toString(kind)); }

} // namespace

std::shared_ptr<TerminalNotificationCoordinator> TerminalNotificationCoordinator::make(Environment environment)
{
    auto coordinator = std::shared_ptr<TerminalNotificationCoordinator>(
        new TerminalNotificationCoordinator(std::move(environment)));
    // The refresh takes a weak pointer to the coordinator, which exists only once a shared pointer
    // owns it, so this cannot move into the constructor.
    coordinator->refreshAuthorizationStatus();
    return coordinator;
}

TerminalNotificationCoordinator::TerminalNotificationCoordinator(Environment environment)
    : main_(environment.main), center_(std::move(environment.center)), appIsActive_(std::move(environment.appIsActive)),
      now_(std::move(environment.now))
{
    // Until the first reading arrives the label is already filled and nothing can be posted.
    applyAuthorizationStatus(Status::unknown);
}

TerminalNotificationCoordinator::~TerminalNotificationCoordinator()
{
    // The observation id belongs to this workspace's event log. If the workspace is already gone
    // there is nothing to unregister from.
    if (auto workspace = workspace_.lock(); workspace && agentEventObservation_)
        workspace->sessionRegistry.events()->removeObserver(*agentEventObservation_);
}

bool TerminalNotificationCoordinator::canPostNotifications() const
{
    // Authorized and provisional pass both tests. Denied cannot be requested either, but its
    // symbol differs, so it fails the second one.
    return !canRequestAuthorization_ && authorizationStatusSystemImage_ == allowedSymbol;
}

void TerminalNotificationCoordinator::refreshAuthorizationStatus()
{
    if (!center_)
        return;
    std::weak_ptr<TerminalNotificationCoordinator> weak = weak_from_this();
    MainQueue* main = &main_;
    // The status is applied only in the posted step, wherever the center makes its call. The queue
    // is held by plain pointer and used even if the coordinator is gone, so it must outlive a
    // pending reply.
    center_->readAuthorizationStatus([weak, main](Status status) {
        main->post([weak, status] {
            if (auto self = weak.lock())
                self->applyAuthorizationStatus(status);
        });
    });
}

void TerminalNotificationCoordinator::applyAuthorizationStatus(Status status)
{
    const auto form = permissionForm(status);
    authorizationStatusKey_ = form.key;
    authorizationStatusLabel_ = L10n::string(form.key);
    authorizationStatusSystemImage_ = form.symbol;
    canRequestAuthorization_ = form.canRequest;
    // Listeners are told on each reading, even when the status is the same as before.
    changed.notify();
}

void TerminalNotificationCoordinator::requestAuthorization()
{
    if (!center_)
        return;
    std::weak_ptr<TerminalNotificationCoordinator> weak = weak_from_this();
    MainQueue* main = &main_;
    // The state is only ever the settings read back, never the request's own answer.
    center_->requestAuthorization([weak, main] {
        main->post([weak] {
            if (auto self = weak.lock())
                self->refreshAuthorizationStatus();
        });
    });
}

bool TerminalNotificationCoordinator::openSystemNotificationSettings()
{
    return center_ && center_->openNotificationSettings();
}

void TerminalNotificationCoordinator::configure(const std::shared_ptr<TerminalWorkspace>& workspace,
                                                const std::shared_ptr<TerminalPreferences>& preferences)
{
    // The old observer must be removed before the id is reset and workspace_ is replaced, since
    // both are needed to find it. Left in place, it would keep feeding events of the former
    // workspace into this coordinator.
    if (auto previous = workspace_.lock(); previous && agentEventObservation_)
        previous->sessionRegistry.events()->removeObserver(*agentEventObservation_);
    agentEventObservation_.reset();
    workspace_ = workspace;
    preferences_ = preferences;
    // A null workspace only detaches: with workspace_ empty, later reports return early and
    // clicked notifications open nothing.
    if (!workspace)
        return;
    workspace->setAttentionReporter(std::static_pointer_cast<TerminalAttentionReporting>(shared_from_this()));
    std::weak_ptr<TerminalNotificationCoordinator> weak = weak_from_this();
    if (center_) {
        center_->setResponseHandler(
            [weak](const std::optional<std::string>& tab, const std::optional<std::string>& item,
                   const std::optional<std::int64_t>& version, std::function<void()> completion) {
                if (auto self = weak.lock())
                    self->handleNotificationResponse(tab, item, version, std::move(completion));
                else if (completion)
                    completion();
            });
    }
    // Taken before observing starts and copied into the observer, this is the cutoff that keeps
    // older daemon items from being announced by a newly configured window.
    const Date configuredAt = now_();
    agentEventObservation_ = workspace->sessionRegistry.events()->observe([weak, configuredAt](const auto& event) {
        if (auto self = weak.lock())
            self->handleAttentionEvent(event, configuredAt);
    });
    refreshAuthorizationStatus();
}

// Collects the state of the tab, the window and the preferences into one policy input, which
// serves both the recording gate and the choice of delivery, so the two judge the same moment. A
// waiting daemon item is released before that, because the tab has now seen its command end.
void TerminalNotificationCoordinator::report(TerminalSession& session, const TerminalAttentionEvent& event)
{
    const auto workspace = workspace_.lock();
    const auto preferences = preferences_.lock();
    if (!workspace || !preferences)
        return;
    const auto& p = *preferences;
    TerminalNotificationPolicyInput input{
        .event = event,
        .appIsActive = appIsActive_(),
        .tabIsSelected = workspace->selectedID() == session.id,
        .aiControlled = session.aiLease().has_value(),
        .notificationsEnabled = p.notificationsEnabled(),
        .showInactiveTabBadges = p.showInactiveTabNotificationBadges(),
        .notifyBells = p.notifyTerminalBell(),
        .notifyCommandFailures = p.notifyCommandFailures(),
        .notifyLongCommandCompletion = p.notifyLongCommandCompletion(),
        .notifyProcessExits = p.notifyProcessExits(),
        .longCommandThresholdSeconds = p.longCommandNotificationThresholdSeconds(),
        .failureMinimumDurationSeconds = p.failureNotificationMinimumDurationSeconds()};
    // A daemon-recorded item of this command that waited for the command's end in this tab.
    if (session.runtimeOwnsTerminalAttention && event.block) {
        deliverWaitingRuntimeItem(event.block->id);
        // A typed line's block the shell confirmed: the daemon knows it by the report's id.
        std::vector<Uuid> reported;
        // An item may wait under the reported id while the block has its own. With an entry that
        // maps A to B, a finished block B releases the item waiting under A. The ids are collected
        // first so that no delivery runs while the list is being walked.
        for (const auto& [id, blockID] : session.commands().reportedCommandIDs())
            if (blockID == event.block->id)
                reported.push_back(id);
        for (const auto& id : reported)
            deliverWaitingRuntimeItem(id);
    }
    const auto item = TerminalAttentionRecording::recordTerminalEvent(*workspace->sessionRegistry.attention(), event,
                                                                      session, input);
    // For a tab whose attention the daemon owns nothing is recorded above, so the report ends here
    // and its notification comes through the event log instead.
    if (!item)
        return;
    // A tab badge or no delivery posts nothing here, though the item stays recorded.
    if (TerminalNotificationPolicy::delivery(input).kind == TerminalNotificationDelivery::Kind::systemNotification)
        deliverTerminalEvent(event, session, *item, p);
}

void TerminalNotificationCoordinator::deliverTerminalEvent(const TerminalAttentionEvent& event,
                                                           TerminalSession& session, const TerminalAttentionItem& item,
                                                           const TerminalPreferences& preferences)
{
    // Permission is checked before the hold-back, because passing the hold-back starts a cooldown
    // that a notification never shown should not use up.
    if (!canPostNotifications())
        return;
    const auto payload = TerminalNotificationPayloadBuilder::payload(event, session.displayTitle(),
                                                                     preferences.includeCommandInNotifications());
    // The key joins tab and kind of event, so a bell holds back further bells of the same tab but
    // neither its process exit nor a bell elsewhere.
    const std::string key = session.id.toString() + ":" + payload.cooldownKey;
    if (!passesHoldBack(key, preferences))
        return;
    // The random part gives each notification its own identifier, even when the key repeats.
    post("corvane-" + key + "-" + Uuid::random().toString(), payload.title, payload.body, item);
}

// Sorts published items by origin. Agent items are notified on creation only, and terminal items
// go on only when the daemon owns the attention of their tab, since the others already went
// through report.
void TerminalNotificationCoordinator::handleAttentionEvent(const TerminalSessionEvent& event, Date configuredAt)
{
    if (!event.attention)
        return;
    const auto& item = *event.attention;
    using Kind = TerminalSessionEventKind;
    if (item.isAgent()) {
        if (event.kind == Kind::attentionCreated)
            deliverAgentAttention(item);
        return;
    }
    // Updates are let through for the read mark below, as an item in the visible tab may have
    // gained a new version. They never lead to a notification.
    if (event.kind != Kind::attentionCreated && event.kind != Kind::attentionUpdated)
        return;
    const auto workspace = workspace_.lock();
    if (!workspace)
        return;
    const auto& sessions = workspace->sessionRegistry.sessions();
    const auto found = sessions.find(item.tabID);
    // Items the application recorded itself were judged when their tab reported them.
    if (found == sessions.end() || !found->second->runtimeOwnsTerminalAttention)
        return;
    if (appIsActive_() && workspace->selectedID() == item.tabID) {
        try {
            // The mark names the version seen in this event. If the store refuses it, the failure
            // is logged and the item stays as it is.
            workspace->sessionRegistry.attention()->markRead(item.id, item.version, now_());
        } catch (const Failure<TerminalAttentionMutationError>&) {
            systemLog("Corvane runtime visible reminder acknowledgement unavailable");
        }
        return;
    }
    // With a cutoff at second 100, an item created at 99 is skipped and one created at exactly 100
    // is notified.
    if (event.kind == Kind::attentionCreated && !(item.createdAt < configuredAt))
        deliverRuntimeTerminalAttention(item);
}

// Runs through the preferences, the tab's existence, the policy and the permission, and leaves the
// hold-back for last because it is the only check that changes state.
void TerminalNotificationCoordinator::deliverAgentAttention(const TerminalAttentionItem& item)
{
    const auto workspace = workspace_.lock();
    const auto preferences = preferences_.lock();
    if (!workspace || !preferences)
        return;
    if (!preferences->notificationsEnabled() || !preferences->notifyAgentAttention())
        return;
    const auto& sessions = workspace->sessionRegistry.sessions();
    const auto found = sessions.find(item.tabID);
    if (found == sessions.end())
        return;
    // Completed and failed agent items also obey the matching command settings. Other kinds depend
    // on the agent setting alone.
    if (item.kind == TerminalAttentionKind::completed && !preferences->notifyLongCommandCompletion())
        return;
    if (item.kind == TerminalAttentionKind::failed && !preferences->notifyCommandFailures())
        return;
    if (!TerminalNotificationPolicy::shouldNotifyAgentAttention(item, *found->second, appIsActive_()))
        return;
    if (!canPostNotifications())
        return;
    if (!passesHoldBack(item.tabID.toString() + ":agent-" + kindText(item.kind), *preferences))
        return;
    // The identifier comes from the item's id, so the same item gives the same identifier each
    // time.
    post("agent-" + item.id.toString(), L10n::string("attention.notification.title"),
         L10n::string("attention.kind." + kindText(item.kind)), item);
}

// Posts a daemon-recorded item with the tab's own details when they are available and with a
// general text otherwise. A finished command the tab has not caught up with is parked on the first
// pass, and the second pass, with mayWait false, posts whatever is known by then.
void TerminalNotificationCoordinator::deliverRuntimeTerminalAttention(const TerminalAttentionItem& item, bool mayWait)
{
    const auto workspace = workspace_.lock();
    const auto preferences = preferences_.lock();
    // The daemon applied the per-event settings when it recorded the item.
    if (!workspace || !preferences || !preferences->notificationsEnabled())
        return;
    // Checked again on the second pass, so an item that waited is dropped if the application
    // became active meanwhile.
    if (appIsActive_() || !canPostNotifications())
        return;
    const auto& sessions = workspace->sessionRegistry.sessions();
    const auto found = sessions.find(item.tabID);
    // A tab missing from the registry does not stop the delivery: session stays null and the
    // general text is used.
    TerminalSession* session = found != sessions.end() ? found->second.get() : nullptr;
    // A successful command in a tab under an AI lease is not announced, while its failures still
    // are.
    if (item.kind == TerminalAttentionKind::commandCompleted && session && session->aiLease())
        return;
    // The tab's own record of the event names the tab, the command and its duration.
    std::optional<TerminalAttentionEvent> event;
    if (session)
        event = runtimeItemEvent(item, *session);
    if (!event && mayWait && session && item.terminal && item.terminal->commandID
        && item.terminal->kind == TerminalAttentionTerminalContext::Kind::commandFinished) {
        // The tab reads the command's markers from the output a moment after the daemon: the
        // item waits for the command's end in the tab, and goes out without it when that is late.
        const Uuid command = *item.terminal->commandID;
        // The map holds at most 64 items. When it is full, the entry with the lowest command id
        // makes room and is not notified.
        if (waitingRuntimeItems_.size() >= holdBackKeyLimit)
            waitingRuntimeItems_.erase(waitingRuntimeItems_.begin());
        // A later item for the same command replaces the one already waiting.
        waitingRuntimeItems_.insert_or_assign(command, item);
        std::weak_ptr<TerminalNotificationCoordinator> weak = weak_from_this();
        // When the tab reported the end within the three seconds, the entry is already gone and
        // the timer does nothing.
        main_.postAfter(runtimeItemWaitSeconds, [weak, command] {
            if (auto self = weak.lock())
                self->deliverWaitingRuntimeItem(command);
        });
        return;
    }
    // This must come after the waiting branch. An item that started the cooldown before waiting
    // would be held back by its own key on return.
    if (!passesHoldBack(item.tabID.toString() + ":terminal-" + kindText(item.kind), *preferences))
        return;
    // An event is built only from an existing session, so session is not null in this branch.
    if (event) {
        const auto payload = TerminalNotificationPayloadBuilder::payload(*event, session->displayTitle(),
                                                                         preferences->includeCommandInNotifications());
        post("terminal-" + item.id.toString(), payload.title, payload.body, item);
        return;
    }
    post("terminal-" + item.id.toString(), L10n::string("attention.notification.title"),
         L10n::string("attention.kind." + kindText(item.kind)), item);
}

void TerminalNotificationCoordinator::deliverWaitingRuntimeItem(const Uuid& commandID)
{
    const auto waiting = waitingRuntimeItems_.find(commandID);
    if (waiting == waitingRuntimeItems_.end())
        return;
    // The item is copied because erasing ends the life of the map entry. Erasing before delivery
    // lets the tab's report and the timer both call this while the item goes out at most once.
    const auto item = waiting->second;
    waitingRuntimeItems_.erase(waiting);
    // Passing false keeps the item from being parked a second time.
    deliverRuntimeTerminalAttention(item, false);
}

// Bells and exits are rebuilt from the item alone. A command needs the tab's block with an end
// time, and an empty result for one is what makes the caller wait.
std::optional<TerminalAttentionEvent>
TerminalNotificationCoordinator::runtimeItemEvent(const TerminalAttentionItem& item, const TerminalSession& session)
{
    if (!item.terminal)
        return std::nullopt;
    using Kind = TerminalAttentionTerminalContext::Kind;
    switch (item.terminal->kind) {
    case Kind::bell: return TerminalAttentionEvent{.kind = TerminalAttentionEventKind::bell};
    case Kind::processExited:
        return TerminalAttentionEvent{.kind = TerminalAttentionEventKind::processExited,
                                      .exitCode = item.terminal->exitCode};
    case Kind::commandFinished:
        if (!item.terminal->commandID)
            return std::nullopt;
        // The daemon's id of the command; a typed line's block may be listed under its own.
        if (const auto* block = session.commands().commandBlock(*item.terminal->commandID); block && block->endedAt)
            return TerminalAttentionEvent{.kind = TerminalAttentionEventKind::commandFinished, .block = *block};
        return std::nullopt;
    }
    return std::nullopt;
}

bool TerminalNotificationCoordinator::passesHoldBack(const std::string& key, const TerminalPreferences& preferences)
{
    const Date now = now_();
    const double cooldown = preferences.notificationCooldownSeconds();
    // With a cooldown of 30 seconds and a delivery at 100, a try at 120 is held back and one at
    // 130 passes. A cooldown of 0 holds nothing back.
    const auto youngerThanCooldown = [&](const Date& at) { return cooldown > now.secondsSince(at); };
    if (const auto found = lastDeliveryDates_.find(key);
        found != lastDeliveryDates_.end() && youngerThanCooldown(found->second))
        return false;
    // Only a passed delivery sets the time, so repeats that are held back do not prolong the
    // cooldown.
    lastDeliveryDates_[key] = now;
    // Only entries whose cooldown has run out are dropped, as they no longer hold anything back.
    // The map can therefore exceed 64 while its entries are still young.
    if (lastDeliveryDates_.size() > holdBackKeyLimit)
        std::erase_if(lastDeliveryDates_, [&](const auto& entry) { return !youngerThanCooldown(entry.second); });
    return true;
}

void TerminalNotificationCoordinator::post(const std::string& identifier, const std::string& title,
                                           const std::string& body, const TerminalAttentionItem& item)
{
    if (!center_)
        return;
    // Tab, item and version travel with the notification, and a click needs all three to open that
    // exact item.
    center_->add({.identifier = identifier,
                  .title = title,
                  .body = body,
                  .tabID = item.tabID,
                  .attentionID = item.id,
                  .attentionVersion = item.version});
}

void TerminalNotificationCoordinator::handleNotificationResponse(const std::optional<std::string>& tabID,
                                                                 const std::optional<std::string>& attentionID,
                                                                 const std::optional<std::int64_t>& attentionVersion,
                                                                 std::function<void()> completion)
{
    std::weak_ptr<TerminalNotificationCoordinator> weak = weak_from_this();
    // The work moves to the main queue, and the completion travels beside the weak pointer, so it
    // runs even when the coordinator or workspace is gone or the values form no route.
    main_.post([weak, tabID, attentionID, attentionVersion, completion = std::move(completion)] {
        const auto route = TerminalNotificationRoute::make(tabID, attentionID, attentionVersion);
        if (auto self = weak.lock(); route && self) {
            if (auto workspace = self->workspace_.lock())
                (void)workspace->openAttention(route->tabID, route->itemID, route->version);
        }
        if (completion)
            completion();
    });
}

} // namespace corvane
