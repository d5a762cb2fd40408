#pragma once

#include <cstddef>
#include <cstdint>

// The records the GPU reads, byte for byte as the shaders declare them: 32-bit floats,
// float2 8-byte and float4 16-byte aligned. Positions are drawable pixels from the lower-left
// corner, y up; texture coordinates are normalised.

namespace vorlith {

struct alignas(8) Float2 {
    float x = 0;
    float y = 0;
    friend bool operator==(const Float2&, const Float2&) = default;
};

struct alignas(16) Float4 {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
    friend bool operator==(const Float4&, const Float4&) = default;
};

// One vertex of a textured triangle list (cursor glyphs, images).
struct GlyphVertex {
    Float2 position;
    Float2 texCoord;
    Float4 color;
    friend bool operator==(const GlyphVertex&, const GlyphVertex&) = default;
};

// One vertex of an untextured triangle list (cursor shapes).
struct ColorVertex {
    Float2 position;
    Float2 reserved;
    Float4 color;
    friend bool operator==(const ColorVertex&, const ColorVertex&) = default;
};

// One textured quad, expanded to six vertices by the vertex stage.
struct TextCell {
    Float2 position; // lower-left corner
    Float2 size;
    Float2 texOrigin; // at corner (0, 0)
    Float2 texSize;
    Float4 color;
    friend bool operator==(const TextCell&, const TextCell&) = default;
};

// One solid quad (backgrounds, powerline joins, decorations).
struct ColorCell {
    Float2 position;
    Float2 size;
    Float4 color;
    friend bool operator==(const ColorCell&, const ColorCell&) = default;
};

static_assert(sizeof(GlyphVertex) == 32 && offsetof(GlyphVertex, texCoord) == 8 && offsetof(GlyphVertex, color) == 16);
static_assert(sizeof(ColorVertex) == 32 && offsetof(ColorVertex, color) == 16);
static_assert(sizeof(TextCell) == 48 && offsetof(TextCell, size) == 8 && offsetof(TextCell, texOrigin) == 16
              && offsetof(TextCell, texSize) == 24 && offsetof(TextCell, color) == 32);
static_assert(sizeof(ColorCell) == 32 && offsetof(ColorCell, size) == 8 && offsetof(ColorCell, color) == 16);

// Corners of the six vertices of a quad, in drawing order; (0, 0) is the lower-left.
inline constexpr Float2 quadCorners[6] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};

} // namespace vorlith
