#pragma once

#include "app/runtime/TerminalProjectLayoutError.h"
#include "common/Uuid.h"
#include "runtime-core/codec/Failure.h"
#include "runtime-core/agents/TerminalAgentSnapshot.h"
#include "runtime-core/attention/TerminalAttentionItem.h"
#include "runtime-core/codec/JsonCodec.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane {

enum class TerminalSplitAxis { horizontal, vertical };

template <>
struct EnumTable<TerminalSplitAxis> {
    static constexpr std::array<std::pair<TerminalSplitAxis, std::string_view>, 2> entries{{
        {TerminalSplitAxis::horizontal, "horizontal"},
        {TerminalSplitAxis::vertical, "vertical"},
    }};
};

// A tree of two-way splits whose leaves are terminals. A value: nodes are immutable and
// shared between copies, so an edit rebuilds only the path it touches.
class TerminalPaneLayout {
public:
    static constexpr double minimumRatio = 0.1;
    static constexpr double maximumRatio = 0.9;
    static constexpr double initialRatio = 0.5;

    struct Split;

    [[nodiscard]] static TerminalPaneLayout terminal(const Uuid& terminalID);
    [[nodiscard]] static TerminalPaneLayout split(const Uuid& id, TerminalSplitAxis axis, double ratio,
                                                  TerminalPaneLayout first, TerminalPaneLayout second);

    [[nodiscard]] bool isTerminal() const { return split_ == nullptr; }
    // The leaf's terminal; meaningful for a leaf only.
    [[nodiscard]] const Uuid& terminalID() const { return terminal_; }
    // The split node, or null for a leaf.
    [[nodiscard]] const Split* splitNode() const { return split_.get(); }

    // Terminals in leaf order (depth first, first before second).
    [[nodiscard]] std::vector<Uuid> terminalIDs() const;
    // Split ids in pre-order.
    [[nodiscard]] std::vector<Uuid> splitIDs() const;
    [[nodiscard]] bool hasValidRatios() const;
    [[nodiscard]] TerminalPaneLayout splitting(const Uuid& terminalID, const Uuid& newTerminalID,
                                               TerminalSplitAxis axis) const;
    // Absent when the tree was that leaf alone.
    [[nodiscard]] std::optional<TerminalPaneLayout> removing(const Uuid& terminalID) const;
    [[nodiscard]] TerminalPaneLayout settingRatio(const Uuid& splitID, double ratio) const;
    [[nodiscard]] TerminalPaneLayout mappingTerminals(const std::function<Uuid(const Uuid&)>& transform) const;

    bool operator==(const TerminalPaneLayout& other) const;

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalPaneLayout fromJson(const Json& json, const JsonCoding& coding = {});

private:
    TerminalPaneLayout() = default;
    Uuid terminal_{};
    std::shared_ptr<const Split> split_;
};

struct TerminalPaneLayout::Split {
    Uuid id;
    TerminalSplitAxis axis;
    double ratio;
    TerminalPaneLayout first;
    TerminalPaneLayout second;
};

struct TerminalProjectTab {
    Uuid id{};
    TerminalPaneLayout layout = TerminalPaneLayout::terminal(Uuid{});
    Uuid focusedTerminalID{};

    bool operator==(const TerminalProjectTab&) const = default;
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalProjectTab fromJson(const Json& json, const JsonCoding& coding = {});
};

struct TerminalProject {
    static constexpr std::size_t maximumNameLength = 120;
    static constexpr std::size_t maximumTerminalsPerTab = 64;

    Uuid id{};
    std::string name{};
    std::optional<std::string> directory{};
    std::vector<TerminalProjectTab> tabs{};
    std::optional<Uuid> selectedTabID{};

    // The per-project and per-tab invariants.
    [[nodiscard]] bool isValid() const;
    // Every terminal of the project: tabs in order, each in leaf order.
    [[nodiscard]] std::vector<Uuid> terminalIDs() const;

    bool operator==(const TerminalProject&) const = default;
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalProject fromJson(const Json& json, const JsonCoding& coding = {});
};

struct TerminalLayoutSnapshot;

// Edits and validation throw Failure<TerminalProjectLayoutError>, without detail.
struct TerminalProjectLayout {
    std::int64_t schemaVersion = 1;
    std::vector<TerminalProject> projects{};
    std::optional<Uuid> selectedProjectID{};

    // No projects, no selection.
    [[nodiscard]] static TerminalProjectLayout empty() { return {}; }

    // Queries; none throws.
    [[nodiscard]] std::vector<Uuid> terminalIDs() const;
    [[nodiscard]] const TerminalProject* selectedProject() const;
    [[nodiscard]] const TerminalProjectTab* selectedTab() const;
    [[nodiscard]] std::optional<Uuid> focusedTerminalID() const;
    // (project index, tab index) of the tab that places the terminal.
    [[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> locateTerminal(const Uuid& terminalID) const;

    // Throws invalidLayout when an invariant fails.
    void validate() const;

    // Edits: every check comes first, so a throw leaves the layout as it was.
    Uuid createProject(std::string_view name, std::optional<std::string> directory, std::optional<Uuid> terminalID);
    void createTab(Uuid projectID, Uuid terminalID);
    void focusTerminal(Uuid terminalID);
    void splitTerminal(Uuid terminalID, Uuid newTerminalID, TerminalSplitAxis axis);
    void removeTerminal(Uuid terminalID);
    void moveTerminalToNewTab(Uuid terminalID, Uuid projectID);
    void renameProject(Uuid projectID, std::string_view name);
    void resizeSplit(Uuid splitID, double ratio);
    // The removed project's terminals, in layout order.
    std::vector<Uuid> removeProject(Uuid projectID);

    // The snapshot's layout for the restored terminals (one per snapshot tab, in tab order),
    // or a first layout when the snapshot has none.
    [[nodiscard]] static TerminalProjectLayout reconcile(const TerminalLayoutSnapshot& snapshot,
                                                         const std::vector<Uuid>& restoredTerminalIDs,
                                                         std::string_view defaultProjectName);

    bool operator==(const TerminalProjectLayout&) const = default;
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalProjectLayout fromJson(const Json& json, const JsonCoding& coding = {});

private:
    TerminalProject* project(const Uuid& projectID);
    [[nodiscard]] bool isPlaced(const Uuid& terminalID) const;
};

// What reconciliation reads of a workspace snapshot: its schema version, selected tab index,
// each tab's terminal id and the stored layout.
struct TerminalLayoutSnapshot {
    std::int64_t schemaVersion = 1;
    std::int64_t selectedIndex = 0;
    std::vector<std::optional<Uuid>> tabTerminalIDs{};
    std::optional<TerminalProjectLayout> projectLayout{};
};

struct TerminalProjectActivity {
    std::int64_t needsAnswer = 0;
    std::int64_t working = 0;
    std::int64_t unknown = 0;
    std::int64_t pending = 0;
    std::int64_t unread = 0;

    [[nodiscard]] static TerminalProjectActivity
    summarize(const TerminalProject& project, const std::unordered_map<Uuid, TerminalAgentSnapshot>& agents,
              const std::vector<TerminalAttentionItem>& attentionItems);

    bool operator==(const TerminalProjectActivity&) const = default;
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalProjectActivity fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
