// The frame a view draws as soon as it is shown again.
#include "Vorlith/view/TerminalView.h"

#include "Vorlith/view/TerminalViewLinks.h"
#include "Vorlith/view/TerminalViewTerminalHost.h"

#include <QPointer>

#include <utility>

namespace vorlith {

void TerminalView::requestFrameAfterUnhide()
{
    if (!terminal_)
        return;
    if (links_ && links_->urlPreview() && !enableOsc8Hyperlinks())
        links_->removePreviewUrl();
    const FrameViewState viewState = captureFrameViewState();
    if (renderOnRenderLoop(viewState))
        return; // the render thread draws it
    const FrameRequest request = takeFrameRequest(viewState);
    auto frame = renderOwner_->prepareFrame(request);
    if (!frame)
        return;
    host_->diagnostics.withLock([](TerminalViewDiagnostics& d) { ++d.renders; });
    updateCaret(frame->cursor, frame->cursorRowCount);
    displayPreparedFrame(*frame);
    // The frame's effects reach the host in a later turn, checked against the terminal then.
    QPointer<TerminalView> weak(this);
    mainQueue_->post([weak, effects = std::move(frame->mainEffects)] {
        if (weak)
            weak->drawFrameOnUnhide(effects);
    });
}

void TerminalView::drawFrameOnUnhide(MainFrameEffects effects)
{
    if (uiShutdownState_ != UIShutdownState::active || !terminal_)
        return;
    const auto [position, size] = terminal_->terminalLock.withLock([&] {
        return std::pair{TerminalRenderOwner::scrollPosition(*terminal_),
                         FrameTerminalSize{terminal_->cols(), terminal_->rows()}};
    });
    effects.scrollPosition = position;
    effects.blinkRows = renderOwner_->mailbox.state.withLock(
        [](TerminalRenderMailbox::State& state) { return state.blinkRows; });
    // A size the grid no longer has is not announced.
    if (effects.resizedTo && *effects.resizedTo != size)
        effects.resizedTo.reset();
    applyFrameEffects(effects);
}

} // namespace vorlith
