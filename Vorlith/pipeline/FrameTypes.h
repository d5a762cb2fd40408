#pragma once

#include "Vorlith/buffer/SemanticTypes.h"
#include "Vorlith/selection/BidiPresentation.h"
#include "Vorlith/terminal/input/LinkMatch.h"

#include <cstdint>
#include <optional>
#include <vector>

// Values that travel between the view's main thread and the thread that prepares a frame.

namespace vorlith {

// When a hovered or recognised link is underlined.
enum class LinkHighlightMode : uint8_t { hover, hoverWithModifier, always, alwaysWithModifier };

// What the view knows at a tick (its drawing side keeps fonts and colours of its own).
struct FrameViewState {
    // The rows of the link under the pointer (absolute rows), as the view found it.
    std::vector<LinkMatch::RowRange> linkHighlightRange;
    LinkHighlightMode linkHighlightMode = LinkHighlightMode::hover;
    double cellWidth = 8;
    double cellHeight = 16;
    double viewWidth = 0;
    double viewFrameHeight = 0;
    bool commandActive = false;
    bool textBlinkVisible = true;
    bool notifyUpdateChanges = true;
    BidiHostPolicy bidiHostPolicy = BidiHostPolicy::respectTerminal;
    uint64_t bidiFont = 0; // identity of the normal font that row layouts are made for
    friend bool operator==(const FrameViewState&, const FrameViewState&) = default;
};

struct FrameTerminalSize {
    int64_t cols = 0;
    int64_t rows = 0;
    friend bool operator==(const FrameTerminalSize&, const FrameTerminalSize&) = default;
};

// Screen rows start ... end, both included.
struct FrameChangedRange {
    int64_t start = 0;
    int64_t end = 0;
    friend bool operator==(const FrameChangedRange&, const FrameChangedRange&) = default;
};

struct FrameRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const FrameRect&, const FrameRect&) = default;
};

struct ScrollerState {
    bool isEnabled = false;
    double doubleValue = 0;
    double knobProportion = 0;
    int64_t lines = 0; // the normal buffer's, 0 on the alternate screen
    friend bool operator==(const ScrollerState&, const ScrollerState&) = default;
};

struct SnapshotSelectionState {
    bool active = false;
    Position start;
    Position end;
    bool isBlock = false;
    friend bool operator==(const SnapshotSelectionState&, const SnapshotSelectionState&) = default;
};

// The part of a prepared frame the main thread acts on.
struct MainFrameEffects {
    std::optional<FrameChangedRange> rangeChanged;
    bool notifyAccessibility = false;
    double scrollPosition = 0;
    std::vector<int64_t> blinkRows;
    std::optional<FrameTerminalSize> resizedTo;
    std::optional<ScrollerState> scroller;
    SnapshotSelectionState selection;
};

} // namespace vorlith
