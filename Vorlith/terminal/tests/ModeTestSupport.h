/*
 * Provides a Terminal wired to a delegate that turns host callbacks into strings. Tests feed the
 * terminal and then compare the event list, which shows both what was notified and in what order.
 * Bytes sent back to the host are kept apart and read through sentText.
 */
#pragma once

#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <memory>
#include <optional>
#include <string>

namespace vorlith::testing {

// Records the notifications the mode, reset and resize families send, in order.
class ModeDelegate : public RecordingDelegate {
public:
    // Returned by cellPixelSize. It starts empty, so a test that needs a cell size has to set it.
    std::optional<CellPixelSize> pixelSize;

    void showCursor(Terminal&) override { events.push_back("showCursor"); }
    void hideCursor(Terminal&) override { events.push_back("hideCursor"); }
    void bufferActivated(Terminal&) override { events.push_back("bufferActivated"); }
    void sizeChanged(Terminal&) override { events.push_back("sizeChanged"); }
    void selectionChanged(Terminal&) override { events.push_back("selectionChanged"); }
    void synchronizedOutputChanged(Terminal&, bool active) override
    {
        events.push_back(active ? "synchronizedOutput on" : "synchronizedOutput off");
    }
    void cursorStyleChanged(Terminal&, CursorStyle style) override
    {
        events.push_back("cursorStyle " + std::string(toString(style)));
    }
    std::optional<CellPixelSize> cellPixelSize(Terminal&) override { return pixelSize; }

    [[nodiscard]] std::string sentText() const { return {sent.begin(), sent.end()}; }
};

// A terminal with a recording host; the events of construction are dropped.
struct HostedTerminal {
    // Declared before terminal because members are initialised in declaration order and the
    // terminal's constructor receives this pointer.
    std::shared_ptr<ModeDelegate> host = std::make_shared<ModeDelegate>();
    Terminal terminal;

    explicit HostedTerminal(TerminalOptions options = smallOptions(80, 24)) : terminal(host, std::move(options))
    {
        host->events.clear();
    }
};

} // namespace vorlith::testing
