#pragma once

#include <cstdint>

namespace vorlith {
class TerminalView;
}

namespace corvane::ui {

// What one preference application does with the view's renderer.
enum class RendererSwitch : uint8_t { none, turnGlOn, turnGlOff };

struct RendererChoice {
    RendererSwitch action = RendererSwitch::none;
    bool didConfigureGl = false; // GL was configured during the current opaque period
    friend bool operator==(const RendererChoice&, const RendererChoice&) = default;
};

// A translucent terminal (opacity below 0.999) draws on the CPU path; an opaque one through GL,
// configured once per opaque period so that a later failure or switch-off is not retried on every
// application.
[[nodiscard]] RendererChoice chooseRenderer(double terminalOpacity, bool glActive, bool didConfigureGl);

// Applies the choice to the view. GL is turned on with per-frame buffers; when it cannot be
// (no context), the view keeps drawing on the CPU path and the reason is logged. Returns the new
// didConfigureGl.
bool applyRendererChoice(vorlith::TerminalView& view, double terminalOpacity, bool didConfigureGl);

} // namespace corvane::ui
