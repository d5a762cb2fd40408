#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// What the host controller's runtime road needs of the tab's terminal: a place to commit
// output and the text it shows. The terminal view is one; HeadlessHostScreen another.
class TerminalHostScreen {
public:
    virtual ~TerminalHostScreen() = default;
    // Bytes for the terminal, in stream order.
    virtual void commit(std::string_view bytes) = 0;
    // Bytes replayed from the session's journal: shown, never answered.
    virtual void commitHistorical(std::string_view bytes) { commit(bytes); }
    // The active buffer's text, scrollback included.
    [[nodiscard]] virtual std::string historyText() = 0;
    // The active buffer's last rows (each with its line break), from the bottom up until they
    // hold `minimumBytes` or number `maximumRows`; `atTop` when they begin at the first row,
    // `bytesBeforeShared` how much of the previous tail's text lies above the first row both
    // hold unchanged (all of it when none). This one gives the whole text every time.
    struct HistoryTail {
        std::string text;
        bool atTop = true;
        std::size_t bytesBeforeShared = 0;
    };
    [[nodiscard]] virtual HistoryTail historyTail(std::size_t minimumBytes, std::int64_t maximumRows)
    {
        (void)minimumBytes;
        (void)maximumRows;
        return {historyText(), true, 0};
    }
    // The command line in the input region the shell marked (typedInputOnScreen).
    [[nodiscard]] virtual std::optional<std::string> typedInput() { return std::nullopt; }
    // Earlier output of the session was lost from its journal before the next batch.
    virtual void outputGap() {}
    // A screen that feeds its terminal in later steps answers true and calls `committed` after
    // each step; others have committed when commit returns.
    [[nodiscard]] virtual bool feedsInSteps() const { return false; }
    // Runs `action` once no more than `bytes` of committed output wait to reach the terminal
    // (at once on a screen that commits in the call).
    virtual void whenBacklogAtMost(std::size_t bytes, std::function<void()> action)
    {
        (void)bytes;
        action();
    }
    // Runs `action` once every byte committed so far has reached the terminal (at once on a
    // screen that commits in the call).
    virtual void afterCommitted(std::function<void()> action) { action(); }
    // Output from now on was written for a terminal of columns x rows (the session's own, which
    // may differ from the screen's): the terminal takes that size until releaseGrid, which
    // brings the screen's own grid back and reflows what was fed meanwhile.
    virtual void holdGrid(std::int64_t columns, std::int64_t rows) { (void)columns, (void)rows; }
    virtual void releaseGrid() {}
    // A replay reached the point where the tab's ended process gave way to a new one: the
    // screen does what the tab did then (`resetModes` when it reset the terminal's modes).
    virtual void replayRestart(bool resetModes) { (void)resetModes; }
    std::function<void()> committed{};
};

} // namespace corvane
