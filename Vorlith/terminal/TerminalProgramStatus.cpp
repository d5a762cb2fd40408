/*
 * Translates status states and kinds to and from their texts, and keeps the bounded store of
 * status records. The store holds two structures that must name the same ids: a map for lookup and
 * a vector for age, oldest update first. Updates and removals change both together, and both
 * removal operations go through one helper that differs only in its predicate. Reads return copies
 * in which the app has been resolved through the id's ancestors, leaving the stored records
 * unchanged.
 */
#include "Vorlith/terminal/TerminalProgramStatus.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vorlith {

namespace {

// Serves both directions, so each state and each text must appear once; a new enumerator needs a
// row here and a larger array size.
constexpr std::array<std::pair<TerminalProgramStatusState, std::string_view>, 5> stateTexts{{
    {TerminalProgramStatusState::idle, "idle"},
    {TerminalProgramStatusState::working, "working"},
    {TerminalProgramStatusState::done, "done"},
    {TerminalProgramStatusState::blocked, "blocked"},
    {TerminalProgramStatusState::error, "error"},
}};

constexpr std::array<std::pair<TerminalProgramStatusKind, std::string_view>, 3> kindTexts{{
    {TerminalProgramStatusKind::permission, "permission"},
    {TerminalProgramStatusKind::question, "question"},
    {TerminalProgramStatusKind::auth, "auth"},
}};

// A linear search is enough for these few rows. A value without a row gives an empty view; the
// returned views point at string literals and stay valid.
template <typename Table, typename Value>
std::string_view textOf(const Table& table, Value value) noexcept
{
    for (const auto& [v, text] : table)
        if (v == value)
            return text;
    return {};
}

// The comparison covers the whole text and its case, so "Idle" and "idle " both give nullopt.
template <typename Table>
auto valueOf(const Table& table, std::string_view text) noexcept -> std::optional<decltype(table[0].first)>
{
    for (const auto& [v, t] : table)
        if (t == text)
            return v;
    return std::nullopt;
}

} // namespace

std::string_view toString(TerminalProgramStatusState state) noexcept { return textOf(stateTexts, state); }
std::string_view toString(TerminalProgramStatusKind kind) noexcept { return textOf(kindTexts, kind); }

std::optional<TerminalProgramStatusState> programStatusStateFromString(std::string_view text) noexcept
{
    return valueOf(stateTexts, text);
}

std::optional<TerminalProgramStatusKind> programStatusKindFromString(std::string_view text) noexcept
{
    return valueOf(kindTexts, text);
}

void TerminalProgramStatusStore::update(const TerminalProgramStatus& status)
{
    // Dropping the old position first keeps each id in the order at most once, and means a
    // refreshed status is not its own eviction candidate.
    std::erase(updateOrder, status.id);
    // Only a new id can evict. With 256 records, updating a known id replaces it in place, while
    // an unknown id first removes the record at the front of the order.
    if (!records.contains(status.id) && records.size() >= capacity && !updateOrder.empty()) {
        records.erase(updateOrder.front());
        updateOrder.erase(updateOrder.begin());
    }
    records.insert_or_assign(status.id, status);
    updateOrder.push_back(status.id);
}

// Records are erased during the walk, but the order vector is filtered only afterwards, because
// the loop is iterating over it. The second pass drops each id that no longer has a record.
template <typename Selects>
bool TerminalProgramStatusStore::removeWhere(Selects selects)
{
    bool removed = false;
    for (const auto& id : updateOrder) {
        const auto it = records.find(id);
        if (it != records.end() && selects(it->second)) {
            records.erase(it);
            removed = true;
        }
    }
    if (removed)
        std::erase_if(updateOrder, [&](const std::string& id) { return !records.contains(id); });
    return removed;
}

bool TerminalProgramStatusStore::clear(std::string_view id)
{
    return removeWhere([id](const TerminalProgramStatus& s) {
        if (id.empty() || s.id == id)
            return true;
        // The character after the prefix must be a slash. For id "a", "a/b" has '/' at index 1 and
        // matches, while "ab" has 'b' there and stays; the size test keeps the index in range.
        return s.id.size() > id.size() && s.id.starts_with(id) && s.id[id.size()] == '/';
    });
}

// Idle, done and error statuses survive, since they do not claim that work is still going on.
bool TerminalProgramStatusStore::processExited()
{
    return removeWhere([](const TerminalProgramStatus& s) {
        return s.state == TerminalProgramStatusState::working || s.state == TerminalProgramStatusState::blocked;
    });
}

std::optional<std::string> TerminalProgramStatusStore::resolvedApp(const TerminalProgramStatus& status) const
{
    // Walk up the id's ancestors; the empty id is the root of every chain.
    std::string_view key = status.id;
    // The record's own id is tried first, then each parent: "a/b/c", "a/b", "a", and finally "".
    // The nearest record with an app wins, and ancestors without a record are passed over.
    for (;;) {
        if (const auto it = records.find(std::string(key)); it != records.end() && it->second.app)
            return it->second.app;
        // Testing for the empty key after the lookup gives a record stored under the empty id its
        // turn and ends the loop.
        if (key.empty())
            return status.effectiveApp;
        const auto slash = key.rfind('/');
        key = slash == std::string_view::npos ? std::string_view{} : key.substr(0, slash);
    }
}

std::vector<TerminalProgramStatus> TerminalProgramStatusStore::orderedStatuses() const
{
    std::vector<TerminalProgramStatus> out;
    out.reserve(updateOrder.size());
    for (const auto& id : updateOrder) {
        const auto it = records.find(id);
        if (it == records.end())
            continue;
        // The resolved app goes into a copy, so a later change to an ancestor's app shows up in
        // the next read.
        TerminalProgramStatus copy = it->second;
        copy.effectiveApp = resolvedApp(it->second);
        out.push_back(std::move(copy));
    }
    return out;
}

std::optional<TerminalProgramStatus> TerminalProgramStatusStore::status(std::string_view id) const
{
    const auto it = records.find(std::string(id));
    if (it == records.end())
        return std::nullopt;
    TerminalProgramStatus copy = it->second;
    copy.effectiveApp = resolvedApp(it->second);
    return copy;
}

} // namespace vorlith
