#pragma once

#include "Vorlith/buffer/Attribute.h"
#include "Vorlith/buffer/BufferLine.h"
#include "Vorlith/render/gl/GpuDevice.h"
#include "Vorlith/render/gl/GpuRecords.h"
#include "Vorlith/render/text/SnapshotRenderContext.h"

#include <cstdint>
#include <optional>
#include <vector>

// A row's draw data in two steps: prepared (resolved to atlas entries and colours, in pixels from
// the row's left edge and baseline, independent of the screen row) and placed (GPU records).

namespace vorlith {

using RenderLineMode = BufferLine::RenderLineMode;

struct PreparedBackground {
    int64_t startColumn = 0;
    int64_t columnSpan = 1;
    Float4 color;
    friend bool operator==(const PreparedBackground&, const PreparedBackground&) = default;
};

struct PreparedGlyph {
    double x0 = 0; // pixels from the row's left edge
    double x1 = 0;
    double coreTextY = 0; // points: the glyph origin's y in the shaped line
    double fitDY = 0;     // points
    double bearingY = 0;  // pixels
    double height = 0;    // pixels
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    Float4 color;
    bool usesColorAtlas = false;
    friend bool operator==(const PreparedGlyph&, const PreparedGlyph&) = default;
};

struct PreparedDecorationSpan {
    double x0 = 0;
    double x1 = 0;
    double coreTextY = 0;
    friend bool operator==(const PreparedDecorationSpan&, const PreparedDecorationSpan&) = default;
};

// A double line is stored as single with isDouble set.
struct PreparedDecoration {
    UnderlineStyle style = UnderlineStyle::single;
    bool isDouble = false;
    Float4 color;
    double thicknessPx = 1;
    double position = 0; // points above the baseline (an underline's is negative)
    double doubleGap = 0;
    std::vector<PreparedDecorationSpan> spans;
    friend bool operator==(const PreparedDecoration&, const PreparedDecoration&) = default;
};

struct PreparedImage {
    GpuTexturePtr texture;
    int64_t column = 0;
    int64_t pixelWidth = 0;
    int64_t pixelHeight = 0;
    friend bool operator==(const PreparedImage&, const PreparedImage&) = default;
};

// A box-drawing, block-element or powerline glyph drawn by the renderer into the grayscale atlas.
struct PreparedCustomGlyph {
    int64_t column = 0;
    int64_t columnWidth = 1;
    int64_t itemWidthPx = 0;
    double entryWidth = 0;
    double entryHeight = 0;
    uint32_t codePoint = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    Float4 color;
    friend bool operator==(const PreparedCustomGlyph&, const PreparedCustomGlyph&) = default;
};

struct PreparedRow {
    RenderLineMode renderMode = RenderLineMode::single;
    std::vector<PreparedCustomGlyph> boxDrawings;
    std::vector<PreparedCustomGlyph> blockElements;
    std::vector<PreparedCustomGlyph> powerlineGlyphs;
    std::vector<PreparedBackground> backgrounds;
    std::vector<PreparedGlyph> glyphs;
    std::vector<PreparedDecoration> decorations;
    std::vector<PreparedImage> images;
    std::vector<KittyPlaceholderCell> kittyPlaceholders;
};

struct ImageDraw {
    GpuTexturePtr texture;
    std::vector<GlyphVertex> vertices;
};

// The records of one row (RowDrawData) or of a whole frame (FrameDrawData), by layer.
struct DrawLists {
    std::vector<ColorCell> backgroundCells;
    std::vector<ColorCell> powerlineJoinCells;
    std::vector<TextCell> glyphCellsGray;
    std::vector<TextCell> glyphCellsColor;
    std::vector<ColorCell> decorationCells;
    std::vector<ImageDraw> belowBackgroundImageDraws;
    std::vector<ImageDraw> underImageDraws;
    std::vector<ImageDraw> placeholderImageDraws;
    std::vector<ImageDraw> overImageDraws;
    std::vector<ImageDraw> otherImageDraws;

    void append(const DrawLists& other);
};
using RowDrawData = DrawLists;
using FrameDrawData = DrawLists;

struct ImageDrawBuffer {
    GpuTexturePtr texture;
    GpuBufferPtr buffer;
    int64_t vertexCount = 0;
};

// One row's records in persistent GPU buffers.
struct RowDrawBuffers {
    GpuBufferPtr backgroundBuffer;
    int64_t backgroundCount = 0;
    GpuBufferPtr powerlineJoinBuffer;
    int64_t powerlineJoinCount = 0;
    GpuBufferPtr glyphGrayBuffer;
    int64_t glyphGrayCount = 0;
    GpuBufferPtr glyphColorBuffer;
    int64_t glyphColorCount = 0;
    GpuBufferPtr decorationBuffer;
    int64_t decorationCount = 0;
    std::vector<ImageDrawBuffer> belowBackgroundImageBuffers;
    std::vector<ImageDrawBuffer> underImageBuffers;
    std::vector<ImageDrawBuffer> placeholderImageBuffers;
    std::vector<ImageDrawBuffer> overImageBuffers;
    std::vector<ImageDrawBuffer> otherImageBuffers;
};

enum class MetalBufferingMode : uint8_t { perRowPersistent, perFrameAggregated };

// The result of one draw-data build.
struct DrawData {
    std::vector<RowDrawBuffers> rows;   // perRowPersistent
    std::optional<FrameDrawData> frame; // perFrameAggregated
    std::vector<ColorVertex> cursorColorVertices;
    std::vector<GlyphVertex> cursorGlyphVerticesGray;
    std::vector<GlyphVertex> cursorGlyphVerticesColor;
};

} // namespace vorlith
