/*
 * Converts a workspace record to and from JSON text and decides whether its contents are
 * acceptable. decode checks form, meaning required members and their types, and reports a
 * JsonDecodeError that names the place. validate checks meaning, such as unique ids, limits and
 * rules between members, and throws one invalidLayout failure before leaving the last word to the
 * reconciler. Neither calls the other, so a caller that needs both checks has to make both calls.
 * The snapshot stays plain JSON throughout, so members that no check looks at survive a round
 * trip.
 */
#include "app/runtime/TerminalRuntimeWorkspaceRecord.h"

#include "runtime-core/codec/Failure.h"
#include "runtime-core/journal/TerminalRuntimeOutputCursor.h"
#include "runtime-core/protocol/TerminalRuntimeLimits.h"

#include <algorithm>
#include <set>

namespace corvane {

namespace {

using LayoutFailure = Failure<TerminalProjectLayoutError>;

const JsonCoding files{.dates = JsonDateForm::iso8601};

// The single failure for every broken rule below; it does not say which rule it was.
[[noreturn]] void invalid() { throw LayoutFailure(TerminalProjectLayoutError::invalidLayout); }

std::optional<Uuid> terminalIDOf(const Json& tab) { return optional<Uuid>(tab, "terminalID"); }

// A missing member, null and "" all count as empty. A value of another type, such as a number,
// does not, so isValidTab refuses it.
bool isEmptyText(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty());
}

// Missing, null, [] and {} count as empty; a string or number does not, even an empty string.
bool isEmptyCollection(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() || ((it->is_array() || it->is_object()) && it->empty());
}

// Reads every member the record relies on with its type, so a file of the wrong form is
// unreadable rather than half understood.
void checkSnapshotForm(const Json& snapshot)
{
    const Json& s = codec::requireObject(snapshot);
    (void)required<std::int64_t>(s, "schemaVersion");
    (void)required<std::string>(s, "appVersion");
    (void)required<Date>(s, "savedAt", files);
    (void)required<std::int64_t>(s, "selectedIndex");
    const auto tabs = s.find("tabs");
    if (tabs == s.end() || !tabs->is_array())
        throw JsonDecodeError("tabs", "required array is missing");
    for (std::size_t i = 0; i < tabs->size(); ++i) {
        // The catch adds the tab's position to the error: an unknown kind in the third tab is
        // reported under tabs[2], which decode then places under snapshot.
        try {
            const Json& tab = codec::requireObject((*tabs)[i]);
            const auto kind = required<std::string>(tab, "kind");
            if (kind != "local" && kind != "ssh")
                throw JsonDecodeError("kind", "unknown tab kind");
            (void)optional<std::string>(tab, "localDirectory");
            (void)optional<Uuid>(tab, "terminalID");
            (void)optional<Uuid>(tab, "runtimeGeneration");
            (void)optional<bool>(tab, "runtimeRequiresExisting");
            (void)optional<Uuid>(tab, "runtimePendingCreationEpoch");
            (void)optional<TerminalRuntimeOutputCursor>(tab, "runtimeRenderedCursor");
            (void)optional<bool>(tab, "runtimeAttachOnly");
            // Only the outer form of a profile is checked here; isValidTab looks at its members.
            for (const char* profile : {"localProfile", "sshProfile"})
                if (const auto it = tab.find(profile); it != tab.end() && !it->is_null())
                    (void)codec::requireObject(*it);
        } catch (const JsonDecodeError& e) {
            throw e.under("tabs[" + std::to_string(i) + "]");
        }
    }
    // The layout may be missing or null, and its contents are not examined here.
    if (const auto it = s.find("projectLayout"); it != s.end() && !it->is_null() && !it->is_object())
        throw JsonDecodeError("projectLayout", "expected an object");
}

} // namespace

// Makes the checks that need no knowledge of the layout itself; the second argument is ignored. It
// returns nothing, and a refusal is an exception.
void basicLayoutReconciliation(const std::vector<Uuid>& terminalIDs, const std::string&, const Json& snapshot)
{
    // This is the snapshot's own version, which may be 1 or 2, apart from the record's
    // schemaVersion, which validate requires to be 1.
    const auto version = optional<std::int64_t>(snapshot, "schemaVersion");
    const auto tabs = snapshot.find("tabs");
    if (!version || (*version != 1 && *version != 2) || tabs == snapshot.end() || terminalIDs.size() != tabs->size())
        invalid();
    // A set drops repeats: ids A, B, A give a set of 2 against a list of 3, so the list is
    // refused.
    if (std::set<Uuid>(terminalIDs.begin(), terminalIDs.end()).size() != terminalIDs.size())
        invalid();
}

// Checks the rules between a tab's members. A member of the wrong type gives false instead of an
// exception. An unknown kind is not refused here; checkSnapshotForm does that.
bool TerminalRuntimeWorkspaceRecord::isValidTab(const Json& tab)
{
    try {
        const auto kind = required<std::string>(tab, "kind");
        const auto generation = optional<Uuid>(tab, "runtimeGeneration");
        const auto hasProfile = [&](const char* key) {
            const auto it = tab.find(key);
            return it != tab.end() && it->is_object();
        };
        if (kind == "ssh" && !hasProfile("sshProfile"))
            return false;
        // An attach-only tab must name the generation it attaches to and must also require an
        // existing session; with either one missing it is refused.
        if (optional<bool>(tab, "runtimeAttachOnly").value_or(false)
            && (!generation || !optional<bool>(tab, "runtimeRequiresExisting").value_or(false)))
            return false;
        // A rendered position means something only within its own generation, so the cursor has to
        // match the tab's.
        if (const auto cursor = optional<TerminalRuntimeOutputCursor>(tab, "runtimeRenderedCursor"))
            if (!generation || cursor->generation != *generation)
                return false;
        // A local profile may be stored only with its prompt, environment and startup commands
        // empty. Whoever builds the snapshot has to clear them first, or validate refuses the
        // whole record.
        if (hasProfile("localProfile")) {
            const Json& profile = tab["localProfile"];
            if (!isEmptyText(profile, "customPrompt") || !isEmptyCollection(profile, "environment")
                || !isEmptyCollection(profile, "startupCommands"))
                return false;
        }
        // Applies whenever an sshProfile object is present, even on a tab of kind local.
        if (hasProfile("sshProfile")) {
            const Json& profile = tab["sshProfile"];
            if (!isEmptyCollection(profile, "extraOptions") || !isEmptyCollection(profile, "startupCommands"))
                return false;
        }
        return true;
    } catch (const JsonDecodeError&) {
        return false;
    }
}

void TerminalRuntimeWorkspaceRecord::validate(const TerminalRuntimeWorkspaceRecord& record,
                                              const TerminalProjectLayoutReconciler& reconcile)
{
    const Json& snapshot = record.snapshot;
    // A snapshot that is not an object yields end() and is refused by the next test.
    const auto tabs = snapshot.is_object() ? snapshot.find("tabs") : snapshot.end();
    if (tabs == snapshot.end() || !tabs->is_array())
        invalid();
    std::vector<Uuid> ids;
    for (const Json& tab : *tabs) {
        try {
            // A tab without an id adds nothing to ids, which the size comparison below catches:
            // three tabs with two ids give 2 against 3.
            if (const auto id = terminalIDOf(tab))
                ids.push_back(*id);
        } catch (const JsonDecodeError&) {
            invalid();
        }
    }
    if (record.schemaVersion != 1 || ids.size() != tabs->size())
        invalid();
    // The limit is inclusive: exactly maximumSessions tabs are accepted.
    if (static_cast<std::int64_t>(ids.size()) > TerminalRuntimeLimits::maximumSessions)
        invalid();
    const std::set<Uuid> unique(ids.begin(), ids.end());
    if (unique.size() != ids.size())
        invalid();
    // Detached ids must be free of repeats, and each must belong to a tab of this snapshot.
    const std::set<Uuid> detached(record.detachedIDs.begin(), record.detachedIDs.end());
    if (detached.size() != record.detachedIDs.size())
        invalid();
    for (const auto& id : detached)
        if (!unique.contains(id))
            invalid();
    for (const Json& tab : *tabs)
        if (!isValidTab(tab))
            invalid();
    // Runs last, so the reconciler can rely on unique ids in tab order, one for each tab. It
    // refuses by throwing, and its exception passes through unchanged.
    reconcile(ids, "project.default", snapshot);
}

// Does not validate; an unacceptable record is encoded just the same.
std::string TerminalRuntimeWorkspaceRecord::encoded() const
{
    Json j = Json::object();
    put(j, "schemaVersion", schemaVersion);
    put(j, "workspaceID", workspaceID);
    j["snapshot"] = snapshot;
    put(j, "detachedIDs", detachedIDs);
    return dumpCompact(j); // objects keep their keys sorted
}

TerminalRuntimeWorkspaceRecord TerminalRuntimeWorkspaceRecord::decode(std::string_view text)
{
    Json j;
    try {
        // Other parser exceptions are turned into JsonDecodeError, so callers have one type to
        // catch, while an existing JsonDecodeError keeps its details.
        j = parseBounded(text, 64);
    } catch (const JsonDecodeError&) {
        throw;
    } catch (const std::exception&) {
        throw JsonDecodeError("", "malformed JSON");
    }
    const Json& o = codec::requireObject(j);
    TerminalRuntimeWorkspaceRecord record;
    // Any integer is accepted here; validate is what insists on 1.
    record.schemaVersion = required<std::int64_t>(o, "schemaVersion");
    record.workspaceID = required<Uuid>(o, "workspaceID");
    record.detachedIDs = required<std::vector<Uuid>>(o, "detachedIDs");
    const auto snapshot = o.find("snapshot");
    if (snapshot == o.end() || snapshot->is_null())
        throw JsonDecodeError("snapshot", "required member is missing");
    try {
        checkSnapshotForm(*snapshot);
    } catch (const JsonDecodeError& e) {
        throw e.under("snapshot");
    }
    // Copied only after the form check has passed, and copied whole, with the members the check
    // did not read.
    record.snapshot = *snapshot;
    return record;
}

} // namespace corvane
