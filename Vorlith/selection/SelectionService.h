#pragma once

#include "Vorlith/terminal/TerminalSelectionHost.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace vorlith {

enum class SelectionMode : uint8_t { character, word, row };

// The text selection of one terminal view: two cell positions in buffer rows of the active
// buffer and the anchors later gestures extend from. It registers with its terminal, which
// moves or drops it when the text under it moves or changes. Used under the terminal's lock,
// except construction and destruction, which take it themselves.
class SelectionService final : public RegisteredSelection {
public:
    SelectionService(SelectionHost& terminal, bool exclusiveEnd);
    ~SelectionService();
    SelectionService(const SelectionService&) = delete;
    SelectionService& operator=(const SelectionService&) = delete;

    [[nodiscard]] SelectionHost& terminal() const noexcept { return terminal_; }
    [[nodiscard]] bool exclusiveEnd() const noexcept { return exclusiveEnd_; }

    [[nodiscard]] bool active() const noexcept override { return _active; }
    // Keeps the terminal's active count exact and reports a change; false drops the pivot.
    void setActive(bool active);
    // Active, and always reported.
    void setActiveAndNotify();

    [[nodiscard]] bool hasSelectionRange() const noexcept { return hasSelectionRange_; }
    [[nodiscard]] Position start() const noexcept override { return start_; }
    [[nodiscard]] Position end() const noexcept override { return end_; }
    void setStart(Position p) noexcept;
    void setEnd(Position p) noexcept;
    [[nodiscard]] bool isMultiRow() const noexcept { return start_.row != end_.row; }

    std::optional<Position> pivot = Position{0, 0};
    std::optional<std::pair<Position, Position>> wordSelectionAnchor;
    std::optional<int64_t> rowSelectionAnchor;
    bool isBlock = false;
    bool selectingRows = false;
    SelectionMode selectionMode = SelectionMode::character;

    // Inactive, then the plain reset; start and end stay.
    void clearSelection() override;
    // Mode character, no anchors, no row or block selection.
    void plainReset() noexcept;
    // Lines of the region [top, bottom] moved up by n rows (down when n < 0).
    void adjustForScroll(int64_t top, int64_t bottom, int64_t n) override;

private:
    void clear();
    void report();

    SelectionHost& terminal_;
    bool exclusiveEnd_;
    bool _active = false;
    bool hasSelectionRange_ = false;
    Position start_;
    Position end_;
};

} // namespace vorlith
