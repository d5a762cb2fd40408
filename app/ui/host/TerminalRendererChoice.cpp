#include "app/ui/host/TerminalRendererChoice.h"

#include "Vorlith/view/TerminalView.h"
#include "common/Log.h"

#include <string>

namespace corvane::ui {

namespace {

constexpr double opaqueThreshold = 0.999;

} // namespace

RendererChoice chooseRenderer(double terminalOpacity, bool glActive, bool didConfigureGl)
{
    // Not a number counts as translucent: the CPU path draws any opacity.
    if (!(terminalOpacity >= opaqueThreshold))
        return {glActive ? RendererSwitch::turnGlOff : RendererSwitch::none, false};
    if (didConfigureGl)
        return {RendererSwitch::none, true};
    return {RendererSwitch::turnGlOn, true};
}

bool applyRendererChoice(vorlith::TerminalView& view, double terminalOpacity, bool didConfigureGl)
{
    const RendererChoice choice = chooseRenderer(terminalOpacity, view.isGlRendererActive(), didConfigureGl);
    switch (choice.action) {
    case RendererSwitch::none: break;
    case RendererSwitch::turnGlOff: (void)view.setGlRenderingEnabled(false); break;
    case RendererSwitch::turnGlOn:
        view.setGlBufferingMode(vorlith::MetalBufferingMode::perFrameAggregated);
        if (const auto error = view.setGlRenderingEnabled(true)) {
            std::string reason = vorlith::renderSurfaceErrorText(*error);
            if (!view.lastRenderSurfaceFailure().empty())
                reason += " " + view.lastRenderSurfaceFailure();
            systemLog("Corvane: the terminal draws on the CPU path: " + reason);
            (void)view.setGlRenderingEnabled(false);
        }
        break;
    }
    return choice.didConfigureGl;
}

} // namespace corvane::ui
