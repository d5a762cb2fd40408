/*
 * Carries out one project-layout request on a workspace and turns the outcome into a response. The
 * closure that install hangs on the bridge passes the request to handle, which parses the nested
 * project request, asks for write access unless the operation is list, and then runs validate and
 * perform between two checks of the stored layout. perform saves the selection, makes the change,
 * then either marks the selected terminal viewed or puts the old selection back, and builds the
 * answer from the state reached by then. Steps refuse by throwing, and handle's catch turns the
 * exception into one code. Nothing but the workspace is shared between the steps, so each reads
 * the layout afresh after a step that may have replaced it.
 */
#include "app/features/projects/TerminalProjectToolService.h"

#include "app/features/tools/TerminalToolRequestIntake.h"
#include "app/model/L10n.h"
#include "app/model/session/TerminalWorkingDirectory.h"
#include "app/runtime/TerminalRuntimeSessionHandle.h"
#include "common/Log.h"
#include "runtime-core/codec/Failure.h"
#include "runtime-core/text/UnicodeText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <set>

#include <time.h>

namespace corvane {

namespace {

using Error = TerminalProjectToolError;
using Operation = TerminalProjectOperation;

// Being noreturn, it lets callers dereference an optional or a pointer right after the test that
// refuses.
[[noreturn]] void refuse(Error error) { throw Failure<TerminalProjectToolError>(error); }

// Any scalar of general category Cc or Cf (so also a zero-width joiner).
bool containsControlOrFormat(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    // No increment in the header, because U8_NEXT moves i past the bytes it has read.
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT gives a negative value for ill-formed UTF-8, so text that cannot be decoded
        // counts as a hit instead of slipping through.
        if (c < 0)
            return true;
        const auto type = u_charType(c);
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR)
            return true;
    }
    return false;
}

// Measures the name as it was sent, not its trimmed form. With a limit of 120, a space and 119
// letters pass, while a space and 120 letters are refused although only 120 letters would remain
// after trimming.
bool isValidName(const std::string& name)
{
    if (!isValidUtf8(name) || text::trimmed(name).empty())
        return false;
    // The prefix is shorter in bytes than the name exactly when something was cut off, which means
    // the name exceeds the limit.
    if (text::graphemePrefix(name, TerminalProject::maximumNameLength).size() < name.size())
        return false;
    return !containsControlOrFormat(name);
}

bool isValidDirectory(const std::string& directory)
{
    // A NUL is refused because a C path call would stop at it and see a shorter path than the one
    // checked here.
    if (!directory.starts_with('/') || directory.find('\0') != std::string::npos)
        return false;
    return TerminalWorkingDirectory::normalized(directory).has_value();
}

// The pointer aims into the layout's own vector, so it holds only until that layout is changed or
// replaced. Null when no project has the id.
const TerminalProject* findProject(const TerminalProjectLayout& layout, const Uuid& id)
{
    const auto it = std::find_if(layout.projects.begin(), layout.projects.end(),
                                 [&](const auto& p) { return p.id == id; });
    return it == layout.projects.end() ? nullptr : &*it;
}

// The project that holds the layout tab, and the tab.
std::optional<std::pair<std::size_t, std::size_t>> findTab(const TerminalProjectLayout& layout, const Uuid& tabID)
{
    // Answers with positions rather than pointers, so the pair also fits a copy of the same
    // layout, which is how moveTab uses it.
    for (std::size_t p = 0; p < layout.projects.size(); ++p)
        for (std::size_t t = 0; t < layout.projects[p].tabs.size(); ++t)
            if (layout.projects[p].tabs[t].id == tabID)
                return std::pair{p, t};
    return std::nullopt;
}

// The order names exactly these ids: as many, none twice, the same set.
bool namesExactly(const std::vector<Uuid>& order, const std::vector<Uuid>& ids)
{
    // The set drops repeats, so a set smaller than the order reveals a duplicate. For ids {a, b,
    // c} the order {a, a, b} has the right length of 3 but a set of 2, and fails.
    const std::set<Uuid> wanted(order.begin(), order.end());
    return order.size() == ids.size() && wanted.size() == order.size()
           && wanted == std::set<Uuid>(ids.begin(), ids.end());
}

// Copies the items in the given order. The result of the search is dereferenced untested, so
// namesExactly must have accepted the order against these items first.
template <class T>
std::vector<T> reordered(const std::vector<T>& items, const std::vector<Uuid>& order)
{
    std::vector<T> out;
    out.reserve(items.size());
    for (const auto& id : order)
        out.push_back(*std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.id == id; }));
    return out;
}

bool isTab(const TerminalWorkspace& workspace, const Uuid& id)
{
    const auto& tabs = workspace.tabs();
    return std::any_of(tabs.begin(), tabs.end(), [&](const auto& tab) { return tab->id == id; });
}

// The layout's focused terminal becomes the workspace's selection; the selection names one of
// its tabs, never a detached panel's terminal.
void selectFocusedTab(TerminalWorkspace& workspace)
{
    // Reads the stored layout, so a caller that changes the selected project must store that
    // layout before calling this.
    const auto focused = workspace.projectLayout().focusedTerminalID();
    workspace.selectedID.set(focused && isTab(workspace, *focused) ? focused : std::nullopt);
}

// A session without runtime info counts as connected. The others need a controller and a handle
// that reports a connection; didCreateController is asked before controller() is touched, so a
// session that has none yet simply answers false.
bool isConnected(TerminalSession& session)
{
    if (!session.runtimeInfo())
        return true;
    if (!session.didCreateController())
        return false;
    const auto handle = session.controller().runtimeHandle();
    return handle && handle->connected();
}

// Of the layout errors only invalidName is told apart. Whatever else was thrown, a standard
// library exception included, ends as invalid_project_layout; that is also the code for renaming
// an unknown project.
std::string errorCode(const std::exception& error)
{
    if (const auto* tool = dynamic_cast<const Failure<TerminalProjectToolError>*>(&error))
        return std::string(toString(tool->error));
    if (const auto* layout = dynamic_cast<const Failure<TerminalProjectLayoutError>*>(&error);
        layout && layout->error == TerminalProjectLayoutError::invalidName)
        return "invalid_project_name";
    return "invalid_project_layout";
}

// Puts the workspace's flag back on every way out of an operation.
class AttentionAutoReadSuppression {
public:
    // Remembers the earlier value instead of assuming false, so a nested use unwinds to what the
    // outer one had set.
    explicit AttentionAutoReadSuppression(TerminalWorkspace& workspace)
        : workspace_(workspace), previous_(workspace.suppressAttentionAutoRead)
    {
        workspace_.suppressAttentionAutoRead = true;
    }
    ~AttentionAutoReadSuppression() { workspace_.suppressAttentionAutoRead = previous_; }
    // A copy would put the flag back when it is destroyed, possibly while the operation is still
    // running.
    AttentionAutoReadSuppression(const AttentionAutoReadSuppression&) = delete;
    AttentionAutoReadSuppression& operator=(const AttentionAutoReadSuppression&) = delete;

private:
    TerminalWorkspace& workspace_;
    bool previous_;
};

// Applies a layout edit to a copy and stores the copy, also when the edit throws.
template <class Edit>
void storeEdited(TerminalWorkspace& workspace, Edit edit)
{
    auto layout = workspace.projectLayout();
    try {
        edit(layout);
    } catch (...) {
        // Whatever the edit changed before it threw is stored too. An edit that must be all or
        // nothing has to finish its checks before its first change.
        workspace.projectLayout.set(std::move(layout));
        throw;
    }
    workspace.projectLayout.set(std::move(layout));
}

} // namespace

double TerminalProjectToolService::monotonicNow()
{
    // Setting the wall clock does not move this clock, so a deadline cannot jump. The nanoseconds
    // become the fraction: 12 s and 500,000,000 ns give 12.5.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1'000'000'000.0;
}

TerminalToolResponse TerminalProjectToolService::handle(const TerminalToolRequest& request,
                                                        TerminalWorkspace& workspace, std::int64_t snapshotSequence,
                                                        const std::function<bool()>& writeAccess)
{
    TerminalToolResponse response;
    response.id = request.id;
    response.action = std::string(action);
    response.snapshotSequence = snapshotSequence;
    // A project request that does not read makes the request unreadable: answered with the
    // reader's description, before anything else is looked at.
    std::optional<TerminalProjectToolRequest> projectRequest;
    if (request.projectRequest) {
        try {
            projectRequest = TerminalProjectToolRequest::fromJson(request.projectRequest->value);
        } catch (const JsonDecodeError& e) {
            // under puts the outer key in front of the path, so the text names
            // projectRequest.operation and not just operation.
            response.error = TerminalToolRequestIntake::invalidRequestDescription(e.under("projectRequest"));
            return response;
        }
    }
    try {
        // Thrown inside the try, so a request without the nested part is answered with a code,
        // unlike one that is there but cannot be read.
        if (!projectRequest)
            refuse(Error::invalidRequest);
        // For list the callback is not called at all, and an empty callback counts as a no. Access
        // comes before validate, so a caller without it gets this code even when the deadline has
        // passed as well.
        if (projectRequest->operation != Operation::list && !(writeAccess && writeAccess()))
            refuse(Error::accessDenied);
        validate(*projectRequest, workspace);
        // An operation must not start from a layout that already breaks its own rules, and list is
        // refused in that case too.
        workspace.projectLayout().validate();
        auto result = perform(*projectRequest, workspace);
        // The second check covers what the operation has just stored, before the response is
        // marked as a success.
        workspace.projectLayout().validate();
        response.ok = true;
        if (result.terminalID)
            response.tabID = result.terminalID->toString();
        response.projectResult = TerminalToolJsonObject{result.toJson()};
    } catch (const std::exception& e) {
        // The throw can come after some of these fields were filled, for instance from toJson once
        // tabID is set, so they are all cleared again. Only the response is reset here; the
        // workspace is not touched.
        response.ok = false;
        response.tabID.reset();
        response.projectResult.reset();
        response.error = errorCode(e);
    }
    return response;
}

void TerminalProjectToolService::install(TerminalToolBridge& bridge)
{
    // The bridge holds the service, so the service never outlives it.
    bridge.services.projects = [&bridge](const TerminalToolRequest& request, std::int64_t snapshotSequence,
                                         const TerminalToolServices::Authorize& authorize) {
        // Asked on each call, since the bridge may have no workspace at that moment. That case is
        // answered with a localized sentence rather than one of the tool's codes.
        const auto workspace = bridge.workspace();
        if (!workspace) {
            TerminalToolResponse response;
            response.id = request.id;
            response.action = std::string(action);
            response.snapshotSequence = snapshotSequence;
            response.error = L10n::string("tools.error.no_workspace");
            return response;
        }
        return handle(request, *workspace, snapshotSequence, authorize);
    };
}

// The order of the checks decides which code a request with several problems gets: presence of
// deadline and epoch, then time, run, workspace, revision, and last the folder and the name.
void TerminalProjectToolService::validate(const TerminalProjectToolRequest& request, TerminalWorkspace& workspace)
{
    // NaN has to be caught here, because both comparisons below are false for it and it would pass
    // as a good deadline.
    if (!request.deadlineMonotonic || !std::isfinite(*request.deadlineMonotonic) || !request.uiEpoch)
        refuse(Error::invalidRequest);
    const double now = monotonicNow();
    // A deadline equal to now has already passed. The clock is read once, so this test and the
    // next judge the same instant.
    if (*request.deadlineMonotonic <= now)
        refuse(Error::expired);
    // At now = 100 a deadline of 160 passes and 160.5 is refused, which bounds how long a delayed
    // request can still take effect.
    if (*request.deadlineMonotonic - now > deadlineWindow)
        refuse(Error::invalidRequest);
    const Uuid& appEpoch = workspace.sessionRegistry.events()->appEpoch();
    if (*request.uiEpoch != appEpoch)
        refuse(Error::staleLayout);
    if (request.workspaceID && *request.workspaceID != workspace.runtimeWorkspaceID)
        refuse(Error::unavailable);
    // The pair is optional, but one half alone is refused as stale, because a revision is compared
    // only together with its epoch. With revision 7 stored, the right epoch with 7 passes and with
    // 6 does not.
    if (request.expectedEpoch || request.expectedRevision) {
        if (!request.expectedEpoch || !request.expectedRevision || *request.expectedEpoch != appEpoch
            || *request.expectedRevision != workspace.projectLayoutRevision)
            refuse(Error::staleLayout);
    }
    // Folder and name are checked whenever they are present, whatever the operation, so list with
    // a relative folder is refused as well. Whether an operation needs them is decided in perform.
    if (request.directory && !isValidDirectory(*request.directory))
        refuse(Error::invalidRequest);
    if (request.name && !isValidName(*request.name))
        refuse(Error::invalidRequest);
}

TerminalProjectToolResult TerminalProjectToolService::perform(const TerminalProjectToolRequest& request,
                                                              TerminalWorkspace& workspace)
{
    // Returns before the selection is saved or the flag is set, so a plain read leaves both alone.
    if (request.operation == Operation::list)
        return makeResult(request, workspace);

    // Must be taken before the switch, because operations such as createTab select their target in
    // order to do their work.
    const Selection saved{workspace.projectLayout().selectedProjectID, workspace.selectedID()};
    // Lives until the return, so the flag is also set while restoreSelection changes the selection
    // back.
    const AttentionAutoReadSuppression suppression(workspace);
    std::optional<Uuid> project;
    std::optional<Uuid> layoutTab;
    std::optional<Uuid> terminal;
    // Unset means that nothing was closed; set but empty means that a project without terminals
    // was closed.
    std::optional<std::vector<Uuid>> removed;
    const auto terminalCount = [&] { return workspace.projectLayout().terminalIDs().size(); };

    switch (request.operation) {
    case Operation::list: break;
    case Operation::createProject:
        // Compares before adding: with 63 projects one more is let through and makes 64, with 64
        // the request is refused. A full layout is reported even when the name is missing too.
        if (workspace.projectLayout().projects.size() > capacityThreshold || terminalCount() > capacityThreshold)
            refuse(Error::capacityExceeded);
        if (!request.name)
            refuse(Error::invalidRequest);
        project = workspace.createProject(*request.name, request.directory);
        // The new project's terminal is known only through the selection, so it has to be read
        // before restoreSelection puts the user's own back.
        terminal = workspace.selectedID();
        break;
    case Operation::renameProject:
        if (!request.projectID || !request.name)
            refuse(Error::invalidRequest);
        workspace.renameProject(*request.projectID, *request.name);
        project = request.projectID;
        break;
    case Operation::createTab: {
        if (terminalCount() > capacityThreshold || workspace.roomForTabs() == 0)
            refuse(Error::capacityExceeded);
        const auto* target = request.projectID ? findProject(workspace.projectLayout(), *request.projectID) : nullptr;
        if (!target)
            refuse(Error::unavailable);
        // The folder in the request wins. The project's own folder steps in only while the project
        // has no tabs; otherwise the value stays empty and openNewTab gets none.
        std::optional<std::string> startFolder = request.directory;
        if (!startFolder && target->tabs.empty())
            startFolder = target->directory;
        // validate has seen only the request's folder. The one stored in the project may have been
        // removed since, so the choice is checked again.
        if (startFolder && !TerminalWorkingDirectory::normalized(startFolder))
            refuse(Error::invalidRequest);
        // openNewTab is not told a project, so the target is made the selected one first. target
        // points into the layout replaced here and must not be used afterwards.
        auto layout = workspace.projectLayout();
        layout.selectedProjectID = request.projectID;
        workspace.projectLayout.set(std::move(layout));
        selectFocusedTab(workspace);
        terminal = workspace.openNewTab(startFolder, std::nullopt)->id;
        project = request.projectID;
        break;
    }
    case Operation::split:
        if (terminalCount() > capacityThreshold || workspace.roomForTabs() == 0)
            refuse(Error::capacityExceeded);
        if (!request.terminalID || !request.axis)
            refuse(Error::invalidRequest);
        // An unknown terminal is not looked up first; the error of the split itself comes out as
        // invalid_project_layout.
        terminal = workspace.splitProjectTerminal(*request.terminalID, *request.axis)->id;
        break;
    case Operation::moveTerminal:
        if (!request.terminalID || !request.projectID)
            refuse(Error::invalidRequest);
        workspace.moveProjectTerminal(*request.terminalID, *request.projectID);
        terminal = request.terminalID;
        project = request.projectID;
        break;
    case Operation::moveTab:
        moveTab(request, workspace);
        project = request.projectID;
        layoutTab = request.layoutTabID;
        break;
    case Operation::reorderProjects: {
        // Works on a copy until the set, so a refused order leaves the stored one as it was.
        auto layout = workspace.projectLayout();
        std::vector<Uuid> ids;
        for (const auto& p : layout.projects)
            ids.push_back(p.id);
        if (!request.order || !namesExactly(*request.order, ids))
            refuse(Error::invalidRequest);
        layout.projects = reordered(layout.projects, *request.order);
        workspace.projectLayout.set(std::move(layout));
        break;
    }
    case Operation::reorderTabs: {
        auto layout = workspace.projectLayout();
        // A missing project id and an unknown one both lead to end(), and so to the same refusal.
        auto it = request.projectID ? std::find_if(layout.projects.begin(), layout.projects.end(),
                                                   [&](const auto& p) { return p.id == *request.projectID; })
                                    : layout.projects.end();
        if (it == layout.projects.end())
            refuse(Error::invalidRequest);
        std::vector<Uuid> ids;
        for (const auto& t : it->tabs)
            ids.push_back(t.id);
        if (!request.order || !namesExactly(*request.order, ids))
            refuse(Error::invalidRequest);
        it->tabs = reordered(it->tabs, *request.order);
        workspace.projectLayout.set(std::move(layout));
        project = request.projectID;
        break;
    }
    case Operation::resizeSplit:
        if (!request.splitID)
            refuse(Error::invalidRequest);
        // NaN needs its own test, since it passes both range comparisons. The two bounds
        // themselves are allowed.
        if (!request.ratio || !std::isfinite(*request.ratio) || *request.ratio < TerminalPaneLayout::minimumRatio
            || *request.ratio > TerminalPaneLayout::maximumRatio)
            refuse(Error::invalidRequest);
        storeEdited(workspace,
                    [&](TerminalProjectLayout& layout) { layout.resizeSplit(*request.splitID, *request.ratio); });
        break;
    case Operation::focus: focus(request, workspace); break;
    case Operation::closeTerminal:
    case Operation::closeTab:
    case Operation::closeProject: removed = closeTerminals(request, workspace); break;
    }

    // focus is optional, and comparing it with true makes a missing value mean no. The flag is
    // still set here, so the terminal that stays selected is marked viewed explicitly.
    if (request.operation == Operation::focus || request.focus == true) {
        if (const auto selected = workspace.selectedID())
            workspace.sessionRegistry.attention()->markViewed(*selected, Date::now());
    } else {
        restoreSelection(saved, workspace);
    }
    // The ids collected in the switch are incomplete: split sets no project, and createTab no
    // layout tab. The final layout supplies both; a terminal that is not found there leaves them
    // as they were.
    if (terminal) {
        const auto& layout = workspace.projectLayout();
        if (const auto at = layout.locateTerminal(*terminal)) {
            project = layout.projects[at->first].id;
            layoutTab = layout.projects[at->first].tabs[at->second].id;
        }
    }
    // Built after restoreSelection, which stores the layout too, so that the revision sent back
    // belongs to the layout sent with it.
    auto result = makeResult(request, workspace);
    result.projectID = project;
    result.layoutTabID = layoutTab;
    result.terminalID = terminal;
    if (terminal) {
        // A terminal without a registered session gets no state at all, rather than "not ready".
        const auto& sessions = workspace.sessionRegistry.sessions();
        if (const auto it = sessions.find(*terminal); it != sessions.end()) {
            auto& session = *it->second;
            result.terminalState = std::string(session.isProcessRunning() && isConnected(session)
                                                   ? TerminalProjectToolResult::terminalRunning
                                                   : TerminalProjectToolResult::terminalNotReady);
        }
    }
    if (removed) {
        result.removedTerminalIDs = std::move(removed);
        result.processClosure = std::string(TerminalProjectToolResult::processClosureRequested);
    }
    return result;
}

TerminalProjectToolResult TerminalProjectToolService::makeResult(const TerminalProjectToolRequest& request,
                                                                 TerminalWorkspace& workspace)
{
    TerminalProjectToolResult result;
    result.operation = request.operation;
    result.workspaceID = workspace.runtimeWorkspaceID;
    result.appEpoch = workspace.sessionRegistry.events()->appEpoch();
    result.revision = workspace.projectLayoutRevision;
    result.layout = workspace.projectLayout();
    std::unordered_map<Uuid, TerminalAgentSnapshot> agents;
    // Sessions without an agent status are left out of the map, yet each project below still gets
    // an activity entry.
    for (const auto& [id, session] : workspace.sessionRegistry.sessions())
        if (const auto& status = session->agentStatus())
            agents.emplace(id, *status);
    const auto items = workspace.sessionRegistry.attention()->activeItems();
    for (const auto& project : result.layout.projects)
        result.activities[project.id.toString()] = TerminalProjectActivity::summarize(project, agents, items);
    return result;
}

// Puts the project back first, then the terminal if it still sits in that project. If either is
// gone, or the terminal now belongs elsewhere, the layout's own focused terminal is selected
// instead.
void TerminalProjectToolService::restoreSelection(const Selection& selection, TerminalWorkspace& workspace)
{
    if (selection.projectID && findProject(workspace.projectLayout(), *selection.projectID)) {
        auto layout = workspace.projectLayout();
        layout.selectedProjectID = selection.projectID;
        workspace.projectLayout.set(std::move(layout));
        if (selection.terminalID) {
            const auto& current = workspace.projectLayout();
            const auto at = current.locateTerminal(*selection.terminalID);
            // A terminal that moveTerminal has taken to another project is not followed, as that
            // would pair it with a project that no longer holds it.
            if (at && current.projects[at->first].id == *selection.projectID) {
                workspace.selectedID.set(selection.terminalID);
                // Copied only after selectedID is set, so a layout change caused by that step
                // would not be overwritten.
                auto focused = workspace.projectLayout();
                try {
                    // A failure is logged and swallowed: the operation itself is done, and a throw
                    // would make handle report it as failed.
                    focused.focusTerminal(*selection.terminalID);
                } catch (const std::exception&) {
                    systemLog("Corvane could not restore project tool selection");
                }
                workspace.projectLayout.set(std::move(focused));
                return;
            }
        }
    }
    selectFocusedTab(workspace);
}

void TerminalProjectToolService::moveTab(const TerminalProjectToolRequest& request, TerminalWorkspace& workspace)
{
    if (!request.layoutTabID || !request.projectID)
        refuse(Error::unavailable);
    const auto source = findTab(workspace.projectLayout(), *request.layoutTabID);
    if (!source)
        refuse(Error::unavailable);
    const auto& projects = workspace.projectLayout().projects;
    const auto destination = std::find_if(projects.begin(), projects.end(),
                                          [&](const auto& p) { return p.id == *request.projectID; });
    if (destination == projects.end())
        refuse(Error::unavailable);
    // projects and destination refer to the stored layout, so the position is taken now, before
    // the first set replaces it.
    const auto to = static_cast<std::size_t>(destination - projects.begin());
    const auto from = source->first;
    // Leaves the tab at its place instead of sending it to the end of its own project.
    if (from == to)
        return;

    auto layout = workspace.projectLayout();
    auto& tabs = layout.projects[from].tabs;
    // A copy, because the erase below shifts the following tabs into this slot.
    const TerminalProjectTab moved = tabs[source->second];
    tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(source->second));
    // Passed without a move, since tabs and the steps below go on using layout; only the last set
    // gives it away.
    workspace.projectLayout.set(layout);
    if (layout.projects[from].selectedTabID == moved.id) {
        // The source falls back to its first remaining tab. Moving the selected b out of {a, b, c}
        // selects a; moving the only tab leaves no selection.
        layout.projects[from].selectedTabID = tabs.empty() ? std::nullopt : std::optional(tabs.front().id);
        workspace.projectLayout.set(layout);
    }
    layout.projects[to].tabs.push_back(moved);
    workspace.projectLayout.set(layout);
    layout.projects[to].selectedTabID = moved.id;
    workspace.projectLayout.set(std::move(layout));
    if (request.focus == true)
        workspace.selectProject(*request.projectID);
}

// Tries the most specific target first. An unknown terminal is refused at once, while an unknown
// tab falls through to the project if one is named.
void TerminalProjectToolService::focus(const TerminalProjectToolRequest& request, TerminalWorkspace& workspace)
{
    // Takes the id by value, because the tab branch passes a field of the stored layout, which
    // storeEdited replaces while the id is still needed.
    const auto focusTerminal = [&](Uuid terminalID) {
        if (!workspace.projectLayout().locateTerminal(terminalID))
            refuse(Error::unavailable);
        storeEdited(workspace, [&](TerminalProjectLayout& layout) { layout.focusTerminal(terminalID); });
        if (const auto selected = workspace.projectLayout().selectedProjectID)
            workspace.selectProject(*selected);
    };
    if (request.terminalID) {
        focusTerminal(*request.terminalID);
        return;
    }
    if (request.layoutTabID) {
        const auto& layout = workspace.projectLayout();
        if (const auto at = findTab(layout, *request.layoutTabID)) {
            // Copied for the same reason: layout may no longer hold this project once
            // focusTerminal has stored its edit.
            const Uuid projectID = layout.projects[at->first].id;
            focusTerminal(layout.projects[at->first].tabs[at->second].focusedTerminalID);
            workspace.selectProject(projectID);
            return;
        }
    }
    if (request.projectID && findProject(workspace.projectLayout(), *request.projectID)) {
        workspace.selectProject(*request.projectID);
        return;
    }
    refuse(Error::unavailable);
}

// Collects the ids, finds their sessions, asks for consent, and only then closes, so a refusal
// from the first three steps closes nothing.
std::vector<Uuid> TerminalProjectToolService::closeTerminals(const TerminalProjectToolRequest& request,
                                                             TerminalWorkspace& workspace)
{
    const auto& layout = workspace.projectLayout();
    std::vector<Uuid> terminals;
    switch (request.operation) {
    case Operation::closeTab: {
        const auto at = request.layoutTabID ? findTab(layout, *request.layoutTabID) : std::nullopt;
        if (!at)
            refuse(Error::unavailable);
        terminals = layout.projects[at->first].tabs[at->second].layout.terminalIDs();
        break;
    }
    case Operation::closeProject: {
        const auto* project = request.projectID ? findProject(layout, *request.projectID) : nullptr;
        if (!project)
            refuse(Error::unavailable);
        terminals = project->terminalIDs();
        break;
    }
    // Stands for closeTerminal, the only other operation that perform sends here.
    default:
        if (!request.terminalID || !layout.locateTerminal(*request.terminalID))
            refuse(Error::unavailable);
        terminals = {*request.terminalID};
        break;
    }

    std::vector<std::shared_ptr<TerminalSession>> sessions;
    // One terminal without a session refuses the whole request, even when the others could be
    // closed.
    for (const auto& id : terminals) {
        const auto it = workspace.sessionRegistry.sessions().find(id);
        if (it == workspace.sessionRegistry.sessions().end())
            refuse(Error::unavailable);
        sessions.push_back(it->second);
    }
    // False for an empty list, so a project without terminals needs no consent.
    const bool running = std::any_of(sessions.begin(), sessions.end(),
                                     [](const auto& s) { return s->isProcessRunning(); });
    if (running && request.terminateRunning != true)
        refuse(Error::runningConfirmationRequired);

    // The ids dereferenced below were tested in the first switch. On the default path exactly one
    // id was collected and its session found, so front() exists.
    switch (request.operation) {
    case Operation::closeTab:
        if (!workspace.closeProjectTab(*request.layoutTabID, true))
            refuse(Error::unavailable);
        break;
    case Operation::closeProject:
        if (!workspace.deleteProject(*request.projectID, true))
            refuse(Error::unavailable);
        break;
    default: workspace.closeProjectTerminal(sessions.front()); break;
    }
    return terminals;
}

} // namespace corvane
