#pragma once

#include "Vorlith/terminal/input/KittyClipboardTypes.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace vorlith {

class TerminalView;

// Copy, paste and select all of a TerminalView. The general pasteboard is Qt's clipboard, the
// selection pasteboard Qt's selection. Main thread only.
class TerminalViewPasteboard {
public:
    explicit TerminalViewPasteboard(TerminalView& view) : view_(view) {}

    // Offers the paste to a program that takes paste events; true when it did. Filled by the
    // clipboard bridge; without it pastes go out as text.
    std::function<bool(KittyClipboardLocation)> offerPasteEvent;

    // Puts the selected text on the clipboard.
    void copy();
    void paste(KittyClipboardLocation location);
    void pasteFromClipboard() { paste(KittyClipboardLocation::standard); }
    void pasteFromSelection() { paste(KittyClipboardLocation::primary); }
    void selectAll();

    // Types text into the program as a paste: control bytes that could act as keys or end a
    // bracketed paste (ESC among them) become spaces. Text that could run commands by itself
    // (line breaks outside a bracketed paste) goes out only when the host confirms it.
    // True when the text was sent.
    bool pasteText(std::string_view text);

    // The control bytes pasted text never carries: Ctrl-C, O, Q, R, S, U, V, W, Z, backslash
    // and ESC.
    [[nodiscard]] static const std::set<uint8_t>& pasteUnsafeControlBytes();

private:
    TerminalView& view_;
};

} // namespace vorlith
