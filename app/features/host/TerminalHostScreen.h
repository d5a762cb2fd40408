#pragma once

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
};

} // namespace corvane
