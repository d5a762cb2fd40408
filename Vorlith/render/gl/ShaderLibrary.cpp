/*
 * Looks up GLSL source text by function name and turns GL error codes into messages. A name that
 * matches yields a view of a string constant, so the view stays valid for the whole run and
 * nothing has to be freed. Vertex and fragment stages are joined by the names vTexCoord and
 * vColor, so renaming or retyping one of them in a single stage breaks linking with its partners.
 * No state is kept, and calls may come in any order.
 */
#include "Vorlith/render/gl/ShaderLibrary.h"

namespace vorlith {

namespace {

// With a viewport 80 wide, x = 0, 40 and 80 map to -1, 0 and 1.
constexpr std::string_view textVertex = R"(#version 330 core
// GlyphVertex: position, texCoord, color
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoord;
layout(location = 2) in vec4 color;
uniform vec2 viewport;
out vec2 vTexCoord;
out vec4 vColor;
void main() {
    gl_Position = vec4(position / viewport * 2.0 - 1.0, 0.0, 1.0);
    vTexCoord = texCoord;
    vColor = color;
}
)";

// The corners make two triangles sharing a diagonal. A cell at (16, 16) of size (8, 16) has corner
// 4 at (24, 32); the same corner scales texSize, so texOrigin belongs to the lower-left.
constexpr std::string_view cellTextVertex = R"(#version 330 core
// TextCell per instance: position, size, texOrigin, texSize, color
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 size;
layout(location = 2) in vec2 texOrigin;
layout(location = 3) in vec2 texSize;
layout(location = 4) in vec4 color;
uniform vec2 viewport;
out vec2 vTexCoord;
out vec4 vColor;
const vec2 corners[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(1, 0), vec2(1, 1), vec2(0, 1));
void main() {
    vec2 corner = corners[gl_VertexID % 6];
    gl_Position = vec4((position + size * corner) / viewport * 2.0 - 1.0, 0.0, 1.0);
    vTexCoord = texOrigin + texSize * corner;
    vColor = color;
}
)";

constexpr std::string_view textFragment = R"(#version 330 core
in vec2 vTexCoord;
in vec4 vColor;
uniform sampler2D glyphTexture;
out vec4 fragColor;
void main() {
    vec4 t = texture(glyphTexture, vTexCoord);
    fragColor = vec4(t.rgb * vColor.rgb, t.a * vColor.a);
}
)";

// The red channel is coverage and scales colour and alpha alike: opaque red at coverage 0.5 gives
// (0.5, 0, 0, 0.5), a premultiplied result.
constexpr std::string_view textFragmentGray = R"(#version 330 core
in vec2 vTexCoord;
in vec4 vColor;
uniform sampler2D glyphTexture;
out vec4 fragColor;
void main() {
    float c = texture(glyphTexture, vTexCoord).r;
    fragColor = vec4(vColor.rgb * c, vColor.a * c);
}
)";

// Location 1 stays unused, so position and color keep the locations they have in textVertex.
constexpr std::string_view colorVertex = R"(#version 330 core
// ColorVertex: position, 8 reserved bytes, color
layout(location = 0) in vec2 position;
layout(location = 2) in vec4 color;
uniform vec2 viewport;
out vec4 vColor;
void main() {
    gl_Position = vec4(position / viewport * 2.0 - 1.0, 0.0, 1.0);
    vColor = color;
}
)";

constexpr std::string_view cellColorVertex = R"(#version 330 core
// ColorCell per instance: position, size, color
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 size;
layout(location = 4) in vec4 color;
uniform vec2 viewport;
out vec4 vColor;
const vec2 corners[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(1, 0), vec2(1, 1), vec2(0, 1));
void main() {
    vec2 corner = corners[gl_VertexID % 6];
    gl_Position = vec4((position + size * corner) / viewport * 2.0 - 1.0, 0.0, 1.0);
    vColor = color;
}
)";

constexpr std::string_view colorFragment = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() {
    fragColor = vColor;
}
)";

} // namespace

std::optional<std::string_view> ShaderLibrary::source(std::string_view f)
{
    if (f == "terminal_text_vertex")
        return textVertex;
    if (f == "terminal_cell_text_vertex")
        return cellTextVertex;
    if (f == "terminal_text_fragment")
        return textFragment;
    if (f == "terminal_text_fragment_gray")
        return textFragmentGray;
    if (f == "terminal_color_vertex")
        return colorVertex;
    if (f == "terminal_cell_color_vertex")
        return cellColorVertex;
    if (f == "terminal_color_fragment")
        return colorFragment;
    return std::nullopt;
}

// Tests the suffix alone, so an unknown name such as "x_vertex" is true here while source returns
// none for it.
bool ShaderLibrary::isVertexFunction(std::string_view f) { return f.ends_with("_vertex"); }

std::string describe(GlError error, std::string_view detail)
{
    switch (error) {
    case GlError::shaderFunctionMissing: return "Shader library missing required function: " + std::string(detail);
    case GlError::shaderCompilationFailed: return "Failed to compile shader source: " + std::string(detail);
    case GlError::pipelineCreationFailed: return "Failed to create pipeline: " + std::string(detail);
    case GlError::deviceUnavailable:
        // The separating space is added with the detail, so an empty detail leaves no trailing
        // blank.
        return "No OpenGL context is available." + (detail.empty() ? std::string() : " " + std::string(detail));
    case GlError::atlasUnavailable: return "Failed to create the glyph atlas.";
    case GlError::samplerUnavailable: return "Failed to create sampler state.";
    }
    return {};
}

} // namespace vorlith
