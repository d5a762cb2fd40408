/*
 * Arranges terminals into projects, tabs and trees of split panes, and edits, checks, encodes and
 * restores that arrangement. A layout edit finds its target by id; where panes change, the tree
 * builds a changed copy that replaces the tab's old one. The edits keep the rules that validate
 * checks: a terminal sits in one place across the whole layout, a tab's focus is one of its
 * leaves, and a selection names an existing item whenever there is one to select. Decoding checks
 * the JSON's shape but not these rules, so validate has to run before a decoded layout is relied
 * on. reconcile does so, then swaps saved terminal ids for restored ones.
 */
#include "app/model/layout/TerminalProjectLayout.h"

#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace corvane {

namespace {

using Kind = TerminalProjectLayoutError;

// Being noreturn, it lets callers test for null or absent, raise, and then dereference without an
// else branch.
[[noreturn]] void raise(Kind kind) { throw Failure<TerminalProjectLayoutError>(kind); }

template <class T>
bool hasDuplicates(const std::vector<T>& values)
{
    std::unordered_set<T> seen;
    seen.reserve(values.size());
    // insert reports false in second when an equal value is already in the set, so the scan ends
    // at the first repeat.
    for (const auto& v : values)
        if (!seen.insert(v).second)
            return true;
    return false;
}

// Counts graphemes rather than bytes: the text is too long exactly when its prefix of that many
// graphemes leaves something over.
bool longerThan(std::string_view text, std::size_t graphemes)
{
    return text::graphemePrefix(text, graphemes).size() < text.size();
}

// The stored form of a project name: trimmed, 1 to 120 characters.
std::string checkedName(std::string_view name)
{
    // Invalid UTF-8 is turned into an empty view, so the emptiness check below rejects it with the
    // same invalidName. The length is measured after trimming: 119 characters with two spaces
    // around them pass.
    const auto trimmed = text::isValidUtf8(name) ? text::trimmed(name) : std::string_view{};
    if (trimmed.empty() || longerThan(trimmed, TerminalProject::maximumNameLength))
        raise(Kind::invalidName);
    return std::string(trimmed);
}

bool contains(const std::vector<Uuid>& ids, const Uuid& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The only leaf is also the focused terminal, which satisfies the focus rule in
// TerminalProject::isValid from the start.
TerminalProjectTab singleTerminalTab(const Uuid& terminalID)
{
    return {.id = Uuid::random(), .layout = TerminalPaneLayout::terminal(terminalID), .focusedTerminalID = terminalID};
}

} // namespace

// MARK: pane tree

TerminalPaneLayout TerminalPaneLayout::terminal(const Uuid& terminalID)
{
    // A null split_ is what marks a node as a leaf, so only the terminal is set here.
    TerminalPaneLayout leaf;
    leaf.terminal_ = terminalID;
    return leaf;
}

// Stores the ratio as given, without clamping. Values from settingRatio are already in range,
// while decoded ones are checked later by hasValidRatios.
TerminalPaneLayout TerminalPaneLayout::split(const Uuid& id, TerminalSplitAxis axis, double ratio,
                                             TerminalPaneLayout first, TerminalPaneLayout second)
{
    TerminalPaneLayout node;
    node.split_ = std::make_shared<const Split>(Split{id, axis, ratio, std::move(first), std::move(second)});
    return node;
}

// The walk goes first child before second, and callers depend on that order: removeTerminal takes
// the front element as the new focus.
std::vector<Uuid> TerminalPaneLayout::terminalIDs() const
{
    std::vector<Uuid> out;
    // A std::function gives the lambda a name through which it can call itself.
    std::function<void(const TerminalPaneLayout&)> walk = [&](const TerminalPaneLayout& node) {
        if (node.isTerminal()) {
            out.push_back(node.terminal_);
            return;
        }
        walk(node.split_->first);
        walk(node.split_->second);
    };
    walk(*this);
    return out;
}

std::vector<Uuid> TerminalPaneLayout::splitIDs() const
{
    std::vector<Uuid> out;
    std::function<void(const TerminalPaneLayout&)> walk = [&](const TerminalPaneLayout& node) {
        if (node.isTerminal())
            return;
        // The id is added before the children are visited, which makes the order pre-order.
        out.push_back(node.split_->id);
        walk(node.split_->first);
        walk(node.split_->second);
    };
    walk(*this);
    return out;
}

bool TerminalPaneLayout::hasValidRatios() const
{
    if (isTerminal())
        return true;
    const double r = split_->ratio;
    // The isfinite test is needed because both range comparisons are false for NaN, which would
    // otherwise pass as valid.
    if (!std::isfinite(r) || r < minimumRatio || r > maximumRatio)
        return false;
    return split_->first.hasValidRatios() && split_->second.hasValidRatios();
}

// Replaces the matching leaf with a new split that holds the old terminal first and the new one
// second, at ratio 0.5. Existing splits keep their id, axis and ratio. If no leaf matches, the
// result equals the original tree, so the caller has to make sure the terminal is there.
TerminalPaneLayout TerminalPaneLayout::splitting(const Uuid& terminalID, const Uuid& newTerminalID,
                                                 TerminalSplitAxis axis) const
{
    if (isTerminal()) {
        if (terminal_ != terminalID)
            return *this;
        return split(Uuid::random(), axis, initialRatio, *this, terminal(newTerminalID));
    }
    return split(split_->id, split_->axis, split_->ratio, split_->first.splitting(terminalID, newTerminalID, axis),
                 split_->second.splitting(terminalID, newTerminalID, axis));
}

// Removes a leaf and collapses its parent split into the surviving sibling. With split A holding
// t1 and split B, and B holding t2 and t3, removing t2 gives A holding t1 and t3; B's id, axis and
// ratio are gone.
std::optional<TerminalPaneLayout> TerminalPaneLayout::removing(const Uuid& terminalID) const
{
    if (isTerminal()) {
        if (terminal_ == terminalID)
            return std::nullopt;
        return *this;
    }
    auto first = split_->first.removing(terminalID);
    auto second = split_->second.removing(terminalID);
    if (first && second)
        return split(split_->id, split_->axis, split_->ratio, std::move(*first), std::move(*second));
    // One side vanished, so the other takes the place of this split. If both vanished, second is
    // empty too and the absence passes up to the parent.
    if (first)
        return first;
    return second;
}

// Rebuilds the tree with one split's ratio changed and clamped: 0.02 becomes 0.1 and 0.97 becomes
// 0.9. An unknown split id or a non-finite ratio leaves the values as they were, without an error;
// resizeSplit is the one that reports those cases.
TerminalPaneLayout TerminalPaneLayout::settingRatio(const Uuid& splitID, double ratio) const
{
    if (isTerminal())
        return *this;
    double r = split_->ratio;
    if (split_->id == splitID && std::isfinite(ratio))
        r = std::clamp(ratio, minimumRatio, maximumRatio);
    return split(split_->id, split_->axis, r, split_->first.settingRatio(splitID, ratio),
                 split_->second.settingRatio(splitID, ratio));
}

// Replaces terminal ids while keeping the tree's shape and its split ids, axes and ratios.
TerminalPaneLayout TerminalPaneLayout::mappingTerminals(const std::function<Uuid(const Uuid&)>& transform) const
{
    if (isTerminal())
        return terminal(transform(terminal_));
    // The children are mapped in separate statements so that transform is called in leaf order;
    // the evaluation order of function arguments is not fixed.
    auto first = split_->first.mappingTerminals(transform);
    auto second = split_->second.mappingTerminals(transform);
    return split(split_->id, split_->axis, split_->ratio, std::move(first), std::move(second));
}

bool TerminalPaneLayout::operator==(const TerminalPaneLayout& other) const
{
    // Once the kinds match, both nodes are leaves or both are splits, so the dereferences below
    // cannot meet a null split_. Ratios are compared exactly, with no tolerance.
    if (isTerminal() != other.isTerminal())
        return false;
    if (isTerminal())
        return terminal_ == other.terminal_;
    const Split& a = *split_;
    const Split& b = *other.split_;
    return a.id == b.id && a.axis == b.axis && a.ratio == b.ratio && a.first == b.first && a.second == b.second;
}

// Writes an object with a single key that names the node's kind: "terminal" wraps the id under
// "_0", and "split" wraps the id, axis, ratio and both subtrees. fromJson relies on exactly one of
// the two keys being present.
Json TerminalPaneLayout::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    if (isTerminal()) {
        Json leaf = Json::object();
        put(leaf, "_0", terminal_, coding);
        j["terminal"] = std::move(leaf);
        return j;
    }
    Json s = Json::object();
    put(s, "id", split_->id, coding);
    put(s, "axis", split_->axis, coding);
    put(s, "ratio", split_->ratio, coding);
    s["first"] = split_->first.toJson(coding);
    s["second"] = split_->second.toJson(coding);
    j["split"] = std::move(s);
    return j;
}

TerminalPaneLayout TerminalPaneLayout::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    const bool hasTerminal = j.contains("terminal");
    const bool hasSplit = j.contains("split");
    // Equal flags mean that both keys are present or neither is, and both cases are rejected.
    if (hasTerminal == hasSplit)
        throw JsonDecodeError("", "Invalid number of keys found, expected one.");
    if (hasTerminal) {
        try {
            const Json& leaf = codec::requireObject(j.at("terminal"));
            return terminal(required<Uuid>(leaf, "_0", coding));
        } catch (const JsonDecodeError& e) {
            throw e.under("terminal");
        }
    }
    try {
        const Json& s = codec::requireObject(j.at("split"));
        return split(required<Uuid>(s, "id", coding), required<TerminalSplitAxis>(s, "axis", coding),
                     required<double>(s, "ratio", coding), required<TerminalPaneLayout>(s, "first", coding),
                     required<TerminalPaneLayout>(s, "second", coding));
    } catch (const JsonDecodeError& e) {
        // Each nesting level passes the error on through under with its own key, so a failure deep
        // in the tree is wrapped once per level on its way out.
        throw e.under("split");
    }
}

// MARK: records

Json TerminalProjectTab::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "id", id, coding);
    j["layout"] = layout.toJson(coding);
    put(j, "focusedTerminalID", focusedTerminalID, coding);
    return j;
}

// Does not check that the focused terminal is a leaf of the layout; TerminalProject::isValid does.
TerminalProjectTab TerminalProjectTab::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    return {.id = required<Uuid>(j, "id", coding),
            .layout = required<TerminalPaneLayout>(j, "layout", coding),
            .focusedTerminalID = required<Uuid>(j, "focusedTerminalID", coding)};
}

std::vector<Uuid> TerminalProject::terminalIDs() const
{
    std::vector<Uuid> out;
    for (const auto& tab : tabs) {
        auto ids = tab.layout.terminalIDs();
        out.insert(out.end(), ids.begin(), ids.end());
    }
    return out;
}

bool TerminalProject::isValid() const
{
    // The name need not be trimmed to be valid, but its length is counted untrimmed. 119
    // characters plus two spaces make 121 and fail here, although checkedName would trim and
    // accept them.
    if (!text::isValidUtf8(name) || text::trimmed(name).empty())
        return false;
    if (longerThan(name, maximumNameLength))
        return false;
    // The selection has to match the tabs: none when there are no tabs, otherwise the id of one of
    // them.
    if (tabs.empty()) {
        if (selectedTabID)
            return false;
    } else if (!selectedTabID || std::none_of(tabs.begin(), tabs.end(), [&](const TerminalProjectTab& t) {
                   return t.id == *selectedTabID;
               })) {
        return false;
    }
    for (const auto& tab : tabs) {
        if (!tab.layout.hasValidRatios())
            return false;
        const auto ids = tab.layout.terminalIDs();
        if (ids.size() > maximumTerminalsPerTab || ids.empty() || !contains(ids, tab.focusedTerminalID))
            return false;
    }
    return true;
}

Json TerminalProject::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "id", id, coding);
    put(j, "name", name, coding);
    put(j, "directory", directory, coding);
    put(j, "tabs", tabs, coding);
    put(j, "selectedTabID", selectedTabID, coding);
    return j;
}

// Only the directory and the selected tab may be absent; the other fields are required.
TerminalProject TerminalProject::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    return {.id = required<Uuid>(j, "id", coding),
            .name = required<std::string>(j, "name", coding),
            .directory = optional<std::string>(j, "directory", coding),
            .tabs = required<std::vector<TerminalProjectTab>>(j, "tabs", coding),
            .selectedTabID = optional<Uuid>(j, "selectedTabID", coding)};
}

Json TerminalProjectLayout::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "schemaVersion", schemaVersion, coding);
    put(j, "projects", projects, coding);
    put(j, "selectedProjectID", selectedProjectID, coding);
    return j;
}

// Reads the schema version without judging it; validate is what rejects a version other than 1.
TerminalProjectLayout TerminalProjectLayout::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    return {.schemaVersion = required<std::int64_t>(j, "schemaVersion", coding),
            .projects = required<std::vector<TerminalProject>>(j, "projects", coding),
            .selectedProjectID = optional<Uuid>(j, "selectedProjectID", coding)};
}

Json TerminalProjectActivity::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "needsAnswer", needsAnswer, coding);
    put(j, "working", working, coding);
    put(j, "unknown", unknown, coding);
    put(j, "pending", pending, coding);
    put(j, "unread", unread, coding);
    return j;
}

TerminalProjectActivity TerminalProjectActivity::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    return {.needsAnswer = required<std::int64_t>(j, "needsAnswer", coding),
            .working = required<std::int64_t>(j, "working", coding),
            .unknown = required<std::int64_t>(j, "unknown", coding),
            .pending = required<std::int64_t>(j, "pending", coding),
            .unread = required<std::int64_t>(j, "unread", coding)};
}

// Counts a project's unresolved attention items and its agents' states. The item counts overlap:
// one unread item whose kind requires an answer adds 1 to each of pending, needsAnswer and unread.
TerminalProjectActivity
TerminalProjectActivity::summarize(const TerminalProject& project,
                                   const std::unordered_map<Uuid, TerminalAgentSnapshot>& agents,
                                   const std::vector<TerminalAttentionItem>& attentionItems)
{
    const auto ids = project.terminalIDs();
    // A set makes the lookup per item cheap and keeps a terminal from being counted twice in the
    // agent loop.
    const std::unordered_set<Uuid> terminals(ids.begin(), ids.end());
    TerminalProjectActivity out;
    for (const auto& item : attentionItems) {
        // An item's tabID is matched against terminal ids here, not against TerminalProjectTab
        // ids.
        if (item.resolvedAt || !terminals.contains(item.tabID))
            continue;
        ++out.pending;
        if (requiresAnswer(item.kind))
            ++out.needsAnswer;
        if (!item.readAt)
            ++out.unread;
    }
    for (const auto& id : terminals) {
        const auto it = agents.find(id);
        if (it == agents.end())
            continue;
        // Terminals without a snapshot, or with an activity other than these two, are not counted.
        if (it->second.activity == TerminalAgentActivity::working)
            ++out.working;
        else if (it->second.activity == TerminalAgentActivity::unknown)
            ++out.unknown;
    }
    return out;
}

// MARK: layout queries

std::vector<Uuid> TerminalProjectLayout::terminalIDs() const
{
    std::vector<Uuid> out;
    for (const auto& p : projects) {
        auto ids = p.terminalIDs();
        out.insert(out.end(), ids.begin(), ids.end());
    }
    return out;
}

// Returns null both when nothing is selected and when the selected id matches no project. The
// pointer refers into projects, so adding or removing a project can invalidate it.
const TerminalProject* TerminalProjectLayout::selectedProject() const
{
    if (!selectedProjectID)
        return nullptr;
    for (const auto& p : projects)
        if (p.id == *selectedProjectID)
            return &p;
    return nullptr;
}

// Depends on selectedProject, so a tab counts as selected only inside the selected project.
const TerminalProjectTab* TerminalProjectLayout::selectedTab() const
{
    const auto* p = selectedProject();
    if (!p || !p->selectedTabID)
        return nullptr;
    for (const auto& t : p->tabs)
        if (t.id == *p->selectedTabID)
            return &t;
    return nullptr;
}

std::optional<Uuid> TerminalProjectLayout::focusedTerminalID() const
{
    if (const auto* t = selectedTab())
        return t->focusedTerminalID;
    return std::nullopt;
}

// Returns the first match, which is the only one while validate's rule of unique terminals holds.
// Each tab's leaf list is built anew for the search.
std::optional<std::pair<std::size_t, std::size_t>> TerminalProjectLayout::locateTerminal(const Uuid& terminalID) const
{
    for (std::size_t p = 0; p < projects.size(); ++p)
        for (std::size_t t = 0; t < projects[p].tabs.size(); ++t)
            if (contains(projects[p].tabs[t].layout.terminalIDs(), terminalID))
                return std::pair{p, t};
    return std::nullopt;
}

bool TerminalProjectLayout::isPlaced(const Uuid& terminalID) const { return locateTerminal(terminalID).has_value(); }

// The pointer refers into projects and must not be kept across an edit that adds or removes a
// project.
TerminalProject* TerminalProjectLayout::project(const Uuid& projectID)
{
    for (auto& p : projects)
        if (p.id == projectID)
            return &p;
    return nullptr;
}

// Checks the rules that span projects first, then each project's own through isValid. Uniqueness
// matters to the edits: locateTerminal stops at the first match, and settingRatio changes each
// split that carries the id.
void TerminalProjectLayout::validate() const
{
    if (schemaVersion != 1 || hasDuplicates(terminalIDs()))
        raise(Kind::invalidLayout);
    std::vector<Uuid> splitIDs, projectIDs, tabIDs;
    for (const auto& p : projects) {
        projectIDs.push_back(p.id);
        for (const auto& t : p.tabs) {
            tabIDs.push_back(t.id);
            auto ids = t.layout.splitIDs();
            splitIDs.insert(splitIDs.end(), ids.begin(), ids.end());
        }
    }
    // Each kind of id must be unique across the whole layout, not just within its tab or project.
    if (hasDuplicates(splitIDs) || hasDuplicates(projectIDs) || hasDuplicates(tabIDs))
        raise(Kind::invalidLayout);
    // A selection must name an existing project, and having no selection is allowed only when
    // there are no projects.
    if (selectedProjectID ? !contains(projectIDs, *selectedProjectID) : !projects.empty())
        raise(Kind::invalidLayout);
    for (const auto& p : projects)
        if (!p.isValid())
            raise(Kind::invalidLayout);
}

// MARK: layout edits

Uuid TerminalProjectLayout::createProject(std::string_view name, std::optional<std::string> directory,
                                          std::optional<Uuid> terminalID)
{
    // The name is checked before anything else, so an invalid name is reported even if the
    // terminal is a duplicate too. The directory is stored without a check.
    auto stored = checkedName(name);
    if (terminalID && isPlaced(*terminalID))
        raise(Kind::duplicateTerminal);
    TerminalProject p{.id = Uuid::random(), .name = std::move(stored), .directory = std::move(directory)};
    // Without a terminal the project starts with no tabs and no selected tab, a pair that isValid
    // accepts.
    if (terminalID) {
        p.tabs.push_back(singleTerminalTab(*terminalID));
        p.selectedTabID = p.tabs.back().id;
    }
    // The id is copied out first because p is moved from on the next line.
    const Uuid id = p.id;
    projects.push_back(std::move(p));
    selectedProjectID = id;
    return id;
}

// Appends a tab and selects both it and its project. A terminal that is already placed is reported
// before a missing project.
void TerminalProjectLayout::createTab(Uuid projectID, Uuid terminalID)
{
    if (isPlaced(terminalID))
        raise(Kind::duplicateTerminal);
    auto* p = project(projectID);
    if (!p)
        raise(Kind::missingTarget);
    p->tabs.push_back(singleTerminalTab(terminalID));
    p->selectedTabID = p->tabs.back().id;
    selectedProjectID = projectID;
}

// Sets the focus on three levels: the terminal in its tab, the tab in its project and the project
// in the layout. All three are needed for focusedTerminalID to return this terminal.
void TerminalProjectLayout::focusTerminal(Uuid terminalID)
{
    const auto at = locateTerminal(terminalID);
    if (!at)
        raise(Kind::missingTarget);
    auto& p = projects[at->first];
    auto& t = p.tabs[at->second];
    t.focusedTerminalID = terminalID;
    p.selectedTabID = t.id;
    selectedProjectID = p.id;
}

void TerminalProjectLayout::splitTerminal(Uuid terminalID, Uuid newTerminalID, TerminalSplitAxis axis)
{
    // This also catches splitting a placed terminal with itself, since its id is already in use.
    if (isPlaced(newTerminalID))
        raise(Kind::duplicateTerminal);
    const auto at = locateTerminal(terminalID);
    if (!at)
        raise(Kind::missingTarget);
    auto& tab = projects[at->first].tabs[at->second];
    // The test runs before the new leaf is added: a tab with 63 terminals may grow to 64, and one
    // with 64 is refused.
    if (tab.layout.terminalIDs().size() >= TerminalProject::maximumTerminalsPerTab)
        raise(Kind::invalidLayout);
    tab.layout = tab.layout.splitting(terminalID, newTerminalID, axis);
    // Cannot miss its target, because the split above has just placed the new terminal.
    focusTerminal(newTerminalID);
}

// The id is taken by value, so it stays intact even when the caller passes one stored in the
// layout, such as a tab's focusedTerminalID, which this method overwrites.
void TerminalProjectLayout::removeTerminal(Uuid terminalID)
{
    const auto at = locateTerminal(terminalID);
    if (!at)
        raise(Kind::missingTarget);
    auto& p = projects[at->first];
    auto& tab = p.tabs[at->second];
    // Other terminals remain, so the tab stays. The focus moves to the first remaining leaf only
    // if the removed terminal had it.
    if (auto rest = tab.layout.removing(terminalID)) {
        tab.layout = std::move(*rest);
        if (tab.focusedTerminalID == terminalID)
            tab.focusedTerminalID = tab.layout.terminalIDs().front();
        return;
    }
    // The id and index are saved because erase leaves the tab reference pointing at a different
    // tab or past the end.
    const Uuid removedID = tab.id;
    const std::size_t i = at->second;
    p.tabs.erase(p.tabs.begin() + static_cast<std::ptrdiff_t>(i));
    // The selection goes to the tab that slid into the gap, or to the new last tab. With A, B and
    // C, removing a selected B (index 1) selects C, and removing a selected C (index 2, capped to
    // 1) selects B. A project left without tabs stays, with its selection cleared.
    if (p.selectedTabID == removedID) {
        if (p.tabs.empty())
            p.selectedTabID.reset();
        else
            p.selectedTabID = p.tabs[std::min(i, p.tabs.size() - 1)].id;
    }
}

void TerminalProjectLayout::moveTerminalToNewTab(Uuid terminalID, Uuid projectID)
{
    // Both targets are checked up front because a failure in createTab after the removal would
    // lose the terminal.
    if (!project(projectID) || !isPlaced(terminalID))
        raise(Kind::missingTarget);
    // The removal has to come first, since createTab refuses a terminal that is already placed. A
    // terminal that was alone in its tab therefore ends up in a new tab with a new id.
    removeTerminal(terminalID);
    createTab(projectID, terminalID);
}

void TerminalProjectLayout::renameProject(Uuid projectID, std::string_view name)
{
    auto stored = checkedName(name);
    auto* p = project(projectID);
    if (!p)
        raise(Kind::missingTarget);
    p->name = std::move(stored);
}

void TerminalProjectLayout::resizeSplit(Uuid splitID, double ratio)
{
    // settingRatio ignores a non-finite ratio silently, so it is reported here, with the same
    // error as an unknown split.
    if (!std::isfinite(ratio))
        raise(Kind::missingTarget);
    bool found = false;
    for (const auto& p : projects)
        for (const auto& t : p.tabs)
            found = found || contains(t.layout.splitIDs(), splitID);
    if (!found)
        raise(Kind::missingTarget);
    // Each tab is passed through settingRatio, which leaves the values of trees without this split
    // unchanged.
    for (auto& p : projects)
        for (auto& t : p.tabs)
            t.layout = t.layout.settingRatio(splitID, ratio);
}

std::vector<Uuid> TerminalProjectLayout::removeProject(Uuid projectID)
{
    const auto it = std::find_if(projects.begin(), projects.end(),
                                 [&](const TerminalProject& p) { return p.id == projectID; });
    if (it == projects.end())
        raise(Kind::missingTarget);
    // The terminals are collected before erase invalidates the iterator.
    auto removed = it->terminalIDs();
    projects.erase(it);
    // If the selected project was removed, the first remaining one is selected; otherwise the
    // selection stays.
    if (selectedProjectID == projectID) {
        if (projects.empty())
            selectedProjectID.reset();
        else
            selectedProjectID = projects.front().id;
    }
    return removed;
}

// MARK: reconciliation

TerminalProjectLayout TerminalProjectLayout::reconcile(const TerminalLayoutSnapshot& snapshot,
                                                       const std::vector<Uuid>& restoredTerminalIDs,
                                                       std::string_view defaultProjectName)
{
    // Restored terminals are matched to snapshot tabs by position, so the counts must agree, and a
    // repeated id would place one terminal twice.
    if ((snapshot.schemaVersion != 1 && snapshot.schemaVersion != 2)
        || restoredTerminalIDs.size() != snapshot.tabTerminalIDs.size() || hasDuplicates(restoredTerminalIDs))
        raise(Kind::invalidLayout);

    // With no stored layout, a single project is built that has one tab per restored terminal, in
    // order. An unusable default name makes createProject throw invalidName.
    if (!snapshot.projectLayout) {
        auto layout = empty();
        const Uuid projectID = layout.createProject(defaultProjectName, std::nullopt, std::nullopt);
        for (const auto& id : restoredTerminalIDs)
            layout.createTab(projectID, id);
        // Returning here leaves a project without tabs and avoids calling front on an empty list
        // below.
        if (restoredTerminalIDs.empty())
            return layout;
        // As an unsigned number a negative index becomes huge, so one comparison covers both ends:
        // -1 fails it just as an index past the last tab does, and the first terminal gets the
        // focus. This also replaces the selection that createTab left on the last tab.
        const auto index = static_cast<std::uint64_t>(snapshot.selectedIndex);
        layout.focusTerminal(index < restoredTerminalIDs.size() ? restoredTerminalIDs[index]
                                                                : restoredTerminalIDs.front());
        return layout;
    }

    const auto& stored = *snapshot.projectLayout;
    try {
        stored.validate();
    } catch (const Failure<TerminalProjectLayoutError>&) {
        raise(Kind::invalidLayout);
    }
    // Tabs without an id are left out here, and the size comparison below then notices the gap.
    std::vector<Uuid> oldIDs;
    for (const auto& id : snapshot.tabTerminalIDs)
        if (id)
            oldIDs.push_back(*id);
    // The snapshot's tabs and the stored layout must name the same terminals, in any order.
    // Comparing sets is enough because neither list may hold duplicates: validate has checked the
    // placed ids, and oldIDs is checked here.
    auto placed = stored.terminalIDs();
    if (oldIDs.size() != snapshot.tabTerminalIDs.size() || hasDuplicates(oldIDs)
        || std::unordered_set<Uuid>(oldIDs.begin(), oldIDs.end())
               != std::unordered_set<Uuid>(placed.begin(), placed.end()))
        raise(Kind::invalidLayout);

    // Position links the two lists: the terminal saved for tab i becomes the one restored for tab
    // i.
    std::unordered_map<Uuid, Uuid> mapping;
    for (std::size_t i = 0; i < oldIDs.size(); ++i)
        mapping.emplace(oldIDs[i], restoredTerminalIDs[i]);
    const auto mapped = [&](const Uuid& id) {
        const auto it = mapping.find(id);
        if (it == mapping.end())
            raise(Kind::invalidLayout);
        return it->second;
    };

    // Works on a copy, as the snapshot is const. Each id is looked up once by its old value, so
    // old ids a, b restored as b, a swap cleanly instead of merging. Projects, tabs, splits and
    // selections keep their own ids.
    auto layout = stored;
    for (auto& p : layout.projects)
        for (auto& t : p.tabs) {
            t.layout = t.layout.mappingTerminals(mapped);
            // The focus has to be mapped along with the leaves, or it would name a terminal that
            // is no longer in the tab.
            t.focusedTerminalID = mapped(t.focusedTerminalID);
        }
    layout.validate();
    return layout;
}

} // namespace corvane
