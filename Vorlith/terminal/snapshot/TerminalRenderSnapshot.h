#pragma once

#include "Vorlith/buffer/Attribute.h"
#include "Vorlith/buffer/BufferLine.h"
#include "Vorlith/buffer/Color.h"
#include "Vorlith/buffer/SemanticTypes.h"
#include "Vorlith/terminal/CursorStyle.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A renderer-neutral copy of what to draw: grid size, changed rows, colours, cursor and the
// cells of the changed rows as plain values.

namespace vorlith {

enum class RenderSnapshotDirtyKind : uint8_t { clean, partial, full };
enum class RenderSnapshotScope : uint8_t { dirty, full };
enum class RenderSnapshotWidthState : uint8_t { narrow, wide, spacerTail, spacerHead };

// Rows startY ... endY, both inclusive.
struct RenderSnapshotRange {
    int64_t startY = 0;
    int64_t endY = 0;
    friend bool operator==(const RenderSnapshotRange&, const RenderSnapshotRange&) = default;
};

struct RenderSnapshotCursor {
    int64_t x = 0;
    int64_t y = 0;
    bool hidden = false;
    CursorStyle style = CursorStyle::blinkBlock;
    bool blink = false;
    friend bool operator==(const RenderSnapshotCursor&, const RenderSnapshotCursor&) = default;
};

struct RenderSnapshotCell {
    std::string text;  // empty for blank cells and spacers
    uint8_t width = 1; // 1 narrow, 2 wide, 0 spacer
    RenderSnapshotWidthState widthState = RenderSnapshotWidthState::narrow;
    Attribute attribute;
    bool isProtected = false;
    SemanticContent semanticContent = SemanticContent::none();
    std::optional<uint16_t> payloadID;
    friend bool operator==(const RenderSnapshotCell&, const RenderSnapshotCell&) = default;
};

struct RenderSnapshotRow {
    int64_t y = 0;
    bool isWrapped = false;
    bool wrapsToNext = false;
    BufferLine::RenderLineMode renderMode = BufferLine::RenderLineMode::single;
    std::vector<RenderSnapshotCell> cells; // exactly cols entries
};

struct TerminalRenderSnapshot {
    int64_t cols = 0;
    int64_t rows = 0;
    bool isAlternateScreen = false;
    RenderSnapshotDirtyKind dirtyKind = RenderSnapshotDirtyKind::clean;
    std::optional<RenderSnapshotRange> dirtyRange;
    std::optional<RenderSnapshotRange> scrollDirtyRange; // absolute buffer rows
    Color foregroundColor;
    Color backgroundColor;
    std::optional<Color> cursorColor;
    std::vector<Color> palette;
    bool reverseVideo = false;
    bool synchronizedOutputActive = false;
    RenderSnapshotCursor cursor;
    std::vector<RenderSnapshotRow> lines; // one per row of dirtyRange
};

// What the last snapshot was built against; any change forces a full snapshot.
struct PortableRenderMetadata {
    int64_t cols = 0;
    int64_t rows = 0;
    bool alternate = false;
    int64_t yDisp = 0;
    int64_t linesTop = 0;
    Color foreground;
    Color background;
    std::optional<Color> cursorColor;
    std::vector<Color> palette;
    bool reverse = false;
    std::vector<BufferLine::RenderLineMode> modes; // per screen row
    friend bool operator==(const PortableRenderMetadata&, const PortableRenderMetadata&) = default;
};

// The converted cells of one screen row, valid while its line keeps identity and generation.
struct PortableRenderCellCache {
    uint64_t identity = 0;
    uint64_t generation = 0;
    std::vector<RenderSnapshotCell> cells;
};

} // namespace vorlith
