#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlith {

// The terminal's seven shader functions as GLSL 3.30 core stages. Vertex stages read records as
// vertex attributes: GlyphVertex and ColorVertex lists one record per vertex, TextCell and
// ColorCell one record per instance expanded to six corners by gl_VertexID. Every vertex stage
// maps pixels to clip space through the uniform `viewport` (drawable size in pixels).
namespace ShaderLibrary {

inline constexpr std::array<std::string_view, 7> requiredFunctions = {
    "terminal_text_vertex",  "terminal_cell_text_vertex",  "terminal_text_fragment", "terminal_text_fragment_gray",
    "terminal_color_vertex", "terminal_cell_color_vertex", "terminal_color_fragment"};

// The source of a function; none for any other name.
[[nodiscard]] std::optional<std::string_view> source(std::string_view function);
[[nodiscard]] bool isVertexFunction(std::string_view function);

} // namespace ShaderLibrary

enum class GlError : uint8_t {
    shaderFunctionMissing,
    shaderCompilationFailed,
    pipelineCreationFailed,
    deviceUnavailable,
    atlasUnavailable,
    samplerUnavailable,
};

// "Failed to compile shader source: ..." and the like.
[[nodiscard]] std::string describe(GlError error, std::string_view detail = {});

} // namespace vorlith
