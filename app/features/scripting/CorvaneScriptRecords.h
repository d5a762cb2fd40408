#pragma once

#include "app/model/session/TerminalCommandBlock.h"
#include "app/model/session/TerminalSession.h"
#include "common/Uuid.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane {

// One terminal tab as scripts see it. The object outlives its tab while a script holds it;
// its properties then read as those of a closed tab.
struct CorvaneScriptTab {
    Uuid sessionID{};
    std::weak_ptr<TerminalSession> session{};
};

// A snapshot of one command block of a tab, at its position in the tab's record list.
struct CorvaneScriptCommandRecord {
    TerminalCommandBlock block{};
    std::weak_ptr<CorvaneScriptTab> tab{};
    std::int64_t index = 0;

    [[nodiscard]] std::string uniqueID() const { return block.id.toString(); }
    [[nodiscard]] std::int64_t exitCodeNumber() const { return block.exitCode.value_or(-1); }
    [[nodiscard]] bool running() const { return !block.endedAt; }
    [[nodiscard]] double durationSeconds() const;
};

// Every property of a tab object, read at once.
struct CorvaneScriptTabProperties {
    std::string uniqueID{};
    std::int64_t orderedIndex = 0;
    std::string title{};
    std::optional<std::string> currentDirectory{};
    std::optional<std::string> shellName{};
    bool busy = false;
    std::string stateText = "unknown";
    bool selected = false;
    std::string screenContents{};
    std::string historyContents{};
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    std::vector<CorvaneScriptCommandRecord> scriptCommandRecords{};
};

// A value a script passes: text, a whole number, a real, a truth value or a tab object; none
// when absent or of no kind a command reads.
using CorvaneScriptValue =
    std::variant<std::monostate, std::string, std::int64_t, double, bool, std::shared_ptr<CorvaneScriptTab>>;

// The tab objects of the registry's workspace, one per live tab, and what scripts read of them.
namespace CorvaneScriptRecords {

inline constexpr std::size_t maxCommandRecords = 50;
inline constexpr std::size_t maxHistoryCharacters = 240'000;

// The object of the session's id while its session lives, else a new one in its place.
[[nodiscard]] std::shared_ptr<CorvaneScriptTab> tabObject(const std::shared_ptr<TerminalSession>& session);
// The object of an id: the kept one, else one for the workspace's tab of that id, else one of
// a closed tab.
[[nodiscard]] std::shared_ptr<CorvaneScriptTab> tabObject(const Uuid& sessionID);
// The workspace's tabs in order; objects of tabs that are gone are dropped.
[[nodiscard]] std::vector<std::shared_ptr<CorvaneScriptTab>> allTabObjects();
// The selected tab (else the first); none without a workspace or tabs.
[[nodiscard]] std::shared_ptr<CorvaneScriptTab> selectedTab();
// Makes the tab the workspace's selected one; nothing when it is not among the tabs.
void select(const CorvaneScriptTab& tab);
// The first tab whose id's canonical text is exactly `uniqueID`.
[[nodiscard]] std::shared_ptr<CorvaneScriptTab> tabWithUniqueID(const std::string& uniqueID);

[[nodiscard]] CorvaneScriptTabProperties properties(const std::shared_ptr<CorvaneScriptTab>& tab);
// The records of the tab's last 50 command blocks, made afresh.
[[nodiscard]] std::vector<CorvaneScriptCommandRecord> commandRecords(const std::shared_ptr<CorvaneScriptTab>& tab);
[[nodiscard]] std::optional<CorvaneScriptCommandRecord>
commandRecordWithUniqueID(const std::shared_ptr<CorvaneScriptTab>& tab, const std::string& uniqueID);

// The tab and session a command names under `targetTab` (`argument` null when the command
// gives nothing there): the selected tab when nothing is given, else the tab object given
// while its tab lives; any other value, or a tab that is gone, gives none.
struct Target {
    std::shared_ptr<CorvaneScriptTab> tab;
    std::shared_ptr<TerminalSession> session;
};
[[nodiscard]] std::optional<Target> targetTab(const CorvaneScriptValue* argument);
// The tab a direct parameter names: a live tab object, a position counted from 1 (as a number
// or as decimal text), or a tab id's canonical text. Titles name nothing.
[[nodiscard]] std::optional<Target> directParameterTab(const CorvaneScriptValue& value);
// The parameter as the error messages print it; "missing" when absent.
[[nodiscard]] std::string describe(const CorvaneScriptValue& value);

} // namespace CorvaneScriptRecords

} // namespace corvane
