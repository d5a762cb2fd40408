#pragma once

#include "app/features/learned/FoldedText.h"
#include "app/features/learned/LearnedCommandRecord.h"
#include "app/model/session/TerminalExecutionContext.h"
#include "app/model/ssh/SSHConnectionProfile.h"
#include "app/model/workspace/TerminalQuickPathRecord.h"
#include "common/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane {

// What executing a palette item does.
struct CommandPaletteItemAction {
    struct Tab {
        Uuid id;
        bool operator==(const Tab&) const = default;
    };
    struct QuickPath {
        std::string path;
        bool operator==(const QuickPath&) const = default;
    };
    struct SSH {
        Uuid id;
        bool operator==(const SSH&) const = default;
    };
    struct Shortcut {
        Uuid id;
        bool operator==(const Shortcut&) const = default;
    };
    struct Learned {
        std::string id;
        bool operator==(const Learned&) const = default;
    };
    enum class App { newTab, commandInspector, tasks, settings };

    std::variant<Tab, QuickPath, SSH, Shortcut, Learned, App> value;
    bool operator==(const CommandPaletteItemAction&) const = default;
};

struct CommandPaletteItem {
    std::string id{};
    std::string title{};
    std::string subtitle{};
    std::string kindTitle{};
    std::string systemImage{};
    int priority = 0;
    CommandPaletteItemAction action{};
    int searchScore = 0;

    bool operator==(const CommandPaletteItem&) const = default;
};

// What the palette offers, read from the window's stores.
struct CommandPaletteSources {
    struct Shortcut {
        Uuid id;
        std::string title;
        std::optional<TerminalExecutionContext> executionContext;
    };
    struct Tab {
        Uuid id;
        std::string displayTitle;
        TerminalExecutionContext executionContext;
    };
    std::vector<LearnedCommandRecord> recommendedLearnedCommands{};
    std::vector<Shortcut> shortcuts{};
    std::vector<TerminalQuickPathRecord> quickPaths{};
    std::vector<SSHConnectionProfile> sshProfiles{};
    std::vector<Tab> tabs{};
};

enum class CommandPaletteKeyboardAction { selectPrevious, selectNext, execute, dismiss };

struct CommandPalettePresentationState {
    bool isPresented = false;
    void present() { isPresented = true; }
    void dismiss() { isPresented = false; }
    bool operator==(const CommandPalettePresentationState&) const = default;
};

// Make the row at `index` the first visible one, or leave the list where it is.
struct CommandPaletteScrollPlan {
    std::optional<int> scrollTopTo{};
    [[nodiscard]] static CommandPaletteScrollPlan none() { return {}; }
    [[nodiscard]] static CommandPaletteScrollPlan top(int index) { return {index}; }
    bool operator==(const CommandPaletteScrollPlan&) const = default;
};

namespace CommandPaletteScrollPolicy {
[[nodiscard]] int visibleRowCount(int itemCount, double rowHeight, double rowSpacing, double listPadding,
                                  double maxListHeight);
// Scrolls only when the selection comes within `margin` rows of an edge, by just enough.
[[nodiscard]] CommandPaletteScrollPlan plan(int topIndex, int selectedIndex, int visibleCount, int itemCount,
                                            int margin);
} // namespace CommandPaletteScrollPolicy

// One item that passed a query: its place in the catalogue, its score and its priority.
struct CommandPaletteMatch {
    std::size_t index = 0;
    int score = 0;
    int priority = 0;
    bool operator==(const CommandPaletteMatch&) const = default;
};

// The palette's catalogue and its search. Main thread.
class CommandPaletteModel {
public:
    static constexpr std::size_t maximumQuickPaths = 20;

    // Application items, learned commands, shortcuts, the first 20 quick paths, SSH hosts and
    // tabs, stably sorted by priority, higher first.
    [[nodiscard]] static std::vector<CommandPaletteItem> catalogue(const CommandPaletteSources& sources);

    // Prefix 1000 − length; substring 800 − position; subsequence 8 per character found at the
    // cursor and 2 after a gap; none when the query's characters are not all found in order.
    [[nodiscard]] static std::optional<int> matchScore(std::string_view query, std::string_view text);
    [[nodiscard]] static std::optional<int> matchScore(const FoldedText& query, const FoldedText& text);

    // Holds the catalogue with each item's search text folded once.
    void setItems(std::vector<CommandPaletteItem> items);
    [[nodiscard]] const std::vector<CommandPaletteItem>& items() const { return items_; }
    // The whole catalogue for a blank query; else the matching items by score, then priority,
    // then catalogue order.
    [[nodiscard]] std::vector<CommandPaletteItem> filteredItems(std::string_view query) const;
    // The same order as places in the catalogue, without copying the items.
    [[nodiscard]] std::vector<CommandPaletteMatch> rankedMatches(std::string_view query) const;

    // The action for a key-down event: arrows, Return, keypad Enter and Escape without Shift,
    // Control, Option or Command.
    [[nodiscard]] static std::optional<CommandPaletteKeyboardAction>
    keyboardAction(bool isKeyDown, std::uint16_t keyCode, std::uint32_t modifierFlags);

private:
    // An item's folded search text. Its folded bytes lie in one block with every other item's, so
    // a query of single-byte characters walks one block of memory: that search is exact wherever
    // every ASCII byte of the text is a character of its own (true of nearly every text). A text
    // with other characters keeps its folded form for every other query; the start and the
    // running count of extra bytes of each of those characters map byte offsets to characters.
    struct SearchText {
        std::uint64_t mask = 0;
        std::uint32_t offset = 0;     // into searchBytes_
        std::uint32_t size = 0;       // bytes
        std::uint32_t characters = 0; // characters
        std::uint32_t wideBegin = 0;  // into wideCharacters_
        std::uint32_t wideCount = 0;
        std::int32_t folded = -1;   // index into foldedTexts_ (-1: plain ASCII, nothing more kept)
        bool byteSearchable = true; // every ASCII byte stands alone
    };
    struct WideCharacter {
        std::uint32_t start = 0;      // byte offset in the text
        std::uint32_t extraBytes = 0; // bytes beyond one per character, up to and including this one
    };
    [[nodiscard]] std::optional<int> byteMatchScore(std::string_view query, const SearchText& entry) const;

    std::vector<CommandPaletteItem> items_{};
    std::vector<SearchText> searchTexts_{};
    std::string searchBytes_{};
    std::vector<WideCharacter> wideCharacters_{};
    std::vector<FoldedText> foldedTexts_{};
};

} // namespace corvane
